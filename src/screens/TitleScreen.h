#pragma once
// The title and main menu: the title words slide in, the six monsters show
// their points, the high-score table scrolls past, and eight picture buttons
// lead to the rest of the game.

#include "graphics/Animation.h"
#include "screens/InputActivity.h"
#include "screens/Motion.h"
#include "screens/Screen.h"

#include <array>
#include <string>

class CTitleScreen : public CScreenBase {
public:
    static constexpr int kMonsters = 6;
    static constexpr float kTickerStepSeconds = 3.0f;
    static constexpr int kTickerStep = 320;
    static constexpr int kTickerWrap = 4159;

    // Attract mode: after this long without a key, click or mouse move on
    // the title, a recorded game plays as a demo.
    static constexpr float kDemoIdleSeconds = 30.0f;

    CTitleScreen();

    void OnEnter() override;
    void OnLeave() override;
    void Draw(CGfxPage* page) override;
    void Update(float seconds) override;
    void Tick() override;
    bool OnGuiEvent(const GuiNotification& notification) override;

    // Why the player was dropped here; shown over the menu from OnEnter until
    // OK, Enter or Escape dismisses it or kLandingSeconds pass.
    static constexpr float kLandingSeconds = 5.0f;
    void SetLandingMessage(const std::string& message) { landing_ = message; }
    bool ShowsLandingMessage() const { return landingPanel_ != nullptr; }

    // Where the strip and the title words stand now (for the checks).
    int TickerStepOffset() const { return tickerOffset_; }
    float TitleWord1() const { return word1X_; }
    float TitleWord2() const { return word2X_; }

    float IdleSeconds() const { return activity_.IdleSeconds(); }

private:
    void DismissLandingMessage();
    // Plays the player's best game, or the one shipped with the game, as a
    // demo; false when there is none that plays.
    bool StartDemo();

    CInputActivity activity_{true};
    bool demoStarted_ = false;

    std::string landing_;
    CComponent* landingPanel_ = nullptr;
    float landingLeft_ = 0.0f;
    CSineEaseOut word1_{-590.0f, 50.0f, 1.0f};
    CSineEaseOut word2_{798.0f, 158.0f, 1.0f};
    CSineWave tickerWave_{10.0f, 0.0f, 150.0f};
    CCosineEaseInOut tickerSlide_{0.0f, 320.0f, 3.0f, true};
    float tickerTimer_ = 0.0f;
    int tickerOffset_ = 0;
    float word1X_ = -590.0f;
    float word2X_ = 798.0f;
    float waveY_ = 0.0f;
    float slideX_ = 0.0f;
    std::array<CAnimationPlayer, kMonsters> monsters_{};
};
