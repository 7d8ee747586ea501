#pragma once
// The level editor: paints maze tiles with the mouse (tile mode) or places
// notes and the players' start points (content mode) on the game's local
// level, and loads and saves the level files the game plays, by number in
// either level set.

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
    // Level steps within 1..99; each loads the new level.
    void NextLevel();
    void PreviousLevel();
    void ToggleLevelSet();
    // False, and "could not save" among the status lines until the next
    // save or load, when the level file could not be written.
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

private:
    CLevel& Level() const;
    // The status texts before wrapping.
    std::vector<std::string> StatusTexts() const;
    bool InLevel(int x, int y) const;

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
};
