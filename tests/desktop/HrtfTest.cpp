// Headphone 3D sound: the real mixer with OpenAL Soft's HRTF, rendered into memory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/LoopbackDevice.h"
#include "platform/desktop/Mixer.h"
#include "tests/desktop/TestAudio.h"

namespace {

using platform::desktop::Mixer;
using namespace kz_test;

constexpr int kRate = 48000;  // the mix's frames per second, also the noise file's: no resampling
constexpr int kMaxLag = 48;   // 1 ms: more than any head's interaural time difference

// A second of white noise: broadband, so the cross-correlation of the ears has one clear peak. Peak
// 0.1, so that no direction's filter lifts it into the output limiter, which would flatten levels.
std::vector<float> Noise() {
    std::vector<float> samples(kRate);
    uint32_t state = 12345;
    for (float& v : samples) {
        state = state * 1664525u + 1013904223u;
        v = static_cast<float>(state >> 8) / float(1u << 24) * 0.2f - 0.1f;
    }
    return samples;
}

Stereo Render(Mixer& mixer, double seconds) {
    Stereo out;
    out.frames.resize(2 * static_cast<size_t>(seconds * kRate));
    mixer.Render(out.frames.data(), static_cast<int>(out.size()));
    return out;
}

// One whole pass of the noise, after the filters' fades and the limiter's look-ahead settle: every
// measurement sees the same samples.
Stereo Steady(Mixer& mixer) {
    Render(mixer, 0.05);
    return Render(mixer, 1.0);
}

// How many frames the left ear hears the mix after the right one (negative: before): the lag of
// the highest cross-correlation within a millisecond either way.
int LeftEarLag(const Stereo& out) {
    int best = 0;
    double bestSum = -std::numeric_limits<double>::infinity();
    for (int lag = -kMaxLag; lag <= kMaxLag; ++lag) {
        double sum = 0;
        for (size_t n = kMaxLag; n + kMaxLag < out.size(); ++n) sum += double(out.at(n, 0)) * out.at(n - lag, 1);
        if (sum > bestSum) {
            bestSum = sum;
            best = lag;
        }
    }
    return best;
}

class HrtfTest : public ::testing::Test {
protected:
    HrtfTest() { WriteWav(noise, WavFormat{kRate, 1, 32, true}, Noise()); }

    TempDir dir;
    std::string noise = dir / "noise.wav";
};

TEST_F(HrtfTest, ASideSourceReachesTheFarEarLaterOnlyWithHrtf) {
    struct Case {
        bool hrtf;
        int32_t pan;
        int minLag, maxLag;  // of the left ear behind the right, in frames at 48 kHz
    };
    // A head's interaural time difference: about 0.65 ms at 90 degrees, 0.38 ms at 45 (31 and 18
    // frames). Without HRTF both ears hear the source at once, only at different levels.
    const Case cases[] = {
        {false, -5000, 0, 0}, {false, 0, 0, 0},      {false, 5000, 0, 0},
        {true, -10000, -40, -24}, {true, -5000, -24, -12}, {true, 0, 0, 0},
        {true, 5000, 12, 24},     {true, 10000, 24, 40},
    };
    for (bool hrtf : {false, true}) {
        Mixer mixer(hrtf);
        ASSERT_EQ(mixer.Device()->Hrtf(), hrtf);
        auto sound = mixer.CreateSoundDevice()->CreateSoundBufferFromFile(noise);
        sound->Play(1);
        for (const Case& c : cases) {
            if (c.hrtf != hrtf) continue;
            SCOPED_TRACE(std::string(hrtf ? "HRTF" : "stereo pan") + ", pan " + std::to_string(c.pan));
            sound->SetPan(c.pan);
            int lag = LeftEarLag(Steady(mixer));
            EXPECT_GE(lag, c.minLag);
            EXPECT_LE(lag, c.maxLag);
        }
    }
}

// Under HRTF the volume is the distance cue it always was: the same attenuation in both ears,
// whatever the direction.
TEST_F(HrtfTest, TheVolumeStillSetsTheLevelInHundredthsOfADecibel) {
    Mixer mixer(true);
    ASSERT_TRUE(mixer.Device()->Hrtf());
    auto sound = mixer.CreateSoundDevice()->CreateSoundBufferFromFile(noise);
    sound->Play(1);
    for (int32_t pan : {-10000, 0, 5000}) {
        sound->SetPan(pan);
        sound->SetVolume(0);
        Stereo full = Steady(mixer);
        for (int32_t volume : {-600, -2000, -4500}) {
            SCOPED_TRACE("pan " + std::to_string(pan) + " volume " + std::to_string(volume));
            sound->SetVolume(volume);
            Stereo out = Steady(mixer);
            EXPECT_NEAR(Db(out.Rms(0) / full.Rms(0)), volume / 100.0, 0.02);
            EXPECT_NEAR(Db(out.Rms(1) / full.Rms(1)), volume / 100.0, 0.02);
        }
    }
}

// OpenAL Soft reads its configuration once per process: ctest runs this case alone, as
// desktop_no_hrtf_tables, with ALSOFT_CONF naming no-hrtf-tables.conf, which hides every HRTF table.
TEST(NoHrtfTables, TheStereoPanPlaysAndStderrSaysWhy) {
    if (std::getenv("ALSOFT_CONF") == nullptr) GTEST_SKIP() << "run by ctest as desktop_no_hrtf_tables";
    TempDir dir;
    WriteWav(dir / "noise.wav", WavFormat{kRate, 1, 32, true}, Noise());
    testing::internal::CaptureStderr();
    Mixer asked(true);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(asked.Device()->Hrtf());
    EXPECT_THAT(said, testing::StartsWith("krushing-zeru: no 3D sound: no HRTF tables for 48000 Hz ("));
    EXPECT_THAT(said, testing::EndsWith("); playing with the stereo pan instead\n"));

    // The very mix of a mixer never asked for HRTF, sample for sample.
    Mixer plain;
    std::vector<Stereo> outs;
    for (Mixer* mixer : {&asked, &plain}) {
        auto sound = mixer->CreateSoundDevice()->CreateSoundBufferFromFile(dir / "noise.wav");
        sound->SetPan(2000);
        sound->Play(1);
        outs.push_back(Steady(*mixer));
    }
    EXPECT_NEAR(Db(outs[0].Rms(0) / outs[0].Rms(1)), -20, 0.25);
    EXPECT_EQ(outs[0].frames, outs[1].frames);
}

}  // namespace
