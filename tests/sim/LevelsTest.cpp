// Level changes: the wall comes back harder, its tones sweep in again, the new level and the
// balls left are announced, a running speed bonus ends without a word, and the ball waits.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/sim/SimGame.h"

namespace kz::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAreArray;
using ::testing::Not;

constexpr TimerId kMotionTimers[] = {RightTimer, LeftTimer, ToTimer, FroTimer};

void StartPlaying(SimGame& game, bool launchStyle, int gameType) {
    game.Press(launchStyle ? Key::W : Key::S);
    game.Press(Key::Digit(gameType));
}

// Motion timers that never fire: the ball stays where the test puts it, and the enabled flags
// still tell its direction.
void FreezeBall(SimGame& game) {
    for (TimerId t : kMotionTimers) game.g.SetInterval(t, 0);
}

void SetAllBlocks(Game& g, Flag standing, int32_t hardness) {
    for (int l = 1; l <= 8; ++l)
        for (int c = 1; c <= 16; ++c) {
            g.Blocks(l, c) = standing;
            g.BlockHardness(l, c) = hardness;
        }
}

int CountBlocks(const Game& g, Flag standing, int32_t hardness) {
    int n = 0;
    for (int l = 1; l <= 8; ++l)
        for (int c = 1; c <= 16; ++c) n += g.Blocks(l, c) == standing && g.BlockHardness(l, c) == hardness;
    return n;
}

std::vector<std::string> LevelChangeSpeech(int level, int balls, bool launchStyle) {
    std::vector<std::string> clips = {"level", std::to_string(level), std::to_string(balls), "left"};
    if (launchStyle) clips.push_back("launch");
    return clips;
}

struct LevelChangeCase {
    bool launchStyle;
    bool speedBonusRunning;
};

TEST(NextLevel, RebuildsTheWallHarderAnnouncesTheLevelAndParksTheBall) {
    const LevelChangeCase cases[] = {{true, false}, {false, false}, {true, true}, {false, true}};
    for (const LevelChangeCase& c : cases) {
        SCOPED_TRACE(std::string(c.launchStyle ? "launch" : "classic") + (c.speedBonusRunning ? ", speed bonus" : ""));
        SimGame game;
        StartPlaying(game, c.launchStyle, 3);  // damping 2 x 1 x 3 + 5 = 11, paddle 497 / 5
        FreezeBall(game);
        Game& g = game.g;
        ASSERT_EQ(g.BounceDamping, 11);
        g.SideSpeed = 300;
        g.DepthSpeed = 120;
        if (c.speedBonusRunning) GrantSpeedBonus(g);  // damping 100, 11 saved

        // The level played out: every block down, the paddle grown, the closing bonus taken.
        SetAllBlocks(g, kFalse, 0);
        g.BlocksBroken = 128;
        g.PaddleWidth = 300;
        g.PaddleDepth = 300;
        g.ClosingActive = kTrue;
        g.SideSpeed = 250;
        g.DepthSpeed = 90;
        g.ZeruSound->SetPan(-1234);
        g.ZeruSound->SetVolume(-2345);
        g.ZeruSound->SetFrequency(70000);
        bool motion[4];
        for (int i = 0; i < 4; ++i) motion[i] = g.Enabled(kMotionTimers[i]);

        int levelSeenByAHandler = 0;
        game.sys.At(0.1, [&] { levelSeenByAHandler = g.Level; });  // due in the middle of the sweep
        size_t mark = game.Mark();
        double t0 = game.sys.Now();
        NextLevel(g);

        EXPECT_THAT(game.ClipsSpoken(mark), ElementsAreArray(LevelChangeSpeech(2, 6, c.launchStyle)));
        EXPECT_EQ(levelSeenByAHandler, 2) << "nothing runs until the sweep is over";
        EXPECT_EQ(g.Level, 2);
        EXPECT_EQ(g.BallsLeft, 6);
        EXPECT_EQ(g.BlocksBroken, 0);
        EXPECT_EQ(CountBlocks(g, kTrue, 2), 128) << "all standing, two bonks each";
        EXPECT_EQ(g.BounceDamping, 12) << "one more than before the speed bonus, if it ran";
        EXPECT_EQ(g.ClosingActive, kFalse);
        EXPECT_EQ(g.SpeedLimitOff, kFalse);
        EXPECT_EQ(g.SideSpeed, 0);
        EXPECT_EQ(g.DepthSpeed, 0);
        EXPECT_EQ(g.PaddleDepth, 99.4);
        EXPECT_EQ(g.PaddleWidth, 99);
        EXPECT_EQ(g.ZeruSound->GetPan(), c.launchStyle ? 8000 : 0);
        EXPECT_EQ(g.ZeruSound->GetVolume(), c.launchStyle ? 0 : -300);
        EXPECT_EQ(g.ZeruSound->GetFrequency(), 10000);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(g.Enabled(kMotionTimers[i]), motion[i]) << "motion timer " << i;
        EXPECT_FALSE(g.Enabled(BonusSpeedTimer));
        EXPECT_EQ(g.BonusSound->GetStatus(), platform::SoundBuffer::kStopped);
        EXPECT_EQ(g.BackgroundSound->GetStatus(), platform::SoundBuffer::kLooping);

        // The sweep: each column's front tone starts left to right, once per layer step of 25 ms,
        // every layer of the column given its pan and the quieter volume.
        auto fronts = game.Plays("layer1", mark);
        EXPECT_EQ(fronts.size(), 128u);
        for (size_t i = 0; i < fronts.size(); ++i) {
            EXPECT_EQ(fronts[i].pan, -3750 + 500 * static_cast<int>(i / 8)) << "step " << i;
            EXPECT_NEAR(fronts[i].time - t0, 0.025 * i, 0.001) << "step " << i;
        }
        EXPECT_NEAR(game.Plays("level", mark).at(0).time - t0, 3.2, 0.003);
        for (int l = 1; l <= 8; ++l)
            for (int col = 1; col <= 16; ++col) {
                EXPECT_EQ(g.LayerSounds(l, col)->GetPan(), -3750 + 500 * (col - 1));
                EXPECT_EQ(g.LayerSounds(l, col)->GetVolume(), -2000);
            }

        // A speed bonus cut short by the level change never ends a second time.
        game.Run(6);
        EXPECT_THAT(game.ClipsSpoken(mark), Not(Contains("nospeed")));
        EXPECT_EQ(g.SideSpeed, 0);
        EXPECT_EQ(g.DepthSpeed, 0);
        EXPECT_EQ(g.BounceDamping, 12);
    }
}

TEST(NextLevel, TheBallBreakingTheLastBlockStartsLevelTwoWithBlocksOfHardnessTwo) {
    SimGame game;
    StartPlaying(game, true, 2);
    Game& g = game.g;
    // Every block broken but layer 3, column 9 (pan 250); the ball on its way there.
    SetAllBlocks(g, kFalse, 0);
    g.Blocks(3, 9) = kTrue;
    g.BlocksBroken = 127;
    g.GrowSpotX = -3000;  // both spots off the ball's path
    g.BonusSpotX = -3000;
    g.ZeruSound->SetPan(250);
    g.ZeruSound->SetVolume(-1000);
    g.ZeruX = 250;
    g.ZeruDepth = -1000;
    g.SideSpeed = 1;
    g.DepthSpeed = 20;
    g.Enable(RightTimer, true);
    g.Enable(LeftTimer, false);
    g.Enable(FroTimer, true);
    g.Enable(ToTimer, false);
    const int32_t score = g.Score;

    size_t mark = game.Mark();
    for (int i = 0; i < 100 && g.Level == 1; ++i) game.Run(0.1);
    game.RunUntilQuiet();
    ASSERT_EQ(g.Level, 2);
    auto shatters = game.Plays("Shatter", mark);
    ASSERT_GE(shatters.size(), 1u);
    EXPECT_LT(shatters[0].time, game.Plays("level", mark).at(0).time);
    EXPECT_GE(g.Score - score, 4000 + 1100) << "the block lies beyond volume -1100";
    EXPECT_THAT(game.ClipsSpoken(mark), ElementsAreArray(LevelChangeSpeech(2, 6, true)));

    // The ball rests at pan 0 through the announcement while the motion timers tick: the new wall
    // stands whole, already at its new hardness, and nothing of it breaks before play.
    EXPECT_EQ(shatters.size(), 1u);

    // Then the ball waits parked for the launch.
    game.Run(2);
    EXPECT_EQ(g.ZeruSound->GetPan(), 8000);
    EXPECT_EQ(g.ZeruSound->GetVolume(), 0);
    EXPECT_EQ(g.SideSpeed, 0);
    EXPECT_EQ(g.DepthSpeed, 0);
    EXPECT_EQ(g.BlocksBroken, 0);
    EXPECT_EQ(CountBlocks(g, kTrue, 2), 128);

    // A block of level 2 sounds its bonk twice and breaks at the third strike.
    FreezeBall(game);
    g.ZeruSound->SetPan(250);
    g.ZeruX = 250;
    g.ZeruDepth = -300;
    mark = game.Mark();
    for (const char* heard : {"Bonk2", "Bonk1", "Shatter"}) {
        size_t strike = game.Mark();
        g.LayerIndex = 1;
        CheckBlockHit(g);
        EXPECT_EQ(game.Plays(heard, strike).size(), 1u) << heard;
    }
    EXPECT_EQ(g.Blocks(1, 9), kFalse);
    EXPECT_EQ(g.BlocksBroken, 1);
}

// Classic style, the level changed: the ball waits at pan 0. A stroke on it that sends it straight
// away (5, T, G, H, N) or aslant (6, B) sets no spring off until the ball itself is in a spring zone.
TEST(NextLevel, ClassicStrokesAfterALevelChangeSetNoSpringOffAwayFromTheSideWalls) {
    const uint8_t keys[] = {0x06, 0x14, 0x22, 0x23, 0x31, 0x07, 0x30};  // 5 T G H N 6 B
    for (uint8_t key : keys) {
        SCOPED_TRACE("key code " + std::to_string(key));
        SimGame game;
        StartPlaying(game, false, 3);
        Game& g = game.g;
        g.GrowSpotDepth = 9000;  // both spots off the court
        g.BonusSpotDepth = 9000;
        SetAllBlocks(g, kFalse, 0);
        g.BlocksBroken = 128;
        NextLevel(g);
        game.RunUntilQuiet();
        ASSERT_EQ(g.ZeruSound->GetPan(), 0);
        EXPECT_EQ(g.ZeruX, 0) << "the copy follows the waiting ball";
        size_t mark = game.Mark();
        game.Press(key);
        EXPECT_GT(g.DepthSpeed, 0) << "the stroke sent the ball";
        game.Run(4);
        const auto& log = game.sys.log.entries;
        int32_t ballPan = 0;
        for (size_t i = mark; i < log.size(); ++i) {
            if (log[i].name == "Zeru") ballPan = log[i].pan;
            if (log[i].op != sim::Heard::Play || log[i].name != "spring") continue;
            EXPECT_GE(std::abs(log[i].pan), 3900) << "at " << log[i].time;
            EXPECT_GE(std::abs(ballPan), 3899) << "the ball is in the spring's zone, at " << log[i].time;
        }
    }
}

// One rule for a weak launch at every parking: at a game's start as after a level change, the ball
// launched too weakly to reach the court comes back and is lost through the hole.
TEST(NextLevel, AWeakLaunchIsLostAfterALevelChangeAsAtTheStart) {
    for (bool levelChanged : {false, true}) {
        SCOPED_TRACE(levelChanged ? "after a level change" : "at the start");
        SimGame game;
        StartPlaying(game, true, 5);
        Game& g = game.g;
        g.GrowSpotDepth = 9000;
        g.BonusSpotDepth = 9000;
        if (levelChanged) {
            SetAllBlocks(g, kFalse, 0);
            g.BlocksBroken = 128;
            NextLevel(g);
            game.RunUntilQuiet();
        }
        const int32_t balls = g.BallsLeft;
        size_t mark = game.Mark();
        for (int i = 0; i < 4; ++i) game.sys.WindowKeyDown(0.01 * i, 40);  // wound up a little
        game.sys.WindowKeyDown(0.1, 38);
        game.Run(8);
        EXPECT_EQ(game.Plays("Crash", mark).size(), 1u);
        EXPECT_EQ(g.BallsLeft, balls - 1);
    }
}

// The last block broken with either depth timer running, a normal and a mega-grown paddle, at the
// wall's left end, its middle and its right end: the level changes, and until the player launches
// (launch style) or strikes (classic style) no ball is lost and the new wall stands whole.
TEST(NextLevel, NoBallIsLostAndNoBlockBreaksBeforeTheNextLaunchOrStrike) {
    struct Row {
        bool launchStyle, toward;
        int32_t paddleWidth;
        int column;
    };
    std::vector<Row> rows;
    for (bool launchStyle : {true, false})
        for (bool toward : {true, false})
            for (int32_t paddleWidth : {100, 300})
                for (int column : {1, 8, 16}) rows.push_back({launchStyle, toward, paddleWidth, column});
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.launchStyle ? "launch" : "classic") + (r.toward ? ", ToTimer" : ", FroTimer") +
                     ", paddle " + std::to_string(r.paddleWidth) + ", column " + std::to_string(r.column));
        SimGame game;
        StartPlaying(game, r.launchStyle, 9);  // the widest hole: 450 either side of the middle
        Game& g = game.g;
        g.GrowSpotDepth = 9000;  // both spots off the court
        g.BonusSpotDepth = 9000;
        SetAllBlocks(g, kFalse, 0);
        g.Blocks(4, r.column) = kTrue;  // layer 4 lies around volume -1750
        g.BlocksBroken = 127;
        g.PaddleWidth = r.paddleWidth;
        g.PaddleDepth = r.paddleWidth;
        const int32_t pan = -3750 + 500 * (r.column - 1);
        // Coming from the far side of the block toward the player, or from the near side away.
        const int32_t volume = r.toward ? -2600 : -900;
        g.ZeruSound->SetPan(pan);
        g.ZeruSound->SetVolume(volume);
        g.ZeruX = pan;
        g.ZeruDepth = volume;
        g.SideSpeed = 1;
        g.DepthSpeed = 30;
        g.Enable(RightTimer, true);
        g.Enable(LeftTimer, false);
        g.Enable(FroTimer, !r.toward);
        g.Enable(ToTimer, r.toward);

        size_t mark = game.Mark();
        for (int i = 0; i < 100 && g.Level == 1; ++i) game.Run(0.1);
        ASSERT_EQ(g.Level, 2);
        game.RunUntilQuiet();
        game.Run(3);  // the motion timers tick on while the ball waits
        EXPECT_THAT(game.ClipsSpoken(mark), ElementsAreArray(LevelChangeSpeech(2, 6, r.launchStyle)));
        EXPECT_EQ(g.BallsLeft, 6);
        EXPECT_TRUE(game.Plays("Crash", mark).empty()) << "a ball was lost";
        EXPECT_EQ(game.Plays("Shatter", mark).size(), 1u) << "only the last block of level 1 breaks";
        for (int h = 1; h <= 9; ++h) EXPECT_TRUE(game.Plays("Bonk" + std::to_string(h), mark).empty()) << h;
        EXPECT_EQ(g.BlocksBroken, 0);
        EXPECT_EQ(CountBlocks(g, kTrue, 2), 128);
        EXPECT_EQ(g.SideSpeed, 0);
        EXPECT_EQ(g.DepthSpeed, 0);
        EXPECT_EQ(g.ZeruSound->GetPan(), r.launchStyle ? 8000 : 0);

        if (r.launchStyle) {
            // The launch still works from there: wound up with Down, launched with Up, swept in.
            for (int i = 0; i < 12; ++i) game.sys.WindowKeyDown(0.01 * i, 40);
            game.sys.WindowKeyDown(0.2, 38);
            game.Run(1.5);
            EXPECT_LT(g.ZeruSound->GetPan(), 4000) << "the launched ball is in the court";
            EXPECT_EQ(g.BallsLeft, 6);
        }
    }
}

}  // namespace
}  // namespace kz::test
