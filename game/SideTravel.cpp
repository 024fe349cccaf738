// Side travel: RightTimer raises the ball's pan by SideSpeed each tick, LeftTimer lowers it. Which
// one runs is the ball's side direction; a side wall hands the ball to the other with a bounce.
#include "game/Game.h"

namespace kz {
namespace {

constexpr int32_t kSideSpeedCap = 450;

// A bounce far away is quieter: the sound takes the ball's own pan and volume.
void WallBounce(Game& g) {
    g.BounceSound->SetPan(g.ZeruSound->GetPan());
    g.BounceSound->SetVolume(g.ZeruSound->GetVolume());
    g.BounceSound->SetCurrentPosition(0);
    g.BounceSound->Stop();
    g.BounceSound->Play(0);
}

void Cap(Game& g) {
    if (g.SideSpeed > kSideSpeedCap) g.SideSpeed = kSideSpeedCap;
}

}  // namespace

// A step is not cut short at the wall: the pan may end up to one step past it before the bounce.
void RightTimer_Timer(Game& g) {
    g.Window().DoEvents();
    g.ZeruSound->SetPan(Add(g.ZeruSound->GetPan(), g.SideSpeed));
    if (g.ZeruSound->GetPan() >= 4000) {
        WallBounce(g);
        g.Enable(RightTimer, false);
        g.Enable(LeftTimer, true);
        g.SideSpeed = Damp(g.SideSpeed, g.BounceDamping);
    }
    Cap(g);
    MoveZeru(g);
}

// The left wall caps before damping as well as after; the right wall only after.
void LeftTimer_Timer(Game& g) {
    g.Window().DoEvents();
    g.ZeruSound->SetPan(Sub(g.ZeruSound->GetPan(), g.SideSpeed));
    if (g.ZeruSound->GetPan() <= -4000) {
        WallBounce(g);
        g.Enable(RightTimer, true);
        g.Enable(LeftTimer, false);
        Cap(g);
        g.SideSpeed = Damp(g.SideSpeed, g.BounceDamping);
    }
    Cap(g);
    MoveZeru(g);
}

}  // namespace kz
