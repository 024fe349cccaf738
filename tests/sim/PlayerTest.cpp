// What we add for players: pause and resume, and spoken help.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tests/sim/SimGame.h"

namespace kz::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr double kTick = 0.015625;  // s, the timers' grid

// A launch-style game of type 5 with the ball launched from the keyboard and in play.
void LaunchedGame(SimGame& game) {
    game.Press(Key::W);
    game.Press(Key::Digit5);
    for (int i = 0; i < 12; ++i) game.sys.WindowKeyDown(0.01 * i, 40);  // wind up
    game.sys.WindowKeyDown(0.2, 38);                                      // launch
    game.Run(1.0);
}

// Runs `game` until the virtual clock reads `t` seconds.
void RunUntil(SimGame& game, double t) { game.Run(t - game.sys.Now()); }

// The middle of a tick at or after `t`: a press there never lands on a timer's edge.
double MidTick(double t) { return (std::floor(t / kTick) + 1.5) * kTick; }

struct BallState {
    int32_t pan, volume, frequency, side, depth, score, broken;
    bool right, left, to, fro;
    bool operator==(const BallState&) const = default;
};
std::ostream& operator<<(std::ostream& o, const BallState& s) {
    return o << "pan " << s.pan << " volume " << s.volume << " f " << s.frequency << " speeds " << s.side << "/"
             << s.depth << " score " << s.score << " broken " << s.broken << " timers " << s.right << s.left
             << s.to << s.fro;
}
BallState StateOf(Game& g) {
    return {g.ZeruSound->GetPan(), g.ZeruSound->GetVolume(), g.ZeruSound->GetFrequency(), g.SideSpeed,
            g.DepthSpeed,           g.Score,                 g.BlocksBroken,               g.Enabled(RightTimer),
            g.Enabled(LeftTimer),   g.Enabled(ToTimer),      g.Enabled(FroTimer)};
}

std::vector<std::string> Names(const SimGame& game, sim::Heard::Op op, size_t from, size_t to) {
    std::vector<std::string> out;
    for (size_t i = from; i < to; ++i)
        if (game.sys.log.entries[i].op == op) out.push_back(game.sys.log.entries[i].name);
    return out;
}

// Presses and releases a key at virtual time `t` (held 0.1 s).
void PressAt(SimGame& game, uint8_t code, double t) {
    game.KeyDown(code, t - game.sys.Now());
    game.KeyUp(code, t + 0.1 - game.sys.Now());
}

// A pause blocks where it was pressed, so everything a test does or looks at while paused is
// scripted before it starts and runs from the event pump at its time.
void At(SimGame& game, double t, std::function<void()> action) { game.sys.At(t - game.sys.Now(), std::move(action)); }

// A game paused for five seconds goes on exactly as the same game never paused: the ball, its
// speeds, the score and the timers are where the unpaused game has them five seconds earlier.
TEST(Pause, StopsPlayWhereItIsAndResumesExactly) {
    SimGame paused, steady;
    LaunchedGame(paused);
    LaunchedGame(steady);
    const double at = MidTick(paused.sys.Now() + 0.5), pauseLength = 320 * kTick;  // 5 s, whole ticks
    PressAt(paused, playerkey::P, at);
    // While paused: the mouse, a zone key and the Up arrow change nothing; a status key speaks.
    paused.sys.MouseMove(at + 1.0 - paused.sys.Now(), 300, -200);
    PressAt(paused, Key::Q, at + 1.5);
    paused.sys.WindowKeyDown(at + 1.7 - paused.sys.Now(), 38);
    PressAt(paused, Key::PageUp, at + 2.0);
    BallState atPause{}, late{};
    int32_t paddleAtPause = 0, paddleLate = 0;
    size_t pausedMark = 0, lateMark = 0;
    At(paused, at + 0.05, [&] {
        atPause = StateOf(paused.g);
        paddleAtPause = paused.g.PaddleSlideSound->GetPan();
        pausedMark = paused.Mark();
    });
    At(paused, at + pauseLength - 0.5, [&] {
        late = StateOf(paused.g);
        paddleLate = paused.g.PaddleSlideSound->GetPan();
        lateMark = paused.Mark();
    });
    PressAt(paused, playerkey::P, at + pauseLength);

    RunUntil(paused, at + pauseLength + 0.3);
    RunUntil(steady, at + 0.3);
    EXPECT_EQ(late, atPause) << "nothing moves while paused";
    EXPECT_EQ(paddleLate, paddleAtPause);
    std::vector<std::string> clips;
    for (size_t i = pausedMark; i < lateMark; ++i) {
        const sim::Heard& h = paused.sys.log.entries[i];
        if (h.op == sim::Heard::Play) clips.push_back(h.name);
    }
    EXPECT_THAT(clips, ElementsAre("level", "1")) << "no stroke, no launch, only the status key";
    EXPECT_EQ(StateOf(paused.g), StateOf(steady.g)) << "0.3 s after the resume";
    for (double later : {1.0, 2.5}) {
        RunUntil(paused, at + pauseLength + later);
        RunUntil(steady, at + later);
        EXPECT_EQ(StateOf(paused.g), StateOf(steady.g)) << later << " s after the resume";
    }
}

TEST(Pause, StopsEveryPlayingSoundAndPlaysItOnFromWhereItWas) {
    SimGame game;
    LaunchedGame(game);
    const double at = MidTick(game.sys.Now());
    size_t mark = game.Mark(), paused = 0;
    std::vector<int32_t> statuses;
    PressAt(game, playerkey::Pause, at);
    At(game, at + 1.0, [&] {
        paused = game.Mark();
        for (SoundRef* s : {&game.g.ZeruSound, &game.g.PaddleSlideSound, &game.g.BackgroundSound})
            statuses.push_back((*s)->GetStatus());
    });
    PressAt(game, playerkey::P, at + 2.0);
    RunUntil(game, at + 2.5);
    // The sounds the pause stopped: from the key to "paused" (the game's own stops before the key,
    // a wall tone ending its sweep say, are not the pause's to resume).
    size_t keyAt = mark, pausedSaid = mark;
    while (keyAt < paused && game.sys.log.entries[keyAt].time < at) ++keyAt;
    while (pausedSaid < paused && game.sys.log.entries[pausedSaid].op != sim::Heard::Speak) ++pausedSaid;
    std::vector<std::string> stopped = Names(game, sim::Heard::Stop, keyAt, pausedSaid);
    EXPECT_THAT(stopped, ::testing::IsSupersetOf({"Zeru", "paddleslide", "background", "layer1"}));
    EXPECT_THAT(statuses, ::testing::Each(platform::SoundBuffer::kStopped));
    EXPECT_THAT(game.SpokenTexts(mark), ElementsAre("paused", "go"));
    std::vector<std::string> resumed = Names(game, sim::Heard::Play, paused, game.Mark());
    for (const std::string& name : stopped) EXPECT_THAT(resumed, ::testing::Contains(name));
    EXPECT_EQ(game.g.ZeruSound->GetStatus(), platform::SoundBuffer::kLooping);
    EXPECT_EQ(game.g.BackgroundSound->GetStatus(), platform::SoundBuffer::kLooping);
}

// However the pause's words or a held sound fail, entering and leaving always complete: the second
// P resumes play, the timers run again and every other held sound plays on.
TEST(Pause, AVoiceOrASoundThatFailsLosesOnlyItself) {
    struct Case {
        const char* what;
        const char* failingText;   // the voice throws on this text
        const char* failingSound;  // Play throws on this sound
        bool helpInThePause;
    };
    const Case cases[] = {
        {"\"paused\" cannot be said", "paused", nullptr, false},
        {"\"go\" cannot be said", "go", nullptr, false},
        {"the help cannot be said", "Krushing Zeru help.", nullptr, true},
        {"the ball cannot play on", nullptr, "Zeru", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimGame game;
        LaunchedGame(game);
        const std::string text = c.failingText ? c.failingText : "", sound = c.failingSound ? c.failingSound : "";
        game.sys.voiceFails = [text](std::string_view t) { return t == text; };
        const double at = MidTick(game.sys.Now() + 0.2);
        PressAt(game, playerkey::P, at);
        if (c.helpInThePause) PressAt(game, playerkey::F1, at + 0.5);
        // The ball's own resume fails; everything else stopped by the pause must play on.
        At(game, at + 1.0, [&game, sound] { game.sys.playFails = [sound](const std::string& n) { return n == sound; }; });
        PressAt(game, playerkey::P, at + 1.5);
        ::testing::internal::CaptureStderr();
        RunUntil(game, at + 2.0);
        std::string err = ::testing::internal::GetCapturedStderr();
        game.sys.playFails = nullptr;
        EXPECT_FALSE(game.player.Paused());
        EXPECT_EQ(game.g.BackgroundSound->GetStatus(), platform::SoundBuffer::kLooping);
        EXPECT_EQ(game.g.PaddleSlideSound->GetStatus(), platform::SoundBuffer::kLooping);
        if (!sound.empty()) {
            EXPECT_EQ(game.g.ZeruSound->GetStatus(), platform::SoundBuffer::kStopped);
        }
        if (!text.empty()) {
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
            EXPECT_THAT(err, HasSubstr(text));
        }
        // Play goes on: the timers move the ball again.
        const BallState resumed = StateOf(game.g);
        RunUntil(game, at + 2.5);
        EXPECT_NE(StateOf(game.g), resumed);
    }
}

// A keyboard that reports the press and the release of P at once still pauses and resumes.
TEST(Pause, PAndPauseActOnThePressEvenWhenReleasedAtOnce) {
    for (uint8_t key : {playerkey::P, playerkey::Pause}) {
        SimGame game;
        LaunchedGame(game);
        const double at = MidTick(game.sys.Now() + 0.2);
        bool pausedBetween = false;
        game.KeyDown(key, at - game.sys.Now());
        game.KeyUp(key, at - game.sys.Now());
        At(game, at + 0.5, [&] { pausedBetween = game.player.Paused(); });
        game.KeyDown(key, at + 1.0 - game.sys.Now());
        game.KeyUp(key, at + 1.0 - game.sys.Now());
        RunUntil(game, at + 1.5);
        EXPECT_TRUE(pausedBetween) << int(key);
        EXPECT_FALSE(game.player.Paused()) << int(key);
    }
}

// A status key spoken in the pause: Escape cuts its clip short as in play, and P pressed during it
// ends the pause once it is over.
TEST(Pause, EscapeAndPActDuringAnAnnouncementInThePause) {
    SimGame game;
    LaunchedGame(game);
    const double at = MidTick(game.sys.Now() + 0.2);
    PressAt(game, playerkey::P, at);
    size_t mark = 0;
    At(game, at + 0.4, [&] { mark = game.Mark(); });
    PressAt(game, Key::End, at + 0.5);  // "YouHave", then the score
    PressAt(game, Key::Escape, at + 0.6);
    PressAt(game, playerkey::P, at + 0.7);
    RunUntil(game, at + 5.0);
    std::vector<sim::Heard> first = game.Plays("YouHave", mark);
    ASSERT_EQ(first.size(), 1u);
    const sim::Heard* cut = nullptr;
    for (size_t i = mark; i < game.sys.log.entries.size(); ++i) {
        const sim::Heard& h = game.sys.log.entries[i];
        if (h.op == sim::Heard::Stop && h.name == "YouHave") {
            cut = &h;
            break;
        }
    }
    ASSERT_NE(cut, nullptr);
    EXPECT_LT(cut->time, at + 0.65) << "Escape cut the clip at once";
    EXPECT_FALSE(game.player.Paused()) << "P during the announcement ended the pause";
    EXPECT_THAT(game.SpokenTexts(mark), ElementsAre("go"));
}

// While paused the game's thread sleeps until something happens, not once a millisecond.
TEST(Pause, SleepsUntilTheNextEvent) {
    SimGame game;
    LaunchedGame(game);
    const double at = MidTick(game.sys.Now() + 0.2);
    PressAt(game, playerkey::P, at);
    int64_t waitsFrom = 0, waitsTo = 0;
    At(game, at + 0.5, [&] { waitsFrom = game.sys.waits; });
    At(game, at + 4.5, [&] { waitsTo = game.sys.waits; });
    PressAt(game, playerkey::P, at + 5.0);
    RunUntil(game, at + 5.5);
    EXPECT_LT(waitsTo - waitsFrom, 100) << "wake-ups in 4 s paused";
    EXPECT_GT(waitsTo - waitsFrom, 0);
}

TEST(Pause, DoesNothingAtTheMenuOrDuringAnAnnouncement) {
    // Whether a pause began, looked at a second after the press; a wrong pause is ended again so
    // that the test fails instead of waiting for ever.
    auto pausedAfter = [](SimGame& game, double pressAt) {
        bool paused = false;
        PressAt(game, playerkey::P, pressAt);
        At(game, pressAt + 1.0, [&game, &paused] {
            paused = game.player.Paused();
            if (paused) PressAt(game, playerkey::P, game.sys.Now() + 0.1);
        });
        game.Run(pressAt + 2.0 - game.sys.Now());
        return paused;
    };
    SimGame menu;
    EXPECT_FALSE(pausedAfter(menu, menu.sys.Now() + 0.1)) << "at the menu";
    EXPECT_THAT(menu.SpokenTexts(), IsEmpty());

    SimGame game;
    LaunchedGame(game);
    size_t mark = game.Mark();
    PressAt(game, Key::PageUp, game.sys.Now());
    EXPECT_FALSE(pausedAfter(game, game.sys.Now() + 0.2)) << "while \"level\" is spoken";
    EXPECT_THAT(game.SpokenTexts(mark), IsEmpty());
    EXPECT_THAT(game.ClipsSpoken(mark), ElementsAre("level", "1"));
}

TEST(Help, F1SpeaksTheControlsOfWhereThePlayerIs) {
    SimGame game;
    size_t mark = game.Mark();
    game.Press(playerkey::F1);
    game.RunUntilQuiet();
    auto atMenu = game.SpokenTexts(mark);
    ASSERT_FALSE(atMenu.empty());
    EXPECT_THAT(atMenu, ElementsAreArray(game.player.HelpSentences()));
    std::string menuText;
    for (auto& s : atMenu) menuText += s + " ";
    EXPECT_THAT(menuText, HasSubstr("W for the launch style"));

    LaunchedGame(game);
    mark = game.Mark();
    game.Press(playerkey::F1);
    game.RunUntilQuiet();
    std::string playText;
    for (auto& s : game.SpokenTexts(mark)) playText += s + " ";
    for (const char* topic : {"paddle", "launch", "Page Up", "pauses", "F1"}) EXPECT_THAT(playText, HasSubstr(topic));
}

// F1 pressed while a clip is spoken, the menu's "mode" or a status key's, is not lost: the help
// follows the announcement.
TEST(Help, F1DuringAnAnnouncementHelpsWhenItEnds) {
    for (bool atStart : {true, false}) {
        SCOPED_TRACE(atStart ? "during \"mode\"" : "during a status key in play");
        SimGame game(GeneratedProgramDir(), false);
        size_t mark = 0;
        if (atStart) {
            game.KeyDown(playerkey::F1, 0.1);
            game.KeyUp(playerkey::F1, 0.15);
            game.Start();
        } else {
            game.Start();
            LaunchedGame(game);
            mark = game.Mark();
            PressAt(game, Key::PageUp, game.sys.Now());
            PressAt(game, playerkey::F1, game.sys.Now() + 0.2);  // "level" is being said
        }
        game.Run(0.5);
        game.RunUntilQuiet();
        EXPECT_THAT(game.SpokenTexts(mark), ElementsAreArray(game.player.HelpSentences()));
        double announcementEnd = 0;
        for (size_t i = mark; i < game.sys.log.entries.size(); ++i) {
            const sim::Heard& h = game.sys.log.entries[i];
            if (h.op == sim::Heard::Play && !IsEffectName(h.name)) announcementEnd = h.time;
            if (h.op == sim::Heard::Speak) {
                EXPECT_GT(h.time, announcementEnd) << "the help starts after the last clip";
                break;
            }
        }
        const std::vector<std::string> clips =
            atStart ? std::vector<std::string>{"mode"} : std::vector<std::string>{"level", "1"};
        EXPECT_EQ(game.ClipsSpoken(mark), clips);
    }
}

TEST(Help, EscapeCutsTheRestOfIt) {
    SimGame game;
    size_t mark = game.Mark();
    game.KeyDown(playerkey::F1);
    game.KeyUp(playerkey::F1, 0.05);
    game.KeyDown(Key::Escape, 0.5);  // during its first sentence
    game.KeyUp(Key::Escape, 0.55);
    game.Run(20);
    EXPECT_THAT(game.SpokenTexts(mark), ElementsAre(game.player.HelpSentences().front()));
}

}  // namespace
}  // namespace kz::test
