/*
 * Registers itself with the game's input layer and lets each event that counts put the idle time
 * back to 0 and mark input as seen, while returning false for every event.
 */
#include "screens/InputActivity.h"

#include "app/GameContext.h"

void CInputActivity::Start()
{
    idle_ = 0.0f;
    seen_ = false;
    // When GameInput() gives a different object than before, the old one must be left while input_
    // still points to it.
    if (listening_ && input_ != &GameInput())
        Stop();
    input_ = &GameInput();
    mouseX_ = input_->MouseX();
    mouseY_ = input_->MouseY();
    if (!listening_)
        input_->AddListener(this);
    listening_ = true;
}

void CInputActivity::Stop()
{
    if (listening_)
        input_->RemoveListener(this);
    listening_ = false;
}

bool CInputActivity::OnInputEvent(const InputEvent& event)
{
    switch (event.type) {
    case INPUT_MOUSE: {
        // Reported on every poll as well; only a move counts.
        if (input_->MouseX() == mouseX_ && input_->MouseY() == mouseY_)
            return false;
        mouseX_ = input_->MouseX();
        mouseY_ = input_->MouseY();
        if (!movesCount_)
            return false;
        break;
    }
    case INPUT_INDEX_DOWN:
    case INPUT_KEY_DOWN:
    case INPUT_CHAR:
    case INPUT_WHEEL_UP:
    case INPUT_WHEEL_DOWN:
        break;
    default:
        return false;
    }
    idle_ = 0.0f;
    seen_ = true;
    return false;
}
