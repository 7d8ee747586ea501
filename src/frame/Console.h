#pragma once
// The console's base: the scrolling output lines and the edit line the user
// types into. The application frame derives from it and draws both.

#include "util/DebugLog.h"

#include <deque>
#include <string>

class CConsole {
public:
    static constexpr size_t kMaxLines = 49;
    static constexpr size_t kMaxEditLength = 200;

    CConsole() = default;
    virtual ~CConsole() = default;

    // Runs one typed line. Blank lines do nothing.
    virtual void Execute(const char* line);
    // Acts on a non-blank line.
    virtual void HandleCommand(const std::string& line);

    // Appends a formatted line (at most 3000 characters) to the output.
    void Print(const char* format, ...) KESTREL_PRINTF(2, 3);
    const std::deque<std::string>& OutputLines() const { return lines_; }

    // Edit line. TypeChar takes one character as a window delivers it:
    // printable ones (code > 31) are appended while there is room, 8 deletes
    // the last one, 13 prints and executes the line.
    void TypeChar(unsigned ch);
    void RecallLastLine() { edit_ = last_; }
    const std::string& EditLine() const { return edit_; }
    const std::string& LastLine() const { return last_; }

private:
    void AddLine(std::string line);

    std::deque<std::string> lines_;
    std::string edit_;
    std::string last_;
};
