#include "tools/Effects.h"

#include <algorithm>
#include <string>

namespace soundgen {
namespace {

constexpr int kRate = 22050;

// A standing block's tone. Up to sixteen sound at once, one per column, so the eight layers are
// the notes of one spread C major chord (layer 1 the top E, layer 8 the bottom C): whatever mix of
// layers stands, it is consonant. Near-sine timbre with a slow, gentle tremolo; the lower layers get
// a little more overtone so they are not lost under the high ones. The phase wanders slowly (a soft
// chorus): sixteen copies of one file, started 40 ms apart across the columns, then add up as
// separate voices instead of one sine whose loudness depends on how their phases happen to cancel.
// One second of whole cycles (every frequency on the 1 Hz grid, the wander itself a loop), so the
// loop closes. Kept below the other effects: sixteen of them sound under every word spoken.
Sound Layer(int layer) {
    static const double kNotes[8] = {76, 72, 67, 64, 60, 55, 52, 48};
    constexpr double kWanderRadians = 1.5;   // RMS phase excursion
    constexpr double kWanderHz = 8.0;        // how fast the phase wanders
    constexpr double kUnderSpeechDb = -12.0;
    Sound s = NewSound("layer" + std::to_string(layer), kRate, 1.0);
    const size_t n = s.samples.size();
    const double hz = SnapToLoop(Midi(kNotes[layer - 1]), n, kRate);
    const std::vector<double> partials =
        layer <= 5 ? std::vector<double>{1.0, 0.22, 0.07, 0.03} : std::vector<double>{1.0, 0.3, 0.12, 0.05};
    const double tremoloHz = 2.0 + layer % 3;  // whole cycles per second
    Samples wander(n);
    Noise noise(0x5EED0300u + static_cast<uint32_t>(layer));
    for (float& x : wander) x = noise.Next();
    for (int pass = 0; pass < 2; ++pass) {
        Biquad smooth;
        smooth.SetLowpass(kWanderHz, 0.7, kRate);
        FilterLooped(wander, smooth);
    }
    const double wanderGain = kWanderRadians / Rms(wander);
    for (size_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / kRate;
        double tremolo = 0.9 + 0.1 * std::sin(kTwoPi * tremoloHz * t);
        double phase = kTwoPi * hz * t + wanderGain * wander[i];
        s.samples[i] = static_cast<float>(tremolo * HarmonicWave(phase, partials, hz, 1e9));
    }
    FinishLoop(s, kUnderSpeechDb);
    return s;
}

// A block breaking: a bright crack, a spray of inharmonic glassy partials, then falling tinkles.
// Played at 10000..45000 Hz: the partials stay between 1.8 and 8 kHz so at 2x they are still under
// the output's Nyquist and at 0.45x they still ring like glass, not like bells.
Sound Shatter() {
    Sound s = NewSound("Shatter", kRate, 0.8);
    Noise noise(0x5EED0201u), chooser(0x5EED0202u);
    Biquad high;
    high.SetHighpass(2500.0, 0.7, kRate);
    for (size_t i = 0; i < s.samples.size(); ++i) {
        double env = ExpDecay(static_cast<double>(i) / kRate, 0.015);
        if (env < 1e-4) break;
        s.samples[i] += static_cast<float>(0.9 * env * high.Process(noise.Next()));
    }
    for (int k = 0; k < 16; ++k) {
        double hz = chooser.Uniform(1800.0, 7500.0), amp = chooser.Uniform(0.15, 0.5);
        double decay = chooser.Uniform(0.04, 0.25), at = chooser.Uniform(0.0, 0.03);
        AddMode(s.samples, kRate, hz, amp, decay, Frames(at, kRate));
    }
    for (int k = 0; k < 7; ++k) {
        double at = chooser.Uniform(0.06, 0.5);
        for (int p = 0; p < 2; ++p)
            AddMode(s.samples, kRate, chooser.Uniform(3000.0, 8000.0), 0.35 * (1.0 - at / 0.6),
                    chooser.Uniform(0.02, 0.06), Frames(at, kRate));
    }
    FinishOneShot(s, 0.04);
    return s;
}

// A knock on a block; `strength` 1..9. A harder knock has more and brighter overtones, a sharper
// click, a longer ring and more level (-12 dBFS for 1 up to -6 for 9). Played at 15000..85000 Hz,
// so the fundamental is a low 240 Hz: at the top rate it lands near 900 Hz.
Sound Bonk(int strength) {
    const double h = (strength - 1) / 8.0;
    Sound s = NewSound("Bonk" + std::to_string(strength), kRate, 0.12 + 0.12 * h);
    const double f0 = 240.0;
    AddMode(s.samples, kRate, f0, 1.0, 0.05 + 0.05 * h);
    AddMode(s.samples, kRate, 2.63 * f0, 0.35 + 0.4 * h, 0.03 + 0.02 * h);
    AddMode(s.samples, kRate, 4.3 * f0, 0.1 + 0.4 * h, 0.015);
    AddMode(s.samples, kRate, 6.9 * f0, 0.3 * h, 0.008);
    AddClick(s.samples, kRate, 0x5EED0300u + strength, 1500.0 + 4500.0 * h, 0.3 + 0.7 * h, 0.002 + 0.002 * h);
    FinishOneShot(s, 0.02, -6.0 * (1.0 - h));
    return s;
}

// The four hits at the near wall: a metal ping, a wooden tock, a drum thump and a clap.
Sound MetalPing() {
    Sound s = NewSound("hit1", kRate, 0.35);
    AddMode(s.samples, kRate, 880.0, 1.0, 0.18);
    AddMode(s.samples, kRate, 2410.0, 0.5, 0.10);
    AddMode(s.samples, kRate, 4130.0, 0.3, 0.05);
    AddClick(s.samples, kRate, 0x5EED0401u, 5000.0, 0.3, 0.002);
    FinishOneShot(s, 0.03);
    return s;
}

Sound WoodTock() {
    Sound s = NewSound("hit2", kRate, 0.15);
    AddMode(s.samples, kRate, 620.0, 1.0, 0.035);
    AddMode(s.samples, kRate, 1690.0, 0.4, 0.018);
    AddClick(s.samples, kRate, 0x5EED0402u, 3000.0, 0.5, 0.002);
    FinishOneShot(s, 0.02);
    return s;
}

Sound DrumThump() {
    Sound s = NewSound("hit3", kRate, 0.3);
    AddGlide(s.samples, kRate, 140.0, 70.0, 0.03, 1.0, 0.1);
    AddClick(s.samples, kRate, 0x5EED0403u, 1200.0, 0.6, 0.01);
    FinishOneShot(s, 0.03);
    return s;
}

// Three quick bursts then a longer one, through a band around 1.3 kHz: the shape of a hand clap.
Sound Clap() {
    Sound s = NewSound("hit4", kRate, 0.18);
    Noise noise(0x5EED0404u);
    Biquad band;
    band.SetBandpass(1300.0, 1.2, kRate);
    const double bursts[][2] = {{0.0, 0.004}, {0.009, 0.004}, {0.018, 0.004}, {0.027, 0.03}};
    for (size_t i = 0; i < s.samples.size(); ++i) {
        double t = static_cast<double>(i) / kRate, env = 0;
        for (const auto& b : bursts)
            if (t >= b[0]) env = std::max(env, ExpDecay(t - b[0], b[1]));
        s.samples[i] = static_cast<float>(env * band.Process(noise.Next()));
    }
    FinishOneShot(s, 0.02);
    return s;
}

}  // namespace

std::vector<Sound> BlockSounds() {
    std::vector<Sound> sounds;
    for (int layer = 1; layer <= 8; ++layer) sounds.push_back(Layer(layer));
    sounds.push_back(Shatter());
    for (int strength = 1; strength <= 9; ++strength) sounds.push_back(Bonk(strength));
    sounds.push_back(MetalPing());
    sounds.push_back(WoodTock());
    sounds.push_back(DrumThump());
    sounds.push_back(Clap());
    return sounds;
}

}  // namespace soundgen
