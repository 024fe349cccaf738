// The ball's motion: the paddle's stroke, the two depth timers with the far wall, the shrink zone,
// the near wall (centre hit, the hole, the rebound) and the loss of a ball, the two side timers,
// and the per-tick ball update with its layer scan, parked ball, spots and springs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/sim/SimGame.h"

namespace kz::test {
namespace {

using ::testing::AllOf;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::Eq;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::Not;

// A game started from the menu with every timer's interval at 0: nothing moves unless the test
// runs a handler itself on the state it seeded. The drawn spots are moved off the court and the
// damping is the 7 of the worked cases.
class Court : public SimGame {
public:
    explicit Court(bool launchStyle = false, int gameType = 9) {
        // W starts the launch-style game and S the classic one, as the launchStyle rows of the
        // loss tests show; the digit key then picks the game type, 9 unless a test asks otherwise.
        Press(launchStyle ? Key::W : Key::S);
        Press(Key::Digit(gameType));
        // Every timer id from 0 to kTimerCount - 1 gets interval 0, so the simulated clock fires
        // none of them; tests call a handler such as FroTimer_Timer or MoveZeru by hand and read
        // the state it leaves.
        for (int t = 0; t < platform::kTimerCount; ++t) g.SetInterval(static_cast<TimerId>(t), 0);
        // Both spot depths sit far beyond the far wall at -4000 that the rows use, so no seeded
        // ball depth reaches a spot unless a test moves one back in.
        g.GrowSpotDepth = 9000;
        g.BonusSpotDepth = 9000;
        // With damping 7 a bounce takes a seventh off the speed and rounds: 100 becomes 86 (100 -
        // 14.29) and 200 becomes 171, the values the near-wall and far-wall rows expect.
        g.BounceDamping = 7;
        g.LayerIndex = 9;  // as a layer loop leaves it: the update's closing strike fails its range test
    }
    // Puts the ball at (pan, volume) with the update's copies already there.
    void Ball(int32_t pan, int32_t volume) {
        // Pan and volume go to the ball's sound buffer, where the handlers read the position;
        // ZeruX and ZeruDepth get the same numbers so the update finds its copies caught up and
        // leaves them alone, as the equal row of ZeruDepthStepsOnePastTheVolume shows.
        g.ZeruSound->SetPan(pan);
        g.ZeruSound->SetVolume(volume);
        g.ZeruX = pan;
        g.ZeruDepth = volume;
    }
    // Enables exactly one timer of each pair: right with away gives RightTimer and FroTimer, left
    // with toward gives LeftTimer and ToTimer. The stroke test passes r.left here, so it starts on
    // the side opposite the one the stroke must choose.
    void Heading(bool right, bool away) {
        g.Enable(RightTimer, right);
        g.Enable(LeftTimer, !right);
        g.Enable(FroTimer, away);
        g.Enable(ToTimer, !away);
    }
    // Both read the buffer back, not the ZeruX and ZeruDepth copies, so they report where a
    // handler actually put the sound.
    int32_t Pan() { return g.ZeruSound->GetPan(); }
    int32_t Volume() { return g.ZeruSound->GetVolume(); }
};

// The values one kind of change took on one buffer since `from`, in order.
std::vector<int32_t> Sets(const SimGame& game, sim::Heard::Op op, const std::string& name, size_t from) {
    // Entries before `from`, usually a Mark taken just before the handler runs, are skipped so
    // set-up calls such as Ball's SetPan are not counted; a buffer never touched yields an empty
    // vector.
    std::vector<int32_t> out;
    const auto& es = game.sys.log.entries;
    for (size_t i = from; i < es.size(); ++i)
        if (es[i].op == op && es[i].name == name) out.push_back(es[i].value);
    return out;
}

// Whether `pans` holds the entry sweep: every pan from 8000 down to 4000 in a row.
bool HoldsEntrySweep(const std::vector<int32_t>& pans) {
    // Slides a 4001-entry window over the log: i + 4001 <= size keeps every read in range and
    // makes a log shorter than 4001 pans return false at once; k counts how many leading entries
    // match 8000, 7999 and so on down to 4000.
    for (size_t i = 0; i + 4001 <= pans.size(); ++i) {
        size_t k = 0;
        while (k < 4001 && pans[i + k] == 8000 - static_cast<int32_t>(k)) ++k;
        if (k == 4001) return true;
    }
    return false;
}

// Counts plays of any of the four hit clips after `from`; the centre-hit tests expect the sum to
// be exactly one, whichever clip was chosen.
size_t HitSoundPlays(const SimGame& game, size_t from) {
    size_t n = 0;
    for (const char* hit : {"hit1", "hit2", "hit3", "hit4"}) n += game.Plays(hit, from).size();
    return n;
}

// Runs a handler that may end the program; the exit status, or -1 when it returned.
int EndStatus(const std::function<void()>& handler) {
    // The game ends by throwing ProgramEnd with its status instead of exiting, so catching it here
    // lets the test read the status and then inspect the state and logs left behind.
    try {
        handler();
    } catch (const platform::ProgramEnd& end) {
        return end.status;
    }
    return -1;
}

using Handler = void (*)(Game&);

// ---------------------------------------------------------------------------------------------
// The paddle's stroke

TEST(ZeruStrike, TheMouseSetsDirectionsAndTenfoldSpeedsAndTheTickGoesOn) {
    struct Row {
        int32_t dx, dy;
        bool left, away;
    };
    // The sign of dx picks the side (negative is left) and the sign of dy the depth (negative is
    // away); the sizes 7 and 12 come back tenfold as SideSpeed 70 and DepthSpeed 120 in every row.
    const Row rows[] = {{-7, -12, true, true}, {7, -12, false, true}, {-7, 12, true, false}, {7, 12, false, false}};
    struct Tick {
        const char* name;
        Handler handler;
        bool startsAway;
        int32_t volumeAfter;  // the tick's own step, taken at the stroke's speed whichever way it now points
    };
    // From volume -2000 a step of 120 away ends at -2120 and one toward ends at -1880: the tick
    // moves the way the stroke now points, not the way its own timer pointed.
    const Tick ticks[] = {{"FroTimer", FroTimer_Timer, true, -2120}, {"ToTimer", ToTimer_Timer, false, -1880}};
    for (const Tick& tick : ticks) {
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(tick.name) + " dx " + std::to_string(r.dx) + " dy " + std::to_string(r.dy));
            Court court;
            Game& g = court.g;
            // The paddle's sound is put exactly on the ball; an offset of 0 lies within the fixed
            // reach of FroTimer and the paddle-size reach of ToTimer, so every row strikes.
            court.Ball(1000, -2000);
            g.PaddleSlideSound->SetPan(1000);
            g.PaddleSlideSound->SetVolume(-2000);
            court.Heading(r.left, tick.startsAway);  // the stroke must switch the side it finds
            g.MouseDeltaX = r.dx;
            g.MouseDeltaY = r.dy;
            size_t mark = court.Mark();
            tick.handler(g);
            auto paddle = court.Plays("paddle", mark);
            ASSERT_EQ(paddle.size(), 1u);
            // The stroke sound is heard at the paddle's pan, which here equals the ball's.
            EXPECT_EQ(paddle[0].pan, 1000);
            EXPECT_EQ(g.Enabled(LeftTimer), r.left);
            EXPECT_EQ(g.Enabled(RightTimer), !r.left);
            EXPECT_EQ(g.Enabled(FroTimer), r.away);
            EXPECT_EQ(g.Enabled(ToTimer), !r.away);
            EXPECT_EQ(g.SideSpeed, 70);
            EXPECT_EQ(g.DepthSpeed, 120);
            EXPECT_EQ(court.Volume(), tick.volumeAfter);
        }
    }
}

TEST(ZeruStrike, FroTimerReachesAFixed400AndToTimerThePaddlesSize) {
    struct Row {
        Handler handler;
        const char* name;
        int32_t dPan, dVolume;  // the paddle's offset from the ball
        int32_t width;
        double depth;
        Flag sticky, atMenu;
        int32_t dx, dy;
        bool strikes;
    };
    // FroTimer strikes within a fixed 400 in pan and volume whatever the paddle's size (width 20
    // still reaches 400, width 500 does not reach 401); ToTimer uses the width in pan and the
    // depth in volume, so 99 strikes under depth 99.8, 100 does not, and 400 misses with width
    // 100. A sticky paddle or a zero delta on either axis stops both; the menu flag stops only
    // ToTimer.
    const Row rows[] = {
        {FroTimer_Timer, "Fro corner", 400, 400, 20, 20, 0, 0, 3, 5, true},
        {FroTimer_Timer, "Fro far corner", -400, -400, 20, 20, 0, 0, 3, 5, true},
        {FroTimer_Timer, "Fro pan 401", 401, 0, 500, 500, 0, 0, 3, 5, false},
        {FroTimer_Timer, "Fro volume 401", 0, -401, 500, 500, 0, 0, 3, 5, false},
        {FroTimer_Timer, "Fro sticky", 0, 0, 98, 98.2, -1, 0, 3, 5, false},
        {FroTimer_Timer, "Fro ignores the menu flag", 0, 0, 98, 98.2, 0, -1, 3, 5, true},
        {FroTimer_Timer, "Fro dx 0", 0, 0, 98, 98.2, 0, 0, 0, 5, false},
        {FroTimer_Timer, "Fro dy 0", 0, 0, 98, 98.2, 0, 0, 3, 0, false},
        {ToTimer_Timer, "To corner", 100, 99, 100, 99.8, 0, 0, 3, 5, true},
        {ToTimer_Timer, "To far corner", -100, -99, 100, 99.8, 0, 0, 3, 5, true},
        {ToTimer_Timer, "To pan 101", 101, 0, 100, 99.8, 0, 0, 3, 5, false},
        {ToTimer_Timer, "To volume 100 past 99.8", 0, 100, 100, 99.8, 0, 0, 3, 5, false},
        {ToTimer_Timer, "To within 400 is not enough", 400, 0, 100, 99.8, 0, 0, 3, 5, false},
        {ToTimer_Timer, "To sticky", 0, 0, 100, 99.8, -1, 0, 3, 5, false},
        {ToTimer_Timer, "To at the menu", 0, 0, 100, 99.8, 0, -1, 3, 5, false},
        {ToTimer_Timer, "To dx 0", 0, 0, 100, 99.8, 0, 0, 0, 5, false},
        {ToTimer_Timer, "To dy 0", 0, 0, 100, 99.8, 0, 0, 3, 0, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Court court;
        Game& g = court.g;
        court.Ball(1000, -2000);
        // The paddle is seeded at the ball's position plus the row's offset; the ball itself stays
        // at pan 1000, volume -2000 in every row.
        g.PaddleSlideSound->SetPan(1000 + r.dPan);
        g.PaddleSlideSound->SetVolume(-2000 + r.dVolume);
        g.PaddleWidth = r.width;
        g.PaddleDepth = r.depth;
        g.PaddleSticky = r.sticky;
        g.AtMenu = r.atMenu;
        g.MouseDeltaX = r.dx;
        g.MouseDeltaY = r.dy;
        size_t mark = court.Mark();
        r.handler(g);
        EXPECT_EQ(court.Plays("paddle", mark).size(), r.strikes ? 1u : 0u);
    }
}

// ---------------------------------------------------------------------------------------------
// Away from the player: the far wall and the shrink zone

TEST(ZeruDepthTravel, FarWallBouncesAndDampsASpeedAboveOne) {
    struct Row {
        int32_t volume, depthSpeed, damping;
        int32_t volumeAfter, speedAfter;
        bool bounces;
    };
    // The wall is at -4000: a row bounces when its step lands at -4000 or beyond (-3990 with speed
    // 10 does, -3989 does not). Only nonzero speeds are raised to the update's floor of 10, so the
    // speed-0 row keeps 0.
    const Row rows[] = {
        {-3950, 100, 7, -4050, 86, true},    // 100 - 14.29; the step is not cut short at the wall
        {-3990, 10, 7, -4000, 10, true},     // 10 + 1 = 11 damps to 9; the update raises it to 10
        {-3995, 10, 100, -4005, 11, true},   // a slow ball gains 1 first: 11 - 0.11
        {-3995, 11, 100, -4006, 11, true},   // above 10 it does not
        {-3995, 21, 2, -4016, 10, true},     // 10.5 rounds to the even 10
        {-3989, 10, 7, -3999, 10, false},
        {-3995, 1, 7, -3995, 10, false},     // too slow to move; the update raises it to 10
        {-3995, 0, 7, -3995, 0, false},
        {-4005, 100, 7, -4005, 100, false},  // already past the wall: no step, no second bounce
    };
    for (const Row& r : rows) {
        SCOPED_TRACE("volume " + std::to_string(r.volume) + " speed " + std::to_string(r.depthSpeed));
        Court court;
        Game& g = court.g;
        court.Ball(2000, r.volume);
        court.Heading(true, true);
        g.DepthSpeed = r.depthSpeed;
        g.BounceDamping = r.damping;
        size_t mark = court.Mark();
        FroTimer_Timer(g);
        EXPECT_EQ(court.Volume(), r.volumeAfter);
        EXPECT_EQ(g.DepthSpeed, r.speedAfter);
        EXPECT_EQ(g.Enabled(ToTimer), r.bounces);
        EXPECT_EQ(g.Enabled(FroTimer), !r.bounces);
        // The far-wall bounce is heard at pan 2000 and volume -2000 in every bouncing row although
        // the ball sits near -4000, unlike the side-wall bounce below, which takes the ball's
        // volume.
        auto bounce = court.Plays("Bounce", mark);
        ASSERT_EQ(bounce.size(), r.bounces ? 1u : 0u);
        if (r.bounces) {
            EXPECT_EQ(bounce[0].pan, 2000);
            EXPECT_EQ(bounce[0].volume, -2000);
        }
    }
}

TEST(ZeruDepthTravel, ShrinkZoneTurnsTheBallBackAndShrinksAPaddleAbove40) {
    struct Row {
        const char* name;
        int32_t pan, depth;
        int32_t width;
        double paddleDepth;
        Flag closing;
        bool shrinks;
    };
    // Game type 9: the zone is 450 either side of the middle.
    const Row rows[] = {
        {"middle", 0, -3920, 98, 98.2, 0, true},
        {"right edge inside", 449, -3920, 98, 98.2, 0, true},
        {"left edge inside", -449, -3920, 98, 98.2, 0, true},
        {"right edge", 450, -3920, 98, 98.2, 0, false},
        {"left edge", -450, -3920, 98, 98.2, 0, false},
        {"both 41", 0, -3970, 41, 41, 0, true},  // the zone starts at 41 - 4000
        {"width 40", 0, -3920, 40, 98.2, 0, false},
        {"depth 40", 0, -3920, 98, 40, 0, false},
        {"holes closed", 0, -3920, 98, 98.2, -1, false},
        {"depth at the zone's edge", 0, -3900, 98, 100, 0, false},
        {"depth inside the zone", 0, -3901, 98, 100, 0, true},
    };
    // Rows trace the zone's bounds: pan strictly inside 450 either side (449 shrinks, 450 does
    // not), depth strictly beyond PaddleDepth - 4000 (with depth 100, -3901 shrinks and -3900 does
    // not; with 41 the zone begins at -3959, so -3970 shrinks), width and depth both above 40, and
    // holes not closing.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Court court;
        Game& g = court.g;
        court.Ball(r.pan, r.depth);
        court.Heading(true, true);
        // DepthSpeed 20 gives the tick a visible step: every row ends 20 further from the player,
        // shrink or not.
        g.DepthSpeed = 20;
        g.PaddleWidth = r.width;
        g.PaddleDepth = r.paddleDepth;
        g.ClosingActive = r.closing;
        size_t mark = court.Mark();
        FroTimer_Timer(g);
        auto shrink = court.Plays("shrink", mark);
        ASSERT_EQ(shrink.size(), r.shrinks ? 1u : 0u);
        if (r.shrinks) {
            // The shrink clip plays at volume -500 in every shrinking row.
            EXPECT_EQ(shrink[0].volume, -500);
        }
        // A shrink takes 20 from both width and depth and turns the ball back toward the player.
        EXPECT_EQ(g.PaddleWidth, r.width - (r.shrinks ? 20 : 0));
        EXPECT_DOUBLE_EQ(g.PaddleDepth, r.paddleDepth - (r.shrinks ? 20 : 0));
        EXPECT_EQ(g.Enabled(ToTimer), r.shrinks);
        EXPECT_EQ(g.Enabled(FroTimer), !r.shrinks);
        EXPECT_EQ(court.Volume(), r.depth - 20) << "the tick still takes its step";
    }
}

// ---------------------------------------------------------------------------------------------
// Toward the player: the near wall

TEST(ZeruNearWall, ACentreHitCostsTheSpeedInPointsAndSendsTheBallOffFast) {
    Court court;
    Game& g = court.g;
    // Pan 5 lies within the centre band of 9 either side found by the hole rows; from volume -150
    // the toward step of 100 brings the sound to -50.
    court.Ball(5, -150);
    g.ZeruDepth = -50;  // already where the step takes the ball: no update this tick to cap the speed
    court.Heading(true, false);
    g.DepthSpeed = 100;
    g.SideSpeed = 50;
    // The hit costs the two speeds summed: 1000 - (100 + 50) = 850; the hole rows, with side speed
    // 0, pay 100 and keep 900.
    g.Score = 1000;
    size_t mark = court.Mark();
    ToTimer_Timer(g);
    EXPECT_EQ(HitSoundPlays(court, mark), 1u);
    for (const char* hit : {"hit1", "hit2", "hit3", "hit4"})
        EXPECT_THAT(Sets(court, sim::Heard::Rewind, hit, mark), IsEmpty()) << hit << " is played unrewound";
    EXPECT_EQ(g.Score, 850);
    // SideSpeed becomes 200 from 50 here and from 0 in the hole rows, so the hit sets the speed
    // rather than scaling it.
    EXPECT_EQ(g.SideSpeed, 200);
    EXPECT_EQ(g.DepthSpeed, 171);  // 200 damped by 7
    EXPECT_TRUE(g.Enabled(FroTimer));
    EXPECT_FALSE(g.Enabled(ToTimer));
    EXPECT_EQ(g.BallsLeft, 5);
    EXPECT_THAT(court.Plays("Crash", mark), IsEmpty());
}

TEST(ZeruNearWall, TheHoleLosesTheBallElseItRebounds) {
    enum Outcome { Travels, Rebounds, CentreHit, Lost };
    struct Row {
        const char* name;
        int32_t pan, volume, depthSpeed, zeruX, zeruDepth;
        Flag closing, sticky;
        Outcome outcome;
    };
    // The hole is 50 either side of the middle (game type 1).
    const Row rows[] = {
        {"in the hole", 30, -150, 100, 31, -5, 0, 0, Lost},
        {"ZeruX at the hole's edge", 30, -150, 100, 50, -5, 0, 0, Rebounds},
        {"left side of the hole", 30, -150, 100, -49, -5, 0, 0, Lost},
        {"ZeruX at the left edge", 30, -150, 100, -50, -5, 0, 0, Rebounds},
        {"ZeruDepth -199", 30, -150, 100, 31, -199, 0, 0, Lost},
        {"ZeruDepth -200", 30, -150, 100, 31, -200, 0, 0, Rebounds},
        {"holes closed", 30, -150, 100, 31, -5, -1, 0, Rebounds},
        {"paddle sticky", 30, -150, 100, 31, -5, 0, -1, Rebounds},
        {"centre 9", 9, -150, 100, 9, -50, 0, 0, CentreHit},
        {"centre -9", -9, -150, 100, -9, -50, 0, 0, CentreHit},
        {"pan 10 is no centre", 10, -150, 100, 10, -5, 0, 0, Lost},
        {"centre with holes closed", 5, -150, 100, 5, -5, -1, 0, Rebounds},
        {"not yet at the wall", 30, -500, 100, 31, -500, 0, 0, Travels},
        {"too close to step", 30, -8, 10, 31, -8, 0, 0, Travels},
    };
    // The ball is lost only when ZeruX lies strictly inside the hole (31 and -49 lose, 50 and -50
    // rebound), ZeruDepth is above -200 (-199 loses, -200 rebounds), the holes are not closing and
    // the paddle is not sticky. A pan within 9 of the middle with ZeruDepth -50 is a centre hit
    // instead; pan 10 with ZeruDepth -5 falls in the hole.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Court court;
        Game& g = court.g;
        court.Ball(r.pan, r.volume);
        g.ZeruX = r.zeruX;
        g.ZeruDepth = r.zeruDepth;
        court.Heading(true, false);
        g.DepthSpeed = r.depthSpeed;
        // Side speed 0 keeps the pan and ZeruX where each row put them, so only the depth decides
        // the outcome.
        g.SideSpeed = 0;
        // Sets the hole's half-width directly to 50 instead of starting a game of type 1.
        g.HoleHalfWidth = 50;
        g.ClosingActive = r.closing;
        g.PaddleSticky = r.sticky;
        g.Score = 1000;
        size_t mark = court.Mark();
        ToTimer_Timer(g);
        EXPECT_EQ(g.BallsLeft, r.outcome == Lost ? 4 : 5);
        EXPECT_EQ(court.Plays("Crash", mark).size(), r.outcome == Lost ? 1u : 0u);
        EXPECT_EQ(HitSoundPlays(court, mark), r.outcome == CentreHit ? 1u : 0u);
        EXPECT_EQ(g.Score, r.outcome == CentreHit ? 900 : 1000);
        EXPECT_EQ(g.Enabled(ToTimer), r.outcome == Travels);
        EXPECT_EQ(g.Enabled(FroTimer), r.outcome != Travels);
        switch (r.outcome) {
            case Travels:
                // The toward step is taken only when it keeps the volume at or below 0: -500 + 100
                // gives -400, while -8 with speed 10 would pass 0 and stays at -8.
                EXPECT_EQ(court.Volume(), r.volume + (r.volume <= -r.depthSpeed ? r.depthSpeed : 0));
                EXPECT_EQ(g.DepthSpeed, r.depthSpeed);
                break;
            // A plain rebound damps 100 by 7 to 86.
            case Rebounds: EXPECT_EQ(g.DepthSpeed, 86); break;
            case CentreHit: EXPECT_EQ(g.DepthSpeed, 171); break;
            case Lost:
                EXPECT_EQ(g.DepthSpeed, 0);
                EXPECT_EQ(court.Volume(), -500) << "a classic ball waits in the court";
                break;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Losing a ball

TEST(ZeruLoss, TheBallsLeftAreAnnouncedAndTheNextBallWaits) {
    struct Row {
        bool launchStyle;
        int32_t ballsLeft;
        std::vector<std::string> clips;
        int32_t waitPan, waitVolume;
    };
    const Row rows[] = {
        {false, 5, {"youhave", "4", "Left"}, 30, -500},
        {true, 5, {"youhave", "4", "Left", "launch"}, 8000, 0},
        {false, 2, {"1zeru"}, 30, -500},
        {true, 2, {"1zeru", "launch"}, 8000, 0},
    };
    // With five balls the four left are announced as "youhave", "4", "Left"; with two, the one
    // remaining has its own clip, "1zeru". Launch style adds "launch" and parks the next ball at
    // pan 8000, volume 0; classic leaves it at the crash's pan 30 and volume -500.
    for (const Row& r : rows) {
        SCOPED_TRACE((r.launchStyle ? "launch style, " : "classic, ") + std::to_string(r.ballsLeft) + " balls");
        Court court(r.launchStyle);
        Game& g = court.g;
        court.Ball(30, -150);
        court.Heading(true, false);
        g.DepthSpeed = 100;
        g.SideSpeed = 40;
        // ZeruDepth -5 is above the -200 limit and ZeruX 30 lies inside the hole of 50, so this
        // tick loses the ball.
        g.ZeruDepth = -5;
        g.HoleHalfWidth = 50;
        g.BallsLeft = r.ballsLeft;
        size_t mark = court.Mark();
        ToTimer_Timer(g);
        EXPECT_EQ(g.BallsLeft, r.ballsLeft - 1);
        EXPECT_THAT(court.ClipsSpoken(mark), ElementsAreArray(r.clips));
        auto crash = court.Plays("Crash", mark);
        ASSERT_EQ(crash.size(), 1u);
        EXPECT_EQ(crash[0].pan, 30);
        EXPECT_EQ(crash[0].volume, -750);
        EXPECT_GE(court.Plays(r.clips[0], mark).at(0).time - crash[0].time, 1.0) << "a second's pause first";
        EXPECT_EQ(court.Pan(), r.waitPan);
        EXPECT_EQ(court.Volume(), r.waitVolume);
        // The waiting ball is set back to 10000 Hz, the same pitch a re-parked launch-style ball
        // returns to and the base the mouse wind-up counts from.
        EXPECT_EQ(g.ZeruSound->GetFrequency(), 10000);
        EXPECT_EQ(g.ZeruSound->GetStatus(), platform::SoundBuffer::kLooping) << "the next ball sounds again";
        EXPECT_EQ(g.DepthSpeed, 0);
        EXPECT_EQ(g.SideSpeed, 0);
        EXPECT_TRUE(g.Enabled(FroTimer));
        EXPECT_FALSE(g.Enabled(ToTimer));
    }
}

TEST(ZeruLoss, TheLastBallEndsTheGameWithTheScoreAndTheBlocksLeft) {
    Court court;
    Game& g = court.g;
    court.Ball(30, -150);
    court.Heading(true, false);
    g.DepthSpeed = 100;
    g.ZeruDepth = -5;
    g.HoleHalfWidth = 50;
    g.BallsLeft = 1;
    // Score 45 is spoken in its parts, "40" then "5"; 28 broken blocks leave 100 of the wall's 128
    // (a BlocksBroken of 128 brings the next level in the tests below), and that 100 is spoken as
    // text.
    g.Score = 45;
    g.BlocksBroken = 28;
    size_t mark = court.Mark();
    // 0 means the handler threw ProgramEnd with status 0; -1 would mean it returned and the game
    // went on.
    EXPECT_EQ(EndStatus([&] { ToTimer_Timer(g); }), 0);
    EXPECT_EQ(g.BallsLeft, 0);
    EXPECT_THAT(court.ClipsSpoken(mark), ElementsAre("noballs", "youhave", "40", "5", "points"))
        << "nothing is said about balls";
    EXPECT_THAT(court.SpokenTexts(mark), ElementsAre("You left", "100", "blocks on the table."));
    EXPECT_THAT(Sets(court, sim::Heard::Speak, "You left", mark), ElementsAre(1)) << "queued, not waited for";
    EXPECT_THAT(Sets(court, sim::Heard::Speak, "100", mark), ElementsAre(0));
    EXPECT_THAT(Sets(court, sim::Heard::Speak, "blocks on the table.", mark), ElementsAre(0));
    // "noballs" comes at least a second after the crash, the same pause the other losses keep.
    EXPECT_GE(court.Plays("noballs", mark).at(0).time - court.Plays("Crash", mark).at(0).time, 1.0);
    // Ending the game also sets the menu flag to true.
    EXPECT_EQ(g.AtMenu, kTrue);
}

// The loss sequence waits in its pause and its clips with ToTimer still enabled and the ball still
// at the near wall. In launch style a second ToTimer tick there would find the parked ball at
// volume 0 with ZeruX in the hole and lose it again; the timer must not run inside its own handler.
TEST(ZeruLoss, ToTimerIsNotReenteredDuringTheAnnouncementsSoOneBallIsLostOnce) {
    // A full SimGame rather than Court: its timers keep their normal intervals, so ToTimer fires
    // on its own and could run inside its own handler. W and 5 start a launch-style game of type
    // 5.
    SimGame game;
    game.Press(Key::W);
    game.Press(Key::Digit5);
    Game& g = game.g;
    g.GrowSpotDepth = 9000;
    g.BonusSpotDepth = 9000;
    // The ball is seeded near the near wall, moving toward the player at speed 100, so an early
    // ToTimer tick reaches the wall and loses it, as the single crash below confirms.
    g.ZeruSound->SetPan(30);
    g.ZeruSound->SetVolume(-150);
    g.ZeruX = 30;
    g.ZeruDepth = -150;
    g.DepthSpeed = 100;
    g.SideSpeed = 0;
    g.Enable(FroTimer, false);
    g.Enable(ToTimer, true);
    size_t mark = game.Mark();
    bool toTimerOnDuringPause = false;
    int32_t volumeDuringPause = -1;
    // At 0.5 s of simulated time the handler is still inside the second-long pause after the
    // crash; the callback records the timer flag and the ball's volume at that moment.
    game.sys.At(0.5, [&] {
        toTimerOnDuringPause = g.Enabled(ToTimer);
        volumeDuringPause = g.ZeruSound->GetVolume();
    });
    game.Run(0.1);  // the handler that loses the ball returns only when its announcements are over
    game.RunUntilQuiet();
    ASSERT_FALSE(game.ended);
    ASSERT_EQ(game.Plays("Crash", mark).size(), 1u);
    // More than a second passed after the crash before the run went quiet, so the 0.5 s sample
    // fell inside the loss sequence.
    EXPECT_GT(game.sys.Now() - game.Plays("Crash", mark)[0].time, 1.0);
    EXPECT_TRUE(toTimerOnDuringPause);
    EXPECT_EQ(volumeDuringPause, 0);
    // Only one ball is lost: five become four.
    EXPECT_EQ(g.BallsLeft, 4);
    EXPECT_THAT(game.ClipsSpoken(mark), ElementsAre("youhave", "4", "Left", "launch"));
    EXPECT_FALSE(g.Enabled(ToTimer));
    EXPECT_TRUE(g.Enabled(FroTimer));
}

// ---------------------------------------------------------------------------------------------
// Side travel

TEST(ZeruSideTravel, SideWallsBounceDampAndCapInTheirOwnOrder) {
    struct Row {
        bool right;
        int32_t pan, sideSpeed;
        int32_t panAfter, speedAfter;
        bool bounces;
    };
    const Row rows[] = {
        {true, 3800, 300, 4100, 257, true},
        {true, 3500, 650, 4150, 450, true},     // damped to 557, then capped
        {false, -3500, 650, -4150, 386, true},  // capped to 450, then damped
        {false, -3900, 100, -4000, 86, true},   // -4000 is the wall
        {false, -3899, 100, -3999, 100, false},
        {true, 3901, 99, 4000, 85, true},       // so is 4000
        {true, 3000, 800, 3800, 450, false},    // a bonus speed moves the ball in full, then is capped
        {false, -3000, 800, -3800, 450, false},
        {true, 2000, 0, 2000, 0, false},
        {true, 8000, 0, 8000, 0, true},         // a parked ball is handed to the left once
    };
    // The walls are at ±4000 inclusive: -3900 moving 100 reaches -4000 and bounces, -3899 stops at
    // -3999. Going right, damping comes before the cap (650 damps to 557, then caps to 450); going
    // left the cap comes first (450, then damped to 386). A row that does not bounce still moves
    // its full speed before a speed over 450 is capped (800 moves 800, ends at 450).
    for (const Row& r : rows) {
        SCOPED_TRACE((r.right ? "right from " : "left from ") + std::to_string(r.pan) + " at " +
                     std::to_string(r.sideSpeed));
        Court court;
        Game& g = court.g;
        court.Ball(r.pan, -1500);
        court.Heading(r.right, true);
        g.SideSpeed = r.sideSpeed;
        g.SpeedLimitOff = kTrue;  // the update's own cap stays out of the way: the handler caps
        size_t mark = court.Mark();
        (r.right ? RightTimer_Timer : LeftTimer_Timer)(g);
        EXPECT_EQ(court.Pan(), r.panAfter);
        EXPECT_EQ(g.SideSpeed, r.speedAfter);
        // A bounce switches the enabled side timer; otherwise the one that ran stays on.
        EXPECT_EQ(g.Enabled(RightTimer), r.right != r.bounces);
        EXPECT_EQ(g.Enabled(LeftTimer), r.right == r.bounces);
        auto bounce = court.Plays("Bounce", mark);
        ASSERT_EQ(bounce.size(), r.bounces ? 1u : 0u);
        if (r.bounces) {
            EXPECT_EQ(bounce[0].pan, r.panAfter);
            EXPECT_EQ(bounce[0].volume, -1500) << "as loud as the ball";
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The per-tick update

TEST(ZeruUpdate, PitchFollowsTheSpeedZeruXStepsAndTheLimitsHold) {
    struct Row {
        const char* name;
        int32_t side, depth;
        Flag limitOff;
        int32_t zeruX, pan;
        std::vector<int32_t> pitches;  // the update's, then the closing strike call's in the court
        int32_t sideAfter, depthAfter, zeruXAfter;
    };
    // In the court the closing strike call steps ZeruX once more, so it ends one short of the pan.
    const Row rows[] = {
        {"toward a pan above", 100, 30, 0, 120, 400, {36000, 36000}, 100, 30, 399},
        {"toward a pan below", 100, 30, 0, 120, 119, {36000, 36000}, 100, 30, 120},
        {"at the pan", 100, 30, 0, 120, 120, {36000, 36000}, 100, 30, 120},
        {"past the wall, above", 100, 30, 0, 4120, 4400, {36000}, 100, 30, 4401},
        {"past the wall, below", 100, 30, 0, 4402, 4400, {36000}, 100, 30, 4399},
        {"no side speed", 0, 30, 0, 120, 400, {}, 0, 30, 120},
        {"no depth speed", 100, 0, 0, 120, 400, {}, 100, 0, 120},
        {"over the limits", 500, 200, 0, 120, 400, {150000, 130000}, 450, 150, 399},
        {"limits lifted", 500, 200, -1, 120, 400, {150000, 150000}, 500, 200, 399},
        {"slow depth", 100, 4, 0, 120, 400, {30800, 32000}, 100, 10, 399},
        {"slow depth, limits lifted", 100, 4, -1, 120, 400, {30800, 32000}, 100, 10, 399},
    };
    // The logged pitches follow 10000 + 200 × (side speed + depth speed): 100 and 30 give 36000,
    // 500 and 200 give 150000, and after the caps of 450 and 150 the closing strike's set gives
    // 130000. A depth speed below 10 is raised to 10 even with the limits lifted (4 gives 30800,
    // then 32000), and no pitch is set when either speed is 0. Past the side wall only the
    // update's own set is logged.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Court court;
        Game& g = court.g;
        court.Ball(r.pan, -1500);
        g.ZeruX = r.zeruX;
        g.SideSpeed = r.side;
        g.DepthSpeed = r.depth;
        // SpeedLimitOff -1 lifts the 450 side and 150 depth caps, but not the depth floor of 10.
        g.SpeedLimitOff = r.limitOff;
        size_t mark = court.Mark();
        MoveZeru(g);
        EXPECT_THAT(Sets(court, sim::Heard::SetFrequency, "Zeru", mark), ElementsAreArray(r.pitches));
        EXPECT_EQ(g.SideSpeed, r.sideAfter);
        EXPECT_EQ(g.DepthSpeed, r.depthAfter);
        EXPECT_EQ(g.ZeruX, r.zeruXAfter);
    }
}

TEST(ZeruUpdate, ZeruDepthStepsOnePastTheVolumeWhateverTheSpeeds) {
    struct Row {
        int32_t zeruDepth, volume, after;
    };
    // From either side ZeruDepth ends one beyond the volume, -1600 to -1499 and -1400 to -1501,
    // while a copy equal to the volume stays put.
    for (const Row& r : {Row{-1600, -1500, -1499}, Row{-1400, -1500, -1501}, Row{-1500, -1500, -1500}}) {
        SCOPED_TRACE(r.zeruDepth);
        Court court;
        court.Ball(2000, r.volume);
        court.g.ZeruDepth = r.zeruDepth;
        MoveZeru(court.g);
        EXPECT_EQ(court.g.ZeruDepth, r.after);
    }
}

TEST(ZeruParked, AStrongLaunchIsSweptInAWeakOneTurnedBackAndParkedAgain) {
    struct Row {
        const char* name;
        int32_t volume, depthSpeed, zeruX, zeruDepth;
        bool toward;
        bool swept;
        int32_t sideAfter;
        bool towardAfter, parksAgain;
    };
    const Row rows[] = {
        {"strong launch past -2000", -2050, 60, 0, -2050, false, true, 12, false, false},
        {"side speed a fifth, rounded", -2050, 64, 0, -2050, false, true, 13, false, false},
        {"not yet past -2000", -2000, 60, 0, -2000, false, false, 0, false, false},
        {"weak launch, not yet deep", -2050, 49, 0, -2050, false, false, 0, false, false},
        {"weak launch turned back", -3500, 49, 0, -3500, false, false, 0, true, false},
        {"50 is strong", -3500, 50, 0, -3500, false, true, 10, false, false},
        {"weak launch back near the player", -400, 40, 8001, -500, true, false, 0, false, true},
        {"ZeruX 4000", -400, 40, 4000, -500, true, false, 0, true, false},
        {"ZeruDepth -501", -400, 40, 8001, -501, true, false, 0, true, false},
        {"still going away", -400, 40, 8001, -500, false, false, 0, false, false},
        {"depth speed 50", -400, 50, 8001, -500, true, false, 0, true, false},
    };
    // A launch is strong at depth speed 50 or more: once the volume is past -2000 the ball is
    // swept in from pan 8000 to 4000 and given a side speed of a fifth of the depth speed, rounded
    // (60 gives 12, 64 gives 12.8, so 13). A weak launch turns back toward the player at -3500 but
    // not at -2050, and parks again, saying "launch", only when it returns with ZeruX above 4000
    // and ZeruDepth at -500 or nearer.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Court court(true);
        Game& g = court.g;
        court.Ball(8000, r.volume);
        g.ZeruSound->SetFrequency(26000);  // wound up before the launch
        g.ZeruX = r.zeruX;
        g.ZeruDepth = r.zeruDepth;
        // Left side timer on; away unless the row has the ball coming back toward the player.
        court.Heading(false, !r.toward);
        g.DepthSpeed = r.depthSpeed;
        g.SideSpeed = 0;
        size_t mark = court.Mark();
        MoveZeru(g);
        auto pans = Sets(court, sim::Heard::SetPan, "Zeru", mark);
        // A sweep logs exactly the 4001 pans from 8000 to 4000 and no other; a ball not swept logs
        // no pan at all.
        EXPECT_EQ(pans.size(), r.swept ? 4001u : 0u);
        EXPECT_EQ(HoldsEntrySweep(pans), r.swept);
        EXPECT_EQ(court.Pan(), r.swept ? 4000 : 8000);
        EXPECT_EQ(g.SideSpeed, r.sideAfter);
        EXPECT_EQ(g.Enabled(ToTimer), r.towardAfter);
        EXPECT_EQ(g.Enabled(FroTimer), !r.towardAfter);
        if (r.parksAgain) {
            EXPECT_THAT(court.ClipsSpoken(mark), ElementsAre("launch"));
            EXPECT_EQ(court.Volume(), 0);
            EXPECT_EQ(g.DepthSpeed, 0);
            // Parking again drops the wound-up 26000 Hz back to 10000, along with volume 0 and
            // depth speed 0.
            EXPECT_EQ(g.ZeruSound->GetFrequency(), 10000);
        } else {
            EXPECT_THAT(court.ClipsSpoken(mark), IsEmpty());
            EXPECT_EQ(court.Volume(), r.volume);
            EXPECT_EQ(g.DepthSpeed, r.depthSpeed);
            EXPECT_EQ(g.ZeruSound->GetFrequency(), 26000);
        }
    }
}

// Launches played with the mouse: drawn toward the player to wind up (2000 Hz an entry from
// 10000 Hz), pushed away to launch (depth speed (f - 10000) / 400).
TEST(ZeruParked, LaunchesPlayedWithTheMouse) {
    struct Row {
        const char* name;
        int windUps;
        int32_t zeruXBefore;  // left over from an earlier ball; 0 at the start of a game
    };
    const Row rows[] = {{"strong: 34000 Hz, speed 60", 12, 0},
                        {"weak: 26000 Hz, speed 40, parked again", 8, 4100},
                        {"weak with ZeruX still 0: goes on through the hole", 8, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SimGame game;
        game.Press(Key::W);
        game.Press(Key::Digit5);
        Game& g = game.g;
        g.GrowSpotDepth = 9000;
        g.BonusSpotDepth = 9000;
        // ZeruX is left over from the previous ball; below it decides whether a weak launch coming
        // back is parked again or falls in the hole.
        g.ZeruX = r.zeruXBefore;
        size_t mark = game.Mark();
        // Each draw toward the player adds 2000 Hz to the 10000 Hz start: 12 draws reach 34000, a
        // depth speed of (34000 - 10000) / 400 = 60 and a side speed of 12; 8 draws reach 26000, a
        // speed of 40.
        for (int i = 0; i < r.windUps; ++i) game.Mouse(0, 3);
        game.Mouse(0, -5, 0.05);
        if (r.windUps == 12) {
            // 0.8 s is long enough to see the sweep down to pan 4000 and the ball inside the
            // court, between pans 3000 and 4000.
            game.Run(0.8);
            EXPECT_TRUE(HoldsEntrySweep(Sets(game, sim::Heard::SetPan, "Zeru", mark)));
            EXPECT_EQ(g.SideSpeed, 12);
            EXPECT_LT(g.ZeruSound->GetPan(), 4000) << "in the court";
            EXPECT_GT(g.ZeruSound->GetPan(), 3000);
            EXPECT_EQ(g.BallsLeft, 5);
            continue;
        }
        // A weak launch takes longer: out, turned back, back at the near wall, then the
        // announcements, before the game goes quiet.
        game.Run(4);
        game.RunUntilQuiet();
        EXPECT_EQ(g.ZeruSound->GetPan(), 8000);
        EXPECT_EQ(g.ZeruSound->GetVolume(), 0);
        EXPECT_EQ(g.DepthSpeed, 0);
        EXPECT_EQ(g.SideSpeed, 0);
        EXPECT_TRUE(g.Enabled(FroTimer));
        EXPECT_FALSE(g.Enabled(ToTimer));
        // With ZeruX 4100 the returning ball is parked again without a loss; with ZeruX still 0 it
        // meets the near wall in the hole, a ball is lost, and launch style then parks the next
        // one.
        if (r.zeruXBefore > 4000) {
            EXPECT_EQ(g.BallsLeft, 5);
            // The other motion timers' updates find the same ball while "launch" plays: said once.
            EXPECT_THAT(game.ClipsSpoken(mark), ElementsAre("launch"));
        } else {
            EXPECT_EQ(g.BallsLeft, 4);
            EXPECT_THAT(game.ClipsSpoken(mark), ElementsAre("youhave", "4", "Left", "launch"));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The wall under the ball

TEST(ZeruLayers, TheBandsWidenWithThePaddleDepthAndOverlap) {
    struct Row {
        double paddleDepth;
        int32_t depth;
        std::vector<int32_t> layersStruck;  // in the order struck
    };
    const Row rows[] = {
        {99.8, -550, {1}},  // -550.8 <= -550
        {99.8, -551, {}},
        {99.8, -1600, {4}},
        {99.8, -1599, {}},
        {99.8, -4000, {8}},
        {300, -3600, {7, 8}},  // two layers in one pass
        {0, -19, {1}},
        {0, -18, {}},
    };
    // Each row probes a band edge: with PaddleDepth 99.8, -550 strikes layer 1 and -551 strikes
    // nothing, -1600 strikes layer 4 and -1599 nothing; depth 300 widens the bands until -3600
    // lies in both layers 7 and 8, struck in that order in one pass.
    for (const Row& r : rows) {
        SCOPED_TRACE("paddle depth " + std::to_string(r.paddleDepth) + ", ZeruDepth " + std::to_string(r.depth));
        Court court;
        Game& g = court.g;
        court.Ball(250, r.depth);  // over column 9; every block stands, hardness 0
        g.PaddleDepth = r.paddleDepth;
        size_t mark = court.Mark();
        MoveZeru(g);
        std::vector<int32_t> struck;
        // The Shatter clip's frequency is 5000 × (layer + 1), so dividing by 5000 and taking 1
        // recovers the layer: 10000 Hz is layer 1, 45000 Hz layer 8.
        for (const auto& shatter : court.Plays("Shatter", mark)) struck.push_back(shatter.frequency / 5000 - 1);
        EXPECT_THAT(struck, ElementsAreArray(r.layersStruck));
        for (int layer = 1; layer <= 8; ++layer) {
            // Only the struck layers lose their column-9 block; every other block in the column
            // still stands.
            bool broken = std::find(r.layersStruck.begin(), r.layersStruck.end(), layer) != r.layersStruck.end();
            EXPECT_EQ(g.Blocks(layer, 9), broken ? kFalse : kTrue) << "layer " << layer;
        }
        EXPECT_EQ(g.BlocksBroken, static_cast<int32_t>(r.layersStruck.size()));
    }
}

TEST(ZeruLayers, OnePassStrikesTheSameBlockTwice) {
    struct Row {
        int32_t hardness;
        std::vector<std::string> bonks;
        bool shattered;
        bool reversed;
    };
    // Hardness 1 bonks once, shatters the block and turns the ball toward the player; hardness 2
    // bonks twice in one pass, Bonk2 then Bonk1, bringing the hardness to 0 but leaving the block
    // standing and the ball going away.
    const Row rows[] = {{1, {"Bonk1"}, true, true}, {2, {"Bonk2", "Bonk1"}, false, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE("hardness " + std::to_string(r.hardness));
        Court court;
        Game& g = court.g;
        court.Ball(250, -1750);  // layer 4, column 9
        court.Heading(true, true);
        g.BlockHardness(4, 9) = r.hardness;
        size_t mark = court.Mark();
        MoveZeru(g);
        std::vector<std::string> bonks;
        for (size_t i = mark; i < court.sys.log.entries.size(); ++i) {
            const sim::Heard& e = court.sys.log.entries[i];
            if (e.op == sim::Heard::Play && e.name.rfind("Bonk", 0) == 0) bonks.push_back(e.name);
        }
        EXPECT_THAT(bonks, ElementsAreArray(r.bonks));
        EXPECT_EQ(court.Plays("Shatter", mark).size(), r.shattered ? 1u : 0u);
        EXPECT_EQ(g.Blocks(4, 9), r.shattered ? kFalse : kTrue);
        EXPECT_EQ(g.BlockHardness(4, 9), 0);
        EXPECT_EQ(g.Enabled(ToTimer), r.reversed);
        EXPECT_EQ(g.Enabled(FroTimer), !r.reversed);
    }
}

// ---------------------------------------------------------------------------------------------
// The court's spots and springs

TEST(ZeruCourtSpots, TheBonusSpotIsStrictInPanAndInclusiveInDepth) {
    struct Row {
        int32_t zeruX, zeruDepth;
        bool fires;
    };
    const Row rows[] = {{1049, -1000, true},  {1050, -1000, false}, {951, -1000, true},
                        {950, -1000, false},  {1000, -1050, true},  {1000, -950, true},
                        {1000, -1051, false}, {1000, -949, false}};
    // Indexed by BonusKind 1 to 4; entry 0 is never read, since the kind is asserted to be at
    // least 1 first.
    const char* kBonusClip[] = {"", "closing", "speed", "megagrow", "stuck"};
    // The spot's depth is stored positive and matched against the negative ZeruDepth: with the
    // spot at (1000, 1000), ZeruX must lie strictly within 50 (951 to 1049) while ZeruDepth may be
    // anywhere from -1050 to -950 inclusive.
    for (const Row& r : rows) {
        SCOPED_TRACE("ZeruX " + std::to_string(r.zeruX) + ", ZeruDepth " + std::to_string(r.zeruDepth));
        Court court;
        Game& g = court.g;
        court.Ball(r.zeruX, r.zeruDepth);
        g.BonusSpotX = 1000;
        g.BonusSpotDepth = 1000;
        size_t mark = court.Mark();
        MoveZeru(g);
        // A spot that fires is placed again, so a change in either coordinate is the sign it
        // fired; the new position itself is not checked.
        bool moved = g.BonusSpotX != 1000 || g.BonusSpotDepth != 1000;
        EXPECT_EQ(moved, r.fires);
        auto clips = court.ClipsSpoken(mark);
        if (r.fires) {
            ASSERT_GE(g.BonusKind, 1);
            ASSERT_LE(g.BonusKind, 4);
            ASSERT_FALSE(clips.empty());
            EXPECT_EQ(clips[0], kBonusClip[g.BonusKind]) << "the bonus of the newly drawn kind";
        } else {
            EXPECT_THAT(clips, IsEmpty());
        }
    }
}

TEST(ZeruCourtSpots, TheGrowSpotSpeaksItsNumbersAndGrowsThePaddleBelow200) {
    struct Row {
        const char* name;
        int32_t zeruX, zeruDepth, pan;
        int32_t width;
        double depth;
        bool fires, grows;
    };
    // The spot at pan 7, depth 1500.
    const Row rows[] = {
        {"on it", 7, -1500, 7, 98, 98.2, true, true},
        {"right edge", 17, -1500, 17, 98, 98.2, true, true},
        {"past the right edge", 18, -1500, 18, 98, 98.2, false, false},
        {"left edge", -3, -1500, -3, 98, 98.2, true, true},
        {"past the left edge", -4, -1500, -4, 98, 98.2, false, false},
        {"near edge", 7, -1490, 7, 98, 98.2, true, true},
        {"past the near edge", 7, -1489, 7, 98, 98.2, false, false},
        {"far edge", 7, -1510, 7, 98, 98.2, true, true},
        {"past the far edge", 7, -1511, 7, 98, 98.2, false, false},
        {"width 200", 7, -1500, 7, 200, 98.2, true, false},
        {"depth 200", 7, -1500, 7, 98, 200, true, false},
        {"just below 200", 7, -1500, 7, 199, 199.9, true, true},
        {"ball past the side wall", 7, -1500, 4000, 98, 98.2, false, false},
    };
    // With the spot at pan 7, depth 1500, both axes reach 10 either side inclusive: ZeruX -3 to
    // 17, ZeruDepth -1510 to -1490. Firing speaks the spot's place, 7 then 1500 in words; the
    // paddle grows by 10 in width and depth only while each is below 200, and nothing fires once
    // the ball's pan is past the side wall, even with ZeruX on the spot.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Court court;
        Game& g = court.g;
        court.Ball(r.pan, r.zeruDepth);
        g.ZeruX = r.zeruX;
        g.GrowSpotX = 7;
        g.GrowSpotDepth = 1500;
        g.PaddleWidth = r.width;
        g.PaddleDepth = r.depth;
        size_t mark = court.Mark();
        MoveZeru(g);
        if (r.fires) {
            EXPECT_THAT(court.ClipsSpoken(mark), ElementsAre("7", "1", "thousand", "5", "hundred"));
        } else {
            EXPECT_THAT(court.ClipsSpoken(mark), IsEmpty());
        }
        EXPECT_EQ(court.Plays("grow", mark).size(), r.grows ? 1u : 0u);
        EXPECT_EQ(g.PaddleWidth, r.width + (r.grows ? 10 : 0));
        EXPECT_DOUBLE_EQ(g.PaddleDepth, r.depth + (r.grows ? 10 : 0));
        EXPECT_EQ(g.GrowSpotX, 7) << "the spot stays";
        EXPECT_EQ(g.GrowSpotDepth, 1500);
    }
}

TEST(ZeruCourtSpots, TheSpringsKickTheBallAlongTheSideWallsHalfWayDown) {
    struct Row {
        int32_t zeruX, pan, zeruDepth;
        bool kicks;
    };
    const Row rows[] = {{3900, 3900, -2000, true},   {3899, 3899, -2000, false}, {-3900, -3900, -2020, true},
                        {-3900, -3900, -1980, true}, {-3900, -3900, -2021, false}, {3900, 3900, -1979, false},
                        {3950, 4000, -2000, false}};  // past the side wall nothing fires
    // A spring fires with ZeruX at 3900 or beyond on either side and ZeruDepth within 20 of -2000
    // inclusive (-2020 and -1980 fire, -2021 and -1979 do not); it raises the side speed from 100
    // to 300, plays at ZeruX, and fires nothing once the pan has reached the wall at 4000.
    for (const Row& r : rows) {
        SCOPED_TRACE("ZeruX " + std::to_string(r.zeruX) + ", pan " + std::to_string(r.pan) + ", ZeruDepth " +
                     std::to_string(r.zeruDepth));
        Court court;
        Game& g = court.g;
        court.Ball(r.pan, r.zeruDepth);
        g.ZeruX = r.zeruX;
        court.Heading(true, true);
        g.SideSpeed = 100;
        size_t mark = court.Mark();
        MoveZeru(g);
        auto spring = court.Plays("spring", mark);
        ASSERT_EQ(spring.size(), r.kicks ? 1u : 0u);
        if (r.kicks) {
            EXPECT_EQ(spring[0].pan, r.zeruX);
        }
        EXPECT_EQ(g.SideSpeed, r.kicks ? 300 : 100);
        EXPECT_TRUE(g.Enabled(RightTimer)) << "the direction is kept";
    }
}

TEST(ZeruCourtSpots, ThePointSpotStartsTheGambleStrictlyInsideItsBounds) {
    struct Row {
        int32_t zeruX, zeruDepth;
        Flag speedLimitOff, pointBonusActive;
        bool gambles;
    };
    const Row rows[] = {{0, -2000, kFalse, kFalse, true},    {-19, -2019, kFalse, kFalse, true},
                        {19, -1981, kFalse, kFalse, true},   {-20, -2000, kFalse, kFalse, false},
                        {20, -2000, kFalse, kFalse, false},  {0, -2020, kFalse, kFalse, false},
                        {0, -1980, kFalse, kFalse, false},   {0, -2000, kTrue, kFalse, false},
                        {0, -2000, kFalse, kTrue, false}};
    // The point spot is centred on pan 0, depth -2000 and needs both coordinates strictly within
    // 20 (-19 and 19 start the gamble, ±20 do not); a running speed bonus or an unfinished gamble
    // keeps it from starting.
    for (const Row& r : rows) {
        SCOPED_TRACE("ZeruX " + std::to_string(r.zeruX) + ", ZeruDepth " + std::to_string(r.zeruDepth) +
                     (r.speedLimitOff ? ", speed bonus" : "") + (r.pointBonusActive ? ", gamble running" : ""));
        Court court;
        Game& g = court.g;
        court.Ball(r.zeruX, r.zeruDepth);
        g.SideSpeed = 0;  // ZeruX stays where it is put
        g.DepthSpeed = 0;
        g.SpeedLimitOff = r.speedLimitOff;
        g.PointBonusActive = r.pointBonusActive;
        // Read after Ball and before the update, so any change comes from this pass alone.
        const int32_t score = g.Score;
        size_t mark = court.Mark();
        MoveZeru(g);
        EXPECT_EQ(court.Plays("3dball", mark).size(), r.gambles ? 1u : 0u);
        if (r.gambles) {
            EXPECT_NE(g.Score, score) << "the stake is won or lost";
            EXPECT_EQ(g.SideSpeed, 800) << "the ball leaves fast";
            EXPECT_EQ(g.PointBonusActive, kFalse);
        } else {
            EXPECT_EQ(g.Score, score);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The depth tracking of ToTimer, and a level change found by the update

// Zeru frequency changes logged since `mark`: the update sets the pitch once a pass (twice with its
// closing strike), so their count measures the passes.
size_t PitchSets(const SimGame& game, size_t mark) { return Sets(game, sim::Heard::SetFrequency, "Zeru", mark).size(); }

TEST(ZeruDepthTravel, ToTimerRunsTheUpdateOncePerTick) {
    // Between the bands of layers 1 and 2, so that no block answers.
    auto seed = [](Court& court) {
        // Volume -590 lies between the bands of layers 1 and 2, so the pass strikes nothing and
        // the pitch sets are the only changes it logs on the ball.
        court.Ball(2000, -590);
        court.g.ZeruDepth = -592;  // two past the volume, as the last tick left it
        court.Heading(true, false);
        court.g.SideSpeed = 100;
        court.g.DepthSpeed = 10;
    };
    Court once;
    seed(once);
    size_t mark = once.Mark();
    MoveZeru(once.g);
    // One direct MoveZeru pass on the same seed gives the number of pitch sets a single pass logs;
    // the ToTimer tick must log the same count.
    const size_t perPass = PitchSets(once, mark);
    ASSERT_GT(perPass, 0u);

    Court court;
    seed(court);
    mark = court.Mark();
    ToTimer_Timer(court.g);
    // The tick steps 10 toward the player, -590 + 10 = -580, and ZeruDepth then lies two past it
    // at -578, just as the seed had it at -592.
    EXPECT_EQ(court.Volume(), -580);
    EXPECT_EQ(PitchSets(court, mark), perPass) << "one pass";
    EXPECT_EQ(court.g.ZeruDepth, -578) << "two past the volume";
}

// The update may move the ball itself: the last block's level change parks it at the near wall.
// The tracking then stops within the unit steps it set out to take.
TEST(ZeruDepthTravel, ToTimerEndsItsTickWhenALevelChangeMovesTheBallInsideTheUpdate) {
    auto seed = [](Court& court) {
        court.Ball(2000, -1000);
        court.g.ZeruDepth = -900;  // turned around: the copy lies on the far side of the volume
        court.Heading(true, false);
        court.g.SideSpeed = 100;
        court.g.DepthSpeed = 10;
        // All 128 blocks down: the update's pass starts level 2, which in launch style parks the
        // ball at the near wall.
        court.g.BlocksBroken = 128;
    };
#ifndef _WIN32  // the deadline is POSIX's alarm
    {
        // The first run is in a death-test child: alarm(20) kills the child if the handler never
        // returns, and exit code 3 marks a return without the level change, so only code 0 passes.
        Court court(true);
        seed(court);
        // In a child with a deadline: an unbounded tracking loop would never return.
        ASSERT_EXIT(
            {
                alarm(20);
                ToTimer_Timer(court.g);
                std::exit(court.g.Level == 2 ? 0 : 3);
            },
            ::testing::ExitedWithCode(0), "");
    }
#endif
    // A second run in the test process itself, on a fresh court, checks the speech and where the
    // ball was parked.
    Court court(true);
    seed(court);
    size_t mark = court.Mark();
    ToTimer_Timer(court.g);
    EXPECT_EQ(court.g.Level, 2);
    // The level announcement ends with "launch", as every launch-style parking does in these
    // tests.
    EXPECT_THAT(court.ClipsSpoken(mark), ElementsAre("level", "2", "6", "left", "launch"));
    EXPECT_EQ(court.Pan(), 8000);
    EXPECT_EQ(court.Volume(), 0);
}

TEST(ZeruUpdate, TheWholeWallDownStartsTheNextLevelWhereverTheBallIs) {
    struct Row {
        const char* name;
        bool launchStyle;
        int32_t pan, volume;
    };
    const Row rows[] = {{"parked for its launch", true, 8000, 0},
                        {"past the right wall", false, 4100, -2500},
                        {"in the court", false, -1000, -3000}};
    // The level change comes in all three places, parked, past a side wall or inside the court,
    // with both speeds 0 so the ball stays where it was put.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Court court(r.launchStyle);
        court.Ball(r.pan, r.volume);
        court.g.SideSpeed = 0;
        court.g.DepthSpeed = 0;
        court.g.BlocksBroken = 128;
        size_t mark = court.Mark();
        MoveZeru(court.g);
        EXPECT_EQ(court.g.Level, 2);
        // The broken count restarts at 0 for the new wall.
        EXPECT_EQ(court.g.BlocksBroken, 0);
        EXPECT_EQ(court.ClipsSpoken(mark).front(), "level");
    }
}

}  // namespace
}  // namespace kz::test
