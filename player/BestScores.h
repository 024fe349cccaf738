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
        std::optional<int32_t> previous;  // the best before this game, if there was one
        bool newBest = false;             // this game's score is above it (or the first of its kind)
    };

    // Records one finished game's score (style: true for the launch style; gameType 1..9). Problems
    // (an unreadable, corrupt or unwritable file) are told in one line on stderr each and never
    // thrown: the outcome then says what could be learnt.
    Outcome Record(bool launchStyle, int32_t gameType, int32_t score);

    std::string FilePath() const { return folder_ + "/" + kFileName; }

private:
    std::string folder_;
};

// What the voice says at game over about the best score.
std::string BestScoreSentence(const BestScores::Outcome& outcome);

}  // namespace kz
