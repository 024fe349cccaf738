// The SDL audio device the mix plays on. It names itself to the sound server as the game (a
// desktop's volume mixer lists it as "Krushing Zeru", a stream of the game role), asks for a short
// buffer, and survives losing its device: when the sound server dies or the headphones go, the mix
// goes on in real time, silently, and plays again on the same driver as soon as that opens again.
#pragma once

#include <SDL2/SDL_audio.h>
#include <SDL2/SDL_events.h>

#include <cstdint>
#include <string>

namespace platform::desktop {

class AudioOutput {
public:
    // Frames per callback at 48 kHz. SDL's PulseAudio driver asks the server for a target buffer
    // of exactly one callback's worth: 512 frames, 10.7 ms. Measured at a private server's null
    // sink over 12 s at the menu: 256 frames underran about 15 times, 512 once, as the stream began.
    static constexpr int kFrames = 512;
    // How often a lost device is tried again while its driver refuses.
    static constexpr uint64_t kRetryMs = 250;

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

    std::string Driver() const;       // the driver playing now ("pulseaudio", "dummy", ...)
    SDL_AudioDeviceID Device() const { return device_; }
    bool Lost() const { return lost_; }
    int Reopens() const { return reopens_; }  // devices opened again after a loss

private:
    bool OpenOn(const char* driver);  // initialises `driver` (or SDL's choice) and opens the device
    void MarkLost();
    void Retry();

    SDL_AudioCallback callback_;
    void* userdata_;
    SDL_AudioDeviceID device_ = 0;
    uint32_t openedAt_ = 0;  // SDL ticks (ms) when the device was opened: older removals are stale
    std::string home_;       // the driver to come back to after a loss; none when that is the dummy
    bool lost_ = false;
    uint64_t nextTryMs_ = 0;
    int reopens_ = 0;
};

}  // namespace platform::desktop
