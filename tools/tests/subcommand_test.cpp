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
    std::ostringstream out2, err2;
    EXPECT_EQ(RunTool({"print"}, out2, err2), 2);
    EXPECT_NE(err2.str().find("--out DIR is required"), std::string::npos);
    std::ostringstream out3, err3;
    EXPECT_EQ(RunTool({"content", "--bogus"}, out3, err3), 2);
    EXPECT_NE(err3.str().find("unknown option --bogus"), std::string::npos);
}

TEST(SubcommandTest, ArgumentsReadValuesFlagsAndPositionals) {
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
