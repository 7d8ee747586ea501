/*
 * Shows the form for joining a server and follows the attempt until it succeeds or fails. Connect
 * starts an attempt, from the button or from a retry, and Tick then polls the shared client
 * through WaitForId. Three flags steer this: waiting_ while an answer is due, retrySeat_ while a
 * lost seat is being reclaimed, and leaving_ once another screen has been asked for. The fields
 * must exist before Connect runs, since it reads its input from them.
 */
#include "screens/ConnectScreen.h"

#include "app/GameApp.h"
#include "app/GameData.h"
#include "gui/Widgets.h"
#include "platform/Platform.h"
#include "screens/LobbyScreen.h"
#include "screens/NetGameScreen.h"

#include <cstdlib>

namespace {
// These tie the widgets built in OnEnter to the lookups by Find and to the clicks in OnGuiEvent,
// so each must be unique on this screen.
enum { ID_CONNECT = 2, ID_MAIN_MENU = 3, ID_PORT = 4, ID_ADDRESS = 5, ID_NAME = 6, ID_STATUS = 7, ID_PASSWORD = 8 };
}  // namespace

void CConnectScreen::OnEnter()
{
    CGameData& data = GameData();
    BuildContainer();
    AddTitle("CONNECT TO GAME");
    AddButton(container_, 20, 440, 160, 30, "Connect!", ID_CONNECT, "Connect to Game");
    AddButton(container_, 470, 440, 160, 30, "Main Menu", ID_MAIN_MENU, "Back to Main Menu");
    AddLabel(container_, 20, 85, 180, 20, "Server Address:", TA_VCENTER, &data.arcadeFont);
    auto* address = container_->Add(std::make_unique<CEdit>(200, 85, 160, 20, 0, ID_ADDRESS));
    address->SetFont(&data.guiFont);
    address->SetCaption(data.config.connectToIP);
    AddLabel(container_, 20, 125, 180, 20, "Server Port:", TA_VCENTER, &data.arcadeFont);
    auto* port = container_->Add(std::make_unique<CEdit>(200, 125, 160, 20, ES_DIGITS | ES_NOMINUS, ID_PORT));
    port->SetFont(&data.guiFont);
    port->SetCaption(data.config.connectToPort);
    AddLabel(container_, 20, 165, 180, 20, "User Name:", TA_VCENTER, &data.arcadeFont);
    auto* name = container_->Add(std::make_unique<CEdit>(200, 165, 160, 20, 0, ID_NAME));
    name->SetFont(&data.guiFont);
    name->SetMaxLength(kMaxNameLength);
    name->SetCaption(data.config.userName);
    AddLabel(container_, 20, 205, 180, 20, "Password:", TA_VCENTER, &data.arcadeFont);
    auto* password = container_->Add(std::make_unique<CEdit>(200, 205, 160, 20, ES_PASSWORD, ID_PASSWORD));
    password->SetFont(&data.guiFont);
    password->SetMaxLength(kMaxNameLength);
    AddTip(password, "Only for servers that ask for one");
    AddLabel(container_, 20, 245, 600, 120, "", TA_HCENTER, &data.arcadeFont, ID_STATUS);
    // Stays last: Connect reads the edit fields and ShowStatus needs the label, all added above.
    if (retrySeat_) {
        retrySince_ = platform::GetTickCount();
        ShowStatus("Connection lost. Taking your seat back...");
        Connect();
    }
}

// A pending answer is looked at before the retry, so no new attempt starts while one is under way.
void CConnectScreen::Tick()
{
    if (EscapePressed())
        QuitProgram();
    else if (waiting_ && !leaving_)
        WaitForId();
    else if (retrySeat_ && !leaving_) {
        const uint32_t now = platform::GetTickCount();
        // The limit counts from OnEnter, not from the last attempt. It is not tested while an
        // answer is pending, so an attempt begun just before the limit can still succeed.
        if (now - retrySince_ > kRetryForMs) {
            retrySeat_ = false;
            ShowStatus("Your seat could not be taken back.");
        } else if (now - lastTry_ >= kRetryEveryMs) {
            Connect();
        }
    }
}

void CConnectScreen::ShowStatus(const std::string& text)
{
    if (auto* status = Find<CLabel>(ID_STATUS))
        status->SetCaption(text);
}

// Runs once per Tick while waiting_ is set and returns at once when nothing is decided yet.
// Joining, a closed connection and a timeout each clear waiting_.
void CConnectScreen::WaitForId()
{
    CBrassyClient& client = GameClient();
    // The lobby opens once the server took the join: what it says before
    // that is why it would not.
    if (client.IsConnected() && client.HasJoined()) {
        waiting_ = false;
        NetConsoleLine("Client connected");
        // Set before the change of screen, so that a further Tick or click here starts nothing
        // new.
        leaving_ = true;
        GameStates().ChangeState(std::make_unique<CLobbyScreen>());
        return;
    }
    // retrySeat_ is left alone, so a refusal while reclaiming a seat is followed by another
    // attempt until the time for retries is over.
    if (!client.IsConnected()) {
        // The server closed before it gave an id; what it said first is why.
        waiting_ = false;
        const std::string reason = client.RefusalReason();

        NetConsoleLine(("Refused: " + (reason.empty() ? std::string("no reason given") : reason)).c_str());
        ShowStatus(reason.empty() ? "The server closed the connection." : reason);
        return;
    }
    if (platform::GetTickCount() - waitSince_ > kIdWaitMs) {
        waiting_ = false;
        // The connection is still open at this point and has to be dropped, as the player is told
        // the attempt is over.
        client.Disconnect();
        NetConsoleLine("No answer from the server");
        ShowStatus("No answer from the server.");
    }
}

// Connect is ignored while an answer is pending, but Main Menu works then too, so the player can
// give up early. The result is false whether or not the click was used.
bool CConnectScreen::OnGuiEvent(const GuiNotification& notification)
{
    if (leaving_ || notification.code != GN_CLICKED)
        return false;
    if (notification.id == ID_CONNECT && !waiting_) {
        Connect();
    } else if (notification.id == ID_MAIN_MENU) {
        leaving_ = true;
        BackToMainMenu();
    }
    return false;
}

// Success here only means that the attempt has begun; WaitForId learns how it ends. If it cannot
// begin, waiting_ stays false and the button remains usable.
void CConnectScreen::Connect()
{
    CGameData& data = GameData();
    auto caption = [this](int id) {
        auto* field = Find<CEdit>(id);
        return field ? field->GetCaption() : std::string();
    };
    const std::string portText = caption(ID_PORT);
    // An empty field gives port 0, since strtol returns 0 when it finds no digits.
    const int port = static_cast<int>(std::strtol(portText.c_str(), nullptr, 10));
    // Kept in the config so that OnEnter can fill the form with them next time; the password is
    // not kept there.
    data.config.userName = caption(ID_NAME);
    data.config.connectToIP = caption(ID_ADDRESS);
    data.config.connectToPort = portText;

    CBrassyClient& client = GameClient();
    // The client is shared and may still hold an earlier connection, which must go before a new
    // one starts.
    client.Disconnect();
    client.isHost = false;
    // Noted before the attempt, so one that fails at once also waits kRetryEveryMs for the next.
    lastTry_ = platform::GetTickCount();
    // A seat this player was given on that server under that name goes
    // along: a dedicated server gives it back after a drop.
    client.SetJoinSecrets(LoadSeatToken(data.config.connectToIP, portText, data.config.userName), caption(ID_PASSWORD));
    if (client.Connect(data.config.connectToIP, port, data.config.userName)) {
        // The lobby opens once the server has given this player an id.
        waiting_ = true;
        waitSince_ = platform::GetTickCount();
        ShowStatus("Connecting...");
        return;
    }
    NetConsoleLine("Client.Connect failed");
    ShowStatus("Failed to connect");
}
