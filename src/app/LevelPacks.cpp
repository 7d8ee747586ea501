/*
 * Finds, makes and edits level packs on disk, and points a game at the chosen one. A pack's length
 * is not stored: it is counted from the files each time, so moving and removing levels work by
 * renaming files and must keep the numbers free of gaps. Names pass IsPackName before a pack is
 * listed, created or played, because they become part of a path.
 */
#include "app/LevelPacks.h"

#include "app/GameData.h"
#include "frame/UserFolders.h"
#include "game/Level.h"
#include "util/DebugLog.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The most levels a pack holds, as the editor numbers them.
constexpr int kMaxPackLevels = 99;

// A path that cannot be examined counts as absent.
bool Exists(const std::string& path)
{
    std::error_code error;
    return fs::exists(path, error);
}

bool Rename(const std::string& from, const std::string& to)
{
    std::error_code error;
    fs::rename(from, to, error);
    if (error)
        DebugLog("Could not rename %s to %s: %s", from.c_str(), to.c_str(), error.message().c_str());
    return !error;
}

}  // namespace

bool IsPackName(const std::string& name)
{
    if (name.empty() || name.size() > static_cast<size_t>(kMaxPackName) || name.front() == ' ' || name.back() == ' ')
        return false;
    // Dots and slashes are refused, so a name cannot lead out of the packs folder. The cast
    // matters because isalnum is undefined for negative char values.
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == ' ' || c == '-' || c == '_';
    });
}

// Only named here: the folder is made with the first pack.
std::string LevelPacksRoot() { return UserPathIn(AppFolders(), "levels/"); }

std::vector<std::string> ListLevelPacks(const std::string& root)
{
    std::vector<std::string> names;
    std::error_code error;
    // A root that does not exist yet sets the error and gives an empty list.
    for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        std::error_code kind;
        const std::string name = it->path().filename().string();
        if (it->is_directory(kind) && IsPackName(name))
            names.push_back(name);
    }
    // The order is by character code, so "Zoo" comes before "alps".
    std::sort(names.begin(), names.end());
    return names;
}

std::string LevelPackFolder(const std::string& root, const std::string& name) { return root + name + "/"; }

std::string LevelPackFile(const std::string& folder, int n)
{
    return folder + "level" + std::to_string(n) + ".dat";
}

// Stops at the first gap: with levels 1, 2 and 4 present the count is 2.
int LevelPackCount(const std::string& folder)
{
    int count = 0;
    while (count < kMaxPackLevels && Exists(LevelPackFile(folder, count + 1)))
        ++count;
    return count;
}

bool CreateLevelPack(const std::string& root, const std::string& name)
{
    if (!IsPackName(name))
        return false;
    std::error_code error;
    fs::create_directories(root, error);
    // For a folder that exists already this returns false without an error, which is how the log
    // tells the two cases apart.
    const bool made = fs::create_directory(LevelPackFolder(root, name), error);
    if (!made)
        DebugLog("Could not make the level pack %s in %s%s", name.c_str(), root.c_str(),
                 error ? (": " + error.message()).c_str() : ": it is there already");
    return made;
}

// Swaps through a spare name: for n = 2 and step = 1, level2 goes to moving.tmp, level3 to level2,
// and moving.tmp to level3.
bool MoveLevelInPack(const std::string& folder, int n, int step)
{
    const int other = n + step;
    const int count = LevelPackCount(folder);
    if ((step != -1 && step != 1) || n < 1 || n > count || other < 1 || other > count)
        return false;
    const std::string a = LevelPackFile(folder, n), b = LevelPackFile(folder, other), spare = folder + "moving.tmp";
    if (!Rename(a, spare))
        return false;
    if (!Rename(b, a)) {
        // Puts the first level back, so its number does not stay empty.
        Rename(spare, a);
        return false;
    }
    return Rename(spare, b);
}

bool RemoveLevelFromPack(const std::string& folder, int n)
{
    // Counted before the removal, since afterwards the count would end at the gap.
    const int count = LevelPackCount(folder);
    if (n < 1 || n > count)
        return false;
    std::error_code error;
    if (!fs::remove(LevelPackFile(folder, n), error)) {
        DebugLog("Could not remove %s", LevelPackFile(folder, n).c_str());
        return false;
    }
    // Goes upwards so each target name has just been freed: removing 2 of 5 renames 3 to 2, 4 to
    // 3, then 5 to 4.
    for (int k = n + 1; k <= count; ++k)
        if (!Rename(LevelPackFile(folder, k), LevelPackFile(folder, k - 1)))
            return false;
    return true;
}

std::string ChosenLevelPack()
{
    CGameData& data = GameData();
    const std::string name = data.config.levelPack;
    if (name.empty())
        return name;
    if (IsPackName(name) && LevelPackCount(LevelPackFolder(LevelPacksRoot(), name)) > 0)
        return name;
    DebugLog("Level pack \"%s\" not found; the shipped levels are played.", name.c_str());
    // Forgetting the name here means later calls return early and do not report it again.
    data.config.levelPack.clear();
    // A notice already waiting for the player is not overwritten.
    if (data.notice.empty())
        data.notice = "Level pack \"" + name + "\" is gone: the shipped levels are played.";
    return std::string();
}

void UseChosenLevels(CLevel& level)
{
    const std::string pack = ChosenLevelPack();
    level.m_settings.multiPlayerFiles = false;
    level.SetLevelFolder(pack.empty() ? std::string() : LevelPackFolder(LevelPacksRoot(), pack));
}
