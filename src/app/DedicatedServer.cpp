/*
 * Turns a settings file and command-line arguments into server options, then runs the server in a
 * loop until a signal or the console stops it. Both sources go through ApplyServerSetting, which
 * checks each value and explains a refusal in its error text. RunDedicatedServer then sets up the
 * platform, hands the rules and settings to the server before it starts listening, and alternates
 * network pumping, fixed game steps, lounge upkeep and console commands. Events from the server
 * and from the console share one stderr logger.
 */
#include "app/DedicatedServer.h"

#include "frame/UserFolders.h"
#include "game/LevelFilesHost.h"
#include "platform/Net.h"
#include "platform/Platform.h"
#include "protocol/BrassyProtocol.h"
#include "util/DebugLog.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>

namespace {

// Strips blanks at both ends only: " a b " has its first character at 1 and its last at 3, giving
// "a b". Text of nothing but blanks returns early, because substr would throw on npos.
std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The whole text must be one number within low to high, both included. Empty text, trailing
// characters ("12x") and overflow are refused, and out is then left alone.
bool ParseNumber(const std::string& text, long low, long high, long& out)
{
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || *end != '\0' || value < low || value > high)
        return false;
    out = value;
    return true;
}

bool ParseSwitch(const std::string& text, bool& out)
{
    // Accepts any letter case; out keeps its value when the word is not recognised.
    const std::string v = Lower(text);
    if (v == "yes" || v == "on" || v == "true" || v == "1") {
        out = true;
        return true;
    }
    if (v == "no" || v == "off" || v == "false" || v == "0") {
        out = false;
        return true;
    }
    return false;
}

// A span of seconds, "30" or "30s"; milliseconds with "ms" (the tests' short spans).
bool ParseSpanMs(const std::string& text, std::uint32_t& out)
{
    std::string number = text;
    long factor = 1000;
    // "ms" has to be tested before "s", since "500ms" ends in both.
    if (number.size() > 2 && number.compare(number.size() - 2, 2, "ms") == 0) {
        number.resize(number.size() - 2);
        factor = 1;
    } else if (!number.empty() && number.back() == 's') {
        number.pop_back();
    }
    long value = 0;
    // The limit is one day in either unit: 86400 seconds, or 86400000 milliseconds. Dividing it by
    // the factor keeps the product below within 32 bits.
    if (!ParseNumber(number, 0, 24L * 3600L * 1000L / factor, value))
        return false;
    out = static_cast<std::uint32_t>(value * factor);
    return true;
}

// One line per event on standard error, with the time it happened.
class CStderrEvents : public IServerEvents {
public:
    void ServerEvent(const std::string& line) override
    {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
        std::fprintf(stderr, "%s %s\n", stamp, line.c_str());
        std::fflush(stderr);
    }
};

// Each name returned here is also one that the "mode" setting accepts.
const char* ModeName(int mode)
{
    switch (mode) {
    case MODE_DEATHMATCH:
        return "deathmatch";
    case MODE_LAST_HORN:
        return "last-horn";
    default:
        return "cooperative";
    }
}

// What the console understands; false when the line asks to quit.
bool RunCommand(const std::string& line, CBrassyServer& server, IServerEvents& events)
{
    const std::string command = Trim(line);
    const auto space = command.find(' ');
    // Without a space, find gives npos and substr takes the whole command as the verb. Only the
    // verb is lowered; the text of "say" and the name for "kick" keep their case.
    const std::string verb = Lower(command.substr(0, space));
    const std::string rest = space == std::string::npos ? std::string() : Trim(command.substr(space + 1));
    if (verb.empty())
        return true;
    if (verb == "quit")
        return false;
    if (verb == "status") {
        events.ServerEvent("status: " + server.Status());
    } else if (verb == "say" && !rest.empty()) {
        server.Broadcast(CTextMessage("Server: " + rest), NET_ID_SERVER);
        events.ServerEvent("said: " + rest);
    } else if (verb == "kick" && !rest.empty()) {
        if (!server.Kick(rest))
            events.ServerEvent("kick: nobody is called " + rest);
    } else {
        // Also reached by "say" or "kick" with nothing after it.
        events.ServerEvent("commands: status, say TEXT, kick NAME, quit");
    }
    return true;
}

}  // namespace

SServerOptions DefaultServerOptions()
{
    SServerOptions options;
    options.settings = brassy::DefaultSettings();
    options.settings.players = 4;
    return options;
}

bool ApplyServerSetting(const std::string& rawKey, const std::string& rawValue, SServerOptions& options,
                        std::string& error)
{
    // The key is compared in lower case, but the value keeps its case here because names and
    // passwords need it. Settings made of fixed words lower their own copy.
    const std::string key = Lower(Trim(rawKey));
    const std::string value = Trim(rawValue);
    SGameSettings& s = options.settings;
    SDedicatedRules& r = options.rules;
    long n = 0;
    bool ok = true;
    if (key == "port") {
        // Port 0 is accepted as well.
        ok = ParseNumber(value, 0, 65535, n);
        options.port = static_cast<int>(n);
    } else if (key == "name") {
        ok = !value.empty() && value.size() <= 40;
        r.serverName = value;
    } else if (key == "password") {
        r.password = value;
    } else if (key == "mode") {
        const std::string v = Lower(value);
        if (v == "cooperative" || v == "coop")
            s.gameMode = MODE_COOPERATIVE;
        else if (v == "deathmatch")
            s.gameMode = MODE_DEATHMATCH;
        else if (v == "last-horn" || v == "lasthorn" || v == "last-horn-blaring")
            s.gameMode = MODE_LAST_HORN;
        else
            ok = false;
    } else if (key == "levels") {
        const std::string v = Lower(value);
        ok = v == "single" || v == "multi";
        s.multiPlayerFiles = v == "multi";
    } else if (key == "players") {
        ok = ParseNumber(value, 1, 4, n);
        s.players = static_cast<int>(n);
    } else if (key == "frag-limit") {
        ok = ParseNumber(value, 0, 9999, n);
        s.fragLimit = static_cast<int>(n);
    } else if (key == "time-limit") {
        // Whole minutes as in the lobby, or seconds with "s": the lobby then
        // shows the minutes rounded up.
        if (!value.empty() && value.back() == 's') {
            // Seconds are kept exactly in roundSeconds while timeLimit gets whole minutes: "90s"
            // gives 90 and (90 + 59) / 60 = 2, and "0s" gives 0 for both.
            ok = ParseNumber(value.substr(0, value.size() - 1), 0, 24 * 3600, n);
            r.roundSeconds = static_cast<int>(n);
            s.timeLimit = static_cast<int>((n + 59) / 60);
        } else {
            ok = ParseNumber(value, 0, 24 * 60, n);
            s.timeLimit = static_cast<int>(n);
            // Clears what an earlier setting in seconds left, so that the last time-limit given
            // decides.
            r.roundSeconds = 0;
        }
    } else if (key == "friendly-fire") {
        ok = ParseSwitch(value, s.friendlyFire);
    } else if (key == "monsters") {
        ok = ParseSwitch(value, s.monsters);
    } else if (key == "min-players") {
        ok = ParseNumber(value, 1, 4, n);
        r.minPlayers = static_cast<int>(n);
    } else if (key == "countdown") {
        ok = ParseSpanMs(value, r.countdownMs);
    } else if (key == "seat-time") {
        ok = ParseSpanMs(value, r.seatKeepMs);
    } else if (key == "results-time") {
        ok = ParseSpanMs(value, r.resultsMs);
    } else {
        // Returns here with its own message, so the generic one below covers only known keys with
        // bad values.
        error = "unknown setting \"" + rawKey + "\"";
        return false;
    }
    if (!ok) {
        // The password is never repeated anywhere.
        error = "bad value for " + key + (key == "password" ? std::string() : ": \"" + value + "\"");
        return false;
    }
    return true;
}

bool LoadServerSettings(const std::string& path, SServerOptions& options, std::string& error)
{
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        // Cut before the line is split, so a '#' ends the value wherever it stands, even inside a
        // name or password.
        if (const auto hash = line.find('#'); hash != std::string::npos)
            line.resize(hash);
        line = Trim(line);
        if (line.empty())
            continue;
        // Only the first '=' splits the line; further ones belong to the value.
        const auto equals = line.find('=');
        std::string why;
        if (equals == std::string::npos)
            why = "expected key = value";
        else
            ApplyServerSetting(line.substr(0, equals), line.substr(equals + 1), options, why);
        // The reason doubles as the failure flag: ApplyServerSetting sets one whenever it returns
        // false. Settings from the lines before the bad one have been applied by then.
        if (!why.empty()) {
            error = path + ":" + std::to_string(number) + ": " + why;
            return false;
        }
    }
    return true;
}

bool ParseServerCommandLine(const std::vector<std::string>& args, SServerOptions& options, std::string& error)
{
    // A first pass loads the settings files, so other arguments override them even when they stand
    // before --config. With several files, a later one overrides an earlier one.
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "--config" && !LoadServerSettings(args[i + 1], options, error))
            return false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The size check refuses a bare "--", which would leave an empty key.
        if (arg.rfind("--", 0) != 0 || arg.size() < 3) {
            error = "unexpected argument \"" + arg + "\"";
            return false;
        }
        if (i + 1 >= args.size()) {
            error = arg + " needs a value";
            return false;
        }
        // Moves past the value too, so the loop's own step lands on the next option.
        const std::string value = args[++i];
        // Already loaded by the first pass; loading it again here would undo overrides that came
        // before it.
        if (arg == "--config")
            continue;
        if (arg == "--password") {
            // Everybody on the machine can read a command line.
            error = "the password goes in the settings file, not on the command line";
            return false;
        }
        if (!ApplyServerSetting(arg.substr(2), value, options, error))
            return false;
    }
    return true;
}

int RunDedicatedServer(const SServerOptions& options)
{
    platform::UseServer();
    platform::CatchStopSignals();
    CStderrEvents events;
    // The server's level files are found as the game finds them; it shows
    // and plays nothing.
    CLevelFilesHost host(FindUserOrAppPath);
    // Declared after the event log and the level host because it is given pointers to both: locals
    // are destroyed in reverse order, so the server goes first.
    CBrassyServer server;
    server.SetLevelHost(&host);
    server.SetEvents(&events);
    server.RunDedicated(options.rules, options.settings);
    if (!server.StartLounge(options.port)) {
        std::fprintf(stderr, "brassy: the server cannot listen on port %d\n", options.port);
        return 1;
    }
    const SGameSettings& s = options.settings;
    // Asks the server for its port instead of repeating the option. Of the password, only the fact
    // that one is set is logged.
    events.ServerEvent("server \"" + options.rules.serverName + "\" listening on port " +
                       std::to_string(server.Port()) + ": " + ModeName(s.gameMode) + ", " +
                       (s.multiPlayerFiles ? "multi" : "single") + "-player levels, up to " +
                       std::to_string(s.players) + " players, frag limit " + std::to_string(s.fragLimit) +
                       ", time limit " +
                       (options.rules.roundSeconds > 0 ? std::to_string(options.rules.roundSeconds) + " s"
                                                       : std::to_string(s.timeLimit) + " min") +
                       ", friendly fire " + (s.friendlyFire ? "on" : "off") + ", monsters " +
                       (s.monsters ? "on" : "off") + (options.rules.password.empty() ? "" : ", password set"));

    const bool console = platform::StdinIsTerminal();
    // Without a terminal, input counts as ended from the start.
    bool inputEnded = !console;
    // The game runs in the steps a hosting player's frames take.
    constexpr double kStep = 1.0 / 80.0;
    // The game advances by fixed steps paid out of elapsed time. Whatever is left below one step
    // stays in owed for the next round, so uneven waits do not change the game's speed.
    double last = platform::GetSeconds();
    double owed = 0.0;
    bool quit = false;
    while (!quit && !platform::StopRequested()) {
        // 12.5 is cut to 12 for the whole-number argument.
        platform::net::Pump(static_cast<int>(kStep * 1000.0));
        const double now = platform::GetSeconds();
        // A machine that was suspended does not replay the time it slept.
        owed = std::min(owed + (now - last), 0.25);
        last = now;
        // With owed capped at 0.25, one round runs about 20 steps at most before the network is
        // pumped again.
        while (owed >= kStep) {
            server.ServerTick(static_cast<float>(kStep));
            owed -= kStep;
        }
        server.DedicatedTick(platform::net::MonotonicMs());
        std::string line;
        // Handles all the lines waiting in this round, but reads none after a quit.
        while (!quit && platform::ReadStdinLine(line, inputEnded))
            quit = !RunCommand(line, server, events);
    }
    // Reached by a stop signal and by the console's quit alike. The loop after it is bounded, so a
    // connection that does not finish closing cannot hold up the exit forever.
    server.SayGoodbye(CBrassyServer::kGoodbyeText);
    // The goodbyes still on their way go out before the program ends.
    for (int i = 0; i < 400 && platform::net::ClosingCount() > 0; ++i)
        platform::net::Pump(5);
    events.ServerEvent("stopped");
    return 0;
}
