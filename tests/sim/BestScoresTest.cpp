// The best scores kept on disk: per style and game type, a file that cannot be read set aside, a
// folder that cannot be written, two copies of the game at once, and what is said at game over.
// POSIX only: the tests mount small file systems of their own and fork a second writer.
#ifndef _WIN32
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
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
#endif
