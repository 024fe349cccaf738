// The services the game needs from the machine, as small interfaces in the game's own units.
// Two backends implement them: platform/desktop (SDL2, OpenAL Soft, espeak-ng) for players and
// platform/sim (virtual time, scripted input, a log of everything heard) for tests.
//
// Every operation that fails throws PlatformError; the game decides what a failure means.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// Ends the program with an exit status: the window closed (0), the game over (0), a fatal error (1).
// Deliberately not a std::exception, so that no guard meant for failures swallows it.
struct ProgramEnd {
    int status = 0;
};

// A failing platform operation (missing file, refused value, absent device).
class PlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One secondary sound buffer. Units: pan -10000 (left) .. 10000 (right) and volume 0 .. -10000,
// both in hundredths of a decibel; frequency in Hz. Every Get returns exactly the last Set, so the
// game may keep state (the ball's position) in a buffer.
// Dropping the last reference silences and frees the buffer.
class SoundBuffer {
public:
    virtual ~SoundBuffer() = default;
    enum Status : int32_t { kStopped = 0, kPlaying = 1, kLooping = 5 };
    virtual void Play(int32_t flags) = 0;  // 0 once from the current position, 1 looping
    virtual void Stop() = 0;               // silence; the position is kept
    virtual void SetCurrentPosition(int32_t frame) = 0;
    virtual void SetPan(int32_t pan) = 0;  // throws outside -10000..10000
    virtual int32_t GetPan() const = 0;
    virtual void SetVolume(int32_t volume) = 0;  // throws outside -10000..0
    virtual int32_t GetVolume() const = 0;
    virtual void SetFrequency(int32_t hz) = 0;  // throws below 100 Hz
    virtual int32_t GetFrequency() const = 0;
    virtual int32_t GetStatus() = 0;  // Status
    // Seconds until a sound playing once reaches its end at its frequency; 0 when it is stopped or
    // looping. Lets a loop that waits for the end sleep until then instead of polling.
    virtual double SecondsLeft() = 0;
};

class SoundDevice {
public:
    virtual ~SoundDevice() = default;
    // A new buffer holding the whole WAV file: stopped, position 0, volume 0, pan 0, at the file's
    // own rate. Throws when the file is missing or unreadable. Samples are decoded once per file
    // and shared by every buffer made from it.
    virtual std::shared_ptr<SoundBuffer> CreateSoundBufferFromFile(const std::string& path) = 0;
};

// One buffered mouse report. Offsets: 0 X, 4 Y, 8 wheel, 12..15 buttons 0..3.
struct MouseEntry {
    uint32_t offset = 0;
    int32_t data = 0;
};
constexpr int kMouseBufferSize = 50;

class MouseDevice {
public:
    virtual ~MouseDevice() = default;
    // Moves up to kMouseBufferSize buffered entries into `entries`, oldest first; returns the count.
    virtual int GetDeviceData(std::array<MouseEntry, kMouseBufferSize>& entries) = 0;
};

class KeyboardDevice {
public:
    virtual ~KeyboardDevice() = default;
    // 256 bytes by DirectInput key code, nonzero while the key is down.
    virtual void GetDeviceStateKeyboard(std::array<uint8_t, 256>& state) = 0;
};

class Voice {
public:
    virtual ~Voice() = default;
    // flags 1: queue and return at once. flags 0: queue, then return when everything queued has
    // been spoken, without turning the event queue; the wait watches the window (see
    // Window::WatchSentence): Escape silences the voice and drops what it had queued, and a close
    // ends the program mid-sentence. While speech stays cut, Speak says nothing and returns.
    virtual void Speak(std::string_view text, int32_t flags) = 0;
};

// The window's timers, numbered 0 .. kTimerCount - 1; the game names them. Due timers run in the
// order of their numbers.
using TimerId = int;
constexpr int kTimerCount = 8;

// What the window hands to the game. Installed once by the app before the event loop turns.
struct WindowHandlers {
    std::function<void()> input;             // the input event was signalled (mouse or keyboard)
    std::function<void(int32_t vk)> keyDown;  // window key-down (virtual-key code), repeats included
    // A key went down (DirectInput code; repeats excluded), one call per press in the order pressed,
    // served before the input run that follows: a press released before any input run still counts.
    std::function<void(uint8_t code)> keyPressed;
    std::function<void(TimerId)> timer;       // a timer is due
    std::function<void()> close;              // the player closed the window

    // What the game decides about keys, given as data. The key (DirectInput code) whose press cuts
    // a sentence being spoken (see Window::WatchSentence); 0: none.
    uint8_t speechCutKey = 0;
    // The keys (DirectInput code) whose presses, a held key's repeats included, reach keyDown, and
    // the virtual-key code each is given there.
    std::vector<std::pair<uint8_t, int32_t>> keyDownKeys;
};

class Window {
public:
    virtual ~Window() = default;
    virtual void SetCaption(const std::string& caption) = 0;
    virtual void Show() = 0;  // throws when there is no display
    virtual void SetHandlers(WindowHandlers handlers) = 0;

    // Timers: interval in ms (0 never fires), enabled flag. Setting the interval or enabling a
    // disabled timer starts its count afresh.
    virtual void SetTimerInterval(TimerId id, int32_t ms) = 0;
    virtual int32_t GetTimerInterval(TimerId id) const = 0;
    virtual void SetTimerEnabled(TimerId id, bool enabled) = 0;
    virtual bool GetTimerEnabled(TimerId id) const = 0;

    // Processes everything pending (input runs, key-downs, due timers) and returns.
    virtual void DoEvents() = 0;

    // For a voice's synchronous sentence, during which none of the game's handlers runs: takes in
    // the outside events without serving them (key states, mouse entries and key-downs wait for
    // the queue's next turn), except that a close request runs the close handler at once (which
    // ends the program). Returns true when the player has cut speech short: an Escape press during
    // a sentence cuts it, and every sentence after it, until the event queue next turns.
    // Otherwise blocks up to `seconds` for the next outside event and returns false.
    virtual bool WatchSentence(double seconds) = 0;
    // True while speech stays cut (see WatchSentence): a sentence asked for now is not spoken.
    virtual bool SpeechCut() const = 0;
    // A new announcement begins without the queue turning: a cut of the one before no longer holds.
    virtual void EndSpeechCut() = 0;
    // For wait loops: DoEvents, and when nothing was pending, block for the next event or timer, up
    // to `upToSeconds` (kept within 1 ms..0.1 s). A loop waiting for what no event announces (a
    // sound's end, a moment) passes how long that is at most, so that it wakes once, not every ms.
    virtual void WaitForEvents(double upToSeconds = 0.001) = 0;
    // While held, no timer runs; on release every timer's count goes on from where it stood, as if
    // the held time had not passed (a paused game).
    virtual void SetTimersHeld(bool held) = 0;
    // The program's event loop; returns never (ending the program throws ProgramEnd).
    virtual void Run() = 0;
};

// The root of the services: what start-up creates, each step able to fail on its own.
class System {
public:
    virtual ~System() = default;
    virtual std::shared_ptr<Voice> CreateVoice() = 0;
    virtual Window& MainWindow() = 0;
    virtual std::shared_ptr<SoundDevice> DirectSoundCreate() = 0;
    virtual std::shared_ptr<MouseDevice> CreateMouse() = 0;  // buffered, signals the input event
    virtual std::shared_ptr<KeyboardDevice> CreateKeyboard() = 0;
    virtual double SecondsSinceMidnight() = 0;  // wraps to 0 at midnight
    // Blocks the game's thread for `seconds` without processing any event (sound keeps playing).
    virtual void Delay(double seconds) = 0;
    virtual std::string ProgramDirectory() = 0;  // no trailing separator
    // The player's own data folder for the game (best scores); empty when there is none to use.
    virtual std::string DataFolder() { return {}; }
};

}  // namespace platform
