#pragma once
// The level editor: paints maze tiles with the mouse (tile mode) or places
// notes and the players' start points (content mode) on the game's local
// level, and loads and saves the level files the game plays, by number in
// the shipped level sets or in one of the player's own level packs. The
// shipped levels are only read: saving one adds a copy to a pack.

#include "game/LevelEdit.h"
#include "screens/Screen.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CFont;
class CLevel;

class CEditorScreen : public CScreenBase {
public:
    // Where the editor stands, kept over a play-test.
    struct SPlace {
        int tool = 1;
        bool contentMode = false;
        int levelNumber = 1;
        int levelSet = 0;
        std::string pack;
        int music = 0;
        CEditHistory history;
        bool checkShown = false;
        bool saveConfirmed = false;
    };

    // Edits the given level; the game's local level when none is given.
    explicit CEditorScreen(CLevel* level = nullptr);
    // Comes back to where a play-test left: the same level with its changes
    // and their history.
    explicit CEditorScreen(std::shared_ptr<SPlace> place);

    void OnEnter() override;
    void Tick() override;
    void Update(float seconds) override;
    void Draw(CGfxPage* page) override;
    bool OnGuiEvent(const GuiNotification& notification) override;

    // The tile a tool paints over a cell that now holds `current`.
    static int PaintedTile(int tool, int current);
    // The tile the tool shows under the mouse.
    static int PreviewTile(int tool);
    // The tool a right-held cell picks; the tool unchanged for tiles it has none for.
    static int PickedTool(int tile, int tool);
    // The start-point flags after one more right click: none, player 1..4, none.
    static uint32_t NextStartFlags(uint32_t flags);

    // The editing operations on cell (x, y); cells outside the level are ignored.
    void PaintCell(int x, int y);
    void PickToolAt(int x, int y);
    void ToggleNote(int x, int y);
    void CycleStart(int x, int y);

    void NextTool() { tool_ = (tool_ + 1) % 4; }
    void PreviousTool() { tool_ = (tool_ + 3) % 4; }
    void ToggleMode() { contentMode_ = !contentMode_; }
    // The level sets the Set button steps through: the shipped single- and
    // multi-player levels, then the player's packs.
    static constexpr int kSinglePlayerSet = 0;
    static constexpr int kMultiPlayerSet = 1;
    static constexpr int kPackSet = 2;

    // Level steps within 1..99 (in a pack up to one past its last level, a
    // new one); each loads the new level.
    void NextLevel();
    void PreviousLevel();
    // The next set: single-player, multi-player, each of the player's packs.
    void ToggleLevelSet();
    // Edits the player's pack of that name from level n.
    void OpenPack(const std::string& name, int n = 1);
    // False, and "could not save" among the status lines until the next
    // save or load, when the level file could not be written. A level of a
    // pack is saved in its place; a shipped level is never written: it is
    // saved as a copy after the last level of a pack (the one last edited,
    // else the one chosen in the options, else the first, else a new pack
    // "My Levels"), and the editor goes on with that copy.
    bool Save();
    // F2 and the Save button: a level with problems is marked and the
    // editor asks once whether to save it all the same.
    void RequestSave();
    void Reload();

    // Checks the level and shows what it found, on the level and in the
    // side bar, until another level is loaded; the marks follow the changes.
    void Check();
    // F5 and the Test button: the level as it stands is played in a
    // single-player game that comes back here. A level without a start for
    // player 1 or without notes cannot be played; the check shows why.
    void PlayTest();
    const std::vector<SLevelProblem>& Problems() const { return problems_; }
    // The side bar's summary of the problems found, one text per kind.
    std::vector<std::string> ProblemTexts() const;

    // One step back or forward through the changes since the level was
    // loaded (saving keeps them); false when there is none.
    bool Undo();
    bool Redo();

    // Tile mode's left button: a press paints the cell as a click always
    // has; once the mouse goes on to other cells with a track tool, the
    // stroke instead lays a track along the cells it passes, joined to what
    // lies there. A stroke is one step to undo.
    void BeginStroke(int x, int y);
    void ContinueStroke(int x, int y);
    void EndStroke();

    // The side bar is 80 pixels wide and its texts start at x 565; a line
    // may take what is left short of the page edge.
    static constexpr int kStatusX = 565;
    static constexpr int kStatusWidth = 73;
    static constexpr int kStatusLineHeight = 10;

    // The side bar's status lines (mode, level number, level set) as drawn
    // with `font`, one entry per line on screen, 10 pixels apart from y 5.
    std::vector<std::string> StatusLines(CFont& font) const;
    // The font a side-bar button caption is drawn in: the GUI font as on
    // every other button when the caption fits, the small font when not.
    static CFont& CaptionFont(const std::string& caption, int buttonWidth);

    int Tool() const { return tool_; }
    bool ContentMode() const { return contentMode_; }
    int LevelNumber() const { return levelNumber_; }
    int LevelSet() const { return levelSet_; }
    const std::string& Pack() const { return pack_; }

    // The pack window (the Packs button): makes packs and orders the levels
    // of the one being edited.
    void OpenPackWindow();
    void ClosePackWindow();
    // Makes a pack of the name and edits its (new) level 1; false, with the
    // reason in the pack window, when the name cannot be used.
    bool MakePack(const std::string& name);
    // The level shown moves one place earlier (-1) or later (+1) in its pack.
    bool MoveLevel(int step);
    // Removes the level shown from its pack.
    bool RemoveLevel();

private:
    CLevel& Level() const;
    // The status texts before wrapping.
    std::vector<std::string> StatusTexts() const;
    bool InLevel(int x, int y) const;
    // The folder of the pack being edited, "" on a shipped set.
    std::string PackFolder() const;
    // How many levels the pack being edited holds.
    int PackCount() const;
    // The pack a shipped level's copy goes to; made when there is none.
    std::string PackForCopies();
    void FillPackWindow();
    void SetPackMessage(const std::string& text);

    CLevel* level_ = nullptr;
    int tool_ = 1;
    bool contentMode_ = false;
    int levelNumber_ = 1;
    int levelSet_ = 0;
    bool saveFailed_ = false;
    CEditHistory history_;
    bool stroke_ = false;
    bool dragged_ = false;
    int strokeX_ = 0;
    int strokeY_ = 0;

    void AskToSave();
    void CloseQuestion(bool save);

    bool checkShown_ = false;
    std::vector<SLevelProblem> problems_;
    // The question whether to save a level with problems; once answered yes
    // it is not asked again for this level.
    CComponent* question_ = nullptr;
    bool saveConfirmed_ = false;
    std::shared_ptr<SPlace> resume_;

    std::string pack_;
    // What the last save did with a shipped level, shown in the side bar.
    std::string savedAs_;
    CComponent* packWindow_ = nullptr;
    // Remove asks to be clicked twice.
    bool removeArmed_ = false;
};
