/*
 * Answers each HTTP request of the score server with a status, a content type and a body, and
 * knows nothing of sockets. Get and Post both go through Serve, which reads the clock once,
 * charges the address's request limit, splits the target and picks the page. Uploads and replays
 * are checked step by step, and the first failed check ends in Refuse, which logs the reason and
 * builds the answer; only what passes reaches the score store. The bucket maps and the connection
 * counts share one mutex, while the number of running re-plays is an atomic of its own. The caller
 * pairs each successful BeginConnection with one EndConnection.
 */
#include "scored/ScoreService.h"

#include "protocol/ScoreWire.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <vector>

namespace scored {

namespace {

// The buckets of addresses that went quiet are dropped once this many are kept.
constexpr size_t kMaxTrackedAddresses = 10000;
// How much of a refused target the log shows.
constexpr size_t kLoggedTargetBytes = 160;

// The clock used when the constructor is given none, in whole seconds. The system clock can be set
// back, so users of the time must cope with a value smaller than the last one, as TakeToken does.
int64_t SystemClock()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Empty parts are kept: "a&&b" gives "a", "" and "b", and an empty query gives one empty part.
// Upload relies on this, because it pairs names and scores by position and a dropped part would
// shift every later pair.
std::vector<std::string> SplitQuery(const std::string& query)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t amp = query.find('&', start);
        // At the last part amp is npos, and the huge count that results makes substr take the rest
        // of the string.
        parts.push_back(query.substr(start, amp - start));
        if (amp == std::string::npos)
            return parts;
        start = amp + 1;
    }
}

// What the game sends: decimal digits with an optional minus, inside 32 bits.
bool ParseScore(const std::string& text, int64_t& score)
{
    // The index of the first digit: 1 after a minus, otherwise 0. A lone "-" and an empty text
    // both have a size equal to it and are refused below.
    const size_t digits = !text.empty() && text[0] == '-' ? 1 : 0;
    if (text.size() == digits || text.size() > digits + 10 ||
        text.find_first_not_of("0123456789", digits) != std::string::npos)
        return false;
    // At most ten digits get here, so the largest value is 9999999999, which fits 64 bits and
    // cannot make stoll throw. The range check then refuses "2147483648", though score has already
    // been written, so callers use it only after true.
    score = std::stoll(text);
    return score >= INT32_MIN && score <= INT32_MAX;
}

// Cleaned and cut as the game does; a cut that ended inside a character
// drops that character's first bytes.
std::string CleanName(const std::string& name)
{
    // A name shorter than the limit, or one as long as it came in, was not cut and needs no
    // repair.
    std::string text = online::CleanScoreName(name);
    if (text.size() < online::kMaxNameLength || text.size() == name.size())
        return text;
    // Steps back over the continuation bytes (10xxxxxx) at the end, so that start - 1 is the byte
    // that should lead the last character. For a text ending in E2 82, the first two bytes of a
    // three-byte character, that is E2; the tail fails IsUtf8 and both bytes go. A complete last
    // character passes and stays.
    size_t start = text.size();
    while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80)
        --start;
    if (start > 0 && !IsUtf8(text.substr(start - 1)))
        text.resize(start - 1);
    return text;
}

// The target as the log shows it: cut, with odd bytes escaped.
std::string Printable(const std::string& text)
{
    // The limit counts bytes of the input, so the output can be longer: each escaped byte takes
    // four characters. Line breaks are escaped too, which keeps a logged target on one line.
    std::string out;
    for (size_t i = 0; i < text.size() && i < kLoggedTargetBytes; ++i) {
        const auto u = static_cast<unsigned char>(text[i]);
        if (u < 0x20 || u >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            out += hex;
        } else {
            out += text[i];
        }
    }
    if (text.size() > kLoggedTargetBytes)
        out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

std::string AnswerLine(const std::string& text) { return text + "<BR>"; }

// A name on an answer line: the game's escapes, and '<' and '>' escaped as
// well, so that no name can hold the line-break tag the game splits at (the
// game decodes every escape).
std::string AnswerName(const std::string& name)
{
    // The brackets are replaced after the game's encoding, so the percent signs added here are not
    // encoded a second time. A '<' that the encoder left alone ends up as "%3C".
    std::string out;
    for (char c : online::EncodeScoreName(name)) {
        if (c == '<')
            out += "%3C";
        else if (c == '>')
            out += "%3E";
        else
            out += c;
    }
    return out;
}

}  // namespace

void SplitTarget(const std::string& target, std::string& path, std::string& query)
{
    std::string rest = target;
    // A proxy receives "http://host:port/path?query"; so does this server
    // when the game talks to it directly.
    const size_t scheme = rest.find("://");
    if (scheme != std::string::npos && rest.find('/') == scheme + 1) {
        const size_t slash = rest.find('/', scheme + 3);
        rest = slash == std::string::npos ? "/" : rest.substr(slash);
    }
    const size_t mark = rest.find('?');
    path = rest.substr(0, mark);
    query = mark == std::string::npos ? std::string() : rest.substr(mark + 1);
}

// Decodes each character to its code point, because the lead and continuation bits alone do not
// show overlong forms, surrogates or values past the end of Unicode. Upload and Replay keep no
// name that fails here, and CleanName uses it to find a character cut in half.
bool IsUtf8(const std::string& text)
{
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        int extra = 0;
        uint32_t code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        // The last byte this character needs must lie inside the text; without this test the loop
        // below would read past the end.
        if (i + static_cast<size_t>(extra) >= text.size())
            return false;
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            if ((next & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: E2 82 AC starts as 2, becomes 0x82 and then
            // 0x20AC.
            code = code << 6 | (next & 0x3F);
        }
        // The smallest code point that needs this many extra bytes. C0 80 decodes to 0, which is
        // below 0x80 and so overlong. Index 0 is only a filler, since ASCII bytes have already
        // moved on to the next character.
        static const uint32_t kLowest[] = {0, 0x80, 0x800, 0x10000};
        if (code < kLowest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

// Goes over the input once and appends to a separate string, so the '&' of an entity written here
// is not escaped again. Both kinds of quote are covered, which lets the result stand in an
// attribute value as well as in text.
std::string HtmlEscape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string JsonEscape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\u%04X", u);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

// The settings are copied, but the store is held by reference and must outlive the service. An
// empty log function turns logging off, an empty clock means SystemClock, and an empty check makes
// Replay answer 503.
CScoreService::CScoreService(const SSettings& settings, CScoreStore& store, LogFunction log, ClockFunction clock,
                             ReplayCheckFunction check)
    : settings_(settings), store_(store), log_(std::move(log)), clock_(clock ? std::move(clock) : SystemClock),
      check_(std::move(check))
{
}

// Called without mutex_ held, as is every other use of log_ here, so a slow log does not hold up
// other requests. The log function must therefore cope with calls from several threads at once.
// Only the middle part is cut and escaped; the reason goes out as given.
void CScoreService::LogRefusal(const std::string& address, const std::string& what, const std::string& reason)
{
    if (log_)
        log_("refused " + address + " " + Printable(what) + ": " + reason);
}

SAnswer CScoreService::Refuse(int status, const std::string& address, const std::string& target,
                              const std::string& reason)
{
    LogRefusal(address, target, reason);
    SAnswer answer;
    answer.status = status;
    // The game skips any line with "Error" in it.
    answer.body = AnswerLine("Error: " + reason);
    return answer;
}

// A token bucket: it starts full with perMinute tokens, refills at perMinute / 60 a second and
// never holds more than perMinute. At 30 a minute an address can send 30 requests at once; ten
// seconds after running dry it has 5 more. A limit of zero or less switches the check off and
// keeps no bucket.
bool CScoreService::TakeToken(std::map<std::string, SBucket>& buckets, int perMinute, const std::string& address,
                              int64_t now)
{
    if (perMinute <= 0)
        return true;
    std::lock_guard<std::mutex> lock(mutex_);
    const double capacity = perMinute;
    // Reaching the number starts a sweep; it does not cap the map. Buckets still refilling must
    // stay, since dropping one would hand its address a full bucket early.
    if (buckets.size() >= kMaxTrackedAddresses) {
        // Addresses whose bucket has filled up again are as good as new.
        for (auto it = buckets.begin(); it != buckets.end();)
            it = it->second.tokens + static_cast<double>(now - it->second.last) * capacity / 60.0 >= capacity
                     ? buckets.erase(it)
                     : std::next(it);
    }
    auto [it, fresh] = buckets.try_emplace(address, SBucket{capacity, now});
    SBucket& bucket = it->second;
    // A fresh bucket is already full. When the clock stands still or has gone back nothing is
    // added and last stays put, so a backward step cannot take tokens away. Tokens and last change
    // together, or the same seconds would be credited twice.
    if (!fresh && now > bucket.last) {
        bucket.tokens = std::min(capacity, bucket.tokens + static_cast<double>(now - bucket.last) * capacity / 60.0);
        bucket.last = now;
    }
    // Fractions build up between calls, but a request needs a whole token. A refused call takes
    // nothing, so retrying does not push the next success further away.
    if (bucket.tokens < 1.0)
        return false;
    bucket.tokens -= 1.0;
    return true;
}

bool CScoreService::BeginConnection(const std::string& address)
{
    {
        // The lock covers the test and the count together, so two connections arriving at once
        // cannot both take the last place. The block ends before the refusal is logged.
        std::lock_guard<std::mutex> lock(mutex_);
        int& open = connections_[address];
        if (open < settings_.connections_per_address) {
            ++open;
            return true;
        }
    }
    LogRefusal(address, "connection", "already " + std::to_string(settings_.connections_per_address) +
                                          " connections open from this address");
    return false;
}

// Call it only for a BeginConnection that returned true; after a refused one it would free a place
// another connection still holds. The entry is erased at zero, so addresses without connections
// take no room, and an unknown address is ignored.
void CScoreService::EndConnection(const std::string& address)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = connections_.find(address);
    if (it != connections_.end() && --it->second <= 0)
        connections_.erase(it);
}

SAnswer CScoreService::Get(const std::string& target, const std::string& address)
{
    return Serve(false, target, std::string(), address);
}

SAnswer CScoreService::Post(const std::string& target, const std::string& body, const std::string& address)
{
    return Serve(true, target, body, address);
}

SAnswer CScoreService::Serve(bool post, const std::string& target, const std::string& body, const std::string& address)
{
    // Read once and handed on, so that the rate limits, the stored time and the month shown all
    // agree within one request.
    const int64_t now = clock_();
    // Charged before the target is even split, so requests for unknown pages count against the
    // address too.
    if (!TakeToken(requestBuckets_, settings_.request_rate, address, now))
        return Refuse(429, address, target,
                      "more than " + std::to_string(settings_.request_rate) + " requests a minute from this address");
    std::string path, query;
    SplitTarget(target, path, query);
    // A POST to any path but the replay's falls through to the 404 at the end, as does "/" with a
    // query.
    if (post) {
        if (path == kReplayPath)
            return Replay(query, body, target, address, now);
    } else if (path == "/myscore.php") {
        return Upload(query, target, address, now);
    } else if (path == "/version.php") {
        if (query != "show&Versionen&Brassy")
            return Refuse(404, address, target, "unknown version query");
        SAnswer answer;
        answer.body = AnswerLine("Version " + std::to_string(settings_.version));
        return answer;
    } else if (path == "/" && query.empty()) {
        return Page(now);
    } else if (path == "/api/scores") {
        return Json(query, target, address, now);
    }
    return Refuse(404, address, target, "no such page");
}

// The checks run from cheap to costly: the form of the request, the address's replay allowance, a
// free worker place, and only then the re-play itself. A malformed request therefore costs no
// replay token, while one turned away as busy has already spent its token.
SAnswer CScoreService::Replay(const std::string& query, const std::string& body, const std::string& target,
                              const std::string& address, int64_t now)
{
    if (settings_.replay_data.empty() || !check_)
        return Refuse(503, address, target, "this server does not check replays");
    std::string rawName, rawScore;
    bool haveName = false, haveScore = false;
    // The two parts may come in either order. A second name= or score= matches neither test and
    // lands in the refusal, so there is no question which of two values counts.
    for (const std::string& part : SplitQuery(query)) {
        if (part.rfind("name=", 0) == 0 && !haveName) {
            rawName = part.substr(5);
            haveName = true;
        } else if (part.rfind("score=", 0) == 0 && !haveScore) {
            rawScore = part.substr(6);
            haveScore = true;
        } else {
            return Refuse(400, address, target, "a replay is sent with name= and score= only");
        }
    }
    std::string name;
    int64_t score = 0;
    if (!haveName || !haveScore)
        return Refuse(400, address, target, "a replay is sent with name= and score=");
    if (!online::DecodeScoreNameStrict(rawName, name))
        return Refuse(400, address, target, "broken escape in the name");
    // Cleaning comes before the empty and UTF-8 tests because it can change the name, and the
    // cleaned form is what gets compared and stored.
    name = CleanName(name);
    if (!ParseScore(rawScore, score))
        return Refuse(400, address, target, "the score is not a number");
    if (name.empty() || !IsUtf8(name))
        return Refuse(400, address, target, "no name, or not UTF-8");
    // The score must be a multiple of score_step: with a step of 10, 120 passes and 125 leaves 5
    // and is refused. The step is a divisor and must not be zero. Upload applies the same rule to
    // its entries.
    if (score < 0 || score > settings_.max_score || score % settings_.score_step != 0)
        return Refuse(400, address, target, "no game reaches this score");
    if (body.empty())
        return Refuse(400, address, target, "no replay");
    if (body.size() > static_cast<size_t>(settings_.max_replay))
        return Refuse(413, address, target, "the replay is longer than " + std::to_string(settings_.max_replay) + " bytes");
    if (!TakeToken(replayBuckets_, settings_.replay_rate, address, now))
        return Refuse(429, address, target,
                      "more than " + std::to_string(settings_.replay_rate) + " replays a minute from this address");
    // Each re-play takes a core for a while; a queue of them would hold
    // every thread of the server.
    if (++checking_ > settings_.replay_workers) {
        // Gives back the place the test has just counted. Counting first and comparing afterwards
        // keeps two threads from both taking the last place: with two workers busy, a third
        // request raises the count to 3, sees it is over 2 and lowers it again.
        --checking_;
        return Refuse(503, address, target, "busy with other replays, try again later");
    }
    // Blocks this thread until the re-play is over, with no lock held, so other requests go on
    // meanwhile.
    const SReplayFacts facts = check_(body);
    --checking_;

    const std::string claim = "\"" + name + "\" " + std::to_string(score);
    // The first mismatch gives the reason, and the order matters: players[0] may be read only once
    // the list is known to hold exactly one player. The replay's name is cleaned like the claimed
    // one, so that two long names are compared after the same cut. The claimed name is not empty
    // here, so a replay without a name is refused.
    std::string reason;
    if (!facts.played)
        reason = facts.error.empty() ? "the replay was not played" : facts.error;
    else if (!facts.singlePlayer || facts.players.size() != 1)
        reason = "not a one-player game from its start";
    else if (facts.players[0].score != score)
        reason = "the replay ends with " + std::to_string(facts.players[0].score) + " points";
    else if (CleanName(facts.players[0].name) != name)
        reason = facts.players[0].name.empty() ? "the replay names no player"
                                               : "the replay is the game of \"" + facts.players[0].name + "\"";
    // The claim takes the target's place in the log line, which then shows the decoded name and
    // score.
    if (!reason.empty()) {
        SAnswer answer = Refuse(422, address, "replay of " + claim, "not verified: " + reason);
        return answer;
    }
    // The cast loses nothing, since ParseScore accepts only 32-bit values.
    std::string error;
    if (!store_.MarkVerified(name, static_cast<int32_t>(score), now, address, error))
        return Refuse(503, address, target, "database: " + error);
    if (log_)
        log_("verified " + address + ": " + claim + " (level " + std::to_string(facts.players[0].level) + ")");
    SAnswer answer;
    answer.body = AnswerLine("Verified");
    return answer;
}

// The query is two fixed words followed by name and score in turn:
// "enter&BrassyScores&Bob&500&Ann&300" has six parts and so two pairs. The answer is the all-time
// table, also when no pair was sent or none was kept.
SAnswer CScoreService::Upload(const std::string& query, const std::string& target, const std::string& address,
                              int64_t now)
{
    const std::vector<std::string> parts = SplitQuery(query);
    if (parts.size() < 2 || parts[0] != "enter" || parts[1] != "BrassyScores")
        return Refuse(400, address, target, "not a score upload");
    // The two leading words are an even number themselves, so an odd total means that a score is
    // missing.
    if (parts.size() % 2 != 0)
        return Refuse(400, address, target, "a name without a score");
    const size_t pairs = (parts.size() - 2) / 2;
    if (pairs > static_cast<size_t>(settings_.max_entries))
        return Refuse(400, address, target,
                      std::to_string(pairs) + " entries, the game sends " + std::to_string(settings_.max_entries));
    // The whole upload is checked before any of it is kept: what no game
    // sends is refused as a whole.
    std::vector<std::pair<std::string, int64_t>> sent;
    // Pairs start at index 2, so i / 2 numbers them from 1 in the messages.
    for (size_t i = 2; i < parts.size(); i += 2) {
        std::string name;
        int64_t score = 0;
        if (!online::DecodeScoreNameStrict(parts[i], name))
            return Refuse(400, address, target, "broken escape in name " + std::to_string(i / 2));
        if (!ParseScore(parts[i + 1], score))
            return Refuse(400, address, target, "score " + std::to_string(i / 2) + " is not a number");
        // The name may be empty or broken at this point; that costs only this entry, in the second
        // loop.
        sent.emplace_back(CleanName(name), score);
    }
    // Taken after parsing, so an upload refused for its form uses up a request token but no upload
    // token.
    if (!TakeToken(uploadBuckets_, settings_.upload_rate, address, now))
        return Refuse(429, address, target,
                      "more than " + std::to_string(settings_.upload_rate) + " uploads a minute from this address");
    // A single entry out of reach (perhaps merged in from another server)
    // does not cost the player the rest.
    std::vector<std::pair<std::string, int32_t>> kept;
    for (const auto& [name, score] : sent) {
        std::string reason;
        if (name.empty())
            reason = "no name";
        else if (!IsUtf8(name))
            reason = "the name is not UTF-8";
        else if (score < 0 || score > settings_.max_score || score % settings_.score_step != 0)
            reason = "no game reaches this score";
        if (reason.empty())
            kept.emplace_back(name, static_cast<int32_t>(score));
        else
            LogRefusal(address, "entry \"" + name + "\" " + std::to_string(score), reason);
    }
    std::string error;
    std::vector<SScoreRow> rows;
    // The table is read only after the entries are stored, so the player's new scores can already
    // appear in the answer. If either step fails, error holds the message for the refusal.
    if (!store_.Submit(kept, now, address, error) || !store_.Top(EBoard::AllTime, settings_.top, now, rows, error))
        return Refuse(503, address, target, "database: " + error);
    if (log_)
        log_("upload " + address + ": " + std::to_string(kept.size()) + " of " + std::to_string(sent.size()) +
             " entries kept");
    SAnswer answer;
    // The row count comes first, then one NAME+SCORE line per row: rows of Bob with 500 and Ann
    // with 300 give "2<BR>Bob+500<BR>Ann+300<BR>".
    answer.body = AnswerLine(std::to_string(rows.size()));
    for (const SScoreRow& row : rows)
        answer.body += AnswerLine(AnswerName(row.name) + "+" + std::to_string(row.score));
    return answer;
}

// Builds the whole page in one string, one section for each board. Names come from players and go
// through HtmlEscape; the other values are numbers, dates or fixed text.
SAnswer CScoreService::Page(int64_t now)
{
    SAnswer answer;
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>Brassy Blarin' high scores</title>\n<style>\n"
        "body{font-family:sans-serif;background:#1d1b2e;color:#f3e9c6;margin:2em auto;max-width:56em;padding:0 1em}\n"
        "h1{color:#f2b53a}h2{color:#e9d28a;margin-bottom:.3em}\n"
        ".boards{display:flex;flex-wrap:wrap;gap:2em}.boards section{flex:1;min-width:20em}\n"
        "table{border-collapse:collapse;width:100%}th,td{padding:.25em .6em;text-align:left}\n"
        "th{border-bottom:2px solid #f2b53a}tr:nth-child(even) td{background:#2a2742}\n"
        "td.rank,td.score,th.score{text-align:right}td.name{overflow-wrap:anywhere}td.since{white-space:nowrap}\n"
        "p.empty{color:#a9a08a}footer{margin-top:2em;color:#a9a08a;font-size:.9em}a{color:#f2b53a}\n"
        "p.note{color:#a9a08a;margin-top:0}span.check{color:#7fd67f;margin-left:.3em}\n"
        "section#verified{border:2px solid #7fd67f;border-radius:.4em;padding:0 .8em .8em}\n"
        "</style>\n</head>\n<body>\n<h1>Brassy Blarin' high scores</h1>\n<div class=\"boards\">\n";
    const struct {
        EBoard board;
        std::string title;
        const char* id;
    } boards[] = {{EBoard::Month, "This month (" + MonthOf(now) + ")", "month"},
                  {EBoard::AllTime, "All time", "alltime"},
                  {EBoard::Verified, "Verified by replay", "verified"}};
    for (const auto& board : boards) {
        html += "<section id=\"" + std::string(board.id) + "\">\n<h2>" + HtmlEscape(board.title) + "</h2>\n";
        if (board.board == EBoard::Verified)
            html += "<p class=\"note\">Scores this server played again from the game's own recording, and the "
                    "recording reached exactly that score.</p>\n";
        std::vector<SScoreRow> rows;
        std::string error;
        // One unreadable board does not hide the others: its section shows a message and the loop
        // goes on, but the whole page gets status 503. This path and the empty one leave the loop
        // early, so each must close its section itself.
        if (!store_.Top(board.board, settings_.page_rows, now, rows, error)) {
            if (log_)
                log_("page: database: " + error);
            html += "<p class=\"empty\">The table cannot be read just now.</p>\n</section>\n";
            answer.status = 503;
            continue;
        }
        if (rows.empty()) {
            html += "<p class=\"empty\">No scores yet.</p>\n</section>\n";
            continue;
        }
        html += std::string("<table>\n<tr><th>#</th><th>Name</th><th class=\"score\">Score</th><th>") +
                (board.board == EBoard::Verified ? "Verified" : "Since") + "</th></tr>\n";
        // The rank is the row's place in the order the store returned, so equal scores still get
        // different ranks.
        int rank = 0;
        for (const SScoreRow& row : rows)
            html += "<tr><td class=\"rank\">" + std::to_string(++rank) + "</td><td class=\"name\">" +
                    HtmlEscape(row.name) + "</td><td class=\"score\">" + std::to_string(row.score) +
                    (row.verified && board.board != EBoard::Verified
                         ? "<span class=\"check\" title=\"verified by replay\">&#10003;</span>"
                         : "") +
                    "</td><td class=\"since\">" +
                    UtcText(row.achieved, "%Y-%m-%d") + "</td></tr>\n";
        html += "</table>\n</section>\n";
    }
    html += "</div>\n<footer>&#10003; marks a score a replay has verified. The same tables as JSON: "
            "<a href=\"/api/scores?board=month\">this month</a>, <a href=\"/api/scores?board=alltime\">all time</a>, "
            "<a href=\"/api/scores?board=verified\">verified</a>.</footer>\n</body>\n</html>\n";
    answer.body = std::move(html);
    return answer;
}

SAnswer CScoreService::Json(const std::string& query, const std::string& target, const std::string& address,
                            int64_t now)
{
    // Has no starting value: each branch below either sets it or returns. An empty query means the
    // all-time board.
    EBoard board;
    std::string name;
    if (query == "board=alltime" || query.empty()) {
        board = EBoard::AllTime;
        name = "alltime";
    } else if (query == "board=month") {
        board = EBoard::Month;
        name = "month";
    } else if (query == "board=verified") {
        board = EBoard::Verified;
        name = "verified";
    } else {
        // Refuse is used for its log line and status; its HTML body is then replaced, so that
        // clients of this address get JSON for errors too.
        SAnswer refused = Refuse(400, address, target, "board must be alltime, month or verified");
        refused.contentType = "application/json";
        refused.body = "{\"error\":\"board must be alltime, month or verified\"}\n";
        return refused;
    }
    SAnswer answer;
    answer.contentType = "application/json";
    std::vector<SScoreRow> rows;
    std::string error;
    if (!store_.Top(board, settings_.page_rows, now, rows, error)) {
        LogRefusal(address, target, "database: " + error);
        answer.status = 503;
        answer.body = "{\"error\":\"the table cannot be read just now\"}\n";
        return answer;
    }
    // The current month is given for every board, not only for the monthly one.
    std::string json = "{\"board\":\"" + name + "\",\"month\":\"" + MonthOf(now) + "\",\"entries\":[";
    int rank = 0;
    for (const SScoreRow& row : rows) {
        // The rank doubles as the first-row mark: it is still 0 before the first entry, so no
        // comma is written. The test must stay ahead of the ++rank in the next statement. The
        // "verified" field appears only when it is true, so readers must take its absence as
        // false.
        json += rank ? "," : "";
        json += "{\"rank\":" + std::to_string(++rank) + ",\"name\":\"" + JsonEscape(row.name) +
                "\",\"score\":" + std::to_string(row.score) + ",\"achieved\":\"" + UtcText(row.achieved, "%Y-%m-%dT%H:%M:%SZ") + "\"" +
                (row.verified ? ",\"verified\":true}" : "}");
    }
    json += "]}\n";
    answer.body = std::move(json);
    return answer;
}

}  // namespace scored
