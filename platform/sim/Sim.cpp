#include "platform/sim/Sim.h"

#include <algorithm>
#include <cmath>

namespace sim {
namespace {

using platform::PlatformError;

// Keeps what follows the last '/' and drops a ".wav" ending only when something precedes it:
// "sounds/boom.wav" gives "boom", while a bare ".wav" stays as it is.
std::string StemOf(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".wav") == 0) name.resize(name.size() - 4);
    return name;
}

// The position is never stepped; while playing it is startPos_ plus the elapsed virtual time times
// the frequency, and Rebase resets that base whenever a change would make the formula wrong.
class SimBuffer : public platform::SoundBuffer {
public:
    SimBuffer(SimSystem& sys, std::string name, platform::PcmPtr pcm)
        : sys_(sys), name_(std::move(name)), pcm_(std::move(pcm)), frequency_(pcm_->sampleRate) {}

    void Play(int32_t flags) override {
        if (sys_.playFails && sys_.playFails(name_)) throw PlatformError("cannot play " + name_);
        Settle();
        // A loop told to play once finishes the pass it is in: its position is taken within the
        // pass before the looping flag goes, as the mixer does.
        if (playing_) {
            position_ = PositionNow();
            Rebase();
        }
        // Any nonzero flags value loops.
        looping_ = flags != 0;
        // Only a stopped buffer restarts its time base, so playing a buffer that is already
        // playing keeps its position.
        if (!playing_) {
            playing_ = true;
            startNanos_ = sys_.clock.nanos;
            startPos_ = position_;
        }
        Log(Heard::Play, flags);
    }
    void Stop() override {
        Settle();
        // The position is kept, so a later Play continues from here rather than from the start.
        if (playing_) position_ = PositionNow();
        playing_ = false;
        Log(Heard::Stop, 0);
    }
    void SetCurrentPosition(int32_t frame) override {
        if (frame < 0) throw PlatformError("position below 0");
        Settle();
        // A frame past the end is clamped to the end; a one-shot left there is stopped and reset
        // to 0 by the next Settle.
        position_ = std::min<double>(frame, Frames());
        if (playing_) Rebase();
        Log(Heard::Rewind, frame);
    }
    void SetPan(int32_t pan) override {
        if (pan < -10000 || pan > 10000) throw PlatformError("pan out of range");
        pan_ = pan;
        // Setters are logged only when logSets is on, whereas Play, Stop and Rewind are always
        // logged.
        if (sys_.log.logSets) Log(Heard::SetPan, pan);
    }
    int32_t GetPan() const override { return pan_; }
    void SetVolume(int32_t volume) override {
        if (volume < -10000 || volume > 0) throw PlatformError("volume out of range");
        volume_ = volume;
        if (sys_.log.logSets) Log(Heard::SetVolume, volume);
    }
    int32_t GetVolume() const override { return volume_; }
    void SetFrequency(int32_t hz) override {
        if (hz < 100) throw PlatformError("frequency out of range");
        Settle();
        // The position must be taken at the old rate first. After 1 s at 22050 Hz it is 22050;
        // switching to 44100 without a rebase would make PositionNow report 44100.
        if (playing_) {
            position_ = PositionNow();
            Rebase();
        }
        frequency_ = hz;
        if (sys_.log.logSets) Log(Heard::SetFrequency, hz);
    }
    int32_t GetFrequency() const override { return frequency_; }
    int32_t GetStatus() override {
        Settle();
        if (!playing_) return kStopped;
        return looping_ ? kLooping : kPlaying;
    }
    double SecondsLeft() override {
        Settle();
        if (!playing_ || looping_) return 0;
        // With 44100 frames, position 22050 and 22050 Hz, this gives 1 second.
        return (Frames() - PositionNow()) / frequency_;
    }

private:
    double Frames() const { return static_cast<double>(pcm_->samples.size()); }
    double PositionNow() const {
        // With startPos_ 100, 0.5 s elapsed at 1000 Hz the position is 600; a looping 500-frame
        // sound wraps that to 100.
        double pos = startPos_ + (sys_.clock.nanos - startNanos_) / 1e9 * frequency_;
        return looping_ ? std::fmod(pos, Frames()) : std::min(pos, Frames());
    }
    void Rebase() {
        startNanos_ = sys_.clock.nanos;
        startPos_ = position_;
    }
    // A one-shot that has reached its end stops, and plays from the start when played again.
    void Settle() {
        if (playing_ && !looping_ && PositionNow() >= Frames()) {
            playing_ = false;
            position_ = 0;
        }
    }
    void Log(Heard::Op op, int32_t value) {
        // Each entry carries the buffer's current pan, volume and frequency along with the
        // operation.
        sys_.log.Add(Heard{sys_.Now(), op, name_, value, pan_, volume_, frequency_});
    }

    SimSystem& sys_;
    std::string name_;
    platform::PcmPtr pcm_;
    int32_t pan_ = 0, volume_ = 0, frequency_;
    bool playing_ = false, looping_ = false;
    double position_ = 0, startPos_ = 0;
    int64_t startNanos_ = 0;
};

class SimSoundDevice : public platform::SoundDevice {
public:
    SimSoundDevice(SimSystem& sys, std::shared_ptr<platform::PcmCache> cache)
        : sys_(sys), cache_(std::move(cache)) {}
    std::shared_ptr<platform::SoundBuffer> CreateSoundBufferFromFile(const std::string& path) override {
        return std::make_shared<SimBuffer>(sys_, StemOf(path), cache_->Load(path));
    }

private:
    SimSystem& sys_;
    std::shared_ptr<platform::PcmCache> cache_;
};

}  // namespace

class SimVoice : public platform::Voice {
public:
    explicit SimVoice(SimSystem& sys) : sys_(sys) {}
    // Sentences queue back to back: each starts at the later of now and the previous end and lasts
    // 0.1 s plus secondsPerSpokenChar per byte. At 0.05, "hello" takes 0.35 s.
    void Speak(std::string_view text, int32_t flags) override {
        platform::Window& window = sys_.MainWindow();
        if (window.SpeechCut()) return;
        if (sys_.voiceFails && sys_.voiceFails(text)) throw PlatformError("the voice cannot speak");
        double start = std::max(sys_.voiceEnd_, sys_.Now());
        sys_.voiceEnd_ = start + 0.1 + sys_.secondsPerSpokenChar * text.size();
        sys_.log.Add(Heard{sys_.Now(), Heard::Speak, std::string(text), flags, 0, 0, 0});
        // Nonzero flags return as soon as the sentence is queued.
        if (flags != 0) return;
        // Waiting for the voice serves no event; the window watches for Escape and the close.
        while (sys_.voiceEnd_ > sys_.Now()) {
            // The window is given the time remaining. A true answer cuts the sentence: the voice's
            // end moves to now, so the next sentence starts at once.
            if (window.WatchSentence(sys_.voiceEnd_ - sys_.Now())) {
                sys_.voiceEnd_ = sys_.Now();
                sys_.log.Add(Heard{sys_.Now(), Heard::Hush, std::string(text), 0, 0, 0, 0});
                return;
            }
        }
    }

private:
    SimSystem& sys_;
};

class SimMouse : public platform::MouseDevice {
public:
    explicit SimMouse(SimSystem& sys) : sys_(sys) {}
    int GetDeviceData(std::array<platform::MouseEntry, platform::kMouseBufferSize>& entries) override {
        auto& q = sys_.mouseQueue_;
        // Reports beyond the array's size stay queued for the next call.
        int n = static_cast<int>(std::min<size_t>(q.size(), entries.size()));
        std::copy(q.begin(), q.begin() + n, entries.begin());
        q.erase(q.begin(), q.begin() + n);
        return n;
    }

private:
    SimSystem& sys_;
};

class SimKeyboard : public platform::KeyboardDevice {
public:
    explicit SimKeyboard(SimSystem& sys) : sys_(sys) {}
    void GetDeviceStateKeyboard(std::array<uint8_t, 256>& state) override { state = sys_.keys_; }

private:
    SimSystem& sys_;
};

void SimWindow::Show() {
    if (sys_.failDisplay) throw PlatformError("no display");
    shown_ = true;
}

double SimWindow::Now() { return sys_.Now(); }

bool SimWindow::PollSource() { return sys_.ApplyDue(); }

// Advances virtual time to the next scripted event or by `seconds`, whichever comes first.
void SimWindow::WaitSource(double seconds) {
    ++sys_.waits;
    // The wait advances by at least 1 ns, and ceil keeps it from being shorter than asked, so a
    // zero wait still moves the clock.
    int64_t target = sys_.clock.nanos + std::max<int64_t>(1, static_cast<int64_t>(std::ceil(seconds * 1e9)));
    // Stops early at the next scripted event, but always at least 1 ns ahead even when that event
    // is already due. For example, at 1000 ns a 1 µs wait targets 2000; an event at 1500 ends it
    // at 1500.
    target = std::min(target, std::max(sys_.clock.nanos + 1, sys_.NextScriptedNanos()));
    sys_.clock.nanos = target;
}

SimSystem::SimSystem(std::string programDir)
    : programDir_(std::move(programDir)), window_(*this), cache_(std::make_shared<platform::PcmCache>()) {}

SimSystem::~SimSystem() = default;

std::shared_ptr<platform::Voice> SimSystem::CreateVoice() {
    if (failVoice) throw PlatformError("no voice");
    return std::make_shared<SimVoice>(*this);
}
std::shared_ptr<platform::SoundDevice> SimSystem::DirectSoundCreate() {
    if (failSound) throw PlatformError("no sound device");
    return std::make_shared<SimSoundDevice>(*this, cache_);
}
std::shared_ptr<platform::MouseDevice> SimSystem::CreateMouse() {
    if (failMouse) throw PlatformError("no mouse");
    return std::make_shared<SimMouse>(*this);
}
std::shared_ptr<platform::KeyboardDevice> SimSystem::CreateKeyboard() {
    if (failKeyboard) throw PlatformError("no keyboard");
    return std::make_shared<SimKeyboard>(*this);
}

// Wraps at 86400 s, so a run that passes midnight starts again from 0.
double SimSystem::SecondsSinceMidnight() { return std::fmod(clockStartSinceMidnight + Now(), 86400.0); }

void SimSystem::Schedule(double delay, std::function<void()> action) {
    // A negative delay counts as now; seq_ makes actions scheduled for the same nanosecond run in
    // the order they were scheduled.
    int64_t at = clock.nanos + static_cast<int64_t>(std::llround(std::max(0.0, delay) * 1e9));
    script_.emplace(std::make_pair(at, seq_++), std::move(action));
}

void SimSystem::MouseMove(double delay, int32_t dx, int32_t dy) {
    Schedule(delay, [this, dx, dy] {
        // The device buffer holds 50 reports; further ones are lost, as on the real device.
        if (dx != 0 && mouseQueue_.size() < platform::kMouseBufferSize) mouseQueue_.push_back({0, dx});
        if (dy != 0 && mouseQueue_.size() < platform::kMouseBufferSize) mouseQueue_.push_back({4, dy});
        window_.SignalInput();
    });
}

void SimSystem::MouseButton(double delay, int button, bool down) {
    Schedule(delay, [this, button, down] {
        if (mouseQueue_.size() < platform::kMouseBufferSize)
            mouseQueue_.push_back({static_cast<uint32_t>(12 + button), down ? 0x80 : 0});
        window_.SignalInput();
    });
}

void SimSystem::Key(double delay, uint8_t code, bool down) {
    Schedule(delay, [this, code, down] {
        uint8_t v = down ? 0x80 : 0;
        if (keys_[code] == v) return;  // a repeat is no change and signals nothing
        keys_[code] = v;
        // Only a press reaches KeyWentDown; a release just changes the state and signals input.
        if (down) window_.KeyWentDown(code, false);
        window_.SignalInput();
    });
}

void SimSystem::WindowKeyDown(double delay, int32_t vk) {
    Schedule(delay, [this, vk] { window_.QueueKeyDown(vk); });
}

void SimSystem::CloseWindow(double delay) {
    Schedule(delay, [this] { window_.RequestClose(); });
}

void SimSystem::At(double delay, std::function<void()> action) { Schedule(delay, std::move(action)); }

bool SimSystem::ApplyDue() {
    bool any = false;
    // The first entry is re-read on every pass, so an action that schedules another with zero
    // delay has it run within this same call.
    while (!script_.empty() && script_.begin()->first.first <= clock.nanos) {
        // The action is removed from script_ before it runs, so it runs only once even when it
        // schedules more actions.
        auto action = std::move(script_.begin()->second);
        script_.erase(script_.begin());
        action();
        any = true;
    }
    return any;
}

int64_t SimSystem::NextScriptedNanos() const {
    // INT64_MAX when nothing is scheduled, which lets WaitSource fall back to its timeout.
    return script_.empty() ? INT64_MAX : script_.begin()->first.first;
}

void SimSystem::RunFor(double seconds) {
    int64_t end = clock.nanos + static_cast<int64_t>(std::llround(seconds * 1e9));
    while (clock.nanos < end) window_.WaitForEvents();
}

}  // namespace sim
