#pragma once
// The game's application: fills in the frame's Init, Exit, FrameUpdate, Draw
// and Tick, owns the game's context (the data, the desktop, the stack of
// screens ...) and picks the music.

#include "app/GameContext.h"
#include "app/GameData.h"
#include "app/GameState.h"
#include "frame/KestrelApp.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CGuiListener;
class CImage;

class CGameApp : public CKestrelApp {
public:
    CGameApp();
    ~CGameApp() override;

    // Level of the effects mix in hundredths of a decibel (see Init).
    static constexpr int kEffectsMixLevel = -800;

    bool Init() override;
    void Exit() override;
    void Shutdown() override;
    void FrameUpdate(float seconds) override;
    void Draw(CGfxPage* page) override;
    void Tick() override;

    // 0 none, 1 title music, 2 in-game music; the current one is left alone.
    void SetMusic(int music);

    CGameStateManager& States() { return context_.States(); }
    CGameContext& Context() { return context_; }

    // Seeds the random generator with this instead of the tick count.
    void SetRandomSeed(uint32_t seed) { seed_ = seed; }

    // The screen the program opens with in place of the splash (a replay).
    using MakeScreen = std::function<std::unique_ptr<CGameState>()>;
    void SetFirstScreen(MakeScreen make) { firstScreen_ = std::move(make); }
    // What the program's exit code should be when it ends normally (a
    // replay's verdict); 0 unless a screen says otherwise.
    void SetResultCode(int code) { resultCode_ = code; }
    int ResultCode() const { return resultCode_; }

protected:
    bool OnAppEvent(const CEvent& event) override;

private:
    void LoadResources();

    // The screens and what they share; made with the application on the
    // frame's input layer.
    CGameContext context_;
    std::optional<uint32_t> seed_;
    MakeScreen firstScreen_;
    int resultCode_ = 0;
    // Hands the desktop's notifications to the top screen.
    std::unique_ptr<CGuiListener> guiListener_;
    // The desktop's 2 x 2 frame pieces cut from the GUI image.
    std::vector<std::unique_ptr<CImage>> framePieces_;
};

// The application object, when it is a game.
CGameApp* GetGameApp();
