/*
 * Supports the simulation tests: a throwaway copy of the generated sounds folder, a game wrapped
 * around the simulated system, and readers of the system's log of what was heard. SimGame turns
 * the ProgramEnd exception from start-up or from running virtual time into the ended and
 * exitStatus fields. After that, Run does nothing. The log readers take a Mark() index so that a
 * test looks only at what followed it.
 */
#include "tests/sim/SimGame.h"

#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <fstream>

namespace kz::test {
namespace fs = std::filesystem;

std::string GeneratedProgramDir() { return KZ_BUILD_DIR; }

SoundsFolder::SoundsFolder(std::initializer_list<std::string> omit) {
    // The process id together with this counter keeps folder names distinct across processes and
    // within one process.
    static std::atomic<int> counter{0};
    root_ = fs::temp_directory_path() /
            ("kz-sounds-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // Clears a folder left behind by an earlier run that had the same process id.
    fs::remove_all(root_);
    fs::create_directories(root_ / "sounds");
    for (const auto& entry : fs::directory_iterator(fs::path(GeneratedProgramDir()) / "sounds")) {
        std::string name = entry.path().filename().string();
        bool skip = false;
        // Omitted names match regardless of case, so "zeru.wav" leaves out Zeru.wav.
        for (const auto& o : omit) skip = skip || ::strcasecmp(o.c_str(), name.c_str()) == 0;
#ifdef _WIN32  // a symbolic link needs a privilege there; a hard link does not
        if (!skip) fs::create_hard_link(entry.path(), root_ / "sounds" / name);
#else
        if (!skip) fs::create_symlink(entry.path(), root_ / "sounds" / name);
#endif
    }
}

SoundsFolder::~SoundsFolder() {
    // The error_code overload keeps the destructor from throwing.
    std::error_code ec;
    fs::remove_all(root_, ec);
}

void SoundsFolder::Write(const std::string& name, const std::string& bytes) {
    fs::path p = root_ / "sounds" / name;
    // Removing the link first makes the write create a new file. Writing through a symbolic or
    // hard link would change the generated sound itself.
    fs::remove(p);
    std::ofstream(p, std::ios::binary) << bytes;
}

// sys is declared before g, so it is built first and g gets a live system.
SimGame::SimGame(std::string programDir, bool start, uint32_t seed) : sys(std::move(programDir)), g(sys) {
    g.fixedSeed = seed;
    if (start) Start();
}

void SimGame::Start() {
    try {
        LoadMainForm(g, player);
    } catch (const platform::ProgramEnd& e) {
        ended = true;
        exitStatus = e.status;
    }
}

void SimGame::Run(double seconds) {
    if (ended) return;
    try {
        sys.RunFor(seconds);
    } catch (const platform::ProgramEnd& e) {
        ended = true;
        exitStatus = e.status;
    }
}

bool SimGame::ClipPlaying() {
    // An empty ClipSound counts as no clip. It is tested before Shared() is called.
    return g.ClipSound && g.ClipSound.Shared()->GetStatus() == platform::SoundBuffer::kPlaying;
}

void SimGame::RunUntilQuiet(double limit) {
    double end = sys.Now() + limit;
    // The first 0.02 s lets a key already scheduled start its clip or sentence before the quiet
    // check runs.
    Run(0.02);
    while (!ended && sys.Now() < end && (ClipPlaying() || sys.VoiceBusy())) Run(0.01);
    Run(0.02);
}

void SimGame::Press(uint8_t code, double hold) {
    KeyDown(code);
    KeyUp(code, hold);
    // Running 0.005 s past the hold makes sure the release event has been handled.
    Run(hold + 0.005);  // the release has happened, whether or not the key said anything
    RunUntilQuiet();
}

bool IsEffectName(const std::string& name) {
    static const char* kEffects[] = {
        "3dball", "Bonus", "zeru launched", "Bounce", "Crash", "shrink", "grow", "opponentpaddleslide",
        "paddleslide", "PaddleLeft", "PaddleRight", "spring", "krushing zeru", "Zeru", "Rebound", "paddle",
        "background", "Shatter", "hit1", "hit2", "hit3", "hit4", "layer1", "layer2", "layer3", "layer4",
        "layer5", "layer6", "layer7", "layer8", "Bonk1", "Bonk2", "Bonk3", "Bonk4", "Bonk5", "Bonk6",
        "Bonk7", "Bonk8", "Bonk9"};
    for (const char* e : kEffects)
        if (::strcasecmp(e, name.c_str()) == 0) return true;
    return false;
}

std::vector<std::string> SimGame::ClipsSpoken(size_t from) const {
    std::vector<std::string> out;
    const auto& es = sys.log.entries;
    for (size_t i = from; i < es.size(); ++i)
        if (es[i].op == sim::Heard::Play && !IsEffectName(es[i].name)) out.push_back(es[i].name);
    return out;
}

std::vector<std::string> SimGame::SpokenTexts(size_t from) const {
    std::vector<std::string> out;
    const auto& es = sys.log.entries;
    for (size_t i = from; i < es.size(); ++i)
        if (es[i].op == sim::Heard::Speak) out.push_back(es[i].name);
    return out;
}

std::vector<sim::Heard> SimGame::Plays(const std::string& name, size_t from) const {
    std::vector<sim::Heard> out;
    const auto& es = sys.log.entries;
    for (size_t i = from; i < es.size(); ++i)
        if (es[i].op == sim::Heard::Play && ::strcasecmp(es[i].name.c_str(), name.c_str()) == 0)
            out.push_back(es[i]);
    return out;
}

}  // namespace kz::test
