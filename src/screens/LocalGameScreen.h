#pragma once
// A single-player or hot-seat game on this machine: runs the local level,
// starts and advances levels, counts down after game over and leads to the
// high-score entry, the round results or back to the menu. Draws the
// playfield, its units and the player panels on the side bar.

#include "screens/PlayfieldCache.h"
#include "screens/Screen.h"

#include <array>
#include <functional>
#include <memory>
#include <string>

class CGameSession;
class CLevel;
class CReplayRecorder;
struct SAnimState;

// What every playfield screen stands on: the background picture and the
// set's side bar repeated down the strip right of the playfield.
void DrawBackdrop(CGfxPage& page);
// The same, only inside the page rectangle [left, right] x [top, bottom].
void DrawBackdrop(CGfxPage& page, int left, int top, int right, int bottom);
// The frame the animation state is at, drawn at (x, y); nothing without one.
void DrawAnimFrame(CGfxPage& page, const SAnimState& state, int x, int y);
// The playfield with its notes, stars and units and the side bar; shared by
// the game screens. The still part comes from the screen's cache when it
// has one.
void DrawPlayfield(CGfxPage& page, CLevel& level, CPlayfieldCache* still = nullptr);
// The panel of every taking-part player; names by the record's index.
void DrawPlayerPanels(CGfxPage& page, CLevel& level, const std::array<std::string, 4>& names, int gameMode);
// A player's name at the top of its side-bar panel (at y). Names come from the
// players, and over the network from other machines, so a long one takes the
// small font and, if still too wide, only what fits on one line: it never
// runs off the page.
void DrawPanelName(CGfxPage& page, const std::string& name, int y);

// The players' records and the settings of a single-player game on the level.
void SetUpSinglePlayerGame(CLevel& level);

class CLocalGameScreen : public CScreenBase {
public:
    static constexpr float kGameOverSeconds = 5.0f;

    explicit CLocalGameScreen(int gameMode);
    ~CLocalGameScreen() override;

    void OnEnter() override;
    void OnLeave() override;
    void Draw(CGfxPage* page) override;
    void Update(float seconds) override;
    void Tick() override;

    // A play-test: level n is played as the level stands, and when its round
    // ends (all notes taken, the game lost) or on Escape the screen `back`
    // makes takes over; no next level, no high score.
    using MakeScreen = std::function<std::unique_ptr<CGameState>()>;
    void PlayTest(int n, MakeScreen back);

    void SetPlayerName(int index, const std::string& name);
    int LevelNumber() const { return levelNumber_; }
    bool IsGameOver() const { return gameOver_; }

private:
    // Back to the menu; a message tells the player why they were dropped there.
    void Leave(const std::string& message = {});
    static std::string NotStartedText(int n);
    // The level the session moved to, or why it could not.
    void ReportLevel(int wanted);
    // The game's replay goes to the player's replay folder, once; `best`
    // keeps it for good.
    void KeepRecording(bool best);

    int levelNumber_ = 1;
    int gameMode_;
    bool gameOver_ = false;
    // A switch away has been asked for; the round stands still until then.
    bool leaving_ = false;
    float countdown_ = 0.0f;
    std::array<std::string, 4> names_;
    MakeScreen back_;
    CPlayfieldCache playfield_;
    // Every game is recorded (a play-test is not); the session runs the
    // rules, the screen only shows them.
    std::unique_ptr<CReplayRecorder> recorder_;
    std::unique_ptr<CGameSession> session_;
    bool recordingKept_ = false;
    // Frame time in whole milliseconds: the rules get what a replay can
    // store in a byte or two, and the sum never drifts from the clock.
    double frameSeconds_ = 0.0;
    long long frameMsGiven_ = 0;
};
