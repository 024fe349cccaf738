// What a player runs: an SDL2 window and audio output, OpenAL Soft mixing through a loopback device,
// espeak-ng speaking into the same mix.
#pragma once

#include <memory>
#include <string>

#include "platform/Platform.h"

namespace platform::desktop {

class AudioOutput;
class DesktopWindow;
class Mixer;
class SpeechdVoice;

// Which voice speaks the game's sentences: speech-dispatcher when it can be reached (falling back to
// the embedded espeak-ng voice on any fault), speech-dispatcher insisted on, or the embedded voice.
enum class VoiceChoice { kAuto, kSpeechDispatcher, kEmbedded };

// How a player asked for the desktop to be set up. The default voice is the embedded one, so that
// tests and tools built on the system never reach for the machine's own speech server; the program
// passes the player's choice.
struct DesktopOptions {
    VoiceChoice voice = VoiceChoice::kEmbedded;
    bool hrtf = false;  // 3D sound for headphones (see Mixer)
};

class DesktopSystem final : public System {
public:
    // The system, or nullptr with a one-line reason in `error` (no display, no OpenAL loopback).
    // With no sound card it plays silently in real time on SDL's dummy audio driver;
    // SDL_AUDIODRIVER=disk with SDL_DISKAUDIOFILE captures the output to a file.
    // speech-dispatcher, when `options.voice` asks for it, is connected to from here on, in the
    // background (autospawned if need be).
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
    std::string DataFolder() override;

    // The SDL audio driver the mix plays on ("pulseaudio", "alsa", "dummy", "disk", ...).
    std::string AudioDriver() const;
    const AudioOutput& Audio() const { return *audio_; }
    AudioOutput& Audio() { return *audio_; }

    // Waits up to `seconds` for speech-dispatcher's connection; false with the reason when there is
    // none (or the embedded voice was chosen).
    bool SpeechDispatcherConnected(double seconds, std::string& reason);

private:
    DesktopSystem();
    bool OpenAudio(std::string& error);

    std::unique_ptr<Mixer> mixer_;
    std::unique_ptr<DesktopWindow> window_;
    std::unique_ptr<AudioOutput> audio_;
    std::shared_ptr<SpeechdVoice> speechd_;  // null when the embedded voice was chosen
};

}  // namespace platform::desktop
