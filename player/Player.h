// What we add for players beyond the game's own rules, on keys the game leaves unused: pause and
// resume (P or the Pause key), spoken help (F1) and the best score said at game over. It wraps the
// game's handlers; the game never calls it.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/Game.h"
#include "player/BestScores.h"

namespace kz {

namespace playerkey {
constexpr uint8_t P = 0x19, F1 = 0x3B, Pause = 0xC5;  // DirectInput key codes
}

class Player {
public:
    explicit Player(Game& g) : g_(g) {}
    // Waits a moment for a best score still being saved, never longer.
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Every key press, in order, as the window reports it; served by the next BeforeInput.
    void KeyPressed(uint8_t code) { pressed_.push_back(code); }
    // Runs before the game's own input run: F1 speaks the help (when an announcement is on, once it
    // ends); P or Pause, pressed in play and outside an announcement, pauses the game there and
    // then, and returns once it is resumed.
    void BeforeInput();
    // After each of the game's handlers: a help asked for during an announcement that has now
    // ended is given.
    void AfterHandler();
    // The game's input run and window key-downs are skipped while paused.
    bool Paused() const { return paused_; }
    // Keeps best scores in `folder` (empty: none kept): recorded the moment the last ball is lost,
    // said after the game-over sequence.
    void KeepBestScores(std::string folder);

    // The help for where the player is now, sentence by sentence.
    std::vector<std::string> HelpSentences() const;

    struct PendingScore;  // a score being recorded off the game's thread

private:
    bool Announcing() const;
    bool CanPause() const;
    void RunPaused();
    void SpeakHelp();
    // Speaks one sentence; a voice that fails loses the sentence only (one line on stderr). False
    // when it failed.
    bool Say(const std::string& text, int32_t flags);
    void RecordBestScore();
    // The recorded outcome, waiting for it a moment at most; none when it is not there by then.
    std::optional<BestScores::Outcome> WaitForScore();
    void SayBestScore();

    Game& g_;
    bool paused_ = false;
    bool resumeAsked_ = false;  // P during an announcement made in the pause: resume after it
    bool helpPending_ = false;  // F1 during an announcement: help after it
    std::deque<uint8_t> pressed_;
    std::string scoresFolder_;
    std::shared_ptr<PendingScore> score_;
};

}  // namespace kz
