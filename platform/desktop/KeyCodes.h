// SDL scancodes (where a key sits on the keyboard) to DirectInput key codes, the index of the
// game's 256-byte keyboard state. Both name physical keys, so a layout never moves the game's keys.
#pragma once

#include <SDL2/SDL_scancode.h>

#include <cstdint>

namespace platform::desktop {

// 0 for a key DirectInput has no code for.
uint8_t DirectInputCode(SDL_Scancode scancode);

}  // namespace platform::desktop
