#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// What every fuzz harness shares: where the project's files are, a scratch folder of its own, and
// quiet logs (a log line per input would slow the fuzzer down many times over).
namespace tilebook::fuzz {

// The source tree's root.
std::filesystem::path SourceFolder();
// The built content: $TILEBOOK_FUZZ_CONTENT when set, else the default build's content folder.
std::filesystem::path BuiltContent();
// A folder of this process's own in /dev/shm (else the system's temporary folder), made on first
// use and removed with everything in it when the process exits normally.
const std::filesystem::path& ScratchFolder();

// Turns every log line off.
void QuietLogs();

// Writes `bytes` to `file`, replacing it; false when it cannot be written.
bool WriteFile(const std::filesystem::path& file, std::string_view bytes);
// The whole of `file`; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& file);

// Runs one input through the harness's own entry point. Each harness calls it at start-up for the
// inputs too large to keep in its corpus folder, which it makes here instead.
void RunInput(std::string_view bytes);

}  // namespace tilebook::fuzz

// libFuzzer's entry point, defined by each harness.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
