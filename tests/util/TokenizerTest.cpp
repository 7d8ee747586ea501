/*
 * Feeds text to CTokenizer and compares the resulting list in the compact form made by Show, then
 * checks the number values, the log output and the word table. Registered words and operators stay
 * with a tokenizer, so tests that change them build their own. The rest covers the character
 * tests, wildcard matching and file listing helpers.
 */
#include "util/Tokenizer.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "util/DebugLog.h"

namespace {

// "type:text" per token, joined by spaces.
std::string Show(const CTokenList& tokens)
{
    // Only a text that is exactly one line feed is made visible; a comment running over two lines
    // shows its break as it is.
    std::string out;
    for (const auto& t : tokens) {
        if (!out.empty())
            out += " ";
        out += std::to_string(t.type) + ":" + (t.text == "\n" ? std::string("\\n") : t.text);
    }
    return out;
}

}  // namespace

TEST(Tokenizer, TextsGiveTheirTokens)
{
    struct Case {
        std::string input;
        std::string tokens;
    };
    const Case cases[] = {
        {"a=3.5;", "1:a 24:= 3:3.5 18:;"},
        {"word // note here\r\nnext", "1:word 7:// note here 6:\\n 1:next"},
        {"x /* a\nb */ y", "1:x 7:/* a\nb */ 1:y"},
        {"x /* open", "1:x 7:/* open*/"},
        {"12.5.3 7 007", "3:12.5.3 2:7 2:007"},
        {"$ @", "5:$ 5:@"},
        {"a\nb\r\nc\rd", "1:a 6:\\n 1:b 6:\\n 1:c 5:\r 1:d"},
        {"\t f(x[1]){y}: .+-,*/|#<>!", "1:f 8:( 1:x 10:[ 2:1 11:] 9:) 12:{ 1:y 13:} 14:: 15:. 16:+ 17:- 19:, 20:* 21:/ 22:| 23:# 25:< 26:> 27:!"},
        {"\"say \\\"hi\\\"\\n\\t\\\\\\q\"", "4:say \"hi\"\n\t\\q"},
        {"\"\" \"open", "4: 4:open"},
        {"_x\xE4\xDF" "9 9a", "1:_x\xE4\xDF" "9 2:9 1:a"},
        {"", ""},
    };
    // One tokenizer for all cases shows that no state of one input leaks into the next.
    CTokenizer tok;
    for (const auto& c : cases)
        EXPECT_EQ(Show(tok.Tokenize(c.input)), c.tokens) << c.input;
}

TEST(Tokenizer, NumberValues)
{
    CTokenizer tok;
    auto t = tok.Tokenize("42 3.25 12.5.3 99999999999");
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0].intValue, 42);
    EXPECT_FLOAT_EQ(t[1].floatValue, 3.25f);
    // The token keeps its full text "12.5.3", while the value stops at the second point. The
    // oversized integer below is clamped and keeps its type.
    EXPECT_FLOAT_EQ(t[2].floatValue, 12.5f);
    EXPECT_EQ(t[3].intValue, INT32_MAX);
    EXPECT_EQ(t[3].type, TOKEN_INTEGER);
}

TEST(Tokenizer, EscapesCanBeTurnedOff)
{
    CTokenizer tok;
    tok.SetEscapes(false);
    // With escapes off the backslash is ordinary text, so the quote after it closes the string and
    // c becomes a word.
    EXPECT_EQ(Show(tok.Tokenize("\"a\\nb\\\" c")), "4:a\\nb\\ 1:c");
}

TEST(Tokenizer, LineBreakInsideAConstant)
{
    debuglog::Capture log;
    CTokenizer tok;
    // The broken constant turns into type 5. The quote after def then opens a new string, which
    // ends empty.
    EXPECT_EQ(Show(tok.Tokenize("say \"abc\ndef\"")), "1:say 5:abc 6:\\n 1:def 4:");
    EXPECT_EQ(log.Lines(),
              (std::vector<std::string>{"Tokenizer: Fehler! Zeilenumbruch innerhalb einer Konstanten!", "\"abc\"..."}));
}

TEST(Tokenizer, WordsAndTable)
{
    CTokenizer tok;
    // Types up to 27 belong to the built-in tokens, so added words start at 28.
    EXPECT_EQ(tok.AddWord("set"), 28);
    EXPECT_EQ(tok.AddWord("get"), 29);
    EXPECT_EQ(tok.AddWord("set"), 28);  // already there: same type, one more use
    EXPECT_EQ(tok.GetUseCount("set"), 2);
    // The text is already registered, so its existing type is answered and the 5 is ignored.
    EXPECT_EQ(tok.AddToken(5, "+"), TOKEN_PLUS);
    tok.RegisterOperators();  // only once
    EXPECT_EQ(tok.GetUseCount("("), 1);
    EXPECT_EQ(Show(tok.Tokenize("set settings get")), "28:set 1:settings 29:get");

    // Multi-character entries: the first in text order wins, not the longest.
    tok.AddToken(40, "<=");
    // "<" sorts before "<=" and is taken first. "%%" below has no shorter entry in its way, and
    // the third % is left over as unknown.
    EXPECT_EQ(Show(tok.Tokenize("<=")), "25:< 24:=");
    tok.AddToken(41, "%%");
    EXPECT_EQ(Show(tok.Tokenize("%%%")), "41:%% 5:%");
}

TEST(Tokenizer, RemoveLineEndsAndComments)
{
    CTokenizer tok;
    auto t = tok.Tokenize("a // c\nb /* d */\n");
    // A line comment does not include its line break, so both line ends remain until they are
    // removed separately.
    tok.RemoveComments(t);
    EXPECT_EQ(Show(t), "1:a 6:\\n 1:b 6:\\n");
    tok.RemoveLineEnds(t);
    EXPECT_EQ(Show(t), "1:a 1:b");
}

TEST(TextUtil, CharacterClasses)
{
    for (char c : std::string("09"))
        EXPECT_TRUE(IsDigit(c));
    // '/' and ':' are the direct neighbours of '0' and '9' in the character table.
    for (char c : std::string("a/ :"))
        EXPECT_FALSE(IsDigit(c));
    // The high bytes are the German umlauts and sharp s in ISO-8859-1; other accented letters do
    // not count as word characters.
    for (char c : std::string("_azAZ09\xE4\xF6\xFC\xC4\xD6\xDC\xDF"))
        EXPECT_TRUE(IsWordChar(c)) << int(static_cast<unsigned char>(c));
    for (char c : std::string(" .-$\xE5\xE9"))
        EXPECT_FALSE(IsWordChar(c)) << int(static_cast<unsigned char>(c));
}

TEST(TextUtil, WildcardMatching)
{
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"*.xml", "Classic.xml", true}, {"*.xml", "Classic.XML", true}, {"*.xml", "a.xmlx", false},
        {"level?.dat", "level1.dat", true}, {"level?.dat", "level12.dat", false}, {"*", "", true},
        {"a*b*c", "aXbYbZc", true},      {"a*b*c", "aXbYbZ", false},       {"exact", "exact", true},
        {"***a", "bbba", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchWildcard(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
    // Many stars against a long non-matching name must not blow up.
    EXPECT_FALSE(MatchWildcard("*a*a*a*a*a*a*a*a*b", std::string(4000, 'a')));
}

TEST(TextUtil, ListFilesKeepsThePatternsDirectory)
{
    TempDir dir;
    for (const char* f : {"b.xml", "a.xml", "c.txt", "D.XML"})
        dir.Write(f, "x");
    std::filesystem::create_directories(dir.File("sub.xml"));

    // The old entry must vanish, since results replace the vector's contents.
    std::vector<std::string> files{"stale"};
    ListFiles(dir.Dir() + "\\*.xml", files, false);
    // The order goes by byte value, so capital D comes before a. The directory sub.xml matches the
    // pattern but appears just when the last argument is true.
    EXPECT_EQ(files, (std::vector<std::string>{dir.Dir() + "/D.XML", dir.Dir() + "/a.xml", dir.Dir() + "/b.xml"}));
    ListFiles(dir.Dir() + "/*.xml", files, true);
    EXPECT_EQ(files.size(), 4u);
    EXPECT_EQ(files.back(), dir.Dir() + "/sub.xml");
    ListFiles(dir.Dir() + "/*", files, true);
    for (const auto& f : files)
        EXPECT_EQ(f.find("/."), std::string::npos) << f;
    ListFiles(dir.Dir() + "/missing/*.xml", files, true);
    EXPECT_TRUE(files.empty());
}
