#include "screens/InputActivity.h"

void CInputActivity::Start()
{
    idle_ = 0.0f;
    seen_ = false;
    CInputManager& input = CInputManager::Instance();
    mouseX_ = input.MouseX();
    mouseY_ = input.MouseY();
    if (!listening_)
        input.AddListener(this);
    listening_ = true;
}

void CInputActivity::Stop()
{
    if (listening_)
        CInputManager::Instance().RemoveListener(this);
    listening_ = false;
}

bool CInputActivity::OnInputEvent(const InputEvent& event)
{
    switch (event.type) {
    case INPUT_MOUSE: {
        // Reported on every poll as well; only a move counts.
        const CInputManager& input = CInputManager::Instance();
        if (input.MouseX() == mouseX_ && input.MouseY() == mouseY_)
            return false;
        mouseX_ = input.MouseX();
        mouseY_ = input.MouseY();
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
