// Writing the generated sounds: canonical 16-bit PCM mono WAV (the 44-byte header every loader
// reads), rewritten only when the bytes differ so a rebuild leaves unchanged files untouched.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "tools/Synth.h"

namespace soundgen {

// The whole file: header, then samples rounded to 16 bits and clamped to full scale.
std::vector<uint8_t> EncodeWav(const Sound& sound);

// Writes `bytes` to `path` unless the file already holds exactly them; returns whether it wrote.
// Writes beside the target and renames, so a reader never sees half a file. Throws std::runtime_error.
bool WriteIfChanged(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

}  // namespace soundgen
