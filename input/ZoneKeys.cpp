// The grid of 36 zone keys. A key's column is a band of the stereo field in which it strikes the
// ball; its row is the stroke's strength. At the menu the digits start a game and W and S choose
// the style of play.
#include "game/Game.h"
#include "input/Keys.h"

namespace kz {
namespace {

constexpr uint8_t kKeyW = 0x11, kKeyS = 0x1F, kKeyN = 0x31;

int32_t ColumnCentre(int column) { return 800 * (column - 5); }

// Bands are 1600 wide and open at both ends, except column 6's, which holds both of its ends.
bool InBand(int column, int32_t pan) {
    if (column == 6) return pan >= 0 && pan <= 1600;
    int32_t c = ColumnCentre(column);
    return pan > c - 800 && pan < c + 800;
}

// What a stroke of rows 1..3 adds to the side speed: it grows from the band's outer edge toward
// the middle of the court.
double SideTerm(int column, int32_t pan) {
    if (column <= 4) return pan + (4000 - 400 * (column - 1));
    return (2800 + 400 * (column - 6)) - pan;
}

int32_t NewSideSpeed(const Game& g, const ZoneKeyDef& k, int32_t pan) {
    static constexpr double kDivisor[] = {0, 2048, 4096, 8192};
    static constexpr int32_t kCentreBoost[] = {0, 3, 2, 1};
    if (k.row == 4) return k.code == kKeyN ? g.SideSpeed : 2;
    if (k.column == 5) return (pan < -50 || pan > 50) ? Add(g.SideSpeed, kCentreBoost[k.row]) : g.SideSpeed;
    return Round(g.SideSpeed + SideTerm(k.column, pan) / kDivisor[k.row]);
}

// The menu role of a key; false when the key's handling ends there.
bool MenuRole(Game& g, const ZoneKeyDef& k) {
    if (k.row == 1) {
        g.GameType = k.column;
        if (k.column == 1) g.AtMenu = kFalse;
        StartGame(g);
        return k.column != 5 && k.column != 6;
    }
    if (k.code == kKeyW) {
        SayClip(g, "krushingball");
        g.LaunchStyle = kTrue;
        SayClip(g, "type");
        return true;
    }
    if (k.code == kKeyS) {
        SayClip(g, "Tilesmash");
        g.LaunchStyle = kFalse;
        SayClip(g, "type");
        return false;
    }
    return true;
}

}  // namespace

void ZoneKey(Game& g, int key) {
    const ZoneKeyDef& k = kZoneKeys[key];
    // The menu stays open while game types 2 to 9 are announced; a menu key still held then (a
    // nested input run) must not start the game again or change its style.
    if (g.AtMenu == kTrue && g.gameStarting) return;
    if (g.AtMenu == kTrue && !MenuRole(g, k)) return;

    int32_t p = g.ZeruSound->GetPan();
    if (!InBand(k.column, p)) return;
    g.PaddleSound->SetPan(p);
    g.PaddleSound->SetCurrentPosition(0);
    g.PaddleSound->Stop();
    g.PaddleSound->Play(0);
    g.SideSpeed = NewSideSpeed(g, k, p);

    p = g.ZeruSound->GetPan();
    if (p >= ColumnCentre(k.column)) {
        g.Enable(RightTimer, true);
        g.Enable(LeftTimer, false);
    } else if (k.column == 1 || k.column == 6) {
        g.Enable(LeftTimer, true);
        g.Enable(RightTimer, false);
    }
    g.Enable(ToTimer, false);
    g.Enable(FroTimer, true);
    static constexpr int32_t kDepthBoost[] = {0, 40, 30, 20, 10};
    g.DepthSpeed = Add(g.DepthSpeed, kDepthBoost[k.row]);
}

}  // namespace kz
