/*
 * Runs a local game through a CGameSession and draws it, along with playfield and panel drawing
 * that other screens share. OnEnter creates the session and starts a level; Update feeds it input
 * and frame time, Tick advances the rules and acts on their result, and Draw shows the level as it
 * stands. The end of a game sets gameOver_, and Update then counts down before switching screens.
 * leaving_ marks a requested switch and stops both Update and Tick. KeepRecording must run while
 * the session still exists, and a back_ that is set turns the run into a play-test.
 */
#include "screens/LocalGameScreen.h"

#include "app/GameApp.h"
#include "app/GameData.h"
#include "app/ReplayFolder.h"
#include "game/Level.h"
#include "game/Random.h"
#include "game/Unit.h"
#include "graphics/GfxPage.h"
#include "input/InputManager.h"
#include "replay/GameSession.h"
#include "screens/HighScoreEntryScreen.h"
#include "screens/PlayfieldCache.h"
#include "screens/ResultsScreen.h"
#include "sound/MusicPlayer.h"
#include "util/DebugLog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kPanelX = 565;

// Falls back to 80, the width of the strip from x = 560 to 639, when the set has no usable bar
// picture.
int SideBarWidth()
{
    CImage* bar = GameData().FindImage("SideBar");
    return bar && bar->GetWidth() > 0 ? bar->GetWidth() : 80;
}

}  // namespace

namespace {

// The set's side bar repeated down the strip right of the playfield, only
// inside the page rectangle [left, right] x [top, bottom].
void DrawSideBar(CGfxPage& page, int left, int top, int right, int bottom)
{
    // A cell whose right edge is 559 gets left = 560 here, so left > right and the function ends
    // below.
    left = std::max(left, 560);
    top = std::max(top, 0);
    right = std::min(right, 639);
    bottom = std::min(bottom, 479);
    // Most calls are for a cell of the playfield, which the bar never
    // reaches: no need to look the picture up for them.
    if (left > right || top > bottom)
        return;
    CImage* bar = GameData().FindImage("SideBar");
    if (!bar || bar->GetWidth() <= 0 || bar->GetHeight() <= 0)
        return;
    // Tiling starts at the strip's corner whatever the rectangle, so a partial redraw lines up
    // with the full one; the clip confines it to the part asked for.
    page.SetClip(left, top, right, bottom);
    for (int y = 0; y < 480; y += bar->GetHeight())
        for (int x = 560; x < 640; x += bar->GetWidth())
            bar->PutImage(page, x, y, PUT_AUTO);
    page.SetClip(-1, -1, -1, -1);
}

}  // namespace

void DrawBackdrop(CGfxPage& page)
{
    CGameData& data = GameData();
    if (data.background)
        data.background->PutImage(page, 0, 0, PUT_AUTO);
    DrawSideBar(page, 560, 0, 639, 479);
}

void DrawBackdrop(CGfxPage& page, int left, int top, int right, int bottom)
{
    CGameData& data = GameData();
    page.SetClip(left, top, right, bottom);
    if (data.background)
        data.background->PutImage(page, 0, 0, PUT_AUTO);
    DrawSideBar(page, left, top, right, bottom);
    // DrawSideBar resets the clip just when it draws, so a rectangle left of the bar needs this
    // reset.
    page.SetClip(-1, -1, -1, -1);
}

void DrawAnimFrame(CGfxPage& page, const SAnimState& state, int x, int y)
{
    if (!state.animation)
        return;
    if (CImage* image = state.animation->GetImage(static_cast<size_t>(state.frame)))
        image->PutImage(page, x, y, PUT_AUTO);
}

void DrawPlayfield(CGfxPage& page, CLevel& level, CPlayfieldCache* still)
{
    if (still)
        still->Draw(page, level);
    else
        DrawStillLayer(page, level);

    // Units never spill over the side bar.
    page.SetClip(0, 0, 639 - SideBarWidth(), 479);
    for (const auto& unit : level.Units())
        if (unit->IsVisible())
            DrawAnimFrame(page, unit->Anim(), static_cast<int>(unit->m_x), static_cast<int>(unit->m_y));
    page.SetClip(-1, -1, -1, -1);
}

void DrawPanelName(CGfxPage& page, const std::string& name, int y)
{
    const int width = 640 - kPanelX - 2;
    CFont& arcade = GameData().arcadeFont;
    if (arcade.GetTextWidth(name.c_str()) <= width) {
        arcade.DrawText(page, kPanelX, y, name);
        return;
    }
    // Too long even in the small font: cut with an ellipsis inside the side bar.
    CFont& small = GameData().SmallFont();
    small.DrawText(page, kPanelX, y, small.FitText(name, width));
}

void DrawPlayerPanels(CGfxPage& page, CLevel& level, const std::array<std::string, 4>& names, int gameMode)
{
    CFont& font = GameData().arcadeFont;
    char text[32];
    for (int i = 0; i < level.PlayersInUse(); ++i) {
        const SPlayerRecord& record = level.m_players[i];
        const int y = 5 + 100 * i;
        const int index = record.clientNumber;
        // The name belongs to the client number, not the panel position; a number outside 0 to 3
        // gives an empty name.
        DrawPanelName(page, index >= 0 && index < 4 ? names[static_cast<size_t>(index)] : std::string(), y);
        font.DrawText(page, kPanelX, y + 20, "Score:");
        std::snprintf(text, sizeof text, " %06d", record.score);
        font.DrawText(page, kPanelX, y + 30, text);
        // next closes the gap when lives are not shown: Frags starts at y + 40 in MODE_LAST_HORN
        // and at y + 60 in the other modes that show it.
        int next = y + 40;
        if (gameMode != MODE_LAST_HORN) {
            font.DrawText(page, kPanelX, next, "Lives:");
            std::snprintf(text, sizeof text, " %d", record.lives);
            font.DrawText(page, kPanelX, next + 10, text);
            next += 20;
        }
        if (gameMode != MODE_SINGLE) {
            font.DrawText(page, kPanelX, next, "Frags:");
            std::snprintf(text, sizeof text, " %d", record.frags);
            font.DrawText(page, kPanelX, next + 10, text);
        }
    }
}

void SetUpSinglePlayerGame(CLevel& level)
{
    level.m_players[0].score = 0;
    level.m_players[0].lives = 3;
    // The panel finds player 1's name through the record.
    level.m_players[0].clientNumber = 0;
    level.m_settings.players = 1;
    level.m_settings.gameMode = MODE_SINGLE;
    level.m_settings.friendlyFire = true;
    level.m_settings.monsters = true;
    // Limits left over from a hot-seat round would end a single game.
    level.m_settings.fragLimit = 0;
    level.m_settings.timeLimit = 0;
}

CLocalGameScreen::CLocalGameScreen(int gameMode) : gameMode_(gameMode)
{
    // A single player has no name field; the panel shows the player's own.
    names_[0] = GameData().config.userName;
}

void CLocalGameScreen::SetPlayerName(int index, const std::string& name)
{
    if (index >= 0 && index < 4)
        names_[static_cast<size_t>(index)] = name;
}

// Call it before OnEnter, which looks at back_ to choose between a play-test and a recorded game.
void CLocalGameScreen::PlayTest(int n, MakeScreen back)
{
    levelNumber_ = n;
    back_ = std::move(back);
}

void CLocalGameScreen::OnEnter()
{
    CLevel& level = LocalLevel();
    level.m_settings.gameMode = gameMode_;
    if (back_) {
        // Without a recorder KeepRecording returns at once, so a play-test leaves no replay.
        session_ = std::make_unique<CGameSession>(level, nullptr);
        const bool started = session_->StartAsIs(levelNumber_);
        DebugLog(started ? "Play-test of level %d started." : "Play-test of level %d could not start.", levelNumber_);
        if (!started)
            Leave();
        else if (CGameApp* app = GetGameApp())
            app->SetMusic(2);
        return;
    }
    recorder_ = std::make_unique<CReplayRecorder>();
    session_ = std::make_unique<CGameSession>(level, recorder_.get());
    // Each game has a seed of its own, drawn from the program's run: the
    // replay needs nothing of what came before the game.
    const bool started = session_->Start(RulesRandom().Next());
    for (int i = 0; i < 4; ++i)
        session_->SetPlayerName(i, names_[static_cast<size_t>(i)]);
    ReportLevel(1);
    if (started) {
        if (CGameApp* app = GetGameApp())
            app->SetMusic(2);
    } else {
        KeepRecording(false);
        Leave(NotStartedText(1));
    }
}

// Defined here because the header just forward-declares CReplayRecorder and CGameSession, and
// unique_ptr needs the complete types to delete them.
CLocalGameScreen::~CLocalGameScreen() = default;

void CLocalGameScreen::OnLeave()
{
    // The selection goes too, so the title brings its own music back.
    if (CGameApp* app = GetGameApp())
        app->SetMusic(0);
    else
        GameMusic().Stop();
    // Left in the middle (Escape, the window closed): the game so far.
    KeepRecording(false);
    session_.reset();
    CLevel& level = LocalLevel();
    level.ClearUnits();
    CScreenBase::OnLeave();
}

// wanted is used for the failure text alone; levelNumber_ comes from the level itself, so the
// panel shows where the session really is.
void CLocalGameScreen::ReportLevel(int wanted)
{
    levelNumber_ = LocalLevel().LevelNumber();
    if (session_ && session_->IsOver() && session_->End() == EReplayEnd::NoLevel)
        DebugLog("%s", NotStartedText(wanted).c_str());
    else
        DebugLog("Level %d started.", levelNumber_);
}

void CLocalGameScreen::KeepRecording(bool best)
{
    // Tick or OnEnter may have stored the replay already; the flag makes the later call from
    // OnLeave a no-op, so a game kept as best is not stored again as an ordinary one.
    if (!recorder_ || !session_ || recordingKept_)
        return;
    recordingKept_ = true;
    // A game broken off is ended first, so that the description is of a finished session.
    if (!session_->IsOver())
        session_->Quit();
    SReplay replay = session_->Describe();
    replay.setName = GameData().config.setName;
    replay.steps = recorder_->Finish();
    KeepReplay(replay, best);
}

void CLocalGameScreen::Update(float seconds)
{
    if (leaving_)
        return;
    if (!gameOver_) {
        frameSeconds_ += static_cast<double>(seconds);
        // The running total is rounded, not each frame, so errors do not add up. Three frames of
        // 1/60 s give totals of 17, 33 and 50 ms, and the session gets 17, 16 and 17.
        const long long total = std::llround(frameSeconds_ * 1000.0);
        const int ms = static_cast<int>(total - frameMsGiven_);
        frameMsGiven_ = total;
        session_->SampleLiveInput();
        session_->Frame(ms);
        return;
    }
    countdown_ -= seconds;
    if (countdown_ > 0.0f)
        return;
    countdown_ = 0.0f;
    // One switch only, even when frames follow before it is carried out.
    leaving_ = true;
    if (back_)
        Leave();
    else if (EarnsHighScore(LocalLevel().m_players[0].score))
        GameStates().ChangeState(std::make_unique<CHighScoreEntryScreen>());
    else
        BackToMainMenu();
}

void CLocalGameScreen::Tick()
{
    if (gameOver_ || leaving_ || !session_)
        return;
    CLevel& level = LocalLevel();
    // Read before the session ticks, since completing a level may move the level number on; the
    // messages below name current + 1.
    const int current = level.LevelNumber();
    const ELevelTick result = session_->Tick();
    if (result == ELevelTick::GameOver) {
        gameOver_ = true;
        countdown_ = kGameOverSeconds;
        DebugLog("Game over with score %d.", level.m_players[0].score);
        // A game whose score will go into the table is a best game.
        KeepRecording(gameMode_ == MODE_SINGLE ? EarnsHighScore(level.m_players[0].score) : false);
        return;
    }
    if (result == ELevelTick::LevelComplete && back_) {
        Leave();
        return;
    }
    if (result == ELevelTick::LevelComplete) {
        // The session has tried to go on to the next level by now: if it is over, none could be
        // started and the game ends with a message.
        ReportLevel(current + 1);
        if (session_->IsOver()) {
            KeepRecording(false);
            Leave(NotStartedText(current + 1));
        }
        return;
    }
    // A single game does not end on MatchOver and falls through to the keys below.
    if (result == ELevelTick::MatchOver && gameMode_ != MODE_SINGLE) {
        auto results = std::make_unique<CResultsScreen>(level.m_settings, level.m_players, names_);
        bool best = false;
        for (int i = 0; i < level.PlayersInUse(); ++i) {
            const int index = level.m_players[i].clientNumber;
            // Insert stands left of ||, so each player's score is entered even after best has
            // become true; the other order would skip the rest.
            best = GameData().scores.Insert(level.m_players[i].score,
                                            index >= 0 && index < 4 ? names_[static_cast<size_t>(index)]
                                                                    : std::string()) ||
                   best;
        }
        // Must come before the switch, because OnLeave would otherwise store the game with best =
        // false.
        KeepRecording(best);
        GameStates().ChangeState(std::move(results));
        leaving_ = true;
        return;
    }
    // Skipping is closed to play-tests and otherwise follows the same steps as a completed level,
    // including the end when no next one starts.
    if (!back_ && GameInput().WasPressedByCode(input::KEY_N)) {
        session_->Skip();
        ReportLevel(current + 1);
        if (session_->IsOver()) {
            KeepRecording(false);
            Leave(NotStartedText(current + 1));
        }
    } else if (EscapePressed()) {
        Leave();
    }
}

void CLocalGameScreen::Draw(CGfxPage* page)
{
    if (!page)
        return;
    CLevel& level = LocalLevel();
    DrawPlayfield(*page, level, &playfield_);
    CGameData& data = GameData();
    if (gameOver_ && data.gameOver) {
        // Centred over the playfield, not the page: a picture 200 wide beside an 80 wide bar
        // starts at (640 - 200 - 80) / 2 = 180.
        const int x = (640 - data.gameOver->GetWidth() - SideBarWidth()) / 2;
        const int y = (480 - data.gameOver->GetHeight()) / 2;
        data.gameOver->PutImage(*page, x, y, PUT_AUTO);
    }
    DrawPlayerPanels(*page, level, names_, gameMode_);
    char number[16];
    std::snprintf(number, sizeof number, "%d", levelNumber_);
    data.arcadeFont.DrawText(*page, kPanelX, 450, "Pat. No.");
    data.arcadeFont.DrawText(*page, kPanelX, 460, number);
}

void CLocalGameScreen::Leave(const std::string& message)
{
    leaving_ = true;
    // A play-test goes back to the screen that back_ makes, and the message is dropped.
    if (back_) {
        DebugLog("Play-test over.");
        GameStates().ChangeState(back_());
        return;
    }
    BackToMainMenu(message);
}

std::string CLocalGameScreen::NotStartedText(int n)
{
    return "Level " + std::to_string(n) + " could not be started.";
}
