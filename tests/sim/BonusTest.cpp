// The bonus spot's bonuses and the timers that end them, the point gamble at the centre spot, and
// the tone sweep that silences broken blocks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "tests/sim/SimGame.h"

namespace kz::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// A game of type 3 in the classic style, its ball at rest where the test puts it: the motion
// timers never fire, their enabled flags still tell the direction. The bonus timers run
// 3999 - 3 = 3996 ms.
constexpr double kBonusSeconds = 3.996;
// One tick of the simulated window's clock, used as the tolerance when a bonus's end is timed
// against kBonusSeconds.
constexpr double kTick = platform::CoreWindow::kTickSeconds;

// Only the four motion timers are zeroed, so the bonus timers and the tone sweep keep running,
// which the bonus tests below rely on.
void StartFrozenGame(SimGame& game) {
    game.Press(Key::S);
    game.Press(Key::Digit(3));
    for (TimerId t : {RightTimer, LeftTimer, ToTimer, FroTimer}) game.g.SetInterval(t, 0);
}

// Gives the time of the first play of `name` at or after log index `from`, or -1 when there is
// none, so that a timing check against a missing clip fails with a wrong number instead of
// touching an empty list.
double FirstPlay(const SimGame& game, const std::string& name, size_t from) {
    auto plays = game.Plays(name, from);
    return plays.empty() ? -1 : plays.front().time;
}

// Announcing twice in one level speaks the clip once; NextLevel clears the flag so the next level
// announces it again.
TEST(Closing, IsSpokenOncePerLevelAndTakesHoldAfterItsClip) {
    SimGame game;
    StartFrozenGame(game);
    Game& g = game.g;
    // Starts at 1, not kFalse, so that the check below fails if the scheduled callback never ran.
    Flag duringClip = 1;
    // At 0.01 s the "closing" clip is still being spoken inside AnnounceClosing, so this sees the
    // flag before the clip ends.
    game.sys.At(0.01, [&] { duringClip = g.ClosingActive; });
    size_t mark = game.Mark();
    AnnounceClosing(g);
    AnnounceClosing(g);
    EXPECT_THAT(game.ClipsSpoken(mark), ElementsAre("closing"));
    EXPECT_EQ(duringClip, kFalse);
    EXPECT_EQ(g.ClosingActive, kTrue);

    NextLevel(g);
    EXPECT_EQ(g.ClosingActive, kFalse);
    mark = game.Mark();
    AnnounceClosing(g);
    EXPECT_THAT(game.ClipsSpoken(mark), ElementsAre("closing"));
    EXPECT_EQ(g.ClosingActive, kTrue);
}

TEST(SpeedBonus, RunsItsTimeOnceAndItsEndRestoresExactlyWhatTheFirstGrantSaved) {
    SimGame game;
    StartFrozenGame(game);
    Game& g = game.g;
    // A broken block whose tone the tone sweep stops every 100 ms: the log shows when events run.
    g.Blocks(1, 1) = kFalse;
    g.SideSpeed = 300;
    g.DepthSpeed = 120;
    g.BounceDamping = 9;
    // A volume unlike the default, so the bonus tone's volume of -2500 below shows it was taken
    // from the background sound.
    g.BackgroundSound->SetVolume(-2500);

    size_t mark = game.Mark();
    GrantSpeedBonus(g);
    // Read once the grant has returned, after its clip; the bonus timer's end, 3.996 s later, is
    // measured from here to within one tick.
    const double grantedAt = game.sys.Now();
    EXPECT_THAT(game.ClipsSpoken(mark), ElementsAre("speed"));
    EXPECT_EQ(g.SavedSideSpeed, 300);
    EXPECT_EQ(g.SavedDepthSpeed, 120);
    EXPECT_EQ(g.SavedDamping, 9);
    EXPECT_EQ(g.SideSpeed, 800);
    EXPECT_EQ(g.DepthSpeed, 120);
    EXPECT_EQ(g.BounceDamping, 100);
    EXPECT_EQ(g.SpeedLimitOff, kTrue);
    EXPECT_TRUE(g.Enabled(BonusSpeedTimer));
    EXPECT_EQ(g.BackgroundSound->GetStatus(), platform::SoundBuffer::kStopped);
    EXPECT_EQ(g.BonusSound->GetStatus(), platform::SoundBuffer::kLooping);
    EXPECT_EQ(g.BonusSound->GetFrequency(), 48000);
    EXPECT_EQ(g.BonusSound->GetVolume(), -2500);

    // Play goes on: bounces change the speeds; a second grant changes nothing, saves nothing.
    game.Run(1);
    g.SideSpeed = 640;
    g.DepthSpeed = 33;
    g.BounceDamping = 100;
    size_t second = game.Mark();
    GrantSpeedBonus(g);
    EXPECT_THAT(game.ClipsSpoken(second), IsEmpty());
    EXPECT_EQ(g.SideSpeed, 640);
    EXPECT_EQ(g.SavedSideSpeed, 300);
    EXPECT_EQ(g.SavedDepthSpeed, 120);
    EXPECT_EQ(g.SavedDamping, 9);

    // Eight more seconds run past the timer's end and the half-second glide that follows it.
    game.Run(8);
    EXPECT_THAT(game.ClipsSpoken(mark), ElementsAre("speed", "nospeed"));
    EXPECT_NEAR(FirstPlay(game, "nospeed", mark) - grantedAt, kBonusSeconds, kTick);
    // The speeds come back to the values saved at the first grant, not the ones play set at
    // 514–516, and the second grant saved nothing over them.
    EXPECT_EQ(g.SideSpeed, 300);
    EXPECT_EQ(g.DepthSpeed, 120);
    EXPECT_EQ(g.BounceDamping, 9);
    EXPECT_EQ(g.SpeedLimitOff, kFalse);
    EXPECT_FALSE(g.Enabled(BonusSpeedTimer));
    EXPECT_EQ(g.BonusSound->GetStatus(), platform::SoundBuffer::kStopped);
    EXPECT_EQ(g.BackgroundSound->GetStatus(), platform::SoundBuffer::kLooping);

    // The glide: every frequency from 48000 down to 1000 Hz in order, over about half a second,
    // with nothing else happening in between; then the bonus tone stops and the background plays.
    const auto& log = game.sys.log.entries;
    size_t i = mark;
    while (i < log.size() && !(log[i].op == sim::Heard::Play && log[i].name == "nospeed")) ++i;
    std::vector<int32_t> glide;
    size_t first = 0, last = 0;
    for (; i < log.size(); ++i)
        if (log[i].op == sim::Heard::SetFrequency && log[i].name == "Bonus") {
            if (glide.empty()) first = i;
            glide.push_back(log[i].value);
            last = i;
        }
    // 48000 down to 1000 Hz in 1 Hz steps is 48000 - 1000 + 1 = 47001 values.
    ASSERT_EQ(glide.size(), 47001u);
    for (size_t k = 0; k < glide.size(); ++k) ASSERT_EQ(glide[k], 48000 - static_cast<int32_t>(k)) << k;
    EXPECT_NEAR(log[last].time - log[first].time, 0.5, 0.1);
    // The steps sit at consecutive log indices, so no other logged event ran between the first
    // step and the last.
    EXPECT_EQ(last - first + 1, glide.size()) << "no event ran during the glide";
    // "layer1" is the tone the sweep stops for the block broken at (1, 1); its first stop after
    // the glide shows when the held-back sweep ran.
    size_t sweep = last;
    while (sweep < log.size() && !(log[sweep].op == sim::Heard::Stop && log[sweep].name == "layer1")) ++sweep;
    ASSERT_LT(sweep, log.size());
    EXPECT_LT(log[sweep].time - log[last].time, 0.11) << "the tone sweep, held back by the glide, runs right after";
    // The two entries right after the last step must be the bonus tone's stop, then the
    // background's play with 1, the argument the tone-sweep test uses for a looping tone.
    ASSERT_LT(last + 2, log.size());
    EXPECT_EQ(log[last + 1].name, "Bonus");
    EXPECT_EQ(log[last + 1].op, sim::Heard::Stop);
    EXPECT_EQ(log[last + 2].name, "background");
    EXPECT_EQ(log[last + 2].op, sim::Heard::Play);
    EXPECT_EQ(log[last + 2].value, 1);
}

TEST(StuckPaddle, HoldsUntilItsTimerEndsOnceAtTheTimeOfTheFirstGrant) {
    SimGame game;
    StartFrozenGame(game);
    Game& g = game.g;
    // Starts at 0, so the kTrue check fails if the callback did not run; here the paddle is stuck
    // before the clip, the opposite order from closing.
    Flag duringClip = 0;
    game.sys.At(0.01, [&] { duringClip = g.PaddleSticky; });
    size_t mark = game.Mark();
    GrantStuckPaddle(g);
    const double grantedAt = game.sys.Now();
    EXPECT_THAT(game.ClipsSpoken(mark), ElementsAre("stuck"));
    EXPECT_EQ(duringClip, kTrue) << "stuck before the clip is spoken";
    EXPECT_EQ(g.PaddleSticky, kTrue);
    EXPECT_TRUE(g.Enabled(StickyPaddleTimer));
    EXPECT_EQ(g.PaddleSlideSound->GetStatus(), platform::SoundBuffer::kStopped);

    // As with the speed bonus, a grant one second in neither speaks nor restarts the timer; the
    // end is still timed from the first grant.
    game.Run(1);
    size_t second = game.Mark();
    GrantStuckPaddle(g);
    EXPECT_THAT(game.ClipsSpoken(second), IsEmpty());

    game.Run(8);
    EXPECT_THAT(game.ClipsSpoken(mark), ElementsAre("stuck", "unstuck"));
    EXPECT_NEAR(FirstPlay(game, "unstuck", mark) - grantedAt, kBonusSeconds, kTick);
    EXPECT_EQ(g.PaddleSticky, kFalse);
    EXPECT_FALSE(g.Enabled(StickyPaddleTimer));
    EXPECT_EQ(g.PaddleSlideSound->GetStatus(), platform::SoundBuffer::kLooping);
}

// Unlike speed and stuck, every grant speaks its clip and sets both sizes, whether the paddle was
// smaller, larger or already 300.
TEST(MegaGrow, SetsBothPaddleDimensionsTo300AtEveryGrant) {
    struct Size {
        int32_t width;
        double depth;
    };
    const Size before[] = {{99, 99.4}, {39, 39.4}, {310, 455.5}, {300, 300}};
    SimGame game;
    StartFrozenGame(game);
    for (const Size& s : before) {
        game.g.PaddleWidth = s.width;
        game.g.PaddleDepth = s.depth;
        size_t mark = game.Mark();
        GrantMegaGrow(game.g);
        EXPECT_THAT(game.ClipsSpoken(mark), ElementsAre("megagrow")) << "from " << s.width;
        EXPECT_EQ(game.g.PaddleWidth, 300);
        EXPECT_EQ(game.g.PaddleDepth, 300);
    }
}

// The gamble's stake from one draw r of the game's generator: floor(r x 1000000 + 1) - 500000.
int32_t StakeOf(std::mt19937& rng) {
    // r is drawn as a float and scaled in double. For example, r = 0.75 gives floor(750001) -
    // 500000 = 250001. Over r in [0, 1) the stakes run from -499999 to 500000, the two extreme
    // cases below.
    float r = std::uniform_real_distribution<float>(0.0f, 1.0f)(rng);
    return static_cast<int32_t>(std::floor(r * 1000000.0 + 1)) - 500000;
}

// Moves the game's generator on to the draw that gives `stake`.
bool AimStake(Game& g, int32_t stake) {
    // Searches on a copy, so the game's generator moves only once a matching draw is found.
    std::mt19937 probe = g.rng;
    for (uint64_t n = 0; n < 100'000'000; ++n)
        if (StakeOf(probe) == stake) {
            // discard(n) skips n engine outputs, which matches n draws only if each draw takes one
            // output. The check on a fresh copy confirms that the next draw really gives `stake`.
            g.rng.discard(n);
            std::mt19937 check = g.rng;
            return StakeOf(check) == stake;
        }
    return false;
}

struct StakeCase {
    int32_t stake;
    std::vector<std::string> clips;
};

TEST(PointGamble, SpeaksAGainAsAGainAndALossAsACost) {
    // Each number is spoken as words per group: 499999 is "4 hundred 90 9 thousand 9 hundred 90
    // 9", and 100 has no trailing "0". Gains end with "pointbonus"; zero and losses end with
    // "points", and losses open with "cost".
    const StakeCase cases[] = {
        {250, {"2", "hundred", "50", "pointbonus"}},
        {101, {"1", "hundred", "1", "pointbonus"}},
        {100, {"1", "hundred", "pointbonus"}},
        {1, {"1", "pointbonus"}},
        {0, {"0", "points"}},
        {-1, {"cost", "1", "points"}},
        {-1200, {"cost", "1", "thousand", "2", "hundred", "points"}},
        {500000, {"5", "hundred", "thousand", "pointbonus"}},
        {-499999, {"cost", "4", "hundred", "90", "9", "thousand", "9", "hundred", "90", "9", "points"}},
    };
    for (const StakeCase& c : cases) {
        SCOPED_TRACE("stake " + std::to_string(c.stake));
        SimGame game;
        StartFrozenGame(game);
        Game& g = game.g;
        g.Score = 1000;
        g.SideSpeed = 300;
        g.DepthSpeed = 60;
        g.Enable(ToTimer, true);
        g.Enable(FroTimer, false);
        // An assertion, because the search gives up after 100000000 draws and the rest of the case
        // would test a different stake.
        ASSERT_TRUE(AimStake(g, c.stake));
        size_t mark = game.Mark();
        GrantPointBonus(g);
        EXPECT_THAT(game.ClipsSpoken(mark), ElementsAreArray(c.clips));
        // No floor on the score: a stake of -499999 leaves it at -498999.
        EXPECT_EQ(g.Score, 1000 + c.stake);
        EXPECT_EQ(g.PointBonusActive, kFalse);
        EXPECT_EQ(g.ZeruSound->GetPan(), 0);
        EXPECT_EQ(g.ZeruSound->GetStatus(), platform::SoundBuffer::kLooping);
        // After the gamble the ball is sent back: fixed speeds, and the Fro timer on in place of
        // To.
        EXPECT_EQ(g.SideSpeed, 800);
        EXPECT_EQ(g.DepthSpeed, 100);
        EXPECT_TRUE(g.Enabled(FroTimer));
        EXPECT_FALSE(g.Enabled(ToTimer));
    }
}

TEST(PointGamble, HoldsTheBallSilentUntilThe3DBallSoundHasFinished) {
    SimGame game;
    StartFrozenGame(game);
    Game& g = game.g;
    // The ball on the centre spot, so that an update pass during the wait would start a gamble.
    g.ZeruSound->SetPan(0);
    g.ZeruSound->SetVolume(-2000);
    g.ZeruX = 0;
    g.ZeruDepth = -2000;
    g.SideSpeed = 300;
    g.DepthSpeed = 60;
    ASSERT_TRUE(AimStake(g, 0));  // the shortest speech: "0", "points"

    struct Seen {
        Flag active = 0;
        int32_t side = -1, depth = -1, pan = 0, zeruStatus = -1, threeDStatus = -1;
    } seen;
    // During the speech, this records the held state, then runs a movement pass itself and slows
    // the 3D sound so it lasts until the stop at 5 s.
    game.sys.At(0.01, [&] {
        seen = {g.PointBonusActive, g.SideSpeed, g.DepthSpeed, g.ZeruSound->GetPan(), g.ZeruSound->GetStatus(),
                g.ThreeDZeruSound->GetStatus()};
        MoveZeru(g);
        // Drawn out so that it outlasts the speech; it ends when the test stops it.
        g.ThreeDZeruSound->SetFrequency(100);
    });
    game.sys.At(5.0, [&] { g.ThreeDZeruSound->Stop(); });
    const double t0 = game.sys.Now();
    size_t mark = game.Mark();
    GrantPointBonus(g);

    EXPECT_EQ(seen.active, kTrue);
    EXPECT_EQ(seen.side, 0);
    EXPECT_EQ(seen.depth, 0);
    EXPECT_EQ(seen.pan, -8000);
    EXPECT_EQ(seen.zeruStatus, platform::SoundBuffer::kStopped);
    EXPECT_EQ(seen.threeDStatus, platform::SoundBuffer::kPlaying);
    auto threeD = game.Plays("3dball", mark);
    ASSERT_EQ(threeD.size(), 1u) << "no second gamble during the wait";
    EXPECT_EQ(threeD[0].value, 0) << "played once";
    // The speech is over well before 4 s, so the ball's return at 5 s waits only on the 3D-ball
    // sound.
    EXPECT_LT(FirstPlay(game, "points", mark) - t0, 4.0);
    double ballBack = FirstPlay(game, "Zeru", mark);
    EXPECT_NEAR(ballBack - t0, 5.0, 0.002) << "the ball sounds again when the 3D-ball sound ends";
    // A stake of 0 leaves the fresh game's score at 0.
    EXPECT_EQ(g.Score, 0);
}

TEST(ToneSweep, SilencesTheTonesOfBrokenBlocksOnly) {
    SimGame game;
    StartFrozenGame(game);
    Game& g = game.g;
    // Tones started the way a strike starts the next layer's, whether or not its block stands.
    const std::pair<int, int> broken[] = {{1, 4}, {5, 16}, {8, 1}};
    for (auto [l, c] : broken) g.Blocks(l, c) = kFalse;
    // Two rounds show the sweep keeps running after its first pass, not that it ran once.
    for (int round = 0; round < 2; ++round) {
        for (int l = 1; l <= 8; ++l)
            for (int c = 1; c <= 16; ++c) g.LayerSounds(l, c)->Play(1);
        game.Run(0.11);  // one period: 100 ms, seven ticks of 15.625 ms
        for (int l = 1; l <= 8; ++l)
            for (int c = 1; c <= 16; ++c)
                EXPECT_EQ(g.LayerSounds(l, c)->GetStatus(),
                          g.Blocks(l, c) == kTrue ? platform::SoundBuffer::kLooping : platform::SoundBuffer::kStopped)
                    << "round " << round << ", layer " << l << ", column " << c;
    }
}

}  // namespace
}  // namespace kz::test
