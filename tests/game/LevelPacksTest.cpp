// The player's level packs: their names, their folders, the order of their
// levels, and the choice of the levels a game plays.

#include "app/GameData.h"
#include "app/LevelPacks.h"
#include "game/Level.h"
#include "platform/Platform.h"

#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

TEST(LevelPacks, Names)
{
    struct Case {
        const char* name;
        bool ok;
    };
    // Length is limited to 24 characters. Spaces may stand inside a name but not at its ends, and
    // dots, slashes, backslashes and colons are refused, so a name cannot lead out of the packs
    // folder.
    const Case cases[] = {
        {"Road Trip", true},
        {"a", true},
        {"My-Levels_2", true},
        {"abcdefghijklmnopqrstuvwx", true},  // 24
        {"abcdefghijklmnopqrstuvwxy", false},
        {"", false},
        {" Lead", false},
        {"Trail ", false},
        {"..", false},
        {"../data", false},
        {"a/b", false},
        {"a\\b", false},
        {"a.b", false},
        {"C:", false},
        {"caf\xe9", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPackName(c.name), c.ok) << c.name;
}

TEST(LevelPacks, ListedByNameOnlyFoldersWithPackNames)
{
    TempDir dir;
    const std::string root = dir.Dir() + "/levels/";
    EXPECT_TRUE(ListLevelPacks(root).empty()) << "no folder yet";
    // The packs folder does not exist yet, so creating the first pack has to create it too.
    ASSERT_TRUE(CreateLevelPack(root, "Zebra"));
    ASSERT_TRUE(CreateLevelPack(root, "Alpha Pack"));
    EXPECT_FALSE(CreateLevelPack(root, "Zebra")) << "there already";
    EXPECT_FALSE(CreateLevelPack(root, "../escape"));
    EXPECT_FALSE(fs::exists(dir.Dir() + "/escape"));
    fs::create_directory(root + ".hidden");
    std::ofstream(root + "notes.txt") << "a file, not a pack";
    // The list is sorted by name, since Zebra was created first. The folder with a dot is left out
    // because its name is not a pack name.
    EXPECT_EQ(ListLevelPacks(root), (std::vector<std::string>{"Alpha Pack", "Zebra"}));
    EXPECT_EQ(LevelPackFolder(root, "Zebra"), root + "Zebra/");
    EXPECT_EQ(LevelPackFile(root + "Zebra/", 3), root + "Zebra/level3.dat");
}

// Writes four level files that each contain their original number. After a move or a removal,
// reading them back by place shows which level went where.
class LevelPackOrder : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = dir_.Dir() + "/";
        for (int n = 1; n <= 4; ++n)
            std::ofstream(LevelPackFile(folder_, n)) << "level " << n;
    }
    // Whose contents each place of the pack holds now.
    std::vector<std::string> Order() const
    {
        std::vector<std::string> order;
        // Reads only as far as LevelPackCount goes, so levels behind a gap would be missing from
        // the result.
        for (int n = 1; n <= LevelPackCount(folder_); ++n) {
            std::ifstream in(LevelPackFile(folder_, n));
            std::string word, number;
            in >> word >> number;
            order.push_back(number);
        }
        return order;
    }
    TempDir dir_;
    std::string folder_;
};

TEST_F(LevelPackOrder, MovingSwapsNeighboursInsideThePack)
{
    // Level 3 changes places with level 2. The next call moves what is now in place 3, the old
    // level 2, to the end.
    EXPECT_TRUE(MoveLevelInPack(folder_, 3, -1));
    EXPECT_EQ(Order(), (std::vector<std::string>{"1", "3", "2", "4"}));
    EXPECT_TRUE(MoveLevelInPack(folder_, 3, 1));
    EXPECT_EQ(Order(), (std::vector<std::string>{"1", "3", "4", "2"}));
    // Off either end, from outside, or by more than one place: nothing moves.
    EXPECT_FALSE(MoveLevelInPack(folder_, 1, -1));
    EXPECT_FALSE(MoveLevelInPack(folder_, 4, 1));
    EXPECT_FALSE(MoveLevelInPack(folder_, 5, -1));
    EXPECT_FALSE(MoveLevelInPack(folder_, 1, 2));
    EXPECT_EQ(Order(), (std::vector<std::string>{"1", "3", "4", "2"}));
    // A swap must leave no helper file behind in the pack.
    EXPECT_FALSE(fs::exists(folder_ + "moving.tmp"));
}

TEST_F(LevelPackOrder, RemovingLeavesNoGap)
{
    // The later levels move down by one: level 3 becomes level 2 and level 4 becomes level 3, so
    // the file for place 4 is gone.
    EXPECT_TRUE(RemoveLevelFromPack(folder_, 2));
    EXPECT_EQ(Order(), (std::vector<std::string>{"1", "3", "4"}));
    EXPECT_FALSE(fs::exists(LevelPackFile(folder_, 4)));
    EXPECT_TRUE(RemoveLevelFromPack(folder_, 3));
    EXPECT_EQ(Order(), (std::vector<std::string>{"1", "3"}));
    // Only two levels are left, so place 3 no longer exists; places start at 1, so 0 is refused as
    // well.
    EXPECT_FALSE(RemoveLevelFromPack(folder_, 3));
    EXPECT_FALSE(RemoveLevelFromPack(folder_, 0));
    EXPECT_EQ(Order(), (std::vector<std::string>{"1", "3"}));
}

TEST_F(LevelPackOrder, CountedUpToTheFirstGap)
{
    EXPECT_EQ(LevelPackCount(folder_), 4);
    fs::remove(LevelPackFile(folder_, 3));
    // Level 4 is still on disk, but counting stops at the missing level 3.
    EXPECT_EQ(LevelPackCount(folder_), 2);
    EXPECT_EQ(LevelPackCount(dir_.Dir() + "/none/"), 0);
}

// The game's levels with the program folder in a scratch folder: the player's
// packs are its "levels" folder.
class ChosenLevels : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The program folder has to be set first, because LevelPacksRoot is derived from it.
        platform::SetProgramDirectory(dir_.Dir() + "/");
        GameData().notice.clear();
        root_ = LevelPacksRoot();
    }
    void TearDown() override
    {
        // These values are shared by the whole program, so a choice left here would reach later
        // tests.
        GameData().config.levelPack.clear();
        GameData().notice.clear();
        platform::SetProgramDirectory("");
    }
    TempDir dir_;
    std::string root_;
};

TEST_F(ChosenLevels, APackIsPlayedFromItsFolder)
{
    EXPECT_EQ(root_, dir_.Dir() + "/levels/") << "beside the data folder, not in it";
    ASSERT_TRUE(CreateLevelPack(root_, "Road Trip"));
    // A pack needs a level 1 to be chosen. Its contents do not matter here, because no level is
    // loaded.
    std::ofstream(LevelPackFile(LevelPackFolder(root_, "Road Trip"), 1)) << "x";
    GameData().config.levelPack = "Road Trip";
    CLevel level;
    level.m_settings.multiPlayerFiles = true;  // as the editor may leave it
    UseChosenLevels(level);
    EXPECT_FALSE(level.m_settings.multiPlayerFiles);
    // The path is only put together; there is no level 2 on disk.
    EXPECT_EQ(level.LevelPath(2), root_ + "Road Trip/level2.dat");
    EXPECT_EQ(GameData().config.levelPack, "Road Trip");
    EXPECT_TRUE(GameData().notice.empty());

    // An empty choice means the shipped levels, and the pack's folder set by the call before must
    // not linger.
    GameData().config.levelPack.clear();
    UseChosenLevels(level);
    EXPECT_EQ(level.LevelPath(2), "data/level2.dat") << "the shipped levels again";
}

TEST_F(ChosenLevels, APackThatCannotBePlayedFallsBackToTheShippedLevels)
{
    ASSERT_TRUE(CreateLevelPack(root_, "Empty"));
    // Gone, without a level 1, or a name that would lead out of the folder.
    for (const char* name : {"Gone", "Empty", "../data"}) {
        GameData().config.levelPack = name;
        GameData().notice.clear();
        CLevel level;
        // A folder is set beforehand so that the fallback can be seen to clear it.
        level.SetLevelFolder("somewhere/");
        UseChosenLevels(level);
        EXPECT_EQ(level.LevelFolder(), "") << name;
        EXPECT_EQ(GameData().config.levelPack, "") << name << ": the choice is forgotten";
        // The notice has to name the pack, so the player learns which choice was dropped.
        EXPECT_NE(GameData().notice.find(name), std::string::npos) << GameData().notice;
    }
}

}  // namespace
