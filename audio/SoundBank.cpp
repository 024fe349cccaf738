// The seventeen resident effect buffers, loaded once at start-up, and their release at game over.
#include "game/Game.h"

namespace kz {
namespace {

struct BankEntry {
    SoundRef Game::*sound;
    const char* file;
};

// Load order: the first file that fails ends the loading, so the entries after it stay empty.
constexpr BankEntry kBank[] = {
    {&Game::ThreeDZeruSound, "3dball.wav"},
    {&Game::BonusSound, "Bonus.wav"},
    {&Game::LaunchSound, "zeru launched.wav"},
    {&Game::BounceSound, "Bounce.wav"},
    {&Game::CrashSound, "Crash.wav"},
    {&Game::ShrinkSound, "shrink.wav"},
    {&Game::GrowSound, "grow.wav"},
    {&Game::OpponentSlideSound, "opponentpaddleslide.wav"},
    {&Game::PaddleSlideSound, "paddleslide.wav"},
    {&Game::PaddleLeftSound, "PaddleLeft.wav"},
    {&Game::PaddleRightSound, "PaddleRight.wav"},
    {&Game::SpringSound, "spring.wav"},
    {&Game::KrushingZeruSound, "krushing zeru.wav"},
    {&Game::ZeruSound, "Zeru.wav"},
    {&Game::ReboundSound, "Rebound.wav"},
    {&Game::PaddleSound, "paddle.wav"},
    {&Game::BackgroundSound, "background.wav"},
};

}  // namespace

std::string SoundPath(const Game& g, std::string_view fileName) {
    std::string path = g.soundsFolder.empty() ? g.ProgramDir + "/sounds" : g.soundsFolder;
    path += "/";
    path += fileName;
    return path;
}

std::vector<std::string> ResidentSoundFiles() {
    std::vector<std::string> files;
    for (const BankEntry& e : kBank) files.emplace_back(e.file);
    return files;
}

void LoadSoundBank(Game& g) {
    for (const BankEntry& e : kBank) g.*e.sound = g.DSound->CreateSoundBufferFromFile(SoundPath(g, e.file));
}

// Drops the references in a fixed order: buffers first, then the input side, the sound device last.
// The caller ends the program at once; nothing here may be used afterwards.
void ReleaseDirectX(Game& g) {
    g.ZeruSound.Reset();
    g.ReboundSound.Reset();
    g.PaddleSound.Reset();
    g.BackgroundSound.Reset();
    g.CrashSound.Reset();
    g.LayerSounds(8, 16).Reset();
    g.ShatterSounds(16).Reset();
    g.ShrinkSound.Reset();
    g.GrowSound.Reset();
    g.BonusSound.Reset();
    g.KeyboardDevice.Reset();
    g.DInput = nullptr;
    g.DSound.Reset();
    g.DxRoot = nullptr;
}

}  // namespace kz
