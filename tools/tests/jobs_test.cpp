/*
 * Runs real commands through the job runner in a temporary directory and counts which jobs ran and
 * which were skipped. A fresh runner works from the cache file left by the one before, so the
 * order of the run calls matters: later counts build on the outputs and keys of earlier ones.
 * Failing jobs and writing only on change are tested apart.
 */
#include "tools/jobs.h"
#include "tools/table.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace tools {
namespace {

class JobsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_dir = std::filesystem::temp_directory_path() /
                ("tilebook-jobs-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::filesystem::path m_dir;
};

TEST_F(JobsTest, RunsInParallelAndSkipsJobsWhoseKeyDidNotChange) {
    auto run = [&](const std::string& key) {
        JobRunner runner(m_dir / ".cache/jobs.json", 3);
        for (int i = 0; i < 6; ++i) {
            const auto out = m_dir / ("out" + std::to_string(i));
            // A job holds its command, outputs, key and description in that order; the loop index
            // makes the keys differ, as a0 to a5.
            runner.Add({{"touch", out.string()}, {out}, key + std::to_string(i), "job " + std::to_string(i)});
        }
        runner.RunAll();
        return std::make_pair(runner.ran(), runner.skipped());
    };
    EXPECT_EQ(run("a"), std::make_pair(6, 0));
    EXPECT_EQ(run("a"), std::make_pair(0, 6));
    std::filesystem::remove(m_dir / "out2");  // a lost output is made again
    EXPECT_EQ(run("a"), std::make_pair(1, 5));
    // The outputs still exist here, so the new key alone makes the six jobs run again.
    EXPECT_EQ(run("b"), std::make_pair(6, 0));
}

TEST_F(JobsTest, AFailedJobIsReportedByItsDescription) {
    JobRunner runner(m_dir / ".cache/jobs.json", 2);
    const auto out = m_dir / "never";
    // The command false starts and exits with a non-zero status; the program name used further
    // down covers a command that cannot start.
    runner.Add({{"false"}, {out}, "k", "prompt 'Find the cat'"});
    try {
        runner.RunAll();
        FAIL() << "a failing job must throw";
    } catch (const ContentError& error) {
        EXPECT_NE(std::string(error.what()).find("prompt 'Find the cat': false failed"), std::string::npos)
            << error.what();
    }
    JobRunner missing(m_dir / ".cache/jobs.json", 2);
    missing.Add({{"no-such-program-tilebook"}, {out}, "k", "sound 'click'"});
    EXPECT_THROW(missing.RunAll(), ContentError);
}

TEST_F(JobsTest, WritingUnchangedBytesKeepsTheFile) {
    const auto path = m_dir / "sub/file.txt";
    WriteFileIfChanged(path, "hello");
    const auto first = std::filesystem::last_write_time(path);
    WriteFileIfChanged(path, "hello");
    EXPECT_EQ(std::filesystem::last_write_time(path), first);
    WriteFileIfChanged(path, "hello!");
    EXPECT_EQ(ReadFileBytes(path), "hello!");
    EXPECT_EQ(HexHash("abc"), HexHash("abc"));
    EXPECT_NE(HexHash("abc"), HexHash("abd"));
}

}  // namespace
}  // namespace tools
