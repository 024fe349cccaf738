// The synthesised effects. Each is shaped for the playback rates the game uses for it: the game
// changes a buffer's frequency (the ball's pitch is its speed, a block's shatter rises with its
// layer), so every recipe keeps its partials low enough to survive being sped up and its
// character when slowed down.
#pragma once

#include <vector>

#include "tools/Synth.h"

namespace soundgen {

// Loaded once at start: the ball, the paddle, the beds and the one-shots of play.
std::vector<Sound> ResidentSounds();

// Shared by every block: the eight layer tones, the shatter, the nine bonks and the four wall hits.
std::vector<Sound> BlockSounds();

}  // namespace soundgen
