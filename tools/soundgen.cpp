// kz-soundgen OUTDIR: writes every sound the game loads into OUTDIR, the same bytes on every run.
// Effects are synthesised here; word clips are spoken by espeak-ng. Prints one line and exits 1
// if anything fails, so a broken build step never leaves a half-made bank unnoticed.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/Effects.h"
#include "tools/Speech.h"
#include "tools/WavFile.h"

namespace soundgen {
namespace {

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// How sharply the signal turns at frame i + 1, reading the buffer as a ring. A loop closes cleanly
// when it turns no more sharply across its seam than anywhere inside.
float SecondDifference(const Samples& s, size_t i) {
    size_t n = s.size();
    return std::fabs(s[(i + 2) % n] - 2 * s[(i + 1) % n] + s[i % n]);
}

// The contracts the game relies on, checked before anything is written: names distinct without
// regard to case (the game matches them that way), samples finite and within full scale, loops
// joining end to start no more sharply than they move inside, one-shots starting and ending silent.
void Check(const std::vector<Sound>& sounds) {
    std::set<std::string> seen;
    for (const Sound& sound : sounds) {
        const std::string& name = sound.name;
        if (!seen.insert(Lower(name)).second) throw std::runtime_error("two sounds named " + name);
        const Samples& s = sound.samples;
        if (s.size() < 4) throw std::runtime_error(name + " is empty");
        for (float x : s)
            if (!std::isfinite(x) || std::fabs(x) > 1.0f) throw std::runtime_error(name + " is out of range");
        if (sound.loops) {
            float inside = 0;
            for (size_t i = 0; i + 2 < s.size(); ++i) inside = std::max(inside, SecondDifference(s, i));
            float seam = std::max(SecondDifference(s, s.size() - 2), SecondDifference(s, s.size() - 1));
            if (seam > inside) throw std::runtime_error(name + " does not loop cleanly");
        } else if (std::fabs(s.front()) > 1e-3f || std::fabs(s.back()) > 1e-3f) {
            throw std::runtime_error(name + " does not start and end silent");
        }
    }
}

void Append(std::vector<Sound>& to, std::vector<Sound> more) {
    to.insert(to.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

int Run(const std::filesystem::path& outDir) {
    std::vector<Sound> sounds = ResidentSounds();
    Append(sounds, BlockSounds());
    Append(sounds, SpokenClips());
    Check(sounds);

    std::error_code ec;
    std::filesystem::create_directories(outDir, ec);
    if (ec) throw std::runtime_error("cannot create " + outDir.string() + ": " + ec.message());
    int written = 0;
    for (const Sound& sound : sounds)
        written += WriteIfChanged(outDir / (sound.name + ".wav"), EncodeWav(sound)) ? 1 : 0;
    std::printf("kz-soundgen: %zu sounds in %s, %d rewritten\n", sounds.size(), outDir.string().c_str(), written);
    return 0;
}

}  // namespace
}  // namespace soundgen

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kz-soundgen OUTDIR\n");
        return 2;
    }
    try {
        return soundgen::Run(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kz-soundgen: %s\n", e.what());
        return 1;
    }
}
