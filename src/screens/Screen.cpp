/*
 * Gives the screens their common helpers: access to the shared level, ways to change screen or
 * quit, and the building of controls. A screen calls BuildContainer first, since AddTitle and
 * AddMainMenuButton add to container_ without testing it. The desktop owns the container and what
 * is in it, while the screen keeps bare pointers that OnLeave makes invalid by closing the
 * controls.
 */
#include "screens/Screen.h"

#include "app/GameApp.h"
#include "app/GameContext.h"
#include "app/GameData.h"
#include "frame/KestrelApp.h"
#include "game/Level.h"
#include "graphics/GfxPage.h"
#include "gui/Desktop.h"
#include "gui/Widgets.h"
#include "input/InputManager.h"
#include "screens/TitleScreen.h"

CLevel& LocalLevel() { return GameContext().LocalLevel(); }

const char* TeamName(int team)
{
    static const char* const kNames[4] = {"Team Red", "Team Blue", "Team Yellow", "Team Green"};
    return team >= 0 && team < 4 ? kNames[team] : "";
}

bool EarnsHighScore(int score)
{
    // Only a position above 0 is a place in the table.
    return GameData().scores.Position(score) > 0;
}

void BackToMainMenu()
{
    GameStates().ChangeState(std::make_unique<CTitleScreen>());
}

void BackToMainMenu(const std::string& message)
{
    // The message is set before the title is handed over, because the title reads it in its
    // OnEnter.
    auto title = std::make_unique<CTitleScreen>();
    title->SetLandingMessage(message);
    GameStates().ChangeState(std::move(title));
}

bool EscapePressed()
{
    return GameInput().WasPressedByCode(KEY_ESCAPE);
}

void QuitProgram()
{
    if (CKestrelApp* app = CKestrelApp::Instance())
        app->RequestQuit();
}

void CScreenBase::OnLeave()
{
    GameDesktop().CloseChildren();
    // The container has just been closed; a null pointer makes a late AddTip do nothing.
    container_ = nullptr;
}

void CScreenBase::Draw(CGfxPage* page)
{
    if (page && GameData().background)
        page->PutBackdrop(*GameData().background);
}

CScreen* CScreenBase::BuildContainer()
{
    auto screen = std::make_unique<CScreen>(0, 0, 640, 480, 1);
    // The bare pointer is taken before the move, after which `screen` is empty.
    container_ = screen.get();
    GameDesktop().AddChild(std::move(screen));
    return container_;
}

void CScreenBase::AddTip(CComponent* target, const std::string& tip)
{
    // Before BuildContainer has run a tip is dropped silently, and the control works without it.
    if (!container_ || !target || tip.empty())
        return;
    auto* hottip = container_->Add(std::make_unique<CHottip>(0, 0, 10, 10, "", 0));
    hottip->SetFont(&GameData().guiFont);
    hottip->AttachTo(target, tip);
}

CButton* CScreenBase::AddButton(CComponent* parent, int x, int y, int w, int h, const std::string& caption, int id,
                                const std::string& tip)
{
    auto* button = parent->Add(std::make_unique<CButton>(x, y, w, h, caption, id));
    button->SetFont(&GameData().guiFont);
    button->SetTextAlignment(TA_HCENTER | TA_VCENTER);
    // The tip goes into the container even when the button sits in an inner panel such as the
    // title's message box.
    AddTip(button, tip);
    return button;
}

CLabel* CScreenBase::AddLabel(CComponent* parent, int x, int y, int w, int h, const std::string& caption,
                              unsigned alignment, CFont* font, int id)
{
    auto* label = parent->Add(std::make_unique<CLabel>(x, y, w, h, caption, alignment, id));
    label->SetFont(font);
    return label;
}

void CScreenBase::AddTitle(const std::string& caption)
{
    AddLabel(container_, 80, 20, 480, 30, caption, TA_HCENTER | TA_VCENTER, &GameData().titleFont);
}

void CScreenBase::AddMainMenuButton(int id)
{
    AddButton(container_, 470, 440, 160, 30, "Main Menu", id, "Back to Main Menu");
}

CComponent* CScreenBase::FindControl(int id) const
{
    // The search starts at the desktop, not at container_, so ids should differ across all
    // controls that are open together.
    return GameDesktop().FindById(id);
}
