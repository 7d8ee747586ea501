/*
 * Plays a recorded game on the title's behalf and picks which recording that is. FindDemoReplay
 * chooses a replay, the constructor hands it to the replay screen it builds on, and Tick looks for
 * player input before each playback step. Player input and the end of playback both lead back
 * through MakeTitle.
 */
#include "screens/DemoScreen.h"

#include "app/GameApp.h"
#include "app/ReplayFolder.h"
#include "frame/AppPath.h"
#include "frame/UserFolders.h"
#include "screens/TitleScreen.h"
#include "util/DebugLog.h"

namespace {

std::unique_ptr<CGameState> MakeTitle() { return std::make_unique<CTitleScreen>(); }

}  // namespace

bool LevelsStillMatch(const SReplay& replay, std::string& error)
{
    // Found as the game finds them: the player's own copy first.
    return CheckReplayLevels(
        replay, [](const std::string& name) { return FindUserOrAppPath(name); }, error);
}

CDemoScreen::CDemoScreen(SReplay replay) : CReplayScreen(std::move(replay), "Demo")
{
    SetNext(MakeTitle);
}

void CDemoScreen::OnEnter()
{
    CReplayScreen::OnEnter();
    activity_.Start();
    DebugLog("Demo started.");
}

void CDemoScreen::OnLeave()
{
    activity_.Stop();
    CReplayScreen::OnLeave();
}

void CDemoScreen::Tick()
{
    if (back_)
        return;
    // Any input ends the demo, before the playback's own keys see it.
    if (activity_.Seen()) {
        // Later ticks return at the top, so the title is asked for once and the playback stands
        // still.
        back_ = true;
        DebugLog("Demo left.");
        GameStates().ChangeState(MakeTitle());
        return;
    }
    CReplayScreen::Tick();
}

bool FindDemoReplay(SReplay& replay, std::string& which)
{
    std::string error;
    int bestScore = -1;
    for (const SReplayEntry& entry : ListReplays()) {
        SReplay candidate;
        if (!entry.best || !LoadReplay(entry.path, candidate, error))
            continue;
        // The best score starts at -1, so a game with 0 points still counts, and on a tie the
        // earlier entry stays. The level files are compared last, after the cheap tests.
        if (candidate.settings.gameMode != MODE_SINGLE || candidate.result.players.empty() ||
            candidate.result.players[0].score <= bestScore || !LevelsStillMatch(candidate, error))
            continue;
        bestScore = candidate.result.players[0].score;
        replay = std::move(candidate);
        which = entry.path;
    }
    if (bestScore >= 0)
        return true;
    which = MakeAppPath("data\\demo.brr");
    if (LoadReplay(which, replay, error) && LevelsStillMatch(replay, error))
        return true;
    DebugLog("No demo to play: %s", error.c_str());
    return false;
}
