/*
 * Runs the command-line tool inside the test process through RunTool, with string streams standing
 * in for standard output and standard error. The checks rest on the exit status, 0 for help and 2
 * for a usage error, and on which stream the text lands in. Tests that loop over Subcommands()
 * cover whatever is registered, so a new subcommand is held to the same help and usage rules.
 */
#include "tools/subcommand.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tools {
namespace {

TEST(SubcommandTest, TheTableListsTheContentAndPrintSubcommands) {
    ASSERT_NE(FindSubcommand("content"), nullptr);
    ASSERT_NE(FindSubcommand("print"), nullptr);
    EXPECT_EQ(FindSubcommand("nothing"), nullptr);
    std::ostringstream out, err;
    EXPECT_EQ(RunTool({"help"}, out, err), 0);
    EXPECT_NE(out.str().find("content [--source DIR]"), std::string::npos);
    EXPECT_NE(out.str().find("print --out DIR"), std::string::npos);
    // The table is kept sorted by name, so help reads the same whichever file registered first.
    for (std::size_t i = 1; i < Subcommands().size(); ++i)
        EXPECT_LT(Subcommands()[i - 1].name, Subcommands()[i].name);
}

TEST(SubcommandTest, UnknownSubcommandsAndOptionsAreUsageErrors) {
    std::ostringstream out, err;
    EXPECT_EQ(RunTool({"frobnicate"}, out, err), 2);
    EXPECT_NE(err.str().find("unknown subcommand 'frobnicate'"), std::string::npos);
    // Each run gets fresh streams, because text left from an earlier run could satisfy a later
    // search.
    std::ostringstream out2, err2;
    EXPECT_EQ(RunTool({"print"}, out2, err2), 2);
    EXPECT_NE(err2.str().find("--out DIR is required"), std::string::npos);
    std::ostringstream out3, err3;
    EXPECT_EQ(RunTool({"content", "--bogus"}, out3, err3), 2);
    EXPECT_NE(err3.str().find("unknown option --bogus"), std::string::npos);
}

TEST(SubcommandTest, EverySubcommandAnswersHelpWithItsUsageAndUsageErrorsRepeatIt) {
    for (const Subcommand& command : Subcommands()) {
        std::ostringstream out, err;
        EXPECT_EQ(RunTool({command.name, "--help"}, out, err), 0) << command.name;
        // Help is compared whole, whereas the usage error below is only searched, since it also
        // carries a message about the fault.
        EXPECT_EQ(out.str(), "usage: tilebook-tool " + command.usage + "\n" + command.summary + "\n");
        EXPECT_TRUE(err.str().empty()) << command.name << ": " << err.str();

        std::ostringstream out2, err2;
        EXPECT_EQ(RunTool({command.name, "--no-such-option"}, out2, err2), 2) << command.name;
        EXPECT_NE(err2.str().find("usage: tilebook-tool " + command.usage), std::string::npos) << err2.str();
    }
}

TEST(SubcommandTest, AWrongRecognizerNamesEveryValidOne) {
    std::ostringstream out, err;
    EXPECT_EQ(RunTool({"recognize", "--recognizer", "eyes", "--scene", "L1T1", "x.png"}, out, err), 2);
    EXPECT_NE(err.str().find("tile, shape, button, done or page"), std::string::npos) << err.str();
    EXPECT_TRUE(out.str().empty()) << "standard output carries only JSON lines";
}

TEST(SubcommandTest, ArgumentsReadValuesFlagsAndPositionals) {
    // The second argument lists options that take a value, the third those that take none, so
    // --quiet does not swallow what follows it. The repeated --out shows that the last value wins,
    // b over a.
    Arguments args({"--out", "a", "x.png", "--quiet", "--out", "b"}, {"out"}, {"quiet"});
    ASSERT_TRUE(args.ok());
    EXPECT_EQ(args.Value("out"), "b");
    EXPECT_TRUE(args.Has("quiet"));
    EXPECT_EQ(args.Positional(), std::vector<std::string>{"x.png"});
    Arguments missing({"--out"}, {"out"}, {});
    EXPECT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "option --out needs a value");
}

}  // namespace
}  // namespace tools
