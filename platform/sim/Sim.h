// The simulated backend: virtual time, scripted input and a log of everything the player would
// hear. Sounds are real files decoded by the shared loader; a one-shot at frequency f ends after
// frames / f seconds of virtual time. Timers and the event pump are the shared CoreWindow rules.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CoreWindow.h"
#include "platform/Platform.h"
#include "platform/Wav.h"

namespace sim {

// One thing the player heard (or that changed how something sounds).
struct Heard {
    // Hush: the voice fell silent in the middle of `name`, cut by the player.
    enum Op : uint8_t { Play, Stop, SetPan, SetVolume, SetFrequency, Rewind, Speak, Hush };
    double time = 0;       // virtual seconds since the simulation began
    Op op = Play;
    std::string name;      // the file's name without ".wav" (as the game asked for it), or the spoken text
    int32_t value = 0;     // Play: flags; Set*: the new value; Speak: flags
    int32_t pan = 0, volume = 0, frequency = 0;  // the buffer's state at that moment
};

class SimClock {
public:
    int64_t nanos = 0;
    double Seconds() const { return nanos / 1e9; }
    void Advance(double seconds) { nanos += static_cast<int64_t>(std::ceil(seconds * 1e9)); }
};

class SimLog {
public:
    bool enabled = true;
    bool logSets = true;  // SetPan/SetVolume/SetFrequency entries; the soak turns them off
    std::vector<Heard> entries;
    void Add(Heard h) {
        if (enabled) entries.push_back(std::move(h));
    }
};

class SimSystem;

class SimWindow : public platform::CoreWindow {
public:
    explicit SimWindow(SimSystem& sys) : sys_(sys) {}
    void SetCaption(const std::string& caption) override { caption_ = caption; }
    void Show() override;
    const std::string& Caption() const { return caption_; }
    bool Shown() const { return shown_; }
    using CoreWindow::InputDepth;

protected:
    double Now() override;
    bool PollSource() override;
    void WaitSource(double seconds) override;

private:
    friend class SimSystem;
    SimSystem& sys_;
    std::string caption_;
    bool shown_ = false;
};

class SimSystem : public platform::System {
public:
    // `programDir` holds the `sounds` folder the game reads.
    explicit SimSystem(std::string programDir);
    ~SimSystem() override;

    // --- platform::System
    std::shared_ptr<platform::Voice> CreateVoice() override;
    platform::Window& MainWindow() override { return window_; }
    std::shared_ptr<platform::SoundDevice> DirectSoundCreate() override;
    std::shared_ptr<platform::MouseDevice> CreateMouse() override;
    std::shared_ptr<platform::KeyboardDevice> CreateKeyboard() override;
    double SecondsSinceMidnight() override;
    void Delay(double seconds) override { clock.Advance(seconds); }
    std::string ProgramDirectory() override { return programDir_; }
    std::string DataFolder() override { return dataFolder; }

    // --- what a test sets up
    bool failVoice = false, failSound = false, failMouse = false, failKeyboard = false,
         failDisplay = false;
    double clockStartSinceMidnight = 12 * 3600.0;  // the wall clock when virtual time is 0
    double secondsPerSpokenChar = 0.06;            // the voice's pace
    std::string dataFolder;                        // none: no best scores are kept
    // Faults injected into a running game: Speak of a text, Play of a sound (by its name) throws.
    std::function<bool(std::string_view text)> voiceFails;
    std::function<bool(const std::string& name)> playFails;

    // --- scripted input, at virtual times (seconds from now)
    void MouseMove(double delay, int32_t dx, int32_t dy);
    void MouseButton(double delay, int button, bool down);  // 0 left, 1 right, 2 middle
    void Key(double delay, uint8_t code, bool down);        // DirectInput key code
    void WindowKeyDown(double delay, int32_t vk);           // a window key-down message
    void CloseWindow(double delay);
    void At(double delay, std::function<void()> action);    // anything else, run by the pump

    // --- running
    double Now() const { return clock.Seconds(); }
    void RunFor(double seconds);  // turns the event loop until `seconds` of virtual time passed

    // --- what the player heard
    SimLog log;
    SimClock clock;
    int64_t waits = 0;  // times the event loop blocked: each is a wake-up the desktop would pay
    SimWindow& Win() { return window_; }
    bool VoiceBusy() const { return voiceEnd_ > Now(); }

private:
    friend class SimWindow;
    friend class SimVoice;
    friend class SimMouse;
    friend class SimKeyboard;
    void Schedule(double delay, std::function<void()> action);
    bool ApplyDue();  // true when a scripted event ran
    int64_t NextScriptedNanos() const;

    std::string programDir_;
    SimWindow window_;
    std::shared_ptr<platform::PcmCache> cache_;
    std::multimap<std::pair<int64_t, uint64_t>, std::function<void()>> script_;
    uint64_t seq_ = 0;
    std::vector<platform::MouseEntry> mouseQueue_;
    std::array<uint8_t, 256> keys_{};
    double voiceEnd_ = 0;
};

}  // namespace sim
