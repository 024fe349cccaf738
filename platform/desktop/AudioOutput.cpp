#include "platform/desktop/AudioOutput.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>

#include "platform/desktop/LoopbackDevice.h"

namespace platform::desktop {

void AudioOutput::NameTheGame() {
    // What the sound server shows: the application's name, and the stream's.
    SDL_SetHint(SDL_HINT_APP_NAME, "Krushing Zeru");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, "Game sound");
    // Honoured by drivers that take a role from SDL (PipeWire's); PulseAudio's reads it from the
    // environment into the client's properties, which the server gives every stream of the client.
    // A desktop's policy (ducking, per-role volume) and mixer go by it.
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_ROLE, "Game");
#ifndef _WIN32  // PulseAudio is a Unix sound server
    setenv("PULSE_PROP_media.role", "game", 0);
#endif
}

AudioOutput::AudioOutput(SDL_AudioCallback callback, void* userdata) : callback_(callback), userdata_(userdata) {}

AudioOutput::~AudioOutput() {
    // The audio thread calls back until the device is closed.
    if (closing_.joinable()) closing_.join();
    if (device_ != 0) SDL_CloseAudioDevice(device_);
}

bool AudioOutput::OpenOn(const char* driver) {
    if (driver != nullptr && SDL_AudioInit(driver) != 0) return false;
    SDL_AudioSpec want{};
    want.freq = LoopbackDevice::kRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = kFrames;
    want.callback = callback_;
    want.userdata = userdata_;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) return false;
    openedAt_ = SDL_GetTicks();
    SDL_PauseAudioDevice(device_, 0);
    playingAtMs_ = openedAt_;
    return true;
}

bool AudioOutput::Open(std::string& error) {
    bool opened = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 && OpenOn(nullptr);
    if (!opened) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        opened = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 && OpenOn(nullptr);
    }
    if (!opened) {
        error = std::string("no audio output, not even SDL's dummy one: ") + SDL_GetError();
        return false;
    }
    home_ = Driver();
    if (home_ == "dummy") home_.clear();  // nothing to lose
    return true;
}

std::string AudioOutput::Driver() const {
    const char* driver = SDL_GetCurrentAudioDriver();
    return driver != nullptr ? driver : "";
}

void AudioOutput::Removed(const SDL_AudioDeviceEvent& event) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Device ids are reused, so a removal queued before the current device was opened is not its own.
    if (event.iscapture != 0 || event.which != device_ || event.timestamp < openedAt_) return;
    if (!lost_ && !home_.empty()) MarkLost();
}

void AudioOutput::MarkLost() {
    std::fprintf(stderr, "krushing-zeru: the sound output (%s) is gone; playing on silently until it is back\n",
                 home_.c_str());
    lost_ = true;
    nextTryMs_ = 0;
}

void AudioOutput::Poll() {
    // Not waiting for a wake on another thread: the next poll comes soon enough.
    std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock() || resting_) return;
    if (!lost_) {
        // SDL stops a device it finds gone (and keeps calling back, silently, in real time), but its
        // PulseAudio driver never connects again by itself.
        if (!home_.empty() && device_ != 0 && SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED) MarkLost();
    }
    if (lost_) {
        if (SDL_GetTicks64() >= nextTryMs_) Retry();
        return;
    }
    RestIfQuiet();
}

void AudioOutput::RestWhenQuiet(std::function<bool()> playing) {
    std::lock_guard<std::mutex> lock(mutex_);
    playing_ = std::move(playing);
    playingAtMs_ = SDL_GetTicks64();
}

void AudioOutput::RestAfter(uint64_t ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    restAfterMs_ = ms;
}

void AudioOutput::RestIfQuiet() {
    constexpr uint64_t kQuietCheckMs = 100;
    const uint64_t now = SDL_GetTicks64();
    // SDL's disk driver is a capture of the whole session in real time (tests listen to it); it
    // would begin its file again at each wake, and rests would leave no silence in it.
    if (!playing_ || now < nextQuietCheckMs_ || Driver() == "disk") return;
    nextQuietCheckMs_ = now + kQuietCheckMs;
    const uint64_t starts = starts_;
    if (playing_()) {
        playingAtMs_ = now;
        return;
    }
    // A sound that started and ended between two checks counts by its start.
    if (now - std::max(playingAtMs_, startedAtMs_.load()) < restAfterMs_) return;
    // A start on another thread (the voice's) since `starts` was read either sees the rest and
    // waits for the lock to open the device again, or is seen here and the rest is off: without
    // this a sentence begun during the checks would wait, silent, for the next sound to wake it.
    resting_ = true;
    if (starts_ != starts) {
        resting_ = false;
        return;
    }
    // The close waits for SDL's audio thread to end; it runs off the game's thread.
    if (closing_.joinable()) closing_.join();
    closing_ = std::thread([device = device_] { SDL_CloseAudioDevice(device); });
    device_ = 0;
    ++rests_;
}

void AudioOutput::Wake() {
    startedAtMs_ = SDL_GetTicks64();
    ++starts_;  // before the look at resting_: see RestIfQuiet
    if (!resting_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!resting_) return;  // woken meanwhile on another thread
    if (closing_.joinable()) closing_.join();
    resting_ = false;
    playingAtMs_ = SDL_GetTicks64();
    // The driver it rested on is still the current one. Gone meanwhile (the server died while the
    // game rested): lost, and tried again as after any loss, on the dummy driver meanwhile.
    if (OpenOn(nullptr)) return;
    if (!home_.empty()) MarkLost();
    if (!OpenOn("dummy"))  // the mix would stand still: every sound would wait for ever
        std::fprintf(stderr, "krushing-zeru: the sound output cannot open again: %s\n", SDL_GetError());
}

// Reinitialising the driver is what reconnects: SDL's PulseAudio driver keeps one server
// connection for all its devices, and that one died with the server. Each try costs the mix a few
// milliseconds; while the driver refuses, the dummy driver keeps the mix's time.
void AudioOutput::Retry() {
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    if (OpenOn(home_.c_str())) {
        lost_ = false;
        ++reopens_;
        std::fprintf(stderr, "krushing-zeru: the sound output (%s) is back\n", home_.c_str());
        return;
    }
    nextTryMs_ = SDL_GetTicks64() + kRetryMs;
    OpenOn("dummy");  // failing even that, the mix waits for the next try
}

}  // namespace platform::desktop
