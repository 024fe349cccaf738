// Small helpers for the desktop tests: a scratch folder, WAV files written in any of the formats a
// player might drop in, and measurements of a rendered stereo mix.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace kz_test {

// Makes a new, uniquely named folder under the system temp directory and removes it with
// everything in it on destruction. `dir / name` gives a path inside it, and `dir / ""` gives the
// folder itself with a trailing separator.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kz-desktop-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so it needs the string's writable buffer.
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// The defaults give 16-bit mono PCM at 22050 Hz, the format of the tests' tone.wav.
struct WavFormat {
    int rate = 22050;
    int channels = 1;
    int bits = 16;
    bool isFloat = false;
};

// Writes `mono` into every channel of a PCM or IEEE-float WAV file.
inline void WriteWav(const std::string& path, const WavFormat& format, const std::vector<float>& mono) {
    const int bytes = format.bits / 8;
    std::vector<uint8_t> data;
    // Appends the low n bytes of v, least significant first, as WAV requires.
    auto put = [&data](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) data.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    for (float v : mono) {
        for (int c = 0; c < format.channels; ++c) {
            if (format.isFloat) {
                uint32_t raw;
                static_assert(sizeof(raw) == sizeof(v));
                std::memcpy(&raw, &v, 4);
                put(raw, 4);
            } else if (format.bits == 8) {
                // 8-bit WAV is unsigned around 128. For example, 0.5 gives lround(63.5) = 64,
                // which is stored as 192.
                put(static_cast<uint32_t>(std::lround(v * 127.0f) + 128), 1);
            } else {
                // Signed full scale: 32767 at 16 bits and 8388607 at 24. Going through int32_t
                // keeps the two's-complement bytes, so -0.5 at 16 bits becomes -16384 and is
                // written as 00 C0.
                double full = std::ldexp(1.0, format.bits - 1) - 1;
                put(static_cast<uint32_t>(static_cast<int32_t>(std::lround(v * full))), bytes);
            }
        }
    }
    std::vector<uint8_t> file;
    auto header = [&file](const char* tag, uint32_t v, int n) {
        if (tag) file.insert(file.end(), tag, tag + 4);
        for (int i = 0; i < n; ++i) file.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    // The 36 is the 4 bytes of "WAVE", the 24-byte fmt chunk and the 8-byte data chunk header.
    header("RIFF", static_cast<uint32_t>(36 + data.size()), 4);
    file.insert(file.end(), {'W', 'A', 'V', 'E'});
    header("fmt ", 16, 4);
    // Format tag 3 means IEEE float and 1 means integer PCM.
    header(nullptr, format.isFloat ? 3 : 1, 2);
    header(nullptr, static_cast<uint32_t>(format.channels), 2);
    header(nullptr, static_cast<uint32_t>(format.rate), 4);
    header(nullptr, static_cast<uint32_t>(format.rate * format.channels * bytes), 4);
    header(nullptr, static_cast<uint32_t>(format.channels * bytes), 2);
    header(nullptr, static_cast<uint32_t>(format.bits), 2);
    header("data", static_cast<uint32_t>(data.size()), 4);
    file.insert(file.end(), data.begin(), data.end());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                 static_cast<std::streamsize>(file.size()));
}

// `seconds` of a sine at `hz`, peak `amplitude`, sampled at `rate`.
inline std::vector<float> Sine(double hz, int rate, double seconds, double amplitude = 0.5) {
    // At 22050 Hz, one second of 441 Hz is 22050 samples, which is 441 whole cycles of 50 samples
    // each.
    std::vector<float> samples(static_cast<size_t>(std::lround(rate * seconds)));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * i / rate));
    return samples;
}

// Interleaved stereo frames, one channel at a time.
struct Stereo {
    std::vector<float> frames;

    size_t size() const { return frames.size() / 2; }
    // Channel 0 is the left ear and channel 1 the right.
    float at(size_t frame, int channel) const { return frames[2 * frame + channel]; }

    double Rms(int channel) const {
        double sum = 0;
        for (size_t i = 0; i < size(); ++i) sum += double(at(i, channel)) * at(i, channel);
        // An empty mix gives 0 instead of dividing by zero.
        return size() > 0 ? std::sqrt(sum / size()) : 0;
    }
    double Peak() const {
        double peak = 0;
        // Takes the peak over both channels together.
        for (float v : frames) peak = std::max(peak, double(std::fabs(v)));
        return peak;
    }
    // Rising zero crossings per second of the left channel, at `rate` frames per second.
    double Frequency(int rate) const {
        int rising = 0;
        for (size_t i = 1; i < size(); ++i) rising += at(i - 1, 0) < 0 && at(i, 0) >= 0;
        // Over one second at 48000 frames, a 441 Hz tone gives about 441 rising crossings.
        return rising * double(rate) / size();
    }
};

// Amplitude ratio in decibels: a ratio of 0.5 is about -6.02 dB, and 0.1 is -20 dB.
inline double Db(double ratio) { return 20 * std::log10(ratio); }

}  // namespace kz_test
