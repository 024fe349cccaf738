// Clips, pauses and numbers: what the player hears and when.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/sim/SimGame.h"

namespace kz::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// When the clip named `name` started playing, from the log.
double StartOf(const SimGame& game, const std::string& name, size_t from) {
    auto plays = game.Plays(name, from);
    return plays.empty() ? -1 : plays.front().time;
}

TEST(SayClip, ReturnsWhenTheClipHasEnded) {
    SimGame game;
    double t0 = game.sys.Now();
    SayClip(game.g, "noballs");
    double length = game.sys.Now() - t0;
    EXPECT_GT(length, 0.2);
    EXPECT_EQ(game.g.ClipSound->GetStatus(), 0);
    // A clip asked for in another letter case is found all the same.
    EXPECT_NO_THROW(SayClip(game.g, "YOUHAVE"));
    EXPECT_THROW(SayClip(game.g, "no-such-clip"), std::exception);
}

TEST(SayClip, ALaterClipStartedDuringTheWaitEndsItWithTheLaterClip) {
    SimGame game;
    size_t mark = game.Mark();
    double t0 = game.sys.Now();
    game.sys.At(0.1, [&] { SayClip(game.g, "luck"); });  // a handler that speaks, nested in the wait
    SayClip(game.g, "noballs");
    double luckStart = StartOf(game, "luck", mark);
    ASSERT_GE(luckStart, t0 + 0.1);
    EXPECT_THAT(game.ClipsSpoken(mark), ElementsAre("noballs", "luck"));
    // The earlier clip's buffer was released when "luck" replaced it; the wait ended with "luck".
    EXPECT_EQ(game.g.ClipSound->GetStatus(), 0);
    EXPECT_LT(game.sys.Now() - luckStart, 2.0);
}

TEST(SayClip, AStopFromOutsideEndsTheWaitAtOnce) {
    SimGame game;
    double t0 = game.sys.Now();
    game.sys.At(0.05, [&] { game.g.ClipSound->Stop(); });
    SayClip(game.g, "mode");
    EXPECT_NEAR(game.sys.Now() - t0, 0.05, 0.002);
}

// Runs a 1 ms FroTimer (one tick every 15.625 ms) whose ticks only count into `ticks`.
void CountTicks(SimGame& game, int& ticks) {
    platform::WindowHandlers h;
    h.timer = [&ticks](TimerId) { ++ticks; };
    game.sys.Win().SetHandlers(h);
    game.g.SetInterval(FroTimer, 1);
    game.g.Enable(FroTimer, true);
}

// A wait sleeps until the clip's end or the pause's, and wakes for timers and input on the way; it
// does not wake every millisecond to look (a thousand wake-ups a second while anything speaks).
TEST(SpeechWaits, SleepUntilTheEndInsteadOfPolling) {
    SimGame game;
    int64_t before = game.sys.waits;
    double t0 = game.sys.Now();
    SayClip(game.g, "noballs");
    double length = game.sys.Now() - t0;
    EXPECT_LE(game.sys.waits - before, 3 + static_cast<int64_t>(length / 0.1)) << length << " s of clip";

    before = game.sys.waits;
    Pause(game.g, 1.0);
    EXPECT_LE(game.sys.waits - before, 11);

    // Timers still run on time during a long wait.
    int ticks = 0;
    CountTicks(game, ticks);
    t0 = game.sys.Now();
    SayClip(game.g, "noballs");
    EXPECT_NEAR(ticks, (game.sys.Now() - t0) / 0.015625, 1.5);
}

TEST(Pause, LastsItsSecondsAndEndsAcrossMidnight) {
    for (double startClock : {43200.0, 86399.95}) {
        SimGame game(GeneratedProgramDir(), false);
        game.sys.clockStartSinceMidnight = startClock;
        game.Start();
        for (double seconds : {0.1, 1.0}) {
            double t0 = game.sys.Now();
            Pause(game.g, seconds);
            EXPECT_NEAR(game.sys.Now() - t0, seconds, 0.002) << "clock " << startClock;
        }
        double t0 = game.sys.Now();
        Pause(game.g, -1);
        EXPECT_LT(game.sys.Now() - t0, 0.002) << "an end already passed returns at once";
    }
}

TEST(Pause, KeepsTimersRunning) {
    SimGame game;
    int ticks = 0;
    CountTicks(game, ticks);
    Pause(game.g, 1.0);
    EXPECT_NEAR(ticks, 64, 1) << "one tick every 15.625 ms";
}

struct NumberCase {
    double number;
    std::vector<std::string> clips;
};

TEST(SayNumber, SpeaksWholeNumbersFromClips) {
    const NumberCase cases[] = {
        {0, {"0"}},
        {7, {"7"}},
        {10, {"sn10"}},
        {13, {"sn13"}},
        {20, {"20"}},
        {45, {"40", "5"}},
        {100, {"1", "hundred"}},
        {101, {"1", "hundred", "1"}},
        {1015, {"1", "thousand", "sn15"}},
        {11000, {"sn11", "thousand"}},
        {250000, {"2", "hundred", "50", "thousand"}},
        {1000000, {"1", "million"}},
        {3000000, {"3", "million"}},
        {-42, {"40", "2"}},
        {7.9, {"7"}},
        {-7.9, {"7"}},
        // Past the millions place: tens and hundreds of millions, then thousands of millions.
        {25000000, {"20", "5", "million"}},
        {999999999,
         {"9", "hundred", "90", "9", "million", "9", "hundred", "90", "9", "thousand", "9", "hundred", "90", "9"}},
        {-2147483648.0,
         {"2", "thousand", "1", "hundred", "40", "7", "million", "4", "hundred", "80", "3", "thousand", "6",
          "hundred", "40", "8"}},
    };
    SimGame game;
    for (const NumberCase& c : cases) {
        size_t mark = game.Mark();
        SayNumber(game.g, c.number);
        EXPECT_THAT(game.ClipsSpoken(mark), ElementsAreArray(c.clips)) << "number " << c.number;
    }
}

// The silences themselves, from the end of one clip to the start of the next (and to the return
// after the last): a tenth of a second around "hundred" and at the end, none inside "40 5".
TEST(SayNumber, PausesAroundTheBigWordsAndAtTheEnd) {
    struct Row {
        double number;
        std::vector<std::string> clips;
        std::vector<double> gaps;  // s, after each clip
    };
    const Row rows[] = {{100, {"1", "hundred"}, {0.1, 0.2}}, {45, {"40", "5"}, {0.0, 0.1}}};
    SimGame game;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.number);
        std::vector<double> length;  // each clip's own length, as SayClip takes it
        for (const std::string& clip : r.clips) {
            double t0 = game.sys.Now();
            SayClip(game.g, clip);
            length.push_back(game.sys.Now() - t0);
        }
        size_t mark = game.Mark();
        SayNumber(game.g, r.number);
        const double end = game.sys.Now();
        ASSERT_THAT(game.ClipsSpoken(mark), ElementsAreArray(r.clips));
        for (size_t i = 0; i < r.clips.size(); ++i) {
            double clipEnd = game.Plays(r.clips[i], mark).at(0).time + length[i];
            double next = i + 1 < r.clips.size() ? game.Plays(r.clips[i + 1], mark).at(0).time : end;
            EXPECT_NEAR(next - clipEnd, r.gaps[i], 0.005) << "after " << r.clips[i];
        }
    }
}

TEST(SayNumber, AMissingClipStopsTheNumberThere) {
    SoundsFolder folder({"hundred.wav"});
    SimGame game(folder.ProgramDir());
    size_t mark = game.Mark();
    EXPECT_THROW(SayNumber(game.g, 345), std::exception);
    EXPECT_THAT(game.ClipsSpoken(mark), ElementsAre("3"));
}

}  // namespace
}  // namespace kz::test
