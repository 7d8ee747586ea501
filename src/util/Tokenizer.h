#pragma once
// The tokenizer cuts a line of text (console commands, scripts) into typed
// tokens. Operators and keywords live in a token table that maps their text to
// a numeric type, so callers compare types rather than texts. Also here: the
// character classes it uses and the directory listing for data files.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

enum TokenType : int {
    TOKEN_WORD = 1,      // identifier not in the token table
    TOKEN_INTEGER = 2,
    TOKEN_REAL = 3,      // a number containing "."
    TOKEN_STRING = 4,    // quoted constant, without its quotes
    TOKEN_CHAR = 5,      // any other single character, or a constant broken by a line end
    TOKEN_LINEEND = 6,   // text "\n"
    TOKEN_COMMENT = 7,   // its full text
    TOKEN_LPAREN = 8,    // (
    TOKEN_RPAREN,        // )
    TOKEN_LBRACKET,      // [
    TOKEN_RBRACKET,      // ]
    TOKEN_LBRACE,        // {
    TOKEN_RBRACE,        // }
    TOKEN_COLON,         // :
    TOKEN_DOT,           // .
    TOKEN_PLUS,          // +
    TOKEN_MINUS,         // -
    TOKEN_SEMICOLON,     // ;
    TOKEN_COMMA,         // ,
    TOKEN_STAR,          // *
    TOKEN_SLASH,         // /
    TOKEN_PIPE,          // |
    TOKEN_HASH,          // #
    TOKEN_EQUALS,        // =
    TOKEN_LESS,          // <
    TOKEN_GREATER,       // >
    TOKEN_EXCLAMATION,   // !
    TOKEN_FIRST_WORD = 28,  // words added with AddWord count up from here
};

struct CToken {
    int type = 0;
    std::string text;
    int32_t intValue = 0;    // integer tokens
    float floatValue = 0.0f; // real tokens
};

using CTokenList = std::vector<CToken>;

class CTokenizer {
public:
    CTokenizer();
    virtual ~CTokenizer() = default;

    // Registers a keyword; returns its type (an existing entry keeps its type).
    virtual int AddWord(const std::string& text);
    virtual CTokenList Tokenize(const std::string& text);
    virtual void RemoveLineEnds(CTokenList& tokens);
    virtual void RemoveComments(CTokenList& tokens);
    // Enters text with the given type, or counts another use of an existing
    // entry; returns the entry's type.
    virtual int AddToken(int type, const std::string& text);
    virtual void RegisterOperators();

    void SetEscapes(bool enabled) { m_escapes = enabled; }
    bool GetEscapes() const { return m_escapes; }
    // Use count of a table entry (0 when absent).
    int GetUseCount(const std::string& text) const;

private:
    struct Entry {
        int type = 0;
        int uses = 0;
    };
    std::map<std::string, Entry> m_table;
    bool m_operatorsRegistered = false;
    bool m_escapes = true;
};

bool IsDigit(char c);
// Letters, digits, "_" and the ISO-8859-1 umlauts and sharp s.
bool IsWordChar(char c);

// Lists the files matching a pattern such as "data\*.xml" ("*" and "?" in the
// last part, letter case ignored as the data files were named on systems that
// do), each as the pattern's directory part (backslashes turned into '/')
// followed by the name, ready to open. Directories
// are listed only with includeDirectories, never "." or "..". Sorted by name.
void ListFiles(const std::string& pattern, std::vector<std::string>& files, bool includeDirectories);
// Matches a name against "*" / "?" wildcards, ignoring ASCII letter case.
bool MatchWildcard(const std::string& pattern, const std::string& name);
