// Every sound file the game loads, missing, empty or corrupt, one at a time: at start-up, at game
// start and when spoken. A file the game cannot play fails exactly as a missing file does, and
// nothing crashes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/sim/SimGame.h"

namespace kz::test {
namespace {

// What a session of play left: everything heard, and how the program ended.
struct Outcome {
    std::vector<std::string> heard;
    bool ended = false;
    int status = -1;
    bool operator==(const Outcome&) const = default;
};

// Start-up, S and 9 (a classic game of type 9), a stroke, the status keys, and the ball left to
// be lost: every file the game loads is asked for along the way.
Outcome Play(const std::string& programDir) {
    SimGame game(programDir);
    game.Press(Key::S);
    game.Press(Key::Digit9);
    game.g.GrowSpotDepth = game.g.BonusSpotDepth = 9000;
    game.Press(Key::PageUp);
    game.Press(Key::PageDown);
    game.Press(Key::End);
    game.Press(0x30);  // B: a soft stroke away
    game.Run(40);
    Outcome o;
    for (const auto& e : game.sys.log.entries)
        if (e.op == sim::Heard::Play || e.op == sim::Heard::Speak) o.heard.push_back(e.name);
    o.ended = game.ended;
    o.status = game.exitStatus;
    return o;
}

std::vector<std::string> SoundFiles() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(GeneratedProgramDir()) / "sounds"))
        if (e.path().extension() == ".wav") names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FaultySoundFiles, AreHandledExactlyAsMissingOnesAndNeverCrash) {
    const std::string empty, garbage(3000, '\x5A');
    const std::string brokenHeader = std::string("RIFF\xff\xff\xff\xffWAVEfmt \x10\0\0\0", 20) + std::string(6, '\x7f');
    auto files = SoundFiles();
    ASSERT_GE(files.size(), 92u);
    Outcome whole = Play(GeneratedProgramDir());
    EXPECT_FALSE(whole.ended) << "with every file in place the game goes on";
    for (const std::string& file : files) {
        SoundsFolder missing({file});
        Outcome withoutIt = Play(missing.ProgramDir());
        if (withoutIt.ended) {
            EXPECT_EQ(withoutIt.status, 1) << file << ": a failure in a timer ends the program with status 1";
        }
        for (const std::string* bytes : {&empty, &garbage, &brokenHeader}) {
            SoundsFolder odd({file});
            odd.Write(file, *bytes);
            EXPECT_EQ(Play(odd.ProgramDir()), withoutIt) << file << " as " << bytes->size() << " odd bytes";
        }
    }
}

}  // namespace
}  // namespace kz::test
