// What a player needs when the game's sound files are not all there: which ones, and where they
// were looked for, said on stderr and by the voice.
#pragma once

#include <string>
#include <vector>

#include "game/Game.h"

namespace kz {

// The game's effect and wall files (not the word clips) that cannot be loaded from the sounds
// folder, missing or undecodable alike, in load order. Empty when there is no sound device to ask.
std::vector<std::string> UnloadableSounds(Game& g);

// The sentence the voice says about `missing` files out of `checked`.
std::string MissingSoundsSentence(const std::vector<std::string>& missing, size_t checked);

// At start-up, after the menu prompt: one line on stderr naming every file that could not be loaded
// and the folder searched, and the sentence queued on the voice. Nothing when all is there.
void ReportMissingSounds(Game& g);

}  // namespace kz
