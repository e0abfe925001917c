#include "fuzz/support/fuzz_support.h"

#include "platform/log.h"

#include <spdlog/spdlog.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace tilebook::fuzz {

std::filesystem::path SourceFolder() {
    return TILEBOOK_SOURCE_DIR;
}

std::filesystem::path BuiltContent() {
    if (const char* folder = std::getenv("TILEBOOK_FUZZ_CONTENT"); folder && *folder)
        return folder;
    return TILEBOOK_FUZZ_CONTENT_DIR;
}

const std::filesystem::path& ScratchFolder() {
    // Never destroyed, so that the clean-up at exit still has it.
    static const std::filesystem::path* const folder = [] {
        std::error_code error;
        // In memory where the system has a place for it: the preference store syncs every write,
        // and a harness writes files for every input.
        std::filesystem::path base = "/dev/shm";
        if (!std::filesystem::is_directory(base, error) || ::access(base.c_str(), W_OK) != 0)
            base = std::filesystem::temp_directory_path(error);
        auto* made = new std::filesystem::path(base / ("tilebook-fuzz-" + std::to_string(::getpid())));
        std::filesystem::remove_all(*made, error);
        std::filesystem::create_directories(*made, error);
        return made;
    }();
    static const bool cleanUp = [] {
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(*folder, ignored);
        });
        return true;
    }();
    (void)cleanUp;
    return *folder;
}

void QuietLogs() {
    // The app's logger first, which would otherwise replace a quiet one when it is first used.
    platform::InitLog();
    spdlog::set_level(spdlog::level::off);
}

bool WriteFile(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void RunInput(std::string_view bytes) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace tilebook::fuzz
