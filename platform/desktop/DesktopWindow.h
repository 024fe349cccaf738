// The game's window on SDL2: nothing drawn, there for the keyboard focus, the relative mouse and
// the event queue. Its events feed the input devices and CoreWindow's pump; everything here runs on
// the game's thread.
#pragma once

#include <SDL2/SDL.h>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "platform/CoreWindow.h"

namespace platform::desktop {

// What the window's events leave for the input devices.
struct InputState {
    std::deque<MouseEntry> mouse;        // oldest first, at most kMouseBufferSize
    std::array<uint8_t, 256> keys{};     // by DirectInput key code, 0x80 while down
    int mice = 0;                        // mouse devices alive: the mouse is buffered only for them
    int keyboards = 0;
};

class DesktopWindow final : public CoreWindow {
public:
    explicit DesktopWindow(SDL_Window* window);  // takes ownership
    ~DesktopWindow() override;
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    void SetCaption(const std::string& caption) override;
    void Show() override;

    // Devices fed by this window's events; they stay valid, and silent, after the window is gone.
    std::shared_ptr<MouseDevice> CreateMouse();
    std::shared_ptr<KeyboardDevice> CreateKeyboard();

    // One SDL event into mouse entries, key states, the input event, key-downs and close requests.
    void Translate(const SDL_Event& event);

    // Called on the game's thread with every audio device removal the window's poll finds, then
    // with nullptr once after each poll: where the audio output watches its device.
    void SetAudioWatch(std::function<void(const SDL_AudioDeviceEvent*)> watch) { audioWatch_ = std::move(watch); }

protected:
    double Now() override;
    bool PollSource() override;
    void WaitSource(double seconds) override;

private:
    void AddMouseEntry(uint32_t offset, int32_t data);
    void MouseChanged();
    void KeyChanged(SDL_Scancode scancode, bool down, bool repeat);
    void Paint();

    SDL_Window* window_;
    std::shared_ptr<InputState> input_ = std::make_shared<InputState>();
    uint64_t clockStart_ = SDL_GetPerformanceCounter();
    double clockPeriod_ = 1.0 / static_cast<double>(SDL_GetPerformanceFrequency());  // seconds
    bool shown_ = false;
    bool quitFollows_ = false;
    std::function<void(const SDL_AudioDeviceEvent*)> audioWatch_;  // SDL follows a window's close with SDL_QUIT: one request, not two
};

}  // namespace platform::desktop
