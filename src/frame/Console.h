#pragma once
// The console's base: the scrolling output lines, the edit line the user
// types into and the command words. The application frame derives from it,
// draws both lines and supplies what the words act on.

#include "frame/VariableTable.h"
#include "util/DebugLog.h"
#include "util/Tokenizer.h"

#include <deque>
#include <map>
#include <string>

class CImage;

class CConsole {
public:
    static constexpr size_t kMaxLines = 49;
    static constexpr size_t kMaxEditLength = 200;

    CConsole();
    virtual ~CConsole() = default;

    // Runs one typed line. Blank lines do nothing.
    virtual void Execute(const char* line);
    // Acts on a non-blank line: splits it into tokens and hands them on.
    virtual void HandleCommand(const std::string& line);
    // Dispatches on the first token: one of the command words, a syntax
    // error, or a word the console does not know (handed to OnUnknownCommand).
    virtual void HandleCommand(const CTokenList& tokens, const std::string& line);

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

    // Token kinds of the command words, in the order they were registered.
    enum Word { SET, INC, DEC, ERASE, TOGGLE, QUIT, HELP, SOUND, PLAY, STOP, LOOP, INFO, WORD_COUNT };
    int WordKind(Word word) const { return words_[word]; }
    // Registers a further command word; returns its token kind.
    int AddCommandWord(const std::string& text) { return tokenizer_.AddWord(text); }

    // The variables "set", "inc", "dec" and "erase" work on.
    virtual CVariableTable& CommandVariables() { return ownVariables_; }

protected:
    // What the words act on. The frame connects them to its window, its
    // event queue and the sound layer.
    virtual void OnUnknownCommand(const std::string& line) { (void)line; }
    virtual void OnQuitCommand() {}
    virtual void OnToggleCommand() {}
    // A console on its own has no sounds.
    virtual int SoundCount() { return 0; }
    virtual void SoundPlay(int id, bool loop)
    {
        (void)id;
        (void)loop;
    }
    virtual void SoundStop(int id) { (void)id; }
    virtual void SoundStopAll() {}

    // "images": one line per entry in name order, then the count.
    void PrintImageTable(const std::map<std::string, const CImage*>& images);
    void PrintHelp();

private:
    void AddLine(std::string line);

    std::deque<std::string> lines_;
    std::string edit_;
    std::string last_;
    CTokenizer tokenizer_;
    int words_[WORD_COUNT] = {};
    CVariableTable ownVariables_;
};
