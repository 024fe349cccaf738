// The bonus spot's four bonuses (closing, speed, mega-grow, stuck paddle) with the timers that end
// them, the point gamble at the centre spot, and the tone sweep that silences broken blocks.
#include "game/Game.h"

namespace kz {
namespace {

// The speed bonus's end glides the bonus tone from 48000 Hz down to 1000 Hz, every frequency in
// order, over about half a second, without processing events.
constexpr int32_t kGlideTop = 48000, kGlideBottom = 1000;
constexpr int kGlideBatch = 470;            // frequencies set between two short waits
constexpr double kGlideWaitSeconds = 0.005;  // 100 waits: about 0.5 s

}  // namespace

void AnnounceClosing(Game& g) {
    if (g.ClosingActive != kFalse) return;
    SayClip(g, "closing");
    g.ClosingActive = kTrue;
}

void GrantSpeedBonus(Game& g) {
    if (g.Enabled(BonusSpeedTimer)) return;
    SayClip(g, "speed");
    g.SavedSideSpeed = g.SideSpeed;
    g.SpeedLimitOff = kTrue;
    g.SavedDepthSpeed = g.DepthSpeed;
    g.SideSpeed = 800;
    g.SavedDamping = g.BounceDamping;
    g.BounceDamping = 100;
    g.Enable(BonusSpeedTimer, true);
    g.BackgroundSound->Stop();
    g.BonusSound->SetFrequency(48000);
    g.BonusSound->SetVolume(g.BackgroundSound->GetVolume());
    g.BonusSound->Play(1);
}

void BonusSpeedTimer_Timer(Game& g) {
    SayClip(g, "nospeed");
    g.SpeedLimitOff = kFalse;
    g.Enable(BonusSpeedTimer, false);
    g.BounceDamping = g.SavedDamping;
    int batch = 0;
    for (g.Work = kGlideTop; g.Work >= kGlideBottom; --g.Work) {
        g.BonusSound->SetFrequency(g.Work);
        if (++batch == kGlideBatch) {
            batch = 0;
            BusyWait(g, kGlideWaitSeconds);
        }
    }
    g.BonusSound->Stop();
    g.BackgroundSound->Play(1);
    g.SideSpeed = g.SavedSideSpeed;
    g.DepthSpeed = g.SavedDepthSpeed;
}

void GrantMegaGrow(Game& g) {
    g.PaddleDepth = 300;
    g.PaddleWidth = 300;
    SayClip(g, "megagrow");
}

void GrantStuckPaddle(Game& g) {
    if (g.PaddleSticky != kFalse) return;
    g.PaddleSticky = kTrue;
    SayClip(g, "stuck");
    g.Enable(StickyPaddleTimer, true);
    g.PaddleSlideSound->Stop();
}

void StickyPaddleTimer_Timer(Game& g) {
    SayClip(g, "unstuck");
    g.PaddleSticky = kFalse;
    g.PaddleSlideSound->Play(1);
    g.Enable(StickyPaddleTimer, false);
}

// The point gamble holds the ball silent while the 3D-ball sound plays and wins or loses a
// random stake. A gain is announced as a gain; a stake of 0 says "0 points".
void GrantPointBonus(Game& g) {
    g.PointBonusActive = kTrue;
    g.ZeruSound->Stop();
    g.SideSpeed = 0;
    g.DepthSpeed = 0;
    g.ZeruSound->SetPan(-8000);
    g.ThreeDZeruSound->SetCurrentPosition(0);
    g.Enable(FroTimer, true);
    g.Enable(ToTimer, false);
    g.ThreeDZeruSound->Play(0);
    g.Work = Floor(g.Rnd() * 1000000.0 + 1) - 500000;
    if (g.Work > 0) {
        SayNumber(g, g.Work);
        SayClip(g, "pointbonus");
    } else {
        if (g.Work < 0) SayClip(g, "cost");
        SayNumber(g, g.Work);
        SayClip(g, "points");
    }
    g.Score = Add(g.Score, g.Work);
    while (g.ThreeDZeruSound->GetStatus() == platform::SoundBuffer::kPlaying)
        g.Window().WaitForEvents(g.ThreeDZeruSound->SecondsLeft());
    g.ZeruSound->Play(1);
    g.SideSpeed = 800;
    g.DepthSpeed = 100;
    g.PointBonusActive = kFalse;
    g.ZeruSound->SetPan(0);
}

void StopLayerSoundsTimer_Timer(Game& g) {
    for (g.LayerIndex = 1; g.LayerIndex <= 8; ++g.LayerIndex)
        for (g.ColumnIndex = 1; g.ColumnIndex <= 16; ++g.ColumnIndex)
            if (g.Blocks(g.LayerIndex, g.ColumnIndex) == kFalse) g.LayerSounds(g.LayerIndex, g.ColumnIndex)->Stop();
}

}  // namespace kz
