// The wall of 8 layers by 16 columns and the strike of the block under the ball: a hard block is
// bonked and deflects the ball, a block of hardness 0 shatters and lets it through.
#include <algorithm>

#include "game/Game.h"

namespace kz {
namespace {

constexpr int32_t kLeftWallPan = -3999, kRightWallPan = 3999;

void Bonk(Game& g) {
    g.BonkIndex = g.BlockHardness(g.LayerIndex, g.ColumnIndex);
    // From level 10 on a block is harder than the nine bonk sounds: it sounds the hardest one.
    SoundRef& bonk = g.BonkSounds(g.ColumnIndex, std::min(g.BonkIndex, 9));
    bonk->Stop();
    bonk->SetCurrentPosition(0);
    bonk->SetPan(g.ZeruX);
    bonk->SetVolume(Round(g.ZeruDepth / 8.0));
    bonk->SetFrequency(Add(Mul(g.LayerIndex, 10000), 5000));
    bonk->Play(0);
    g.BlockHardness(g.LayerIndex, g.ColumnIndex) = Sub(g.BonkIndex, 1);
    // Near a side wall a hard block throws the ball back into the court; elsewhere it reverses.
    if (g.ZeruX >= kLeftWallPan - g.PaddleWidth && g.ZeruX <= g.PaddleWidth + kLeftWallPan) {
        DeflectRight(g);
    } else if (g.ZeruX >= kRightWallPan - g.PaddleWidth && g.ZeruX <= kRightWallPan + g.PaddleWidth) {
        DeflectLeft(g);
    } else {
        ReverseDepth(g);
    }
}

void Shatter(Game& g) {
    const int32_t layer = g.LayerIndex, column = g.ColumnIndex;
    g.LayerSounds(layer, column)->Stop();
    SoundRef& shatter = g.ShatterSounds(column);
    shatter->Stop();
    shatter->SetFrequency(Add(Mul(layer, 5000), 5000));
    shatter->SetCurrentPosition(0);
    shatter->SetPan(g.ZeruX);
    shatter->SetVolume(Round(g.ZeruDepth / 4.0));
    g.BlocksBroken = Add(g.BlocksBroken, 1);
    shatter->Play(0);
    // Deeper blocks are worth more: 4000 plus the ball's distance.
    g.Score = Add(g.Score, Sub(4000, g.ZeruSound->GetVolume()));
    g.Blocks(layer, column) = kFalse;
    // The block behind starts to sound whether or not it still stands; the tone sweep silences it.
    if (layer < 8) g.LayerSounds(layer + 1, column)->Play(1);
    g.LayerSounds(layer, column)->Stop();
}

void DeflectSideways(Game& g, bool toTheRight) {
    g.Enable(toTheRight ? RightTimer : LeftTimer, true);
    g.Enable(toTheRight ? LeftTimer : RightTimer, false);
    g.SideSpeed = Damp(g.SideSpeed, g.BounceDamping);
    g.DepthSpeed = Damp(g.DepthSpeed, g.BounceDamping);
    ReverseDepth(g);
}

}  // namespace

void ApplySpeedLimits(Game& g) {
    if (g.DepthSpeed != 0 && g.DepthSpeed < 10) g.DepthSpeed = 10;
    if (g.SpeedLimitOff == kFalse) {
        if (g.SideSpeed > 450) g.SideSpeed = 450;
        if (g.DepthSpeed > 150) g.DepthSpeed = 150;
    }
}

// ZeruX counts toward the pan in unit steps and stops one past it.
void PitchAndTrackZeru(Game& g) {
    if (g.DepthSpeed == 0 || g.SideSpeed == 0) return;
    g.ZeruSound->SetFrequency(Add(Mul(Add(g.SideSpeed, g.DepthSpeed), 200), 10000));
    int32_t pan = g.ZeruSound->GetPan();
    if (g.ZeruX < pan) {
        g.ZeruX = Add(pan, 1);
    } else if (g.ZeruX > pan) {
        g.ZeruX = Sub(pan, 1);
    }
}


// Strikes the block of layer LayerIndex in every column whose range holds ZeruX. A LayerIndex
// outside the wall raises a range error at the first such column, leaving the wall unchanged.
void CheckBlockHit(Game& g) {
    PitchAndTrackZeru(g);
    ApplySpeedLimits(g);
    if (g.ZeruSound->GetPan() >= 4000) return;
    g.ColumnIndex = 1;
    for (g.ColumnCenter = -3750; g.ColumnCenter <= 3750; g.ColumnCenter += 500) {
        if (g.ZeruX >= g.ColumnCenter - g.PaddleWidth + 1 && g.ZeruX <= g.ColumnCenter + g.PaddleWidth - 1 &&
            g.Blocks(g.LayerIndex, g.ColumnIndex) == kTrue) {
            if (g.BlockHardness(g.LayerIndex, g.ColumnIndex) != 0) {
                Bonk(g);
            } else {
                Shatter(g);
            }
        }
        g.ColumnIndex = Add(g.ColumnIndex, 1);
    }
}

void DeflectRight(Game& g) { DeflectSideways(g, true); }
void DeflectLeft(Game& g) { DeflectSideways(g, false); }

void ReverseDepth(Game& g) {
    g.Toggle(FroTimer);
    g.Toggle(ToTimer);
}

}  // namespace kz
