/*
 * Turns setting names and text values into fields of SSettings. The settings file and the command
 * line both end in ApplySetting, which writes straight into the caller's struct, so a later value
 * replaces an earlier one. ParseCommandLine therefore reads the file before it applies the
 * options. Reading stops at the first error, and what was applied before it stays in the struct.
 */
#include "scored/Settings.h"

#include <fstream>
#include <limits>

namespace scored {

namespace {

constexpr const char* kDefaultSettingsFile = "brassy-scored.conf";

// Takes plain digits, so a sign, a space or a decimal point is refused. At most 18 digits pass,
// which keeps std::stoll within int64_t and so from throwing. An out-of-range number is still
// written to `value`; use it only when the result is true.
bool ToInt(const std::string& text, int64_t low, int64_t high, int64_t& value)
{
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::stoll(text);
    return value >= low && value <= high;
}

// Carriage returns count as blanks, so a file with CRLF line ends reads the same. Text that is all
// blanks gives an empty string.
std::string Trim(const std::string& text)
{
    const size_t start = text.find_first_not_of(" \t\r");
    if (start == std::string::npos)
        return std::string();
    return text.substr(start, text.find_last_not_of(" \t\r") - start + 1);
}

}  // namespace

bool ApplySetting(const std::string& rawName, const std::string& value, SSettings& settings, std::string& error)
{
    // Dashes are changed in a copy, because the error messages quote the name as the user wrote
    // it.
    std::string name = rawName;
    for (char& c : name)
        if (c == '-')
            c = '_';
    // The three text settings are taken as they stand, even empty; a bad database URL shows later,
    // in MakeScoreStore.
    if (name == "listen") {
        settings.listen = value;
        return true;
    }
    if (name == "database") {
        settings.database = value;
        return true;
    }
    if (name == "replay_data") {
        settings.replay_data = value;
        return true;
    }
    // Both bounds are inclusive, and exactly one of `target` and `wide` is set; `wide` serves
    // max_score, the one int64_t field.
    struct SNumber {
        const char* name;
        int64_t low, high;
        int* target;
        int64_t* wide;
    };
    // Built anew on each call, since the rows point into the struct passed this time.
    const SNumber numbers[] = {
        {"port", 0, 65535, &settings.port, nullptr},
        {"version", 0, 1000000, &settings.version, nullptr},
        {"top", 1, 1000, &settings.top, nullptr},
        {"page_rows", 1, 1000, &settings.page_rows, nullptr},
        {"max_entries", 1, 1000, &settings.max_entries, nullptr},
        {"max_score", 0, std::numeric_limits<int32_t>::max(), nullptr, &settings.max_score},
        {"score_step", 1, 1000000, &settings.score_step, nullptr},
        {"upload_rate", 0, 1000000, &settings.upload_rate, nullptr},
        {"request_rate", 0, 1000000, &settings.request_rate, nullptr},
        {"connections_per_address", 1, 10000, &settings.connections_per_address, nullptr},
        {"threads", 1, 1024, &settings.threads, nullptr},
        {"head_timeout", 1, 3600, &settings.head_timeout, nullptr},
        {"max_line", 256, 1 << 20, &settings.max_line, nullptr},
        {"max_head", 256, 1 << 20, &settings.max_head, nullptr},
        {"max_body", 0, 1 << 20, &settings.max_body, nullptr},
        {"max_replay", 1024, 16 << 20, &settings.max_replay, nullptr},
        {"replay_rate", 0, 1000000, &settings.replay_rate, nullptr},
        {"replay_workers", 1, 64, &settings.replay_workers, nullptr},
        {"replay_seconds", 1, 3600, &settings.replay_seconds, nullptr},
        {"replay_memory", 32, 65536, &settings.replay_memory, nullptr},
    };
    for (const SNumber& number : numbers) {
        if (name != number.name)
            continue;
        int64_t parsed = 0;
        // A refused value leaves the field as it was: "70000" for port fails against 65535.
        if (!ToInt(value, number.low, number.high, parsed)) {
            error = rawName + ": \"" + value + "\" is not a number from " + std::to_string(number.low) + " to " +
                    std::to_string(number.high);
            return false;
        }
        // The cast loses nothing as long as the upper bound of each `target` row fits an int; the
        // largest now is 16 << 20, or 16777216.
        if (number.target)
            *number.target = static_cast<int>(parsed);
        else
            *number.wide = parsed;
        return true;
    }
    error = "unknown setting \"" + rawName + "\"";
    return false;
}

bool ReadSettingsFile(const std::string& path, SSettings& settings, std::string& error)
{
    std::ifstream file(path);
    if (!file) {
        error = "cannot read " + path;
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
        // Without a '#', find gives npos and substr keeps the whole line. A '#' cuts the line
        // wherever it stands, so a value cannot contain one.
        line = Trim(line.substr(0, line.find('#')));
        if (line.empty())
            continue;
        // The first '=' splits the line; later ones stay in the value, as in a database URL with
        // "?name=value" at its end.
        const size_t equals = line.find('=');
        if (equals == std::string::npos) {
            error = path + ":" + std::to_string(number) + ": expected name = value";
            return false;
        }
        if (!ApplySetting(Trim(line.substr(0, equals)), Trim(line.substr(equals + 1)), settings, error)) {
            error = path + ":" + std::to_string(number) + ": " + error;
            return false;
        }
    }
    return true;
}

bool ParseCommandLine(const std::vector<std::string>& args, SSettings& settings, std::string& error)
{
    std::string file;
    // The last "--settings" wins. One without a value after it is passed over here and refused by
    // the loop below.
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "--settings")
            file = args[i + 1];
    // A file that was named must be readable, while the default one is tried only if it opens.
    if (!file.empty()) {
        if (!ReadSettingsFile(file, settings, error))
            return false;
    } else if (std::ifstream(kDefaultSettingsFile)) {
        if (!ReadSettingsFile(kDefaultSettingsFile, settings, error))
            return false;
    }
    for (size_t i = 0; i < args.size(); i += 2) {
        // The size test refuses a bare "--", which would leave an empty name.
        if (args[i].rfind("--", 0) != 0 || args[i].size() < 3) {
            error = "unexpected \"" + args[i] + "\"";
            return false;
        }
        if (i + 1 >= args.size()) {
            error = args[i] + " needs a value";
            return false;
        }
        // The file was read above; reading it here would let it override options that came before
        // it.
        if (args[i] == "--settings")
            continue;
        if (!ApplySetting(args[i].substr(2), args[i + 1], settings, error))
            return false;
    }
    return true;
}

// The list is written by hand, so a setting added to ApplySetting has to be added here too.
std::string Usage()
{
    return "usage: brassy-scored [--port N] [--database sqlite:PATH|postgresql://...] [--listen ADDRESS]\n"
           "                     [--settings FILE] [--NAME VALUE ...]\n"
           "Serves the game's online score table and version check over HTTP, and the tables\n"
           "as a web page at / and as JSON at /api/scores?board=alltime|month|verified.\n"
           "A replay POSTed to /api/replay?name=NAME&score=N is played again and the score\n"
           "marked verified when the replay reaches it.\n"
           "Settings (in FILE as \"name = value\", on the command line as --name value):\n"
           "  listen, port, database, version (announced to the game), top (entries sent back),\n"
           "  page_rows, max_entries, max_score, score_step, upload_rate and request_rate\n"
           "  (per address and minute, 0 = off), connections_per_address, threads,\n"
           "  head_timeout (seconds), max_line, max_head, max_body (bytes),\n"
           "  replay_data (the game's data folder; empty: no replay is checked), max_replay\n"
           "  (bytes), replay_rate, replay_workers, replay_seconds, replay_memory (MB).\n";
}

}  // namespace scored
