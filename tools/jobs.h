#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// 64-bit FNV-1a: a stable, platform-independent hash for cache keys and seeds.
std::uint64_t StableHash(std::string_view data, std::uint64_t seed = 1469598103934665603ull);
std::string HexHash(std::string_view data);
std::string ReadFileBytes(const std::filesystem::path& path);

// Writes `bytes` to `path` (creating folders) unless the file already holds exactly these bytes,
// so unchanged outputs keep their time stamps. Throws a ContentError when the file cannot be
// written.
void WriteFileIfChanged(const std::filesystem::path& path, std::string_view bytes);

// One external program run: argv (no shell is involved, so table text can never become a shell
// command), the files it makes, and a key that changes whenever anything it depends on changes.
struct Job {
    std::vector<std::string> argv;
    std::vector<std::filesystem::path> outputs;
    std::string key;
    std::string description;  // for the error message: "prompt 'Find the cat'"
};

// Runs jobs with a bounded number of child processes and skips a job whose outputs exist and
// whose key matches the one recorded when they were made. The record lives in `cacheFile`.
// Not thread-safe; call from one thread.
class JobRunner {
  public:
    JobRunner(std::filesystem::path cacheFile, int parallelJobs);
    ~JobRunner();

    void Add(Job job);
    // Runs every added job. Throws a ContentError naming the first job that failed (with the
    // tail of its error output); the cache keeps the jobs that succeeded.
    void RunAll();
    int ran() const { return m_ran; }
    int skipped() const { return m_skipped; }

  private:
    void SaveCache() const;

    std::filesystem::path m_cacheFile;
    int m_parallelJobs;
    std::vector<Job> m_jobs;
    std::map<std::string, std::string> m_cache;  // first output path -> key
    int m_ran = 0;
    int m_skipped = 0;
};

}  // namespace tools
