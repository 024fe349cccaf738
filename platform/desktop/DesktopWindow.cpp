/*
 * Turns SDL events into the state the game's DirectInput-style devices read: relative motion,
 * wheel and buttons become entries in a bounded mouse queue, and keys set bytes in a 256-entry
 * state array indexed by DirectInput code. The window and its devices share one InputState through
 * shared_ptr, so devices outlive the window; each device counts itself in, and the window buffers
 * mouse entries and signals input only while such a device exists. PollSource drains SDL's queue,
 * passing audio removals to the audio watch, then calls that watch once with nullptr.
 */
#include "platform/desktop/DesktopWindow.h"

#include <algorithm>
#include <cmath>

#include "platform/desktop/KeyCodes.h"

namespace platform::desktop {
namespace {

// Offsets name which axis or button an entry changes: X, Y, wheel, then buttons counting up from
// 12 (left 12, right 13, middle 14, X1 15).
constexpr uint32_t kOffsetX = 0;
constexpr uint32_t kOffsetY = 4;
constexpr uint32_t kOffsetWheel = 8;
constexpr uint32_t kOffsetButton0 = 12;
// The same value marks a held key in the key array and a pressed button in a mouse entry.
constexpr int32_t kButtonDown = 0x80;
constexpr int32_t kWheelNotch = 120;  // one click of the wheel, as Windows counts it

class WindowMouse final : public MouseDevice {
public:
    explicit WindowMouse(std::shared_ptr<InputState> input) : input_(std::move(input)) { ++input_->mice; }
    ~WindowMouse() override { --input_->mice; }

    // Hands over the oldest entries first and removes them, at most kMouseBufferSize per call; an
    // empty queue yields 0.
    int GetDeviceData(std::array<MouseEntry, kMouseBufferSize>& entries) override {
        int count = 0;
        while (count < kMouseBufferSize && !input_->mouse.empty()) {
            entries[count++] = input_->mouse.front();
            input_->mouse.pop_front();
        }
        return count;
    }

private:
    std::shared_ptr<InputState> input_;
};

class WindowKeyboard final : public KeyboardDevice {
public:
    explicit WindowKeyboard(std::shared_ptr<InputState> input) : input_(std::move(input)) { ++input_->keyboards; }
    ~WindowKeyboard() override { --input_->keyboards; }

    void GetDeviceStateKeyboard(std::array<uint8_t, 256>& state) override { state = input_->keys; }

private:
    std::shared_ptr<InputState> input_;
};

}  // namespace

DesktopWindow::DesktopWindow(SDL_Window* window) : window_(window) {}

DesktopWindow::~DesktopWindow() {
    // Released before the window goes, so the pointer is given back to the desktop.
    SDL_SetRelativeMouseMode(SDL_FALSE);
    SDL_DestroyWindow(window_);
}

void DesktopWindow::SetCaption(const std::string& caption) { SDL_SetWindowTitle(window_, caption.c_str()); }

void DesktopWindow::Show() {
    SDL_ShowWindow(window_);
    SDL_RaiseWindow(window_);
    // With no window manager (a bare X server) nothing gives the new window the keyboard.
    SDL_SetWindowInputFocus(window_);
    // Set before painting so that later exposures repaint too; relative mode is taken now only if
    // the window already has focus, otherwise FOCUS_GAINED takes it.
    shown_ = true;
    Paint();
    if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0) SDL_SetRelativeMouseMode(SDL_TRUE);
}

void DesktopWindow::Paint() {
    // A window with no surface is simply left unpainted.
    if (SDL_Surface* surface = SDL_GetWindowSurface(window_)) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        SDL_UpdateWindowSurface(window_);
    }
}

std::shared_ptr<MouseDevice> DesktopWindow::CreateMouse() { return std::make_shared<WindowMouse>(input_); }

std::shared_ptr<KeyboardDevice> DesktopWindow::CreateKeyboard() {
    return std::make_shared<WindowKeyboard>(input_);
}

// Seconds since this window was constructed: elapsed counter ticks times the period of one tick.
double DesktopWindow::Now() { return static_cast<double>(SDL_GetPerformanceCounter() - clockStart_) * clockPeriod_; }

bool DesktopWindow::PollSource() {
    SDL_Event event;
    bool any = false;
    while (SDL_PollEvent(&event)) {
        any = true;
        // The watch sees a removal before Translate does; the nullptr call below comes after every
        // poll, even one that found no events.
        if (event.type == SDL_AUDIODEVICEREMOVED && audioWatch_) audioWatch_(&event.adevice);
        Translate(event);
    }
    if (audioWatch_) audioWatch_(nullptr);
    return any;
}

// SDL waits in whole milliseconds: round up, so a timer due in 0.2 ms costs a 1 ms block, not a spin.
void DesktopWindow::WaitSource(double seconds) {
    if (seconds <= 0) return;
    // Capped at one second: 2.5 s waits 1000 ms, 0.0002 s waits 1 ms.
    int ms = static_cast<int>(std::ceil(std::min(seconds, 1.0) * 1000.0));
    SDL_WaitEventTimeout(nullptr, std::max(ms, 1));
}

void DesktopWindow::AddMouseEntry(uint32_t offset, int32_t data) {
    // A full buffer loses the newest entries, as DirectInput's does.
    if (input_->mouse.size() < static_cast<size_t>(kMouseBufferSize)) input_->mouse.push_back({offset, data});
}

void DesktopWindow::MouseChanged() {
    if (input_->mice > 0) SignalInput();
}

// A key DirectInput has no code for changes nothing the game can read: no input run for it. A held
// key's repeats change nothing the devices report, but may reach the window's key-down.
void DesktopWindow::KeyChanged(SDL_Scancode scancode, bool down, bool repeat) {
    uint8_t code = DirectInputCode(scancode);
    // 0 is the code for a key with no DirectInput code.
    if (code == 0) return;
    // Repeats still reach KeyWentDown, but stop before touching the key array or signalling input.
    if (down) KeyWentDown(code, repeat);
    if (repeat) return;
    input_->keys[code] = down ? kButtonDown : 0;
    if (input_->keyboards > 0) SignalInput();
}

void DesktopWindow::Translate(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            // A close request sets quitFollows_, so the SDL_QUIT that follows is swallowed; any
            // other quit requests the close itself.
            if (!quitFollows_) RequestClose();
            quitFollows_ = false;
            break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    quitFollows_ = true;
                    RequestClose();
                    break;
                // The pointer is the game's only while the window has the keyboard.
                case SDL_WINDOWEVENT_FOCUS_GAINED: SDL_SetRelativeMouseMode(SDL_TRUE); break;
                case SDL_WINDOWEVENT_FOCUS_LOST: SDL_SetRelativeMouseMode(SDL_FALSE); break;
                case SDL_WINDOWEVENT_EXPOSED:
                    if (shown_) Paint();
                    break;
                default: break;
            }
            break;
        case SDL_MOUSEMOTION:
            // Entering relative mode reports a motion of nothing: not a change.
            if (input_->mice == 0 || (event.motion.xrel == 0 && event.motion.yrel == 0)) break;
            if (event.motion.xrel != 0) AddMouseEntry(kOffsetX, event.motion.xrel);
            if (event.motion.yrel != 0) AddMouseEntry(kOffsetY, event.motion.yrel);
            MouseChanged();
            break;
        case SDL_MOUSEWHEEL: {
            if (input_->mice == 0 || event.wheel.y == 0) break;
            // A flipped wheel is reversed so that the same physical turn always gives the same
            // sign: two notches with flipped direction give -2 × 120 = -240.
            int32_t notches = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
            AddMouseEntry(kOffsetWheel, notches * kWheelNotch);
            MouseChanged();
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (input_->mice == 0) break;
            // Buttons beyond X1, X2 among them, get -1 and are dropped below.
            int index = event.button.button == SDL_BUTTON_LEFT     ? 0
                        : event.button.button == SDL_BUTTON_RIGHT  ? 1
                        : event.button.button == SDL_BUTTON_MIDDLE ? 2
                        : event.button.button == SDL_BUTTON_X1     ? 3
                                                                   : -1;
            if (index < 0) break;
            AddMouseEntry(kOffsetButton0 + index, event.type == SDL_MOUSEBUTTONDOWN ? kButtonDown : 0);
            MouseChanged();
            break;
        }
        case SDL_KEYDOWN: KeyChanged(event.key.keysym.scancode, true, event.key.repeat != 0); break;
        case SDL_KEYUP: KeyChanged(event.key.keysym.scancode, false, false); break;
        default: break;
    }
}

}  // namespace platform::desktop
