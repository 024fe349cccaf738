// The game start as the player hears it (the announcement, the column tones sweeping in from the
// left, the ball put into play) and the wall of blocks: which columns a ball strikes, a hard block
// bonked down to its shatter, and how a bonk turns the ball.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>
#include <string>
#include <vector>

#include "tests/sim/SimGame.h"

namespace kz::test {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

int32_t ColumnPan(int column) { return -3750 + 500 * (column - 1); }

// The player picks the classic style and a game type at the menu.
void StartClassicGame(SimGame& game, int type = 1) {
    game.Press(Key::S);
    game.Press(Key::Digit(type));
}

// Puts the ball over the wall for a direct strike: ZeruX and the pan at `x`, ZeruDepth and the
// volume at `depth`, the layer to strike in LayerIndex.
void Aim(Game& g, int32_t layer, int32_t x, int32_t depth) {
    g.LayerIndex = layer;
    g.ZeruX = x;
    g.ZeruSound->SetPan(x);
    g.ZeruDepth = depth;
    g.ZeruSound->SetVolume(depth);
}

// ---------------------------------------------------------------------------------------------
// Game start

struct StartCase {
    uint8_t styleKey;
    int type;
    std::vector<std::string> clips;  // from the digit key on
    int32_t holeHalfWidth, damping;
    double paddleDepth;
    int32_t paddleWidth, bonusIntervalMs;
    int32_t ballPan, ballVolume;  // the ball was at pan -1234 at the menu
};

TEST(GameStart, SetsUpLevelOneForTheChosenType) {
    const StartCase cases[] = {
        {Key::S, 1, {"playing", "1", "luck"}, 50, 7, 99.8, 100, 3998, -1234, -1000},
        {Key::W, 9, {"playing", "9", "luck", "launch"}, 450, 23, 98.2, 98, 3990, 8000, 0},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        SimGame game;
        Game& g = game.g;
        g.ZeruSound->SetPan(-1234);
        g.Score = 4321;  // a start leaves the score alone
        game.Press(c.styleKey);
        size_t mark = game.Mark();
        game.Press(Key::Digit(c.type));

        EXPECT_THAT(game.ClipsSpoken(mark), ElementsAreArray(c.clips));
        EXPECT_EQ(g.AtMenu, kFalse);
        EXPECT_EQ(g.GameType, c.type);
        EXPECT_EQ(g.ChosenGameType, c.type);
        EXPECT_EQ(g.Level, 1);
        EXPECT_EQ(g.BallsLeft, 5);
        EXPECT_EQ(g.BlocksBroken, 0);
        EXPECT_EQ(g.Score, 4321);
        EXPECT_EQ(g.HoleHalfWidth, c.holeHalfWidth);
        EXPECT_EQ(g.BounceDamping, c.damping);
        EXPECT_DOUBLE_EQ(g.PaddleDepth, c.paddleDepth);
        EXPECT_EQ(g.PaddleWidth, c.paddleWidth);
        EXPECT_EQ(g.WindUpLimit, 180000);
        EXPECT_EQ(g.SideSpeed, 0);
        EXPECT_EQ(g.DepthSpeed, 0);
        for (Flag f : {g.PointBonusActive, g.PaddleSticky, g.ClosingActive, g.SpeedLimitOff}) EXPECT_EQ(f, kFalse);

        for (int layer = 1; layer <= 8; ++layer)
            for (int column = 1; column <= 16; ++column) {
                EXPECT_EQ(g.Blocks(layer, column), kTrue) << layer << "," << column;
                EXPECT_EQ(g.BlockHardness(layer, column), 0) << layer << "," << column;
            }

        auto& win = game.sys.Win();
        for (TimerId t : {RightTimer, LeftTimer, ToTimer, FroTimer}) EXPECT_EQ(win.GetTimerInterval(t), 1);
        EXPECT_EQ(win.GetTimerInterval(StopLayerSoundsTimer), 100);
        EXPECT_EQ(win.GetTimerInterval(BonusSpeedTimer), c.bonusIntervalMs);
        EXPECT_EQ(win.GetTimerInterval(StickyPaddleTimer), c.bonusIntervalMs);
        EXPECT_TRUE(g.Enabled(StopLayerSoundsTimer));
        EXPECT_FALSE(g.Enabled(BonusSpeedTimer));
        EXPECT_FALSE(g.Enabled(StickyPaddleTimer));
        EXPECT_TRUE(g.Enabled(FroTimer)) << "the ball starts away from the player";
        EXPECT_FALSE(g.Enabled(ToTimer));
        if (c.styleKey == Key::S) {
            // A parked ball (launch style) meets the right wall on its first tick; this one has not moved.
            EXPECT_TRUE(g.Enabled(RightTimer));
            EXPECT_FALSE(g.Enabled(LeftTimer));
        }

        constexpr int32_t kLooping = platform::SoundBuffer::kLooping;
        EXPECT_EQ(g.ZeruSound->GetPan(), c.ballPan);
        EXPECT_EQ(g.ZeruSound->GetVolume(), c.ballVolume);
        EXPECT_EQ(g.ZeruSound->GetFrequency(), 10000);
        EXPECT_EQ(g.ZeruSound->GetStatus(), kLooping);
        EXPECT_EQ(g.PaddleSlideSound->GetStatus(), kLooping);
        EXPECT_EQ(g.BackgroundSound->GetFrequency(), 48000);
        EXPECT_EQ(g.BackgroundSound->GetVolume(), -3000);
        EXPECT_EQ(g.BackgroundSound->GetStatus(), kLooping);
        EXPECT_EQ(g.ReboundSound->GetVolume(), -400);

        // 128 layer, 16 shatter, 144 bonk and 4 hit buffers; index 0 stays empty everywhere.
        for (int column = 0; column <= 16; ++column) {
            EXPECT_EQ(static_cast<bool>(g.ShatterSounds(column)), column > 0) << column;
            for (int layer = 0; layer <= 8; ++layer)
                EXPECT_EQ(static_cast<bool>(g.LayerSounds(layer, column)), layer > 0 && column > 0);
            for (int hardness = 0; hardness <= 9; ++hardness)
                EXPECT_EQ(static_cast<bool>(g.BonkSounds(column, hardness)), hardness > 0 && column > 0);
        }
        for (int k = 0; k <= 4; ++k) EXPECT_EQ(static_cast<bool>(g.HitSounds(k)), k > 0);
    }
}

// The front tone of each column comes in at 5 ms a layer step, left to right; meanwhile nothing
// else happens: mouse motion sent during the sweep waits for it and then arrives in full.
TEST(GameStart, SweepsTheColumnTonesInFromLeftToRightWithoutServingInput) {
    SimGame game;
    Game& g = game.g;
    game.Press(Key::S);
    size_t mark = game.Mark();
    game.KeyDown(Key::Digit1);
    game.KeyUp(Key::Digit1, 0.01);
    int32_t motion = 0;
    for (double t = 0.02; t < 3.0; t += 0.02, motion += 2) game.Mouse(2, 0, t);
    game.Run(3.5);
    game.RunUntilQuiet();

    std::vector<sim::Heard> log(game.sys.log.entries.begin() + static_cast<std::ptrdiff_t>(mark),
                                game.sys.log.entries.end());
    auto isLayer = [](const sim::Heard& e) { return e.name.rfind("layer", 0) == 0; };
    std::vector<sim::Heard> frontPlays;
    for (const sim::Heard& e : log)
        if (e.op == sim::Heard::Play && e.name == "layer1") frontPlays.push_back(e);
    ASSERT_FALSE(frontPlays.empty());

    // The columns in the order their front tones were started, each once.
    std::vector<int32_t> columnsHeard, expectedColumns;
    for (const sim::Heard& p : frontPlays) {
        if (columnsHeard.empty() || columnsHeard.back() != p.pan) columnsHeard.push_back(p.pan);
        EXPECT_EQ(p.volume, -1500);
        EXPECT_EQ(p.value, 1) << "looping";
    }
    for (int c = 1; c <= 16; ++c) expectedColumns.push_back(ColumnPan(c));
    EXPECT_THAT(columnsHeard, ElementsAreArray(expectedColumns));

    // Every layer's buffers get their column's pan and -1500 in the same order; only layer 1 plays.
    for (int layer = 1; layer <= 8; ++layer) {
        std::string name = "layer" + std::to_string(layer);
        std::vector<int32_t> pans, volumes;
        for (const sim::Heard& e : log) {
            if (e.name != name) continue;
            if (e.op == sim::Heard::SetPan) pans.push_back(e.value);
            if (e.op == sim::Heard::SetVolume) volumes.push_back(e.value);
            if (layer > 1) {
                EXPECT_NE(e.op, sim::Heard::Play) << name;
            }
        }
        EXPECT_THAT(pans, ElementsAreArray(expectedColumns)) << name;
        EXPECT_THAT(volumes, ElementsAreArray(std::vector<int32_t>(16, -1500))) << name;
        for (int c = 1; c <= 16; ++c) {
            EXPECT_EQ(g.LayerSounds(layer, c)->GetPan(), ColumnPan(c));
            EXPECT_EQ(g.LayerSounds(layer, c)->GetVolume(), -1500);
            EXPECT_EQ(g.LayerSounds(layer, c)->GetStatus(),
                      layer == 1 ? platform::SoundBuffer::kLooping : platform::SoundBuffer::kStopped);
        }
    }

    // 128 steps of 5 ms: the last front tone starts 127 steps after the first, and the sweep ends
    // one step later. Inside that span the wall is all there is to hear: no input run, no timer.
    const double first = frontPlays.front().time, last = frontPlays.back().time, end = last + 0.005;
    EXPECT_NEAR(last - first, 127 * 0.005, 1e-4);
    for (const sim::Heard& e : log) {
        if (e.time > first && e.time < end - 1e-6) {
            EXPECT_TRUE(isLayer(e)) << e.name << " at " << e.time;
        }
    }
    EXPECT_EQ(g.PaddleSlideSound->GetPan(), 4 * motion);
}

TEST(GameStart, SeedsItsDrawsFromTheClock) {
    auto spotsWhenStartedAt = [](double secondsSinceMidnight) {
        SimGame game(GeneratedProgramDir(), false);
        game.g.fixedSeed.reset();
        game.sys.clockStartSinceMidnight = secondsSinceMidnight;
        game.Start();
        StartClassicGame(game);
        const Game& g = game.g;
        return std::vector<int32_t>{g.GrowSpotX, g.GrowSpotDepth, g.BonusSpotX, g.BonusSpotDepth, g.BonusKind};
    };
    EXPECT_EQ(spotsWhenStartedAt(36000), spotsWhenStartedAt(36000));
    EXPECT_NE(spotsWhenStartedAt(36000), spotsWhenStartedAt(39600));
}

TEST(GameStart, PlacesTheSpotsInsideTheCourt) {
    SimGame game;
    Game& g = game.g;
    int32_t minX = INT32_MAX, maxX = INT32_MIN, minDepth = INT32_MAX, maxDepth = INT32_MIN;
    std::set<int32_t> kinds;
    for (int i = 0; i < 20000; ++i) {
        PlaceGrowSpot(g);
        PlaceBonusSpot(g);
        minX = std::min({minX, g.GrowSpotX, g.BonusSpotX});
        maxX = std::max({maxX, g.GrowSpotX, g.BonusSpotX});
        minDepth = std::min({minDepth, g.GrowSpotDepth, g.BonusSpotDepth});
        maxDepth = std::max({maxDepth, g.GrowSpotDepth, g.BonusSpotDepth});
        kinds.insert(g.BonusKind);
    }
    EXPECT_GE(minX, -3999);
    EXPECT_LT(minX, -3990);
    EXPECT_LE(maxX, 4000);
    EXPECT_GT(maxX, 3990);
    EXPECT_GE(minDepth, 1);
    EXPECT_LT(minDepth, 10);
    EXPECT_LE(maxDepth, 8000);
    EXPECT_GT(maxDepth, 7990);
    EXPECT_EQ(kinds, (std::set<int32_t>{1, 2, 3, 4}));
}

// ---------------------------------------------------------------------------------------------
// Block strike

enum class Deflect { None, Right, Left, Reverse };

struct StrikeCase {
    const char* what;
    int32_t paddleWidth, zeruX, pan, layer, hardness;
    std::vector<int> struck;  // columns
    Deflect deflect;
};

// The ball moves at side 100, depth 60, with damping 7 (type 1): a sideways deflection damps the
// speeds to 86 and 51. Both side timers run at the start so that a turn either way shows.
TEST(BlockStrike, StrikesTheStandingBlockOfEveryColumnUnderTheBall) {
    const StrikeCase cases[] = {
        {"width 100: 99 from column 1's centre strikes it", 100, -3651, -3651, 1, 0, {1}, Deflect::None},
        {"width 100: 100 from it does not", 100, -3650, -3650, 1, 0, {}, Deflect::None},
        {"width 100: column 1's outer edge", 100, -3849, -3849, 1, 0, {1}, Deflect::None},
        {"width 100: 100 beyond it misses", 100, -3850, -3850, 1, 0, {}, Deflect::None},
        {"width 300: between columns 1 and 2 strikes both", 300, -3500, -3500, 1, 0, {1, 2}, Deflect::None},
        {"width 300: two bonks reverse the depth twice", 300, -3500, -3500, 2, 1, {1, 2}, Deflect::None},
        {"width 100: a bonk at column 1's centre reverses the depth", 100, -3750, -3750, 3, 1, {1}, Deflect::Reverse},
        {"width 100: column 1's outer edge is no wall strike", 100, -3849, -3849, 1, 3, {1}, Deflect::Reverse},
        {"width 300: near the left wall a bonk deflects right", 300, -3800, -3800, 1, 1, {1}, Deflect::Right},
        {"width 300: -3699 is the last to deflect right", 300, -3699, -3699, 1, 1, {1}, Deflect::Right},
        {"width 300: -3698 reverses", 300, -3698, -3698, 1, 1, {1}, Deflect::Reverse},
        {"width 300: near the right wall a bonk deflects left", 300, 3800, 3800, 8, 1, {16}, Deflect::Left},
        {"width 300: 3699 is the first to deflect left", 300, 3699, 3699, 1, 1, {16}, Deflect::Left},
        {"width 300: 3698 reverses", 300, 3698, 3698, 1, 1, {16}, Deflect::Reverse},
        {"width 100: column 16's outer edge is no wall strike", 100, 3849, 3849, 1, 1, {16}, Deflect::Reverse},
        // ZeruX follows the pan to 4001, which lies over column 16, but the pan is off the court.
        {"a ball at pan 4000 strikes nothing", 300, 3800, 4000, 1, 0, {}, Deflect::None},
        {"layer 9 leaves the wall as it is", 100, -3750, -3750, 9, 0, {}, Deflect::None},
    };
    for (const StrikeCase& c : cases) {
        SCOPED_TRACE(c.what);
        SimGame game;
        StartClassicGame(game);
        Game& g = game.g;
        const int wallLayer = c.layer <= 8 ? c.layer : 1;
        for (int column = 1; column <= 16; ++column) g.BlockHardness(wallLayer, column) = c.hardness;
        g.PaddleWidth = c.paddleWidth;
        Aim(g, c.layer, c.zeruX, -1000);
        g.ZeruSound->SetPan(c.pan);
        g.SideSpeed = 100;
        g.DepthSpeed = 60;
        g.Enable(RightTimer, true);
        g.Enable(LeftTimer, true);
        g.Enable(FroTimer, true);
        g.Enable(ToTimer, false);
        size_t mark = game.Mark();
        Guarded([&] { CheckBlockHit(g); });  // as the ball update calls it

        for (int column = 1; column <= 16; ++column) {
            bool hit = std::count(c.struck.begin(), c.struck.end(), column) > 0;
            EXPECT_EQ(g.Blocks(wallLayer, column), hit && c.hardness == 0 ? kFalse : kTrue) << "column " << column;
            EXPECT_EQ(g.BlockHardness(wallLayer, column), hit && c.hardness > 0 ? c.hardness - 1 : c.hardness)
                << "column " << column;
        }
        EXPECT_EQ(game.Plays("Shatter", mark).size(), c.hardness == 0 ? c.struck.size() : 0u);
        for (int h = 1; h <= 9; ++h)
            EXPECT_EQ(game.Plays("Bonk" + std::to_string(h), mark).size(), h == c.hardness ? c.struck.size() : 0u);
        EXPECT_EQ(g.ZeruSound->GetFrequency(), (100 + 60) * 200 + 10000) << "the pitch follows the speed first";

        const bool sideways = c.deflect == Deflect::Right || c.deflect == Deflect::Left;
        const bool reversed = c.deflect != Deflect::None;
        EXPECT_EQ(g.Enabled(RightTimer), c.deflect != Deflect::Left);
        EXPECT_EQ(g.Enabled(LeftTimer), c.deflect != Deflect::Right);
        EXPECT_EQ(g.Enabled(FroTimer), !reversed);
        EXPECT_EQ(g.Enabled(ToTimer), reversed);
        EXPECT_EQ(g.SideSpeed, sideways ? 86 : 100);
        EXPECT_EQ(g.DepthSpeed, sideways ? 51 : 60);
    }
}

struct ShatterCase {
    int layer, column;
    int32_t zeruDepth, ballVolume;
    int32_t pitch, volume, points;
};

TEST(BlockStrike, AShatterSoundsAtTheBallScoresItsDepthAndWakesTheBlockBehind) {
    const ShatterCase cases[] = {
        {3, 5, -1249, -1250, 20000, -312, 5250},
        {8, 16, -3900, -3900, 45000, -975, 7900},  // the far layer has no block behind it
    };
    for (const ShatterCase& c : cases) {
        SCOPED_TRACE("layer " + std::to_string(c.layer) + " column " + std::to_string(c.column));
        SimGame game;
        StartClassicGame(game);
        Game& g = game.g;
        const int32_t x = ColumnPan(c.column);
        Aim(g, c.layer, x, c.zeruDepth);
        g.ZeruSound->SetVolume(c.ballVolume);
        g.Score = 1000;
        g.Enable(FroTimer, true);
        g.Enable(ToTimer, false);
        size_t mark = game.Mark();
        EXPECT_NO_THROW(CheckBlockHit(g));

        auto shatters = game.Plays("Shatter", mark);
        ASSERT_EQ(shatters.size(), 1u);
        EXPECT_EQ(shatters[0].frequency, c.pitch);
        EXPECT_EQ(shatters[0].volume, c.volume);
        EXPECT_EQ(shatters[0].pan, x);
        EXPECT_EQ(g.Score, 1000 + c.points);
        EXPECT_EQ(g.BlocksBroken, 1);
        EXPECT_EQ(g.Blocks(c.layer, c.column), kFalse);
        EXPECT_EQ(g.LayerSounds(c.layer, c.column)->GetStatus(), platform::SoundBuffer::kStopped);
        std::vector<sim::Heard> woken;
        for (int layer = 1; layer <= 8; ++layer)
            for (const sim::Heard& p : game.Plays("layer" + std::to_string(layer), mark)) {
                EXPECT_EQ(layer, c.layer + 1);
                woken.push_back(p);
            }
        if (c.layer < 8) {
            ASSERT_EQ(woken.size(), 1u);
            EXPECT_EQ(woken[0].pan, x);
            EXPECT_EQ(woken[0].value, 1) << "looping";
            EXPECT_EQ(g.LayerSounds(c.layer + 1, c.column)->GetStatus(), platform::SoundBuffer::kLooping);
        } else {
            EXPECT_THAT(woken, IsEmpty());
        }
        EXPECT_TRUE(g.Enabled(FroTimer)) << "a shattered block lets the ball through";
        EXPECT_FALSE(g.Enabled(ToTimer));
    }
}

// A block takes one bonk per point of hardness, each sounding its hardness before the strike,
// then shatters; past the nine bonk sounds it sounds the hardest one. Once broken it is no more.
TEST(BlockStrike, AHardBlockIsBonkedDownToItsShatter) {
    const struct {
        int32_t hardness;
        std::vector<std::string> sounds;
    } cases[] = {
        {0, {"Shatter"}},
        {2, {"Bonk2", "Bonk1", "Shatter"}},
        {10, {"Bonk9", "Bonk9", "Bonk8", "Bonk7", "Bonk6", "Bonk5", "Bonk4", "Bonk3", "Bonk2", "Bonk1", "Shatter"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("hardness " + std::to_string(c.hardness));
        SimGame game;
        StartClassicGame(game);
        Game& g = game.g;
        const int32_t x = ColumnPan(8);
        g.BlockHardness(2, 8) = c.hardness;
        size_t mark = game.Mark();
        for (int strike = 0; strike <= c.hardness + 1; ++strike) {
            Aim(g, 2, x, -500);
            EXPECT_EQ(g.Blocks(2, 8), strike <= c.hardness ? kTrue : kFalse) << "strike " << strike;
            Guarded([&] { CheckBlockHit(g); });
        }

        std::vector<std::string> heard;
        for (size_t i = mark; i < game.sys.log.entries.size(); ++i) {
            const sim::Heard& e = game.sys.log.entries[i];
            if (e.op != sim::Heard::Play || (e.name.rfind("Bonk", 0) != 0 && e.name != "Shatter")) continue;
            heard.push_back(e.name);
            if (e.name == "Shatter") continue;
            EXPECT_EQ(e.pan, x);
            EXPECT_EQ(e.volume, -62) << "-500 / 8 rounds half to even";
            EXPECT_EQ(e.frequency, 25000) << "layer 2";
        }
        EXPECT_THAT(heard, ElementsAreArray(c.sounds));
        EXPECT_EQ(g.BlocksBroken, 1);
    }
}

}  // namespace
}  // namespace kz::test
