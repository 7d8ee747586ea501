// Typed console lines: the tokenizer, then the console's commands on them.
#include "FuzzSupport.h"
#include "frame/Console.h"
#include "util/Tokenizer.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::QuietLog();
    const std::string text(reinterpret_cast<const char*>(data), size);
    CTokenizer tokenizer;
    tokenizer.RegisterOperators();
    CTokenList tokens = tokenizer.Tokenize(text);
    tokenizer.RemoveComments(tokens);
    tokenizer.RemoveLineEnds(tokens);
    // One console for the whole run, as in the game: its variables and
    // output carry over from line to line.
    static CConsole* console = new CConsole();
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        console->Execute(text.substr(start, end - start).c_str());
        start = end + 1;
    }
    for (unsigned char c : text)
        console->TypeChar(c);
    return 0;
}
