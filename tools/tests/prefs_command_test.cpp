/*
 * Runs the `prefs dump` command inside the test process through RunTool and checks its exit
 * status, its output and its effect on the disk. The fixture gives each test an empty directory
 * and two string streams in place of standard output and error. One test writes a store through
 * PreferenceStore and reads the dump back as one JSON object per line. The others cover a missing
 * store, bad arguments and a damaged file, and check that dumping neither makes a store nor moves
 * a damaged one.
 */
#include "platform/preference_store.h"
#include "tools/subcommand.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tools {
namespace {

namespace fs = std::filesystem;

class PrefsDump : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps two runs at once out of each other's directory; the removal below
        // clears leftovers when an id comes round again.
        m_dir = fs::temp_directory_path() / ("tilebook-prefs-dump-" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    int Run(std::vector<std::string> args) {
        out.str("");
        err.str("");
        return RunTool(args, out, err);
    }

    fs::path m_dir;
    std::ostringstream out;
    std::ostringstream err;
};

TEST_F(PrefsDump, PrintsEveryKeyWithItsKindInKeyOrder) {
    {
        // The inner scope ends the store's life before the command opens the same file.
        auto store = platform::PreferenceStore::Open(m_dir / platform::kPreferenceFileName);
        ASSERT_TRUE(store.ok()) << store.status().message();
        // The calls are not in the order of the dump: there FirstTimeUser comes first, and L1T1
        // precedes Level1ThemePlayed because '1' sorts before 'e'.
        ASSERT_TRUE(store.value()->SetIntArray("L1T1", {2, 1, 0}).ok());
        ASSERT_TRUE(store.value()->SetInt("FirstTimeUser", 1).ok());
        ASSERT_TRUE(store.value()->SetBoolArray("Level1ThemePlayed", {true, false}).ok());
        ASSERT_TRUE(store.value()->SetString("Name", "Ada \"A\"").ok());
    }
    ASSERT_EQ(Run({"prefs", "dump", "--data-dir", m_dir.string()}), 0) << err.str();
    std::vector<nlohmann::json> lines;
    std::istringstream text(out.str());
    for (std::string line; std::getline(text, line);) lines.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], nlohmann::json::parse(R"({"key":"FirstTimeUser","kind":"int","value":1})"));
    EXPECT_EQ(lines[1], nlohmann::json::parse(R"({"key":"L1T1","kind":"intArray","value":[2,1,0]})"));
    EXPECT_EQ(lines[2], nlohmann::json::parse(
                            R"({"key":"Level1ThemePlayed","kind":"boolArray","value":[true,false]})"));
    EXPECT_EQ(lines[3], nlohmann::json::parse(R"({"key":"Name","kind":"string","value":"Ada \"A\""})"));
}

TEST_F(PrefsDump, NoStoreIsAnErrorAndNoneIsMade) {
    EXPECT_EQ(Run({"prefs", "dump", "--data-dir", m_dir.string()}), 1);
    EXPECT_NE(err.str().find("no preference store"), std::string::npos) << err.str();
    EXPECT_FALSE(fs::exists(m_dir / platform::kPreferenceFileName));
    // Status 2 marks a command line that cannot be run, against 1 for a store that cannot be read.
    EXPECT_EQ(Run({"prefs"}), 2);
    EXPECT_EQ(Run({"prefs", "dump", "--bogus"}), 2);
}

TEST_F(PrefsDump, ADamagedStoreIsReportedAndLeftWhereItIs) {
    const fs::path file = m_dir / platform::kPreferenceFileName;
    { std::ofstream(file) << "these bytes are not a preference store\n"; }
    EXPECT_EQ(Run({"prefs", "dump", "--data-dir", m_dir.string()}), 1);
    EXPECT_NE(err.str().find(file.string()), std::string::npos) << err.str();
    EXPECT_TRUE(out.str().empty());
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_dir)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{platform::kPreferenceFileName})
        << "nothing moved aside or made";
}

}  // namespace
}  // namespace tools
