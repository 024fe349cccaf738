// The best scores kept on disk: per style and game type, a file that cannot be read set aside, a
// folder that cannot be written, two copies of the game at once, and what is said at game over.
// POSIX only: the tests mount small file systems of their own and fork a second writer.
#ifndef _WIN32
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "player/BestScores.h"
#include "tests/sim/SimGame.h"

namespace kz::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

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

// Records `score` for the launch style, game type 4, with `dir`'s file as it is. As root, in a child
// process running as nobody, so that a file without read permission is unreadable to it. Gives
// up after ten seconds: a recording that blocks is a failure, not a hung test.
std::optional<BestScores::Outcome> RecordAsPlayer(const ScoreFolder& dir, int32_t score, bool asNobody) {
    if (!asNobody) {
        auto result = std::make_shared<std::optional<BestScores::Outcome>>();
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::thread([result, done, folder = dir.folder, score] {
            *result = BestScores(folder).Record(true, 4, score);
            *done = true;
        }).detach();
        for (int i = 0; i < 1000 && !*done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!*done) return std::nullopt;
        return *result;
    }
    int fds[2];
    if (::pipe(fds) != 0) return std::nullopt;
    pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        BestScores::Outcome o = BestScores(dir.folder).Record(true, 4, score);
        char out[4] = {o.known, o.newBest, o.saved, o.previous.has_value()};
        ::_exit(::write(fds[1], out, sizeof out) == sizeof out ? 0 : 4);
    }
    ::close(fds[1]);
    char in[4] = {};
    bool ok = ::read(fds[0], in, sizeof in) == sizeof in;
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!ok || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    BestScores::Outcome o;
    o.known = in[0];
    o.newBest = in[1];
    o.saved = in[2];
    if (in[3]) o.previous = -1;  // there was one; its value is not carried back
    return o;
}

// Files a player may really have: a text editor's blank lines and CR line ends keep their records;
// a file the player cannot read now is left alone and nothing is said of a best; what is not a
// regular file (a FIFO would block a reader for ever, a link may point anywhere) is set aside at
// once, and a lock file that is a link is never followed.
TEST(BestScores, FilesAsPlayersHaveThemKeepTheirRecords) {
    struct Case {
        const char* what;
        std::function<void(const ScoreFolder&)> make;
        bool unreadable;            // the player cannot read the file
        const char* sentence;       // said after a score of 1000
        size_t setAside;            // files moved out of the way
        std::string fileAfter;      // the best-scores file's text afterwards
    };
    const std::string kept = kHeader + "launch 4 5000\n";
    const std::string replaced = kHeader + "launch 4 1000\n";
    const std::string kBest = "Your best score for this style and game type is 5000 points.";
    const Case cases[] = {
        {"blank lines", [](const ScoreFolder& d) { d.Write(kHeader + "\nlaunch 4 5000\n\n \n"); }, false,
         kBest.c_str(), 0, kHeader + "\nlaunch 4 5000\n\n \n"},
        {"CRLF line ends", [](const ScoreFolder& d) { d.Write("krushing-zeru best scores 1\r\nlaunch 4 5000\r\n"); },
         false, kBest.c_str(), 0, "krushing-zeru best scores 1\r\nlaunch 4 5000\r\n"},
        {"a file the player cannot read",
         [](const ScoreFolder& d) {
             d.Write(kHeader + "launch 4 5000\n");
             ::chmod(d.File().c_str(), 0);
             ::chmod(d.root.c_str(), 0755);
             ::chmod((d.root + "/data").c_str(), 0755);
             ::chmod(d.folder.c_str(), 0755);
         },
         true, "", 0, kHeader + "launch 4 5000\n"},
        {"a FIFO", [](const ScoreFolder& d) {
             fs::create_directories(d.folder);
             ::mkfifo(d.File().c_str(), 0644);
         }, false, "New best score!", 1, replaced},
        {"a link to another file",
         [](const ScoreFolder& d) {
             fs::create_directories(d.folder);
             std::ofstream(d.root + "/elsewhere") << kHeader + "launch 4 5000\n";
             fs::create_symlink(d.root + "/elsewhere", d.File());
         },
         false, "New best score!", 1, replaced},
        {"a lock file linked to another file",
         [&](const ScoreFolder& d) {
             d.Write(kept);
             fs::create_symlink(d.root + "/victim", d.folder + "/best-scores.lock");
         },
         false, kBest.c_str(), 0, kept},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScoreFolder dir;
        c.make(dir);
        const bool asNobody = c.unreadable && ::geteuid() == 0;
        ::testing::internal::CaptureStderr();
        auto outcome = RecordAsPlayer(dir, 1000, asNobody);
        std::string err = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(outcome) << "the recording blocked or failed";
        if (!asNobody) {
            EXPECT_EQ(BestScoreSentence(*outcome), c.sentence);
        }
        EXPECT_EQ(outcome->known, !c.unreadable);
        EXPECT_FALSE(outcome->saved && c.unreadable);
        EXPECT_EQ(dir.SetAside().size(), c.setAside);
        if (c.unreadable) ::chmod(dir.File().c_str(), 0644);
        EXPECT_EQ(dir.Read(dir.File()), c.fileAfter);
        EXPECT_FALSE(fs::exists(dir.root + "/victim")) << "the lock was not followed";
        if (fs::exists(dir.root + "/elsewhere")) {
            EXPECT_EQ(dir.Read(dir.root + "/elsewhere"), kept) << "the link's target is untouched";
        }
        EXPECT_EQ(err.empty(), c.setAside == 0 && !c.unreadable) << err;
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
        EXPECT_FALSE(higher.saved);
        EXPECT_EQ(BestScoreSentence(higher), "") << "no new best is claimed that was not saved";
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
        EXPECT_EQ(BestScoreSentence(outcome), "");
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

// A classic game of type 9 whose last ball is one tick from the hole, scoring `score`; every
// timer stopped, so that the test's own call of ToTimer_Timer loses it.
void LastBallAtTheHole(SimGame& game, const std::string& folder, int32_t score) {
    game.sys.dataFolder = folder;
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
}

// Loses the last ball: the game-over sequence runs until the program ends.
void LoseTheLastBall(SimGame& game) {
    try {
        ToTimer_Timer(game.g);
    } catch (const platform::ProgramEnd& end) {
        game.ended = true;
        game.exitStatus = end.status;
    }
}

// The whole game over, heard: the spoken sequence, then the best score.
TEST(BestScores, AreSaidAfterTheGameOverSequence) {
    ScoreFolder dir;
    for (int32_t score : {8000, 3000}) {
        SimGame game(GeneratedProgramDir(), false);
        LastBallAtTheHole(game, dir.folder, score);
        size_t mark = game.Mark();
        LoseTheLastBall(game);
        EXPECT_EQ(game.exitStatus, 0);
        auto said = game.SpokenTexts(mark);
        ASSERT_EQ(said.size(), 4u);
        EXPECT_EQ(said[2], "blocks on the table.");
        EXPECT_EQ(said[3], score == 8000 ? "New best score!"
                                         : "Your best score for this style and game type is 8000 points.");
    }
    EXPECT_EQ(ScoreFolder().Read(dir.File()), kHeader + "classic 9 8000\n");
}

// The score is kept the moment the last ball is lost: closing the window during the seconds of
// the game-over sequence loses nothing.
TEST(BestScores, AreKeptWhenTheWindowClosesDuringTheGameOver) {
    ScoreFolder dir;
    {
        SimGame game(GeneratedProgramDir(), false);
        LastBallAtTheHole(game, dir.folder, 6000);
        game.sys.CloseWindow(1.5);  // during "noballs"
        size_t mark = game.Mark();
        LoseTheLastBall(game);
        EXPECT_TRUE(game.ended);
        EXPECT_THAT(game.SpokenTexts(mark), IsEmpty()) << "closed before the sentences";
    }  // the program's end waits a moment for the score being saved
    EXPECT_EQ(dir.Read(dir.File()), kHeader + "classic 9 6000\n");
}

// Escape during the game-over sentences cuts them; the best score is its own announcement.
TEST(BestScores, EscapeDuringTheGameOverSentencesLeavesTheBestScoreSaid) {
    ScoreFolder dir;
    SimGame game(GeneratedProgramDir(), false);
    LastBallAtTheHole(game, dir.folder, 6000);
    // Escape once "You left" has been asked for, while the count after it is being said.
    std::function<void()> watch = [&] {
        if (!::testing::Value(game.SpokenTexts(), ::testing::Contains("You left"))) return game.sys.At(0.01, watch);
        game.KeyDown(Key::Escape, 0.05);
        game.KeyUp(Key::Escape, 0.1);
    };
    game.sys.At(0, watch);
    size_t mark = game.Mark();
    LoseTheLastBall(game);
    std::vector<std::string> spoken, hushed;
    for (size_t i = mark; i < game.sys.log.entries.size(); ++i) {
        const sim::Heard& h = game.sys.log.entries[i];
        if (h.op == sim::Heard::Speak) spoken.push_back(h.name);
        if (h.op == sim::Heard::Hush) hushed.push_back(h.name);
    }
    EXPECT_THAT(hushed, ::testing::ElementsAre("128")) << "Escape cut the game-over sentences";
    EXPECT_THAT(spoken, ::testing::Not(::testing::Contains("blocks on the table.")));
    EXPECT_THAT(spoken, ::testing::Contains("New best score!"));
}

// Another copy of the game holding the best scores for ever (or a data folder on a mount that
// hangs): the game over still ends within moments, and the score is saved once the folder answers.
TEST(BestScores, AFolderThatDoesNotAnswerNeverHoldsTheGame) {
    ScoreFolder dir;
    fs::create_directories(dir.folder);
    int holder = ::open((dir.folder + "/best-scores.lock").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    const auto start = std::chrono::steady_clock::now();
    {
        SimGame game(GeneratedProgramDir(), false);
        LastBallAtTheHole(game, dir.folder, 6000);
        size_t mark = game.Mark();
        ::testing::internal::CaptureStderr();
        LoseTheLastBall(game);
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(game.ended);
        EXPECT_THAT(game.SpokenTexts(mark), ::testing::ElementsAre("You left", "128", "blocks on the table."))
            << "nothing said of a best score that is not known";
        EXPECT_THAT(err, HasSubstr("best score"));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << "the game waited on the lock";
    ::close(holder);  // the other copy is done
    std::string text;
    for (int i = 0; i < 500 && text.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        text = dir.Read(dir.File());
    }
    EXPECT_EQ(text, kHeader + "classic 9 6000\n");
}

}  // namespace
}  // namespace kz::test
#endif
