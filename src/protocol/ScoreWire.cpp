/*
 * Escapes a name byte by byte for the query and turns such text back into the name. Both decoders
 * share one walk and differ just in what a broken escape does: the loose one keeps the '%' as
 * text, the strict one returns false. Neither decoder cleans or cuts its result, so a caller that
 * needs that runs CleanScoreName on the decoded name.
 */
#include "protocol/ScoreWire.h"

#include <cstdio>

namespace online {

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Walks the escapes; a broken one is kept as text, or ends the walk with
// false when strict.
bool Decode(const std::string& text, std::string& out, bool strict)
{
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // An escape needs two more characters after the '%', so one cut off by the end, as in
        // "%4", counts as broken and nothing is read past the text.
        const int high = i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
        if (high < 0 || low < 0) {
            if (strict)
                return false;
            out += text[i];
            continue;
        }
        const std::string code = text.substr(i, 3);
        // The game's own three codes are decimal, so two of them mean
        // something else than the standard escape with the same digits.
        if (code == "%39")
            out += '\'';
        else if (code == "%35")
            out += '#';
        else
            out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

}  // namespace

std::string EncodeScoreName(const std::string& name)
{
    std::string out;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (c == ' ') {
            out += "%20";
        } else if (c == '\'') {
            out += "%39";
        } else if (c == '#') {
            out += "%35";
        } else if (u <= 0x20 || u >= 0x7F || c == '%' || c == '&' || c == '+' || c == '=' || c == '?') {
            // Room for '%', two digits and the closing zero: '&' becomes "%26".
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", u);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

std::string DecodeScoreName(const std::string& text)
{
    std::string out;
    Decode(text, out, false);
    return out;
}

bool DecodeScoreNameStrict(const std::string& text, std::string& name)
{
    return Decode(text, name, true);
}

std::string CleanScoreName(const std::string& name)
{
    std::string out;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        // Dropped before the length test, so control characters do not use up any of the 40 bytes.
        if (u < 0x20 || u == 0x7F)
            continue;
        if (out.size() == kMaxNameLength)
            break;
        out += c;
    }
    return out;
}

}  // namespace online
