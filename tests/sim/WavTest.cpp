// The WAV loader both backends use: every ordinary format plays, anything odd fails cleanly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/Wav.h"

namespace platform {
namespace {

// A little-endian WAV file: header fields as given, then `data` bytes.
std::string MakeWav(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, const std::string& data,
                    uint32_t declaredDataSize = UINT32_MAX, bool extensible = false, const std::string& list = "abc") {
    // Splits a 16-bit value into its low byte then its high byte, the order every RIFF field is
    // stored in; for example 0xFFFE gives 0xFE, 0xFF.
    auto le16 = [](uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; };
    // Does the same over four bytes, lowest first; for example 44100 (0xAC44) gives 0x44, 0xAC, 0,
    // 0.
    auto le32 = [](uint32_t v) { return std::string{char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24)}; };
    // Bytes per frame: stereo 16-bit gives 2 * 16 / 8 = 4. The integer division makes mono 4-bit
    // give 0.
    uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    // The fmt fields in file order, with byte rate = rate * align. An extensible header puts
    // 0xFFFE in the tag slot and carries the real tag inside its appended GUID, after the extra
    // size 22, the valid bits and a zero channel mask.
    std::string fmt = le16(extensible ? 0xFFFE : tag) + le16(channels) + le32(rate) + le32(rate * align) +
                      le16(align) + le16(bits);
    // The sub-format GUID: the plain format tag, then the fixed tail of every audio sub-format GUID.
    if (extensible) fmt += le16(22) + le16(bits) + le32(0) + le16(tag) + std::string("\0\0\0\0\x10\0\x80\0\0\xAA\0\x38\x9B\x71", 14);
    // A LIST chunk sits between fmt and data, padded to even length (the three bytes "abc" get one
    // zero byte), so a loader must skip it by its size. The data size is the true one unless a
    // different size is declared.
    std::string body = "WAVE" + std::string("fmt ") + le32(static_cast<uint32_t>(fmt.size())) + fmt + "LIST" +
                       le32(static_cast<uint32_t>(list.size())) + list + std::string(list.size() % 2, '\0') +  // skipped
                       "data" + le32(declaredDataSize == UINT32_MAX ? static_cast<uint32_t>(data.size()) : declaredDataSize) + data;
    // The RIFF size counts everything after its own field, which is the whole body.
    return "RIFF" + le32(static_cast<uint32_t>(body.size())) + body;
}

// Hands the string's bytes to the loader unchanged.
Pcm Decode(const std::string& bytes) { return DecodeWav(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()); }

TEST(WavLoader, DecodesEveryPlainFormatToMono) {
    float f = 0.5f;
    double d = -0.25;
    std::string f32(4, '\0'), f64(8, '\0');
    std::memcpy(f32.data(), &f, 4);
    std::memcpy(f64.data(), &d, 8);
    struct Case {
        const char* what;
        std::string file;
        // The expected first mono sample. For example, unsigned 8-bit 192 is (192 - 128) / 128 =
        // 0.5; 24-bit bytes 00 00 C0 are 0xC00000, that is -2^22 / 2^23 = -0.5; the stereo frame
        // (0.5, 0) averages to 0.25.
        float first;
    } cases[] = {
        {"8-bit", MakeWav(1, 1, 22050, 8, std::string{char(192), char(64)}), 0.5f},
        {"16-bit", MakeWav(1, 1, 44100, 16, std::string{0, 0x40, 0, 0}), 0.5f},
        {"24-bit", MakeWav(1, 1, 48000, 24, std::string{0, 0, char(0xC0)}), -0.5f},
        {"32-bit", MakeWav(1, 1, 48000, 32, std::string{0, 0, 0, 0x40}), 0.5f},
        {"float", MakeWav(3, 1, 48000, 32, f32), 0.5f},
        {"double", MakeWav(3, 1, 48000, 64, f64), -0.25f},
        {"stereo mixed down", MakeWav(1, 2, 22050, 16, std::string{0, 0x40, 0, 0}), 0.25f},
        {"extensible", MakeWav(1, 1, 22050, 16, std::string{0, 0x40}, UINT32_MAX, true), 0.5f},
        {"data size past the end plays what is there", MakeWav(1, 1, 22050, 16, std::string{0, 0x40}, 1000000), 0.5f},
        // libsndfile 1.2 loops for ever parsing this metadata; it is never given any.
        {"a LIST chunk whose entry's size runs backwards",
         MakeWav(1, 1, 22050, 16, std::string{0, 0x40}, UINT32_MAX, false, std::string("INFOabcd\xF7\xFF\xFF\xFF", 12)), 0.5f},
    };
    for (const Case& c : cases) {
        Pcm pcm = Decode(c.file);
        ASSERT_FALSE(pcm.samples.empty()) << c.what;
        EXPECT_NEAR(pcm.samples[0], c.first, 1e-3) << c.what;
    }
    // Eight bytes of stereo 16-bit are 8 / 4 = 2 frames, and the loader gives one mixed sample per
    // frame.
    EXPECT_EQ(Decode(MakeWav(1, 2, 22050, 16, std::string(8, '\0'))).samples.size(), 2u) << "frames, not samples";

    // Floats out of range are clipped and NaN is silence, so no mix-down ever sees them.
    const float odd[] = {NAN, INFINITY, -INFINITY, 3.0f, -2.0f};
    std::string oddFloats(sizeof odd, '\0');
    std::memcpy(oddFloats.data(), odd, sizeof odd);
    Pcm clipped = Decode(MakeWav(3, 1, 22050, 32, oddFloats));
    EXPECT_EQ(clipped.samples, (std::vector<float>{0, 1, -1, 1, -1}));
    // The first four floats form two stereo frames: (NaN, inf) becomes (0, 1) and averages 0.5,
    // while (-inf, 3) becomes (-1, 1) and averages 0. Both values only come out if clipping
    // happens before the mix.
    Pcm mixed = Decode(MakeWav(3, 2, 22050, 32, oddFloats.substr(0, 4 * sizeof(float))));
    EXPECT_EQ(mixed.samples, (std::vector<float>{0.5f, 0}));
    EXPECT_EQ(Decode(MakeWav(1, 1, 44100, 16, std::string(2, '\0'))).sampleRate, 44100);
}

TEST(WavLoader, RejectsWhatItCannotPlay) {
    // A valid mono 16-bit file that the truncated cases below are cut from; 30 bytes stops partway
    // through its 16-byte fmt chunk.
    std::string good = MakeWav(1, 1, 22050, 16, std::string(100, '\0'));
    struct Case {
        const char* what;
        std::string file;
    } cases[] = {
        {"empty", ""},
        {"not RIFF", "RIFX" + good.substr(4)},
        {"cut inside the header", good.substr(0, 30)},
        {"no data chunk", good.substr(0, good.find("data"))},
        {"MS ADPCM without its codec parameters", MakeWav(2, 1, 22050, 4, std::string(100, '\0'))},
        {"an unknown codec", MakeWav(0x1234, 1, 22050, 16, std::string(100, '\0'))},
        {"no channels", MakeWav(1, 0, 22050, 16, std::string(100, '\0'))},
        {"rate 0", MakeWav(1, 1, 0, 16, std::string(100, '\0'))},
        {"no samples", MakeWav(1, 1, 22050, 16, "")},
        {"half a frame", MakeWav(1, 2, 22050, 16, std::string(2, '\0'))},
    };
    // Each case must throw PlatformError rather than return samples; the failure message names the
    // case.
    for (const Case& c : cases) EXPECT_THROW(Decode(c.file), PlatformError) << c.what;
}

}  // namespace
}  // namespace platform
