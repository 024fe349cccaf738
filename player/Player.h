// What we add for players beyond the game's own rules, on keys the game leaves unused: pause and
// resume (P or the Pause key), spoken help (F1) and the best score said at game over. It wraps the
// game's handlers; the game never calls it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/Game.h"

namespace kz {

namespace playerkey {
constexpr uint8_t P = 0x19, F1 = 0x3B, Pause = 0xC5;  // DirectInput key codes
}

class Player {
public:
    explicit Player(Game& g) : g_(g) {}

    // Runs before the game's own input run: F1 speaks the help; P or Pause, pressed in play and
    // outside an announcement, pauses the game there and then, and returns once it is resumed.
    void BeforeInput();
    // The game's input run and window key-downs are skipped while paused.
    bool Paused() const { return paused_; }
    // Keeps best scores in `folder` (empty: none kept) and says them at game over.
    void KeepBestScores(std::string folder);

    // The help for where the player is now, sentence by sentence.
    std::vector<std::string> HelpSentences() const;

private:
    bool CanPause() const;
    void RunPaused();
    void SpeakHelp();
    // Keys that went down since the last snapshot this class took.
    std::array<bool, 256> NewlyDown();

    Game& g_;
    bool paused_ = false;
    std::array<uint8_t, 256> keys_{};
};

}  // namespace kz
