#include "tools/Effects.h"

#include <algorithm>
#include <string>

namespace soundgen {
namespace {

constexpr int kRate = 22050;

// A standing block's tone. Up to sixteen sound at once, one per column, and which layers still
// stand is what the player listens for, so each layer is one steady pitch: the notes of a spread C
// major chord (layer 1 the top E, layer 8 the bottom C), neighbours a minor third or more apart, so
// whatever mix of layers stands is consonant. The near four are hollow and reedy (odd partials), the
// far four round and full (every partial, falling away), so near and far differ in colour as well as
// pitch. Each is levelled by A-weighted power: a far low tone is heard as loud as a near high one.
//
// Sixteen copies of one file, started at different moments across the columns, must add up as
// separate voices, not as one sine whose loudness depends on how their phases happen to line up.
// So the tone pulses: a tremolo of a few hertz (faster for the near layers, which helps tell them
// from the far ones) made by a pair of side partials either side of every partial. Copies
// started even 40 ms apart sit at unrelated points of every pulse, so at most the steady half of
// the power can cancel. It is amplitude alone that moves (the envelope never reaches zero), so the
// pitch stays put.
// One second of whole cycles (every frequency on the 1 Hz grid), so the loop closes.
Sound Layer(int layer) {
    static const double kNotes[8] = {76, 72, 67, 64, 60, 55, 52, 48};
    constexpr double kSide = 0.45;      // each side partial's amplitude against its centre: envelope 0.1..1.9
    constexpr double kLevelDbA = -29.0; // A-weighted RMS, full scale 0 dB: under the speech
    const bool near = layer <= 4;
    const std::vector<double> partials = near ? std::vector<double>{1.0, 0.0, 0.35, 0.0, 0.18, 0.0, 0.08}
                                              : std::vector<double>{1.0, 0.5, 0.3, 0.18, 0.1, 0.05};
    const int pulseHz = near ? 6 : 3;  // whole cycles per loop
    Sound s = NewSound("layer" + std::to_string(layer), kRate, 1.0);
    const size_t n = s.samples.size();
    const double f0 = SnapToLoop(Midi(kNotes[layer - 1]), n, kRate);
    double weighted = 0;  // A-weighted mean power of the sum
    for (size_t k = 0; k < partials.size(); ++k) {
        const double hz = f0 * static_cast<double>(k + 1);
        if (partials[k] == 0.0 || hz >= 0.45 * kRate) continue;
        // One pulse for every partial, so the timbre holds still and only the loudness moves.
        const double rate = pulseHz, phase = 0.0;
        for (size_t i = 0; i < n; ++i) {
            const double t = static_cast<double>(i) / kRate;
            // sin(w t) (1 + 2 side cos(p t + phase)), written as its three partials
            s.samples[i] += static_cast<float>(
                partials[k] * (std::sin(kTwoPi * hz * t) + kSide * std::sin(kTwoPi * (hz + rate) * t + phase) +
                               kSide * std::sin(kTwoPi * (hz - rate) * t - phase)));
        }
        const double a = partials[k] * AWeighting(hz);
        weighted += 0.5 * a * a * (1.0 + 2.0 * kSide * kSide);
    }
    const float gain = static_cast<float>(DbToGain(kLevelDbA) / std::sqrt(weighted));
    for (float& x : s.samples) x *= gain;
    s.loops = true;
    StartAtQuietest(s.samples);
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

// The four hits at the near wall: a metal ping, a wooden tock, a drum thump and a clap, each
// trimmed to the same loudness. The ping rings above every pitch a bonk reaches (a bonk's
// fundamental tops out near 900 Hz), so the two are not heard as one.
Sound MetalPing() {
    Sound s = NewSound("hit1", kRate, 0.35);
    AddMode(s.samples, kRate, 1568.0, 1.0, 0.18);
    AddMode(s.samples, kRate, 4320.0, 0.45, 0.08);
    AddMode(s.samples, kRate, 6990.0, 0.2, 0.04);
    AddClick(s.samples, kRate, 0x5EED0401u, 6000.0, 0.3, 0.002);
    FinishOneShot(s, 0.03, -4.0);
    return s;
}

Sound WoodTock() {
    Sound s = NewSound("hit2", kRate, 0.15);
    AddMode(s.samples, kRate, 620.0, 1.0, 0.035);
    AddMode(s.samples, kRate, 1690.0, 0.4, 0.018);
    AddClick(s.samples, kRate, 0x5EED0402u, 3000.0, 0.5, 0.002);
    FinishOneShot(s, 0.02, 2.0);
    return s;
}

Sound DrumThump() {
    Sound s = NewSound("hit3", kRate, 0.3);
    AddGlide(s.samples, kRate, 140.0, 70.0, 0.03, 1.0, 0.1);
    AddClick(s.samples, kRate, 0x5EED0403u, 1200.0, 0.6, 0.01);
    FinishOneShot(s, 0.03, -1.0);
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
    FinishOneShot(s, 0.02, 3.0);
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
