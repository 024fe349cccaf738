// The main window: start-up, shutdown, and the wiring of the window's events to the game.
#pragma once

#include "game/Game.h"

namespace kz {

// Connects the window's input event, key-down event, timers and close command to the game.
// Errors follow the game's rules: one that reaches the input callback ends that input run; one that
// reaches a timer handler or the key-down handler ends the program with status 1 and one line on
// stderr.
void InstallHandlers(Game& g);

// Creates the main window as stored (timers at interval 0; RightTimer, ToTimer and
// StopLayerSoundsTimer enabled), wires it, and runs Form_Load. Throws ProgramEnd when the
// program ends during start-up (the window closed while "mode" is spoken).
void LoadMainForm(Game& g);

// A whole program run on `system`: start-up, then the event loop until the program ends.
// Returns the exit status.
int RunProgram(platform::System& system);

}  // namespace kz
