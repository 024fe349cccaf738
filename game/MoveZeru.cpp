// The per-tick ball update the four motion timers run after moving the ball: pitch and speed
// limits, the launched ball's entry, the level's end, the position copies, the wall, and the
// court's fixed features. A failing step (or a failure inside a procedure it calls) is skipped
// and the update goes on with the next one.
#include "game/Game.h"

namespace kz {
namespace {

// Layer k lies under the ball when -PaddleDepth - kFar[k] <= ZeruDepth <= PaddleDepth - kNear[k].
constexpr int32_t kNear[9] = {0, 19, 699, 1199, 1699, 2199, 2699, 3399, 3799};
constexpr int32_t kFar[9] = {0, 451, 801, 1301, 1801, 2301, 2801, 3501, 3901};

bool UnderLayer(const Game& g, int k) {
    return -g.PaddleDepth - kFar[k] <= g.ZeruDepth && g.ZeruDepth <= g.PaddleDepth - kNear[k];
}

// A launched ball still parked off the court: a strong launch sweeps it in from the right, a weak
// one turns back deep out and is parked again, with "launch" spoken, once back near the player.
void ParkedBall(Game& g) {
    if (g.ZeruSound->GetVolume() < -2000) {
        if (g.DepthSpeed >= 50) {
            for (g.Work = 8000; g.Work >= 4000; --g.Work) g.ZeruSound->SetPan(g.Work);
            g.SideSpeed = Round(g.DepthSpeed / 5.0);
        }
        if (g.ZeruSound->GetVolume() <= -3500 && g.DepthSpeed < 50) {
            g.Enable(FroTimer, false);
            g.Enable(ToTimer, true);
        }
    }
    // The other motion timers' updates run during "launch" and find the same ball: it is parked once,
    // and "launch" said once.
    if (g.DepthSpeed < 50 && g.ZeruDepth >= -500 && g.ZeruX > 4000 && g.Enabled(ToTimer) && !g.reparkingBall) {
        FlagWhile reparking(g.reparkingBall);
        SayClip(g, "launch");
        g.ZeruSound->SetFrequency(10000);
        g.DepthSpeed = 0;
        g.SideSpeed = 0;
        g.ZeruSound->SetVolume(0);
        g.Enable(ToTimer, false);
        g.Enable(FroTimer, true);
    }
}

bool OnGrowSpot(const Game& g) {
    return g.ZeruX >= g.GrowSpotX - 10 && g.ZeruX <= g.GrowSpotX + 10 && g.ZeruDepth >= -g.GrowSpotDepth - 10 &&
           g.ZeruDepth <= -g.GrowSpotDepth + 10;
}

void GrowSpot(Game& g) {
    SayNumber(g, g.GrowSpotX);
    SayNumber(g, g.GrowSpotDepth);
    if (g.PaddleWidth < 200 && g.PaddleDepth < 200) {
        g.PaddleDepth += 10;
        g.PaddleWidth = Add(g.PaddleWidth, 10);
        g.GrowSound->Play(0);
    }
}

bool OnBonusSpot(const Game& g) {
    return g.ZeruDepth >= -g.BonusSpotDepth - 50 && g.ZeruDepth <= -g.BonusSpotDepth + 50 &&
           g.ZeruX > g.BonusSpotX - 50 && g.ZeruX < g.BonusSpotX + 50;
}

void BonusSpot(Game& g) {
    PlaceBonusSpot(g);
    switch (g.BonusKind) {
        case 1: AnnounceClosing(g); break;
        case 2: GrantSpeedBonus(g); break;
        case 3: GrantMegaGrow(g); break;
        case 4: GrantStuckPaddle(g); break;
        default: break;
    }
}

// The side springs kick the ball on every pass while it stays in their zone; the limits bring the
// speed back afterwards.
void Springs(Game& g) {
    if ((g.ZeruX >= 3900 || g.ZeruX <= -3900) && g.ZeruSound->GetPan() < 5000 && g.ZeruDepth >= -2020 &&
        g.ZeruDepth <= -1980) {
        g.SpringSound->SetPan(g.ZeruX);
        g.SpringSound->Stop();
        g.SpringSound->SetCurrentPosition(0);
        g.SpringSound->Play(0);
        g.SideSpeed = Add(g.SideSpeed, 200);
    }
}

void TrackDepth(Game& g) {
    int32_t volume = g.ZeruSound->GetVolume();
    if (g.ZeruDepth < volume) {
        g.ZeruDepth = Add(volume, 1);
    } else if (g.ZeruDepth > volume) {
        g.ZeruDepth = Sub(volume, 1);
    }
}

}  // namespace

void MoveZeru(Game& g) {
    Guarded([&] { g.Window().DoEvents(); });
    Guarded([&] { PitchAndTrackZeru(g); });
    Guarded([&] { ApplySpeedLimits(g); });
    Guarded([&] {
        if (g.ZeruSound->GetPan() > 7000) ParkedBall(g);
    });
    Guarded([&] {
        if (g.BlocksBroken == 128) NextLevel(g);
    });
    Guarded([&] { TrackDepth(g); });
    bool inCourt = false;
    Guarded([&] { inCourt = g.ZeruSound->GetPan() < 4000; });
    if (!inCourt) return;

    for (int k = 1; k <= 8; ++k) {
        if (UnderLayer(g, k)) {
            g.LayerIndex = k;
            Guarded([&] { CheckBlockHit(g); });
        }
    }
    Guarded([&] {
        if (OnGrowSpot(g)) GrowSpot(g);
    });
    // Whatever LayerIndex now holds: the last layer matched, or 9 left by another procedure's loop,
    // in which case the strike fails its range test and the wall stays as it is.
    Guarded([&] { CheckBlockHit(g); });
    Guarded([&] {
        if (OnBonusSpot(g)) BonusSpot(g);
    });
    Guarded([&] { Springs(g); });
    Guarded([&] {
        if (g.ZeruX > -20 && g.ZeruX < 20 && g.ZeruDepth > -2020 && g.ZeruDepth < -1980 &&
            g.SpeedLimitOff == kFalse && g.PointBonusActive == kFalse)
            GrantPointBonus(g);
    });
}

}  // namespace kz
