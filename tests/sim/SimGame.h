// A game on the simulated backend, started and at the menu, and what a test does with it: press
// keys, move the mouse, let time pass, then ask what the player heard and what the state is.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/MainForm.h"
#include "game/Game.h"
#include "platform/sim/Sim.h"

namespace kz::test {

// DirectInput key codes the tests press.
namespace Key {
constexpr uint8_t Escape = 0x01, Digit1 = 0x02, Digit4 = 0x05, Digit5 = 0x06, Digit9 = 0x0A, Tab = 0x0F,
                  Q = 0x10, W = 0x11, T = 0x14, LeftCtrl = 0x1D, A = 0x1E, S = 0x1F, G = 0x22,
                  LeftShift = 0x2A, Z = 0x2C, N = 0x31, RightShift = 0x36, Space = 0x39,
                  RightCtrl = 0x9D, Home = 0xC7, PageUp = 0xC9, End = 0xCF, PageDown = 0xD1,
                  Insert = 0xD2, Delete = 0xD3;
constexpr uint8_t Digit(int n) { return static_cast<uint8_t>(0x01 + n); }
}  // namespace Key

// The folder of generated sounds, and a copy of it with some files left out or replaced.
std::string GeneratedProgramDir();
class SoundsFolder {
public:
    // Links every generated sound except `omit` into a fresh folder's sounds/.
    explicit SoundsFolder(std::initializer_list<std::string> omit = {});
    ~SoundsFolder();
    // Replaces one file with the given bytes.
    void Write(const std::string& name, const std::string& bytes);
    std::string ProgramDir() const { return root_.string(); }

private:
    std::filesystem::path root_;
};

class SimGame {
public:
    // Starts the program on the generated sounds (or `programDir`) and runs start-up.
    explicit SimGame(std::string programDir = GeneratedProgramDir(), bool start = true,
                     uint32_t seed = 12345);
    void Start();  // Form_Load, for a test that configured the system first

    sim::SimSystem sys;
    Game g;
    Player player{g};
    bool ended = false;
    int exitStatus = -1;

    // Player actions, starting now; none of them lets time pass.
    void KeyDown(uint8_t code, double delay = 0) { sys.Key(delay, code, true); }
    void KeyUp(uint8_t code, double delay = 0) { sys.Key(delay, code, false); }
    // Presses and releases a key (held for `hold` seconds), then runs until speech is over.
    void Press(uint8_t code, double hold = 0.05);
    void Mouse(int32_t dx, int32_t dy, double delay = 0) { sys.MouseMove(delay, dx, dy); }

    // Lets virtual time pass; a program end is recorded, not thrown.
    void Run(double seconds);
    // Runs until no clip is playing and the voice is silent (at most `limit` seconds).
    void RunUntilQuiet(double limit = 60);

    // What was heard, in order: clip names spoken (files that are not effects).
    std::vector<std::string> ClipsSpoken(size_t from = 0) const;
    std::vector<std::string> SpokenTexts(size_t from = 0) const;  // through the voice
    std::vector<sim::Heard> Plays(const std::string& name, size_t from = 0) const;
    size_t Mark() const { return sys.log.entries.size(); }
    bool ClipPlaying();
};

bool IsEffectName(const std::string& name);

}  // namespace kz::test
