#include "platform/desktop/DesktopSystem.h"

#include <SDL2/SDL.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <future>
#include <thread>

#include "platform/desktop/DesktopWindow.h"
#include "platform/desktop/EspeakVoice.h"
#include "platform/desktop/LoopbackDevice.h"
#include "platform/desktop/Mixer.h"

namespace platform::desktop {
namespace {

constexpr int kAudioFrames = 256;  // per callback: about 5 ms at 48 kHz

void SDLCALL RenderAudio(void* mixer, Uint8* stream, int bytes) {
    static_cast<Mixer*>(mixer)->Render(reinterpret_cast<float*>(stream), bytes / static_cast<int>(2 * sizeof(float)));
}

}  // namespace

DesktopSystem::DesktopSystem() = default;

std::unique_ptr<DesktopSystem> DesktopSystem::Create(std::string& error, const DesktopOptions& options) {
    // The window is only ever painted black: SDL's default OpenGL-backed window surface would cost
    // 300 ms or more of start-up on a software renderer for nothing.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // OpenAL's start-up and the pan law's measurement (about 6 ms) overlap SDL's (10 ms and more).
    // Without a display to name there is nothing to try, and trying prints libraries' own noise.
    if (!SDL_getenv("SDL_VIDEODRIVER") && !SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY")) {
        error = "no display: set DISPLAY (X11) or WAYLAND_DISPLAY to play";
        return nullptr;
    }
    // The display the environment names, so that a failure says why rather than falling through
    // to other drivers (which print their own noise).
    if (!SDL_getenv("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, SDL_getenv("DISPLAY") ? "x11" : "wayland");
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
    return system;
}

// The first driver SDL finds that opens; failing all, the dummy driver, which consumes the mix in
// real time so that every sound still takes as long as it should.
bool DesktopSystem::OpenAudio(std::string& error) {
    SDL_AudioSpec want{};
    want.freq = LoopbackDevice::kRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = kAudioFrames;
    want.callback = &RenderAudio;
    want.userdata = mixer_.get();
    SDL_AudioSpec have{};
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (audio_ == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    }
    if (audio_ == 0) {
        error = std::string("no audio output, not even SDL's dummy one: ") + SDL_GetError();
        return false;
    }
    SDL_PauseAudioDevice(audio_, 0);
    return true;
}

DesktopSystem::~DesktopSystem() {
    // The audio thread calls into the mixer until the device is closed.
    if (audio_ != 0) SDL_CloseAudioDevice(audio_);
    mixer_.reset();
    window_.reset();
    SDL_Quit();
}

std::string DesktopSystem::AudioDriver() const {
    const char* driver = SDL_GetCurrentAudioDriver();
    return driver != nullptr ? driver : "";
}

std::shared_ptr<Voice> DesktopSystem::CreateVoice() { return std::make_shared<EspeakVoice>(mixer_->Device()); }

Window& DesktopSystem::MainWindow() { return *window_; }

std::shared_ptr<SoundDevice> DesktopSystem::DirectSoundCreate() { return mixer_->CreateSoundDevice(); }

std::shared_ptr<MouseDevice> DesktopSystem::CreateMouse() { return window_->CreateMouse(); }

std::shared_ptr<KeyboardDevice> DesktopSystem::CreateKeyboard() { return window_->CreateKeyboard(); }

double DesktopSystem::SecondsSinceMidnight() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + now.tv_nsec * 1e-9;
}

void DesktopSystem::Delay(double seconds) {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

std::string DesktopSystem::ProgramDirectory() {
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) throw PlatformError("cannot find the program's own directory");
    std::string exe(path, static_cast<size_t>(length));
    size_t slash = exe.rfind('/');
    return slash == 0 ? "/" : exe.substr(0, slash);
}

}  // namespace platform::desktop
