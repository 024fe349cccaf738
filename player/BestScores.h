// The best score of every play style and game type, kept in one small text file in the player's
// data folder. A crash or a power cut leaves the old file or the new one, never a broken one; a file
// that cannot be read is set aside and never stops the game; two copies of the game ending at once
// both keep their scores.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kz {

class BestScores {
public:
    static constexpr const char* kFileName = "best-scores.txt";

    explicit BestScores(std::string folder) : folder_(std::move(folder)) {}

    struct Outcome {
        bool known = false;               // the file could be read (or there was none yet)
        std::optional<int32_t> previous;  // the best before this game, if there was one
        bool newBest = false;             // this game's score is above it (or the first of its kind)
        bool saved = false;               // the new best is on the disk
    };

    // Records one finished game's score (style: true for the launch style; gameType 1..9). Problems
    // are told in one line on stderr each and never thrown: the outcome then says what could be
    // learnt. A file that is there but cannot be read now (no permission, an I/O error) is left
    // alone and nothing is known; one that is not a regular file or does not parse is set aside.
    // Blocks on the lock while another copy of the game records: call it off the game's thread.
    Outcome Record(bool launchStyle, int32_t gameType, int32_t score);

    std::string FilePath() const { return folder_ + "/" + kFileName; }

private:
    std::string folder_;
};

// What the voice says at game over about the best score; empty when nothing sure can be said.
std::string BestScoreSentence(const BestScores::Outcome& outcome);

}  // namespace kz
