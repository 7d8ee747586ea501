#pragma once
// The program's command line as the frame reads it: split at spaces, a
// double quote starts a group that runs to the next one (the quotes are
// dropped, spaces inside kept), empty pieces dropped.

#include <string>
#include <vector>

std::vector<std::string> SplitCommandLine(const std::string& line);
// Joins arguments back into one line, quoting those with spaces.
std::string JoinCommandLine(const std::vector<std::string>& args);
// True when an argument is '-' or '/' followed by exactly `text`.
bool HasSwitch(const std::vector<std::string>& args, const std::string& text);
