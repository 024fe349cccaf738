// The WAV loader on files written by sox in each format a player's sound editor may save, checked
// sample by sample against sox's own decode of the same file (an independent decoder), and the
// files it cannot play failing exactly as a missing file does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/Platform.h"
#include "platform/Wav.h"
#include "tests/desktop/TestAudio.h"

namespace {

using namespace kz_test;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

void Sox(const std::string& args) {
    std::string command = "sox -D " + args + " 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// sox's decode of `path`: its frames, each the mean of its channels, as our loader mixes down.
std::vector<double> SoxMono(const std::string& path, int channels) {
    std::vector<double> mono;
    std::string command = "sox -D '" + path + "' -t f64 - 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return mono;
    std::vector<double> frame(static_cast<size_t>(channels));
    while (fread(frame.data(), sizeof(double), frame.size(), pipe) == frame.size()) {
        double sum = 0;
        for (double v : frame) sum += v;
        mono.push_back(sum / channels);
    }
    pclose(pipe);
    return mono;
}

uint32_t Le32(const std::string& s, size_t at) {
    return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8 | static_cast<uint8_t>(s[at + 2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}
std::string Le32(uint32_t v) { return {char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24)}; }
std::string Chunk(const std::string& id, const std::string& body) {
    return id + Le32(static_cast<uint32_t>(body.size())) + body + (body.size() % 2 ? std::string(1, '\0') : "");
}

// Editors add chunks of their own anywhere: a JUNK pad before the format, odd-sized metadata (with
// its pad byte) between format and samples, cue points after the samples.
std::string WithExtraChunks(const std::string& wav) {
    size_t data = wav.find("data");
    std::string body = "WAVE" + Chunk("JUNK", std::string(28, '\0')) + wav.substr(12, data - 12) +
                       Chunk("LIST", "INFO" + Chunk("INAM", "bonk") + Chunk("ISFT", "an editor")) +
                       Chunk("bext", "odd") + wav.substr(data) +
                       Chunk("cue ", Le32(1) + Le32(1) + Le32(0) + "data" + Le32(0) + Le32(0) + Le32(100));
    return "RIFF" + Le32(static_cast<uint32_t>(body.size())) + body;
}

// Half the sample bytes gone, the header unchanged: the part that is there plays.
std::string CutShort(const std::string& wav) {
    size_t data = wav.find("data");
    return wav.substr(0, data + 8 + Le32(wav, data + 4) / 2);
}

// The test tone: 0.1 s with a different tone on each channel, so a wrong mix-down shows.
class WavDecodeTest : public ::testing::Test {
protected:
    WavDecodeTest() { Sox("-n -r 22050 -c 2 -e floating-point -b 32 '" + source + "' synth 0.1 sine 441 sine 660 gain -3"); }

    // What the loader throws for `path`, or "" when it loads.
    std::string FailureOf(const std::string& path) {
        try {
            platform::PcmCache().Load(path);
        } catch (const std::exception& e) {
            return typeid(e).name();
        }
        return "";
    }

    TempDir dir;
    std::string source = dir / "source.wav";
};

TEST_F(WavDecodeTest, EveryFormatDecodesAsSoxDecodesIt) {
    struct Case {
        const char* what;
        std::string soxOptions;
        int rate = 22050;
        int channels = 2;
        std::function<std::string(const std::string&)> edit = nullptr;
    };
    const Case cases[] = {
        {"8-bit unsigned", "-e unsigned -b 8"},
        {"16-bit", "-e signed -b 16"},
        {"16-bit mono", "-e signed -b 16 -c 1", 22050, 1},
        {"24-bit, WAVE_FORMAT_EXTENSIBLE", "-e signed -b 24"},
        {"24-bit, plain header", "-t wavpcm -e signed -b 24"},
        {"32-bit, WAVE_FORMAT_EXTENSIBLE", "-e signed -b 32"},
        {"32-bit float", "-e floating-point -b 32"},
        {"64-bit float", "-e floating-point -b 64"},
        {"mu-law", "-e u-law"},
        {"A-law", "-e a-law"},
        {"IMA ADPCM", "-e ima-adpcm"},
        {"IMA ADPCM mono", "-e ima-adpcm -c 1", 22050, 1},
        {"MS ADPCM", "-e ms-adpcm"},
        {"MS ADPCM mono", "-e ms-adpcm -c 1", 22050, 1},
        {"8 kHz", "-e signed -b 16 -r 8000", 8000},
        {"11025 Hz", "-e unsigned -b 8 -r 11025", 11025},
        {"96 kHz", "-e signed -b 24 -r 96000", 96000},
        {"six channels, WAVE_FORMAT_EXTENSIBLE", "-e signed -b 16 -c 6", 22050, 6},
        {"extra chunks", "-e signed -b 16", 22050, 2, WithExtraChunks},
        {"cut short in its samples", "-e signed -b 16", 22050, 2, CutShort},
    };
    std::vector<double> tone = SoxMono(source, 2);
    double toneRms = 0;
    for (double v : tone) toneRms += v * v;
    toneRms = std::sqrt(toneRms / tone.size());
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir / ("format" + std::to_string(++n) + ".wav");
        Sox("'" + source + "' " + c.soxOptions + " '" + path + "'");
        if (c.edit) WriteFile(path, c.edit(ReadFile(path)));

        std::vector<double> expected = SoxMono(path, c.channels);
        platform::PcmPtr pcm = platform::PcmCache().Load(path);
        EXPECT_EQ(pcm->sampleRate, c.rate);
        ASSERT_EQ(pcm->samples.size(), expected.size());
        double worst = 0;
        for (size_t i = 0; i < expected.size(); ++i) worst = std::max(worst, std::fabs(pcm->samples[i] - expected[i]));
        EXPECT_LT(worst, 1e-6);
        // Both decoders agreeing on silence would prove nothing: the tone is there, at its level, up
        // to resampling and quantisation (sox fills six channels with three copies of the two; the
        // ADPCM codecs pad their last block with silence, left out here).
        const size_t toneFrames = std::min(expected.size(), tone.size() * c.rate / 22050);
        double sum = 0;
        for (size_t i = 0; i < toneFrames; ++i) sum += expected[i] * expected[i];
        EXPECT_NEAR(Db(std::sqrt(sum / toneFrames) / toneRms), 0, 0.5);
    }
}

TEST_F(WavDecodeTest, WhatCannotBeDecodedFailsAsAMissingFile) {
    std::string missing = FailureOf(dir / "absent.wav");
    ASSERT_EQ(missing, typeid(platform::PlatformError).name());

    std::string pcm16 = dir / "pcm16.wav";
    Sox("'" + source + "' -e signed -b 16 '" + pcm16 + "'");
    const std::string good = ReadFile(pcm16);
    const size_t fmt = good.find("fmt ");
    const size_t data = good.find("data");
    std::string garbage(1000, '\0');
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 7919 % 251);
    auto patched = [&good](size_t at, const std::string& bytes) { return good.substr(0, at) + bytes + good.substr(at + bytes.size()); };

    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"garbage", garbage},
        {"a RIFF WAVE header, then garbage", "RIFF" + Le32(1012) + "WAVE" + garbage},
        {"cut inside the format chunk", good.substr(0, fmt + 12)},
        {"cut right after the header", good.substr(0, data + 8)},
        {"no format chunk", good.substr(0, fmt) + good.substr(data)},
        {"no data chunk", good.substr(0, data)},
        {"an unknown codec", patched(fmt + 8, "\x34\x12")},
        {"no channels", patched(fmt + 10, std::string(2, '\0'))},
        {"a sample rate of 50 Hz", patched(fmt + 12, Le32(50))},
        {"big-endian bytes in a little-endian file's place", "RIFX" + good.substr(4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir / "odd.wav";
        WriteFile(path, c.bytes);
        EXPECT_EQ(FailureOf(path), missing);
    }

    // Other containers sox writes, given a WAV name: players are asked for WAV files only.
    for (const char* type : {"aiff", "flac", "au"}) {
        SCOPED_TRACE(type);
        std::string path = dir / (std::string(type) + ".wav");
        Sox("'" + source + "' -t " + type + " '" + path + "'");
        EXPECT_EQ(FailureOf(path), missing);
    }
    std::filesystem::create_directory(dir / "folder.wav");
    EXPECT_EQ(FailureOf(dir / "folder.wav"), missing);
}

}  // namespace
