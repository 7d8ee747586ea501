#pragma once
// The console's replay commands: "replays" lists the player's kept games,
// numbered, newest first; "replay N" plays number N in the window (Space or
// P pauses, 1, 2 and 4 set the speed, Escape goes back to the title).

#include <string>

// Runs the console line when it is one of the replay commands; false when it
// is not.
bool RunReplayCommand(const std::string& line);
