// The SDL audio device the mix plays on. It names itself to the sound server as the game (a
// desktop's volume mixer lists it as "Krushing Zeru", a stream of the game role), asks for a short
// buffer, and survives losing its device: when the sound server dies or the headphones go, the mix
// goes on in real time, silently, and plays again on the same driver as soon as that opens again.
// When nothing has played for a few seconds it rests: the device is closed, so a game waiting at
// the menu costs the machine no audio thread waking hundreds of times a second and the sound
// server may suspend the card; the next sound opens it again (about 2 ms through PulseAudio). The
// disk driver, a capture, never rests.
#pragma once

#include <SDL2/SDL_audio.h>
#include <SDL2/SDL_events.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace platform::desktop {

class AudioOutput {
public:
    // Frames per callback at 48 kHz. SDL's PulseAudio driver asks the server for a target buffer
    // of exactly one callback's worth: 512 frames, 10.7 ms. Measured at a private server's null
    // sink over 12 s at the menu: 256 frames underran about 15 times, 512 once, as the stream began.
    static constexpr int kFrames = 512;
    // How often a lost device is tried again while its driver refuses.
    static constexpr uint64_t kRetryMs = 250;
    // How long nothing plays before the device rests (PulseAudio suspends an idle card after 5 s).
    static constexpr uint64_t kRestAfterMs = 3000;

    // Names the program to the sound server. Call before any other thread starts: it sets an
    // environment variable that libpulse reads (the role has no SDL hint that SDL 2.26's PulseAudio
    // driver honours). Values already set in the environment are kept.
    static void NameTheGame();

    // `callback` renders interleaved stereo floats; it runs on SDL's audio thread, and on the next
    // device's thread after a reopen, never on two at once.
    AudioOutput(SDL_AudioCallback callback, void* userdata);
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Opens the first driver SDL finds that opens; failing all, SDL's dummy driver, which consumes
    // the mix in real time so that every sound still takes as long as it should. False (with the
    // reason) only when not even that opens.
    bool Open(std::string& error);

    // The device watch, on the game's thread: every audio-device removal SDL reports, then once per
    // poll of the event queue (whether SDL has stopped the device, and a due retry). Cheap when all
    // is well.
    void Removed(const SDL_AudioDeviceEvent& event);
    void Poll();

    // Rest: `playing` (asked on the game's thread, ten times a second) says whether any sound
    // plays; once it has said no for RestAfter's time, with no Wake meanwhile, the device is
    // closed. Rest is off until this is called.
    void RestWhenQuiet(std::function<bool()> playing);
    void RestAfter(uint64_t ms);  // kRestAfterMs unless told
    // A sound has started, on any thread: a resting device opens before this returns. Cheap when
    // the device is open.
    void Wake();

    std::string Driver() const;       // the driver playing now ("pulseaudio", "dummy", ...)
    SDL_AudioDeviceID Device() const { return device_; }
    bool Lost() const { return lost_; }
    bool Resting() const { return resting_; }
    int Rests() const { return rests_; }  // times the device has rested
    int Reopens() const { return reopens_; }  // devices opened again after a loss

private:
    bool OpenOn(const char* driver);  // initialises `driver` (or SDL's choice) and opens the device
    void MarkLost();
    void Retry();
    void RestIfQuiet();

    SDL_AudioCallback callback_;
    void* userdata_;
    SDL_AudioDeviceID device_ = 0;
    uint32_t openedAt_ = 0;  // SDL ticks (ms) when the device was opened: older removals are stale
    std::string home_;       // the driver to come back to after a loss; none when that is the dummy
    bool lost_ = false;
    uint64_t nextTryMs_ = 0;
    int reopens_ = 0;

    // Held by Poll, Removed and Wake: a wake may come from the voice's thread.
    std::mutex mutex_;
    std::function<bool()> playing_;
    uint64_t restAfterMs_ = kRestAfterMs;
    uint64_t nextQuietCheckMs_ = 0;
    uint64_t playingAtMs_ = 0;              // when `playing_` last said yes
    std::atomic<uint64_t> startedAtMs_{0};  // the last Wake
    std::atomic<uint64_t> starts_{0};       // Wakes so far
    std::atomic<bool> resting_{false};
    int rests_ = 0;
    std::thread closing_;  // closes the rested device: SDL lets its audio thread drain for 21 ms
};

}  // namespace platform::desktop
