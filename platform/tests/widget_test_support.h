/*
 * Gives tests files to work on: a temporary folder that lives as long as its object, and a writer
 * for a small sine-tone WAV file.
 */
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace platform::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class WidgetTempFolder {
  public:
    WidgetTempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tilebook-widgets-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so the pattern names the real folder
        // only after this call.
        EXPECT_NE(mkdtemp(pattern.data()), nullptr);
        m_path = pattern;
    }
    ~WidgetTempFolder() {
        // The error_code overload reports a failed removal here instead of throwing out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    // A copy would remove the same folder a second time, perhaps while the other object still uses
    // it.
    WidgetTempFolder(const WidgetTempFolder&) = delete;
    WidgetTempFolder& operator=(const WidgetTempFolder&) = delete;
    const std::filesystem::path& path() const { return m_path; }

  private:
    std::filesystem::path m_path;
};

// Writes a mono 16-bit 44.1 kHz WAV file of a sine tone `seconds` long.
inline void WriteToneWav(const std::filesystem::path& file, double seconds, double frequency = 440.0) {
    const std::uint32_t rate = 44100;
    // The fraction is cut off: 0.5 seconds gives 22050 samples and 44100 data bytes.
    const auto samples = static_cast<std::uint32_t>(seconds * rate);
    const std::uint32_t dataBytes = samples * 2;
    std::ofstream out(file, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // The RIFF size counts what follows this field: 36 more header bytes plus the samples.
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    for (std::uint32_t i = 0; i < samples; ++i) {
        // The peak of 8000 stays well within the 16-bit range.
        const auto value =
            static_cast<std::int16_t>(8000.0 * std::sin(2.0 * 3.14159265358979 * frequency * i / rate));
        u16(static_cast<std::uint16_t>(value));
    }
}

}  // namespace platform::testing
