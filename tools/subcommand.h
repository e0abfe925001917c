#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace tools {

// One subcommand of tilebook-tool ("content", "print", ...). `run` receives the arguments after
// the subcommand's name and returns the process exit code (0 on success); it writes its errors
// to `err` and its normal output to `out`; it returns 2 for a wrong command line.
struct Subcommand {
    std::string name;
    std::string usage;    // one line: "content [--source DIR] [--out DIR]"
    std::string summary;  // one sentence for the help text
    std::function<int(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)> run;
};

// The table of subcommands, sorted by name. Each subcommand lives in a source file of its own that
// adds itself with a file-scope `SubcommandRegistration`; the tool's library is linked whole, so
// adding a subcommand is adding a file.
const std::vector<Subcommand>& Subcommands();
const Subcommand* FindSubcommand(const std::string& name);

struct SubcommandRegistration {
    explicit SubcommandRegistration(Subcommand subcommand);
};

// Runs tilebook-tool with argv-style arguments (without the program name): dispatches to a
// subcommand, or prints the help for no arguments, "help", "--help" and unknown names (exit 2).
// "SUBCOMMAND --help" prints that subcommand's usage (exit 0); a subcommand's usage error (exit 2)
// is followed by its usage line on `err`.
int RunTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Small argument reader shared by the subcommands: "--name VALUE" options and bare flags.
class Arguments {
  public:
    Arguments(const std::vector<std::string>& args, std::vector<std::string> valueOptions,
              std::vector<std::string> flags);

    bool ok() const { return m_error.empty(); }
    // "unknown option --x" or "option --out needs a value".
    const std::string& error() const { return m_error; }
    bool Has(const std::string& name) const;
    std::string Value(const std::string& name, const std::string& fallback = "") const;
    const std::vector<std::string>& Positional() const { return m_positional; }

  private:
    std::vector<std::pair<std::string, std::string>> m_values;
    std::vector<std::string> m_positional;
    std::string m_error;
};

}  // namespace tools
