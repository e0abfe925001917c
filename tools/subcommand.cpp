/*
 * Keeps the registry of subcommands, dispatches a command line to one of them, and splits a
 * subcommand's arguments into options, flags and positional ones. File-scope registrations fill
 * one shared table, which the help text, the lookup and RunTool then read. The table has no lock
 * and its elements move when it grows, so registration must be over before threads share it or a
 * pointer from FindSubcommand is kept.
 */
#include "tools/subcommand.h"

#include <algorithm>
#include <ostream>

namespace tools {
namespace {

// The local static is built on the first call, so a registration in another source file finds a
// live table whatever the order in which files are initialised.
std::vector<Subcommand>& Table() {
    static std::vector<Subcommand> table;
    return table;
}

void PrintHelp(std::ostream& out) {
    out << "usage: tilebook-tool SUBCOMMAND [OPTIONS]\n\nsubcommands:\n";
    for (const auto& command : Subcommands()) {
        out << "  " << command.usage << "\n      " << command.summary << "\n";
    }
}

}  // namespace

const std::vector<Subcommand>& Subcommands() {
    return Table();
}

const Subcommand* FindSubcommand(const std::string& name) {
    for (const auto& command : Table()) {
        if (command.name == name)
            return &command;
    }
    return nullptr;
}

SubcommandRegistration::SubcommandRegistration(Subcommand subcommand) {
    auto& table = Table();
    // Inserting at the lower bound keeps the table sorted in whatever order registrations run. A
    // repeated name lands before the earlier one, so FindSubcommand would return the newcomer.
    auto at = std::lower_bound(table.begin(), table.end(), subcommand.name,
                               [](const Subcommand& a, const std::string& name) { return a.name < name; });
    table.insert(at, std::move(subcommand));
}

int RunTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty() || args[0] == "help" || args[0] == "--help" || args[0] == "-h") {
        PrintHelp(out);
        // No arguments counts as a usage error, whereas asking for help is a success, though both
        // print the same text to the normal output.
        return args.empty() ? 2 : 0;
    }
    const Subcommand* command = FindSubcommand(args[0]);
    if (!command) {
        err << "tilebook-tool: unknown subcommand '" << args[0] << "'\n";
        PrintHelp(err);
        return 2;
    }
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    // A help flag at any position wins over the other arguments, and the subcommand is not run.
    if (std::find_if(rest.begin(), rest.end(),
                     [](const std::string& arg) { return arg == "--help" || arg == "-h"; }) != rest.end()) {
        out << "usage: tilebook-tool " << command->usage << "\n" << command->summary << "\n";
        return 0;
    }
    const int code = command->run(rest, out, err);
    // Exit code 2 is a usage error: the subcommand said what was wrong, this says what is right.
    if (code == 2)
        err << "usage: tilebook-tool " << command->usage << "\n";
    return code;
}

// Reading stops at the first error and keeps what was read before it, so callers must check ok()
// before using the values. Only arguments starting with two dashes are options; "-x" is
// positional.
Arguments::Arguments(const std::vector<std::string>& args, std::vector<std::string> valueOptions,
                     std::vector<std::string> flags) {
    auto contains = [](const std::vector<std::string>& list, const std::string& name) {
        return std::find(list.begin(), list.end(), name) != list.end();
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.rfind("--", 0) != 0) {
            m_positional.push_back(arg);
            continue;
        }
        const std::string name = arg.substr(2);
        if (contains(valueOptions, name)) {
            if (i + 1 >= args.size()) {
                m_error = "option " + arg + " needs a value";
                return;
            }
            // The next argument is taken as it stands, even if it starts with dashes: "--out --x"
            // gives "out" the value "--x".
            m_values.emplace_back(name, args[++i]);
        } else if (contains(flags, name)) {
            m_values.emplace_back(name, "");
        } else {
            m_error = "unknown option " + arg;
            return;
        }
    }
}

bool Arguments::Has(const std::string& name) const {
    return std::any_of(m_values.begin(), m_values.end(), [&](const auto& v) { return v.first == name; });
}

// A flag is stored with an empty value, so asking for a given flag returns that and not the
// fallback; Has is the way to test flags.
std::string Arguments::Value(const std::string& name, const std::string& fallback) const {
    // The last occurrence wins, as with most command-line tools.
    for (auto it = m_values.rbegin(); it != m_values.rend(); ++it) {
        if (it->first == name)
            return it->second;
    }
    return fallback;
}

}  // namespace tools
