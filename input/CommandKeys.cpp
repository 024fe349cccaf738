// The command keys of the input pump (status announcements, extra strokes, Escape) and the
// window's arrow keys (keyboard launch, wind-up, background loudness).
#include <charconv>
#include <string>

#include "game/Game.h"
#include "input/Keys.h"

namespace kz {
namespace {

void SpeakNow(Game& g, std::string_view text) { g.Voice->Speak(text, 0); }
void SpeakNow(Game& g, int64_t n) { g.Voice->Speak(std::to_string(n), 0); }

// A real as decimal text with its fraction and no trailing zeros (30, 30.2), with a decimal point
// whatever the machine's locale.
std::string DecimalText(double x) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
    return std::string(buf, r.ptr);
}

// A side stroke from one wall: half the depth speed turns into side speed.
void SideStroke(Game& g, int32_t soundPan) {
    g.PaddleSound->SetPan(soundPan);
    g.PaddleSound->SetCurrentPosition(0);
    g.PaddleSound->Play(0);
    g.SideSpeed = Add(g.SideSpeed, 100);
    g.DepthSpeed = Round(g.DepthSpeed / 2.0);
}

bool InCtrlZone(const Game& g) { return g.ZeruDepth >= -2500 && g.ZeruDepth <= -1500; }

// A return stroke near the player with a Shift key: away from the player and to one side.
void ReturnStroke(Game& g, SoundRef& sound, bool toTheLeft, int32_t boost) {
    sound->Stop();
    sound->SetCurrentPosition(0);
    sound->SetPan(g.ZeruSound->GetPan());
    sound->Play(0);
    g.Enable(toTheLeft ? RightTimer : LeftTimer, false);
    g.Enable(toTheLeft ? LeftTimer : RightTimer, true);
    g.SideSpeed = Add(g.SideSpeed, boost);
    g.DepthSpeed = Add(g.DepthSpeed, boost);
    g.Enable(ToTimer, false);
    g.Enable(FroTimer, true);
}

// One centre stroke: both speeds up by 50, the ball sent `away` or back, the stroke heard at the
// ball's pan and at `volume`.
void CentreStroke(Game& g, bool away, int32_t volume) {
    g.DepthSpeed = Add(g.DepthSpeed, 50);
    g.SideSpeed = Add(g.SideSpeed, 50);
    g.Enable(away ? ToTimer : FroTimer, false);
    g.Enable(away ? FroTimer : ToTimer, true);
    g.PaddleSound->Stop();
    g.PaddleSound->SetCurrentPosition(0);
    g.PaddleSound->SetPan(g.ZeruSound->GetPan());
    g.PaddleSound->SetVolume(volume);
    g.PaddleSound->Play(0);
}

// Space over the hole: a near ball is sent away, then a far ball is brought back.
void CentreStrokes(Game& g) {
    if (g.ZeruSound->GetVolume() > -1000) CentreStroke(g, true, g.ZeruSound->GetVolume());
    int32_t v = g.ZeruSound->GetVolume();
    if (v >= -4000 && v <= -3000) CentreStroke(g, false, Round(g.ZeruDepth / 4.0));
}

void ListBlocksOrRefuse(Game& g) {
    if (g.BlocksBroken >= 100) {
        for (g.LayerIndex = 1; g.LayerIndex <= 8; ++g.LayerIndex)
            for (g.ColumnIndex = 1; g.ColumnIndex <= 16; ++g.ColumnIndex)
                if (g.Blocks(g.LayerIndex, g.ColumnIndex) == kTrue) {
                    SpeakNow(g, g.LayerIndex);
                    SpeakNow(g, g.ColumnIndex);
                }
        return;
    }
    SpeakNow(g, "Use your ears man!  I don't really feel like describing the locations of");
    SpeakNow(g, Sub(128, g.BlocksBroken));
    SpeakNow(g, "blocks!  Get real DUDE!");
}

}  // namespace

void StatusKey(Game& g, uint8_t code) {
    switch (code) {
        case dik::PageUp:
            SayClip(g, "level");
            SayNumber(g, g.Level);
            break;
        case dik::PageDown:
            SayClip(g, "YouHave");
            SayNumber(g, g.BallsLeft);
            SayClip(g, "Left");
            break;
        case dik::Home: ListBlocksOrRefuse(g); break;
        case dik::Insert:
            SpeakNow(g, g.BlocksBroken);
            SpeakNow(g, "blocks broken");
            SpeakNow(g, Sub(128, g.BlocksBroken));
            SpeakNow(g, "blocks left");
            break;
        case dik::Delete:
            SpeakNow(g, "block area is");
            SpeakNow(g, Floor(g.PaddleDepth * g.PaddleWidth));
            break;
        case dik::End:
            SayClip(g, "YouHave");
            SayNumber(g, g.Score);
            break;
        case dik::Tab:
            SpeakNow(g, "The ball is traveling at");
            SpeakNow(g, DecimalText((static_cast<double>(g.DepthSpeed) + g.SideSpeed) / 5));
            SpeakNow(g, "miles per hour.");
            PlaceBonusSpot(g);
            break;
        default: break;
    }
}

void CommandKeysBeforeZones(Game& g) {
    // Escape cuts the clip short; its SayClip then returns and the announcement goes on. Before any
    // clip has been started there is nothing to cut, and the rest of the run goes on.
    if (KeyDown(g, dik::Escape) && g.ClipSound) g.ClipSound->Stop();
    for (uint8_t key : {dik::PageUp, dik::PageDown})
        if (KeyDown(g, key)) StatusKey(g, key);
    if (KeyDown(g, dik::LeftCtrl) && InCtrlZone(g) && g.ZeruX < 0) SideStroke(g, -4000);
    if (KeyDown(g, dik::RightCtrl) && InCtrlZone(g) && g.ZeruX > 0) SideStroke(g, 4000);
}

void CommandKeysAfterZones(Game& g) {
    if (KeyDown(g, dik::RightShift) && g.ZeruSound->GetVolume() > -1000 && g.ZeruSound->GetPan() > 100)
        ReturnStroke(g, g.PaddleLeftSound, true, Mul(Add(g.GameType, g.Level), 10));
    if (KeyDown(g, dik::LeftShift) && g.ZeruSound->GetVolume() > -1000 && g.ZeruSound->GetPan() < -100)
        ReturnStroke(g, g.PaddleRightSound, false, 50);
    if (KeyDown(g, dik::Space)) {
        int32_t p = g.ZeruSound->GetPan();
        if (p >= -g.HoleHalfWidth && p <= g.HoleHalfWidth) CentreStrokes(g);
    }
    for (uint8_t key : {dik::Home, dik::Insert, dik::Delete, dik::End, dik::Tab})
        if (KeyDown(g, key)) StatusKey(g, key);
}

// The window's own key-down event: the Up and Down arrows, key repeats included.
void Form_KeyDown(Game& g, int16_t keyCode, int16_t /*shift*/) {
    if (keyCode == vk::Up) {
        g.Window().DoEvents();
        if (g.LaunchStyle == kTrue && g.DepthSpeed == 0) {
            int32_t f = g.ZeruSound->GetFrequency();
            g.LaunchSound->SetFrequency(Floor(f / 4.0));
            g.DepthSpeed = Round((f - 10000) / 400.0);
            g.LaunchSound->Play(0);
            if (g.DepthSpeed < 10) g.DepthSpeed = 10;
        }
        if (g.BackgroundSound->GetVolume() <= -100) g.BackgroundSound->SetVolume(g.BackgroundSound->GetVolume() + 100);
    } else if (keyCode == vk::Down && g.SideSpeed == 0 && g.DepthSpeed == 0) {
        int32_t f = g.ZeruSound->GetFrequency();
        if (f <= Add(g.WindUpLimit, 10000) && f < 180000) {
            g.ZeruSound->SetFrequency(Add(f, 2000));
        } else if (g.BackgroundSound->GetVolume() >= -4000) {
            g.BackgroundSound->SetVolume(g.BackgroundSound->GetVolume() - 100);
        }
    }
}

}  // namespace kz
