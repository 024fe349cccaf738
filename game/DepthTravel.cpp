// Depth travel: ToTimer brings the ball toward the player (its volume rises by DepthSpeed each
// tick), FroTimer sends it away. FroTimer owns the far end (bounce, shrink zone); ToTimer owns the
// near end (centre hit, the hole where a ball is lost, the rebound) and the end of the game.
#include <cmath>
#include <cstdlib>
#include <string>

#include "game/Game.h"

namespace kz {
namespace {

constexpr int32_t kFarWall = -4000;

// The paddle sends the ball the way the mouse moves, at ten times the mouse's speed.
void StrikeResponse(Game& g) {
    g.PaddleSound->SetCurrentPosition(0);
    g.PaddleSound->SetPan(g.ZeruSound->GetPan());
    g.PaddleSound->Play(0);
    if (g.MouseDeltaX < 0) {
        g.Enable(LeftTimer, true);
        g.Enable(RightTimer, false);
    } else if (g.MouseDeltaX > 0) {
        g.Enable(RightTimer, true);
        g.Enable(LeftTimer, false);
    }
    g.SideSpeed = Abs(Mul(g.MouseDeltaX, 10));
    if (g.MouseDeltaY < 0) {
        g.Enable(FroTimer, true);
        g.Enable(ToTimer, false);
    } else {
        g.Enable(FroTimer, false);
        g.Enable(ToTimer, true);
    }
    g.DepthSpeed = Abs(Mul(g.MouseDeltaY, 10));
}

bool MouseMoving(const Game& g) { return g.MouseDeltaX != 0 && g.MouseDeltaY != 0; }

void FarWallBounce(Game& g) {
    g.BounceSound->SetPan(g.ZeruSound->GetPan());
    g.BounceSound->SetCurrentPosition(0);
    g.BounceSound->SetVolume(-2000);
    g.BounceSound->Stop();
    g.BounceSound->Play(0);
    if (g.DepthSpeed <= 10) g.DepthSpeed = Add(g.DepthSpeed, 1);
    g.DepthSpeed = Damp(g.DepthSpeed, g.BounceDamping);
    g.Enable(FroTimer, false);
    g.Enable(ToTimer, true);
}

// The far wall's middle shrinks the paddle and turns the ball back before the wall.
void ShrinkZone(Game& g) {
    int32_t pan = g.ZeruSound->GetPan();
    if (g.ZeruDepth < g.PaddleDepth - 4000 && pan > -g.HoleHalfWidth && pan < g.HoleHalfWidth &&
        g.PaddleDepth > 40 && g.PaddleWidth > 40) {
        g.ShrinkSound->Stop();
        g.ShrinkSound->SetCurrentPosition(0);
        g.ShrinkSound->SetVolume(-500);
        g.ShrinkSound->Play(0);
        g.PaddleDepth -= 20;
        g.PaddleWidth = Sub(g.PaddleWidth, 20);
        g.Enable(FroTimer, false);
        g.Enable(ToTimer, true);
    }
}

void LoseBall(Game& g) {
    g.CrashSound->SetPan(g.ZeruSound->GetPan());
    g.CrashSound->SetVolume(-750);
    g.CrashSound->SetCurrentPosition(0);
    g.CrashSound->Stop();
    g.CrashSound->Play(0);
    if (g.LaunchStyle == kTrue) {
        g.ZeruSound->SetPan(kParkedPan);  // waits off the court at the right for the next launch
        g.ZeruSound->SetVolume(0);
    } else {
        g.ZeruSound->SetVolume(-500);
    }
    g.DepthSpeed = 0;
    g.SideSpeed = 0;
    g.ZeruSound->SetFrequency(10000);
    g.BallsLeft = Sub(g.BallsLeft, 1);
    if (g.BallsLeft == 0 && g.lastBallLost) g.lastBallLost(g);
    g.ZeruSound->Stop();
    Pause(g, 1.0);
    if (g.BallsLeft > 1) {
        SayClip(g, "youhave");
        SayNumber(g, g.BallsLeft);
        SayClip(g, "Left");
    } else if (g.BallsLeft == 1) {
        SayClip(g, "1zeru");
    }
    if (g.BallsLeft >= 1) {
        if (g.LaunchStyle == kTrue) SayClip(g, "launch");
        g.ZeruSound->Play(1);
    }
}

[[noreturn]] void GameOver(Game& g) {
    if (g.lastBallLost) g.lastBallLost(g);
    SayClip(g, "noballs");
    SayClip(g, "youhave");
    SayNumber(g, g.Score);
    SayClip(g, "points");
    g.Voice->Speak("You left", 1);
    g.Voice->Speak(std::to_string(Sub(128, g.BlocksBroken)), 0);
    g.Voice->Speak("blocks on the table.", 0);
    ReleaseDirectX(g);
    g.AtMenu = kTrue;
    if (g.afterGameOver) g.afterGameOver(g);
    throw platform::ProgramEnd{0};
}

void NearWall(Game& g) {
    if (g.ClosingActive == kFalse) {
        int32_t pan = g.ZeruSound->GetPan();
        if (pan >= -9 && pan <= 9) {
            // A dead-centre arrival costs the speed in points and sends the ball off fast.
            int k = Floor(g.Rnd() * 4.0 + 1);
            g.HitSounds(k)->Play(0);
            g.Score = Sub(g.Score, Add(g.DepthSpeed, g.SideSpeed));
            g.SideSpeed = 200;
            g.DepthSpeed = 200;
            g.Enable(ToTimer, false);
            g.Enable(FroTimer, true);
        } else if (g.ZeruX > -g.HoleHalfWidth && g.ZeruX < g.HoleHalfWidth && g.ZeruX < 7000 &&
                   g.ZeruDepth > -200 && g.PaddleSticky == kFalse) {
            LoseBall(g);
        }
    }
    if (g.BallsLeft == 0) GameOver(g);
    g.DepthSpeed = Damp(g.DepthSpeed, g.BounceDamping);
    g.Enable(ToTimer, false);
    g.Enable(FroTimer, true);
}

}  // namespace

void FroTimer_Timer(Game& g) {
    g.Window().DoEvents();
    if (MouseMoving(g) && g.PaddleSticky == kFalse &&
        std::abs(g.PaddleSlideSound->GetVolume() - g.ZeruSound->GetVolume()) <= 400 &&
        std::abs(g.PaddleSlideSound->GetPan() - g.ZeruSound->GetPan()) <= 400)
        StrikeResponse(g);
    if (g.ClosingActive == kFalse) ShrinkZone(g);
    if (g.ZeruSound->GetVolume() >= kFarWall && g.DepthSpeed > 1) {
        g.ZeruSound->SetVolume(Sub(g.ZeruSound->GetVolume(), g.DepthSpeed));
        if (g.ZeruSound->GetVolume() <= kFarWall) FarWallBounce(g);
    }
    MoveZeru(g);
}

void ToTimer_Timer(Game& g) {
    g.Window().DoEvents();
    int32_t ballVolume = g.ZeruSound->GetVolume(), ballPan = g.ZeruSound->GetPan();
    int32_t paddleVolume = g.PaddleSlideSound->GetVolume(), paddlePan = g.PaddleSlideSound->GetPan();
    if (g.AtMenu == kFalse && MouseMoving(g) && g.PaddleSticky == kFalse &&
        ballVolume - g.PaddleDepth <= paddleVolume && paddleVolume <= ballVolume + g.PaddleDepth &&
        ballPan - g.PaddleWidth <= paddlePan && paddlePan <= ballPan + g.PaddleWidth)
        StrikeResponse(g);
    if (g.ZeruSound->GetVolume() <= -g.DepthSpeed) {
        g.ZeruSound->SetVolume(Add(g.ZeruSound->GetVolume(), g.DepthSpeed));
        if (g.ZeruSound->GetVolume() >= -g.DepthSpeed) NearWall(g);
    }
    // MoveZeru moves ZeruDepth one unit past the volume, so this normally runs it once per tick.
    // The ball may move inside MoveZeru (a level change, another timer in its pump): then ZeruDepth
    // can swing back and forth around `v` forever, so the loop is bounded by the unit steps it
    // would take if MoveZeru moved nothing.
    int32_t v = g.ZeruSound->GetVolume();
    int64_t steps = std::llabs(static_cast<int64_t>(g.ZeruDepth) - v) + 1;
    if (g.ZeruDepth < v) {
        while (g.ZeruDepth <= v && steps-- > 0) {
            MoveZeru(g);
            g.ZeruDepth = Add(g.ZeruDepth, 1);
        }
    } else if (g.ZeruDepth > v) {
        while (g.ZeruDepth >= v && steps-- > 0) {
            MoveZeru(g);
            g.ZeruDepth = Sub(g.ZeruDepth, 1);
        }
    }
}

}  // namespace kz
