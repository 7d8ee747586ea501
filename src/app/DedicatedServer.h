#pragma once
// `brassy --server`: the network game's server on its own, with no window,
// no sound and no player of its own, on the machine's real clock. Its
// settings come from a settings file and the command line (the command line
// wins); it logs one line per event to standard error, reads the operator's
// commands from a terminal, and says goodbye to the players on SIGINT or
// SIGTERM.

#include "game/Level.h"
#include "protocol/BrassyServer.h"

#include <string>
#include <vector>

struct SServerOptions {
    int port = 5555;
    SGameSettings settings;
    SDedicatedRules rules;
};

// The settings a server starts with when nothing says otherwise.
SServerOptions DefaultServerOptions();

// One setting by its name in the settings file ("port", "mode", ...); the
// command line's --name VALUE is the same setting. False with the reason
// when the name is unknown or the value is not one it takes.
bool ApplyServerSetting(const std::string& key, const std::string& value, SServerOptions& options,
                        std::string& error);
// Reads "key = value" lines ('#' starts a comment). False with the reason,
// naming the line, when the file cannot be read or a line is wrong.
bool LoadServerSettings(const std::string& path, SServerOptions& options, std::string& error);
// The command line after --server: --config FILE first, then every
// --key value over it.
bool ParseServerCommandLine(const std::vector<std::string>& args, SServerOptions& options, std::string& error);

// Runs the server until a stop signal or the console's quit; the exit code.
int RunDedicatedServer(const SServerOptions& options);
