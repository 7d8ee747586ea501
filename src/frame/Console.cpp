/*
 * Keeps a console's text and runs its commands. Typed characters collect in the edit line; Enter
 * echoes it and passes it to Execute, which drops blank lines, and the HandleCommand overloads
 * tokenize the rest and match the first token's kind against those the constructor stored. Replies
 * go through Print into a bounded list of lines. Variables, sounds, quitting and toggling are
 * reached through virtual functions, so a derived class decides what the words act on.
 */
#include "frame/Console.h"

#include "graphics/Image.h"

#include <cstdarg>
#include <cstdio>

CConsole::CConsole()
{
    // Registered in this order; the kinds follow from it.
    static const char* const kWords[WORD_COUNT] = {"set",  "inc",   "dec",  "erase", "toggle", "quit",
                                                   "help", "sound", "play", "stop",  "loop",   "info"};
    // kWords and the Word enum must keep the same order, because words_[i] is filled by position
    // and read back by enum name.
    for (int i = 0; i < WORD_COUNT; ++i)
        words_[i] = tokenizer_.AddWord(kWords[i]);
}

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
    const CTokenList tokens = tokenizer_.Tokenize(line);
    if (tokens.empty())
        return;
    HandleCommand(tokens, line);
}

void CConsole::HandleCommand(const CTokenList& tokens, const std::string& line)
{
    if (tokens.empty())
        return;
    const int kind = tokens[0].type;
    // Tests the count before indexing, so a missing argument simply reads as false.
    auto argIs = [&](size_t index, int type) { return tokens.size() > index && tokens[index].type == type; };
    CVariableTable& vars = CommandVariables();

    if (kind == words_[SET]) {
        if (tokens.size() == 1) {
            for (const auto& [name, value] : vars)
                Print("%s = %s", name.c_str(), value.c_str());
        } else if (argIs(1, TOKEN_WORD)) {
            // The value may be a token of any kind, and later tokens are ignored: "set speed 5 6"
            // stores 5.
            if (tokens.size() >= 3)
                vars.Set(tokens[1].text, tokens[2].text);
            else
                Print("%s=%s", tokens[1].text.c_str(), vars.Get(tokens[1].text).c_str());
        }
    } else if (kind == words_[INC] || kind == words_[DEC]) {
        if (argIs(1, TOKEN_WORD)) {
            // Computed in 64 bits so that the largest value does not overflow;
            // the stored text wraps like a 32-bit counter.
            const int64_t step = kind == words_[INC] ? 1 : -1;
            const int64_t next = static_cast<int64_t>(vars.GetInt(tokens[1].text)) + step;
            // inc on 2147483647 computes 2147483648 and stores -2147483648.
            vars.SetInt(tokens[1].text, static_cast<int32_t>(static_cast<uint32_t>(next)));
        }
    } else if (kind == words_[ERASE]) {
        if (argIs(1, TOKEN_WORD)) {
            vars.Erase(tokens[1].text);
            Print("%s removed.", tokens[1].text.c_str());
        }
    } else if (kind == words_[HELP]) {
        PrintHelp();
    } else if (kind == words_[INFO]) {
        Print("Info available on IMAGES, SOUND.");
    } else if (kind == words_[SOUND]) {
        Print("%d sounds loaded", SoundCount());
    } else if (kind == words_[PLAY] || kind == words_[LOOP]) {
        if (argIs(1, TOKEN_INTEGER))
            SoundPlay(tokens[1].intValue, kind == words_[LOOP]);
    } else if (kind == words_[STOP]) {
        // Only a bare "stop" silences everything; one followed by something other than an integer
        // does nothing.
        if (tokens.size() == 1)
            SoundStopAll();
        else if (argIs(1, TOKEN_INTEGER))
            SoundStop(tokens[1].intValue);
    } else if (kind == words_[TOGGLE]) {
        OnToggleCommand();
    } else if (kind == words_[QUIT]) {
        OnQuitCommand();
    } else if (kind == TOKEN_CHAR) {
        Print("Syntax error.");
    } else {
        OnUnknownCommand(line);
    }
}

void CConsole::PrintHelp()
{
    // ISO-8859-1, as the console's glyphs are: \xF6 is o-umlaut, \xFC u-umlaut.
    static const char* const kHelp[] = {
        "set",
        " -gesetzte Variablen anzeigen",
        "set [Variable] [Wert]",
        " -Variable setzen",
        "erase [Variable]",
        " -Variable l\xF6schen",
        "images",
        " -dumpt alle (\xFC" "ber den Frame) geladenen Bilder",
        "sounds",
        " -dumpt alle (\xFC" "ber den Frame) geladenen Sounds",
        "play [Nummer]",
        " -spielt Sound Nr. Nummer",
        "loop [Nummer]",
        " -loop Sound Nr. Nummer",
        "stop [Nummer]",
        " -spielt Sound Nr. Nummer, ohne Nummer werden alle Sounds gestoppt",
        "toggle",
        " -schaltet zwischen Windowed/Fullscreen um",
        "quit",
        " -beendet das Programm",
    };
    for (const char* line : kHelp)
        Print("%s", line);
}

void CConsole::PrintImageTable(const std::map<std::string, const CImage*>& images)
{
    int number = 0;
    for (const auto& [name, image] : images) {
        // Null entries are counted too, so an image's number is its place in name order: after a
        // null second entry the next one is still 3.
        ++number;
        if (image)
            Print("%s = %d (%dx%dx%d)", name.c_str(), number, image->GetWidth(), image->GetHeight(),
                  image->GetDepth());
        else
            Print("%s = NULL", name.c_str());
    }
    Print("%d images loaded", static_cast<int>(images.size()));
}

void CConsole::Print(const char* format, ...)
{
    char buffer[3001];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // Text that is too long is cut to fit the buffer and still gives a positive result; only a
    // formatting error drops the line.
    if (n < 0)
        return;
    AddLine(buffer);
}

void CConsole::AddLine(std::string line)
{
    lines_.push_back(std::move(line));
    // Adding a 50th line pushes out the oldest.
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
        // Echoed before the command runs, so its output stands below the line that caused it.
        Print(">%s", edit_.c_str());
        // Copied first: Execute may type into the edit line itself.
        std::string line = edit_;
        last_ = line;
        // Cleared before Execute, so whatever the command puts in the edit line stays there.
        edit_.clear();
        Execute(line.c_str());
    } else if (ch > 31 && ch < 256) {
        // A full line drops further characters without a message; codes above 255 never get here,
        // as each must fit in one byte.
        if (edit_.size() < kMaxEditLength)
            edit_.push_back(static_cast<char>(ch));
    }
}
