/*
 * Writes a WAV header field by field and then the sine samples, in a single pass, so the sizes are
 * worked out before anything is written.
 */
#include "testing/support/tone_wav.h"

#include <cmath>
#include <cstdint>
#include <fstream>

namespace tilebook::testing {

void WriteToneWav(const std::filesystem::path& file, double seconds, double frequency) {
    const std::uint32_t rate = 44100;
    // Half a second gives 22050 samples and 44100 data bytes; a fraction of a sample is dropped.
    const auto samples = static_cast<std::uint32_t>(seconds * rate);
    const std::uint32_t dataBytes = samples * 2;
    std::ofstream out(file, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // The 36 counts the header bytes after this field: 4 for "WAVE", 24 for the format chunk, 8
    // for the data chunk's head.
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
        // The peak of 8000 is about a quarter of the 16-bit range, so no sample overflows.
        const auto value =
            static_cast<std::int16_t>(8000.0 * std::sin(2.0 * 3.14159265358979 * frequency * i / rate));
        u16(static_cast<std::uint16_t>(value));
    }
}

}  // namespace tilebook::testing
