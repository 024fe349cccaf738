// The seventeen resident effect buffers, loaded once at start-up, and their release at game over;
// where every sound file is looked for.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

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

std::string Lower(std::string_view name) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

bool IsFolder(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

}  // namespace

// A build tree and the Windows folder keep the sounds beside the program; an installed program
// (<prefix>/games or <prefix>/bin) finds them in <prefix>/share/krushing-zeru/sounds. With neither
// present the folder beside the program is the one named, so that a missing-sound report points
// where a build puts them.
std::string ChosenSoundsFolder(const Game& g) {
    if (!g.soundsFolder.empty()) return g.soundsFolder;
    std::string beside = g.ProgramDir + "/sounds";
    if (IsFolder(beside)) return beside;
    std::string installed =
        std::filesystem::path(g.ProgramDir + "/../share/krushing-zeru/sounds").lexically_normal().string();
    return IsFolder(installed) ? installed : beside;
}

std::string SoundPath(const Game& g, std::string_view fileName) {
    if (auto own = g.ownSounds.find(Lower(fileName)); own != g.ownSounds.end()) return own->second;
    std::string path = ChosenSoundsFolder(g);
    path += "/";
    path += fileName;
    return path;
}

void FindOwnSounds(Game& g, const std::string& dataFolder) {
    g.ownSounds.clear();
    if (dataFolder.empty()) return;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dataFolder + "/sounds", ec)) {
        if (!entry.is_regular_file(ec)) continue;
        // The first of names that differ only in case wins, as the loader's own matching does.
        g.ownSounds.emplace(Lower(entry.path().filename().string()), entry.path().string());
    }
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
