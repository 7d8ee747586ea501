#include "frame/Console.h"

#include <cstdarg>
#include <cstdio>

void CConsole::Execute(const char* line)
{
    if (!line)
        return;
    std::string text(line);
    if (text.find_first_not_of(" \t") == std::string::npos)
        return;
    HandleCommand(text);
}

void CConsole::HandleCommand(const std::string& line)
{
    // The command words live with the console's command table; a frame
    // without them has nothing more to do with the line.
    (void)line;
}

void CConsole::Print(const char* format, ...)
{
    char buffer[3001];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0)
        return;
    AddLine(buffer);
}

void CConsole::AddLine(std::string line)
{
    lines_.push_back(std::move(line));
    while (lines_.size() > kMaxLines)
        lines_.pop_front();
}

void CConsole::TypeChar(unsigned ch)
{
    if (ch == 8) {
        if (!edit_.empty())
            edit_.pop_back();
    } else if (ch == 13) {
        if (edit_.empty())
            return;
        Print(">%s", edit_.c_str());
        // Copied first: Execute may type into the edit line itself.
        std::string line = edit_;
        last_ = line;
        edit_.clear();
        Execute(line.c_str());
    } else if (ch > 31 && ch < 256) {
        if (edit_.size() < kMaxEditLength)
            edit_.push_back(static_cast<char>(ch));
    }
}
