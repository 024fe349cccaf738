// kz-soundcheck-render SOUNDS OUT: plays the generated sounds through the game's own mixer (OpenAL
// Soft on the loopback device) the way the game plays them, and writes what comes out for
// report.py to measure. Every take is raw interleaved stereo float32 at the mix rate (48 kHz),
// named in OUT/takes.txt as "kind name file startFrame stopFrame" (frames of the take where the
// sound was started and stopped; -1 where it was not).
//
// The in-play bed is what sounds under every word during play: the ball (36000 Hz, volume -1000),
// the player's paddle near (44100 Hz, volume 0), the sixteen front wall tones (volume -1500, panned
// and started as the start-of-game sweep does) and the background (48000 Hz, volume -3000).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/desktop/Mixer.h"

namespace {

using platform::SoundBuffer;
using platform::desktop::Mixer;
using Ref = std::shared_ptr<SoundBuffer>;

constexpr int kRate = 48000;
constexpr double kSweepColumnSeconds = 8 * 0.005;  // one column of the sweep: eight 5 ms layer steps

struct Played {
    std::string file;
    int32_t frequency;  // 0: the file's own rate
    int32_t volume;
    int32_t pan;
};

// One mix being recorded: sounds are started and stopped between renders, every frame is kept.
class Take {
public:
    Take(const std::string& sounds) : sounds_(sounds), device_(mixer_.CreateSoundDevice()) {}

    Ref Start(const Played& p, bool loop) {
        Ref b = device_->CreateSoundBufferFromFile(sounds_ + "/" + p.file);
        if (p.frequency > 0) b->SetFrequency(p.frequency);
        b->SetVolume(p.volume);
        b->SetPan(p.pan);
        b->Play(loop ? 1 : 0);
        held_.push_back(b);
        return b;
    }
    void Render(double seconds) {
        size_t frames = static_cast<size_t>(std::lround(seconds * kRate));
        size_t at = out_.size();
        out_.resize(at + 2 * frames);
        mixer_.Render(out_.data() + at, static_cast<int>(frames));
    }
    // Renders in 5 ms steps until `b` has ended, at most `limit` seconds.
    void RenderUntilEnded(const Ref& b, double limit = 20) {
        for (double t = 0; t < limit && b->GetStatus() != SoundBuffer::kStopped; t += 0.005) Render(0.005);
    }
    long Frame() const { return static_cast<long>(out_.size() / 2); }
    // Keeps only what was rendered from `frame` on (drops the settling).
    void DropBefore(long frame) { out_.erase(out_.begin(), out_.begin() + 2 * frame); }
    std::vector<float> Since(long frame) const { return {out_.begin() + 2 * frame, out_.end()}; }
    const std::vector<float>& All() const { return out_; }

private:
    std::string sounds_;
    Mixer mixer_;
    std::shared_ptr<platform::SoundDevice> device_;
    std::vector<Ref> held_;
    std::vector<float> out_;
};

class Writer {
public:
    explicit Writer(std::string dir) : dir_(std::move(dir)), list_(dir_ + "/takes.txt") {}
    void Write(const std::string& kind, const std::string& name, const std::vector<float>& frames, long start = -1,
               long stop = -1) {
        std::string file = kind + "-" + std::to_string(count_++) + ".f32";
        std::ofstream(dir_ + "/" + file, std::ios::binary)
            .write(reinterpret_cast<const char*>(frames.data()), static_cast<std::streamsize>(frames.size() * 4));
        list_ << kind << '\t' << name << '\t' << file << '\t' << start << '\t' << stop << '\n';
    }

private:
    std::string dir_;
    std::ofstream list_;
    int count_ = 0;
};

void StartBed(Take& t, bool music = true) {
    if (music) t.Start({"background.wav", 48000, -3000, 0}, true);
    t.Start({"paddleslide.wav", 44100, 0, 0}, true);
    t.Start({"Zeru.wav", 36000, -1000, 0}, true);
    for (int c = 0; c < 16; ++c) {
        t.Start({"layer1.wav", 0, -1500, -3750 + 500 * c}, true);
        t.Render(kSweepColumnSeconds);
    }
    t.Render(1.0);
}

// The clips as the game names them, in the order of the sentence lists below.
const char* const kClips[] = {
    "mode", "type", "krushingball", "Tilesmash", "playing", "luck", "level", "left", "launch", "badlaunch",
    "youhave", "1zeru", "noballs", "points", "closing", "speed", "nospeed", "megagrow", "stuck", "unstuck",
    "pointbonus", "cost", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "20", "30", "40", "50", "60",
    "70", "80", "90", "sn10", "sn11", "sn12", "sn13", "sn14", "sn15", "sn16", "sn17", "sn18", "sn19",
    "hundred", "thousand", "million"};

// A score strung as the game strings it: clip names, "" for its 0.1 s pause.
void Group(std::vector<std::string>& out, int64_t g) {
    int64_t h = g / 100, tens = g / 10 % 10, u = g % 10;
    if (h) out.insert(out.end(), {std::to_string(h), "", "hundred", ""});
    if (tens == 1) {
        out.push_back("sn1" + std::to_string(u));
        return;
    }
    if (tens) out.push_back(std::to_string(tens) + "0");
    if (u) out.push_back(std::to_string(u));
}

std::vector<std::string> Announcement(int64_t n) {
    std::vector<std::string> out{"youhave"};
    int64_t m = n / 1000000, th = n / 1000 % 1000, rest = n % 1000;
    if (m) {
        Group(out, m);
        out.insert(out.end(), {"", "million", ""});
    }
    if (th) {
        Group(out, th);
        out.insert(out.end(), {"", "thousand", ""});
    }
    if (rest || n == 0) Group(out, rest);
    if (n == 0) out.push_back("0");
    out.insert(out.end(), {"", "points"});
    return out;
}

// Scores a game reaches, chosen to use every word of the number clips.
const int64_t kScores[] = {3000000, 1234, 45678, 80090, 512, 19, 700000, 2016543, 60, 99999, 13417, 8850000};

void Say(Take& t, const std::vector<std::string>& clips) {
    for (const std::string& c : clips) {
        if (c.empty()) {
            t.Render(0.1);
        } else {
            Ref b = t.Start({c + ".wav", 0, 0, 0}, false);
            t.RenderUntilEnded(b);
        }
    }
}

void Speech(const std::string& sounds, Writer& w) {
    for (int bed = 0; bed < 2; ++bed) {
        const std::string suffix = bed ? "bed" : "alone";
        Take t(sounds);
        if (bed) StartBed(t);
        // Over the bed, every clip three times, each at a different moment of the bed.
        for (int round = 0; round < (bed ? 3 : 1); ++round) {
            for (const char* clip : kClips) {
                t.Render(0.15 + 0.0731 * round);
                long from = t.Frame();
                t.Render(0.05);
                Say(t, {clip});
                t.Render(0.1);
                w.Write("clip-" + suffix, clip, t.Since(from), static_cast<long>(0.05 * kRate), -1);
            }
        }
        for (int64_t score : kScores) {
            t.Render(0.15);
            long from = t.Frame();
            t.Render(0.05);
            Say(t, Announcement(score));
            t.Render(0.1);
            w.Write("say-" + suffix, std::to_string(score), t.Since(from));
        }
        if (bed) {
            long from = t.Frame();
            t.Render(6.0);
            w.Write("bed", "bed", t.Since(from));
        }
    }
}

void Layers(const std::string& sounds, Writer& w) {
    for (int l = 1; l <= 8; ++l) {
        const std::string file = "layer" + std::to_string(l) + ".wav";
        {
            Take t(sounds);
            t.Start({file, 0, -1500, 0}, true);
            t.Render(3.0);
            w.Write("layer-one", std::to_string(l), t.All(), 0, -1);
        }
        // Sixteen columns started as the sweep starts them, then at random offsets.
        for (int seed = 0; seed < 6; ++seed) {
            Take t(sounds);
            std::mt19937 rng(static_cast<uint32_t>(seed * 100 + l));
            std::uniform_real_distribution<double> gap(0.0, 0.25);
            for (int c = 0; c < 16; ++c) {
                t.Start({file, 0, -1500, -3750 + 500 * c}, true);
                t.Render(seed == 0 ? kSweepColumnSeconds : gap(rng));
            }
            long from = t.Frame();
            t.Render(2.0);
            w.Write(seed == 0 ? "layer-sweep" : "layer-random", std::to_string(l), t.Since(from));
        }
    }
}

// The effects at the frequencies and volumes the game plays them at (a block at the far wall for
// the bonks and shatters, whose volume follows the ball's depth), each alone, from silence.
void Effects(const std::string& sounds, Writer& w) {
    std::vector<std::pair<std::string, Played>> shots = {
        {"Bounce far wall", {"Bounce.wav", 0, -2000, 0}},
        {"Bounce side wall", {"Bounce.wav", 0, -500, 0}},
        {"hit1", {"hit1.wav", 0, 0, 0}},
        {"hit2", {"hit2.wav", 0, 0, 0}},
        {"hit3", {"hit3.wav", 0, 0, 0}},
        {"hit4", {"hit4.wav", 0, 0, 0}},
        {"Crash", {"Crash.wav", 0, -750, 0}},
        {"shrink", {"shrink.wav", 0, -500, 0}},
        {"grow", {"grow.wav", 0, 0, 0}},
        {"spring", {"spring.wav", 0, 0, 0}},
        {"paddle", {"paddle.wav", 0, 0, 0}},
        {"PaddleLeft", {"PaddleLeft.wav", 0, 0, 0}},
        {"PaddleRight", {"PaddleRight.wav", 0, 0, 0}},
        {"zeru launched", {"zeru launched.wav", 0, 0, 0}},
        {"3dball", {"3dball.wav", 0, 0, 0}},
    };
    for (int l : {1, 4, 8}) {
        for (int h : {1, 5, 9})
            shots.push_back({"Bonk" + std::to_string(h) + " layer" + std::to_string(l),
                             {"Bonk" + std::to_string(h) + ".wav", l * 10000 + 5000, -1250, 0}});
        shots.push_back({"Shatter layer" + std::to_string(l), {"Shatter.wav", l * 5000 + 5000, -2500, 0}});
    }
    for (const auto& [name, p] : shots) {
        Take t(sounds);
        t.Render(0.05);
        long start = t.Frame();
        Ref b = t.Start(p, false);
        t.RenderUntilEnded(b);
        long stop = t.Frame();
        t.Render(0.05);
        w.Write("effect", name, t.All(), start, stop);
    }
    // Struck again while still sounding, as the game restarts a bonk, a shatter or the spring: stopped,
    // rewound and played, 53.7 ms in (in 5 ms steps, as the game's frames go).
    for (const auto& [name, p] : shots) {
        Take t(sounds);
        t.Render(0.05);
        long start = t.Frame();
        Ref b = t.Start(p, false);
        for (int i = 0; i < 10; ++i) t.Render(0.005);
        t.Render(0.0037);
        b->Stop();
        b->SetCurrentPosition(0);
        b->Play(0);
        long again = t.Frame();
        t.RenderUntilEnded(b);
        t.Render(0.05);
        w.Write("restart", name, t.All(), start, again);
    }
    // The loops: started from silence, held, stopped where they happen to be.
    const std::pair<std::string, Played> loops[] = {
        {"Zeru waiting", {"Zeru.wav", 10000, 0, 0}},
        {"Zeru in play", {"Zeru.wav", 36000, -1000, 0}},
        {"paddleslide", {"paddleslide.wav", 44100, 0, 0}},
        {"background", {"background.wav", 48000, -3000, 0}},
        {"Bonus", {"Bonus.wav", 48000, -3000, 0}},
        {"layer1", {"layer1.wav", 0, -1500, 0}},
        {"layer8", {"layer8.wav", 0, -1500, 0}},
    };
    for (const auto& [name, p] : loops) {
        Take t(sounds);
        t.Render(0.05);
        long start = t.Frame();
        Ref b = t.Start(p, true);
        t.Render(2.0137);
        b->Stop();
        long stop = t.Frame();
        t.Render(0.05);
        w.Write("loop", name, t.All(), start, stop);
    }
    // The music, whole loops of it, and what is left of the bed with the music taken out: what the
    // music has to be heard over.
    for (const char* name : {"background", "Bonus"}) {
        Take t(sounds);
        t.Start({std::string(name) + ".wav", 48000, -3000, 0}, true);
        t.Render(8.0);
        w.Write("music", name, t.All());
    }
    Take t(sounds);
    StartBed(t, false);
    long from = t.Frame();
    t.Render(8.0);
    w.Write("bed-without-music", "bed", t.Since(from));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kz-soundcheck-render SOUNDS OUT\n");
        return 2;
    }
    try {
        Writer w(argv[2]);
        Speech(argv[1], w);
        Layers(argv[1], w);
        Effects(argv[1], w);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kz-soundcheck-render: %s\n", e.what());
        return 1;
    }
    return 0;
}
