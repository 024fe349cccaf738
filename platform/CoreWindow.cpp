#include "platform/CoreWindow.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace platform {

int64_t CoreWindow::CurrentTick() { return static_cast<int64_t>(std::floor(Now() / kTickSeconds)); }

// 1 ms and 15 ms both take one tick, 100 ms seven, 3990 ms 256.
int64_t CoreWindow::TicksFor(int32_t ms) {
    int64_t ticks = static_cast<int64_t>(std::ceil(ms / (kTickSeconds * 1000.0)));
    return std::max<int64_t>(ticks, 1);
}

const CoreWindow::Timer& CoreWindow::TimerAt(TimerId id) const {
    if (id < 0 || id >= kTimerCount) throw PlatformError("no timer " + std::to_string(id));
    return timers_[static_cast<size_t>(id)];
}

void CoreWindow::SetTimerInterval(TimerId id, int32_t ms) {
    if (ms < 0) throw PlatformError("timer interval below 0");
    Timer& t = TimerAt(id);
    if (t.intervalMs == ms) return;
    t.intervalMs = ms;
    Restart(t);
}

void CoreWindow::SetTimerEnabled(TimerId id, bool enabled) {
    Timer& t = TimerAt(id);
    if (enabled && !t.enabled) Restart(t);
    t.enabled = enabled;
}

void CoreWindow::SetTimersHeld(bool held) {
    if (held == timersHeld_) return;
    timersHeld_ = held;
    if (held) {
        heldSinceTick_ = CurrentTick();
        return;
    }
    const int64_t heldTicks = CurrentTick() - heldSinceTick_;
    for (Timer& t : timers_) t.dueTick += heldTicks;
}

double CoreWindow::SecondsToNextTimer(double cap) {
    double now = Now();
    double best = cap;
    if (timersHeld_) return best;
    for (const Timer& t : timers_) {
        if (!t.enabled || t.intervalMs == 0 || t.running) continue;
        best = std::min(best, std::max(0.0, t.dueTick * kTickSeconds - now));
    }
    return best;
}

void CoreWindow::KeyWentDown(uint8_t code, bool repeat) {
    if (!repeat) {
        keysPressed_.push_back(code);
        // At any other time than a watched sentence the speech-cut key is only the game's.
        if (code != 0 && code == handlers_.speechCutKey && watchingSentence_) speechCut_ = true;
    }
    for (const auto& [key, vk] : handlers_.keyDownKeys)
        if (key == code) keyDowns_.push_back(vk);
}

bool CoreWindow::ProcessPending() {
    speechCut_ = false;  // the queue turns: the game has left the cut sentence's procedure
    // What came in may have ended what a wait loop waits for: that pass does not block.
    bool ran = PollSource();
    if (closeRequested_) {
        closeRequested_ = false;
        if (handlers_.close) handlers_.close();
        ran = true;
    }
    while (!keysPressed_.empty()) {
        uint8_t code = keysPressed_.front();
        keysPressed_.pop_front();
        if (handlers_.keyPressed) handlers_.keyPressed(code);
        ran = true;
    }
    while (!keyDowns_.empty()) {
        int32_t vk = keyDowns_.front();
        keyDowns_.pop_front();
        if (handlers_.keyDown) handlers_.keyDown(vk);
        ran = true;
    }
    // The input event stays set while the stack of runs is full; an outer run's next pump serves it.
    if (inputSignalled_ && inputDepth_ < kMaxInputDepth) {
        inputSignalled_ = false;
        struct Depth {
            int& d;
            explicit Depth(int& depth) : d(depth) { ++d; }
            ~Depth() { --d; }
        } depth(inputDepth_);
        maxInputDepthSeen_ = std::max(maxInputDepthSeen_, inputDepth_);
        if (handlers_.input) handlers_.input();
        ran = true;
    }
    if (timersHeld_) return ran;
    int64_t now = CurrentTick();
    for (int i = 0; i < kTimerCount; ++i) {
        Timer& t = timers_[i];
        if (!t.enabled || t.intervalMs == 0 || t.running || now < t.dueTick) continue;
        if (latenessLog_) latenessLog_->push_back(Now() - t.dueTick * kTickSeconds);
        // Schedule from now, not from the missed due tick: a late timer fires once, not in a burst.
        t.dueTick = now + TicksFor(t.intervalMs);
        struct Running {
            bool& r;
            explicit Running(bool& running) : r(running) { r = true; }
            ~Running() { r = false; }
        } running(t.running);
        if (handlers_.timer) handlers_.timer(static_cast<TimerId>(i));
        ran = true;
    }
    return ran;
}

void CoreWindow::Step(double maxWaitSeconds) {
    if (ProcessPending()) return;
    WaitSource(SecondsToNextTimer(maxWaitSeconds));
}

void CoreWindow::WaitForEvents(double upToSeconds) {
    Step(std::clamp(upToSeconds, kWaitStepSeconds, kLongestWaitSeconds));
}

bool CoreWindow::WatchSentence(double seconds) {
    if (speechCut_) return true;
    watchingSentence_ = true;
    PollSource();
    watchingSentence_ = false;
    if (closeRequested_) {
        closeRequested_ = false;
        if (handlers_.close) handlers_.close();
    }
    if (speechCut_) return true;
    WaitSource(seconds);
    return false;
}

void CoreWindow::Run() {
    for (;;) RunOnce();
}

}  // namespace platform
