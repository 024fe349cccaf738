// The input pump as the player meets it: the mouse moving the paddle, winding up and launching the
// ball, the buttons, the grid of zone keys striking the ball, the menu keys starting a game, and a
// storm of input arriving while the game is still speaking.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/sim/SimGame.h"

namespace kz::test {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// DirectInput codes of the grid's letter keys (the digits are Key::Digit(n)).
namespace Grid {
constexpr uint8_t Q = 0x10, W = 0x11, E = 0x12, R = 0x13, T = 0x14, Y = 0x15, U = 0x16, I = 0x17, O = 0x18,
                  A = 0x1E, S = 0x1F, D = 0x20, F = 0x21, G = 0x22, H = 0x23, J = 0x24, K = 0x25, L = 0x26,
                  Z = 0x2C, X = 0x2D, C = 0x2E, V = 0x2F, B = 0x30, N = 0x31, M = 0x32, Comma = 0x33,
                  Period = 0x34;
constexpr uint8_t D1 = 0x02, D2 = 0x03, D3 = 0x04, D4 = 0x05, D5 = 0x06, D6 = 0x07, D7 = 0x08, D8 = 0x09,
                  D9 = 0x0A;
}  // namespace Grid

// Serves whatever the script has made due by now: at most one input run, with no virtual time
// passing, so no motion timer moves the ball behind the test's back.
void ServeNow(SimGame& game) { game.g.Window().DoEvents(); }

// The stroke sounds heard between two marks of the log.
std::vector<sim::Heard> Strokes(const SimGame& game, size_t from, size_t to) {
    std::vector<sim::Heard> out;
    for (size_t i = from; i < to; ++i) {
        const sim::Heard& e = game.sys.log.entries[i];
        if (e.op == sim::Heard::Play && e.name == "paddle") out.push_back(e);
    }
    return out;
}

// A launch-style game of type 1 with its ball parked and waiting. The motion timers are stopped so
// that only the pump changes the ball.
void StartParkedBallGame(SimGame& game) {
    game.Press(Key::W);
    game.Press(Key::Digit1);
    for (TimerId t : {RightTimer, LeftTimer, ToTimer, FroTimer}) game.g.Enable(t, false);
}

// ---------------------------------------------------------------------------------------------
// The menu

struct MenuCase {
    uint8_t styleKey;  // W or S
    int digit;
    int32_t ballPan;  // where the ball sounds while the menu is open
    std::vector<std::string> clips;
    size_t styleKeyStrokes, digitKeyStrokes;
};

// W and S speak the style; a digit starts that game type. W, keys 1 to 4 and 7 to 9 then strike
// like any grid key if the ball is in their band; S, 5 and 6 do not.
TEST(Menu, StyleAndDigitKeysAnnounceStartAndStrikeAsTheirRoleSays) {
    const MenuCase cases[] = {
        {Grid::W, 4, -800, {"mode", "krushingball", "type", "playing", "4", "luck", "launch"}, 0, 0},
        {Grid::W, 1, -3000, {"mode", "krushingball", "type", "playing", "1", "luck", "launch"}, 1, 0},
        {Grid::S, 5, 60, {"mode", "Tilesmash", "type", "playing", "5", "luck"}, 0, 0},
        {Grid::S, 6, 60, {"mode", "Tilesmash", "type", "playing", "6", "luck"}, 0, 0},
        {Grid::S, 2, -2400, {"mode", "Tilesmash", "type", "playing", "2", "luck"}, 0, 1},
        {Grid::S, 4, -800, {"mode", "Tilesmash", "type", "playing", "4", "luck"}, 0, 1},
        {Grid::S, 9, 3000, {"mode", "Tilesmash", "type", "playing", "9", "luck"}, 0, 1},
    };
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(std::string(c.styleKey == Grid::W ? "W" : "S") + " then " + std::to_string(c.digit));
        SimGame game;
        game.g.ZeruSound->SetPan(c.ballPan);
        size_t beforeStyle = game.Mark();
        game.Press(c.styleKey);
        size_t beforeDigit = game.Mark();
        game.Press(Key::Digit(c.digit));

        EXPECT_THAT(game.ClipsSpoken(), ElementsAreArray(c.clips));
        EXPECT_EQ(game.g.LaunchStyle, c.styleKey == Grid::W ? kTrue : kFalse);
        EXPECT_EQ(game.g.GameType, c.digit);
        EXPECT_EQ(game.g.AtMenu, kFalse);
        auto styleStrokes = Strokes(game, beforeStyle, beforeDigit);
        auto digitStrokes = Strokes(game, beforeDigit, game.Mark());
        EXPECT_EQ(styleStrokes.size(), c.styleKeyStrokes);
        EXPECT_EQ(digitStrokes.size(), c.digitKeyStrokes);
        for (const auto* strokes : {&styleStrokes, &digitStrokes})
            for (const sim::Heard& s : *strokes) EXPECT_EQ(s.pan, c.ballPan);
    }
}

// ---------------------------------------------------------------------------------------------
// Zone keys

enum class Turn { None, Kept, Right, Left };  // None: no stroke at all, no timer touched

struct StrokeCase {
    const char* what;
    std::vector<uint8_t> keys;  // down together, read in one run
    int32_t pan, side, depth;   // the ball before
    size_t strokes;
    int32_t newSide, newDepth;
    Turn turn;
};

TEST(ZoneKeys, StrikeInsideTheirBandWithTheirRowsStrength) {
    using namespace Grid;
    const StrokeCase cases[] = {
        // The worked strokes: a ball at -3000, side 100, depth 60.
        {"1 at -3000", {D1}, -3000, 100, 60, 1, 100, 100, Turn::Right},
        {"Z at -3000", {Z}, -3000, 100, 60, 1, 2, 70, Turn::Right},
        {"W at -3000, left of its centre", {W}, -3000, 100, 60, 1, 100, 90, Turn::Kept},
        {"1 and Q together strike twice", {D1, Q}, -3000, 100, 60, 2, 100, 130, Turn::Right},
        // Band edges.
        {"-4000 is beyond every band", {D1, Q, A, Z}, -4000, 100, 60, 0, 100, 60, Turn::None},
        {"-3999 is column 1, left of its centre", {D1}, -3999, 100, 60, 1, 100, 100, Turn::Left},
        {"-2400: column 2 only", {D1, D2, D3}, -2400, 0, 0, 1, 1, 40, Turn::Right},
        {"-1600: column 3 only", {D2, D3, D4}, -1600, 0, 0, 1, 1, 40, Turn::Right},
        {"-800: column 4 only", {D3, D4, D5}, -800, 0, 0, 1, 1, 40, Turn::Right},
        {"0: columns 5 and 6, and 6 turns it left", {D4, D5, D6, D7}, 0, 0, 0, 2, 1, 80, Turn::Left},
        {"800: column 6 only", {D5, D6, D7}, 800, 0, 0, 1, 1, 40, Turn::Right},
        {"1600: columns 6 and 7", {D6, D7, D8}, 1600, 0, 0, 2, 2, 80, Turn::Right},
        {"2400: column 8 only", {D7, D8, D9}, 2400, 0, 0, 1, 1, 40, Turn::Right},
        {"3200: column 9 only", {D8, D9}, 3200, 0, 0, 1, 0, 40, Turn::Right},
        {"4000 is beyond every band", {D9, O, L, Period}, 4000, 100, 60, 0, 100, 60, Turn::None},
        // The middle column adds a fixed amount unless the ball is within 50 of the middle.
        {"5, T, G at 30 add nothing", {D5, T, G}, 30, 10, 0, 3, 10, 90, Turn::Right},
        {"5, T, G at 60 add 3, 2, 1", {D5, T, G}, 60, 10, 0, 3, 16, 90, Turn::Right},
        {"5, T, G at -50 add nothing, keep the side", {D5, T, G}, -50, 10, 0, 3, 10, 90, Turn::Kept},
        {"5, T, G at -51 add 3, 2, 1", {D5, T, G}, -51, 10, 0, 3, 16, 90, Turn::Kept},
        // The bottom row, and N.
        {"N keeps the side speed", {N}, 1000, 77, 0, 1, 77, 10, Turn::Right},
        {"N left of its centre turns left", {N}, 799, 77, 0, 1, 77, 10, Turn::Left},
        {"X left of its centre keeps the side timers", {X}, -2500, 50, 0, 1, 2, 10, Turn::Kept},
        {"C misses, V and B strike", {C, V, B}, -700, 300, 0, 2, 2, 20, Turn::Right},
        {"M and Comma", {M, Comma}, 2000, 300, 0, 2, 2, 20, Turn::Right},
        {"Period at the right edge", {Period}, 3999, 300, 0, 1, 2, 10, Turn::Right},
        // Side terms, rounded half to even.
        {"1: 100.5 rounds to 100", {D1}, -2976, 100, 0, 1, 100, 40, Turn::Right},
        {"1: 101.5 rounds to 102", {D1}, -2976, 101, 0, 1, 102, 40, Turn::Right},
        {"2: 101.5 rounds to 102", {D2}, -2576, 101, 0, 1, 102, 40, Turn::Kept},
        {"3: 100.5 rounds to 100", {D3}, -2176, 100, 0, 1, 100, 40, Turn::Kept},
        {"4 near the middle adds 1", {D4}, -1, 0, 0, 1, 1, 40, Turn::Right},
        // Side terms just either side of a half, so that a neighbour column's term would show.
        {"2: a term of 800", {D2}, -2800, 0, 0, 1, 0, 40, Turn::Kept},
        {"3: a term of 1200", {D3}, -2000, 0, 0, 1, 1, 40, Turn::Kept},
        {"4: a term of 1300", {D4}, -1500, 0, 0, 1, 1, 40, Turn::Kept},
        {"7: a term of 900", {D7}, 2300, 0, 0, 1, 0, 40, Turn::Right},
        {"7: 101.5 rounds to 102", {D7}, 2176, 101, 0, 1, 102, 40, Turn::Right},
        {"8: 100.5 rounds to 100", {D8}, 2576, 100, 0, 1, 100, 40, Turn::Right},
        {"9: 101.5 rounds to 102", {D9}, 2976, 101, 0, 1, 102, 40, Turn::Kept},
        {"E", {E}, -1000, 0, 0, 1, 1, 30, Turn::Right},
        {"R: 100.5 rounds to 100", {R}, -752, 100, 0, 1, 100, 30, Turn::Right},
        {"Y: 101.5 rounds to 102, turned left", {Y}, 752, 101, 0, 1, 102, 30, Turn::Left},
        {"U left of its centre", {U}, 900, 0, 0, 1, 1, 30, Turn::Kept},
        {"I", {I}, 3100, 0, 0, 1, 0, 30, Turn::Right},
        {"O left of its centre", {O}, 2500, 0, 0, 1, 0, 30, Turn::Kept},
        {"A left of its centre turns left", {A}, -3300, 9, 0, 1, 9, 20, Turn::Left},
        {"S away from the menu is a plain stroke", {S}, -2000, 3, 0, 1, 3, 20, Turn::Right},
        {"D and F", {D, F}, -1000, 4, 0, 2, 4, 40, Turn::Right},
        {"H and J", {H, J}, 1200, 4, 0, 2, 4, 40, Turn::Right},
        {"K left of its centre", {K}, 1601, 0, 0, 1, 0, 20, Turn::Kept},
        {"L", {L}, 3300, 0, 0, 1, 0, 20, Turn::Right},
    };
    for (const StrokeCase& c : cases) {
        SCOPED_TRACE(c.what);
        SimGame game;
        Game& g = game.g;
        g.AtMenu = kFalse;
        g.ZeruSound->SetPan(c.pan);
        g.SideSpeed = c.side;
        g.DepthSpeed = c.depth;
        // Both side timers on, so a turn either way and no turn all show.
        g.Enable(RightTimer, true);
        g.Enable(LeftTimer, true);
        g.Enable(ToTimer, true);
        g.Enable(FroTimer, false);
        size_t mark = game.Mark();
        for (uint8_t k : c.keys) game.KeyDown(k);
        ServeNow(game);

        auto strokes = game.Plays("paddle", mark);
        EXPECT_EQ(strokes.size(), c.strokes);
        for (const sim::Heard& s : strokes) EXPECT_EQ(s.pan, c.pan);
        EXPECT_EQ(g.SideSpeed, c.newSide);
        EXPECT_EQ(g.DepthSpeed, c.newDepth);
        const bool struck = c.turn != Turn::None;
        EXPECT_EQ(g.Enabled(RightTimer), c.turn != Turn::Left);
        EXPECT_EQ(g.Enabled(LeftTimer), c.turn != Turn::Right);
        EXPECT_EQ(g.Enabled(FroTimer), struck) << "a stroke sends the ball away";
        EXPECT_EQ(g.Enabled(ToTimer), !struck);
    }
}

TEST(ZoneKeys, AHeldKeyStrikesAgainOnEveryRunWhileTheBallStaysInItsBand) {
    SimGame game;
    game.g.AtMenu = kFalse;
    game.g.ZeruSound->SetPan(60);
    size_t mark = game.Mark();
    game.KeyDown(Key::Digit5);
    for (int i = 1; i <= 3; ++i) game.Mouse(1, 0, 0.01 * i);  // three more runs, started by the mouse
    game.Run(0.05);
    EXPECT_EQ(game.Plays("paddle", mark).size(), 4u);
    EXPECT_EQ(game.g.SideSpeed, 12);
    EXPECT_EQ(game.g.DepthSpeed, 160);
}

// ---------------------------------------------------------------------------------------------
// The frame of a run

TEST(InputPump, MouseEntriesActBeforeTheKeysOfTheSameRun) {
    SimGame game;
    Game& g = game.g;
    g.AtMenu = kFalse;
    g.PaddleSticky = kTrue;  // the ball rides on the paddle
    size_t mark = game.Mark();
    // In one run: the paddle carries the ball from the middle (where key 5 adds nothing) to 60.
    game.KeyDown(Key::Digit5);
    game.Mouse(15, 0);
    ServeNow(game);
    auto strokes = game.Plays("paddle", mark);
    ASSERT_EQ(strokes.size(), 1u);
    EXPECT_EQ(strokes[0].pan, 60);
    EXPECT_EQ(g.SideSpeed, 3);
}

TEST(InputPump, AFailingEntryEndsItsRunAndTheNextEventStartsAfresh) {
    SimGame game;
    Game& g = game.g;
    g.AtMenu = kFalse;
    g.ZeruSound->SetPan(60);
    size_t mark = game.Mark();
    // 4 x 2^30 overflows: the Y entry after it and the keyboard phase of that run are skipped.
    game.KeyDown(Key::Digit5);
    game.Mouse(0x40000000, -10);
    ServeNow(game);
    EXPECT_EQ(g.PaddleSlideSound->GetPan(), 0);
    EXPECT_EQ(g.PaddleSlideSound->GetVolume(), 0);
    EXPECT_THAT(game.Plays("paddle", mark), IsEmpty());

    game.Mouse(1, 0);
    ServeNow(game);
    EXPECT_EQ(g.PaddleSlideSound->GetPan(), 4);
    EXPECT_EQ(game.Plays("paddle", mark).size(), 1u) << "the held key acts in the next run";
}

// ---------------------------------------------------------------------------------------------
// The mouse

struct PaddleCase {
    const char* what;
    int32_t pan, volume, dx, dy;
    int32_t newPan, newVolume, deltaX, deltaY;
    int32_t pitch;  // 0: a report without Y leaves the paddle's pitch alone
};

TEST(Mouse, MovesThePaddleWithinItsLimits) {
    // The ball sounds at depth -2000: a paddle farther than that sounds an octave lower.
    const PaddleCase cases[] = {
        {"+1 moves 4 but is too small to count as motion", 0, 0, 1, 0, 4, 0, 0, 0, 0},
        {"-2 moves 8 left and counts", 0, 0, -2, 0, -8, 0, -2, 0, 0},
        {"a target of 5000 is past the right edge", 4996, 0, 1, 0, 4996, 0, 0, 0, 0},
        {"a target of 4998 is inside", 4990, 0, 2, 0, 4998, 0, 2, 0, 0},
        {"a target of -5000 is past the left edge", -4996, 0, -1, 0, -4996, 0, 0, 0, 0},
        {"a long move past the edge is not clamped", 4000, 0, 300, 0, 4000, 0, 300, 0, 0},
        {"-1 moves 4 away but does not count", 0, 0, 0, -1, 0, -4, 0, 0, 44100},
        {"toward the player past 0 stops at 0", 0, -2, 0, 1, 0, 0, 0, 0, 44100},
        {"a target of exactly 0 leaves the depth", 0, -4, 0, 1, 0, -4, 0, 0, 44100},
        {"a target of exactly -1500 leaves the depth", 0, -1400, 0, -25, 0, -1400, 0, -25, 44100},
        {"-1496 is inside", 0, -1400, 0, -24, 0, -1496, 0, -24, 44100},
        {"between -3000 and -1500 the depth stays", 0, -2000, 0, -10, 0, -2000, 0, -10, 44100},
        {"beyond -3000 it lands on -3000", 0, -1000, 0, -600, 0, -3000, 0, -600, 22050},
        {"from -4000 a pull lands on -3000", 0, -4000, 0, 1, 0, -3000, 0, 0, 22050},
        {"both axes of one report", 100, -100, 3, -3, 112, -112, 3, -3, 44100},
    };
    for (const PaddleCase& c : cases) {
        SCOPED_TRACE(c.what);
        SimGame game;
        Game& g = game.g;
        g.PaddleSlideSound->SetPan(c.pan);
        g.PaddleSlideSound->SetVolume(c.volume);
        g.PaddleSlideSound->SetFrequency(30000);
        g.ZeruSound->SetVolume(-2000);
        g.MouseDeltaX = g.MouseDeltaY = 99;
        game.Mouse(c.dx, c.dy);
        ServeNow(game);
        EXPECT_EQ(g.PaddleSlideSound->GetPan(), c.newPan);
        EXPECT_EQ(g.PaddleSlideSound->GetVolume(), c.newVolume);
        EXPECT_EQ(g.PaddleSlideSound->GetFrequency(), c.pitch == 0 ? 30000 : c.pitch);
        EXPECT_EQ(g.MouseDeltaX, c.dx == 0 ? 99 : c.deltaX);
        EXPECT_EQ(g.MouseDeltaY, c.dy == 0 ? 99 : c.deltaY);
    }
}

struct BallFollowCase {
    const char* what;
    Flag sticky;
    int32_t paddlePan, paddleVolume, ballVolume, dx, dy;
    int32_t newBallPan, newBallVolume;
};

TEST(Mouse, AStuckBallRidesOnThePaddleAndNoBallStaysBeyondTheFarWall) {
    const BallFollowCase cases[] = {
        {"a free ball stays where it is", kFalse, 0, -1000, -2000, 5, -5, 100, -2000},
        {"a stuck ball rides on the paddle", kTrue, 0, -1000, -2000, 5, -5, 20, -1020},
        {"a stuck ball takes the pan of a paddle that cannot move", kTrue, 4996, -1000, -2000, 1, 0, 4996, -2000},
        {"a ball beyond the far wall is put back on it", kFalse, 0, 0, -5000, 1, 0, 100, -4000},
        {"a ball at the far wall stays", kFalse, 0, 0, -4000, 1, 0, 100, -4000},
        {"a ball in the court stays", kFalse, 0, 0, -3999, 1, 0, 100, -3999},
    };
    for (const BallFollowCase& c : cases) {
        SCOPED_TRACE(c.what);
        SimGame game;
        Game& g = game.g;
        g.PaddleSticky = c.sticky;
        g.PaddleSlideSound->SetPan(c.paddlePan);
        g.PaddleSlideSound->SetVolume(c.paddleVolume);
        g.ZeruSound->SetPan(100);
        g.ZeruSound->SetVolume(c.ballVolume);
        game.Mouse(c.dx, c.dy);
        ServeNow(game);
        EXPECT_EQ(g.ZeruSound->GetPan(), c.newBallPan);
        EXPECT_EQ(g.ZeruSound->GetVolume(), c.newBallVolume);
    }
}

TEST(Mouse, LeftAndRightButtonsCentreThePaddleNearAndFar) {
    const struct {
        int button;
        int32_t volume;
    } cases[] = {{0, 0}, {1, -4000}};
    for (const auto& c : cases) {
        SCOPED_TRACE("button " + std::to_string(c.button));
        SimGame game;
        game.g.PaddleSlideSound->SetPan(1200);
        game.g.PaddleSlideSound->SetVolume(-700);
        game.sys.MouseButton(0, c.button, true);
        ServeNow(game);
        EXPECT_EQ(game.g.PaddleSlideSound->GetPan(), 0);
        EXPECT_EQ(game.g.PaddleSlideSound->GetVolume(), c.volume);
    }
}

TEST(Mouse, AMiddleClickSpeaksTheSpeedsAndTheMotionOnPressAndOnRelease) {
    SimGame game;
    game.g.SideSpeed = 7;
    game.g.DepthSpeed = 80;
    game.g.MouseDeltaX = -3;
    game.g.MouseDeltaY = 0;
    size_t mark = game.Mark();
    game.sys.MouseButton(0, 2, true);
    game.sys.MouseButton(0, 2, false);
    game.RunUntilQuiet();
    EXPECT_THAT(game.SpokenTexts(mark), ElementsAreArray({"7", "80", "-3", "0", "7", "80", "-3", "0"}));
}

struct LaunchCase {
    const char* what;
    Flag launchStyle;
    int32_t ballPan, ballPitch, side, depth;
    std::vector<int32_t> pulls;  // Y motion of successive reports, + toward the player
    int32_t newBallPitch, newDepth;
    int32_t launchPitch;  // 0: no launch sound
    bool badLaunch;
};

TEST(Mouse, PullingWindsUpAParkedBallAndPushingLaunchesIt) {
    const LaunchCase cases[] = {
        {"five pulls wind 10000 Hz up to 20000", kTrue, 8000, 10000, 0, 0, {3, 3, 3, 3, 3}, 20000, 0, 0, false},
        {"then a push is the weakest launch", kTrue, 8000, 10000, 0, 0, {3, 3, 3, 3, 3, -5}, 20000, 25, 5000, false},
        {"the wind-up stops at 180000 Hz", kTrue, 8000, 178000, 0, 0, {3, 3}, 180000, 0, 0, false},
        {"the strongest launch", kTrue, 8000, 180000, 0, 0, {-5}, 180000, 425, 45000, false},
        {"25.505 rounds to 26, the launch pitch down", kTrue, 8000, 20202, 0, 0, {-5}, 20202, 26, 5050, false},
        {"26.5 rounds half to even", kTrue, 8000, 20600, 0, 0, {-5}, 20600, 26, 5150, false},
        {"too weak a push is a bad launch", kTrue, 8000, 18000, 0, 0, {-5}, 18000, 0, 0, true},
        {"2 and -4 are no gesture", kTrue, 8000, 20000, 0, 0, {2, -4}, 20000, 0, 0, false},
        {"a ball at pan 5000 is not parked", kTrue, 5000, 10000, 0, 0, {3}, 10000, 0, 0, false},
        {"a ball at pan 5001 is", kTrue, 5001, 10000, 0, 0, {3}, 12000, 0, 0, false},
        {"a ball moving in depth is not launched again", kTrue, 8000, 40000, 0, 30, {-5}, 40000, 30, 0, false},
        {"a ball moving sideways is not wound up", kTrue, 8000, 40000, 5, 0, {3}, 40000, 0, 0, false},
        {"the classic style has no wind-up", kFalse, 8000, 10000, 0, 0, {3}, 10000, 0, 0, false},
    };
    for (const LaunchCase& c : cases) {
        SCOPED_TRACE(c.what);
        SimGame game;
        StartParkedBallGame(game);
        Game& g = game.g;
        g.LaunchStyle = c.launchStyle;
        g.ZeruSound->SetPan(c.ballPan);
        g.ZeruSound->SetFrequency(c.ballPitch);
        g.SideSpeed = c.side;
        g.DepthSpeed = c.depth;
        size_t mark = game.Mark();
        for (int32_t dy : c.pulls) game.Mouse(0, dy);
        game.RunUntilQuiet();

        EXPECT_EQ(g.ZeruSound->GetFrequency(), c.newBallPitch);
        EXPECT_EQ(g.DepthSpeed, c.newDepth);
        auto launches = game.Plays("zeru launched", mark);
        if (c.launchPitch == 0) {
            EXPECT_THAT(launches, IsEmpty());
        } else {
            ASSERT_EQ(launches.size(), 1u);
            EXPECT_EQ(launches[0].frequency, c.launchPitch);
        }
        EXPECT_EQ(game.ClipsSpoken(mark), c.badLaunch ? std::vector<std::string>{"badlaunch"}
                                                      : std::vector<std::string>{});
    }
}

// ---------------------------------------------------------------------------------------------
// Input arriving while the game speaks

// Sideways mouse reports every `every` seconds until `until`; returns their sum in mickeys.
int32_t MouseStorm(SimGame& game, double every, double until) {
    int32_t sum = 0;
    int i = 0;
    for (double t = every; t < until; t += every, ++i) {
        int32_t dx = 1 + i % 5;
        game.Mouse(dx, 0, t);
        sum += dx;
    }
    return sum;
}

// Page Up announces the level on every run while it is held, and each announcement turns the
// event queue, so every mouse report would start a run inside the one before.
TEST(InputNesting, AHeldAnnouncementKeyUnderMouseMotionNestsBoundedlyAndLosesNoMotion) {
    SimGame game;
    auto& win = game.sys.Win();
    game.KeyDown(Key::PageUp);
    int32_t sum = MouseStorm(game, 0.05, 3.0);  // well within the device's 50 reports per served run
    game.KeyUp(Key::PageUp, 3.0);
    game.Run(3.5);
    game.RunUntilQuiet();
    EXPECT_EQ(win.MaxInputDepthSeen(), platform::CoreWindow::kMaxInputDepth) << "nested up to the bound, no deeper";
    EXPECT_EQ(win.InputDepth(), 0);
    EXPECT_EQ(game.g.PaddleSlideSound->GetPan(), 4 * sum);
}

// While game types 2 to 9 announce themselves the menu is still open, but a digit still held in a
// nested run does not start the game again; key 1 closes the menu first.
TEST(InputNesting, AHeldDigitKeyUnderMouseMotionStartsOneGameAndLosesNoMotion) {
    const struct {
        int digit;
        size_t minStarts, maxStarts;
    } cases[] = {
        {1, 1, 1},
        {4, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("key " + std::to_string(c.digit));
        SimGame game;
        auto& win = game.sys.Win();
        game.KeyDown(Key::Digit(c.digit));
        int32_t sum = MouseStorm(game, 0.1, 5.0);
        game.KeyUp(Key::Digit(c.digit), 5.0);
        game.Run(5.5);
        game.RunUntilQuiet();
        EXPECT_LE(win.MaxInputDepthSeen(), platform::CoreWindow::kMaxInputDepth);
        EXPECT_EQ(win.InputDepth(), 0);
        EXPECT_EQ(game.g.PaddleSlideSound->GetPan(), 4 * sum);
        EXPECT_EQ(game.g.AtMenu, kFalse);
        EXPECT_EQ(game.g.GameType, c.digit);
        size_t starts = game.Plays("playing").size();
        EXPECT_GE(starts, c.minStarts);
        EXPECT_LE(starts, c.maxStarts);
    }
}

}  // namespace
}  // namespace kz::test
