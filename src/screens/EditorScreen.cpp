/*
 * Edits a level's tiles, notes and start positions with the mouse and saves it to a pack or as the
 * player's own copy. Button clicks arrive in OnGuiEvent and keys in Tick, and both call the same
 * actions; Update turns the mouse into strokes and toggles, and Draw shows the result. Finished
 * changes go to history_, whose current state also serves dragged tracks and the return from a
 * play-test. The save question and the pack window hold back mouse editing while open. Changing to
 * another level goes through Reload, which clears what belonged to the previous one.
 */
#include "screens/EditorScreen.h"

#include "app/GameApp.h"
#include "app/GameData.h"
#include "app/LevelPacks.h"
#include "frame/AppPath.h"
#include "frame/KestrelApp.h"
#include "frame/UserFolders.h"
#include "game/Level.h"
#include "graphics/Animation.h"
#include "graphics/Font.h"
#include "graphics/GfxPage.h"
#include "graphics/Image.h"
#include "gui/Desktop.h"
#include "gui/Widgets.h"
#include "input/InputCodes.h"
#include "input/InputManager.h"
#include "screens/LocalGameScreen.h"
#include "util/DebugLog.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

namespace {

// Side of a level cell in pixels. Mouse positions are divided by it to find the cell, and cell
// positions are multiplied by it to draw.
constexpr int kCell = 40;

// Keys the editor asks for.
enum : int {
    KEY_1 = 2,
    KEY_2 = 3,
    KEY_MINUS = 12,
    KEY_Y = 21,
    KEY_PLUS = 27,
    KEY_RETURN = 28,
    KEY_LCONTROL = 29,
    KEY_LSHIFT = 42,
    KEY_Z = 44,
    KEY_M = 50,
    KEY_RSHIFT = 54,
    KEY_F2 = 60,
    KEY_F4 = 62,
    KEY_F5 = 63,
    KEY_NUMPAD_MINUS = 74,
    KEY_NUMPAD_PLUS = 78,
    KEY_RCONTROL = 157,
    MOUSE_LEFT = 216,
    MOUSE_RIGHT = 217,
};

// Side-bar buttons.
enum : int {
    // The order of the numbers matters: while the pack window is open, OnGuiEvent swallows clicks
    // from ids below ID_PACK_WINDOW. A new side-bar button needs a number below 17 and a new
    // control of the pack window one above it.
    ID_MODE = 2,
    ID_PREV = 3,
    ID_NEXT = 4,
    ID_SAVE = 5,
    ID_RELOAD = 6,
    ID_MAIN_MENU = 7,
    ID_SET = 8,
    ID_UNDO = 9,
    ID_REDO = 10,
    ID_CHECK = 11,
    ID_QUESTION = 12,
    ID_SAVE_ANYWAY = 13,
    ID_DONT_SAVE = 14,
    ID_PLAY_TEST = 15,
    ID_PACKS = 16,
    ID_PACK_WINDOW = 17,
    ID_PACK_INFO = 18,
    ID_PACK_EARLIER = 19,
    ID_PACK_LATER = 20,
    ID_PACK_REMOVE = 21,
    ID_PACK_NAME = 22,
    ID_PACK_MAKE = 23,
    ID_PACK_MESSAGE = 24,
    ID_PACK_CLOSE = 25,
};

// A new level of a pack starts empty at the shipped levels' size.
constexpr int kNewLevelWidth = 14;
// 14 by 12 cells of 40 pixels cover 560 by 480, so the playfield ends at x 560, where the side
// bar's buttons begin.
constexpr int kNewLevelHeight = 12;
// Where a shipped level's copy goes when the player has no pack yet.
const char* const kFirstPackName = "My Levels";

// Problem marks: a red frame just inside the tile.
constexpr uint32_t kMarkColour = 0xFF2020;
// The problem summary sits below the buttons, above Main Menu.
constexpr int kProblemsY = 375;
// Draw leaves out a findings line that would reach below this, which keeps 5 pixels free above the
// Main Menu button at y 450.
constexpr int kProblemsBottom = 445;

// One of the game's own 40 x 40 tiles cut from the tile sheet, copied opaque.
void CopyTile(CGfxPage& page, int tile, int x, int y)
{
    // A tile number outside the sheet, or one without an image, draws nothing and leaves the
    // backdrop visible.
    if (tile < 0 || tile >= CGameData::kTiles)
        return;
    if (CImage* image = GameData().tiles[static_cast<size_t>(tile)].get())
        image->PutImage(page, x, y, 0);
}

// The font the editor's small texts are drawn in: the condensed small font
// (the arcade font when the data tree has none). The console's letters are
// too large for the side bar; they are used only when no font is loaded.
CFont* TextFont()
{
    // A font that gives "A" no width counts as not loaded. Draw also uses the null result to show
    // its texts unwrapped, since there is no font to measure them with.
    CFont& font = GameData().SmallFont();
    return font.GetTextWidth("A") > 0 ? &font : nullptr;
}

void DrawSmallText(CGfxPage& page, int x, int y, const std::string& text)
{
    if (CFont* font = TextFont()) {
        font->DrawText(page, x, y, text);
        return;
    }
    if (CKestrelApp* app = GetKestrelApp(); app && !app->ConsoleGlyphs().Empty())
        app->ConsoleGlyphs().DrawText(page, x, y, text);
}

// The inside of a raised button edge, where its caption has to fit.
constexpr int kButtonEdge = 2;

}  // namespace

// With a null level the editor works on the shared local level, which is the one a play-test
// needs.
CEditorScreen::CEditorScreen(CLevel* level) : level_(level) {}

// Takes up the editing that PlayTest put aside. OnEnter reads the place and restores from it
// instead of loading a level file.
CEditorScreen::CEditorScreen(std::shared_ptr<SPlace> place) : resume_(std::move(place)) {}

// Starts a round on the level as it stands, saved or not. What the editor needs to go on
// afterwards is copied into a place, because this screen is replaced and a new editor is made from
// that place when the test is over.
void CEditorScreen::PlayTest()
{
    // The game plays the shared local level.
    if (question_ || stroke_ || &Level() != &LocalLevel())
        return;
    // A fresh check, so that the decision rests on the cells as they are now. Just the two
    // problems below stop the test; a note out of reach, for example, does not.
    Check();
    for (const SLevelProblem& p : problems_)
        if (p.kind == ELevelProblem::NoPlayerOneStart || p.kind == ELevelProblem::NoNotes) {
            DebugLog("Play-test needs a start for player 1 and notes.");
            return;
        }
    auto place = std::make_shared<SPlace>();
    place->tool = tool_;
    place->contentMode = contentMode_;
    place->levelNumber = levelNumber_;
    place->levelSet = levelSet_;
    place->pack = pack_;
    place->music = GameData().music;
    // The history stands in for the level itself: its current state holds the cells as last
    // committed, unsaved changes included. An open stroke would be missing from it, which is why
    // the test does not start during one.
    place->history = history_;
    place->checkShown = checkShown_;
    place->saveConfirmed = saveConfirmed_;
    CLevel& level = Level();
    SetUpSinglePlayerGame(level);
    auto game = std::make_unique<CLocalGameScreen>(MODE_SINGLE);
    // The lambda holds its own share of the place and so keeps it alive after this editor is gone.
    game->PlayTest(levelNumber_, [place] { return std::make_unique<CEditorScreen>(place); });
    GameStates().ChangeState(std::move(game));
}

CLevel& CEditorScreen::Level() const
{
    return level_ ? *level_ : LocalLevel();
}

bool CEditorScreen::InLevel(int x, int y) const
{
    // The side bar is outside too: with a level 14 cells wide, mouse x 560 gives cell 14, which is
    // refused. The painting, picking and toggling methods rely on this test before they touch a
    // cell.
    return x >= 0 && y >= 0 && x < Level().Width() && y < Level().Height();
}

// Gives the raw tile for a tool, which PaintCell then has shaped. Tools 1 and 2 look at what is
// there already: the horizontal tool turns tile 5 into a crossing but tile 2 into plain horizontal
// track, and the vertical tool does the reverse. Tiles 7 to 15 become a crossing with either tool.
int CEditorScreen::PaintedTile(int tool, int current)
{
    switch (tool) {
    case 0:
        return TILE_EMPTY;
    case 1:
        // Painting a horizontal track over a vertical one makes a crossing.
        return (current >= 4 && current <= 15) || current == 17 ? TILE_CROSSING : TILE_HORIZONTAL;
    case 2:
        return (current >= 1 && current <= 3) || (current >= 7 && current <= 16) ? TILE_CROSSING : TILE_VERTICAL;
    default:
        return TILE_ENTRANCE;
    }
}

int CEditorScreen::PreviewTile(int tool)
{
    static const int kPreview[4] = {TILE_EMPTY, TILE_HORIZONTAL, TILE_VERTICAL, TILE_ENTRANCE};
    // The mask keeps the index within the four entries whatever number comes in.
    return kPreview[tool & 3];
}

// Finds the tool that goes with an existing tile. Tiles 4, 5, 6 and 17 give the vertical tool and
// the rest of 1 to 17 the horizontal one, so tile 7 picks tool 1. A number outside 0 to 17 leaves
// the current tool in hand.
int CEditorScreen::PickedTool(int tile, int tool)
{
    if (tile == 0)
        return 0;
    if (tile == 4 || tile == 5 || tile == 6 || tile == 17)
        return 2;
    if (tile > 0 && tile <= 17)
        return 1;
    return tool;
}

// Steps the start mark through none, player 1, 2, 3, 4 and back to none. The other bits pass
// through unchanged: a cell with a note and start 2 comes out with the note and start 3.
uint32_t CEditorScreen::NextStartFlags(uint32_t flags)
{
    const uint32_t start = flags & CELL_START_ANY;
    uint32_t next = 0;
    if (start == 0)
        next = CELL_START_P1;
    else if (start == CELL_START_P1)
        next = CELL_START_P2;
    else if (start == CELL_START_P2)
        next = CELL_START_P3;
    else if (start == CELL_START_P3)
        next = CELL_START_P4;
    // Player 4, or several flags from a hand-made file: back to none.
    return (flags & ~static_cast<uint32_t>(CELL_START_ANY)) | next;
}

void CEditorScreen::PaintCell(int x, int y)
{
    if (!InLevel(x, y))
        return;
    SLevelCell& cell = Level().Cell(x, y);
    cell.tile = PaintedTile(tool_, cell.tile);
    // The new tile has to be in the level before these calls, because they are given just the
    // position and can find it nowhere else.
    Level().ShapeTrack(x, y);
    Level().ShapeAround(x, y);
}

void CEditorScreen::PickToolAt(int x, int y)
{
    if (InLevel(x, y))
        tool_ = PickedTool(Level().Cell(x, y).tile, tool_);
}

void CEditorScreen::ToggleNote(int x, int y)
{
    if (!InLevel(x, y))
        return;
    SLevelCell& cell = Level().Cell(x, y);
    cell.flags ^= CELL_NOTE;
    if (cell.flags & CELL_NOTE) {
        // A note that is switched on starts its animation from the beginning. Switching it off
        // needs no clearing here, since Draw shows the animation only where the flag is set.
        SAnimState& anim = Level().m_overlay.Get(x, y).anim;
        anim.animation = Level().FindAnimation("Note");
        anim.time = 0.0f;
        anim.frame = 0;
    }
}

void CEditorScreen::CycleStart(int x, int y)
{
    if (InLevel(x, y))
        Level().Cell(x, y).flags = NextStartFlags(Level().Cell(x, y).flags);
}

// In a pack with 3 levels the number goes up to 4, the new one, and stops there; in the other sets
// it stops at 99. The step ends in Reload, so changes that were not saved are dropped.
void CEditorScreen::NextLevel()
{
    // A pack is numbered without gaps: one past its last level is a new one.
    if (levelNumber_ > 98 || (levelSet_ == kPackSet && levelNumber_ > PackCount()))
        return;
    ++levelNumber_;
    Reload();
}

void CEditorScreen::PreviousLevel()
{
    if (levelNumber_ < 2)
        return;
    --levelNumber_;
    Reload();
}

// Goes round in a circle: single-player levels, multi-player levels, the packs in list order, then
// single-player again. Without packs it just switches between the first two.
void CEditorScreen::ToggleLevelSet()
{
    const std::vector<std::string> packs = ListLevelPacks(LevelPacksRoot());
    if (levelSet_ == kSinglePlayerSet) {
        levelSet_ = kMultiPlayerSet;
    } else if (levelSet_ == kMultiPlayerSet && !packs.empty()) {
        OpenPack(packs.front());
        return;
    } else if (levelSet_ == kPackSet) {
        // Looks for the first name that sorts after the current pack, which needs the list in
        // ascending order. It finds the right successor even when the current pack is no longer in
        // the list.
        const auto next = std::upper_bound(packs.begin(), packs.end(), pack_);
        if (next != packs.end()) {
            OpenPack(*next);
            return;
        }
        levelSet_ = kSinglePlayerSet;
    } else {
        levelSet_ = kSinglePlayerSet;
    }
    // A pack's number may be one past its last level, so with 99 levels it could be 100, while
    // NextLevel ends the other sets at 99.
    levelNumber_ = std::min(levelNumber_, 99);
    Reload();
}

void CEditorScreen::OpenPack(const std::string& name, int n)
{
    levelSet_ = kPackSet;
    pack_ = name;
    // The set and the pack name must be in place by now, because PackCount reads both. In a pack
    // with 3 levels a request for 7 opens 4, the new level, and a request for 0 opens 1.
    levelNumber_ = std::clamp(n, 1, PackCount() + 1);
    Reload();
}

std::string CEditorScreen::PackFolder() const
{
    return levelSet_ == kPackSet ? LevelPackFolder(LevelPacksRoot(), pack_) : std::string();
}

int CEditorScreen::PackCount() const { return levelSet_ == kPackSet ? LevelPackCount(PackFolder()) : 0; }

// Chooses the pack that receives a shipped level's copy: the pack last open here, then the
// configured one, then the first in the list. The first two count only if they are still listed.
// With no pack at all it makes one on disk, and an empty result means that this failed.
std::string CEditorScreen::PackForCopies()
{
    const std::string root = LevelPacksRoot();
    const std::vector<std::string> packs = ListLevelPacks(root);
    const auto has = [&](const std::string& name) {
        return !name.empty() && std::find(packs.begin(), packs.end(), name) != packs.end();
    };
    if (has(pack_))
        return pack_;
    if (has(GameData().config.levelPack))
        return GameData().config.levelPack;
    if (!packs.empty())
        return packs.front();
    return CreateLevelPack(root, kFirstPackName) ? kFirstPackName : std::string();
}

// The set decides where the level goes. A pack level is written under its own number, a
// multi-player level may become the player's copy, and the remaining cases append to a pack. The
// result also stays in saveFailed_ and savedAs_ for the status texts.
bool CEditorScreen::Save()
{
    savedAs_.clear();
    if (levelSet_ == kPackSet) {
        // The number may be one past the pack's last level, in which case this write is what adds
        // the level to the pack.
        saveFailed_ = !Level().SaveLevelFile(LevelPackFile(PackFolder(), levelNumber_));
        return !saveFailed_;
    }
    // Installed, the player's own copy of a multi-player level is read before
    // the shipped file, so network games play it while the shipped file stays
    // as it is. Packs are played only by single-player and hot-seat games.
    if (levelSet_ == kMultiPlayerSet && AppFolders().perUser) {
        saveFailed_ = !Level().SaveLevelFile(MakeUserPath("data/mplevel%d.dat", levelNumber_));
        if (!saveFailed_)
            savedAs_ = "Saved as your copy";
        return !saveFailed_;
    }
    // Otherwise a shipped level stays as it is: the change goes to the end of a pack.
    const std::string pack = PackForCopies();
    const std::string folder = LevelPackFolder(LevelPacksRoot(), pack);
    // Appending takes the first free number: a pack with 5 levels gets level 6. A full pack of 99
    // gives 100, which the next line refuses before anything is written, just as it refuses an
    // empty pack name.
    const int n = LevelPackCount(folder) + 1;
    saveFailed_ = pack.empty() || n > 99 || !Level().SaveLevelFile(LevelPackFile(folder, n));
    if (saveFailed_)
        return false;
    DebugLog("Shipped level %d saved as level %d of pack \"%s\".", levelNumber_, n, pack.c_str());
    // The editor goes on with the copy, its changes and their history.
    levelSet_ = kPackSet;
    pack_ = pack;
    levelNumber_ = n;
    // The level's source is switched by hand here. Reload would do the same, but it would also
    // read the file again, reset the history and wipe the message set below.
    Level().m_settings.multiPlayerFiles = false;
    Level().SetLevelFolder(folder);
    savedAs_ = "Saved as a copy";
    return true;
}

// Reads the current level number of the current set afresh. Changes that were not saved are lost,
// and with them the check's findings, the consent to save with problems and an armed removal,
// since they all concerned the level as it was.
void CEditorScreen::Reload()
{
    saveFailed_ = false;
    stroke_ = false;
    checkShown_ = false;
    problems_.clear();
    saveConfirmed_ = false;
    savedAs_.clear();
    removeArmed_ = false;
    // The side bar still takes clicks while the question is open. A level change must withdraw it,
    // or its Save button would write the next level on the strength of an answer about this one.
    CloseQuestion(false);
    // The kind of files and the folder have to be set before LoadLevel, which is given nothing but
    // the number.
    Level().m_settings.multiPlayerFiles = levelSet_ == kMultiPlayerSet;
    Level().SetLevelFolder(PackFolder());
    // In a pack a failed load is normal: it is how a level one past the end becomes an empty field
    // to draw on. The other sets get no such field.
    if (!Level().LoadLevel(levelNumber_) && levelSet_ == kPackSet)
        Level().Resize(kNewLevelWidth, kNewLevelHeight);
    // The history starts over from the loaded level, so undo cannot bring back cells of the
    // previous one.
    history_.Reset(Level());
    FillPackWindow();
}

void CEditorScreen::RequestSave()
{
    if (question_)
        return;
    Check();
    // The consent lasts until the next Reload, so somebody who saved once despite problems is not
    // asked again at each later save of the same level.
    if (problems_.empty() || saveConfirmed_) {
        Save();
        return;
    }
    AskToSave();
}

// Puts up the question and returns without waiting. The answer comes later, through OnGuiEvent or
// the keys in Tick, and both end in CloseQuestion.
void CEditorScreen::AskToSave()
{
    CScreen* screen = container_;
    if (!screen)
        return;
    CGameData& data = GameData();
    // Over the playfield's middle, in the GUI's style like the title's messages.
    auto* panel = screen->Add(std::make_unique<CScreen>(100, 180, 360, 110, ID_QUESTION));
    panel->SetEdge(EDGE_RAISED, EDGE_TRANSPARENT | EDGE_RAISED);
    AddLabel(panel, 10, 8, panel->ClientWidth() - 20, 50, "This level has problems (marked). Save it all the same?",
             TA_HCENTER | TA_VCENTER | TA_WORDWRAP, &data.guiFont);
    const int buttonsY = panel->ClientHeight() - 40;
    // The two buttons sit evenly about the middle: one ends 10 pixels left of it, the other begins
    // 10 pixels right of it.
    AddButton(panel, panel->ClientWidth() / 2 - 90, buttonsY, 80, 30, "Save", ID_SAVE_ANYWAY, "");
    AddButton(panel, panel->ClientWidth() / 2 + 10, buttonsY, 80, 30, "Cancel", ID_DONT_SAVE, "");
    // The container owns the panel; this pointer is also the sign that the question is open, so
    // CloseQuestion has to clear it.
    question_ = panel;
    DebugLog("Save asks: the level has %zu problem(s).", problems_.size());
}

void CEditorScreen::CloseQuestion(bool save)
{
    if (!question_)
        return;
    GameDesktop().CloseComponent(question_);
    question_ = nullptr;
    if (save) {
        saveConfirmed_ = true;
        Save();
    }
}

void CEditorScreen::Check()
{
    // Indexed by the value of ELevelProblem, so the texts must keep the order of that enumeration,
    // and a new kind of problem needs its text here.
    static const char* const kNames[] = {"no start for player 1", "start off the track", "note out of reach",
                                         "entrance without track", "no notes"};
    checkShown_ = true;
    problems_ = CheckLevel(Level());
    DebugLog("Level check found %zu problem(s).", problems_.size());
    for (const SLevelProblem& p : problems_) {
        const char* name = kNames[static_cast<int>(p.kind)];
        // A negative x marks a problem of the level as a whole, which has no cell to name. Draw
        // skips the frame for the same reason.
        if (p.x < 0)
            DebugLog("Level check: %s", name);
        else
            DebugLog("Level check: %s at %d,%d", name, p.x, p.y);
    }
}

// Sums up the findings in a few short texts, one for each kind of problem. Two notes out of reach
// become "2 notes out of reach", a single one is put in words. Before the first check there is no
// text at all, which differs from a check that found nothing.
std::vector<std::string> CEditorScreen::ProblemTexts() const
{
    if (!checkShown_)
        return {};
    if (problems_.empty())
        return {"No problems found"};
    std::map<ELevelProblem, int> count;
    for (const SLevelProblem& p : problems_)
        ++count[p.kind];
    std::vector<std::string> texts;
    const auto counted = [&](ELevelProblem kind, const char* one, const char* many) {
        if (const int n = count[kind]; n == 1)
            texts.emplace_back(one);
        else if (n > 1)
            texts.push_back(std::to_string(n) + many);
    };
    if (count[ELevelProblem::NoPlayerOneStart])
        texts.emplace_back("No start for player 1");
    if (count[ELevelProblem::NoNotes])
        texts.emplace_back("No notes");
    counted(ELevelProblem::StartOffTrack, "A start off the track", " starts off the track");
    counted(ELevelProblem::NoteOutOfReach, "A note out of reach", " notes out of reach");
    counted(ELevelProblem::EntranceAlone, "An entrance without track", " entrances without track");
    return texts;
}

bool CEditorScreen::Undo()
{
    // A stroke under way is not in the history until EndStroke commits it, so undo and redo wait
    // for the button to come up.
    if (stroke_)
        return false;
    return history_.Undo(Level());
}

bool CEditorScreen::Redo()
{
    if (stroke_)
        return false;
    return history_.Redo(Level());
}

void CEditorScreen::BeginStroke(int x, int y)
{
    stroke_ = true;
    dragged_ = false;
    strokeX_ = x;
    strokeY_ = y;
    // The first cell is painted at once, so a click without any movement is already a complete
    // stroke. Off the playfield this paints nothing, yet the stroke counts as begun.
    PaintCell(x, y);
}

void CEditorScreen::ContinueStroke(int x, int y)
{
    if (!stroke_ || (x == strokeX_ && y == strokeY_))
        return;
    // Nothing is committed during a stroke, so the history's current state is the level before the
    // press. It is put back at the first move only; doing so again later would wipe the track
    // drawn meanwhile.
    if (tool_ == 1 || tool_ == 2) {
        // The press shaped its cell as a click does; a track drawn through
        // it decides its shape by the path instead.
        if (!dragged_)
            history_.Current().ApplyTo(Level());
        dragged_ = true;
        // The mouse can pass several cells between two frames, so the whole way from the last cell
        // is joined, pair by pair: a path of four cells makes three joins. Index 0 is the cell
        // where the last move ended.
        const auto path = CellPath(strokeX_, strokeY_, x, y);
        for (std::size_t i = 1; i < path.size(); ++i)
            JoinCells(Level(), path[i - 1].first, path[i - 1].second, path[i].first, path[i].second);
    } else {
        // The empty and entrance tools have nothing to connect and paint just the cell now under
        // the mouse.
        PaintCell(x, y);
    }
    strokeX_ = x;
    strokeY_ = y;
}

void CEditorScreen::EndStroke()
{
    if (!stroke_)
        return;
    stroke_ = false;
    // The commit comes once, after the last cell, so a long drag is undone in one go.
    history_.Commit(Level());
}

void CEditorScreen::OnEnter()
{
    CScreen* screen = BuildContainer();
    struct ButtonRow {
        int id;
        const char* caption;
        int y;
        const char* tip;
    };
    static const ButtonRow kButtons[] = {
        {ID_MODE, "Mode", 100, "Toggle editor mode"},
        {ID_PREV, "Prev", 130, "Previous Level"},
        {ID_NEXT, "Next", 160, "Next Level"},
        {ID_RELOAD, "Reload", 190, "Reload current Level"},
        {ID_SAVE, "Save", 220, "Save current Level"},
        {ID_SET, "Set", 250, "Next level set: shipped levels or your packs"},
        {ID_MAIN_MENU, "Main Menu", 450, "Back to Main Menu"},
    };
    for (const ButtonRow& b : kButtons) {
        CButton* button = AddButton(screen, 560, b.y, 80, 30, b.caption, b.id, b.tip);
        if (button)
            button->SetFont(&CaptionFont(b.caption, 80));
    }
    // The editor's own tools share rows, two buttons to a row, to leave room
    // for the check's findings below them.
    struct HalfButton {
        int id;
        const char* caption;
        int x, y;
        const char* tip;
    };
    static const HalfButton kHalfButtons[] = {
        {ID_UNDO, "Undo", 560, 280, "Undo the last change (Ctrl+Z)"},
        {ID_REDO, "Redo", 600, 280, "Redo what was undone (Ctrl+Y)"},
        {ID_CHECK, "Check", 560, 310, "Check the level for problems (F4)"},
        {ID_PLAY_TEST, "Test", 600, 310, "Play-test the level (F5)"},
    };
    for (const HalfButton& b : kHalfButtons) {
        CButton* button = AddButton(screen, b.x, b.y, 40, 30, b.caption, b.id, b.tip);
        if (button)
            button->SetFont(&CaptionFont(b.caption, 40));
    }
    // Last, so that its hot tip shows over the buttons above it.
    if (CButton* packs = AddButton(screen, 560, 340, 80, 30, "Packs", ID_PACKS, "Make level packs, order their levels"))
        packs->SetFont(&CaptionFont("Packs", 80));
    // A fresh editor loads its level from the file. The rest of the method serves the return from
    // a play-test and loads no file, so unsaved changes survive.
    if (!resume_) {
        Reload();
        return;
    }
    // Back from a play-test: the round changed the playfield (notes taken,
    // stars, wands); the level comes back as the editor left it.
    tool_ = resume_->tool;
    contentMode_ = resume_->contentMode;
    levelNumber_ = resume_->levelNumber;
    levelSet_ = resume_->levelSet;
    pack_ = resume_->pack;
    // Moved rather than copied, so a place is good for one return.
    history_ = std::move(resume_->history);
    checkShown_ = resume_->checkShown;
    saveConfirmed_ = resume_->saveConfirmed;
    // The play-test played its own music.
    if (CGameApp* app = GetGameApp())
        app->SetMusic(resume_->music);
    resume_.reset();
    Level().m_settings.multiPlayerFiles = levelSet_ == kMultiPlayerSet;
    Level().SetLevelFolder(PackFolder());
    // The order counts: the source settings come first, then the round's units go, then the cells
    // from the history replace what the round left. The findings are worked out last, from the
    // restored cells.
    Level().ClearUnits();
    history_.Current().ApplyTo(Level());
    if (checkShown_)
        problems_ = CheckLevel(Level());
}

CFont& CEditorScreen::CaptionFont(const std::string& caption, int buttonWidth)
{
    CFont& gui = GameData().guiFont;
    // The edge takes 2 pixels on either side, so a caption may be 76 pixels wide on an 80 pixel
    // button and 36 on a 40 pixel one. A wider one gets the small font.
    if (gui.GetTextWidth(caption) <= buttonWidth - 2 * kButtonEdge)
        return gui;
    return GameData().SmallFont();
}

// In a pack with 3 levels this says "Level 2/3" for the second and "Level 4 (new)" for the one
// past the end. The outcome of the last save follows at the end, until another save or a Reload
// changes it.
std::vector<std::string> CEditorScreen::StatusTexts() const
{
    char level[40];
    const int count = PackCount();
    if (levelSet_ != kPackSet)
        std::snprintf(level, sizeof level, "Level %d", levelNumber_);
    else if (levelNumber_ > count)
        std::snprintf(level, sizeof level, "Level %d (new)", levelNumber_);
    else
        std::snprintf(level, sizeof level, "Level %d/%d", levelNumber_, count);
    std::vector<std::string> texts{contentMode_ ? "Content Mode" : "Tile Mode", level,
                                   levelSet_ == kPackSet          ? "Pack: " + pack_
                                   : levelSet_ == kMultiPlayerSet ? "Multi Player Set"
                                                                  : "Single Player Set"};
    if (saveFailed_)
        texts.push_back("could not save");
    if (!savedAs_.empty())
        texts.push_back(savedAs_);
    return texts;
}

std::vector<std::string> CEditorScreen::StatusLines(CFont& font) const
{
    std::vector<std::string> lines;
    for (const std::string& text : StatusTexts())
        for (std::string& line : WrapText(font, text, kStatusWidth))
            lines.push_back(std::move(line));
    return lines;
}

bool CEditorScreen::OnGuiEvent(const GuiNotification& notification)
{
    // Enter in the name field does the same as the Make button.
    if (notification.code == GN_EDIT_ENTER && notification.id == ID_PACK_NAME) {
        if (auto* name = Find<CEdit>(ID_PACK_NAME))
            MakePack(name->GetCaption());
        return true;
    }
    if (notification.code != GN_CLICKED)
        return false;
    // The side bar waits while the pack window is open.
    if (packWindow_ && notification.id < ID_PACK_WINDOW)
        return true;
    switch (notification.id) {
    case ID_MODE:
        ToggleMode();
        break;
    case ID_PREV:
        PreviousLevel();
        break;
    case ID_NEXT:
        NextLevel();
        break;
    case ID_SAVE:
        RequestSave();
        break;
    case ID_SAVE_ANYWAY:
        CloseQuestion(true);
        break;
    case ID_DONT_SAVE:
        CloseQuestion(false);
        break;
    case ID_CHECK:
        Check();
        break;
    case ID_PLAY_TEST:
        PlayTest();
        break;
    case ID_RELOAD:
        Reload();
        break;
    case ID_MAIN_MENU:
        BackToMainMenu();
        break;
    case ID_SET:
        ToggleLevelSet();
        break;
    case ID_PACKS:
        OpenPackWindow();
        break;
    case ID_PACK_CLOSE:
        ClosePackWindow();
        break;
    case ID_PACK_MAKE:
        if (auto* name = Find<CEdit>(ID_PACK_NAME))
            MakePack(name->GetCaption());
        break;
    case ID_PACK_EARLIER:
        MoveLevel(-1);
        break;
    case ID_PACK_LATER:
        MoveLevel(1);
        break;
    case ID_PACK_REMOVE:
        RemoveLevel();
        break;
    case ID_UNDO:
        Undo();
        break;
    case ID_REDO:
        Redo();
        break;
    default:
        return false;
    }
    return true;
}

// Handles the keys for whichever layer is on top: the question first, then the pack window, then
// the editor. The early returns keep a key from acting on a lower layer as well, so Escape closes
// a window without also leaving for the main menu.
void CEditorScreen::Tick()
{
    CInputManager& input = GameInput();
    if (question_) {
        // Only the question's answers count while it is open.
        if (input.WasPressedByCode(KEY_RETURN) || input.WasPressedByCode(KEY_F2))
            CloseQuestion(true);
        else if (EscapePressed())
            CloseQuestion(false);
        return;
    }
    if (packWindow_) {
        // The keys go to the name field; Escape closes the window.
        if (EscapePressed())
            ClosePackWindow();
        return;
    }
    if (input.WasPressedByCode(KEY_NUMPAD_PLUS) || input.WasPressedByCode(KEY_PLUS))
        NextTool();
    if (input.WasPressedByCode(KEY_NUMPAD_MINUS) || input.WasPressedByCode(KEY_MINUS))
        PreviousTool();
    if (input.WasPressedByCode(KEY_M))
        ToggleMode();
    if (input.WasPressedByCode(KEY_F2))
        RequestSave();
    if (input.WasPressedByCode(KEY_F4))
        Check();
    if (input.WasPressedByCode(KEY_F5))
        PlayTest();
    if (input.WasPressedByCode(KEY_1))
        NextLevel();
    if (input.WasPressedByCode(KEY_2))
        PreviousLevel();
    const bool control = input.IsDownByCode(KEY_LCONTROL) || input.IsDownByCode(KEY_RCONTROL);
    const bool shift = input.IsDownByCode(KEY_LSHIFT) || input.IsDownByCode(KEY_RSHIFT);
    // Z and Y do nothing without Control. Shift turns Control+Z into redo, the same as Control+Y.
    if (input.WasPressedByCode(KEY_Z) && control) {
        if (shift)
            Redo();
        else
            Undo();
    }
    if (input.WasPressedByCode(KEY_Y) && control)
        Redo();
    if (EscapePressed())
        BackToMainMenu();
}

void CEditorScreen::Update(float seconds)
{
    // The notes move as they do in the game, so the editor shows them as a
    // player will see them.
    Level().AdvanceOverlay(seconds);
    CInputManager& input = GameInput();
    // The findings follow every change while they are shown.
    if (checkShown_)
        problems_ = CheckLevel(Level());
    if (question_ || packWindow_) {
        // A click on the question is no edit of the tile beneath it.
        EndStroke();
        // The results are ignored: asking for the presses here uses them up, so that a click on
        // the panel is not taken for an edit once it has closed.
        input.WasPressedByCode(MOUSE_LEFT);
        input.WasPressedByCode(MOUSE_RIGHT);
        return;
    }
    // Mouse position 130, 85 falls in cell 3, 2. Positions over the side bar give cells beyond the
    // level, which the methods called below ignore.
    const int x = input.MouseX() / kCell;
    const int y = input.MouseY() / kCell;
    if (contentMode_) {
        // Switching to content mode with the button held ends the stroke, so the tiles painted so
        // far get their own step in the history.
        EndStroke();
        if (input.WasPressedByCode(MOUSE_LEFT))
            ToggleNote(x, y);
        if (input.WasPressedByCode(MOUSE_RIGHT))
            CycleStart(x, y);
        // Notes and starts have no stroke to close, so the level is handed to the history in every
        // frame of this mode.
        history_.Commit(Level());
        return;
    }
    // A press and its release may both fall between two frames: that is a
    // click all the same.
    const bool pressed = input.WasPressedByCode(MOUSE_LEFT);
    const bool down = input.IsDownByCode(MOUSE_LEFT);
    // If the button is already up again, BeginStroke paints the cell and the test below ends the
    // stroke in the same frame. A held button begins a stroke once and continues it afterwards.
    if (!stroke_ && (pressed || down))
        BeginStroke(x, y);
    else if (stroke_ && down)
        ContinueStroke(x, y);
    if (!down)
        EndStroke();
    if (input.IsDownByCode(MOUSE_RIGHT))
        PickToolAt(x, y);
}

// Paints from back to front: backdrop, tiles with their notes, problem marks, start labels, the
// tool at the pointer and the side-bar texts.
void CEditorScreen::Draw(CGfxPage* page)
{
    if (!page)
        return;
    DrawBackdrop(*page);

    CLevel& level = Level();
    static const char* const kStart[4] = {"Start 1", "Start 2", "Start 3", "Start 4"};
    for (int y = 0; y < level.Height(); ++y)
        for (int x = 0; x < level.Width(); ++x) {
            const SLevelCell& cell = level.Cell(x, y);
            const int px = x * kCell, py = y * kCell;
            CopyTile(*page, cell.tile, px, py);
            if (cell.flags & CELL_NOTE)
                DrawAnimFrame(*page, level.m_overlay.Get(x, y).anim, px, py);
        }
    // Problems found by the check, under the start labels.
    const uint32_t mark = page->ToNative(kMarkColour);
    for (const SLevelProblem& problem : problems_) {
        if (problem.x < 0)
            continue;
        const int px = problem.x * kCell, py = problem.y * kCell;
        page->Box(px, py, px + kCell - 1, py + kCell - 1, mark);
        page->Box(px + 1, py + 1, px + kCell - 2, py + kCell - 2, mark);
    }
    // Labels after all tiles, so that the next cell's tile does not cover a
    // label wider than its own cell.
    for (int y = 0; y < level.Height(); ++y)
        for (int x = 0; x < level.Width(); ++x)
            for (int p = 0; p < 4; ++p)
                if (level.Cell(x, y).flags & StartFlagOf(p))
                    DrawSmallText(*page, x * kCell, y * kCell, kStart[p]);

    if (!contentMode_ && !question_ && !packWindow_) {
        CInputManager& input = GameInput();
        // Half a tile is taken off both ways, so the preview is centred on the pointer.
        CopyTile(*page, PreviewTile(tool_), input.MouseX() - 20, input.MouseY() - 20);
    }

    // A status text too wide for the side bar goes on over the next line(s)
    // and pushes the texts below it down; the buttons start at y 100, which
    // leaves room for nine lines.
    CFont* font = TextFont();
    int y = 5;
    for (const std::string& line : font ? StatusLines(*font) : StatusTexts()) {
        DrawSmallText(*page, kStatusX, y, line);
        y += kStatusLineHeight;
    }
    // The findings, a little apart from each other.
    y = kProblemsY;
    for (const std::string& text : ProblemTexts()) {
        for (const std::string& line : font ? WrapText(*font, text, kStatusWidth) : std::vector<std::string>{text}) {
            // Returning here leaves Draw altogether, so anything drawn after the findings would be
            // lost when they fill their space of 70 pixels.
            if (y + kStatusLineHeight > kProblemsBottom)
                return;
            DrawSmallText(*page, kStatusX, y, line);
            y += kStatusLineHeight;
        }
        y += kStatusLineHeight / 2;
    }
}

void CEditorScreen::OpenPackWindow()
{
    CScreen* screen = container_;
    // One window at a time: a second press on the button changes nothing, and the save question
    // has to be answered first.
    if (!screen || packWindow_ || question_)
        return;
    // The press on the button began a stroke off the playfield.
    EndStroke();
    CGameData& data = GameData();
    // Over the playfield, in the GUI's style like the save question.
    auto* panel = screen->Add(std::make_unique<CScreen>(60, 80, 440, 300, ID_PACK_WINDOW));
    panel->SetEdge(EDGE_RAISED, EDGE_TRANSPARENT | EDGE_RAISED);
    const int width = panel->ClientWidth();
    AddLabel(panel, 10, 6, width - 20, 20, "Level Packs", TA_HCENTER | TA_VCENTER, &data.arcadeFont);
    // Two lines of the GUI font each for what the window says.
    AddLabel(panel, 10, 30, width - 20, 40, "", TA_HCENTER | TA_VCENTER | TA_WORDWRAP, &data.guiFont, ID_PACK_INFO);
    // Three buttons of 90 pixels with gaps of 10, even about the middle: they run from -145 to
    // -55, from -45 to 45 and from 55 to 145.
    AddButton(panel, width / 2 - 145, 78, 90, 30, "Earlier", ID_PACK_EARLIER, "");
    AddButton(panel, width / 2 - 45, 78, 90, 30, "Later", ID_PACK_LATER, "");
    AddButton(panel, width / 2 + 55, 78, 90, 30, "Remove", ID_PACK_REMOVE, "");
    AddLabel(panel, 10, 130, 100, 20, "New pack:", TA_VCENTER, &data.guiFont);
    auto* name = panel->Add(std::make_unique<CEdit>(110, 130, 200, 20, ES_ENTERNOTIFY, ID_PACK_NAME));
    name->SetFont(&data.guiFont);
    name->SetMaxLength(kMaxPackName);
    AddButton(panel, 320, 125, 80, 30, "Make", ID_PACK_MAKE, "");
    AddLabel(panel, 10, 165, width - 20, 60, "", TA_HCENTER | TA_VCENTER | TA_WORDWRAP, &data.guiFont,
             ID_PACK_MESSAGE);
    AddButton(panel, width / 2 - 40, panel->ClientHeight() - 40, 80, 30, "Close", ID_PACK_CLOSE, "");
    packWindow_ = panel;
    GameDesktop().SetFocus(name);
    // This must follow the setting of packWindow_, because the method returns at once without it,
    // and the labels and buttons have to exist by then.
    FillPackWindow();
}

void CEditorScreen::ClosePackWindow()
{
    if (!packWindow_)
        return;
    GameDesktop().CloseComponent(packWindow_);
    packWindow_ = nullptr;
    // Closing calls off a removal that waited for its second click, so a reopened window asks
    // again.
    removeArmed_ = false;
}

// Brings the window's text and buttons in line with the current level. Reload and MoveLevel call
// it whether or not the window is open, hence the first test.
void CEditorScreen::FillPackWindow()
{
    if (!packWindow_)
        return;
    const int count = PackCount();
    const bool inPack = levelSet_ == kPackSet && levelNumber_ <= count;
    std::string info;
    if (levelSet_ == kMultiPlayerSet && AppFolders().perUser)
        info = "Saving a shipped level keeps your copy, which network games play.";
    else if (levelSet_ != kPackSet)
        info = "The shipped levels stay as they are: saving one adds a copy at the end of a pack.";
    else if (!inPack)
        info = "Pack \"" + pack_ + "\": level " + std::to_string(levelNumber_) + " is new; saving adds it.";
    else
        info = "Pack \"" + pack_ + "\": level " + std::to_string(levelNumber_) + " of " + std::to_string(count) + ".";
    if (auto* label = Find<CLabel>(ID_PACK_INFO))
        label->SetCaption(info);
    // In a pack with 3 levels, level 1 offers Later and Remove, level 2 all three, level 3 Earlier
    // and Remove. Level 4, the new one, offers none, as it has no file yet.
    const std::pair<int, bool> enabled[] = {{ID_PACK_EARLIER, inPack && levelNumber_ > 1},
                                            {ID_PACK_LATER, inPack && levelNumber_ < count},
                                            {ID_PACK_REMOVE, inPack}};
    // Only what can be done to the level shown is offered.
    for (const auto& [id, on] : enabled)
        if (CComponent* button = FindControl(id))
            button->Show(on);
}

void CEditorScreen::SetPackMessage(const std::string& text)
{
    if (auto* label = Find<CLabel>(ID_PACK_MESSAGE))
        label->SetCaption(text);
}

bool CEditorScreen::MakePack(const std::string& typed)
{
    // A copy: the name field is emptied below.
    const std::string name = typed;
    const std::string root = LevelPacksRoot();
    // The name is tested before anything is looked up or made on disk with it.
    if (!IsPackName(name)) {
        SetPackMessage("A pack's name takes letters, digits, spaces, - and _, at most " +
                       std::to_string(kMaxPackName) + ".");
        return false;
    }
    const std::vector<std::string> packs = ListLevelPacks(root);
    if (std::find(packs.begin(), packs.end(), name) != packs.end()) {
        SetPackMessage("There is a pack \"" + name + "\" already.");
        return false;
    }
    if (!CreateLevelPack(root, name)) {
        SetPackMessage("The pack could not be made.");
        return false;
    }
    DebugLog("Level pack \"%s\" made in %s", name.c_str(), root.c_str());
    // Opens the new pack at level 1, which, with no levels there yet, is its new one. The level
    // shown before is dropped by the Reload inside, along with changes that were not saved.
    OpenPack(name, 1);
    if (auto* field = Find<CEdit>(ID_PACK_NAME))
        field->SetCaption("");
    SetPackMessage("Pack \"" + name + "\" made. Draw its first level and save it.");
    return true;
}

bool CEditorScreen::MoveLevel(int step)
{
    // A move that fails, for whatever reason, leaves the number and the window as they were.
    if (levelSet_ != kPackSet || !MoveLevelInPack(PackFolder(), levelNumber_, step))
        return false;
    // The level in the editor, changes and all, moves with its file.
    levelNumber_ += step;
    // The number has changed since Remove named it, so the removal has to be asked for afresh.
    // There is no Reload here, as that would throw away unsaved changes.
    removeArmed_ = false;
    DebugLog("Level moved to %d in pack \"%s\".", levelNumber_, pack_.c_str());
    FillPackWindow();
    SetPackMessage("");
    return true;
}

// Works in two clicks: the first arms it and names the level, the second removes the file. Reload,
// MoveLevel and closing the window disarm it, so the second click concerns the level that was
// named.
bool CEditorScreen::RemoveLevel()
{
    if (levelSet_ != kPackSet || levelNumber_ > PackCount())
        return false;
    if (!removeArmed_) {
        removeArmed_ = true;
        SetPackMessage("Click Remove again to take level " + std::to_string(levelNumber_) +
                       " out of the pack for good.");
        return false;
    }
    if (!RemoveLevelFromPack(PackFolder(), levelNumber_)) {
        SetPackMessage("The level could not be removed.");
        return false;
    }
    DebugLog("Level %d removed from pack \"%s\".", levelNumber_, pack_.c_str());
    const int removed = levelNumber_;
    // Removing level 3 of 3 leaves 2 levels and shows level 2. Removing the last remaining level
    // gives a count of 0, and the inner max keeps the range valid, so the editor shows level 1 as
    // a new one.
    levelNumber_ = std::clamp(levelNumber_, 1, std::max(1, PackCount()));
    Reload();
    SetPackMessage("Level " + std::to_string(removed) + " removed.");
    return true;
}
