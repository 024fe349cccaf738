#include "tools/Effects.h"

namespace soundgen {
namespace {

constexpr int kRate = 22050;  // the rate of every effect not said otherwise

// The ball: a buzz over a clear fundamental. Played from 10000 to 180000 Hz (0.45x to 8x), so it
// keeps to seven partials: at 8x the top one is still below 13 kHz. Waiting for the launch it plays at
// 10000 Hz, where the fundamental is 100 Hz, below what a laptop's speakers give out: the fourth to
// seventh partials carry over a third of its power, so even there it is heard at 400 to 700 Hz.
// The ball and the paddle sound all game long, at full volume when near: they sit this far below
// the speech so that every word stands at least 10 dB (A) above the bed of play.
constexpr double kUnderSpeechDb = -15.0;

// 0.2 s holds exactly 44 cycles of 220 Hz, so the loop closes on a whole cycle.
Sound Zeru() {
    Sound s = NewSound("Zeru", kRate, 0.2);
    const double f0 = SnapToLoop(220.0, s.samples.size(), kRate);
    const std::vector<double> partials = {1.0, 0.45, 0.5, 0.6, 0.55, 0.4, 0.35};
    for (size_t i = 0; i < s.samples.size(); ++i)
        s.samples[i] = static_cast<float>(HarmonicWave(kTwoPi * f0 * i / kRate, partials, f0, 1e9));
    FinishLoop(s, kUnderSpeechDb);
    return s;
}

// The background and the speed-bonus music are played 30 dB down: they peak near full scale, so
// that what little of them is left still comes through the bed of play.
constexpr double kPlayedQuietDb = 5.0;

// Noise made periodic: filtered as if the buffer repeated, so the loop has no seam.
Samples LoopedNoise(size_t frames, uint32_t seed, const std::vector<Biquad>& stages) {
    Noise noise(seed);
    Samples s(frames);
    for (float& x : s) x = noise.Next();
    for (Biquad stage : stages) FilterLooped(s, stage);
    float gain = static_cast<float>(1.0 / Rms(s));
    for (float& x : s) x *= gain;  // unit RMS, so recipes mix noise by level, not by filter width
    return s;
}

// The paddle: a breathy whoosh with a faint low hum under it, nothing like the ball's buzz.
// Recorded at 44100 Hz, its natural pitch when it is in front of the ball; behind the ball the
// game plays it at 22050 Hz, an octave down and darker. One second, breathing twice.
Sound PaddleSlide() {
    constexpr int rate = 44100;
    Sound s = NewSound("paddleslide", rate, 1.0);
    const size_t n = s.samples.size();
    Biquad band, top;
    band.SetBandpass(520.0, 0.8, rate);
    top.SetLowpass(1600.0, 0.7, rate);
    Samples air = LoopedNoise(n, 0x5EED0001u, {band, top});
    const double hum = SnapToLoop(110.0, n, rate);
    for (size_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / rate;
        double breath = 0.8 + 0.2 * std::sin(kTwoPi * 2.0 * t);
        s.samples[i] = static_cast<float>(0.3 * breath * air[i] + 0.18 * std::sin(kTwoPi * hum * t) +
                                          0.05 * std::sin(kTwoPi * 2 * hum * t));
    }
    FinishLoop(s, kUnderSpeechDb);
    return s;
}

// The ambient bed under everything, played at -30 dB: a low open C chord, each note doubled a
// quarter hertz sharp so it beats slowly, swelling on its own slow cycle, over a soft low wind, and
// high chimes of the same chord struck once a second. The noise of play (wall tones, paddle, ball)
// fills everything up to about 3 kHz and drowns the chord; the chimes ring above it, from the C
// four octaves up to the G above that (4.2 to 6.3 kHz), so the music is still heard during play.
// Only a few dB above that noise, though: speech's s, f and th live there too.
// Eight seconds at 48000 Hz: every frequency sits on the 1/8 Hz grid, every swell completes whole
// cycles and every chime's ring is reckoned round the loop, so the loop closes.
Sound Background() {
    constexpr int rate = 48000;
    constexpr double seconds = 8.0;
    Sound s = NewSound("background", rate, seconds);
    const size_t n = s.samples.size();
    struct Voice {
        double note, amp;
        int swellCycles;  // per loop
        double swellPhase;
    };
    const Voice chord[] = {{36, 0.5, 1, 0.0}, {43, 0.32, 2, 1.3}, {48, 0.28, 1, 2.6},
                           {52, 0.14, 3, 4.0}, {55, 0.12, 2, 5.1}};
    Biquad low1, low2;
    low1.SetLowpass(320.0, 0.7, rate);
    low2.SetLowpass(320.0, 0.7, rate);
    Samples wind = LoopedNoise(n, 0x5EED0002u, {low1, low2});
    for (size_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / rate;
        double sum = 0;
        for (const Voice& v : chord) {
            double hz = SnapToLoop(Midi(v.note), n, rate);
            double swell = 1.0 + 0.3 * std::sin(kTwoPi * v.swellCycles * t / seconds + v.swellPhase);
            double tone = std::sin(kTwoPi * hz * t) + 0.5 * std::sin(kTwoPi * (hz + 0.25) * t + v.swellPhase) +
                          0.12 * std::sin(kTwoPi * 2 * hz * t);
            sum += v.amp * swell * tone;
        }
        double gust = 0.6 + 0.4 * std::sin(kTwoPi * t / seconds + 0.7);
        s.samples[i] = static_cast<float>(sum + 0.12 * gust * wind[i]);
    }
    const double chimes[8] = {108, 112, 115, 112, 108, 115, 112, 103};  // struck at 0.5 s, 1.5 s, ...
    for (int k = 0; k < 8; ++k) {
        const double hz = SnapToLoop(Midi(chimes[k]), n, rate);
        const double struck = 0.5 + k;
        for (size_t i = 0; i < n; ++i) {
            double t = static_cast<double>(i) / rate;
            double since = std::fmod(t - struck + seconds, seconds);  // the ring carries round the loop
            double env = RaisedCosine(since / 0.004) * ExpDecay(since, 0.9);
            s.samples[i] += static_cast<float>(0.1 * env * (std::sin(kTwoPi * hz * t) + 0.6 * std::sin(kTwoPi * (hz + 0.375) * t)));
        }
    }
    FinishLoop(s, kPlayedQuietDb);
    return s;
}

// Runs while the speed bonus lasts: a bright arpeggio in sixteenths at 120 beats a minute over a
// bass pulse, C major then G major. Every note fades to exactly zero before its step ends, so the
// two-second loop joins at a silent point. Recorded at 48000 Hz, the rate the game plays it at.
Sound Bonus() {
    constexpr int rate = 48000;
    Sound s = NewSound("Bonus", rate, 2.0);
    const size_t stepFrames = s.samples.size() / 16;
    const double arpeggio[16] = {72, 76, 79, 84, 88, 91, 88, 84, 71, 74, 79, 83, 86, 91, 86, 83};
    const double bass[4] = {48, 48, 43, 43};  // one per four steps
    const std::vector<double> bright = {1.0, 0.2, 0.45, 0.1, 0.25, 0.05, 0.12};
    const std::vector<double> round = {1.0, 0.3};

    auto addNote = [&](size_t start, size_t frames, double hz, const std::vector<double>& partials,
                       double amp, double decaySeconds) {
        const double release = 0.004 * rate;
        for (size_t j = 0; j < frames; ++j) {
            double t = static_cast<double>(j) / rate;
            double env = RaisedCosine(t / 0.002) * ExpDecay(t, decaySeconds) *
                         RaisedCosine(static_cast<double>(frames - 1 - j) / release);
            s.samples[start + j] +=
                static_cast<float>(amp * env * HarmonicWave(kTwoPi * hz * t, partials, hz, 0.45 * rate));
        }
    };
    for (size_t k = 0; k < 16; ++k) addNote(k * stepFrames, stepFrames, Midi(arpeggio[k]), bright, 0.5, 0.07);
    for (size_t k = 0; k < 4; ++k) addNote(k * 4 * stepFrames, 4 * stepFrames, Midi(bass[k]), round, 0.6, 0.15);
    FinishLoop(s, kPlayedQuietDb);
    return s;
}

// The point gamble: an A major chord of soft saws swirling through a sweeping band, like a wheel
// spun hard that slows to a stop. The swirl's rate falls from about 10 to 1.5 turns a second, its
// tremolo and a slight Doppler wobble follow the turn.
Sound ThreeDBall() {
    constexpr double seconds = 2.6;
    Sound s = NewSound("3dball", kRate, seconds);
    const double chord[] = {Midi(57), Midi(61), Midi(64)};
    std::vector<double> saw(14);
    for (size_t k = 0; k < saw.size(); ++k) saw[k] = 1.0 / static_cast<double>(k + 1);
    Noise noise(0x5EED0003u);
    Biquad band;
    double turn = 0, phases[3] = {0, 0, 0};
    for (size_t i = 0; i < s.samples.size(); ++i) {
        double t = static_cast<double>(i) / kRate, u = t / seconds;
        turn += kTwoPi * (1.5 + 8.5 * std::pow(1.0 - u, 1.5)) / kRate;
        double doppler = 1.0 + 0.015 * std::cos(turn);
        double src = 0.25 * noise.Next();
        for (int v = 0; v < 3; ++v) {
            double hz = chord[v] * doppler * (1.0 - 0.05 * u);
            phases[v] += kTwoPi * hz / kRate;
            src += HarmonicWave(phases[v], saw, hz, 7000.0) / 3.0;
        }
        band.SetBandpass(700.0 * std::pow(2.0, std::sin(turn)), 1.6, kRate);
        double tremolo = 0.55 + 0.45 * (0.5 + 0.5 * std::sin(turn + kPi / 3));
        double env = RaisedCosine(t / 0.12) * RaisedCosine((seconds - t) / 0.5);
        s.samples[i] = static_cast<float>(env * tremolo * band.Process(static_cast<float>(src)));
    }
    FinishOneShot(s, 0.02);
    return s;
}

// The launch: noise through a band rising from 250 Hz to 3.2 kHz with a faint rising tone inside.
// Played from a quarter of its rate (a slow low rush) up to about twice it (a quick zip).
Sound ZeruLaunched() {
    constexpr double seconds = 0.7;
    Sound s = NewSound("zeru launched", kRate, seconds);
    Noise noise(0x5EED0004u);
    Biquad band;
    double phase = 0;
    for (size_t i = 0; i < s.samples.size(); ++i) {
        double t = static_cast<double>(i) / kRate, u = t / seconds;
        band.SetBandpass(250.0 * std::pow(3200.0 / 250.0, std::pow(u, 1.3)), 2.5, kRate);
        double hz = 180.0 * std::pow(4.0, u);
        phase += kTwoPi * hz / kRate;
        double tone = std::sin(phase) + 0.3 * std::sin(2 * phase);
        double env = RaisedCosine(t / 0.45) * (1.0 - RaisedCosine((t - 0.55) / 0.15));
        s.samples[i] = static_cast<float>(env * (band.Process(noise.Next()) + 0.12 * tone));
    }
    FinishOneShot(s, 0.01, -4.0);
    return s;
}

// A wall bounce: the slap of a ball on a hard flat wall, a short burst of noise through a band
// around 1.4 kHz over a dull thump that falls in pitch. Noise, not ringing modes, so it is never
// taken for a knock on a block, whose bonks ring at a pitch.
Sound Bounce() {
    Sound s = NewSound("Bounce", kRate, 0.16);
    Noise noise(0x5EED0005u);
    Biquad band;
    band.SetBandpass(1400.0, 1.1, kRate);
    for (size_t i = 0; i < s.samples.size(); ++i) {
        double t = static_cast<double>(i) / kRate;
        s.samples[i] = static_cast<float>(1.4 * ExpDecay(t, 0.012) * band.Process(noise.Next()));
    }
    AddGlide(s.samples, kRate, 150.0, 90.0, 0.02, 0.5, 0.03);
    FinishOneShot(s, 0.02, 3.0);
    return s;
}

// The ball lost: a low thump, a burst of noise whose brightness falls away, a metallic clang
// and scattered debris.
Sound Crash() {
    constexpr double seconds = 1.2;
    Sound s = NewSound("Crash", kRate, seconds);
    Noise noise(0x5EED0006u);
    Biquad low;
    for (size_t i = 0; i < s.samples.size(); ++i) {
        double t = static_cast<double>(i) / kRate;
        low.SetLowpass(400.0 + 7000.0 * ExpDecay(t, 0.25), 0.7, kRate);
        s.samples[i] += static_cast<float>(0.7 * ExpDecay(t, 0.35) * low.Process(noise.Next()));
    }
    AddGlide(s.samples, kRate, 75.0, 45.0, 0.15, 0.8, 0.18);
    const double clang[][2] = {{523.0, 0.4}, {741.0, 0.35}, {1187.0, 0.45}, {1659.0, 0.3}, {2311.0, 0.25}};
    for (const auto& c : clang) AddMode(s.samples, kRate, c[0], 0.12, c[1]);
    Noise chooser(0x5EED0007u);
    for (int k = 0; k < 8; ++k) {
        double at = chooser.Uniform(0.1, 0.8);
        AddClick(s.samples, kRate, 0x5EED0100u + k, chooser.Uniform(2000.0, 4000.0), 0.25 * (1.0 - at),
                 0.008, Frames(at, kRate));
    }
    FinishOneShot(s, 0.06, 4.0);
    return s;
}

// A square-ish blip gliding exponentially from `fromHz` to `toHz`: shrink falls, grow rises. A square
// wave is loud for its peak, so it is trimmed to sit with the other effects, under the speech.
constexpr double kBlipTrimDb = -10.0;
Sound Blip(const char* name, double fromHz, double toHz) {
    constexpr double seconds = 0.32;
    Sound s = NewSound(name, kRate, seconds);
    const std::vector<double> square = {1.0, 0.0, 1.0 / 3, 0.0, 1.0 / 5, 0.0, 1.0 / 7};
    double phase = 0;
    for (size_t i = 0; i < s.samples.size(); ++i) {
        double t = static_cast<double>(i) / kRate;
        double hz = fromHz * std::pow(toHz / fromHz, t / seconds);
        phase += kTwoPi * hz / kRate;
        s.samples[i] = static_cast<float>((1.0 - 0.3 * t / seconds) * HarmonicWave(phase, square, hz, 9000.0));
    }
    FinishOneShot(s, 0.025, kBlipTrimDb);
    return s;
}

// Never played by the game, but it asks for it: a soft two-note triangle hum, one-second loop.
Sound OpponentPaddleSlide() {
    Sound s = NewSound("opponentpaddleslide", kRate, 1.0);
    const size_t n = s.samples.size();
    const std::vector<double> triangle = {1.0, 0.0, -1.0 / 9, 0.0, 1.0 / 25, 0.0, -1.0 / 49};
    const double low = SnapToLoop(98.0, n, kRate), high = SnapToLoop(147.0, n, kRate);
    for (size_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / kRate;
        double tremolo = 0.85 + 0.15 * std::sin(kTwoPi * 3.0 * t);
        s.samples[i] = static_cast<float>(tremolo * (HarmonicWave(kTwoPi * low * t, triangle, low, 1e9) +
                                                     0.7 * HarmonicWave(kTwoPi * high * t, triangle, high, 1e9)));
    }
    FinishLoop(s);
    return s;
}

// A paddle stroke: a swish whose band sweeps down (left) or up (right), with a short tick at a
// pitch of its own, so the two sides are told apart by both.
Sound PaddleStroke(const char* name, double fromHz, double toHz, double tickHz, uint32_t seed) {
    constexpr double seconds = 0.14;
    Sound s = NewSound(name, kRate, seconds);
    Noise noise(seed);
    Biquad band;
    for (size_t i = 0; i < s.samples.size(); ++i) {
        double t = static_cast<double>(i) / kRate, u = t / seconds;
        band.SetBandpass(fromHz * std::pow(toHz / fromHz, u), 3.0, kRate);
        double env = RaisedCosine(t / 0.012) * (1.0 - u);
        s.samples[i] = static_cast<float>(1.6 * env * band.Process(noise.Next()));
    }
    AddMode(s.samples, kRate, tickHz, 0.5, 0.025);
    FinishOneShot(s, 0.015);
    return s;
}

// A boing: a tone whose pitch springs around 200 Hz thirteen times a second, settling as it dies.
Sound Spring() {
    constexpr double seconds = 0.7;
    Sound s = NewSound("spring", kRate, seconds);
    const std::vector<double> partials = {1.0, 0.35, 0.12};
    double phase = 0;
    for (size_t i = 0; i < s.samples.size(); ++i) {
        double t = static_cast<double>(i) / kRate;
        double hz = 200.0 * (1.0 + 0.45 * ExpDecay(t, 0.18) * std::sin(kTwoPi * 13.0 * t)) *
                    (1.0 + 0.25 * t / seconds);
        phase += kTwoPi * hz / kRate;
        s.samples[i] = static_cast<float>(ExpDecay(t, 0.28) * HarmonicWave(phase, partials, hz, 9000.0));
    }
    FinishOneShot(s, 0.03, -5.0);
    return s;
}

// The game's own jingle (never played): a rising C major arpeggio landing on its chord.
Sound Jingle() {
    Sound s = NewSound("krushing zeru", kRate, 1.3);
    const std::vector<double> pluck = {1.0, 0.4, 0.2, 0.1};
    const double notes[] = {72, 76, 79, 84};
    for (int k = 0; k < 4; ++k) AddTone(s.samples, kRate, Midi(notes[k]), pluck, 0.5, 0.18, Frames(0.11 * k, kRate));
    for (double note : notes) AddTone(s.samples, kRate, Midi(note), pluck, 0.3, 0.5, Frames(0.5, kRate));
    FinishOneShot(s, 0.05);
    return s;
}

// Never played: a short dull thud.
Sound Rebound() {
    Sound s = NewSound("Rebound", kRate, 0.22);
    AddGlide(s.samples, kRate, 110.0, 60.0, 0.04, 1.0, 0.06);
    AddClick(s.samples, kRate, 0x5EED0008u, 800.0, 0.4, 0.006);
    FinishOneShot(s, 0.02);
    return s;
}

// The stroke that meets the ball: a crisp, bright, very short hit.
Sound Paddle() {
    Sound s = NewSound("paddle", kRate, 0.12);
    Noise noise(0x5EED0009u);
    Biquad high;
    high.SetHighpass(2000.0, 0.7, kRate);
    for (size_t i = 0; i < s.samples.size(); ++i)
        s.samples[i] = static_cast<float>(0.8 * ExpDecay(static_cast<double>(i) / kRate, 0.004) *
                                          high.Process(noise.Next()));
    AddMode(s.samples, kRate, 1750.0, 0.5, 0.018);
    AddMode(s.samples, kRate, 2950.0, 0.35, 0.012);
    AddMode(s.samples, kRate, 420.0, 0.6, 0.025);
    FinishOneShot(s, 0.01, 4.0);
    return s;
}

}  // namespace

std::vector<Sound> ResidentSounds() {
    std::vector<Sound> sounds;
    sounds.push_back(Zeru());
    sounds.push_back(PaddleSlide());
    sounds.push_back(Background());
    sounds.push_back(Bonus());
    sounds.push_back(ThreeDBall());
    sounds.push_back(ZeruLaunched());
    sounds.push_back(Bounce());
    sounds.push_back(Crash());
    sounds.push_back(Blip("shrink", 1100.0, 280.0));
    sounds.push_back(Blip("grow", 280.0, 1100.0));
    sounds.push_back(OpponentPaddleSlide());
    sounds.push_back(PaddleStroke("PaddleLeft", 2600.0, 900.0, 330.0, 0x5EED000Au));
    sounds.push_back(PaddleStroke("PaddleRight", 900.0, 2600.0, 495.0, 0x5EED000Bu));
    sounds.push_back(Spring());
    sounds.push_back(Jingle());
    sounds.push_back(Rebound());
    sounds.push_back(Paddle());
    return sounds;
}

}  // namespace soundgen
