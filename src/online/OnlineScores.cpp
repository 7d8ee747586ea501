/*
 * Finds and checks the score server's address, builds the request URLs for it and turns its
 * answers into table entries. An answer body is cut at its line tags by SplitAnswerLines, read
 * line by line in ReadScoreAnswer and handed on as name and score pairs, which MergeScores puts
 * into the table. The functions hold no state of their own: the address is kept in the game
 * configuration and the console variables, and the table belongs to the caller. Malformed numbers
 * and lines give defaults or are skipped, so no answer stops the reading.
 */
#include "online/OnlineScores.h"

#include "app/GameData.h"
#include "app/Score.h"
#include "frame/KestrelApp.h"
#include "util/DebugLog.h"

#include <cstdio>
#include <cstdlib>
#include <limits>

namespace online {

namespace {

// Searching backwards from position 0 can only match at the very start, so a long text is not
// scanned.
bool StartsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

}  // namespace

bool IsServerAddress(const std::string& text)
{
    const size_t colon = text.find(':');
    const std::string host = text.substr(0, colon);
    if (host.empty() || host.size() > 253)
        return false;
    for (char c : host)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-'))
            return false;
    if (colon == std::string::npos)
        return true;
    // All that follows the first colon is the port, so a second colon fails the digit test. The
    // five-digit cap keeps the number small enough for strtol.
    const std::string port = text.substr(colon + 1);
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const long value = std::strtol(port.c_str(), nullptr, 10);
    return value >= 1 && value <= 65535;
}

std::string ScoreServer()
{
    std::string value;
    CKestrelApp* app = GetKestrelApp();
    if (app)
        value = app->ConsoleVariables().Get(kScoreServerVariable);
    // An empty value counts as not set and lets the next source decide.
    if (value.empty())
        if (const char* env = std::getenv(kScoreServerEnvironment))
            value = env;
    if (value.empty())
        value = GameData().config.scoreServer;
    // The check runs once, on the value that was chosen: a malformed console variable gives "" and
    // does not let the environment or the configuration step in.
    if (!value.empty() && !IsServerAddress(value)) {
        DebugLog("Score server \"%s\" ignored.", value.c_str());
        return std::string();
    }
    return value;
}

// Stores the text unchecked, so callers test it with IsServerAddress first. Without an application
// object only the configuration is changed.
void SetScoreServer(const std::string& server)
{
    GameData().config.scoreServer = server;
    if (CKestrelApp* app = GetKestrelApp())
        app->ConsoleVariables().Set(kScoreServerVariable, server);
}

std::string ScoreUploadUrl(const std::string& server, const CScore& table, bool encoded)
{
    std::string url = "http://" + server + "/myscore.php?enter&BrassyScores";
    const int count = table.EntryCount() < 10 ? table.EntryCount() : 10;
    // Places count from 1. With plain names, a first place of Ann with 500 points appends
    // "&Ann&500"; an empty table leaves the bare address.
    for (int place = 1; place <= count; ++place) {
        const std::string name = table.GetName(place);
        url += "&" + (encoded ? EncodeScoreName(name) : name) + "&" + std::to_string(table.GetScore(place));
    }
    return url;
}

std::string ReplayUploadUrl(const std::string& server, const std::string& name, int32_t score)
{
    return "http://" + server + "/api/replay?name=" + EncodeScoreName(name) + "&score=" + std::to_string(score);
}

std::string VersionUrl(const std::string& server)
{
    return "http://" + server + "/version.php?show&Versionen&Brassy";
}

std::vector<std::string> SplitAnswerLines(const std::string& body)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // Adding 4 to the index, not subtracting it from the size, keeps the unsigned test right for
    // bodies under four bytes. "a<BR>b<br>c" gives "a" and "b"; the "c" has no tag behind it and
    // is dropped.
    for (size_t i = 0; i + 4 <= body.size(); ++i) {
        if (body[i] == '<' && (body[i + 1] == 'b' || body[i + 1] == 'B') && (body[i + 2] == 'r' || body[i + 2] == 'R') &&
            body[i + 3] == '>') {
            lines.push_back(body.substr(start, i - start));
            start = i + 4;
            i += 3;
        }
    }
    return lines;
}

int32_t LeadingInt(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    int64_t value = 0;
    // One more than the largest int32, which is the magnitude of the smallest. Clamping after
    // every digit keeps the 64-bit value from overflowing however long the number is: "3000000000"
    // gives 2147483647 and "-3000000000" gives -2147483648.
    constexpr int64_t kLimit = static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > kLimit)
            value = kLimit;
    }
    if (negative)
        return static_cast<int32_t>(-value);
    return static_cast<int32_t>(value == kLimit ? kLimit - 1 : value);
}

SScoreAnswer ReadScoreAnswer(const std::string& body)
{
    SScoreAnswer answer;
    for (const std::string& line : SplitAnswerLines(body)) {
        if (StartsWith(line, "Version ")) {
            const std::string rest = line.substr(8);
            DebugLog("Brassy Version: %s", rest.c_str());
            answer.hasVersion = true;
            answer.version = LeadingInt(rest);
        }
        // Tested before the plus sign, so an error text that happens to contain one does not
        // become a score entry.
        if (line.find("Error") != std::string::npos)
            continue;
        const size_t plus = line.find('+');
        if (plus == std::string::npos) {
            // A version line is no count.
            DebugLog("%d Einträge", StartsWith(line, "Version ") ? 0 : LeadingInt(line));
            continue;
        }
        // The line is split before the name is decoded, so a plus sign that only decoding brings
        // out stays in the name. Cleaning comes last and so also catches control characters that
        // arrived encoded. The line "Ann+500" is split into "Ann" and 500.
        answer.entries.emplace_back(CleanScoreName(DecodeScoreName(line.substr(0, plus))), LeadingInt(line.substr(plus + 1)));
    }
    return answer;
}

int MergeScores(CScore& table, const std::vector<std::pair<std::string, int32_t>>& entries)
{
    int added = 0;
    for (const auto& [name, score] : entries) {
        bool known = false;
        // The table is searched as it grows, so an entry the server lists twice is recognised the
        // second time, once its first copy is in. An entry that Insert turns down is not counted.
        for (int place = 1; place <= table.EntryCount() && !known; ++place)
            known = table.GetScore(place) == score && table.GetName(place) == name;
        if (!known && table.Insert(score, name))
            ++added;
    }
    return added;
}

void LogHexDump(const std::string& body)
{
    const size_t size = body.size() < kMaxDumpBytes ? body.size() : kMaxDumpBytes;
    for (size_t offset = 0; offset < size; offset += 16) {
        std::string line;
        char cell[16];
        std::snprintf(cell, sizeof cell, "%05d: ", static_cast<int>(offset));
        line += cell;
        std::string chars;
        for (size_t i = offset; i < offset + 16; ++i) {
            if (i < size) {
                // Without the unsigned cast, bytes from 0x80 up could be negative and print as
                // FFFFFF80 instead of 80.
                const auto u = static_cast<unsigned char>(body[i]);
                std::snprintf(cell, sizeof cell, "%02X ", u);
                line += cell;
                // Control bytes become dots, since a zero byte would end the logged string early
                // and a line break would split the row.
                chars += u < 32 ? '.' : static_cast<char>(u);
            } else {
                // Three blanks stand for each missing byte, so the text column of a short last row
                // lines up with the others.
                line += "   ";
            }
        }
        DebugLog("%s%s", line.c_str(), chars.c_str());
    }
    if (body.size() > size)
        DebugLog("(%d more bytes not shown)", static_cast<int>(body.size() - size));
}

}  // namespace online
