/*
 * Offers stable hashing, whole-file reading and writing, and a runner for child processes that
 * remembers finished work between runs. JobRunner reads its cache file when constructed, Add
 * queues jobs, and RunAll skips those that are up to date, runs the rest side by side, saves the
 * cache and empties the queue. A key is recorded only after its job succeeded, so a failed job is
 * tried again next time.
 */
#include "tools/jobs.h"

#include "tools/table.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

extern char** environ;

namespace tools {

std::uint64_t StableHash(std::string_view data, std::uint64_t seed) {
    std::uint64_t hash = seed;
    // Bytes are taken as unsigned char because a signed one would be sign-extended and change the
    // hash between platforms. The multiplication wraps modulo 2^64 by design. Passing an earlier
    // result as the seed continues that hash, as if the two pieces of data had been joined.
    for (unsigned char c : data) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string HexHash(std::string_view data) {
    // Room for 16 hex digits and the closing zero; the padding keeps the length the same for small
    // hashes.
    char text[17];
    std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(StableHash(data)));
    return text;
}

std::string ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads the same as an empty one, so a caller that must tell them
    // apart has to test for existence first.
    if (!in)
        return {};
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFileIfChanged(const std::filesystem::path& path, std::string_view bytes) {
    std::error_code error;
    // The sizes are compared first so that a file of another length is never read. If the size
    // cannot be found, the error value does not match and the file is written anew.
    if (std::filesystem::exists(path, error) && std::filesystem::file_size(path, error) == bytes.size() &&
        ReadFileBytes(path) == bytes) {
        return;
    }
    // An error in making the folders is not looked at here, since opening the file then fails and
    // is reported below.
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw ContentError(path.string(), 0, "", "cannot write the file");
}

JobRunner::JobRunner(std::filesystem::path cacheFile, int parallelJobs)
    : m_cacheFile(std::move(cacheFile)), m_parallelJobs(parallelJobs < 1 ? 1 : parallelJobs) {
    std::ifstream in(m_cacheFile);
    if (!in)
        return;
    // A damaged cache only costs a rebuild.
    const auto document = nlohmann::json::parse(in, nullptr, false);
    // With exceptions turned off, parse returns a discarded value for bad text, which is no
    // object, so the cache stays empty.
    if (!document.is_object())
        return;
    for (const auto& [path, key] : document.items()) {
        if (key.is_string())
            m_cache[path] = key.get<std::string>();
    }
}

JobRunner::~JobRunner() = default;

void JobRunner::Add(Job job) {
    m_jobs.push_back(std::move(job));
}

void JobRunner::SaveCache() const {
    nlohmann::json document = nlohmann::json::object();
    for (const auto& [path, key] : m_cache) document[path] = key;
    WriteFileIfChanged(m_cacheFile, document.dump(1));
}

namespace {

struct Running {
    pid_t pid;
    std::size_t job;
    std::filesystem::path errorLog;
};

bool OutputsExist(const Job& job) {
    std::error_code error;
    for (const auto& output : job.outputs) {
        if (!std::filesystem::exists(output, error))
            return false;
    }
    return true;
}

}  // namespace

void JobRunner::RunAll() {
    std::vector<std::size_t> pending;
    for (std::size_t i = 0; i < m_jobs.size(); ++i) {
        const Job& job = m_jobs[i];
        const std::string cacheName = job.outputs.empty() ? job.description : job.outputs.front().string();
        auto it = m_cache.find(cacheName);
        // The key alone is not enough: deleting any one of a job's outputs makes it run again.
        if (it != m_cache.end() && it->second == job.key && OutputsExist(job)) {
            ++m_skipped;
        } else {
            pending.push_back(i);
        }
    }
    std::error_code fsError;
    std::filesystem::create_directories(m_cacheFile.parent_path(), fsError);

    std::vector<Running> running;
    std::string failure;
    std::size_t next = 0;
    // After a failure no new job starts, but the loop goes on to collect the children still
    // running, so their successes reach the cache too.
    while ((next < pending.size() && failure.empty()) || !running.empty()) {
        while (failure.empty() && next < pending.size() &&
               static_cast<int>(running.size()) < m_parallelJobs) {
            const std::size_t index = pending[next++];
            Job& job = m_jobs[index];
            for (const auto& output : job.outputs) {
                if (output.has_parent_path())
                    std::filesystem::create_directories(output.parent_path(), fsError);
            }
            // The job's index in the name keeps children that run at the same time from writing
            // into one log.
            const auto errorLog = m_cacheFile.parent_path() / ("job-" + std::to_string(index) + ".err");
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorLog.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
            std::vector<char*> argv;
            // The pointers lead into the job's own strings, so these must stay unchanged until the
            // spawn call returns. The list has to end with a null pointer.
            for (auto& arg : job.argv) argv.push_back(arg.data());
            argv.push_back(nullptr);
            pid_t pid = 0;
            const int result = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
            posix_spawn_file_actions_destroy(&actions);
            if (result != 0) {
                failure = job.description + ": cannot start " + job.argv[0];
                break;
            }
            running.push_back({pid, index, errorLog});
        }
        // Reached when a start failed with no other child running; there is nothing to wait for.
        if (running.empty())
            break;
        int status = 0;
        // Takes whichever child ends first, so a slow job does not hold back a free slot. It
        // accepts any child of the process, so RunAll must not overlap with other code that waits
        // for children of its own.
        const pid_t done = waitpid(-1, &status, 0);
        if (done < 0)
            break;
        for (auto it = running.begin(); it != running.end(); ++it) {
            if (it->pid != done)
                continue;
            const Job& job = m_jobs[it->job];
            // An exit code of 0 does not suffice: a program that ends well without making its
            // files counts as failed.
            const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && OutputsExist(job);
            if (ok) {
                ++m_ran;
                if (!job.outputs.empty())
                    m_cache[job.outputs.front().string()] = job.key;
            } else if (failure.empty()) {
                std::string log = ReadFileBytes(it->errorLog);
                if (log.size() > 400)
                    log = log.substr(log.size() - 400);
                failure = job.description + ": " + job.argv[0] + " failed" + (log.empty() ? "" : ": " + log);
            }
            std::filesystem::remove(it->errorLog, fsError);
            // Erasing invalidates the iterator, so the loop has to be left at once.
            running.erase(it);
            break;
        }
    }
    SaveCache();
    m_jobs.clear();
    if (!failure.empty())
        throw ContentError(m_cacheFile.parent_path().string(), 0, "", failure);
}

}  // namespace tools
