// One run of the input pump: drain the buffered mouse reports and apply each (paddle motion, the
// launch gesture, the buttons), take one snapshot of the keyboard, then let every key that is
// down act, in a fixed order. Runs may nest (speech inside a run turns the event queue); each run
// has its own mouse buffer but the keyboard snapshot is shared.
#include <array>
#include <string>

#include "game/Game.h"
#include "input/Keys.h"

namespace kz {
namespace {

constexpr uint32_t kOffsetX = 0, kOffsetY = 4, kButton0 = 12, kButton1 = 13, kButton2 = 14;

void MouseX(Game& g, int32_t dx) {
    int32_t target = Add(g.PaddleSlideSound->GetPan(), Mul(4, dx));
    g.MouseDeltaX = (dx > 1 || dx < -1) ? dx : 0;
    // Past the edge the paddle stays where it is rather than being clamped to it.
    if (target > -5000 && target < 5000) g.PaddleSlideSound->SetPan(target);
    if (g.PaddleSticky == kTrue) g.ZeruSound->SetPan(g.PaddleSlideSound->GetPan());
}

// Drawing the mouse toward the player winds a parked ball up; pushing it away launches it.
void WindUpOrLaunch(Game& g, int32_t dy) {
    if (dy > 2) {
        int32_t f = g.ZeruSound->GetFrequency();
        if (f <= Add(g.WindUpLimit, 10000) && f < 180000) g.ZeruSound->SetFrequency(Add(f, 2000));
    } else if (dy < -4) {
        int32_t f = g.ZeruSound->GetFrequency();
        if (f < 20000) {
            SayClip(g, "badlaunch");
            return;
        }
        g.DepthSpeed = Round((f - 10000) / 400.0);
        g.LaunchSound->SetFrequency(Floor(f / 4.0));
        g.LaunchSound->Play(0);
    }
}

void MouseY(Game& g, int32_t dy) {
    if (g.LaunchStyle == kTrue && g.ZeruSound->GetPan() > 5000 && g.DepthSpeed == 0 && g.SideSpeed == 0)
        WindUpOrLaunch(g, dy);

    int32_t target = Add(g.PaddleSlideSound->GetVolume(), Mul(4, dy));
    g.MouseDeltaY = (dy > 1 || dy < -1) ? dy : 0;
    if (target > -1500 && target < 0) {
        g.PaddleSlideSound->SetVolume(target);
    } else if (target > 0) {
        g.PaddleSlideSound->SetVolume(0);
    } else if (target < -3000) {
        g.PaddleSlideSound->SetVolume(-3000);
    }
    // A paddle farther away than the ball sounds an octave lower.
    g.PaddleSlideSound->SetFrequency(g.PaddleSlideSound->GetVolume() < g.ZeruSound->GetVolume() ? 22050 : 44100);
    if (g.PaddleSticky == kTrue) g.ZeruSound->SetVolume(g.PaddleSlideSound->GetVolume());
}

void SpeakDebugValues(Game& g) {
    for (int32_t v : {g.SideSpeed, g.DepthSpeed, g.MouseDeltaX, g.MouseDeltaY}) g.Voice->Speak(std::to_string(v), 1);
}

// Press and release are both entries, so one click acts twice.
void MouseEntry(Game& g, const platform::MouseEntry& e) {
    switch (e.offset) {
        case kOffsetX: MouseX(g, e.data); break;
        case kOffsetY: MouseY(g, e.data); break;
        case kButton0:
            g.PaddleSlideSound->SetVolume(0);
            g.PaddleSlideSound->SetPan(0);
            break;
        case kButton1:
            g.PaddleSlideSound->SetVolume(-4000);
            g.PaddleSlideSound->SetPan(0);
            break;
        case kButton2: SpeakDebugValues(g); break;
        default: break;  // the wheel and button 3 do nothing
    }
}

}  // namespace

// Any failure ends the run on the spot: later entries and the keyboard phase are skipped, and
// what was changed before stays. The caller swallows the error.
void DirectXEvent8_DXCallback(Game& g, int32_t /*eventid: both devices share one event*/) {
    std::array<platform::MouseEntry, platform::kMouseBufferSize> entries;
    int count = g.MouseDevice->GetDeviceData(entries);
    for (int i = 0; i < count; ++i) MouseEntry(g, entries[i]);

    g.KeyboardDevice->GetDeviceStateKeyboard(g.KeyState);
    if (g.ZeruSound->GetVolume() <= -4000) g.ZeruSound->SetVolume(-4000);

    CommandKeysBeforeZones(g);
    for (int key = 0; key < kZoneKeyCount; ++key)
        if (KeyDown(g, kZoneKeys[key].code)) ZoneKey(g, key);
    CommandKeysAfterZones(g);
}

}  // namespace kz
