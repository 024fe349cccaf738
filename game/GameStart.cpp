// Game start: announce the choice, give every game variable its start value, build the wall and
// its 292 buffers, sweep the column tones in from left to right and put the ball into play.
#include <cmath>

#include "game/Game.h"

namespace kz {
namespace {

// Builds a sound file name from a stem and a number, for example ("hit", 3) gives "hit3.wav".
std::string Numbered(const char* stem, int n) { return std::string(stem) + std::to_string(n) + ".wav"; }

SoundRef Load(Game& g, const std::string& file) { return g.DSound->CreateSoundBufferFromFile(SoundPath(g, file)); }

// A draw of floor(r x 8000 + 1): 1..8000.
int32_t Draw8000(Game& g) { return Floor(g.Rnd() * 8000.0 + 1); }

}  // namespace

void BusyWait(Game& g, double seconds) { g.sys.Delay(seconds); }

// Lists the 22 file names the game loads for the wall (1 shatter, 4 hits, 8 layers, 9 bonks), in
// the same stems and counts that StartGame loads.
std::vector<std::string> BlockSoundFiles() {
    std::vector<std::string> files = {"Shatter.wav"};
    for (int k = 1; k <= 4; ++k) files.push_back(Numbered("hit", k));
    for (int l = 1; l <= 8; ++l) files.push_back(Numbered("layer", l));
    for (int h = 1; h <= 9; ++h) files.push_back(Numbered("Bonk", h));
    return files;
}

// Sweeps the front tone of every column in, left to right, one layer step at a time, with no
// events processed meanwhile. `stepSeconds` is the pace of one layer step.
void SweepWall(Game& g, int32_t volume, double stepSeconds) {
    // The pan starts at -3750 and rises by 500 after each column, so column 16 sits at -3750 + 15
    // × 500 = 3750, symmetric about the centre.
    g.ColumnPan = -3750;
    for (int c = 1; c <= 16; ++c) {
        for (int l = 1; l <= 8; ++l) {
            g.LayerSounds(l, c)->SetPan(Round(g.ColumnPan));
            g.LayerSounds(l, c)->SetVolume(volume);
            // Each of the 8 layer steps plays the column's layer-1 tone again, so the whole sweep
            // takes 16 × 8 = 128 steps of stepSeconds.
            g.LayerSounds(1, c)->Play(1);
            BusyWait(g, stepSeconds);
        }
        g.ColumnPan += 500;
    }
}

void PlaceGrowSpot(Game& g) {
    // X comes out in -3999..4000 and depth in 1..8000.
    g.GrowSpotX = Draw8000(g) - 4000;
    g.GrowSpotDepth = Draw8000(g);
}

void PlaceBonusSpot(Game& g) {
    g.BonusSpotX = Draw8000(g) - 4000;
    g.BonusSpotDepth = Draw8000(g);
    // BonusKind is 1..4, the four cases BonusSpot chooses between.
    g.BonusKind = Floor(g.Rnd() * 4.0 + 1);
}

void StartGame(Game& g) {
    // gameStarting stays set until StartGame returns, so ZoneKey ignores menu keys seen by nested
    // input runs during the announcements below.
    FlagWhile starting(g.gameStarting);
    // A fixed seed makes the spot draws repeatable; otherwise the seed is the milliseconds since
    // midnight.
    g.rng.seed(g.fixedSeed ? *g.fixedSeed : static_cast<uint32_t>(g.sys.SecondsSinceMidnight() * 1000.0));
    PlaceGrowSpot(g);
    PlaceBonusSpot(g);
    g.WindUpLimit = 180000;
    g.PointBonusActive = kFalse;
    g.PaddleSticky = kFalse;
    g.ZeruSound->SetFrequency(10000);
    g.ClosingActive = kFalse;

    SayClip(g, "playing");
    SayNumber(g, g.GameType);
    SayClip(g, "luck");

    g.PaddleSlideSound->Play(1);
    g.AtMenu = kFalse;
    g.ChosenGameType = g.GameType;
    g.Level = 1;
    // The hole grows with the game type: type 3 gives a half-width of 150.
    g.HoleHalfWidth = Mul(50, g.GameType);
    g.BackgroundSound->SetFrequency(48000);
    g.BackgroundSound->SetVolume(-3000);
    g.BackgroundSound->Play(1);
    g.ReboundSound->SetVolume(-400);
    g.SpeedLimitOff = kFalse;

    g.Enable(StopLayerSoundsTimer, true);
    g.SetInterval(StopLayerSoundsTimer, 100);
    g.Enable(RightTimer, true);
    g.Enable(LeftTimer, false);
    g.SetInterval(RightTimer, 1);
    g.Enable(FroTimer, true);
    g.SetInterval(FroTimer, 1);
    g.SetInterval(LeftTimer, 1);
    g.Enable(ToTimer, false);
    g.SetInterval(ToTimer, 1);
    g.Enable(BonusSpeedTimer, false);
    // Level 1 with game type 3 gives 4000 - 1 - 3 = 3996.
    int32_t bonusInterval = Sub(Sub(4000, g.Level), g.GameType);
    g.SetInterval(StickyPaddleTimer, bonusInterval);
    g.SetInterval(BonusSpeedTimer, bonusInterval);

    // Type 3 gives a depth of (500 - 3) / 5 = 99.4, and a width of Round(99.4) = 99.
    g.PaddleDepth = (500.0 - g.ChosenGameType) / 5;
    g.PaddleWidth = Round(g.PaddleDepth);
    g.BlocksBroken = 0;

    for (g.LayerIndex = 1; g.LayerIndex <= 8; ++g.LayerIndex)
        for (g.ColumnIndex = 1; g.ColumnIndex <= 16; ++g.ColumnIndex) g.Blocks(g.LayerIndex, g.ColumnIndex) = kTrue;
    for (int c = 1; c <= 16; ++c) g.ShatterSounds(c) = Load(g, "Shatter.wav");

    // Level 1 with type 3 gives 2 × 1 × 3 + 5 = 11.
    g.BounceDamping = Add(Mul(Mul(2, g.Level), g.GameType), 5);
    if (g.BounceDamping < 1) g.BounceDamping = 1;
    g.SideSpeed = 0;
    g.DepthSpeed = 0;
    g.BallsLeft = 5;

    g.ShrinkSound->SetCurrentPosition(0);
    g.PaddleSound->SetCurrentPosition(0);
    g.ReboundSound->SetCurrentPosition(0);

    for (int k = 1; k <= 4; ++k) g.HitSounds(k) = Load(g, Numbered("hit", k));
    // 16 columns × (8 layers + 9 bonks) plus 16 shatters and 4 hits make the 292 buffers.
    for (int c = 1; c <= 16; ++c) {
        for (int l = 1; l <= 8; ++l) g.LayerSounds(l, c) = Load(g, Numbered("layer", l));
        for (int h = 1; h <= 9; ++h) g.BonkSounds(c, h) = Load(g, Numbered("Bonk", h));
    }

    // Runs only after the layer buffers above exist, since it sets their pan and volume.
    SweepWall(g, -1500, g.startSweepStepSeconds);

    for (g.LayerIndex = 1; g.LayerIndex <= 8; ++g.LayerIndex)
        for (g.ColumnIndex = 1; g.ColumnIndex <= 16; ++g.ColumnIndex)
            g.BlockHardness(g.LayerIndex, g.ColumnIndex) = Sub(g.Level, 1);

    g.ZeruSound->SetFrequency(10000);
    g.ZeruSound->SetCurrentPosition(0);
    g.ZeruSound->Play(1);
    // In the launch style the ball is parked off the court, loud, until launched; in the classic
    // style it waits at pan 0, quieter.
    if (g.LaunchStyle == kTrue) {
        // The ball waits off the court at the right for the player's launch.
        g.ZeruSound->SetVolume(0);
        g.ZeruSound->SetPan(kParkedPan);
        SayClip(g, "launch");
        g.ZeruSound->SetVolume(0);
    } else {
        g.ZeruSound->SetVolume(-1000);
    }
}

}  // namespace kz
