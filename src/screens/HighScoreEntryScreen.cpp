/*
 * Builds the name form on entry, then waits for one of two exits: a confirmed name goes into the
 * score table and on to the online replay, while Escape goes straight back to the main menu. Both
 * exits test and set done_, so whichever comes first wins and the other does nothing.
 */
#include "screens/HighScoreEntryScreen.h"

#include "app/GameApp.h"
#include "app/GameData.h"
#include "game/Level.h"
#include "gui/Desktop.h"
#include "gui/Widgets.h"
#include "online/OnlineScores.h"
#include "util/DebugLog.h"

void CHighScoreEntryScreen::OnEnter()
{
    CGameData& data = GameData();
    BuildContainer();
    AddButton(container_, 470, 440, 160, 30, "OK", 2, "");
    AddLabel(container_, 20, 45, 600, 20, "Congratulations! You got a new highscore!", TA_HCENTER | TA_VCENTER,
             &data.guiFont);
    AddLabel(container_, 120, 75, 120, 20, "Your Name:", TA_VCENTER, &data.guiFont);
    auto* name = container_->Add(std::make_unique<CEdit>(240, 75, 160, 20, ES_ENTERNOTIFY, 3));
    name->SetFont(&data.guiFont);
    name->SetTextAlignment(13);
    name->SetMaxLength(kMaxNameLength);
    name->SetCaption(data.config.userName);
    // Ready to type: the name is selected, so typing replaces it and Enter
    // keeps it.
    GameDesktop().SetFocus(name);
    name->SetSelection(0, static_cast<int>(name->GetCaption().size()));
}

void CHighScoreEntryScreen::Commit()
{
    // OK and Enter may both arrive before the switch is carried out.
    if (done_)
        return;
    done_ = true;
    auto* field = Find<CEdit>(3);
    // Without the field the score is still entered, under an empty name.
    const std::string name = field ? field->GetCaption() : std::string();
    const int score = LocalLevel().m_players[0].score;
    GameData().scores.Insert(score, name);
    DebugLog("High score %d entered for %s.", score, name.c_str());
    online::NameBestReplay(name, score);
    BackToMainMenu();
}

void CHighScoreEntryScreen::Tick()
{
    if (!done_ && EscapePressed()) {
        done_ = true;
        BackToMainMenu();
    }
}

bool CHighScoreEntryScreen::OnGuiEvent(const GuiNotification& notification)
{
    // Id 2 is the OK button and id 3 the name edit, as OnEnter numbered them; ES_ENTERNOTIFY has
    // the edit report Enter.
    if ((notification.code == GN_CLICKED && notification.id == 2) ||
        (notification.code == GN_EDIT_ENTER && notification.id == 3))
        Commit();
    return false;
}
