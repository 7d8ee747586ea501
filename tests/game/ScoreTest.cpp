/*
 * Checks the high score table: which place a score gets, how an insertion shifts the others, and
 * how the table survives a trip through a file. A table is built with its number of places, the
 * extra bytes per entry and whether high scores come first; 0 places means that it grows. Places
 * count from 1, and 0 stands for no place. The file tests compare saved bytes with hand-built
 * ones, then check that a failed save or load changes neither the old file nor the table in
 * memory.
 */
#include "app/Score.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "FileSizeLimit.h"
#include "util/DebugLog.h"
#include "util/TempDir.h"

using namespace std::string_literals;

namespace {

// The game's table filled with 10000, 9000, ... 1000.
CScore GameTable()
{
    // Ten fixed places, no extra bytes, highest score first. Place i gets (11 - i) * 1000, so
    // place 3 holds 8000 for P3.
    CScore table(10, 0, true);
    for (int i = 1; i <= 10; ++i)
        table.SetEntry(i, (11 - i) * 1000, "P" + std::to_string(i));
    return table;
}

// Spells out the file's number format independently of the class under test: four bytes, low byte
// first, so 40 becomes 28 00 00 00 in hex. push_back keeps the zero bytes at which a C string
// would end.
std::string Le32(uint32_t v)
{
    std::string s;
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>(v >> (8 * i)));
    return s;
}

}  // namespace

TEST(Score, PositionOfAScore)
{
    const CScore table = GameTable();
    struct Case {
        int score, place;
    };
    // A tie takes the place of the score it equals: 5000 is place 6, and so is 5001, which is
    // still below the 6000 at place 5. A score below the last place gets 0.
    const Case cases[] = {{20000, 1}, {10000, 1}, {5000, 6}, {5001, 6}, {1000, 10}, {999, 0}, {-5, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(table.Position(c.score), c.place) << c.score;

    CScore lowFirst(3, 0, false);
    lowFirst.SetEntry(1, 10, "a");
    lowFirst.SetEntry(2, 20, "b");
    lowFirst.SetEntry(3, 30, "c");
    EXPECT_EQ(lowFirst.Position(20), 2);
    EXPECT_EQ(lowFirst.Position(31), 0);

    // Without a fixed size no score is too low: a worse one gets the place just past the end.
    CScore growing(0, 0, true);
    EXPECT_EQ(growing.Position(5), 1);
    EXPECT_TRUE(growing.Insert(5, "x"));
    EXPECT_EQ(growing.Position(1), 2);
}

TEST(Score, InsertMovesTheRestDown)
{
    CScore table = GameTable();
    EXPECT_TRUE(table.Insert(1500, "last"));  // place 10: overwrite only
    EXPECT_EQ(table.GetName(9), "P9");
    EXPECT_EQ(table.GetName(10), "last");
    EXPECT_EQ(table.GetScore(10), 1500);

    // 8000 equals P3's score and takes place 3. P3 to P9 move to places 4 to 10, and the tenth
    // entry falls off because the size is fixed.
    EXPECT_TRUE(table.Insert(8000, "new"));  // ties go first
    EXPECT_EQ(table.GetName(2), "P2");
    EXPECT_EQ(table.GetName(3), "new");
    EXPECT_EQ(table.GetName(4), "P3");
    EXPECT_EQ(table.GetName(10), "P9");  // "last" dropped out
    EXPECT_EQ(table.EntryCount(), 10);

    EXPECT_FALSE(table.Insert(10, "too low"));
    EXPECT_EQ(table.GetName(10), "P9");

    CScore growing(0, 0, true);
    growing.Insert(5, "five");
    growing.Insert(9, "nine");
    growing.Insert(7, "seven");
    EXPECT_EQ(growing.EntryCount(), 3);
    EXPECT_EQ(growing.GetName(1) + growing.GetName(2) + growing.GetName(3), "nineseven" "five");
}

TEST(Score, OutOfRangePlaces)
{
    CScore table = GameTable();
    for (int place : {0, 11, -1}) {
        debuglog::Capture log;
        EXPECT_FALSE(table.SetEntry(place, 1, "x"));
        EXPECT_EQ(log.Lines(), std::vector<std::string>{"CScore::SetEntry " + std::to_string(place) + " out of bounds"});
        EXPECT_EQ(table.GetScore(place), 0);
        EXPECT_EQ(table.GetName(place), "");
    }
    for (int i = 1; i <= 10; ++i)
        EXPECT_EQ(table.GetScore(i), (11 - i) * 1000);
}

TEST(Score, FileLayout)
{
    TempDir dir;
    CScore fixed(2, 2, true);
    const uint8_t extra[2] = {0xAA, 0xBB};
    fixed.SetEntry(1, -2, "ab", extra);
    ASSERT_TRUE(fixed.Save(dir.File("f.dat")));
    // A fixed file has no header. Each place is written as score, name length, name and extra
    // bytes, and the unset second place as zeros. -2 is stored as 0xFFFFFFFE. The s suffix keeps
    // the zero bytes of the last literal.
    EXPECT_EQ(dir.Read("f.dat"), Le32(0xFFFFFFFE) + Le32(2) + "ab\xAA\xBB"s + Le32(0) + Le32(0) + "\0\0"s);

    CScore variable(0, 0, true);
    variable.Insert(7, "x");
    ASSERT_TRUE(variable.Save(dir.File("v.dat")));
    // A growing table writes a marker and its entry count first, as the number of records is not
    // known from the table's construction.
    EXPECT_EQ(dir.Read("v.dat"), Le32(0xCDCDCDCD) + Le32(1) + Le32(7) + Le32(1) + "x");
    EXPECT_FALSE(std::filesystem::exists(dir.File("v.dat.tmp")));

    CScore back(2, 2, true);
    ASSERT_TRUE(back.Load(dir.File("f.dat")));
    EXPECT_EQ(back.GetScore(1), -2);
    EXPECT_EQ(back.GetName(1), "ab");
    EXPECT_EQ(back.GetExtra(1)[1], 0xBB);
    CScore vback(0, 0, true);
    ASSERT_TRUE(vback.Load(dir.File("v.dat")));
    EXPECT_EQ(vback.EntryCount(), 1);
    EXPECT_EQ(vback.GetName(1), "x");
}

TEST(Score, SaveAndLoadTheGameTable)
{
    TempDir dir;
    CScore table = GameTable();
    const std::string longName(40, 'N');
    table.SetEntry(1, 12345, longName);
    ASSERT_TRUE(table.Save(dir.File("scores.dat")));
    EXPECT_EQ(dir.Read("scores.dat").substr(4, 4), Le32(40));

    CScore back(10, 0, true);
    ASSERT_TRUE(back.Load(dir.File("scores.dat")));
    EXPECT_EQ(back.GetName(1), longName);
    for (int i = 1; i <= 10; ++i) {
        EXPECT_EQ(back.GetScore(i), table.GetScore(i));
        EXPECT_EQ(back.GetName(i), table.GetName(i));
    }
    // Saving again replaces the file.
    back.SetEntry(2, 1, "changed");
    ASSERT_TRUE(back.Save(dir.File("scores.dat")));
    CScore again(10, 0, true);
    ASSERT_TRUE(again.Load(dir.File("scores.dat")));
    EXPECT_EQ(again.GetName(2), "changed");

    EXPECT_FALSE(table.Save(dir.File("missing/scores.dat")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));
}

TEST(Score, AFailedSaveKeepsTheOldTable)
{
    TempDir dir;
    CScore table = GameTable();
    ASSERT_TRUE(table.Save(dir.File("scores.dat")));
    const std::string old = dir.Read("scores.dat");
    // The new table needs 139 bytes: 48 for the long first record, 10 for each of P2 to P9 and 11
    // for P10. The limit of 64 therefore falls inside the third record, so the save cannot
    // complete.
    table.SetEntry(1, 99999, std::string(40, 'L'));
    EXPECT_EQ(SaveUnderFileSizeLimit(64, [&] { return table.Save(dir.File("scores.dat")); }), 0);
    EXPECT_EQ(dir.Read("scores.dat"), old);
    EXPECT_FALSE(std::filesystem::exists(dir.File("scores.dat.tmp")));
}

TEST(Score, ShortAndForeignFiles)
{
    TempDir dir;
    CScore table = GameTable();
    EXPECT_FALSE(table.Load(dir.File("none.dat")));
    EXPECT_EQ(table.GetName(1), "P1");

    // Damaged tables are refused whole and leave the table as it was.
    std::string full;
    for (int i = 0; i < 10; ++i)
        full += Le32(static_cast<uint32_t>(100 - i)) + Le32(2) + "ok";
    // The first row holds whole records, but two instead of ten. The third keeps 91 of 100 bytes:
    // nine records and one byte of the tenth score.
    const struct {
        const char* name;
        std::string bytes;
    } damaged[] = {
        {"two records, then the end", Le32(500) + Le32(3) + "abc" + Le32(400) + Le32(1) + "d"},
        {"a name running past the end", Le32(9) + Le32(0x7FFFFFFF) + "xy"},
        {"a record cut in its score", full.substr(0, full.size() - 9)},
        {"a name with a control byte", Le32(9) + Le32(3) + "a\x01b" + full.substr(11)},
        {"a binary name", Le32(1539129759) + Le32(4) + "\xFF\x00\x7F\x1B" + full.substr(12)},
        {"zero bytes", ""},
    };
    for (const auto& d : damaged) {
        dir.Write("bad.dat", d.bytes);
        EXPECT_FALSE(table.Load(dir.File("bad.dat"))) << d.name;
        EXPECT_EQ(table.GetName(1), "P1") << d.name;
    }
    dir.Write("full.dat", full);
    ASSERT_TRUE(table.Load(dir.File("full.dat")));
    EXPECT_EQ(table.GetScore(10), 91);
    EXPECT_EQ(table.GetName(10), "ok");

    // A variable file is refused by a fixed table and the other way round.
    CScore variable(0, 0, true);
    variable.Insert(1, "v");
    variable.Save(dir.File("var.dat"));
    CScore fixed = GameTable();
    EXPECT_FALSE(fixed.Load(dir.File("var.dat")));
    EXPECT_EQ(fixed.GetName(1), "P1");
    EXPECT_FALSE(variable.Load(dir.File("full.dat")));
    EXPECT_EQ(variable.GetName(1), "v");

    // A count the file cannot hold is refused without allocating for it.
    dir.Write("huge.dat", Le32(0xCDCDCDCD) + Le32(0xFFFFFFF0) + Le32(1) + Le32(0));
    EXPECT_FALSE(variable.Load(dir.File("huge.dat")));
    EXPECT_EQ(variable.EntryCount(), 1);
}
