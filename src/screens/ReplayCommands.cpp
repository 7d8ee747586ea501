/*
 * Answers the two replay commands typed in the console, with text or by changing to a screen that
 * plays the chosen file. RunReplayCommand splits the line into words and hands over to ListKept or
 * Play. Both ask ListReplays afresh, so a number counts in the folder as it stands when "replay N"
 * is typed, not as it stood when the list was printed. What they have to tell goes through Say,
 * which writes to the log even when there is no app to print to.
 */
#include "screens/ReplayCommands.h"

#include "app/GameApp.h"
#include "app/ReplayFolder.h"
#include "screens/DemoScreen.h"
#include "screens/ReplayScreen.h"
#include "screens/TitleScreen.h"
#include "util/DebugLog.h"

#include <cstdlib>
#include <sstream>
#include <vector>

namespace {

void Say(const std::string& text)
{
    if (CGameApp* app = GetGameApp())
        app->Print("%s", text.c_str());
    DebugLog("%s", text.c_str());
}

std::string FileName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

const char* ModeName(int mode)
{
    switch (mode) {
    case MODE_COOPERATIVE: return "Cooperative";
    case MODE_DEATHMATCH: return "Deathmatch";
    case MODE_LAST_HORN: return "Last Horn Blaring";
    default: return "game";
    }
}

// The file's name without its ending: "best-0003".
std::string ShortName(const std::string& path)
{
    const std::string name = FileName(path);
    // "best-0003.brr" has 13 characters, so the compare starts at 9 and leaves "best-0003". The
    // test for more than 4 keeps a file named just ".brr" from being shown as nothing.
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".brr") == 0 ? name.substr(0, name.size() - 4) : name;
}

void ListKept()
{
    const std::vector<SReplayEntry> entries = ListReplays();
    if (entries.empty()) {
        Say("No replays in " + ReplayFolder());
        return;
    }
    Say(std::to_string(entries.size()) + " replays in " + ReplayFolder() + " (newest first):");
    int number = 0;
    for (const SReplayEntry& entry : entries) {
        SReplay replay;
        std::string error;
        // One console line each: number, file, what was played, how long.
        std::ostringstream line;
        line << ++number << "  " << ShortName(entry.path) << "  ";
        // A file that will not load still takes its number and shows the error, so the numbers
        // printed agree with the index Play uses.
        if (!LoadReplay(entry.path, replay, error)) {
            line << error;
        } else {
            if (replay.settings.gameMode == MODE_SINGLE && !replay.result.players.empty())
                line << replay.result.players[0].score << " points, level " << replay.result.level;
            else
                line << ModeName(replay.settings.gameMode) << ", " << replay.players.size() << " players";
            const unsigned seconds = replay.durationMs / 1000;
            // The seconds are written as two separate digits to keep the leading zero: 125 seconds
            // gives 2, 0 and 5, shown as "2:05".
            line << ", " << seconds / 60 << ":" << seconds % 60 / 10 << seconds % 10;
        }
        Say(line.str());
    }
}

void Play(const std::string& number)
{
    const std::vector<SReplayEntry> entries = ListReplays();
    char* end = nullptr;
    const long n = std::strtol(number.c_str(), &end, 10);
    // *end refuses "3x", but an empty string leaves end on its terminator and needs its own test.
    // A number too big for long comes back as the largest long and fails the upper bound, as every
    // number does when the list is empty.
    if (number.empty() || *end || n < 1 || n > static_cast<long>(entries.size())) {
        Say("replay N: N is a number from \"replays\" (1 to " + std::to_string(entries.size()) + ")");
        return;
    }
    const SReplayEntry& entry = entries[static_cast<size_t>(n - 1)];
    SReplay replay;
    std::string error;
    if (!LoadReplay(entry.path, replay, error) || !LevelsStillMatch(replay, error)) {
        Say(ShortName(entry.path) + " cannot be played: " + error);
        return;
    }
    Say("Playing " + ShortName(entry.path) + " (F11 closes the console)");
    auto screen = std::make_unique<CReplayScreen>(std::move(replay), "Replay " + std::to_string(n));
    // Without a next screen the replay would end the program and set its exit code.
    screen->SetNext([] { return std::make_unique<CTitleScreen>(); });
    GameStates().ChangeState(std::move(screen));
}

}  // namespace

bool RunReplayCommand(const std::string& line)
{
    std::istringstream words(line);
    std::string command, argument, extra;
    words >> command >> argument >> extra;
    if (command == "replays" && argument.empty()) {
        ListKept();
        return true;
    }
    // A bare "replay" comes here too and gets Play's usage line; with a third word the line is not
    // taken.
    if (command == "replay" && extra.empty()) {
        Play(argument);
        return true;
    }
    return false;
}
