// The level editor's tools and cell operations on a level in memory.

#include "app/GameContext.h"
#include "app/GameData.h"
#include "game/Level.h"
#include "graphics/Animation.h"
#include "graphics/Font.h"
#include "graphics/GfxPage.h"
#include "gui/Desktop.h"
#include "gui/Gui.h"
#include "screens/EditorScreen.h"
#include "screens/LocalGameScreen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

TEST(EditorTest, ToolsPaintTheirTilesAndMakeCrossings)
{
    struct Case {
        int tool, current, painted;
    } cases[] = {
        {0, 15, 0},  {0, 19, 0},                                         // erase
        {1, 0, 1},   {1, 1, 1},   {1, 3, 1},   {1, 16, 1},  {1, 19, 1},  // horizontal
        {1, 4, 15},  {1, 10, 15}, {1, 15, 15}, {1, 17, 15},              // over vertical parts
        {2, 0, 4},   {2, 4, 4},   {2, 5, 4},   {2, 17, 4},  {2, 19, 4},  // vertical
        {2, 1, 15},  {2, 3, 15},  {2, 7, 15},  {2, 16, 15},              // over horizontal parts
        {3, 0, 19},  {3, 15, 19},                                        // entrance
    };
    for (const Case& c : cases)
        EXPECT_EQ(CEditorScreen::PaintedTile(c.tool, c.current), c.painted) << c.tool << " over " << c.current;
    const int previews[4] = {0, 1, 4, 19};
    for (int tool = 0; tool < 4; ++tool)
        EXPECT_EQ(CEditorScreen::PreviewTile(tool), previews[tool]);
}

TEST(EditorTest, RightHoldPicksTheToolFromTheTile)
{
    struct Case {
        int tile, before, after;
    } cases[] = {
        {0, 3, 0},  {4, 1, 2},  {5, 1, 2},  {6, 0, 2},  {17, 0, 2},  {1, 2, 1},
        {3, 0, 1},  {7, 2, 1},  {15, 2, 1}, {16, 0, 1}, {19, 2, 2},  {18, 3, 3}, {46, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CEditorScreen::PickedTool(c.tile, c.before), c.after) << c.tile;
}

class EditorLevelTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(level_.Resize(6, 5)); }
    CLevel level_;
    CEditorScreen editor_{&level_};
};

TEST_F(EditorLevelTest, RightClicksCycleTheStartPointsAndKeepTheNote)
{
    level_.Cell(2, 2).flags = CELL_NOTE;
    std::vector<uint32_t> seen;
    for (int i = 0; i < 5; ++i) {
        editor_.CycleStart(2, 2);
        seen.push_back(level_.Cell(2, 2).flags);
    }
    EXPECT_EQ(seen, (std::vector<uint32_t>{0x05, 0x09, 0x11, 0x21, 0x01}));
    // A hand-made cell with two start points goes back to none.
    level_.Cell(1, 1).flags = CELL_START_P1 | CELL_START_P3;
    editor_.CycleStart(1, 1);
    EXPECT_EQ(level_.Cell(1, 1).flags, 0u);
}

TEST_F(EditorLevelTest, LeftClicksTakeAndPutNotes)
{
    editor_.ToggleNote(3, 1);
    EXPECT_EQ(level_.Cell(3, 1).flags, static_cast<uint32_t>(CELL_NOTE));
    level_.m_overlay.Get(3, 1).anim.frame = 5;
    editor_.ToggleNote(3, 1);
    EXPECT_EQ(level_.Cell(3, 1).flags, 0u);
    editor_.ToggleNote(3, 1);
    EXPECT_EQ(level_.Cell(3, 1).flags, static_cast<uint32_t>(CELL_NOTE));
    EXPECT_EQ(level_.m_overlay.Get(3, 1).anim.frame, 0);  // a new note starts its animation over
}

TEST_F(EditorLevelTest, NotesAnimateWhileTheEditorShowsThem)
{
    CAnimation note;
    editor_.ToggleNote(3, 1);
    level_.m_overlay.Get(3, 1).anim.animation = &note;
    editor_.Update(0.25f);
    editor_.Update(0.125f);
    EXPECT_FLOAT_EQ(level_.m_overlay.Get(3, 1).anim.time, 0.375f);
}

TEST_F(EditorLevelTest, PaintingShapesTheTrackAndIgnoresCellsOutside)
{
    // A vertical track down column 2, then a horizontal one across row 2.
    editor_.PreviousTool();  // tool 1 -> 0
    editor_.NextTool();
    editor_.NextTool();  // tool 2
    ASSERT_EQ(editor_.Tool(), 2);
    for (int y = 0; y < 5; ++y)
        editor_.PaintCell(2, y);
    editor_.PreviousTool();
    for (int x = 0; x < 6; ++x)
        editor_.PaintCell(x, 2);
    EXPECT_EQ(level_.Cell(2, 2).tile, TILE_CROSSING);
    // The neighbours were re-shaped to join the crossing.
    EXPECT_TRUE(TileConnects(level_.Cell(2, 1).tile, DIR_DOWN));
    EXPECT_TRUE(TileConnects(level_.Cell(1, 2).tile, DIR_RIGHT));
    EXPECT_TRUE(TileConnects(level_.Cell(3, 2).tile, DIR_LEFT));
    EXPECT_EQ(level_.Cell(0, 0).tile, TILE_EMPTY);

    // The mouse over the side bar or off the page changes nothing.
    for (auto [x, y] : {std::pair{-1, 0}, {6, 2}, {14, 11}, {0, 5}, {0, -3}}) {
        editor_.PaintCell(x, y);
        editor_.ToggleNote(x, y);
        editor_.CycleStart(x, y);
        editor_.PickToolAt(x, y);
    }
    EXPECT_EQ(editor_.Tool(), 1);

    // Right-holding the crossing picks the horizontal tool, an empty cell the eraser.
    editor_.PickToolAt(0, 0);
    EXPECT_EQ(editor_.Tool(), 0);
    editor_.PickToolAt(2, 0);
    EXPECT_EQ(editor_.Tool(), 2);
}

TEST_F(EditorLevelTest, ToolsWrapAndLevelNumbersStayWithin1To99)
{
    for (int i = 0; i < 4; ++i)
        editor_.NextTool();
    EXPECT_EQ(editor_.Tool(), 1);
    editor_.PreviousTool();
    editor_.PreviousTool();
    EXPECT_EQ(editor_.Tool(), 3);

    editor_.PreviousLevel();
    EXPECT_EQ(editor_.LevelNumber(), 1);
    for (int i = 0; i < 120; ++i)
        editor_.NextLevel();
    EXPECT_EQ(editor_.LevelNumber(), 99);
    editor_.PreviousLevel();
    EXPECT_EQ(editor_.LevelNumber(), 98);

    // The level set goes into the level's settings, which choose the files.
    EXPECT_FALSE(level_.m_settings.multiPlayerFiles);
    editor_.ToggleLevelSet();
    EXPECT_EQ(editor_.LevelSet(), 1);
    EXPECT_TRUE(level_.m_settings.multiPlayerFiles);
    editor_.ToggleMode();
    EXPECT_TRUE(editor_.ContentMode());
}

// The side bar's texts measured with the fonts of the built data tree, as
// the editor draws them: nothing may run past the page edge or into the
// buttons below.
class EditorSideBarTest : public EditorLevelTest {
protected:
    void SetUp() override
    {
        EditorLevelTest::SetUp();
        const std::string images = std::string(BRASSY_HOME_DIR) + "/images/";
        ASSERT_TRUE(GameData().guiFont.LoadFNT(images + "gui.fnh", 16, 0xFF00FF));
        ASSERT_TRUE(GameData().arcadeFont.LoadFNT(images + "arcade.fnh", 16, 0));
        ASSERT_TRUE(GameData().smallFont.LoadFNT(images + "small.fnh", 16, 0));
        ASSERT_GT(GameData().smallFont.GetHeight(), 0);
    }

    static std::string Joined(const std::vector<std::string>& lines)
    {
        std::string all;
        for (const std::string& line : lines)
            all += (all.empty() ? "" : " ") + line;
        return all;
    }
};

TEST_F(EditorSideBarTest, StatusLinesFitAboveTheButtonsInEveryState)
{
    CFont& font = GameData().SmallFont();
    ASSERT_EQ(&font, &GameData().smallFont);
    struct Case {
        bool contentMode;
        bool multiPlayerSet;
        int level;
        const char* text;  // all status texts, as wrapped lines joined again
    } cases[] = {
        {false, false, 1, "Tile Mode Level 1 Single Player Set"},
        {true, false, 1, "Content Mode Level 1 Single Player Set"},
        {false, true, 99, "Tile Mode Level 99 Multi Player Set"},
        {true, true, 99, "Content Mode Level 99 Multi Player Set"},
    };
    for (const Case& c : cases) {
        CLevel level;
        ASSERT_TRUE(level.Resize(6, 5));
        CEditorScreen editor(&level);
        if (c.contentMode)
            editor.ToggleMode();
        if (c.multiPlayerSet)
            editor.ToggleLevelSet();
        while (editor.LevelNumber() < c.level)
            editor.NextLevel();
        const std::vector<std::string> lines = editor.StatusLines(font);
        EXPECT_EQ(Joined(lines), c.text);
        for (const std::string& line : lines)
            EXPECT_LE(font.GetTextWidth(line), CEditorScreen::kStatusWidth) << '"' << line << '"';
        // The lines start at y 5, 10 apart; the first button is at y 100.
        EXPECT_LE(5 + static_cast<int>(lines.size()) * CEditorScreen::kStatusLineHeight, 100) << c.text;
    }
}

TEST_F(EditorSideBarTest, EveryButtonCaptionFitsItsButton)
{
    // The side-bar buttons as the editor builds them; a raised edge takes
    // 2 pixels a side of the button's width.
    editor_.OnEnter();
    int checked = 0;
    for (int id : {2, 3, 4, 5, 6, 7, 8}) {
        CComponent* button = GameDesktop().FindById(id);
        ASSERT_NE(button, nullptr) << id;
        ASSERT_NE(button->GetFont(), nullptr) << id;
        const std::string& caption = button->GetCaption();
        EXPECT_LE(button->GetFont()->GetTextWidth(caption), button->Width() - 4) << caption;
        // Captions that fit keep the font of every other button in the game.
        if (GameData().guiFont.GetTextWidth(caption) <= button->Width() - 4) {
            EXPECT_EQ(button->GetFont(), &GameData().guiFont) << caption;
        }
        checked += caption == "Main Menu";
    }
    EXPECT_EQ(checked, 1);  // the caption that did not fit was among them
    editor_.OnLeave();
}

TEST_F(EditorSideBarTest, WrapBreaksAtSpacesAndInsideWordsOnlyWhenTheyAreTooLong)
{
    CFont& font = GameData().smallFont;
    const int twoWords = font.GetTextWidth("Single Player");
    const int lastTwo = font.GetTextWidth("Player Set");
    const int sin = font.GetTextWidth("Sin");
    ASSERT_LT(lastTwo, twoWords);
    using Lines = std::vector<std::string>;
    struct Case {
        const char* text;
        int width;
        size_t maxLines;
        Lines lines;
    } cases[] = {
        {"Single Player Set", 1000, 9, {"Single Player Set"}},
        {"Single Player Set", twoWords, 9, {"Single Player", "Set"}},
        {"Single Player Set", twoWords - 1, 9, {"Single", "Player Set"}},
        {"Single Player Set", lastTwo - 1, 9, {"Single", "Player", "Set"}},
        {"Single Player Set", lastTwo - 1, 2, {"Single", "Player"}},  // no more lines than there is room for
        {"Single Sin", sin, 9, {"Sin", "gle", "Sin"}},                // a word wider than a line is split
        {"Single", 1, 9, {"S", "i", "n", "g", "l", "e"}},            // one character a line at the least
        {"  Level   7 ", 1000, 9, {"Level 7"}},                       // runs of spaces make no empty lines
        {"", 50, 9, {""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WrapText(font, c.text, c.width, c.maxLines), c.lines) << '"' << c.text << "\" at " << c.width;
}

}  // namespace

// The game's side panels share the side bar with the editor: a player's name,
// however long, must end before the page edge instead of being cut by it.
TEST_F(EditorSideBarTest, LongPlayerNamesOnTheGamePanelsEndBeforeThePageEdge)
{
    level_.m_settings.players = 3;
    const std::array<std::string, 4> names = {"Ann", "A rather long name for a panel",
                                              "Averyveryverylongnamewithoutspaces", ""};
    for (int i = 0; i < 3; ++i)
        level_.m_players[i].clientNumber = i;
    CWinGPage page;
    ASSERT_TRUE(page.Create(640, 480, 16));
    page.FillBox(0, 0, 639, 479, 0);
    DrawPlayerPanels(page, level_, names, MODE_DEATHMATCH);
    for (int player = 0; player < 3; ++player) {
        SCOPED_TRACE(names[static_cast<size_t>(player)]);
        int lit = 0, atEdge = 0;
        for (int y = 5 + 100 * player; y < 5 + 100 * player + 15; ++y)
            for (int x = 560; x < 640; ++x)
                if (page.GetPixel(x, y) != 0)
                    (x >= 638 ? atEdge : lit) += 1;
        EXPECT_GT(lit, 0);
        EXPECT_EQ(atEdge, 0);
    }
}
