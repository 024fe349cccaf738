// One whole game, played: the classic style at game type 9, every ball stroked toward the player
// so that it goes out through the hole, until the last one is lost and the program ends.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/sim/SimGame.h"

namespace kz::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// What SayNumber says for `n`, heard in a game of its own.
std::vector<std::string> ClipsOfNumber(int32_t n) {
    SimGame other;
    size_t mark = other.Mark();
    SayNumber(other.g, n);
    return other.ClipsSpoken(mark);
}

// Brings the paddle onto the waiting ball and strokes it toward the player and a little sideways,
// back toward the middle of the hole's right half; then the hand rests, so no further stroke.
// The paddle moves 4 units per mickey on each axis. Depth speed 120 from -1000 or -500 makes the
// ball's last step before the wall start inside -200 (-160, -140), so the hole takes it; a ball
// whose last step starts at -200 or farther rebounds.
void StrokeIntoTheHole(SimGame& game) {
    Game& g = game.g;
    int32_t pan = g.ZeruSound->GetPan(), volume = g.ZeruSound->GetVolume();
    int32_t paddlePan = g.PaddleSlideSound->GetPan(), paddleVolume = g.PaddleSlideSound->GetVolume();
    game.Mouse((pan - paddlePan) / 4, (volume - paddleVolume) / 4);
    game.Mouse(pan > 250 ? -2 : 2, 12);  // side speed 20, depth speed 120, toward the player
    game.Mouse(1, 1, 0.1);               // motions of 1 read as 0: the paddle strikes no more
}

TEST(WholeGame, ClassicGameEndsWhenTheLastBallGoesThroughTheHole) {
    SimGame game;
    game.Press(Key::S);
    game.Press(Key::Digit9);
    Game& g = game.g;
    ASSERT_EQ(g.BallsLeft, 5);
    ASSERT_EQ(g.HoleHalfWidth, 450);
    // The drawn spots could lie on the ball's path; this game is about the hole.
    g.GrowSpotDepth = 9000;
    g.BonusSpotDepth = 9000;

    size_t mark = game.Mark();
    for (int ball = 5; ball >= 1 && !game.ended; --ball) {
        SCOPED_TRACE("ball " + std::to_string(6 - ball));
        StrokeIntoTheHole(game);
        game.Run(1.0);  // a loss holds its timer until its announcements are over
        game.RunUntilQuiet();
        if (ball > 1) {
            ASSERT_EQ(g.BallsLeft, ball - 1);
            EXPECT_EQ(g.DepthSpeed, 0) << "the next ball waits where the last one was lost";
            EXPECT_EQ(g.ZeruSound->GetVolume(), -500);
        }
    }

    ASSERT_TRUE(game.ended);
    EXPECT_EQ(game.exitStatus, 0);
    EXPECT_EQ(g.BallsLeft, 0);
    EXPECT_GT(g.BlocksBroken, 0) << "the strokes broke blocks on the way";
    EXPECT_GT(g.Score, 0);

    std::vector<std::string> expected = {"youhave", "4", "Left", "youhave", "3", "Left",
                                         "youhave", "2", "Left", "1zeru", "noballs", "youhave"};
    for (const std::string& clip : ClipsOfNumber(g.Score)) expected.push_back(clip);
    expected.push_back("points");
    EXPECT_THAT(game.ClipsSpoken(mark), ElementsAreArray(expected));
    EXPECT_THAT(game.SpokenTexts(mark),
                ElementsAre("You left", std::to_string(128 - g.BlocksBroken), "blocks on the table."));
    EXPECT_EQ(game.Plays("Crash", mark).size(), 5u);
    EXPECT_EQ(g.AtMenu, kTrue);
}

}  // namespace
}  // namespace kz::test
