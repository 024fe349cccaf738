// Start-up, the sound bank and closing the window, as the player meets them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/sim/SimGame.h"

namespace kz::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The default SimGame is already through start-up when constructed, so the menu state can be
// checked at once; the later Run of five simulated seconds with no input shows that the menu
// speaks nothing beyond its one prompt.
TEST(Startup, OpensTheWindowAndSpeaksTheMenuPrompt) {
    SimGame game;
    EXPECT_EQ(game.sys.Win().Caption(), "Krushing Zeru");
    EXPECT_TRUE(game.sys.Win().Shown());
    EXPECT_EQ(game.g.AtMenu, kTrue);
    EXPECT_THAT(game.ClipsSpoken(), ElementsAre("mode"));
    // "mode" has played to its end before start-up returns.
    EXPECT_FALSE(game.ClipPlaying());
    // Only the enabled flags differ at the menu; the loop below shows that every timer interval is
    // still 0 at this point.
    EXPECT_FALSE(game.g.Enabled(RightTimer));
    EXPECT_TRUE(game.g.Enabled(LeftTimer));
    for (int t = 0; t < platform::kTimerCount; ++t)
        EXPECT_EQ(game.sys.Win().GetTimerInterval(static_cast<TimerId>(t)), 0) << "timer " << t;
    game.Run(5);
    EXPECT_FALSE(game.ended);
    EXPECT_THAT(game.ClipsSpoken(), ElementsAre("mode")) << "nothing happens until the player acts";
}

TEST(Startup, WithoutASoundsFolderReachesTheMenuAndSaysTheSoundsAreMissing) {
    ::testing::internal::CaptureStderr();
    // stderr is captured around the constructor because start-up reports the missing folder there
    // rather than failing.
    SimGame game("/nonexistent-kz-folder");
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(game.ended);
    EXPECT_EQ(game.g.AtMenu, kTrue);
    EXPECT_FALSE(game.g.ZeruSound);
    EXPECT_THAT(game.ClipsSpoken(), IsEmpty());
    // With no folder at all, the game has no clips to play, so the message is the only thing the
    // voice says.
    EXPECT_THAT(game.SpokenTexts(), ElementsAre("The game's sound files are missing. The game cannot be played without them."));
    // The folder named is the program folder plus "/sounds", and the files follow in bank order,
    // which is why 3dball.wav and Bonus.wav come first.
    EXPECT_THAT(err, HasSubstr("/nonexistent-kz-folder/sounds: 3dball.wav, Bonus.wav"));
}

// A file missing or unreadable is named on stderr with the folder searched, and said once by the
// voice after the menu prompt, so that a player who cannot see the terminal hears why the keys do
// nothing.
TEST(Startup, MissingOrUnreadableSoundFilesAreNamedOnStderrAndByTheVoice) {
    // The fields are the files to delete, the files to overwrite with unreadable bytes, the names
    // expected on stderr, and the sentence expected from the voice; an empty sentence means a
    // complete folder.
    struct Row {
        std::vector<std::string> omit, garbage;
        std::string stderrNames, sentence;
    };
    // stderr keeps the program's load order, not deleted-then-garbage: in the last row grow.wav
    // leads. The voice names at most four files and counts the rest, so six files give four names
    // and "and 2 more", and two files are joined by "and".
    const Row rows[] = {
        {{}, {}, "", ""},
        {{"Zeru.wav"}, {}, "Zeru.wav", "A sound file is missing or cannot be read: Zeru.wav."},
        {{}, {"Zeru.wav"}, "Zeru.wav", "A sound file is missing or cannot be read: Zeru.wav."},
        {{"Crash.wav"}, {"layer3.wav"}, "Crash.wav, layer3.wav",
         "2 sound files are missing or cannot be read: Crash.wav and layer3.wav."},
        {{"paddle.wav", "Shatter.wav", "hit2.wav", "Bonk1.wav", "Bonk9.wav"}, {"grow.wav"},
         "grow.wav, paddle.wav, Shatter.wav, hit2.wav, Bonk1.wav, Bonk9.wav",
         "6 sound files are missing or cannot be read: grow.wav, paddle.wav, Shatter.wav, hit2.wav, and 2 more."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.stderrNames);
        SoundsFolder folder;
        for (const std::string& f : r.omit) std::filesystem::remove(folder.ProgramDir() + "/sounds/" + f);
        // These bytes begin like a WAV file but hold no readable sound, so the file counts as
        // unreadable rather than missing.
        for (const std::string& f : r.garbage) folder.Write(f, "RIFF\x04\0\0\0WAVEjunk");
        ::testing::internal::CaptureStderr();
        SimGame game(folder.ProgramDir());
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_THAT(game.ClipsSpoken(), ElementsAre("mode"));
        if (r.sentence.empty()) {
            EXPECT_THAT(game.SpokenTexts(), IsEmpty());
            EXPECT_EQ(err, "");
            continue;
        }
        EXPECT_EQ(err, "krushing-zeru: sound files missing or unreadable in " + folder.ProgramDir() + "/sounds: " +
                           r.stderrNames + "\n");
        EXPECT_THAT(game.SpokenTexts(), ElementsAre(r.sentence));
        // The last log entry must come after the "mode" play, which is how the test shows the
        // sentence follows the prompt.
        EXPECT_GT(game.sys.log.entries.back().time, game.Plays("mode").at(0).time) << "after the prompt";
    }
}

TEST(Startup, AMissingBankFileLeavesItAndTheLaterEntriesEmpty) {
    // The names given to SoundsFolder are the files it leaves out, so here only Crash.wav is
    // missing.
    SoundsFolder folder({"Crash.wav"});
    SimGame game(folder.ProgramDir());
    const SoundRef* bank[] = {&game.g.ThreeDZeruSound, &game.g.BonusSound, &game.g.LaunchSound,
                              &game.g.BounceSound, &game.g.CrashSound, &game.g.ShrinkSound,
                              &game.g.GrowSound, &game.g.OpponentSlideSound, &game.g.PaddleSlideSound,
                              &game.g.PaddleLeftSound, &game.g.PaddleRightSound, &game.g.SpringSound,
                              &game.g.KrushingZeruSound, &game.g.ZeruSound, &game.g.ReboundSound,
                              &game.g.PaddleSound, &game.g.BackgroundSound};
    // Crash is entry 5 (i == 4): the four entries before it load, and it and every later entry
    // stay empty, yet the menu is still reached.
    for (int i = 0; i < 17; ++i) EXPECT_EQ(static_cast<bool>(*bank[i]), i < 4) << "entry " << i + 1;
    EXPECT_EQ(game.g.AtMenu, kTrue);
    EXPECT_THAT(game.ClipsSpoken(), ElementsAre("mode"));
}

TEST(Startup, FailingDevicesAreSkippedOneStepAtATime) {
    // Passing false builds the game without starting it, so the failure flags can be set before
    // Start runs.
    SimGame game(GeneratedProgramDir(), false);
    game.sys.failVoice = true;
    game.sys.failMouse = true;
    game.Start();
    EXPECT_FALSE(game.g.Voice);
    EXPECT_FALSE(game.g.MouseDevice);
    EXPECT_TRUE(game.g.KeyboardDevice) << "the keyboard does not depend on the mouse";
    EXPECT_THAT(game.ClipsSpoken(), ElementsAre("mode"));
}

TEST(Shutdown, ClosingTheWindowDuringTheMenuPromptEndsAtOnce) {
    SimGame game(GeneratedProgramDir(), false);
    // The close is scheduled before Start, so it lands 0.1 s in, while "mode" is still playing,
    // and must end the game before the clip finishes.
    game.sys.CloseWindow(0.1);
    game.Start();
    EXPECT_TRUE(game.ended);
    EXPECT_EQ(game.exitStatus, 0);
    EXPECT_LT(game.sys.Now(), 0.15) << "the close does not wait for the clip";
}

TEST(Shutdown, ClosingAtTheMenuEndsWithoutAnySound) {
    SimGame game;
    size_t mark = game.Mark();
    game.sys.CloseWindow(0.5);
    game.Run(2);
    EXPECT_TRUE(game.ended);
    EXPECT_EQ(game.exitStatus, 0);
    // An unchanged mark means that no log entry at all was added after the close.
    EXPECT_EQ(game.Mark(), mark);
}

TEST(Shutdown, ReleaseDirectXDropsItsObjectsAndKeepsTheRest) {
    SimGame game;
    ReleaseDirectX(game.g);
    EXPECT_FALSE(game.g.ZeruSound);
    EXPECT_FALSE(game.g.BackgroundSound);
    EXPECT_FALSE(game.g.KeyboardDevice);
    EXPECT_FALSE(game.g.DSound);
    EXPECT_EQ(game.g.DxRoot, nullptr);
    EXPECT_TRUE(game.g.PaddleSlideSound) << "not on the list: kept until the program ends";
    EXPECT_TRUE(game.g.MouseDevice);
    ReleaseDirectX(game.g);  // dropping empty references is allowed
}

}  // namespace
}  // namespace kz::test
