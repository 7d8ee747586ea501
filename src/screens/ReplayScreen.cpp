/*
 * Runs a recorded game through a session on the shared local level and checks how it ends. OnEnter
 * prepares the level and builds the session and the driver; Update feeds the driver time until it
 * has finished, and Finish then compares the results and starts the countdown to Leave. Tick reads
 * the keys and changes only the pause, the speed or the moment of leaving. Because the level is
 * shared with local games, OnLeave clears its units and puts its level folder back.
 */
#include "screens/ReplayScreen.h"

#include "app/GameApp.h"
#include "app/GameData.h"
#include "game/Level.h"
#include "graphics/GfxPage.h"
#include "input/InputManager.h"
#include "replay/GameSession.h"
#include "screens/LocalGameScreen.h"
#include "util/DebugLog.h"

#include <cstdio>
#include <sstream>

CReplayScreen::CReplayScreen(SReplay replay, std::string label) : replay_(std::move(replay)), label_(std::move(label))
{
    // Players beyond the four places in names_ are left out, and unused places stay empty.
    for (std::size_t i = 0; i < replay_.players.size() && i < names_.size(); ++i)
        names_[i] = replay_.players[i].name;
}

CReplayScreen::~CReplayScreen() = default;

void CReplayScreen::OnEnter()
{
    CLevel& level = LocalLevel();
    // The folder is noted before PrepareReplayLevel gets the level, so that OnLeave has the
    // earlier one to restore.
    levelFolder_ = level.LevelFolder();
    PrepareReplayLevel(level, replay_);
    session_ = std::make_unique<CGameSession>(level, nullptr);
    driver_ = std::make_unique<CReplayDriver>(replay_, *session_);
    const bool started = session_->Start(replay_.seed);
    DebugLog("Replay started: %d player(s), mode %d, %u ms of play.", static_cast<int>(replay_.players.size()),
             replay_.settings.gameMode, replay_.durationMs);
    // A session that does not start goes straight to the end state: the verdict is logged and the
    // countdown runs as after a played game.
    if (!started)
        Finish();
    else if (CGameApp* app = GetGameApp())
        app->SetMusic(2);
}

void CReplayScreen::OnLeave()
{
    if (CGameApp* app = GetGameApp())
        app->SetMusic(0);
    // The driver was built on *session_, so it goes before the session does.
    driver_.reset();
    session_.reset();
    LocalLevel().ClearUnits();
    LocalLevel().SetLevelFolder(levelFolder_);
    CScreenBase::OnLeave();
}

void CReplayScreen::Finish()
{
    // Keeps the verdict and the countdown from being set a second time.
    if (finished_)
        return;
    finished_ = true;
    endCountdown_ = kEndSeconds;
    session_->Quit();
    const SReplayResult outcome = session_->Result();
    const std::string error = driver_ ? driver_->Error() : std::string();
    // An error from the driver counts as a mismatch even if the results happen to agree.
    matched_ = error.empty() && SameResult(outcome, replay_.result);
    DebugLog("Replay over.");
    if (!error.empty())
        DebugLog("The replay cannot be played: %s.", error.c_str());
    std::istringstream lines(DescribeResult(outcome));
    for (std::string line; std::getline(lines, line);)
        DebugLog("%s", line.c_str());
    DebugLog(matched_ ? "The replay ended as recorded." : "The replay did not end as recorded.");
    // The verdict is the program's exit code only when the program runs to
    // play this replay (the demo and the console's replays go on).
    if (CGameApp* app = GetGameApp(); app && !next_)
        app->SetResultCode(matched_ ? 0 : 1);
}

void CReplayScreen::Leave()
{
    // The change of screen is posted, so Update and Tick may still be called; leaving_ keeps them
    // from asking for it again.
    if (leaving_)
        return;
    leaving_ = true;
    if (next_)
        GameStates().ChangeState(next_());
    else
        QuitProgram();
}

void CReplayScreen::Update(float seconds)
{
    if (leaving_)
        return;
    if (finished_) {
        endCountdown_ -= seconds;
        if (endCountdown_ <= 0.0f)
            Leave();
        return;
    }
    if (paused_)
        return;
    // Real seconds become milliseconds of play: a frame of 0.02 s at speed 4 advances the game by
    // 80 ms.
    driver_->Advance(static_cast<double>(seconds) * 1000.0 * speed_);
    if (driver_->Finished())
        Finish();
}

void CReplayScreen::Tick()
{
    if (leaving_)
        return;
    CInputManager& input = GameInput();
    // Escape before the end skips Finish, so no results are compared and no exit code is set.
    if (EscapePressed()) {
        Leave();
        return;
    }
    if (finished_) {
        // Any of the playback keys ends the wait at the end.
        if (input.WasPressedByCode(input::KEY_SPACE) || input.WasPressedByCode(input::KEY_RETURN))
            Leave();
        return;
    }
    if (input.WasPressedByCode(input::KEY_SPACE) || input.WasPressedByCode(input::KEY_P))
        paused_ = !paused_;
    for (const auto& [code, speed] : {std::pair{input::KEY_1, 1}, std::pair{input::KEY_2, 2}, std::pair{input::KEY_4, 4}})
        if (input.WasPressedByCode(code)) {
            // Choosing a speed also ends a pause, even when it is the speed already set.
            speed_ = speed;
            paused_ = false;
        }
}

void CReplayScreen::Draw(CGfxPage* page)
{
    if (!page)
        return;
    CLevel& level = LocalLevel();
    DrawPlayfield(*page, level, &playfield_);
    DrawPlayerPanels(*page, level, names_, replay_.settings.gameMode);
    CGameData& data = GameData();
    char text[64];
    // The number is drawn before the same buffer is used again for the label; a label too long for
    // the 64 bytes is cut.
    std::snprintf(text, sizeof text, "%d", level.LevelNumber());
    data.arcadeFont.DrawText(*page, 565, 450, "Pat. No.");
    data.arcadeFont.DrawText(*page, 565, 460, text);
    if (finished_)
        std::snprintf(text, sizeof text, "%s over", label_.c_str());
    else if (paused_)
        std::snprintf(text, sizeof text, "%s - paused", label_.c_str());
    else if (speed_ > 1)
        std::snprintf(text, sizeof text, "%s %dx", label_.c_str(), speed_);
    else
        std::snprintf(text, sizeof text, "%s", label_.c_str());
    data.arcadeFont.DrawText(*page, 8, 8, text);
}
