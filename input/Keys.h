// DirectInput key codes the game reads, and the grid of 36 zone keys.
#pragma once

#include <cstdint>

#include "game/Game.h"

namespace kz {

namespace dik {
constexpr uint8_t Escape = 0x01, Tab = 0x0F, LeftCtrl = 0x1D, LeftShift = 0x2A, RightShift = 0x36,
                  Space = 0x39, RightCtrl = 0x9D, Home = 0xC7, PageUp = 0xC9, End = 0xCF, PageDown = 0xD1,
                  Insert = 0xD2, Delete = 0xD3, Up = 0xC8, Down = 0xD0;
}  // namespace dik

// The window's key-down event carries virtual-key codes: the arrows that reach Form_KeyDown.
namespace vk {
constexpr int16_t Up = 38, Down = 40;
}  // namespace vk

// A key counts as down when its byte in the latest snapshot is not 0. Read at the moment of the
// test: a nested run may have refilled the snapshot meanwhile.
inline bool KeyDown(const Game& g, uint8_t code) { return g.KeyState[code] != 0; }

// The spoken status of one status key (Page Up, Page Down, Home, Insert, Delete, End, Tab), as the
// input pump gives it; any other code does nothing.
void StatusKey(Game& g, uint8_t code);

struct ZoneKeyDef {
    uint8_t code;
    int row;     // 1 (digits, hardest) .. 4 (bottom row, softest)
    int column;  // 1 (left) .. 9 (right)
};

constexpr int kZoneKeyCount = 36;

// In the order the pump tests them: 1..9, Q..O, A..L, Z..Period.
constexpr ZoneKeyDef kZoneKeys[kZoneKeyCount] = {
    {0x02, 1, 1}, {0x03, 1, 2}, {0x04, 1, 3}, {0x05, 1, 4}, {0x06, 1, 5}, {0x07, 1, 6}, {0x08, 1, 7},
    {0x09, 1, 8}, {0x0A, 1, 9}, {0x10, 2, 1}, {0x11, 2, 2}, {0x12, 2, 3}, {0x13, 2, 4}, {0x14, 2, 5},
    {0x15, 2, 6}, {0x16, 2, 7}, {0x17, 2, 8}, {0x18, 2, 9}, {0x1E, 3, 1}, {0x1F, 3, 2}, {0x20, 3, 3},
    {0x21, 3, 4}, {0x22, 3, 5}, {0x23, 3, 6}, {0x24, 3, 7}, {0x25, 3, 8}, {0x26, 3, 9}, {0x2C, 4, 1},
    {0x2D, 4, 2}, {0x2E, 4, 3}, {0x2F, 4, 4}, {0x30, 4, 5}, {0x31, 4, 6}, {0x32, 4, 7}, {0x33, 4, 8},
    {0x34, 4, 9},
};

}  // namespace kz
