#include "platform/desktop/DesktopSystem.h"

#include <SDL2/SDL.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <future>
#include <thread>

#include "platform/desktop/AudioOutput.h"
#include "platform/desktop/DesktopWindow.h"
#include "platform/desktop/EspeakVoice.h"
#include "platform/desktop/LoopbackDevice.h"
#include "platform/desktop/Mixer.h"
#ifdef _WIN32
#include "platform/desktop/Windows.h"
#endif
#ifndef _WIN32
#include "platform/desktop/SpeechdVoice.h"
#endif

namespace platform::desktop {
namespace {

void SDLCALL RenderAudio(void* mixer, Uint8* stream, int bytes) {
    static_cast<Mixer*>(mixer)->Render(reinterpret_cast<float*>(stream), bytes / static_cast<int>(2 * sizeof(float)));
}

}  // namespace

DesktopSystem::DesktopSystem() = default;

std::unique_ptr<DesktopSystem> DesktopSystem::Create(std::string& error, const DesktopOptions& options) {
    AudioOutput::NameTheGame();  // first: it sets the environment, which other threads read
    // The window is only ever painted black: SDL's default OpenGL-backed window surface would cost
    // 300 ms or more of start-up on a software renderer for nothing.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // OpenAL's start-up and the pan law's measurement (about 6 ms) overlap SDL's (10 ms and more).
#ifndef _WIN32  // Windows always has its one display, named by nothing in the environment.
    // Without a display to name there is nothing to try, and trying prints libraries' own noise.
    if (!SDL_getenv("SDL_VIDEODRIVER") && !SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY")) {
        error = "no display: set DISPLAY (X11) or WAYLAND_DISPLAY to play";
        return nullptr;
    }
    // The display the environment names, so that a failure says why rather than falling through
    // to other drivers (which print their own noise).
    if (!SDL_getenv("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, SDL_getenv("DISPLAY") ? "x11" : "wayland");
#endif
    auto mixer = std::async(std::launch::async, [hrtf = options.hrtf] { return std::make_unique<Mixer>(hrtf); });
    // A display that is there may still refuse a connection for a moment (seen with Xvfb while
    // another client goes away): try again briefly before giving up.
    for (int attempt = 1; SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0; ++attempt) {
        if (attempt == 3) {
            error = std::string("no display: ") + SDL_GetError();
            SDL_Quit();
            return nullptr;
        }
        SDL_Delay(50);
    }
    // With no display SDL falls back to a video driver without windows or input ("offscreen",
    // "dummy"), where the game could never be played or closed. Only an explicit choice keeps one.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (driver != nullptr && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0) &&
        (asked == nullptr || SDL_strcasecmp(asked, driver) != 0)) {
        error = "no display: set DISPLAY (X11) or WAYLAND_DISPLAY to play";
        SDL_Quit();
        return nullptr;
    }
    std::unique_ptr<DesktopSystem> system(new DesktopSystem());
    SDL_Window* window = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480,
                                          SDL_WINDOW_HIDDEN);
    if (window == nullptr) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return nullptr;
    }
    system->window_ = std::make_unique<DesktopWindow>(window);
    SDL_StopTextInput();  // keys only: no input method between the player and the game
    try {
        system->mixer_ = mixer.get();
    } catch (const PlatformError& e) {
        error = e.what();
        return nullptr;
    }
    if (!system->OpenAudio(error)) return nullptr;
#ifdef _WIN32
    // speech-dispatcher is Linux's; Windows speaks with the embedded voice
#else
    if (options.voice != VoiceChoice::kEmbedded) {
        auto device = system->mixer_->Device();
        DesktopWindow* window = system->window_.get();
        system->speechd_ = std::make_shared<SpeechdVoice>(
            window, [device, window] { return std::make_shared<EspeakVoice>(device, window); });
    }
#endif
    return system;
}

bool DesktopSystem::OpenAudio(std::string& error) {
    audio_ = std::make_unique<AudioOutput>(&RenderAudio, mixer_.get());
    if (!audio_->Open(error)) return false;
    // The output rests while nothing plays and wakes at the next start of a sound.
    audio_->RestWhenQuiet([device = mixer_->Device()] { return device->AnyPlaying(); });
    mixer_->Device()->OnStart([audio = audio_.get()] { audio->Wake(); });
    window_->SetAudioWatch([audio = audio_.get()](const SDL_AudioDeviceEvent* removed) {
        if (removed != nullptr) {
            audio->Removed(*removed);
        } else {
            audio->Poll();
        }
    });
    return true;
}

DesktopSystem::~DesktopSystem() {
    speechd_.reset();
    // The audio thread calls into the mixer until the device is closed.
    if (window_) window_->SetAudioWatch(nullptr);
    if (mixer_) mixer_->Device()->OnStart(nullptr);
    audio_.reset();
    mixer_.reset();
    window_.reset();
    SDL_Quit();
}

std::string DesktopSystem::AudioDriver() const { return audio_->Driver(); }

std::shared_ptr<Voice> DesktopSystem::CreateVoice() {
#ifndef _WIN32
    if (speechd_) return speechd_;
#endif
    return std::make_shared<EspeakVoice>(mixer_->Device(), window_.get());
}

bool DesktopSystem::SpeechDispatcherConnected(double seconds, std::string& reason) {
#ifndef _WIN32
    if (speechd_) return speechd_->WaitConnected(seconds, reason);
#else
    (void)seconds;
#endif
    reason = "the embedded voice was chosen";
    return false;
}

Window& DesktopSystem::MainWindow() { return *window_; }

std::shared_ptr<SoundDevice> DesktopSystem::DirectSoundCreate() { return mixer_->CreateSoundDevice(); }

std::shared_ptr<MouseDevice> DesktopSystem::CreateMouse() { return window_->CreateMouse(); }

std::shared_ptr<KeyboardDevice> DesktopSystem::CreateKeyboard() { return window_->CreateKeyboard(); }

double DesktopSystem::SecondsSinceMidnight() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
#ifdef _WIN32
    localtime_s(&local, &now.tv_sec);
#else
    localtime_r(&now.tv_sec, &local);
#endif
    return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + now.tv_nsec * 1e-9;
}

void DesktopSystem::Delay(double seconds) {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

std::string DesktopSystem::ProgramDirectory() {
#ifdef _WIN32
    return windows::ExecutableDirectory();
#else
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) throw PlatformError("cannot find the program's own directory");
    std::string exe(path, static_cast<size_t>(length));
    size_t slash = exe.rfind('/');
    return slash == 0 ? "/" : exe.substr(0, slash);
#endif
}

// The XDG base directory rule: $XDG_DATA_HOME when it is an absolute path, else ~/.local/share;
// on Windows the roaming application data folder.
std::string DesktopSystem::DataFolder() {
#ifdef _WIN32
    const char* appData = std::getenv("APPDATA");
    return appData && appData[0] != '\0' ? std::string(appData) + "\\krushing-zeru" : std::string();
#endif
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/krushing-zeru";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.local/share/krushing-zeru";
    return {};
}

}  // namespace platform::desktop
