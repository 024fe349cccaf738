// The command keys: extra strokes (Ctrl, Shift, Space), the status keys, Escape, Tab, and the
// Up and Down arrows of the window.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <functional>
#include <optional>
#include <random>

#include "tests/sim/SimGame.h"

namespace kz::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The order here fixes the letter each timer gets in MotionTimers, so "RLTF" reads Right, Left,
// To, Fro; reordering the array changes what every timersAfter string means.
constexpr TimerId kMotionTimers[] = {RightTimer, LeftTimer, ToTimer, FroTimer};
// These are Windows virtual-key codes, sent through WindowKeyDown to the window, not the
// keyboard-device codes that Key:: values carry into KeyDown.
constexpr int32_t kUpArrow = 38, kDownArrow = 40, kLeftArrow = 37;

// A game of type 3 (hole half-width 150) in the chosen style, its ball at rest where the test puts
// it: the motion timers never fire, their enabled flags still show what a stroke did.
void StartFrozenGame(SimGame& game, bool launchStyle = false) {
    // W picks the launch style and S the classic one; the digit that follows starts the game and
    // closes the menu.
    game.Press(launchStyle ? Key::W : Key::S);
    game.Press(Key::Digit(3));
    // The tests turn the timers on again themselves when they need them, as the stroke test does
    // before each tap.
    for (TimerId t : kMotionTimers) game.g.SetInterval(t, 0);
}

// One input run with the key down, then its release; the release lands before the next tap even
// when the key says nothing (a silent Press returns before its own release).
void Tap(SimGame& game, uint8_t code) {
    // The code goes down at the current virtual time and comes up 0.01 later.
    game.KeyDown(code);
    game.KeyUp(code, 0.01);
    // Draining here lets the speech and the release finish, so the next case's mark only sees its
    // own tap.
    game.RunUntilQuiet();
}

// The enabled motion timers as letters of "RLTF" (Right, Left, To, Fro).
std::string MotionTimers(const Game& g) {
    std::string s;
    // Bit i of the enabled set gives letter i, so with only Left and Fro on the result is "LF", as
    // a Right Shift stroke expects.
    for (int i = 0; i < 4; ++i)
        if (g.Enabled(kMotionTimers[i])) s += "RLTF"[i];
    return s;
}

// Checks that every sentence since `from` was spoken waiting (flag 0), without the queue turning.
void ExpectSpokenWaiting(const SimGame& game, size_t from) {
    const auto& log = game.sys.log.entries;
    for (size_t i = from; i < log.size(); ++i)
        if (log[i].op == sim::Heard::Speak) {
            // The sentence's name is streamed so that a failure shows which sentence turned the
            // queue.
            EXPECT_EQ(log[i].value, 0) << log[i].name;
        }
}

// One row per tap. The ball's state is set from the "before" fields, and the speeds, the timer
// letters and the stroke sound are then compared with the "after" fields.
struct StrokeCase {
    const char* what;
    uint8_t key;
    int32_t pan, volume;        // the ball sound
    int32_t zeruX, zeruDepth;   // the ball's copies, as the last update took them
    int32_t gameType, level;
    int32_t side, depth;        // speeds before
    int32_t sideAfter, depthAfter;
    const char* timersAfter;    // all four start enabled
    const char* sound;          // "" when no stroke
    int32_t soundPan;
    // This is checked only when set. The Ctrl and Shift rows leave it empty, and only the Space
    // rows pin the played volume.
    std::optional<int32_t> soundVolume;
};

TEST(CommandKeys, StrokesStrikeOnlyInsideTheirZones) {
    // Worked rows: a Ctrl stroke doubles side 100 to 200 and halves depth 75 to 37.5, which goes
    // to the even 38, while 45 gives 22. Right Shift at type 3 level 2 adds 50, so 100 and 60
    // become 150 and 110. A far Space plays at depth / 4, so -3502 gives -875.5, rounded to the
    // even -876.
    const StrokeCase cases[] = {
        // The Ctrl keys read the copies, not the sound; half the depth speed rounds to even.
        {"LCtrl near edge", Key::LeftCtrl, 3000, 0, -1, -1500, 3, 1, 100, 75, 200, 38, "RLTF", "paddle", -4000, {}},
        {"LCtrl far edge", Key::LeftCtrl, 3000, 0, -1, -2500, 3, 1, 100, 45, 200, 22, "RLTF", "paddle", -4000, {}},
        {"LCtrl too near", Key::LeftCtrl, -3000, -2000, -1, -1499, 3, 1, 100, 75, 100, 75, "RLTF", "", 0, {}},
        {"LCtrl too far", Key::LeftCtrl, -3000, -2000, -1, -2501, 3, 1, 100, 75, 100, 75, "RLTF", "", 0, {}},
        {"LCtrl at the centre", Key::LeftCtrl, -3000, -2000, 0, -2000, 3, 1, 100, 75, 100, 75, "RLTF", "", 0, {}},
        {"RCtrl", Key::RightCtrl, -3000, 0, 1, -2000, 3, 1, 100, 75, 200, 38, "RLTF", "paddle", 4000, {}},
        {"RCtrl at the centre", Key::RightCtrl, 3000, -2000, 0, -2000, 3, 1, 100, 75, 100, 75, "RLTF", "", 0, {}},
        {"RCtrl on the left", Key::RightCtrl, 3000, -2000, -1, -2000, 3, 1, 100, 75, 100, 75, "RLTF", "", 0, {}},
        // Right Shift's boost is (game type + level) x 10; Left Shift's is always 50.
        {"RShift type 3 level 2", Key::RightShift, 101, -999, 0, -3000, 3, 2, 100, 60, 150, 110, "LF", "PaddleLeft",
         101, {}},
        {"RShift type 9 level 4", Key::RightShift, 3999, 0, 0, -3000, 9, 4, 100, 60, 230, 190, "LF", "PaddleLeft",
         3999, {}},
        {"RShift at pan 100", Key::RightShift, 100, -999, 0, -3000, 3, 2, 100, 60, 100, 60, "RLTF", "", 0, {}},
        {"RShift at volume -1000", Key::RightShift, 101, -1000, 0, -3000, 3, 2, 100, 60, 100, 60, "RLTF", "", 0, {}},
        {"LShift type 9 level 4", Key::LeftShift, -101, -999, 0, -3000, 9, 4, 100, 60, 150, 110, "RF", "PaddleRight",
         -101, {}},
        {"LShift at pan -100", Key::LeftShift, -100, -999, 0, -3000, 3, 2, 100, 60, 100, 60, "RLTF", "", 0, {}},
        {"LShift at volume -1000", Key::LeftShift, -101, -1000, 0, -3000, 3, 2, 100, 60, 100, 60, "RLTF", "", 0, {}},
        // Space over the hole (+-150): a near ball goes away, a far ball comes back.
        {"Space near, left edge", Key::Space, -150, -500, 0, -500, 3, 1, 100, 60, 150, 110, "RLF", "paddle", -150,
         -500},
        {"Space near, right edge", Key::Space, 150, -999, 0, -999, 3, 1, 100, 60, 150, 110, "RLF", "paddle", 150,
         -999},
        {"Space past the edge", Key::Space, 151, -500, 0, -500, 3, 1, 100, 60, 100, 60, "RLTF", "", 0, {}},
        {"Space mid-court", Key::Space, 0, -1000, 0, -1000, 3, 1, 100, 60, 100, 60, "RLTF", "", 0, {}},
        {"Space short of the far zone", Key::Space, 0, -2999, 0, -2999, 3, 1, 100, 60, 100, 60, "RLTF", "", 0, {}},
        {"Space far, -3502 / 4 to even", Key::Space, 0, -3000, 0, -3502, 3, 1, 100, 60, 150, 110, "RLT", "paddle", 0,
         -876},
        {"Space at the far wall", Key::Space, -150, -4000, 0, -3498, 3, 1, 100, 60, 150, 110, "RLT", "paddle", -150,
         -874},
        {"Space far, past the edge", Key::Space, -151, -3500, 0, -3500, 3, 1, 100, 60, 100, 60, "RLTF", "", 0, {}},
    };
    // One game serves every row, and each row rewrites all the state it depends on before tapping.
    SimGame game;
    StartFrozenGame(game);
    Game& g = game.g;
    // The Space rows test the zone edges at ±150 and ±151, so they only mean something for this
    // half-width.
    ASSERT_EQ(g.HoleHalfWidth, 150);
    for (const StrokeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Both the sound and the copies are set, because the Ctrl keys read the copies while Shift
        // and Space read the sound; a row that sets them apart shows which one a key used.
        g.ZeruSound->SetPan(c.pan);
        g.ZeruSound->SetVolume(c.volume);
        g.ZeruX = c.zeruX;
        g.ZeruDepth = c.zeruDepth;
        g.GameType = c.gameType;
        g.Level = c.level;
        g.SideSpeed = c.side;
        g.DepthSpeed = c.depth;
        // With all four timers on before the tap, "RLTF" afterwards means the key touched no
        // timer.
        for (TimerId t : kMotionTimers) g.Enable(t, true);
        // Only log entries after this index count for this row.
        size_t mark = game.Mark();
        Tap(game, c.key);

        EXPECT_EQ(g.SideSpeed, c.sideAfter);
        EXPECT_EQ(g.DepthSpeed, c.depthAfter);
        EXPECT_EQ(MotionTimers(g), c.timersAfter);
        size_t strokes = 0;
        // All three stroke names are summed, so a stroke that played the wrong sound still shows
        // up as an extra stroke.
        for (const char* name : {"paddle", "PaddleLeft", "PaddleRight"}) strokes += game.Plays(name, mark).size();
        // An empty sound name means no stroke; the speed and timer checks above already cover that
        // case.
        if (*c.sound == '\0') {
            EXPECT_EQ(strokes, 0u);
            continue;
        }
        EXPECT_EQ(strokes, 1u);
        auto plays = game.Plays(c.sound, mark);
        EXPECT_EQ(plays.size(), 1u);
        // EXPECT does not stop the loop, so this keeps plays[0] from being read when nothing
        // played.
        if (plays.empty()) continue;
        EXPECT_EQ(plays[0].value, 0) << "played once";
        EXPECT_EQ(plays[0].pan, c.soundPan);
        if (c.soundVolume) {
            EXPECT_EQ(plays[0].volume, *c.soundVolume);
        }
        // The clip must have been rewound at or before the moment it played, looking only at
        // entries since the mark.
        bool rewound = false;
        for (size_t i = mark; i < game.sys.log.entries.size(); ++i) {
            const auto& e = game.sys.log.entries[i];
            if (e.name == c.sound && e.op == sim::Heard::Rewind && e.time <= plays[0].time) rewound = true;
        }
        EXPECT_TRUE(rewound);
    }
}

struct StatusCase {
    const char* what;
    uint8_t key;
    // It runs on the shared game just before the tap. Because the game is reused, changes made by
    // earlier rows stay in place.
    std::function<void(Game&)> setUp;
    // Clips and texts are separate channels of the log, and each is compared in full and in order.
    std::vector<std::string> clips;
    std::vector<std::string> texts;
};

// Home speaks this text, then the number of blocks left, then kRefusalEnd. With 99 broken that
// number is 128 - 99 = 29.
const char* const kRefusal = "Use your ears man!  I don't really feel like describing the locations of";
const char* const kRefusalEnd = "blocks!  Get real DUDE!";

// All 8 layers of 16 columns are cleared and then the listed blocks are stood up. The broken count
// is set separately and is not worked out from the grid, so the caller keeps the two consistent
// (100 + 28 = 128).
void BreakAllBut(Game& g, const std::vector<std::pair<int, int>>& standing, int32_t broken) {
    for (int l = 1; l <= 8; ++l)
        for (int c = 1; c <= 16; ++c) g.Blocks(l, c) = kFalse;
    for (auto [l, c] : standing) g.Blocks(l, c) = kTrue;
    g.BlocksBroken = broken;
}

TEST(CommandKeys, StatusKeysSpeakTheGameState) {
    // 100 broken: 28 left, in layer 3 from column 5 on and all of layer 8; set in scrambled order,
    // listed layer by layer and column by column.
    std::vector<std::pair<int, int>> standing;
    std::vector<std::string> listing;
    for (int c = 16; c >= 1; --c) standing.push_back({8, c});
    for (int c = 5; c <= 16; ++c) standing.push_back({3, c});
    // Each standing block is spoken as two texts, its layer and then its column.
    for (int c = 5; c <= 16; ++c) listing.insert(listing.end(), {"3", std::to_string(c)});
    for (int c = 1; c <= 16; ++c) listing.insert(listing.end(), {"8", std::to_string(c)});

    // Insert speaks the count broken and 128 minus it (37 gives 91). Delete speaks the whole part
    // of depth times width: 99.4 x 99 = 9840.6 gives 9840. Home refuses below 100 broken and lists
    // the blocks from 100 on.
    const StatusCase cases[] = {
        {"Page Up", Key::PageUp, [](Game& g) { g.Level = 2; }, {"level", "2"}, {}},
        {"Page Down", Key::PageDown, [](Game& g) { g.BallsLeft = 6; }, {"YouHave", "6", "Left"}, {}},
        {"End", Key::End, [](Game& g) { g.Score = 12345; },
         {"YouHave", "sn12", "thousand", "3", "hundred", "40", "5"}, {}},
        {"End, a score below 0 by its magnitude", Key::End, [](Game& g) { g.Score = -1200; },
         {"YouHave", "1", "thousand", "2", "hundred"}, {}},
        {"Insert at a level's start", Key::Insert, [](Game& g) { g.BlocksBroken = 0; }, {},
         {"0", "blocks broken", "128", "blocks left"}},
        {"Insert", Key::Insert, [](Game& g) { g.BlocksBroken = 37; }, {}, {"37", "blocks broken", "91", "blocks left"}},
        {"Delete, 99.4 x 99 rounded down", Key::Delete,
         [](Game& g) {
             g.PaddleDepth = 99.4;
             g.PaddleWidth = 99;
         },
         {}, {"block area is", "9840"}},
        {"Delete after a mega-grow", Key::Delete,
         [](Game& g) {
             g.PaddleDepth = 300;
             g.PaddleWidth = 300;
         },
         {}, {"block area is", "90000"}},
        {"Home, 99 broken", Key::Home, [](Game& g) { g.BlocksBroken = 99; }, {}, {kRefusal, "29", kRefusalEnd}},
        {"Home, 100 broken", Key::Home, [&](Game& g) { BreakAllBut(g, standing, 100); }, {}, listing},
    };
    SimGame game;
    StartFrozenGame(game);
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.what);
        c.setUp(game.g);
        size_t mark = game.Mark();
        Tap(game, c.key);
        // ElementsAreArray fails on any extra or missing clip, not only on a wrong one.
        EXPECT_THAT(game.ClipsSpoken(mark), ElementsAreArray(c.clips));
        EXPECT_THAT(game.SpokenTexts(mark), ElementsAreArray(c.texts));
        ExpectSpokenWaiting(game, mark);
    }
}

struct BonusSpot {
    int32_t x, depth, kind;
};

// Where the next placement puts the bonus spot, from three draws r of the game's generator:
// floor(r x 8000 + 1) - 4000, floor(r x 8000 + 1), floor(r x 4 + 1).
BonusSpot NextBonusSpot(std::mt19937 rng) {
    auto r = [&] { return std::uniform_real_distribution<float>(0.0f, 1.0f)(rng); };
    BonusSpot s;
    // r is below 1, so the floor runs from 1 to 8000 and x from -3999 to 4000; depth runs from 1
    // to 8000 and kind from 1 to 4.
    s.x = static_cast<int32_t>(std::floor(r() * 8000.0 + 1)) - 4000;
    s.depth = static_cast<int32_t>(std::floor(r() * 8000.0 + 1));
    s.kind = static_cast<int32_t>(std::floor(r() * 4.0 + 1));
    return s;
}

// Tab speaks (depth + side) / 5 with its fraction and a decimal point, then moves the bonus spot.
void ExpectTabSpeaksTheSpeed() {
    struct Case {
        int32_t depth, side;
        const char* spoken;
    };
    // For example (101 + 50) / 5 = 30.2 and 7 / 5 = 1.4. Whole results have no point: 950 / 5
    // gives "190", and 500000 / 5 gives "100000" with no exponent.
    const Case cases[] = {{100, 50, "30"}, {101, 50, "30.2"}, {162, 0, "32.4"}, {0, 0, "0"},
                          {1, 0, "0.2"},   {0, 3, "0.6"},     {0, 7, "1.4"},    {800, 150, "190"},
                          {500000, 0, "100000"}};
    SimGame game;
    StartFrozenGame(game);
    Game& g = game.g;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spoken);
        g.DepthSpeed = c.depth;
        g.SideSpeed = c.side;
        // The prediction is taken from the generator as it stands before the tap, and each row's
        // tap moves it on for the next row.
        const BonusSpot expected = NextBonusSpot(g.rng);
        size_t mark = game.Mark();
        Tap(game, Key::Tab);
        EXPECT_THAT(game.SpokenTexts(mark), ElementsAre("The ball is traveling at", c.spoken, "miles per hour."));
        ExpectSpokenWaiting(game, mark);
        EXPECT_EQ(g.BonusSpotX, expected.x);
        EXPECT_EQ(g.BonusSpotDepth, expected.depth);
        EXPECT_EQ(g.BonusKind, expected.kind);
        EXPECT_THAT(game.ClipsSpoken(mark), IsEmpty()) << "the spot moves, nothing is granted";
    }
}

TEST(Tab, SpeaksTheSpeedWithItsFractionAndMovesTheBonusSpot) { ExpectTabSpeaksTheSpeed(); }

// This locale uses a comma as its decimal separator; the expected texts still contain a point.
TEST(Tab, KeepsTheDecimalPointUnderACommaLocale) {
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    ExpectTabSpeaksTheSpeed();
    // The helper uses only EXPECT, so this line is reached even when a check fails and the C
    // locale is always put back.
    std::setlocale(LC_ALL, "C");
}

struct EscapeCase {
    bool pageUpHeld;                  // still down when Escape comes
    std::vector<std::string> clips;  // a held Page Up announces again in Escape's own run
};

TEST(Escape, CutsTheClipShortAndTheAnnouncementGoesOn) {
    // When Page Up is still held, Escape's own run announces the level again, so both clips are
    // heard twice.
    const EscapeCase cases[] = {{false, {"level", "7"}}, {true, {"level", "level", "7", "7"}}};
    for (const EscapeCase& c : cases) {
        SCOPED_TRACE(c.pageUpHeld ? "Page Up held" : "Page Up released");
        SimGame game;
        StartFrozenGame(game);
        game.g.Level = 7;
        double t = game.sys.Now();
        // The clip is played once to measure it; it must outlast the 0.05 at which Escape arrives,
        // or there would be nothing to cut.
        SayClip(game.g, "level");
        const double levelLength = game.sys.Now() - t;
        ASSERT_GT(levelLength, 0.1);

        size_t mark = game.Mark();
        const double t0 = game.sys.Now();
        game.KeyDown(Key::PageUp);
        if (!c.pageUpHeld) game.KeyUp(Key::PageUp, 0.02);
        // Escape comes 0.05 after Page Up, while "level" is still playing.
        game.KeyDown(Key::Escape, 0.05);
        game.KeyUp(Key::Escape, 0.06);
        game.KeyUp(Key::PageUp, 0.06);
        game.RunUntilQuiet();

        EXPECT_THAT(game.ClipsSpoken(mark), ElementsAreArray(c.clips));
        const auto& log = game.sys.log.entries;
        size_t i = mark;
        while (i < log.size() && !(log[i].name == "level" && log[i].op == sim::Heard::Stop)) ++i;
        ASSERT_LT(i, log.size());
        EXPECT_NEAR(log[i].time - t0, 0.05, 0.001) << "the clip stops at once";
        // This is checked only in the released case, because a held key plays "7" twice.
        if (!c.pageUpHeld) {
            auto seven = game.Plays("7", mark);
            ASSERT_EQ(seven.size(), 1u);
            EXPECT_NEAR(seven[0].time - t0, 0.05, 0.003) << "the number follows at once";
        }
        // Escape cuts the clip short but does not end the program.
        EXPECT_FALSE(game.ended);
    }
}

TEST(Escape, BeforeAnyClipHasPlayedDoesNothingAndTheRunGoesOn) {
    // The sounds folder holds only mode.wav, so no clip has played yet and ClipSound is still
    // null, as the ASSERT confirms.
    SoundsFolder folder({"mode.wav"});
    SimGame game(folder.ProgramDir());
    ASSERT_FALSE(game.g.ClipSound);
    size_t mark = game.Mark();
    game.KeyDown(Key::Escape);
    // Insert is down in the same run as Escape; its texts below show that the run carried on past
    // Escape.
    game.KeyDown(Key::Insert);
    game.KeyUp(Key::Escape, 0.05);
    game.KeyUp(Key::Insert, 0.05);
    game.RunUntilQuiet();
    EXPECT_FALSE(game.ended);
    EXPECT_THAT(game.SpokenTexts(mark), ElementsAre("0", "blocks broken", "128", "blocks left"));
}

struct ArrowCase {
    const char* what;
    int32_t vk;
    Flag launchStyle;
    int32_t side, depth, frequency, windUpLimit, background;
    int32_t depthAfter, frequencyAfter, backgroundAfter;
    // The pitch of the "zeru launched" play, which the rows show is a quarter of the ball's
    // frequency, rounded down: 10002 gives 2500.
    int32_t launchFrequency;  // 0: no launch
};

TEST(ArrowKeys, LaunchWindUpAndBackgroundLoudness) {
    // The rows bear out a launch depth of frequency / 400 - 25 with halves to even: 30200 gives
    // 50.5, rounded to 50, and 30600 gives 51.5, rounded to 52. An unwound 10000 Hz ball gets the
    // least speed, 10. Up raises the background by 100 only while the result stays at or below 0.
    // Down adds 2000 Hz of wind-up; when it cannot, it lowers the background by 100, and -4100
    // does not go lower.
    const ArrowCase cases[] = {
        {"Up launches an unwound ball at the least speed", kUpArrow, kTrue, 0, 0, 10000, 180000, -3000, 10, 10000,
         -2900, 2500},
        {"Up launches a wound-up ball", kUpArrow, kTrue, 0, 0, 30000, 180000, -3000, 50, 30000, -2900, 7500},
        {"Up: 50.5 rounds to even 50", kUpArrow, kTrue, 0, 0, 30200, 180000, -3000, 50, 30200, -2900, 7550},
        {"Up: 51.5 rounds to even 52", kUpArrow, kTrue, 0, 0, 30600, 180000, -3000, 52, 30600, -2900, 7650},
        {"Up: a quarter of 10002 rounded down", kUpArrow, kTrue, 0, 0, 10002, 180000, -3000, 10, 10002, -2900, 2500},
        {"Up ignores the side speed", kUpArrow, kTrue, 300, 0, 30000, 180000, -3000, 50, 30000, -2900, 7500},
        {"Up while the ball moves", kUpArrow, kTrue, 0, 20, 30000, 180000, -3000, 20, 30000, -2900, 0},
        {"Up in the classic style", kUpArrow, kFalse, 0, 0, 30000, 180000, -3000, 0, 30000, -2900, 0},
        {"Up at background -100", kUpArrow, kFalse, 0, 5, 10000, 180000, -100, 5, 10000, 0, 0},
        {"Up at background -99", kUpArrow, kFalse, 0, 5, 10000, 180000, -99, 5, 10000, -99, 0},
        {"Down winds up", kDownArrow, kTrue, 0, 0, 10000, 180000, -3000, 0, 12000, -3000, 0},
        {"Down winds up in the classic style too", kDownArrow, kFalse, 0, 0, 10000, 180000, -3000, 0, 12000, -3000, 0},
        {"Down just below 180000", kDownArrow, kTrue, 0, 0, 179999, 180000, -3000, 0, 181999, -3000, 0},
        {"Down at 180000 lowers the background", kDownArrow, kTrue, 0, 0, 180000, 180000, -3000, 0, 180000, -3100, 0},
        {"Down at the wind-up limit", kDownArrow, kTrue, 0, 0, 30000, 20000, -3000, 0, 32000, -3000, 0},
        {"Down past the wind-up limit", kDownArrow, kTrue, 0, 0, 30001, 20000, -3000, 0, 30001, -3100, 0},
        {"Down at background -4000", kDownArrow, kTrue, 0, 0, 180000, 180000, -4000, 0, 180000, -4100, 0},
        {"Down at background -4100", kDownArrow, kTrue, 0, 0, 180000, 180000, -4100, 0, 180000, -4100, 0},
        {"Down while the ball moves sideways", kDownArrow, kTrue, 5, 0, 10000, 180000, -3000, 0, 10000, -3000, 0},
        {"Down while the ball moves in depth", kDownArrow, kTrue, 0, 5, 10000, 180000, -3000, 5, 10000, -3000, 0},
        {"Left arrow", kLeftArrow, kTrue, 0, 0, 10000, 180000, -3000, 0, 10000, -3000, 0},
    };
    SimGame game;
    StartFrozenGame(game);
    Game& g = game.g;
    for (const ArrowCase& c : cases) {
        SCOPED_TRACE(c.what);
        g.LaunchStyle = c.launchStyle;
        g.SideSpeed = c.side;
        g.DepthSpeed = c.depth;
        g.ZeruSound->SetFrequency(c.frequency);
        g.WindUpLimit = c.windUpLimit;
        g.BackgroundSound->SetVolume(c.background);
        size_t mark = game.Mark();
        // The arrow goes in as a window key message, then a short run lets the game handle it.
        game.sys.WindowKeyDown(0, c.vk);
        game.Run(0.01);
        EXPECT_EQ(g.DepthSpeed, c.depthAfter);
        // No arrow row changes the side speed, whatever it was set to.
        EXPECT_EQ(g.SideSpeed, c.side);
        EXPECT_EQ(g.ZeruSound->GetFrequency(), c.frequencyAfter);
        EXPECT_EQ(g.BackgroundSound->GetVolume(), c.backgroundAfter);
        auto launches = game.Plays("zeru launched", mark);
        if (c.launchFrequency == 0) {
            EXPECT_THAT(launches, IsEmpty());
        } else {
            ASSERT_EQ(launches.size(), 1u);
            EXPECT_EQ(launches[0].frequency, c.launchFrequency);
            EXPECT_EQ(launches[0].value, 0) << "played once";
        }
    }
}

// A mouse pull and Up arrive together. The input run is served first, so Up launches the ball
// already wound up to 12000 Hz: 12000 / 4 = 3000 for the launch pitch, and the least depth speed,
// 10.
TEST(ArrowKeys, UpLetsAWaitingInputRunGoFirst) {
    SimGame game;
    StartFrozenGame(game, true);  // the ball parked at pan 8000, at rest, 10000 Hz
    Game& g = game.g;
    ASSERT_EQ(g.ZeruSound->GetFrequency(), 10000);
    size_t mark = game.Mark();
    game.Mouse(0, 10);                    // drawn toward the player: one wind-up step
    game.sys.WindowKeyDown(0, kUpArrow);  // at the same moment
    game.Run(0.01);
    auto launches = game.Plays("zeru launched", mark);
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].frequency, 3000) << "launched from the wound-up 12000 Hz";
    EXPECT_EQ(g.DepthSpeed, 10);
}

}  // namespace
}  // namespace kz::test
