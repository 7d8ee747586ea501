#pragma once
// Plays a recorded game again on the local playfield at the pace it was
// played: Space or P pauses, 1, 2 and 4 set the speed, Escape leaves. At the
// end it says whether the game came out as recorded and, after a few seconds
// or a key, goes on to the next screen (by default the program ends, as
// `brassy --replay FILE` wants).

#include "replay/Replay.h"
#include "screens/PlayfieldCache.h"
#include "screens/Screen.h"

#include <array>
#include <functional>
#include <memory>
#include <string>

class CGameSession;
class CReplayDriver;

class CReplayScreen : public CScreenBase {
public:
    static constexpr float kEndSeconds = 5.0f;

    // `label` is shown at the top left ("Replay").
    CReplayScreen(SReplay replay, std::string label);
    ~CReplayScreen() override;

    using MakeScreen = std::function<std::unique_ptr<CGameState>()>;
    // The screen after the end or Escape; without one the program ends.
    void SetNext(MakeScreen next) { next_ = std::move(next); }

    void OnEnter() override;
    void OnLeave() override;
    void Draw(CGfxPage* page) override;
    void Update(float seconds) override;
    void Tick() override;

    int Speed() const { return speed_; }
    bool IsPaused() const { return paused_; }
    bool IsFinished() const { return finished_; }
    // The re-played game ended as the file recorded it.
    bool Matched() const { return matched_; }

private:
    void Finish();
    void Leave();

    SReplay replay_;
    std::string label_;
    MakeScreen next_;
    std::array<std::string, 4> names_;
    std::unique_ptr<CGameSession> session_;
    std::unique_ptr<CReplayDriver> driver_;
    int speed_ = 1;
    bool paused_ = false;
    bool finished_ = false;
    bool matched_ = false;
    bool leaving_ = false;
    float endCountdown_ = 0.0f;
    CPlayfieldCache playfield_;
    // The playfield's level pack before the replay, given back after it.
    std::string levelFolder_;
};
