/*
 * Cuts text into typed tokens in one pass from left to right and lists data files by wildcard. The
 * constructor enters the operators in the token table and AddWord or AddToken extend it; Tokenize
 * looks words and operators up there, so a keyword has to be registered before the text that uses
 * it is tokenized. The Remove functions then filter the finished list. ListFiles stands apart from
 * the class and tests each name with MatchWildcard.
 */
#include "util/Tokenizer.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "util/DebugLog.h"

namespace {

// The position in this string is the offset from TOKEN_LPAREN, so the order must match the enum:
// "(" at 0 gets type 8 and "!" at 19 gets 27, the last number before TOKEN_FIRST_WORD.
const char* const kOperators = "()[]{}:.+-;,*/|#=<>!";

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsWordChar(char c)
{
    // Plain char may be signed, which would make the umlaut codes negative and unequal to
    // constants such as 0xE4.
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_')
        return true;
    return u == 0xE4 || u == 0xF6 || u == 0xFC || u == 0xC4 || u == 0xD6 || u == 0xDC || u == 0xDF;
}

// ================================================================== CTokenizer

CTokenizer::CTokenizer() { RegisterOperators(); }

// The constructor calls this, and virtual calls made there reach this class's versions, not those
// of a derived class. The flag keeps a second call from raising the use counts of the operators.
void CTokenizer::RegisterOperators()
{
    if (m_operatorsRegistered)
        return;
    m_operatorsRegistered = true;
    for (int i = 0; kOperators[i]; ++i)
        AddToken(TOKEN_LPAREN + i, std::string(1, kOperators[i]));
}

// For a text already in the table the given type is ignored; callers must go on with the returned
// one.
int CTokenizer::AddToken(int type, const std::string& text)
{
    auto it = m_table.find(text);
    if (it == m_table.end()) {
        m_table.emplace(text, Entry{type, 1});
        return type;
    }
    ++it->second.uses;
    return it->second.type;
}

// A new word gets the largest type in the table plus one. With only the operators present the
// largest is 27, so the first word becomes 28 and the next 29. If the text is already entered, the
// computed number is dropped and only its use count rises.
int CTokenizer::AddWord(const std::string& text)
{
    int largest = TOKEN_FIRST_WORD - 1;
    for (const auto& e : m_table)
        largest = std::max(largest, e.second.type);
    return AddToken(largest + 1, text);
}

int CTokenizer::GetUseCount(const std::string& text) const
{
    auto it = m_table.find(text);
    return it == m_table.end() ? 0 : it->second.uses;
}

void CTokenizer::RemoveLineEnds(CTokenList& tokens)
{
    std::erase_if(tokens, [](const CToken& t) { return t.type == TOKEN_LINEEND; });
}

void CTokenizer::RemoveComments(CTokenList& tokens)
{
    std::erase_if(tokens, [](const CToken& t) { return t.type == TOKEN_COMMENT; });
}

// The order of the branches matters: comments are tested before the table, which holds "/" as an
// operator, and digits before word characters, which include digits, so "12ab" becomes the integer
// 12 and the word "ab". Each branch moves p forward, which ends the loop. A string still open at
// the end of the text stays a TOKEN_STRING.
CTokenList CTokenizer::Tokenize(const std::string& text)
{
    CTokenList tokens;
    const size_t n = text.size();
    size_t p = 0;
    while (p < n) {
        const char c = text[p];
        if (c == ' ' || c == '\t') {
            ++p;
            continue;
        }
        CToken token;
        if (c == '"') {
            token.type = TOKEN_STRING;
            ++p;
            while (p < n && text[p] != '"') {
                char ch = text[p];
                if (ch == '\r' || ch == '\n') {
                    DebugLog("Tokenizer: Fehler! Zeilenumbruch innerhalb einer Konstanten!");
                    DebugLog("\"%s\"...", token.text.c_str());
                    token.type = TOKEN_CHAR;
                    break;  // the line end is read as the next token
                }
                // Other escaped characters stand for themselves, so \" puts a quote into the text
                // without ending the constant. A backslash at the very end of the text is kept as
                // it is.
                if (ch == '\\' && m_escapes && p + 1 < n) {
                    ch = text[++p];
                    if (ch == 'n')
                        ch = '\n';
                    else if (ch == 'r')
                        ch = '\r';
                    else if (ch == 't')
                        ch = '\t';
                }
                token.text.push_back(ch);
                ++p;
            }
            if (p < n && text[p] == '"')
                ++p;
        } else if (c == '/' && p + 1 < n && text[p + 1] == '/') {
            token.type = TOKEN_COMMENT;
            // The line end stays unread and becomes a token of its own.
            size_t end = text.find_first_of("\r\n", p);
            if (end == std::string::npos)
                end = n;
            token.text = text.substr(p, end - p);
            p = end;
        } else if (c == '/' && p + 1 < n && text[p + 1] == '*') {
            token.type = TOKEN_COMMENT;
            size_t end = text.find("*/", p + 2);
            if (end == std::string::npos)
                end = n;
            // The end mark is appended even if the text ran out before one was found. In that case
            // end + 2 would lie past the text, hence the min below.
            token.text = text.substr(p, end - p) + "*/";
            p = std::min(n, end + 2);
        } else if (c == '\n' || (c == '\r' && p + 1 < n && text[p + 1] == '\n')) {
            token.type = TOKEN_LINEEND;
            token.text.assign(1, '\n');
            p += c == '\r' ? 2 : 1;
        } else if (IsDigit(c)) {
            size_t start = p;
            // A sign is not part of the number: "-5" gives TOKEN_MINUS and then the integer 5.
            while (p < n && (IsDigit(text[p]) || text[p] == '.'))
                ++p;
            token.text = text.substr(start, p - start);
            if (token.text.find('.') != std::string::npos) {
                token.type = TOKEN_REAL;
                token.floatValue = std::strtof(token.text.c_str(), nullptr);
            } else {
                token.type = TOKEN_INTEGER;
                errno = 0;
                long long v = std::strtoll(token.text.c_str(), nullptr, 10);
                // Large numbers are capped, not wrapped: "3000000000" yields 2147483647, while the
                // token's text keeps all digits.
                token.intValue = static_cast<int32_t>(std::min<long long>(v, INT32_MAX));
            }
        } else if (IsWordChar(c)) {
            size_t start = p;
            while (p < n && IsWordChar(text[p]))
                ++p;
            token.text = text.substr(start, p - start);
            auto it = m_table.find(token.text);
            token.type = it == m_table.end() ? TOKEN_WORD : it->second.type;
        } else {
            bool found = false;
            // The map is walked in text order and the first match wins, so an entry that is a
            // prefix of another one is found before the longer one.
            for (const auto& e : m_table) {
                if (!e.first.empty() && text.compare(p, e.first.size(), e.first) == 0) {
                    token.type = e.second.type;
                    token.text = e.first;
                    p += e.first.size();
                    found = true;
                    break;
                }
            }
            if (!found) {
                token.type = TOKEN_CHAR;
                token.text = std::string(1, c);
                ++p;
            }
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

// ================================================================== files

bool MatchWildcard(const std::string& pattern, const std::string& name)
{
    // Greedy match with one backtrack point: linear in practice, never
    // exponential however many stars the pattern holds.
    size_t p = 0, s = 0, starP = std::string::npos, starS = 0;
    while (s < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || Lower(pattern[p]) == Lower(name[s]))) {
            ++p;
            ++s;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starS = s;
        } else if (starP != std::string::npos) {
            // Mismatch after a star: let the star take one more character and retry what follows
            // it. For "a*bc" and "abbc" the star first takes nothing, "c" fails against the second
            // "b", then the star takes one "b" and "bc" fits.
            p = starP + 1;
            s = ++starS;
        } else {
            return false;
        }
    }
    // Stars left over match nothing at all, so "a*" accepts "a".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

void ListFiles(const std::string& pattern, std::vector<std::string>& files, bool includeDirectories)
{
    files.clear();
    // Backslashes are our path syntax; a '/' from a full path works as well.
    size_t cut = pattern.find_last_of("\\/");
    // The separator stays with the directory part, so a name can be appended directly. Without a
    // directory part "." is searched, but the names are returned bare.
    std::string dirPart = cut == std::string::npos ? std::string() : pattern.substr(0, cut + 1);
    const std::string namePattern = cut == std::string::npos ? pattern : pattern.substr(cut + 1);
    // The results are opened as they are, so they carry '/' as well.
    std::replace(dirPart.begin(), dirPart.end(), '\\', '/');
    const std::string dir = dirPart.empty() ? std::string(".") : dirPart;

    std::vector<std::string> names;
    // With error codes nothing here throws for a missing or unreadable directory; the loop just
    // ends and the names found so far are kept.
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name == "." || name == ".." || !MatchWildcard(namePattern, name))
            continue;
        // Separate from ec, so that one entry whose type cannot be read does not end the listing;
        // it then counts as a file.
        std::error_code typeError;
        const bool isDir = it->is_directory(typeError);
        if (isDir && !includeDirectories)
            continue;
        names.push_back(name);
    }
    // Directory iteration has no defined order. The comparison is by byte, so "B" comes before
    // "a".
    std::sort(names.begin(), names.end());
    for (const auto& name : names)
        files.push_back(dirPart + name);
}
