// The few signal-building pieces every generated effect is made of. Everything here is
// deterministic: noise comes from a seeded generator of our own, never from the C library or the
// clock, so a build writes the same bytes every time.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace soundgen {

using Samples = std::vector<float>;  // mono, nominally -1..1

// One file to write: `name` + ".wav", 16-bit mono at `rate` frames per second.
struct Sound {
    std::string name;
    int rate = 0;
    Samples samples;
    bool loops = false;  // played looped by the game: must join end to start without a step
};

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

inline double DbToGain(double db) { return std::pow(10.0, db / 20.0); }
inline size_t Frames(double seconds, int rate) { return static_cast<size_t>(std::lround(seconds * rate)); }

// Equal-tempered pitch in Hz; 69 is A4 = 440 Hz.
inline double Midi(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// White noise from xorshift32: the same sequence for the same seed on every machine.
class Noise {
public:
    explicit Noise(uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}
    float Next();                        // uniform in [-1, 1)
    double Uniform(double lo, double hi);  // for choosing parameters, e.g. partial frequencies

private:
    uint32_t state_;
};

// `hz` moved to the nearest whole number of cycles (at least one) in a loop of `frames` at `rate`,
// so a partial at that frequency ends exactly where it started.
double SnapToLoop(double hz, size_t frames, int rate);

// Second-order filter (RBJ cookbook biquads), direct form I. Coefficients may be changed between
// samples for sweeps; the state carries over.
class Biquad {
public:
    void SetLowpass(double hz, double q, int rate);
    void SetHighpass(double hz, double q, int rate);
    void SetBandpass(double hz, double q, int rate);  // 0 dB peak gain at `hz`
    float Process(float x);

private:
    void Set(double b0, double b1, double b2, double a0, double a1, double a2);
    double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
    double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// Filters `s` as if it repeated forever: a first pass brings the filter to the state it has at the
// loop point, the second pass keeps its output. So filtered noise loops without a seam, provided
// the filter's memory is much shorter than the buffer.
void FilterLooped(Samples& s, Biquad& filter);

// Adds a sine from `startFrame`: amplitude `amp`, decaying by e every `decaySeconds` (0: no decay).
// Starts at phase 0, so it adds no step where it begins.
void AddMode(Samples& s, int rate, double hz, double amp, double decaySeconds, size_t startFrame = 0);

// A plucked or struck tone from `startFrame`: partial k+1 at amplitude amp * harmonics[k], each
// decaying by e every decaySeconds / sqrt(k+1), so the upper partials die first as in a real string.
void AddTone(Samples& s, int rate, double hz, const std::vector<double>& harmonics, double amp,
             double decaySeconds, size_t startFrame = 0);

// A short struck click: noise through a low-pass at `cutoffHz`, dying by e every `decaySeconds`.
void AddClick(Samples& s, int rate, uint32_t seed, double cutoffHz, double amp, double decaySeconds,
              size_t startFrame = 0);

// A sine gliding from `fromHz` towards `toHz` (time constant `glideSeconds`), decaying by e every
// `decaySeconds`: the body of a thud or a drum.
void AddGlide(Samples& s, int rate, double fromHz, double toHz, double glideSeconds, double amp,
              double decaySeconds);

// A harmonic tone: `harmonics[k]` is the amplitude of partial k+1. Partials at or above
// `nyquistGuard` Hz are left out so sweeps never alias.
double HarmonicWave(double phase, const std::vector<double>& harmonics, double hz, double nyquistGuard);

// Raised-cosine ramps over the first `inFrames` and last `outFrames`, so a one-shot starts and ends
// at silence.
void FadeEdges(Samples& s, size_t inFrames, size_t outFrames);

double Rms(const Samples& s);

// Scales `s` so its largest magnitude is `dbfs` (relative to full scale). Linear, so a loop stays a loop.
void ScaleToPeak(Samples& s, double dbfs);

// Every effect peaks here: loud enough to stand out of the mix, with room for the game's own gain.
constexpr double kPeakDbfs = -6.0;

// A silent one-shot of `seconds` to add partials into.
Sound NewSound(std::string name, int rate, double seconds);
// A one-shot made safe to play: 1 ms fade in, `releaseSeconds` fade out, peak at kPeakDbfs + `trimDb`.
void FinishOneShot(Sound& s, double releaseSeconds, double trimDb = 0.0);
// A loop is scaled to peak at kPeakDbfs + `trimDb` (any fade would put a dip at the loop point) and
// turned so that it begins at its quietest rising sample: the first thing a player hears when it
// starts is then no step from silence. Turning a loop keeps it a loop.
void FinishLoop(Sound& s, double trimDb = 0.0);
// Only the turn to the quietest rising sample, for loops levelled some other way.
void StartAtQuietest(Samples& s);

// The A-weighting curve's gain at `hz` (1 at 1 kHz): how much a tone counts towards loudness as
// heard at moderate levels. Used to level tones of very different pitch against each other.
double AWeighting(double hz);

// Envelope helpers, `t` in seconds.
inline double ExpDecay(double t, double decaySeconds) { return std::exp(-t / decaySeconds); }
double RaisedCosine(double x);  // 0 at x <= 0, 1 at x >= 1, smooth between

}  // namespace soundgen
