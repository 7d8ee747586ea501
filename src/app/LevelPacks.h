#pragma once
// The player's own level packs. A pack is a folder of its own under the
// player's "levels" folder, named as the pack, that holds level1.dat,
// level2.dat, ... numbered from 1 without a gap; the game plays them in that
// order. They are made and changed in the editor and chosen for single-player
// and hot-seat games in the options. The shipped levels are never written:
// the editor saves a shipped level as a copy at the end of a pack.

#include <string>
#include <vector>

class CLevel;

// A pack's name is its folder's name: letters, digits, spaces, '-' and '_',
// at most kMaxPackName characters, not starting or ending with a space.
constexpr int kMaxPackName = 24;
bool IsPackName(const std::string& name);

// The folder holding the packs, ending in '/': in the player's own files
// (beside the data folder when the game runs from its build folder or with
// --home, in the player's home when installed), never in the data folder.
std::string LevelPacksRoot();

// The packs below `root`, by name in alphabetical order.
std::vector<std::string> ListLevelPacks(const std::string& root);
// The pack's folder below `root`, ending in '/'.
std::string LevelPackFolder(const std::string& root, const std::string& name);
// Level n of the pack in `folder`.
std::string LevelPackFile(const std::string& folder, int n);
// How many levels the pack holds: level1.dat up to the first one missing.
int LevelPackCount(const std::string& folder);
// Makes an empty pack; false when the name is not a pack name or a pack of
// that name is there already.
bool CreateLevelPack(const std::string& root, const std::string& name);
// Level n changes places with level n + step (step -1 or +1); false when
// either is not in the pack or a file could not be renamed.
bool MoveLevelInPack(const std::string& folder, int n, int step);
// Removes level n; the levels after it move up by one, so no gap is left.
bool RemoveLevelFromPack(const std::string& folder, int n);

// Points the local level of a single-player or hot-seat game at the pack the
// player chose in the options, or at the shipped levels. A chosen pack that
// is gone, or has no level 1 any more, is forgotten: the shipped levels are
// played and the title's notice says why.
void UseChosenLevels(CLevel& level);
// The chosen pack when it can be played, "" for the shipped levels; a pack
// that cannot be played is forgotten as above.
std::string ChosenLevelPack();
