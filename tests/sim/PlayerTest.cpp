// What we add for players: pause and resume, spoken help, and the best scores kept on disk.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "player/BestScores.h"
#include "tests/sim/SimGame.h"

namespace kz::test {
namespace {

namespace fs = std::filesystem;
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
    std::vector<std::string> stopped = Names(game, sim::Heard::Stop, mark, paused);
    EXPECT_THAT(stopped, ::testing::IsSupersetOf({"Zeru", "paddleslide", "background", "layer1"}));
    EXPECT_THAT(statuses, ::testing::Each(platform::SoundBuffer::kStopped));
    EXPECT_THAT(game.SpokenTexts(mark), ElementsAre("paused", "go"));
    std::vector<std::string> resumed = Names(game, sim::Heard::Play, paused, game.Mark());
    for (const std::string& name : stopped) EXPECT_THAT(resumed, ::testing::Contains(name));
    EXPECT_EQ(game.g.ZeruSound->GetStatus(), platform::SoundBuffer::kLooping);
    EXPECT_EQ(game.g.BackgroundSound->GetStatus(), platform::SoundBuffer::kLooping);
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

// ---------------------------------------------------------------------------------------------
// Best scores

class ScoreFolder {
public:
    ScoreFolder() {
        std::string pattern = (fs::temp_directory_path() / "kz-scores-XXXXXX").string();
        root = mkdtemp(pattern.data());
        folder = root + "/data/krushing-zeru";
    }
    ~ScoreFolder() {
        ::umount2((root + "/data").c_str(), MNT_DETACH);
        fs::remove_all(root);
    }
    std::string File() const { return folder + "/best-scores.txt"; }
    std::string Read(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void Write(const std::string& text) const {
        fs::create_directories(folder);
        std::ofstream(File(), std::ios::binary) << text;
    }
    std::vector<std::string> SetAside() const {
        std::vector<std::string> out;
        if (!fs::exists(folder)) return out;
        for (auto& e : fs::directory_iterator(folder))
            if (e.path().filename().string().find("best-scores.txt.unreadable-") == 0) out.push_back(e.path().string());
        return out;
    }
    // A small tmpfs of its own over the data folder's parent, when this process may mount one.
    bool Mount(const std::string& options) const {
        fs::create_directories(root + "/data");
        return ::mount("tmpfs", (root + "/data").c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    std::string root, folder;
};

const std::string kHeader = "krushing-zeru best scores 1\n";

TEST(BestScores, AreKeptPerStyleAndTypeAndOnlyABetterScoreReplacesOne) {
    ScoreFolder dir;
    BestScores store(dir.folder);
    auto first = store.Record(true, 4, 5000);
    EXPECT_TRUE(first.newBest);
    EXPECT_FALSE(first.previous);
    EXPECT_EQ(BestScoreSentence(first), "New best score!");
    auto lower = store.Record(true, 4, 4000);
    EXPECT_FALSE(lower.newBest);
    EXPECT_EQ(lower.previous, 5000);
    EXPECT_EQ(BestScoreSentence(lower), "Your best score for this style and game type is 5000 points.");
    EXPECT_TRUE(store.Record(false, 4, -20).newBest) << "the classic style keeps its own";
    EXPECT_TRUE(store.Record(true, 9, 1).newBest) << "so does every game type";
    auto higher = store.Record(true, 4, 7000);
    EXPECT_TRUE(higher.newBest);
    EXPECT_EQ(higher.previous, 5000);
    EXPECT_EQ(dir.Read(dir.File()), kHeader + "classic 4 -20\nlaunch 4 7000\nlaunch 9 1\n");
    EXPECT_THAT(dir.SetAside(), IsEmpty());
}

TEST(BestScores, AFileThatCannotBeReadIsSetAsideAndPlayGoesOn) {
    const std::string cases[] = {
        "",                                               // empty
        "garbage\n",                                      // no header
        std::string("\x00\xff\x13\x37", 4),               // binary
        "krushing-zeru best scores 2\nlaunch 4 10\n",     // a later format
        kHeader + "launch 4\n",                           // a short line
        kHeader + "sideways 4 10\n",                      // no such style
        kHeader + "launch 0 10\n",                        // no such type
        kHeader + "classic 10 10\n",
        kHeader + "launch 4 99999999999\n",               // beyond 32 bits
        kHeader + "launch 4 10x\n",
        kHeader + "launch 4 10 11\n",                     // a field too many
        kHeader + "launch 4 10\nlaunch 4 12\n",           // twice the same kind
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(::testing::PrintToString(text));
        ScoreFolder dir;
        dir.Write(text);
        ::testing::internal::CaptureStderr();
        auto outcome = BestScores(dir.folder).Record(true, 4, 1000);
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(outcome.newBest);
        EXPECT_FALSE(outcome.previous);
        EXPECT_EQ(dir.Read(dir.File()), kHeader + "launch 4 1000\n");
        auto aside = dir.SetAside();
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(dir.Read(aside[0]), text) << "the old file is kept as it was";
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_THAT(err, HasSubstr(aside[0]));
    }
}

TEST(BestScores, AFolderThatCannotBeWrittenLosesNothingAndStopsNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small file system of its own";
    {  // read-only: the old scores stay readable, the new one is told unsaved
        ScoreFolder dir;
        ASSERT_TRUE(dir.Mount("size=64k"));
        dir.Write(kHeader + "launch 4 5000\n");
        ASSERT_EQ(::mount(nullptr, (dir.root + "/data").c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
        ::testing::internal::CaptureStderr();
        auto lower = BestScores(dir.folder).Record(true, 4, 10);
        auto higher = BestScores(dir.folder).Record(true, 4, 9000);
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(lower.previous, 5000);
        EXPECT_FALSE(lower.newBest);
        EXPECT_TRUE(higher.newBest);
        EXPECT_THAT(err, HasSubstr("cannot save the best scores"));
        EXPECT_EQ(dir.Read(dir.File()), kHeader + "launch 4 5000\n");
    }
    {  // full: the write fails half-way, the old file is whole and no temporary file is left
        ScoreFolder dir;
        ASSERT_TRUE(dir.Mount("size=16k"));
        std::string old = kHeader;
        for (int t = 1; t <= 9; ++t) old += "classic " + std::to_string(t) + " " + std::to_string(100 * t) + "\n";
        dir.Write(old);
        {
            std::ofstream filler(dir.root + "/data/filler", std::ios::binary);
            std::string block(1024, 'x');
            while (filler.write(block.data(), block.size())) {
            }
        }
        ::testing::internal::CaptureStderr();
        auto outcome = BestScores(dir.folder).Record(true, 4, 123456);
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(outcome.newBest);
        EXPECT_THAT(err, HasSubstr("cannot save the best scores"));
        EXPECT_EQ(dir.Read(dir.File()), old);
        size_t files = 0;
        for (auto& e : fs::directory_iterator(dir.folder)) files += e.path().filename() != "best-scores.lock";
        EXPECT_EQ(files, 1u) << "only the old file";
    }
}

// Two copies of the game ending games at the same moments, each keeping its own kind: no score of
// either is lost to the other's rewrite.
TEST(BestScores, TwoGamesEndingAtOnceBothKeepTheirScores) {
    ScoreFolder dir;
    constexpr int kGames = 200;
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    const bool launch = child == 0;
    BestScores store(dir.folder);
    for (int i = 1; i <= kGames; ++i) store.Record(launch, 5, i);
    if (child == 0) ::_exit(0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(dir.Read(dir.File()),
              kHeader + "classic 5 " + std::to_string(kGames) + "\nlaunch 5 " + std::to_string(kGames) + "\n");
}

// The whole game over, heard: the spoken sequence, then the best score.
TEST(BestScores, AreSaidAfterTheGameOverSequence) {
    ScoreFolder dir;
    for (int32_t score : {8000, 3000}) {
        SimGame game(GeneratedProgramDir(), false);
        game.sys.dataFolder = dir.folder;
        game.Start();
        game.Press(Key::S);
        game.Press(Key::Digit(9));
        Game& g = game.g;
        for (int t = 0; t < platform::kTimerCount; ++t) g.SetInterval(static_cast<TimerId>(t), 0);
        g.ZeruSound->SetPan(30);
        g.ZeruSound->SetVolume(-150);
        g.ZeruX = 30;
        g.ZeruDepth = -5;
        g.DepthSpeed = 100;
        g.Enable(ToTimer, true);
        g.Enable(FroTimer, false);
        g.BallsLeft = 1;
        g.Score = score;
        size_t mark = game.Mark();
        try {
            ToTimer_Timer(g);
        } catch (const platform::ProgramEnd& end) {
            EXPECT_EQ(end.status, 0);
        }
        auto said = game.SpokenTexts(mark);
        ASSERT_EQ(said.size(), 4u);
        EXPECT_EQ(said[2], "blocks on the table.");
        EXPECT_EQ(said[3], score == 8000 ? "New best score!"
                                         : "Your best score for this style and game type is 8000 points.");
    }
    EXPECT_EQ(ScoreFolder().Read(dir.File()), kHeader + "classic 9 8000\n");
}

}  // namespace
}  // namespace kz::test
