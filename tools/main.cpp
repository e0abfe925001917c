/*
 * Hands the arguments after the program name to RunTool and returns its result.
 */
#include "tools/subcommand.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return tools::RunTool(args, std::cout, std::cerr);
}
