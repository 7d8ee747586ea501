#include "app/ReplayFolder.h"

#include "frame/UserFolders.h"
#include "util/DebugLog.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

// "replay-0012.brr" -> 12, plain; "best-0012.brr" -> 12, best; else false.
bool ParseName(const std::string& name, int& number, bool& best)
{
    for (const char* prefix : {"replay-", "best-"}) {
        const std::string p = prefix;
        if (name.size() != p.size() + 8 || name.compare(0, p.size(), p) != 0 ||
            name.compare(name.size() - 4, 4, ".brr") != 0)
            continue;
        number = 0;
        for (std::size_t i = p.size(); i < p.size() + 4; ++i) {
            if (name[i] < '0' || name[i] > '9')
                return false;
            number = number * 10 + (name[i] - '0');
        }
        best = p == "best-";
        return true;
    }
    return false;
}

}  // namespace

std::string ReplayFolder() { return MakeUserPath("replays/"); }

std::vector<SReplayEntry> ListReplays()
{
    std::vector<SReplayEntry> entries;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(ReplayFolder(), error)) {
        SReplayEntry entry;
        if (item.is_regular_file(error) && ParseName(item.path().filename().string(), entry.number, entry.best)) {
            entry.path = item.path().string();
            entries.push_back(entry);
        }
    }
    std::sort(entries.begin(), entries.end(),
              [](const SReplayEntry& a, const SReplayEntry& b) { return a.number > b.number; });
    return entries;
}

std::string KeepReplay(const SReplay& replay, bool best)
{
    std::vector<SReplayEntry> entries = ListReplays();
    // Numbers go on from the newest; after 9999 they start again, and the
    // file of that number, long gone or not, is replaced.
    const int number = entries.empty() ? 1 : entries.front().number % 9999 + 1;
    char name[32];
    std::snprintf(name, sizeof name, "%s-%04d.brr", best ? "best" : "replay", number);
    const std::string path = ReplayFolder() + name;
    if (!SaveReplay(path, replay)) {
        DebugLog("Replay %s could not be saved.", path.c_str());
        return {};
    }
    // No name here: the same game played twice logs the same lines, while
    // the number goes on.
    DebugLog(best ? "Replay saved as a best game." : "Replay saved.");
    entries = ListReplays();
    std::error_code error;
    for (std::size_t i = kReplaysKept; i < entries.size(); ++i)
        if (!entries[i].best)
            std::filesystem::remove(entries[i].path, error);
    return path;
}
