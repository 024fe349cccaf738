// Recorded speech: one clip at a time, strung into sentences by the callers, and whole numbers
// spoken from digit, teen, tens, "hundred", "thousand" and "million" clips.
//
// Both wait with the event queue turning, so input and timers run during speech and may speak
// themselves: a later clip replaces ClipSound and the earlier wait ends with it.
#include <cmath>
#include <string>

#include "game/Game.h"

namespace kz {

namespace {

// Counts the speech waits in progress, so that the player layer can tell an announcement is on.
struct SpeechWait {
    explicit SpeechWait(Game& game) : g(game) { ++g.speechWaits; }
    ~SpeechWait() { --g.speechWaits; }
    SpeechWait(const SpeechWait&) = delete;
    SpeechWait& operator=(const SpeechWait&) = delete;
    Game& g;
};

}  // namespace

void SayClip(Game& g, std::string_view name) {
    SpeechWait wait(g);
    std::string file(name);
    file += ".wav";
    g.ClipSound = g.DSound->CreateSoundBufferFromFile(SoundPath(g, file));
    g.ClipSound->SetCurrentPosition(0);
    g.ClipSound->Play(0);
    // ClipSound is read afresh on every pass: a nested clip or Escape ends this wait too.
    do {
        g.Window().WaitForEvents(g.ClipSound->SecondsLeft());
    } while (g.ClipSound->GetStatus() == platform::SoundBuffer::kPlaying);
    g.ClipSound->Stop();
}

// The clock is seconds since midnight and wraps to 0 there; the elapsed time is taken across the
// wrap so that a pause begun before midnight still ends.
void Pause(Game& g, double seconds) {
    SpeechWait wait(g);
    const double start = g.sys.SecondsSinceMidnight();
    auto elapsed = [&] {
        double d = g.sys.SecondsSinceMidnight() - start;
        return d < 0 ? d + 86400.0 : d;
    };
    while (!(elapsed() > seconds)) g.Window().WaitForEvents(seconds - elapsed());
}

namespace {

constexpr double kNumberPause = 0.1;

std::string Digit(int64_t d) { return std::to_string(d); }
std::string Tens(int64_t d) { return std::to_string(d) + "0"; }
std::string Teen(int64_t d) { return "sn1" + std::to_string(d); }

// Speaks a group of three digits (0..999) that stands before "thousand" or "million": its
// hundreds with pauses, its tens and units as one run. True when anything was spoken.
bool SayGroup(Game& g, int64_t group) {
    bool said = false;
    int64_t hundreds = group / 100, tens = group / 10 % 10, units = group % 10;
    if (hundreds != 0) {
        SayClip(g, Digit(hundreds));
        Pause(g, kNumberPause);
        SayClip(g, "hundred");
        Pause(g, kNumberPause);
        said = true;
    }
    if (tens == 1) {
        SayClip(g, Teen(units));
        return true;
    }
    if (tens != 0) {
        SayClip(g, Tens(tens));
        said = true;
    }
    if (units != 0) {
        SayClip(g, Digit(units));
        said = true;
    }
    return said;
}

// Everything but the final pause. Millions are counted like thousands ("twenty five million");
// past 999 million the count of millions is itself a number ("2 thousand 1 hundred 47 million").
void SayWhole(Game& g, int64_t n) {
    bool said = false;
    int64_t millions = n / 1000000, thousands = n / 1000 % 1000, rest = n % 1000;
    if (millions != 0) {
        said = true;
        if (millions < 1000) {
            SayGroup(g, millions);
        } else {
            SayWhole(g, millions);
        }
        Pause(g, kNumberPause);
        SayClip(g, "million");
        Pause(g, kNumberPause);
    }
    if (thousands != 0) {
        said = true;
        SayGroup(g, thousands);
        Pause(g, kNumberPause);
        SayClip(g, "thousand");
        Pause(g, kNumberPause);
    }
    int64_t hundreds = rest / 100, tens = rest / 10 % 10, units = rest % 10;
    if (hundreds != 0) {
        said = true;
        SayClip(g, Digit(hundreds));
        Pause(g, kNumberPause);
        SayClip(g, "hundred");
        Pause(g, kNumberPause);
    }
    if (tens == 1) {
        SayClip(g, Teen(units));
        return;
    }
    if (tens != 0) {
        said = true;
        SayClip(g, Tens(tens));
    }
    if (!(said && units == 0)) SayClip(g, Digit(units));
}

}  // namespace

// A number is spoken as the magnitude of its integer part: the callers that can pass a negative
// one say the sign in words first.
void SayNumber(Game& g, double number) {
    g.Window().DoEvents();
    double magnitude = std::fabs(std::trunc(number));
    if (!(magnitude < 1e18)) throw GameError("overflow");
    SayWhole(g, static_cast<int64_t>(magnitude));
    Pause(g, kNumberPause);
}

}  // namespace kz
