// The rules of the timers and the event pump, shared by both backends: a 64 Hz tick grid,
// intervals rounded up to whole ticks, at most one pending tick per timer, due timers run in
// TimerId order, no handler re-entered while it runs, and the input event served by runs that may
// nest only to a small depth. A backend supplies the clock, the source of events and the waiting.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "platform/Platform.h"

namespace platform {

class CoreWindow : public Window {
public:
    static constexpr double kTickSeconds = 0.015625;  // one system tick, 64 Hz
    static constexpr int kMaxInputDepth = 3;          // nested input runs allowed at once
    static constexpr double kWaitStepSeconds = 0.001;  // shortest block of a wait loop's pass
    static constexpr double kLongestWaitSeconds = 0.1;

    void SetHandlers(WindowHandlers handlers) override { handlers_ = std::move(handlers); }
    void SetTimerInterval(TimerId id, int32_t ms) override;
    int32_t GetTimerInterval(TimerId id) const override { return TimerAt(id).intervalMs; }
    void SetTimerEnabled(TimerId id, bool enabled) override;
    bool GetTimerEnabled(TimerId id) const override { return TimerAt(id).enabled; }
    void DoEvents() override { ProcessPending(); }
    void WaitForEvents(double upToSeconds = kWaitStepSeconds) override;
    bool WatchSentence(double seconds) override;
    bool SpeechCut() const override { return speechCut_; }
    void EndSpeechCut() override { speechCut_ = false; }
    void SetTimersHeld(bool held) override;
    void Run() override;
    // One pass of the event loop as Run turns it: process what is pending, else wait until the next
    // timer is due or an event arrives.
    void RunOnce() { Step(0.1); }

    // When set, every timer run appends how late it ran after its due tick, in seconds.
    void SetLatenessLog(std::vector<double>* log) { latenessLog_ = log; }
    int InputDepth() const { return inputDepth_; }
    int MaxInputDepthSeen() const { return maxInputDepthSeen_; }

protected:
    // Backend: a monotonic clock in seconds.
    virtual double Now() = 0;
    // Backend: turn pending outside events into SignalInput / QueueKeyDown / RequestClose; true
    // when any came in.
    virtual bool PollSource() = 0;
    // Backend: block until an outside event may be pending or `seconds` have passed.
    virtual void WaitSource(double seconds) = 0;

    void SignalInput() { inputSignalled_ = true; }
    void QueueKeyDown(int32_t vk) { keyDowns_.push_back(vk); }
    // A key went down (DirectInput code); `repeat` for a held key's repeats. A press is queued for
    // keyPressed and cuts a sentence being watched when it is the speech-cut key; a key the game
    // listed reaches keyDown, repeats included.
    void KeyWentDown(uint8_t code, bool repeat);
    void RequestClose() { closeRequested_ = true; }
    bool InputPending() const { return inputSignalled_; }
    // Seconds from now until the first enabled timer is due; `cap` when none is sooner.
    double SecondsToNextTimer(double cap);

private:
    struct Timer {
        int32_t intervalMs = 0;
        bool enabled = false;
        bool running = false;
        int64_t dueTick = 0;
    };
    // Throws PlatformError for a number that names no timer.
    const Timer& TimerAt(TimerId id) const;
    Timer& TimerAt(TimerId id) { return const_cast<Timer&>(std::as_const(*this).TimerAt(id)); }
    int64_t CurrentTick();
    static int64_t TicksFor(int32_t ms);
    void Restart(Timer& t) { t.dueTick = CurrentTick() + TicksFor(t.intervalMs); }
    bool ProcessPending();  // true when something came in or ran
    void Step(double maxWaitSeconds);

    WindowHandlers handlers_;
    std::array<Timer, kTimerCount> timers_{};
    std::deque<int32_t> keyDowns_;
    std::deque<uint8_t> keysPressed_;
    bool inputSignalled_ = false;
    bool closeRequested_ = false;
    bool watchingSentence_ = false;
    bool speechCut_ = false;
    bool timersHeld_ = false;
    int64_t heldSinceTick_ = 0;
    int inputDepth_ = 0;
    int maxInputDepthSeen_ = 0;
    std::vector<double>* latenessLog_ = nullptr;
};

}  // namespace platform
