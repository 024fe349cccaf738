/*
 * Supplies what the effect recipes are built from: a seeded noise source, a biquad filter with
 * lowpass, highpass and bandpass setups, adders that mix decaying sines, harmonic tones, filtered
 * noise clicks and pitch glides into a buffer, envelope shapes, and the finishing steps. A recipe
 * makes a silent buffer with NewSound, adds its layers, then calls FinishOneShot or FinishLoop,
 * which scale to a peak last, so the amplitudes a recipe passes only set the layers against each
 * other.
 */
#include "tools/Synth.h"

#include <algorithm>

namespace soundgen {

float Noise::Next() {
    // Three xorshift steps; the state carries from call to call, so one seed always yields the
    // same sequence.
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    // Read as signed and divided by 2^31, the result lies in [-1, 1).
    return static_cast<float>(static_cast<int32_t>(state_) / 2147483648.0);
}

// 0.5 + 0.5 * Next() lies in [0, 1), so the result lies in [lo, hi).
double Noise::Uniform(double lo, double hi) { return lo + (hi - lo) * (0.5 + 0.5 * Next()); }

double SnapToLoop(double hz, size_t frames, int rate) {
    // Rounds to a whole number of cycles in the buffer, at least one, so the wave ends where it
    // began: C2 (about 65.41 Hz) over 8 s at 48000 Hz gives 523.25 cycles, rounded to 523, which
    // is 65.375 Hz.
    double cycles = std::max(1.0, std::round(hz * static_cast<double>(frames) / rate));
    return cycles * rate / static_cast<double>(frames);
}

void Biquad::Set(double b0, double b1, double b2, double a0, double a1, double a2) {
    // Dividing through by a0 spares Process a division per sample.
    b0_ = b0 / a0;
    b1_ = b1 / a0;
    b2_ = b2 / a0;
    a1_ = a1 / a0;
    a2_ = a2 / a0;
}

void Biquad::SetLowpass(double hz, double q, int rate) {
    double w = kTwoPi * hz / rate, c = std::cos(w), alpha = std::sin(w) / (2 * q);
    Set((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

void Biquad::SetHighpass(double hz, double q, int rate) {
    double w = kTwoPi * hz / rate, c = std::cos(w), alpha = std::sin(w) / (2 * q);
    Set((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

void Biquad::SetBandpass(double hz, double q, int rate) {
    double w = kTwoPi * hz / rate, c = std::cos(w), alpha = std::sin(w) / (2 * q);
    // b0 = alpha puts the band's peak gain at 1 whatever q is.
    Set(alpha, 0, -alpha, 1 + alpha, -2 * c, 1 - alpha);
}

// The last two inputs and outputs persist across calls and across Set, so a filter whose
// coefficients are reset each sample sweeps without clicks.
float Biquad::Process(float x) {
    double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return static_cast<float>(y);
}

void FilterLooped(Samples& s, Biquad& filter) {
    // The first pass only fills the filter's history with the buffer's end, so the second pass
    // starts as if the buffer had just played before itself.
    for (float x : s) filter.Process(x);
    for (float& x : s) x = filter.Process(x);
}

void AddMode(Samples& s, int rate, double hz, double amp, double decaySeconds, size_t startFrame) {
    for (size_t i = startFrame; i < s.size(); ++i) {
        double t = static_cast<double>(i - startFrame) / rate;
        double env = decaySeconds > 0 ? ExpDecay(t, decaySeconds) : 1.0;
        // Stops once the tone has died away; a decay of zero or less is never skipped and runs to
        // the buffer's end.
        if (env < 1e-5) break;
        s[i] += static_cast<float>(amp * env * std::sin(kTwoPi * hz * t));
    }
}

void AddTone(Samples& s, int rate, double hz, const std::vector<double>& harmonics, double amp,
             double decaySeconds, size_t startFrame) {
    for (size_t k = 0; k < harmonics.size(); ++k) {
        double n = static_cast<double>(k + 1);
        // Harmonics only rise, so the first at or above 0.45 of the rate ends the loop.
        if (n * hz >= 0.45 * rate) break;
        // Higher harmonics die sooner: with 0.18 s the fourth decays over 0.09 s.
        AddMode(s, rate, n * hz, amp * harmonics[k], decaySeconds / std::sqrt(n), startFrame);
    }
}

void AddClick(Samples& s, int rate, uint32_t seed, double cutoffHz, double amp, double decaySeconds,
              size_t startFrame) {
    Noise noise(seed);
    Biquad low;
    low.SetLowpass(cutoffHz, 0.7, rate);
    for (size_t i = startFrame; i < s.size(); ++i) {
        double env = ExpDecay(static_cast<double>(i - startFrame) / rate, decaySeconds);
        if (env < 1e-4) break;
        s[i] += static_cast<float>(amp * env * low.Process(noise.Next()));
    }
}

void AddGlide(Samples& s, int rate, double fromHz, double toHz, double glideSeconds, double amp,
              double decaySeconds) {
    double phase = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        double t = static_cast<double>(i) / rate;
        // Pitch starts at fromHz and settles toward toHz; accumulating phase keeps the wave
        // continuous as it bends.
        double hz = toHz + (fromHz - toHz) * ExpDecay(t, glideSeconds);
        s[i] += static_cast<float>(amp * ExpDecay(t, decaySeconds) * std::sin(phase));
        phase += kTwoPi * hz / rate;
    }
}

double HarmonicWave(double phase, const std::vector<double>& harmonics, double hz, double nyquistGuard) {
    double sum = 0;
    for (size_t k = 0; k < harmonics.size(); ++k) {
        double n = static_cast<double>(k + 1);
        // Passing 1e9 as the guard keeps every harmonic.
        if (n * hz >= nyquistGuard) break;
        sum += harmonics[k] * std::sin(n * phase);
    }
    return sum;
}

double RaisedCosine(double x) {
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    return 0.5 - 0.5 * std::cos(kPi * x);
}

void FadeEdges(Samples& s, size_t inFrames, size_t outFrames) {
    size_t n = s.size();
    inFrames = std::min(inFrames, n);
    outFrames = std::min(outFrames, n);
    // Ramps reach exactly zero at the outermost sample, so playback starts and stops silent.
    for (size_t i = 0; i < inFrames; ++i) s[i] *= static_cast<float>(RaisedCosine(static_cast<double>(i) / inFrames));
    for (size_t i = 0; i < outFrames; ++i)
        s[n - 1 - i] *= static_cast<float>(RaisedCosine(static_cast<double>(i) / outFrames));
}

double Rms(const Samples& s) {
    double sum = 0;
    for (float x : s) sum += static_cast<double>(x) * x;
    return s.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(s.size()));
}

void ScaleToPeak(Samples& s, double dbfs) {
    float peak = 0;
    for (float x : s) peak = std::max(peak, std::fabs(x));
    if (peak == 0) return;
    float gain = static_cast<float>(DbToGain(dbfs) / peak);
    for (float& x : s) x *= gain;
}

Sound NewSound(std::string name, int rate, double seconds) {
    return Sound{std::move(name), rate, Samples(Frames(seconds, rate), 0.0f), false};
}

void FinishOneShot(Sound& s, double releaseSeconds, double trimDb) {
    FadeEdges(s.samples, Frames(0.001, s.rate), Frames(releaseSeconds, s.rate));
    ScaleToPeak(s.samples, kPeakDbfs + trimDb);
}

void StartAtQuietest(Samples& s) {
    const size_t n = s.size();
    if (n < 2) return;
    // Picks the quietest sample whose successor, wrapping round, is not lower; on a tie the
    // earliest wins.
    size_t best = 0;
    float quietest = 2.0f;
    for (size_t i = 0; i < n; ++i) {
        bool rising = s[(i + 1) % n] >= s[i];
        float level = std::fabs(s[i]);
        if (rising && level < quietest) {
            quietest = level;
            best = i;
        }
    }
    // Rotating a loop leaves its content unchanged and only moves where playback begins.
    std::rotate(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(best), s.end());
}

void FinishLoop(Sound& s, double trimDb) {
    s.loops = true;
    ScaleToPeak(s.samples, kPeakDbfs + trimDb);
    StartAtQuietest(s.samples);
}

double AWeighting(double hz) {
    const double f2 = hz * hz;
    auto ra = [](double f2) {
        return 12194.0 * 12194.0 * f2 * f2 /
               ((f2 + 20.6 * 20.6) * std::sqrt((f2 + 107.7 * 107.7) * (f2 + 737.9 * 737.9)) * (f2 + 12194.0 * 12194.0));
    };
    // Dividing by the value at 1 kHz gives a linear gain of exactly 1 there.
    return ra(f2) / ra(1000.0 * 1000.0);
}

}  // namespace soundgen
