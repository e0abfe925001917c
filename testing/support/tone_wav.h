#pragma once

#include <filesystem>

namespace tilebook::testing {

// Writes a mono 16-bit 44.1 kHz WAV file of a sine tone `seconds` long at `frequency` Hz, for tests
// that play sounds without the content build's clips.
void WriteToneWav(const std::filesystem::path& file, double seconds, double frequency = 440.0);

}  // namespace tilebook::testing
