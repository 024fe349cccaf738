// The real mixer, rendered into memory: what a player hears from each sound buffer setting.
#include <gtest/gtest.h>

#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "platform/desktop/Mixer.h"
#include "tests/desktop/TestAudio.h"

namespace {

using platform::PlatformError;
using platform::SoundBuffer;
using platform::desktop::Mixer;
using namespace kz_test;

constexpr int kRate = 48000;                                 // the mix's frames per second
constexpr double kToneRms = 0.5 / std::numbers::sqrt2;       // tone.wav heard at full level

class MixerTest : public ::testing::Test {
protected:
    // tone.wav: one second of 441 Hz at 22050 Hz, peak 0.5, whole cycles, so it loops seamlessly.
    MixerTest() { WriteWav(tone, WavFormat{}, Sine(441, 22050, 1.0)); }

    std::shared_ptr<SoundBuffer> Load(const std::string& path) { return device->CreateSoundBufferFromFile(path); }

    Stereo Render(double seconds) {
        Stereo out;
        out.frames.resize(2 * static_cast<size_t>(std::lround(seconds * kRate)));
        mixer.Render(out.frames.data(), static_cast<int>(out.size()));
        return out;
    }

    // One second (441 whole cycles of the tone) after gain ramps and the limiter's look-ahead settle.
    Stereo Steady() {
        Render(0.05);
        return Render(1.0);
    }

    // Silence after letting the limiter's 1 ms look-ahead drain.
    bool Silent() {
        Render(0.01);
        return Render(0.1).Peak() < 1e-6;
    }

    double SecondsUntilStopped(SoundBuffer& sound) {
        double seconds = 0;
        while (sound.GetStatus() != SoundBuffer::kStopped && seconds < 10) {
            Render(0.005);
            seconds += 0.005;
        }
        return seconds;
    }

    TempDir dir;
    std::string tone = dir / "tone.wav";
    Mixer mixer;
    std::shared_ptr<platform::SoundDevice> device = mixer.CreateSoundDevice();
};

TEST_F(MixerTest, PanAndVolumeSetEachSidesLevelInHundredthsOfADecibel) {
    struct Case {
        int32_t pan, volume;
        double leftDb, rightDb;
    };
    const Case cases[] = {
        {0, 0, 0, 0},          {100, 0, -1, 0},        {600, 0, -6, 0},      {2000, 0, -20, 0},
        {3000, 0, -30, 0},     {5000, 0, -50, 0},      {-1000, 0, 0, -10},   {-2500, 0, 0, -25},
        {0, -600, -6, -6},     {0, -2000, -20, -20},   {1000, -600, -16, -6}, {-4000, -300, -3, -43},
    };
    auto sound = Load(tone);
    sound->Play(1);
    for (const Case& c : cases) {
        SCOPED_TRACE("pan " + std::to_string(c.pan) + " volume " + std::to_string(c.volume));
        sound->SetPan(c.pan);
        sound->SetVolume(c.volume);
        Stereo out = Steady();
        EXPECT_NEAR(Db(out.Rms(0) / kToneRms), c.leftDb, 0.25);
        EXPECT_NEAR(Db(out.Rms(1) / kToneRms), c.rightDb, 0.25);
    }
}

TEST_F(MixerTest, FullPanSilencesTheOtherSide) {
    auto sound = Load(tone);
    sound->Play(1);
    for (int32_t pan : {-10000, 10000}) {
        SCOPED_TRACE(pan);
        sound->SetPan(pan);
        Stereo out = Steady();
        int near = pan > 0 ? 1 : 0;
        EXPECT_NEAR(Db(out.Rms(near) / kToneRms), 0, 0.25);
        EXPECT_LT(out.Rms(1 - near), kToneRms * 1e-4);  // below -80 dB
    }
}

TEST_F(MixerTest, FrequencySetsThePitchAndTheLengthOfAOneShot) {
    struct Case {
        int32_t hz;
        double heardHz, seconds;
    };
    const Case cases[] = {{22050, 441, 1.0}, {44100, 882, 0.5}, {11025, 220.5, 2.0}, {33075, 661.5, 2.0 / 3}};
    auto loop = Load(tone);
    auto once = Load(tone);
    loop->Play(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hz);
        loop->SetFrequency(c.hz);
        EXPECT_NEAR(Steady().Frequency(kRate), c.heardHz, c.heardHz * 0.01);
        once->SetFrequency(c.hz);
        once->Play(0);
        EXPECT_NEAR(SecondsUntilStopped(*once), c.seconds, 0.02);
    }
}

TEST_F(MixerTest, AOneShotPlaysOnceAndReplaysFromTheStartOnceEnded) {
    auto sound = Load(tone);
    EXPECT_EQ(sound->GetStatus(), SoundBuffer::kStopped);
    sound->Play(0);
    EXPECT_EQ(sound->GetStatus(), SoundBuffer::kPlaying);
    EXPECT_NEAR(SecondsUntilStopped(*sound), 1.0, 0.02);
    EXPECT_TRUE(Silent());
    sound->Play(0);
    EXPECT_NEAR(SecondsUntilStopped(*sound), 1.0, 0.02);
}

TEST_F(MixerTest, ALoopReportsFiveUntilToldToPlayOnceMore) {
    auto sound = Load(tone);
    sound->Play(1);
    EXPECT_EQ(sound->GetStatus(), SoundBuffer::kLooping);
    Render(2.5);
    EXPECT_EQ(sound->GetStatus(), SoundBuffer::kLooping);
    // Played once while looping: it finishes the pass it is in (half done) and stops.
    sound->Play(0);
    EXPECT_EQ(sound->GetStatus(), SoundBuffer::kPlaying);
    EXPECT_NEAR(SecondsUntilStopped(*sound), 0.5, 0.02);
}

TEST_F(MixerTest, StopKeepsThePositionAndRewindingStartsOver) {
    auto sound = Load(tone);
    sound->Play(0);
    Render(0.6);
    sound->Stop();
    EXPECT_EQ(sound->GetStatus(), SoundBuffer::kStopped);
    EXPECT_TRUE(Silent());
    sound->Play(0);
    EXPECT_NEAR(SecondsUntilStopped(*sound), 0.4, 0.02);

    sound->Play(0);
    Render(0.3);
    sound->Stop();
    sound->SetCurrentPosition(0);
    sound->Play(0);
    EXPECT_NEAR(SecondsUntilStopped(*sound), 1.0, 0.02);

    sound->SetCurrentPosition(22050 / 4);  // ended: the next play starts a quarter of the way in
    sound->Play(0);
    EXPECT_NEAR(SecondsUntilStopped(*sound), 0.75, 0.02);
}

// A loop cut at its crest would step from half scale to silence in one sample; the mixer fades it.
// Whatever the game does to a sound in the middle of its waveform, the mix moves no faster than the
// tone itself does, and the sound reports at once what the game did. The tone is rendered in the
// game's 5 ms steps up to the moment it is at a crest.
TEST_F(MixerTest, NothingTheGameDoesMidWaveformClicks) {
    struct Case {
        const char* name;
        void (*act)(std::shared_ptr<SoundBuffer>&);
        int32_t status;  // just after
    };
    const Case cases[] = {
        {"stopped", [](std::shared_ptr<SoundBuffer>& s) { s->Stop(); }, SoundBuffer::kStopped},
        {"rewound while playing", [](std::shared_ptr<SoundBuffer>& s) { s->SetCurrentPosition(0); },
         SoundBuffer::kLooping},
        {"stopped, rewound, played", [](std::shared_ptr<SoundBuffer>& s) {
             s->Stop();
             s->SetCurrentPosition(5512);  // a crest: a quarter of the way through the 441 Hz cycle
             s->Play(1);
         }, SoundBuffer::kLooping},
        {"stopped and played on", [](std::shared_ptr<SoundBuffer>& s) {
             s->Stop();
             s->Play(1);
         }, SoundBuffer::kLooping},
        {"dropped", [](std::shared_ptr<SoundBuffer>& s) { s.reset(); }, SoundBuffer::kStopped},
    };
    // The tone's own largest step between two frames of the mix: 2 pi 441 / 48000 of its peak.
    const double ownStep = 2 * std::numbers::pi * 441 / kRate * 0.5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sound = Load(tone);
        sound->Play(1);
        const long crest = std::lround((220.25 / 441) * kRate);  // 220 whole cycles and a quarter
        for (long at = 0; at < crest; at += 240) Render(std::min<long>(240, crest - at) / double(kRate));
        Stereo before = Render(1.0 / kRate);
        ASSERT_GT(std::fabs(before.at(0, 0)), 0.3);  // the mix lags the source by the limiter's 1 ms
        c.act(sound);
        EXPECT_EQ(sound ? sound->GetStatus() : int32_t{SoundBuffer::kStopped}, c.status);
        Stereo after = Render(0.1);
        double step = std::fabs(after.at(0, 0) - before.at(0, 0));
        for (size_t i = 1; i < after.size(); ++i) step = std::max(step, double(std::fabs(after.at(i, 0) - after.at(i - 1, 0))));
        EXPECT_LT(step, 1.05 * ownStep);
        if (sound && sound->GetStatus() == SoundBuffer::kStopped) {
            // Played again later from where it was stopped, mid-waveform: it comes in as smoothly.
            sound->Play(1);
            after = Render(0.05);
            step = std::fabs(after.at(0, 0));
            for (size_t i = 1; i < after.size(); ++i)
                step = std::max(step, double(std::fabs(after.at(i, 0) - after.at(i - 1, 0))));
            EXPECT_LT(step, 1.05 * ownStep);
            EXPECT_GT(after.Peak(), 0.4);
        }
    }
}

TEST_F(MixerTest, EveryGetReturnsTheLastSetAndRefusedValuesChangeNothing) {
    auto sound = Load(tone);
    EXPECT_EQ(sound->GetPan(), 0);
    EXPECT_EQ(sound->GetVolume(), 0);
    EXPECT_EQ(sound->GetFrequency(), 22050);
    for (int32_t pan : {-10000, -1, 2999, 10000}) {
        sound->SetPan(pan);
        EXPECT_EQ(sound->GetPan(), pan);
    }
    for (int32_t volume : {-10000, -1, -2345, 0}) {
        sound->SetVolume(volume);
        EXPECT_EQ(sound->GetVolume(), volume);
    }
    // Far above what the mixer can step through: heard at its fastest, read back as set.
    for (int32_t hz : {100, 22051, 200000, 2000000000}) {
        sound->SetFrequency(hz);
        EXPECT_EQ(sound->GetFrequency(), hz);
    }
    sound->Play(1);
    Render(0.01);
    EXPECT_EQ(sound->GetStatus(), SoundBuffer::kLooping);

    EXPECT_THROW(sound->SetPan(10001), PlatformError);
    EXPECT_THROW(sound->SetPan(-10001), PlatformError);
    EXPECT_THROW(sound->SetVolume(1), PlatformError);
    EXPECT_THROW(sound->SetVolume(-10001), PlatformError);
    EXPECT_THROW(sound->SetFrequency(99), PlatformError);
    EXPECT_THROW(sound->SetFrequency(-44100), PlatformError);
    EXPECT_THROW(sound->SetCurrentPosition(-1), PlatformError);
    EXPECT_THROW(sound->SetCurrentPosition(22050), PlatformError);
    EXPECT_EQ(sound->GetPan(), 10000);
    EXPECT_EQ(sound->GetVolume(), 0);
    EXPECT_EQ(sound->GetFrequency(), 2000000000);
}

TEST_F(MixerTest, EveryPcmFormatPlaysAsTheSameTone) {
    const WavFormat formats[] = {
        {22050, 2, 16, false}, {22050, 1, 8, false}, {22050, 1, 24, false}, {22050, 2, 32, true}, {44100, 1, 16, false},
    };
    for (const WavFormat& format : formats) {
        SCOPED_TRACE(std::to_string(format.channels) + " channels, " + std::to_string(format.bits) + " bits at " +
                     std::to_string(format.rate));
        std::string path = dir / "format.wav";
        WriteWav(path, format, Sine(441, format.rate, 1.0));
        auto sound = Load(path);
        std::filesystem::remove(path);  // a new decode for the next format, not this one again
        sound->Play(1);
        Stereo out = Steady();
        EXPECT_NEAR(Db(out.Rms(0) / kToneRms), 0, 0.25);
        EXPECT_NEAR(Db(out.Rms(1) / kToneRms), 0, 0.25);
        EXPECT_NEAR(out.Frequency(kRate), 441, 4.41);
    }
}

TEST_F(MixerTest, AMissingOrCorruptFileThrows) {
    EXPECT_THROW(Load(dir / "absent.wav"), PlatformError);
    std::ofstream(dir / "empty.wav");
    EXPECT_THROW(Load(dir / "empty.wav"), PlatformError);
    std::ofstream(dir / "junk.wav") << "RIFF\x24\0\0\0WAVEjunk and nothing else of use";
    EXPECT_THROW(Load(dir / "junk.wav"), PlatformError);
}

TEST_F(MixerTest, BuffersFromOneFileShareOneDecodeYetPlayApart) {
    auto right = Load(tone);
    std::ofstream(tone, std::ios::trunc) << "no longer a sound";
    auto left = Load(tone);  // the samples decoded the first time
    right->SetPan(10000);
    right->Play(1);
    EXPECT_EQ(left->GetStatus(), SoundBuffer::kStopped);
    left->SetPan(-10000);
    left->SetVolume(-600);
    left->Play(1);
    Stereo out = Steady();
    EXPECT_NEAR(Db(out.Rms(0) / kToneRms), -6, 0.25);
    EXPECT_NEAR(Db(out.Rms(1) / kToneRms), 0, 0.25);
}

TEST_F(MixerTest, DroppingTheLastReferenceSilencesTheSound) {
    auto sound = Load(tone);
    sound->Play(1);
    EXPECT_GT(Render(0.05).Peak(), 0.4);
    sound.reset();
    EXPECT_TRUE(Silent());
}

// More loops than OpenAL's default 256 sources, summing to 150 times full scale: the limiter turns
// them down as a whole, so the mix stays a sine (crest factor 1.41) rather than a clipped square (1.0).
TEST_F(MixerTest, HundredsOfLoopsAreLimitedNotClipped) {
    std::vector<std::shared_ptr<SoundBuffer>> sounds;
    for (int i = 0; i < 300; ++i) {
        sounds.push_back(Load(tone));
        sounds.back()->Play(1);
    }
    Stereo out = Steady();
    EXPECT_LE(out.Peak(), 1.0);
    EXPECT_GT(out.Peak(), 0.5);
    EXPECT_GT(out.Peak() / out.Rms(0), 1.35);
}

}  // namespace
