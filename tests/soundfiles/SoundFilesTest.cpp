// The generated sound files, as a player hears them whatever the mix does: no click where a sound
// starts, wall tones that hold one pitch each and stand well apart, equally loud, speech clips of
// one loudness, teens that outlast their tens, and a waiting ball that small speakers can give out.
#include <gtest/gtest.h>

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "platform/Wav.h"
#include "tests/sim/SimGame.h"

namespace {

namespace fs = std::filesystem;
using kz::test::GeneratedProgramDir;

fs::path SoundsDir() { return fs::path(GeneratedProgramDir()) / "sounds"; }

platform::Pcm Load(const std::string& name) {
    std::ifstream in(SoundsDir() / (name + ".wav"), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return platform::DecodeWav(bytes.data(), bytes.size());
}

const std::vector<std::string> kLoops = {"Zeru", "paddleslide", "background", "Bonus", "opponentpaddleslide",
                                         "layer1", "layer2", "layer3", "layer4", "layer5", "layer6", "layer7", "layer8"};

// Every clip the game strings its sentences from.
const std::vector<std::string> kClips = {
    "mode", "type", "krushingball", "Tilesmash", "playing", "luck", "level", "left", "launch", "badlaunch",
    "youhave", "1zeru", "noballs", "points", "closing", "speed", "nospeed", "megagrow", "stuck", "unstuck",
    "pointbonus", "cost", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "20", "30", "40", "50", "60",
    "70", "80", "90", "sn10", "sn11", "sn12", "sn13", "sn14", "sn15", "sn16", "sn17", "sn18", "sn19",
    "hundred", "thousand", "million"};

double LargestStep(const std::vector<float>& s) {
    double step = 0;
    for (size_t i = 1; i < s.size(); ++i) step = std::max(step, double(std::fabs(s[i] - s[i - 1])));
    return step;
}

// Power spectrum of `s` (zero-padded to a power of two): bin k is k * rate / size Hz.
std::vector<double> PowerSpectrum(const std::vector<float>& s, size_t* size) {
    size_t n = 1;
    while (n < s.size()) n <<= 1;
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < s.size(); ++i) a[i] = s[i];
    for (size_t i = 1, j = 0; i < n; ++i) {  // bit-reversal permutation
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        std::complex<double> w = std::polar(1.0, -2 * M_PI / double(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> wk = 1;
            for (size_t k = 0; k < len / 2; ++k, wk *= w) {
                auto u = a[i + k], v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
    std::vector<double> p(n / 2);
    for (size_t k = 0; k < n / 2; ++k) p[k] = std::norm(a[k]);
    *size = n;
    return p;
}

double AWeighting(double hz) {
    auto ra = [](double f2) {
        return 12194.0 * 12194.0 * f2 * f2 /
               ((f2 + 20.6 * 20.6) * std::sqrt((f2 + 107.7 * 107.7) * (f2 + 737.9 * 737.9)) * (f2 + 12194.0 * 12194.0));
    };
    return ra(hz * hz) / ra(1e6);
}

double DbA(const platform::Pcm& pcm) {
    size_t n = 0;
    std::vector<double> p = PowerSpectrum(pcm.samples, &n);
    double sum = 0;
    for (size_t k = 1; k < p.size(); ++k) sum += p[k] * std::pow(AWeighting(double(k) * pcm.sampleRate / n), 2);
    return 10 * std::log10(sum);
}

// Pitch of the 50 ms starting at `from` (reading the loop as a ring): the lag of the autocorrelation's peak (the shortest lag
// nearly as strong as the strongest, so a strong second partial is not taken for the pitch),
// refined between samples by a parabola. Searches 100..1000 Hz.
double PitchAt(const std::vector<float>& s, int rate, size_t from) {
    const size_t window = static_cast<size_t>(rate / 20), lo = static_cast<size_t>(rate / 1000), hi = static_cast<size_t>(rate / 100);
    auto at = [&s](size_t i) { return double(s[i % s.size()]); };
    // Normalised by both stretches' energy, so a swelling tone does not favour the longer lags.
    std::vector<double> ac(hi + 2);
    for (size_t lag = lo - 1; lag <= hi + 1; ++lag) {
        double sum = 0, e0 = 0, e1 = 0;
        for (size_t i = from; i < from + window; ++i) {
            sum += at(i) * at(i + lag);
            e0 += at(i) * at(i);
            e1 += at(i + lag) * at(i + lag);
        }
        ac[lag] = sum / std::sqrt(e0 * e1 + 1e-30);
    }
    size_t best = lo;
    for (size_t lag = lo; lag <= hi; ++lag) best = ac[lag] > ac[best] ? lag : best;
    for (size_t lag = lo; lag < best; ++lag)
        if (ac[lag] >= 0.9 * ac[best] && ac[lag] >= ac[lag - 1] && ac[lag] >= ac[lag + 1]) {
            best = lag;
            break;
        }
    double y0 = ac[best - 1], y1 = ac[best], y2 = ac[best + 1];
    double shift = 0.5 * (y0 - y2) / (y0 - 2 * y1 + y2);
    return rate / (double(best) + shift);
}

TEST(SoundFiles, NoSoundStartsWithAStepAndNoLoopJumpsAtItsSeam) {
    int checked = 0;
    for (const auto& entry : fs::directory_iterator(SoundsDir())) {
        if (entry.path().extension() != ".wav") continue;
        const std::string name = entry.path().stem().string();
        SCOPED_TRACE(name);
        platform::Pcm pcm = Load(name);
        const std::vector<float>& s = pcm.samples;
        ASSERT_GT(s.size(), 2u);
        // The step from silence to the first sample is no larger than any the sound takes inside.
        const double inside = LargestStep(s);
        EXPECT_LE(std::fabs(s.front()), inside);
        if (std::find(kLoops.begin(), kLoops.end(), name) != kLoops.end()) {
            EXPECT_LE(std::fabs(s.front() - s.back()), inside);
        } else {
            EXPECT_LE(std::fabs(s.back()), inside);
        }
        ++checked;
    }
    EXPECT_GE(checked, 90);
}

TEST(SoundFiles, WallLayersHoldOneSteadyPitchEachAtLeastAWholeToneAboveTheNextAndEquallyLoud) {
    double previous = 0, loudest = -1e9, quietest = 1e9;
    for (int layer = 8; layer >= 1; --layer) {
        SCOPED_TRACE("layer " + std::to_string(layer));
        platform::Pcm pcm = Load("layer" + std::to_string(layer));
        std::vector<double> cents;
        double reference = PitchAt(pcm.samples, pcm.sampleRate, 0);
        for (size_t from = 0; from < pcm.samples.size(); from += pcm.samples.size() / 20)
            cents.push_back(1200 * std::log2(PitchAt(pcm.samples, pcm.sampleRate, from) / reference));
        double mean = std::accumulate(cents.begin(), cents.end(), 0.0) / double(cents.size()), var = 0;
        for (double c : cents) var += (c - mean) * (c - mean);
        EXPECT_LT(std::sqrt(var / double(cents.size())), 10.0) << "cents of spread";
        double pitch = reference * std::pow(2.0, mean / 1200);
        if (previous > 0) {
            EXPECT_GE(1200 * std::log2(pitch / previous), 200.0) << "cents above the layer behind";
        }
        previous = pitch;
        double level = DbA(pcm);
        loudest = std::max(loudest, level);
        quietest = std::min(quietest, level);
    }
    EXPECT_LE(loudest - quietest, 3.0) << "dB (A) between the loudest and quietest layer";
}

// Loudness as the generator levels it: the K-weighted mean power of the whole clip.
double Loudness(const platform::Pcm& pcm) {
    const unsigned long ms = std::max<unsigned long>(400, pcm.samples.size() * 1000 / size_t(pcm.sampleRate));
    ebur128_state* st = ebur128_init(1, static_cast<unsigned long>(pcm.sampleRate), EBUR128_MODE_M);
    ebur128_set_max_window(st, ms);
    ebur128_add_frames_float(st, pcm.samples.data(), pcm.samples.size());
    double lufs = -HUGE_VAL;
    ebur128_loudness_window(st, std::min<unsigned long>(ms, pcm.samples.size() * 1000 / size_t(pcm.sampleRate)), &lufs);
    ebur128_destroy(&st);
    return lufs;
}

TEST(SoundFiles, WordClipsAreWithinOneLoudnessUnitOfEachOther) {
    std::vector<double> lufs;
    for (const std::string& clip : kClips) lufs.push_back(Loudness(Load(clip)));
    double mean = std::accumulate(lufs.begin(), lufs.end(), 0.0) / double(lufs.size());
    for (size_t i = 0; i < kClips.size(); ++i) EXPECT_NEAR(lufs[i], mean, 1.0) << kClips[i] << " against the mean, LU";
}

// A teen is told from its ten ("thirteen" from "thirty") by its long "-teen": the clip lasts at least
// a quarter longer.
TEST(SoundFiles, EachTeenLastsAQuarterLongerThanItsTen) {
    const std::pair<const char*, const char*> pairs[] = {{"sn13", "30"}, {"sn14", "40"}, {"sn15", "50"}, {"sn16", "60"},
                                                         {"sn17", "70"}, {"sn18", "80"}, {"sn19", "90"}};
    for (const auto& [teen, ten] : pairs) {
        platform::Pcm a = Load(teen), b = Load(ten);
        const double teenSeconds = double(a.samples.size()) / a.sampleRate;
        const double tenSeconds = double(b.samples.size()) / b.sampleRate;
        EXPECT_GE(teenSeconds, 1.25 * tenSeconds) << teen << " against " << ten << ", seconds";
    }
}

// Waiting for its launch the ball plays at 10000 Hz: what lies above 300 Hz then is what a laptop
// or phone speaker gives out.
TEST(SoundFiles, TheWaitingBallHasAThirdOfItsPowerWhereSmallSpeakersReach) {
    platform::Pcm pcm = Load("Zeru");
    size_t n = 0;
    std::vector<double> p = PowerSpectrum(pcm.samples, &n);
    const double playback = 10000.0 / pcm.sampleRate;
    double above = 0, total = 0;
    for (size_t k = 1; k < p.size(); ++k) {
        total += p[k];
        if (double(k) * pcm.sampleRate / double(n) * playback > 300.0) above += p[k];
    }
    EXPECT_GE(above / total, 0.3);
}

}  // namespace
