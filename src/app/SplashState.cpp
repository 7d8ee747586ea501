/*
 * Shows one picture and then hands over to the title screen: drawing arms a flag, updates count
 * time only once it is set, and time or Escape ends the state.
 */
#include "app/SplashState.h"

#include "app/GameApp.h"
#include "frame/AppPath.h"
#include "graphics/GfxPage.h"
#include "graphics/Image.h"
#include "input/InputManager.h"
#include "screens/TitleScreen.h"

CSplashState::CSplashState() = default;
CSplashState::~CSplashState() = default;

void CSplashState::OnEnter()
{
    elapsed_ = 0;
    image_ = std::make_unique<CImage>();
    image_->Load(MakeAppPath("images\\splash.vez"));
}

void CSplashState::Draw(CGfxPage* page)
{
    if (page && image_)
        image_->PutImage(*page, 0, 0);
    // Set even without a page or picture, so a missing image cannot stop the clock.
    drawn_ = true;
}

void CSplashState::Update(float seconds)
{
    // Only time the player could see the picture counts.
    if (!drawn_)
        return;
    elapsed_ += seconds;
    if (elapsed_ >= kShowSeconds)
        Leave();
}

void CSplashState::Tick()
{
    if (GameInput().WasPressedByCode(KEY_ESCAPE))
        Leave();
}

void CSplashState::Leave()
{
    GameStates().ChangeState(std::make_unique<CTitleScreen>());
}
