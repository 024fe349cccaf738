// A level ends when the whole wall is down: the wall comes back harder, its tones sweep in again
// (slower and quieter), the new level and the balls left are announced, and the ball waits.
#include "game/Game.h"

namespace kz {

// The ball waits at pan 0 through the announcement while the motion timers tick, and its position
// copy ZeruX still points at the column of the block just broken. Through the announcement the copy
// is off the wall, at the launch style's parking pan: no column reaches it whatever the paddle's
// width (a mega-grown paddle covers the whole court), no spring or spot fires there, and it lies
// outside the hole, so no ball is lost through it. Once the paddle is back to its size the copy is
// 0, as at a game's start, in both styles: in the classic style that is the waiting ball's own pan,
// which lies between two columns; in the launch style a weak launch comes back and is lost as at
// level 1, one rule for every parking. The new wall gets its hardness as it is rebuilt.
void NextLevel(Game& g) {
    g.ZeruSound->SetPan(0);
    g.ZeruX = kParkedPan;
    g.ZeruSound->SetFrequency(10000);
    g.SideSpeed = 0;
    g.DepthSpeed = 0;
    g.ClosingActive = kFalse;
    // A speed bonus still running ends here: its damping comes back, its saved speeds do not.
    if (g.Enabled(BonusSpeedTimer)) g.BounceDamping = g.SavedDamping;
    g.BounceDamping = Add(g.BounceDamping, 1);
    g.BonusSound->Stop();
    g.BackgroundSound->Play(1);
    g.SpeedLimitOff = kFalse;
    g.Enable(BonusSpeedTimer, false);
    g.SideSpeed = 0;
    g.DepthSpeed = 0;
    g.BlocksBroken = 0;
    for (g.LayerIndex = 1; g.LayerIndex <= 8; ++g.LayerIndex)
        for (g.ColumnIndex = 1; g.ColumnIndex <= 16; ++g.ColumnIndex) {
            g.Blocks(g.LayerIndex, g.ColumnIndex) = kTrue;
            g.BlockHardness(g.LayerIndex, g.ColumnIndex) = Add(g.Level, 1);
        }

    SweepWall(g, -2000, g.levelSweepStepSeconds);

    g.Level = Add(g.Level, 1);
    SayClip(g, "level");
    SayNumber(g, g.Level);
    g.BallsLeft = Add(g.BallsLeft, 1);
    SayNumber(g, g.BallsLeft);
    SayClip(g, "left");

    for (g.LayerIndex = 1; g.LayerIndex <= 8; ++g.LayerIndex)
        for (g.ColumnIndex = 1; g.ColumnIndex <= 16; ++g.ColumnIndex)
            g.BlockHardness(g.LayerIndex, g.ColumnIndex) = g.Level;

    if (g.LaunchStyle == kTrue) {
        SayClip(g, "launch");
        g.ZeruSound->SetPan(kParkedPan);
        g.SideSpeed = 0;
        g.DepthSpeed = 0;
        g.ZeruSound->SetVolume(0);
        // Parked as every other parking leaves the ball: a ToTimer still running from the last
        // level would otherwise park it a second time, saying "launch" again.
        g.Enable(ToTimer, false);
        g.Enable(FroTimer, true);
    } else {
        g.ZeruSound->SetVolume(-300);
    }
    g.ZeruSound->SetFrequency(10000);
    g.PaddleDepth = (500.0 - g.ChosenGameType) / 5;
    g.PaddleWidth = Round(g.PaddleDepth);
    g.ZeruX = 0;
}

}  // namespace kz
