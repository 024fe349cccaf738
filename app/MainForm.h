// The main window: start-up, shutdown, and the wiring of the window's events to the game.
#pragma once

#include "game/Game.h"
#include "player/Player.h"

namespace kz {

// Connects the window's input event, key-down event, timers and close command to the game, with
// the player's additions (`player`) ahead of the game's input and key-down handlers.
// Errors follow the game's rules: one that reaches the input callback ends that input run; one that
// reaches a timer handler or the key-down handler ends the program with status 1 and one line on
// stderr.
void InstallHandlers(Game& g, Player& player);

// Creates the main window as stored (timers at interval 0; RightTimer, ToTimer and
// StopLayerSoundsTimer enabled), wires it, and runs Form_Load. Throws ProgramEnd when the
// program ends during start-up (the window closed while "mode" is spoken). Best scores are kept
// in the system's data folder, and its sounds/ holds the player's own sound files.
void LoadMainForm(Game& g, Player& player);

// A whole program run on `system`: start-up, then the event loop until the program ends.
// Returns the exit status.
// `soundsFolder`, when not empty, is read instead of the sounds folder the program finds itself.
int RunProgram(platform::System& system, const std::string& soundsFolder = {});

}  // namespace kz
