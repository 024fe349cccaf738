// What a player runs: an SDL2 window and audio output, OpenAL Soft mixing through a loopback device,
// espeak-ng speaking into the same mix.
#pragma once

#include <SDL2/SDL_audio.h>

#include <memory>
#include <string>

#include "platform/Platform.h"

namespace platform::desktop {

class DesktopWindow;
class Mixer;

// How a player asked for the desktop to be set up.
struct DesktopOptions {
    bool hrtf = false;  // 3D sound for headphones (see Mixer)
};

class DesktopSystem final : public System {
public:
    // The system, or nullptr with a one-line reason in `error` (no display, no OpenAL loopback).
    // With no sound card it plays silently in real time on SDL's dummy audio driver;
    // SDL_AUDIODRIVER=disk with SDL_DISKAUDIOFILE captures the output to a file.
    static std::unique_ptr<DesktopSystem> Create(std::string& error, const DesktopOptions& options = {});
    ~DesktopSystem() override;
    DesktopSystem(const DesktopSystem&) = delete;
    DesktopSystem& operator=(const DesktopSystem&) = delete;

    std::shared_ptr<Voice> CreateVoice() override;
    Window& MainWindow() override;
    std::shared_ptr<SoundDevice> DirectSoundCreate() override;
    std::shared_ptr<MouseDevice> CreateMouse() override;
    std::shared_ptr<KeyboardDevice> CreateKeyboard() override;
    double SecondsSinceMidnight() override;
    void Delay(double seconds) override;
    std::string ProgramDirectory() override;

    // The SDL audio driver the mix plays on ("pulseaudio", "alsa", "dummy", "disk", ...).
    std::string AudioDriver() const;

private:
    DesktopSystem();
    bool OpenAudio(std::string& error);

    std::unique_ptr<Mixer> mixer_;
    std::unique_ptr<DesktopWindow> window_;
    SDL_AudioDeviceID audio_ = 0;
};

}  // namespace platform::desktop
