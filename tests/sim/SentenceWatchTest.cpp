// A synchronous sentence of the voice serves none of the game's events, but the player can still
// cut it with Escape or end the program with a close.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/sim/SimGame.h"

namespace kz::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const char* const kRefusal = "Use your ears man!  I don't really feel like describing the locations of";

// A game of type 3 with its ball at rest, so that only what the test does is heard.
void StartQuietGame(SimGame& game) {
    game.Press(Key::S);
    game.Press(Key::Digit(3));
    for (TimerId t : {RightTimer, LeftTimer, ToTimer, FroTimer}) game.g.SetInterval(t, 0);
    game.RunUntilQuiet();
}

std::vector<sim::Heard> Hushes(const SimGame& game, size_t from) {
    std::vector<sim::Heard> out;
    for (size_t i = from; i < game.sys.log.entries.size(); ++i)
        if (game.sys.log.entries[i].op == sim::Heard::Hush) out.push_back(game.sys.log.entries[i]);
    return out;
}

struct CutCase {
    const char* what;
    uint8_t key;
    int32_t blocksBroken;
    double escapeAfter;                  // seconds after the status key
    std::vector<std::string> spoken;     // what the voice began to say
};

TEST(SentenceWatch, EscapeSilencesTheVoiceAtOnceAndDropsTheRestOfThatStatus) {
    const CutCase cases[] = {
        {"Home, in its first sentence", Key::Home, 99, 1.0, {kRefusal}},
        {"Home, in its second", Key::Home, 99, 4.5, {kRefusal, "29"}},
        {"Insert, in its third", Key::Insert, 37, 1.2, {"37", "blocks broken", "91"}},
    };
    SimGame game;
    StartQuietGame(game);
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.what);
        game.g.BlocksBroken = c.blocksBroken;
        size_t mark = game.Mark();
        double pressed = game.sys.Now();
        game.KeyDown(c.key);
        game.KeyUp(c.key, 0.05);
        game.KeyDown(Key::Escape, c.escapeAfter);
        game.KeyUp(Key::Escape, c.escapeAfter + 0.05);
        game.Run(8);
        EXPECT_THAT(game.SpokenTexts(mark), testing::ElementsAreArray(c.spoken));
        auto hushes = Hushes(game, mark);
        ASSERT_EQ(hushes.size(), 1u);
        EXPECT_EQ(hushes[0].name, c.spoken.back());
        EXPECT_NEAR(hushes[0].time - pressed, c.escapeAfter, 0.002) << "silent within the wait's step";
        EXPECT_FALSE(game.sys.VoiceBusy());
        EXPECT_FALSE(game.ended);
    }
    // The next status is spoken whole: the cut lasted only as long as the procedure it cut.
    size_t mark = game.Mark();
    game.Press(Key::Insert);
    EXPECT_THAT(game.SpokenTexts(mark), ElementsAre("37", "blocks broken", "91", "blocks left"));
    EXPECT_THAT(Hushes(game, mark), IsEmpty());
}

TEST(SentenceWatch, OtherInputWaitsForTheSentenceToEnd) {
    SimGame game;
    StartQuietGame(game);
    game.g.BlocksBroken = 99;
    size_t mark = game.Mark();
    double pressed = game.sys.Now();
    game.KeyDown(Key::Home);
    game.KeyUp(Key::Home, 0.05);
    // Held down past the sentences (the game reads the keyboard's state, not its presses).
    game.KeyDown(Key::PageUp, 1.0);
    game.KeyUp(Key::PageUp, 8.0);
    game.Run(10);
    EXPECT_THAT(game.SpokenTexts(mark), ElementsAre(kRefusal, "29", "blocks!  Get real DUDE!"));
    auto level = game.Plays("level", mark);
    ASSERT_EQ(level.size(), 1u);
    double sentencesEnd = pressed + 3 * 0.1 + 0.06 * (71 + 2 + 23);
    EXPECT_GE(level[0].time, sentencesEnd - 0.02);
    EXPECT_THAT(Hushes(game, mark), IsEmpty());
}

TEST(SentenceWatch, ACloseMidSentenceEndsTheProgramAtOnce) {
    SimGame game;
    StartQuietGame(game);
    game.g.BlocksBroken = 99;
    size_t mark = game.Mark();
    double pressed = game.sys.Now();
    game.KeyDown(Key::Home);
    game.sys.CloseWindow(0.5);
    game.Run(10);
    EXPECT_TRUE(game.ended);
    EXPECT_EQ(game.exitStatus, 0);
    EXPECT_NEAR(game.sys.Now() - pressed, 0.5, 0.002);
    EXPECT_THAT(game.SpokenTexts(mark), ElementsAre(kRefusal));
}

}  // namespace
}  // namespace kz::test
