// The one WAV loader both backends use, so that a missing or corrupt file fails the same way in a
// test as on a desktop. Decodes through libsndfile whatever a sound editor writes in a WAV file:
// PCM 8/16/24/32-bit, IEEE float 32/64-bit, u-law, A-law, IMA and MS ADPCM (and the other codecs
// libsndfile reads there), at any sample rate from 100 Hz to 768 kHz, any channel count (mixed down
// to mono so pan works on any file), plain or WAVE_FORMAT_EXTENSIBLE headers, with any other chunks
// (skipped: only the format and the samples reach the decoder).
// Anything else, however odd or truncated, fails with PlatformError, as a missing file does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

struct Pcm {
    int32_t sampleRate = 0;        // Hz, the file's own rate
    std::vector<float> samples;    // mono, -1..1
};
using PcmPtr = std::shared_ptr<const Pcm>;

// Decodes a whole WAV file held in memory. Throws PlatformError on anything it cannot play.
Pcm DecodeWav(const uint8_t* data, size_t size);

// `path` with its last components matched without regard to letter case when the exact name is
// absent; returns `path` unchanged when nothing matches.
std::string ResolvePathNoCase(const std::string& path);

// Decoded files by resolved path: a file is read and decoded once, its samples shared afterwards.
class PcmCache {
public:
    PcmPtr Load(const std::string& path);  // throws PlatformError

private:
    std::mutex mutex_;
    std::unordered_map<std::string, PcmPtr> byPath_;
};

}  // namespace platform
