// The simulated backend stands in for the desktop in every game test, so the two must agree on what
// a buffer does over time: the same play, stop and rewind sequence on each, the same status and the
// same moment of falling silent.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/Mixer.h"
#include "platform/sim/Sim.h"
#include "tests/desktop/TestAudio.h"

namespace {

using platform::SoundBuffer;
using namespace kz_test;

constexpr int kRate = 48000;  // the mix's frames per second

struct Step {
    enum Op { PlayOnce, PlayLooping, Stop, Rewind, Wait } op;
    double seconds = 0;  // Wait only
};

// What a sequence left: the status at its end and how long the buffer then sounds on (s).
struct Outcome {
    int32_t status;
    double secondsUntilStopped;
};

Outcome RunSequence(SoundBuffer& sound, const std::function<void(double)>& advance, const std::vector<Step>& steps) {
    for (const Step& s : steps) {
        switch (s.op) {
            case Step::PlayOnce: sound.Play(0); break;
            case Step::PlayLooping: sound.Play(1); break;
            case Step::Stop: sound.Stop(); break;
            case Step::Rewind: sound.SetCurrentPosition(0); break;
            case Step::Wait: advance(s.seconds); break;
        }
    }
    Outcome out{sound.GetStatus(), 0};
    while (sound.GetStatus() != SoundBuffer::kStopped && out.secondsUntilStopped < 5) {
        advance(0.005);
        out.secondsUntilStopped += 0.005;
    }
    return out;
}

TEST(Backends, AgreeOnEveryPlayStopAndRewindSequence) {
    TempDir dir;
    const std::string tone = dir / "tone.wav";  // one second at 22050 Hz
    WriteWav(tone, WavFormat{}, Sine(441, 22050, 1.0));
    struct Row {
        const char* name;
        std::vector<Step> steps;
    };
    const Row rows[] = {
        {"a one-shot", {{Step::PlayOnce}}},
        {"a loop played once after looping twice and a half", {{Step::PlayLooping}, {Step::Wait, 2.5}, {Step::PlayOnce}}},
        {"a loop played once within its first pass", {{Step::PlayLooping}, {Step::Wait, 0.3}, {Step::PlayOnce}}},
        {"a one-shot made to loop, then once again", {{Step::PlayOnce}, {Step::Wait, 0.4}, {Step::PlayLooping},
                                                      {Step::Wait, 1.2}, {Step::PlayOnce}}},
        {"a loop stopped and played once", {{Step::PlayLooping}, {Step::Wait, 1.25}, {Step::Stop}, {Step::PlayOnce}}},
        {"a loop stopped, rewound and played once", {{Step::PlayLooping}, {Step::Wait, 1.25}, {Step::Stop},
                                                     {Step::Rewind}, {Step::PlayOnce}}},
        {"a one-shot played again at its end", {{Step::PlayOnce}, {Step::Wait, 1.1}, {Step::PlayOnce}}},
        {"a loop still looping", {{Step::PlayLooping}, {Step::Wait, 3.3}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        platform::desktop::Mixer mixer;
        auto desktopSound = mixer.CreateSoundDevice()->CreateSoundBufferFromFile(tone);
        Outcome desktop = RunSequence(*desktopSound, [&](double seconds) {
            std::vector<float> frames(2 * static_cast<size_t>(std::lround(seconds * kRate)));
            mixer.Render(frames.data(), static_cast<int>(frames.size() / 2));
        }, r.steps);

        sim::SimSystem sys(dir / "");
        auto simSound = sys.DirectSoundCreate()->CreateSoundBufferFromFile(tone);
        Outcome simulated = RunSequence(*simSound, [&](double seconds) { sys.clock.Advance(seconds); }, r.steps);

        EXPECT_EQ(simulated.status, desktop.status);
        EXPECT_NEAR(simulated.secondsUntilStopped, desktop.secondsUntilStopped, 0.015);
    }
}

}  // namespace
