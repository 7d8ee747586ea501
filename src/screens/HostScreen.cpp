/*
 * Collects a port and a player name, and on Start opens the server's lounge and then joins it with
 * this machine's own client, marked as host. Both typed values go into the config before either
 * step can fail, and OnEnter fills the fields from there on the next visit. leaving_ is set once a
 * switch to another screen is asked for, and later clicks are then ignored.
 */
#include "screens/HostScreen.h"

#include "app/GameApp.h"
#include "app/GameData.h"
#include "gui/Widgets.h"
#include "protocol/BrassyServer.h"
#include "screens/LobbyScreen.h"
#include "screens/NetGameScreen.h"
#include "util/DebugLog.h"

#include <cstdlib>

namespace {
enum { ID_START = 2, ID_MAIN_MENU = 3, ID_PORT = 4, ID_NAME = 5 };
}  // namespace

void CHostScreen::OnEnter()
{
    CGameData& data = GameData();
    BuildContainer();
    AddTitle("HOST GAME");
    AddButton(container_, 20, 440, 160, 30, "Start Server", ID_START, "Start Server");
    AddButton(container_, 470, 440, 160, 30, "Main Menu", ID_MAIN_MENU, "Back to Main Menu");
    AddLabel(container_, 20, 85, 180, 20, "Server Port:", TA_VCENTER, &data.arcadeFont);
    auto* port = container_->Add(std::make_unique<CEdit>(200, 85, 160, 20, ES_DIGITS | ES_NOMINUS, ID_PORT));
    port->SetFont(&data.guiFont);
    port->SetCaption(data.config.hostPort);
    AddLabel(container_, 20, 125, 180, 20, "Local Player Name:", TA_VCENTER, &data.arcadeFont);
    auto* name = container_->Add(std::make_unique<CEdit>(200, 125, 160, 20, 0, ID_NAME));
    name->SetFont(&data.guiFont);
    name->SetMaxLength(kMaxNameLength);
    name->SetCaption(data.config.userName);
}

void CHostScreen::Tick()
{
    if (EscapePressed())
        QuitProgram();
}

bool CHostScreen::OnGuiEvent(const GuiNotification& notification)
{
    if (leaving_ || notification.code != GN_CLICKED)
        return false;
    if (notification.id == ID_START) {
        StartServer();
    } else if (notification.id == ID_MAIN_MENU) {
        leaving_ = true;
        BackToMainMenu();
    }
    return false;
}

void CHostScreen::StartServer()
{
    CGameData& data = GameData();
    auto* portField = Find<CEdit>(ID_PORT);
    auto* nameField = Find<CEdit>(ID_NAME);
    const std::string portText = portField ? portField->GetCaption() : std::string();
    // Empty text gives 0, which is accepted: the system then picks the port.
    const int port = static_cast<int>(std::strtol(portText.c_str(), nullptr, 10));
    data.config.hostPort = portText;
    if (nameField)
        data.config.userName = nameField->GetCaption();

    CBrassyServer& server = GameServer();
    CBrassyClient& client = GameClient();
    // A failure here comes before the client is touched and with leaving_ still false, so the
    // player can change the port and press Start again.
    if (!server.StartLounge(port)) {
        NetConsoleLine("Server.Start failed");
        return;
    }
    NetConsoleLine("Server started");
    DebugLog("Hosting on port %d", server.Port());
    // A connection left over from an earlier game would make this one fail.
    client.Disconnect();
    client.isHost = true;
    // Port 0 lets the system choose; the client follows the server there.
    if (client.Connect("localhost", server.Port(), data.config.userName)) {
        leaving_ = true;
        GameStates().ChangeState(std::make_unique<CLobbyScreen>());
        return;
    }
    // The screen stays up after this, so the host flag and the lounge are both taken back; the
    // next press of Start opens a lounge anew.
    NetConsoleLine("Client.Connect failed");
    client.isHost = false;
    server.StopLounge();
}
