/*
 * Splits a command line into arguments, joins arguments into a line and looks for switches among
 * them.
 */
#include "frame/CommandLine.h"

std::vector<std::string> SplitCommandLine(const std::string& line)
{
    std::vector<std::string> out;
    std::string piece;
    bool quoted = false;
    for (char c : line) {
        if (c == '"') {
            // A quote only flips the state, even inside a piece: a"b c"d gives the single piece ab
            // cd.
            quoted = !quoted;
        } else if (c == ' ' && !quoted) {
            if (!piece.empty())
                out.push_back(piece);
            piece.clear();
        } else {
            piece.push_back(c);
        }
    }
    if (!piece.empty())
        out.push_back(piece);
    return out;
}

std::string JoinCommandLine(const std::vector<std::string>& args)
{
    std::string line;
    for (const auto& arg : args) {
        if (!line.empty())
            line += ' ';
        if (arg.find(' ') != std::string::npos)
            line += '"' + arg + '"';
        else
            line += arg;
    }
    return line;
}

bool HasSwitch(const std::vector<std::string>& args, const std::string& text)
{
    // The empty test must come first, since compare from position 1 throws on an empty string.
    for (const auto& arg : args)
        if (!arg.empty() && (arg[0] == '-' || arg[0] == '/') && arg.compare(1, std::string::npos, text) == 0)
            return true;
    return false;
}
