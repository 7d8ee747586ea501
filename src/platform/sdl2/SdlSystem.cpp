// Clipboard through SDL. The game's text is ISO-8859-1 while SDL speaks
// UTF-8, so the text is converted both ways; characters the game cannot
// show become '?'.

#include "platform/sdl2/SdlBackend.h"

#include <SDL2/SDL.h>

namespace platform {

namespace {

std::string Utf8ToLatin1(const std::string& in)
{
    std::string out;
    size_t i = 0;
    while (i < in.size()) {
        unsigned char c = static_cast<unsigned char>(in[i]);
        uint32_t cp = 0;
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            len = 4;
        } else {
            out.push_back('?');
            ++i;
            continue;
        }
        // A sequence cut off by the end of the string fails here, and the loop then never reads
        // past the last byte.
        bool ok = i + len <= in.size();
        for (size_t k = 1; ok && k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(in[i + k]);
            if ((cc & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (cc & 0x3F);
        }
        // Only the lead byte is skipped, so decoding resumes at the very next byte: a cut-off E2
        // 82 gives two '?', one for each byte.
        if (!ok) {
            out.push_back('?');
            ++i;
            continue;
        }
        // C3 A9 gives (3 << 6) | 0x29 = 0xE9 and is kept; E2 82 AC gives 0x20AC, too large for one
        // byte, and becomes a single '?'.
        out.push_back(cp < 256 ? static_cast<char>(cp) : '?');
        i += len;
    }
    return out;
}

std::string Latin1ToUtf8(const std::string& in)
{
    std::string out;
    // The unsigned type matters: as a signed char, 0xE9 would be negative and pass for ASCII
    // below.
    for (unsigned char c : in) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            // Two bytes are enough for any value up to 0xFF: 0xE9 becomes C3 A9.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

class SdlSystem : public ISystem {
public:
    std::string GetClipboardText() override
    {
        char* text = SDL_GetClipboardText();
        if (!text)
            return "";
        std::string result = Utf8ToLatin1(text);
        // SDL hands over ownership of the buffer, so it is released once the converted copy
        // exists.
        SDL_free(text);
        return result;
    }

    void SetClipboardText(const std::string& text) override
    {
        SDL_SetClipboardText(Latin1ToUtf8(text).c_str());
    }
};

}  // namespace

std::unique_ptr<ISystem> CreateSdlSystem()
{
    return std::make_unique<SdlSystem>();
}

}  // namespace platform
