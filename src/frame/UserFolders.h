#pragma once
// Files the player writes (configuration, scores, their own levels, screen
// dumps) go through MakeUserPath and MakeConfigPath. Run from its build
// folder, or with --home, the game keeps them beside its data as it always
// has. Installed (bin/brassy beside share/brassy/), or when its folder cannot
// be written, they live in the player's home: the configuration under
// $XDG_CONFIG_HOME/brassy/, the rest under $XDG_DATA_HOME/brassy/, and the
// shipped data is read from share/brassy/.

#include "util/DebugLog.h"

#include <string>

// Where a file the player writes is kept; the folder it goes in is made on
// the way, so a save finds it.
std::string MakeUserPath(const char* format, ...) KESTREL_PRINTF(1, 2);
// The configuration file.
std::string MakeConfigPath();
// The player's copy of a data file when they have one, the shipped one
// otherwise: a level the player saved is read before the shipped level.
std::string FindUserOrAppPath(const std::string& relative);

struct SAppFolders {
    std::string data;    // shipped files, ending in '/'
    std::string user;    // the player's files, ending in '/'
    std::string config;  // the configuration's folder, ending in '/'
    bool perUser = false;
};
// The folders for a program directory. `programSet` is true when --home
// named the program directory; `home`, `xdgData` and
// `xdgConfig` are the environment's values (empty when unset).
SAppFolders AppFoldersFor(const std::string& programDirectory, bool programSet,
                          const std::string& home, const std::string& xdgData, const std::string& xdgConfig);
// MakeUserPath and FindUserOrAppPath for given folders, on paths with slashes.
std::string UserPathIn(const SAppFolders& folders, const std::string& relative);
std::string FindUserOrAppPathIn(const SAppFolders& folders, const std::string& relative);
// --home: the named folder is the program folder and holds the player's
// files as well, wherever it is.
void SetHomeFolder(const std::string& dir);
// The folders of this run, from the program directory and the environment.
SAppFolders AppFolders();
