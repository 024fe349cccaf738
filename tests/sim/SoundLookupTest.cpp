// Where the game reads each sound file from: a build tree, an installed program, the folder named
// on the command line, and the player's own files laid over any of them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/sim/SimGame.h"

namespace kz::test {
namespace {

namespace fs = std::filesystem;

// A scratch tree laid out as an installation: <root>/bin holds the program, <root>/share its sounds.
class Tree {
public:
    Tree() : root_(fs::temp_directory_path() / ("kz-lookup-" + std::to_string(::getpid()))) {
        fs::remove_all(root_);
        fs::create_directories(root_ / "bin");
    }
    ~Tree() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    std::string Path(const std::string& relative) const { return (root_ / relative).string(); }
    void File(const std::string& relative) {
        fs::create_directories(fs::path(Path(relative)).parent_path());
        std::ofstream(Path(relative)) << "x";
    }
    void Folder(const std::string& relative) { fs::create_directories(Path(relative)); }

private:
    fs::path root_;
};

TEST(SoundLookup, NamedFolderElseBesideElseInstalledAndThePlayersOwnFileOverEach) {
    struct Row {
        const char* what;
        bool beside, installed, named;
        const char* own;       // a file in the player's data folder's sounds/, or none
        const char* expected;  // where Zeru.wav is read from, relative to the tree
    };
    const Row rows[] = {
        {"a build tree", true, true, false, "", "bin/sounds/Zeru.wav"},
        {"an installed program", false, true, false, "", "share/krushing-zeru/sounds/Zeru.wav"},
        {"neither: the build's place is named", false, false, false, "", "bin/sounds/Zeru.wav"},
        {"the folder on the command line", true, true, true, "", "named/Zeru.wav"},
        {"the player's file, whatever its case", true, true, false, "zeru.WAV", "data/sounds/zeru.WAV"},
        {"the player's file over the named folder", false, false, true, "Zeru.wav", "data/sounds/Zeru.wav"},
        {"the player's file over the installed one", false, true, false, "Zeru.wav", "data/sounds/Zeru.wav"},
        {"another of the player's files changes nothing", false, true, false, "Crash.wav",
         "share/krushing-zeru/sounds/Zeru.wav"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Tree tree;
        if (r.beside) tree.Folder("bin/sounds");
        if (r.installed) tree.Folder("share/krushing-zeru/sounds");
        if (r.named) tree.Folder("named");
        if (r.own[0] != '\0') tree.File(std::string("data/sounds/") + r.own);
        sim::SimSystem sys(tree.Path("bin"));
        Game g(sys);
        g.ProgramDir = tree.Path("bin");
        if (r.named) g.soundsFolder = tree.Path("named");
        FindOwnSounds(g, tree.Path("data"));
        EXPECT_EQ(fs::path(SoundPath(g, "Zeru.wav")).lexically_normal(),
                  fs::path(tree.Path(r.expected)).lexically_normal());
    }
}

// The player's own files are what the game loads: one replaces a file the installed folder lacks,
// and an unreadable one is reported although the installed file is sound.
TEST(SoundLookup, ThePlayersOwnFilesAreLoadedInPlaceOfTheGamesOwn) {
    SoundsFolder folder({"Zeru.wav"});
    Tree data;
    data.Folder("krushing-zeru/sounds");
    fs::copy_file(fs::path(GeneratedProgramDir()) / "sounds" / "Zeru.wav", data.Path("krushing-zeru/sounds/Zeru.wav"));
    std::ofstream(data.Path("krushing-zeru/sounds/Crash.wav")) << "not a WAV file";
    SimGame game(folder.ProgramDir(), false);
    game.sys.dataFolder = data.Path("krushing-zeru");
    ::testing::internal::CaptureStderr();
    game.Start();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "krushing-zeru: sound files missing or unreadable in " + folder.ProgramDir() +
                       "/sounds: Crash.wav\n");
    EXPECT_THAT(game.ClipsSpoken(), ::testing::ElementsAre("mode"));
}

}  // namespace
}  // namespace kz::test
