// The lobby's controls against the program's network client: what the host
// may change, what a joining machine is shown, and the chat list.

#include "app/GameContext.h"
#include "gui/Desktop.h"
#include "gui/ListWidgets.h"
#include "gui/Widgets.h"
#include "protocol/BrassyProtocol.h"
#include "screens/LobbyScreen.h"
#include "screens/NetGameScreen.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs the real lobby screen without a server: a test sets up the program's one network client,
// enters the screen, feeds it GUI or network events by hand and reads the controls back from the
// desktop. Control finds them by id and yields null when the id is missing or the type does not
// fit. Role and settings live in the shared client, so they must be set before the screen is
// entered and the role put back afterwards.
template <class T>
T* Control(int id)
{
    return dynamic_cast<T*>(GameDesktop().FindById(id));
}

class LobbyTest : public ::testing::Test {
protected:
    void Enter(bool host)
    {
        CBrassyClient& client = GameClient();
        client.isHost = host;
        // The client outlives each test, so settings changed by an earlier one are overwritten
        // here.
        client.Level().m_settings = brassy::DefaultSettings();
        lobby_.OnEnter();
    }
    void TearDown() override
    {
        lobby_.OnLeave();
        GameClient().isHost = false;
    }
    // Hands the click straight to the screen, past the desktop, so it arrives even for a control
    // that is hidden or disabled.
    void Click(int id)
    {
        GuiNotification n;
        n.code = GN_CLICKED;
        n.id = id;
        lobby_.OnGuiEvent(n);
    }
    std::string Count() const { return Control<CLabel>(CLobbyScreen::ID_COUNT)->GetCaption(); }

    CLobbyScreen lobby_;
};

TEST_F(LobbyTest, TheHostsPlayerCountStaysBetweenOneAndFour)
{
    Enter(true);
    // A reference to the client's live settings, so each check below sees what the clicks changed.
    const SGameSettings& settings = GameClient().Level().m_settings;
    EXPECT_EQ(Count(), "2");
    // From 2 the first click reaches 1; the other two must be ignored.
    for (int i = 0; i < 3; ++i)
        Click(CLobbyScreen::ID_LESS);
    EXPECT_EQ(settings.players, 1);
    EXPECT_EQ(Count(), "1");
    // From 1 three clicks reach 4; the last two must be ignored.
    for (int i = 0; i < 5; ++i)
        Click(CLobbyScreen::ID_MORE);
    EXPECT_EQ(settings.players, 4);
    EXPECT_EQ(Count(), "4");
}

TEST_F(LobbyTest, AJoiningMachineShowsTheHostsSettingsAndCannotChangeThem)
{
    Enter(false);
    // The host's buttons are hidden from a guest, while the option controls below are only
    // disabled.
    for (int id : {CLobbyScreen::ID_START, CLobbyScreen::ID_LESS, CLobbyScreen::ID_MORE})
        EXPECT_FALSE(Control<CComponent>(id)->IsVisible()) << id;
    for (int id : {CLobbyScreen::ID_FRIENDLY_FIRE, CLobbyScreen::ID_MONSTERS, CLobbyScreen::ID_FRAG_LIMIT,
                   CLobbyScreen::ID_TIME_LIMIT, CLobbyScreen::ID_MODE})
        EXPECT_FALSE(Control<CComponent>(id)->IsEnabled()) << id;
    EXPECT_TRUE(Control<CComponent>(CLobbyScreen::ID_CHAT)->IsEnabled());

    // Clicks that reach it anyway change nothing.
    Click(CLobbyScreen::ID_MORE);
    EXPECT_EQ(GameClient().Level().m_settings.players, 2);

    // The host's block arrived: the controls follow it.
    SGameSettings& settings = GameClient().Level().m_settings;
    // Written into the client first, because the event that follows carries no settings: the lobby
    // has to read them from the client.
    settings.players = 3;
    settings.gameMode = MODE_LAST_HORN;
    settings.multiPlayerFiles = true;
    settings.friendlyFire = true;
    settings.monsters = true;
    settings.fragLimit = 7;
    settings.timeLimit = 12;
    NetGameEvent event;
    event.type = NET_EVENT_SETTINGS;
    EXPECT_TRUE(lobby_.OnNetGameEvent(event));
    EXPECT_EQ(Count(), "3");
    EXPECT_EQ(Control<CEdit>(CLobbyScreen::ID_FRAG_LIMIT)->GetCaption(), "7");
    EXPECT_EQ(Control<CEdit>(CLobbyScreen::ID_TIME_LIMIT)->GetCaption(), "12");
    EXPECT_TRUE(Control<CCheckBox>(CLobbyScreen::ID_FRIENDLY_FIRE)->IsChecked());
    EXPECT_TRUE(Control<CCheckBox>(CLobbyScreen::ID_MONSTERS)->IsChecked());
    auto* mode = Control<CComboBox>(CLobbyScreen::ID_MODE);
    // Compares the item's data, not its position, so the order of the modes in the list does not
    // matter.
    EXPECT_EQ(mode->GetItemData(mode->GetSelection()), MODE_LAST_HORN);
    auto* levels = Control<CComboBox>(CLobbyScreen::ID_LEVEL_SET);
    // Item data 1 stands for multiPlayerFiles being true.
    EXPECT_EQ(levels->GetItemData(levels->GetSelection()), 1);
}

TEST_F(LobbyTest, ChatShowsTheNewestNinetyNineLines)
{
    Enter(false);
    auto* list = Control<CListBox>(CLobbyScreen::ID_MESSAGES);
    NetGameEvent event;
    event.type = NET_EVENT_TEXT;
    event.value = 42;  // nobody the client was introduced to
    for (int i = 1; i <= 101; ++i) {
        event.text = "line " + std::to_string(i);
        lobby_.OnNetGameEvent(event);
    }
    ASSERT_EQ(list->GetCount(), kChatLines);
    EXPECT_EQ(list->GetItemText(0), "line 3");
    EXPECT_EQ(list->GetItemText(kChatLines - 1), "line 101");
}

}  // namespace
