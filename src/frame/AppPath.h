#pragma once
// Every data file is opened through MakeAppPath: the program's directory in
// front of a path in the program's own syntax ("data\config.xml"), whose
// backslashes become slashes.

#include "util/DebugLog.h"

#include <string>

std::string MakeAppPath(const char* format, ...) KESTREL_PRINTF(1, 2);

// The data directory for a program directory (ending in '/'): a build
// directory named Release or Debug (any case) keeps its data in the parent.
std::string AppDirectoryFor(const std::string& programDirectory);
