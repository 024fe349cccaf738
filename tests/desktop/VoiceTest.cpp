// The voice through the real mixer: speech is heard in the mix, and Speak's two ways of returning.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/desktop/EspeakVoice.h"
#include "platform/desktop/Mixer.h"
#include "tests/desktop/TestAudio.h"

namespace {

using platform::PlatformError;
using platform::desktop::EspeakVoice;
using platform::desktop::Mixer;
using namespace kz_test;

constexpr int kRate = 48000;

// Plays the mix out about five times faster than real time on a thread of its own, as SDL's audio
// thread would, keeping everything it rendered.
class Listener {
public:
    explicit Listener(Mixer& mixer)
        : thread_([this, &mixer] {
              float block[2 * 256];
              while (!stop_) {
                  mixer.Render(block, 256);
                  {
                      std::lock_guard<std::mutex> lock(mutex_);
                      heard_.frames.insert(heard_.frames.end(), block, block + 2 * 256);
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          }) {}
    ~Listener() {
        stop_ = true;
        thread_.join();
    }

    Stereo Heard() {
        std::lock_guard<std::mutex> lock(mutex_);
        return heard_;
    }
    void Wait(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

private:
    std::mutex mutex_;
    Stereo heard_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Seconds of `sound` from frame `from` on whose 10 ms level is above -40 dBFS.
double SpokenSeconds(const Stereo& sound, size_t from = 0) {
    constexpr size_t kWindow = kRate / 100;
    int loud = 0;
    for (size_t start = from; start + kWindow <= sound.size(); start += kWindow) {
        double sum = 0;
        for (size_t i = start; i < start + kWindow; ++i) sum += double(sound.at(i, 0)) * sound.at(i, 0);
        loud += std::sqrt(sum / kWindow) > 0.01;
    }
    return loud * 0.01;
}

TEST(EspeakVoice, SpeakingAndWaitingReturnsOnceEverythingQueuedIsHeard) {
    Mixer mixer;
    EspeakVoice voice(mixer.Device());
    voice.Speak("one", 1);  // returns though nothing is rendering yet
    double bothSpoken = 0;
    {
        Listener listener(mixer);
        voice.Speak("two three", 0);
        Stereo atReturn = listener.Heard();
        bothSpoken = SpokenSeconds(atReturn);
        listener.Wait(0.2);  // another second of the mix
        EXPECT_EQ(SpokenSeconds(listener.Heard(), atReturn.size() + kRate / 100), 0) << "still speaking";
    }
    {
        Listener listener(mixer);
        voice.Speak("two three", 0);
        // The first wait covered "one" too: a word of about a third of a second more.
        EXPECT_GT(SpokenSeconds(listener.Heard()), 0.3);
        EXPECT_GT(bothSpoken, SpokenSeconds(listener.Heard()) + 0.15);
    }
}

// A data folder with nothing in it, where espeak-ng looks first after $ESPEAK_DATA_PATH.
TEST(EspeakVoiceDeathTest, SpeakThrowsWhenTheEngineCannotStart) {
#if defined(__SANITIZE_ADDRESS__)
    // The child is forked from a process with OpenAL's and espeak's threads running; under the address
    // sanitizer it can deadlock on the sanitizer's own allocator lock before it reaches exec. The
    // plain build runs this test.
    GTEST_SKIP() << "forking a threaded process under the address sanitizer";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: the engine starts once per process
    TempDir home;
    std::filesystem::create_directory(home / "espeak-ng-data");
    EXPECT_EXIT(
        {
            setenv("HOME", (home / "").c_str(), 1);
            unsetenv("ESPEAK_DATA_PATH");
            Mixer mixer;
            EspeakVoice voice(mixer.Device());
            try {
                voice.Speak("hello", 1);
            } catch (const PlatformError& e) {
                std::fprintf(stderr, "%s\n", e.what());
                std::exit(3);
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(3), "espeak-ng did not start");
}

}  // namespace
