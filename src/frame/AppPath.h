#pragma once
// Every shipped data file is opened through MakeAppPath: the data folder (the
// program's directory, or share/brassy/ when installed; see UserFolders.h) in
// front of a path in the program's own syntax ("data\config.xml"), whose
// backslashes become slashes. Files the player writes go through
// UserFolders.h.

#include "util/DebugLog.h"

#include <string>

std::string MakeAppPath(const char* format, ...) KESTREL_PRINTF(1, 2);

// The data directory for a program directory (ending in '/'): a build
// directory named Release or Debug (any case) keeps its data in the parent.
std::string AppDirectoryFor(const std::string& programDirectory);
