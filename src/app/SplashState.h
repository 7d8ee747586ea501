#pragma once
// The first screen: the splash picture for five seconds of drawn time, or
// until Escape, then the title screen.

#include "app/GameState.h"

#include <memory>

class CImage;

class CSplashState : public CGameState {
public:
    static constexpr float kShowSeconds = 5.0f;

    CSplashState();
    ~CSplashState() override;

    void OnEnter() override;
    void Draw(CGfxPage* page) override;
    void Update(float seconds) override;
    void Tick() override;

private:
    void Leave();

    float elapsed_ = 0;
    bool drawn_ = false;
    std::unique_ptr<CImage> image_;
};
