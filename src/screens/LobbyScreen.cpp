/*
 * Builds the lobby's controls, then keeps them in step with the settings held in the client's
 * level. The host's input goes through OnGuiEvent, which writes straight into those settings and
 * then calls SendSettings; incoming changes arrive through OnNetGameEvent, which calls
 * ShowSettings to copy them back to the controls. With a dedicated server, ShowServerKind swaps
 * the host's buttons for the Ready controls and Tick keeps the player list current through
 * ShowPlayers. Each way out that the screen starts itself sets leaving_ first, and from then on
 * input, ticks and network events are ignored.
 */
#include "screens/LobbyScreen.h"

#include "app/GameApp.h"
#include "app/GameData.h"
#include "gui/Desktop.h"
#include "gui/ListWidgets.h"
#include "gui/Widgets.h"
#include "protocol/BrassyServer.h"
#include "screens/NetGameScreen.h"
#include "util/DebugLog.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// An empty field gives 0, which the limit labels call None; "15" gives 15, and reading stops at
// the first character that does not fit a decimal number.
int DecimalOf(const std::string& text) { return static_cast<int>(std::strtol(text.c_str(), nullptr, 10)); }

// Selects the item by the number stored with it, not by its position, so the items can be
// reordered freely. When nothing matches, the selection stays as it was.
void SelectByData(CComboBox* box, int data)
{
    if (!box)
        return;
    for (int i = 0; i < box->GetCount(); ++i)
        if (box->GetItemData(i) == data) {
            box->SetSelection(i);
            return;
        }
}

}  // namespace

// OnLeave has normally taken the screen off the listener list already; this covers a screen
// destroyed without it, which would leave the client with a dangling pointer.
CLobbyScreen::~CLobbyScreen() { GameClient().RemoveListener(this); }

void CLobbyScreen::OnEnter()
{
    CBrassyClient& client = GameClient();
    client.AddListener(this);
    const bool host = client.isHost;
    CGameData& data = GameData();

    BuildContainer();
    AddTitle("GAME LOBBY");
    CButton* start = AddButton(container_, 10, 440, 80, 30, "Start!", ID_START, "Start Server");
    CButton* less = AddButton(container_, 150, 60, 140, 30, "Less Players", ID_LESS, "Allow less Players");
    AddLabel(container_, 300, 60, 40, 30, "", TA_HCENTER | TA_VCENTER, &data.arcadeFont, ID_COUNT);
    CButton* more = AddButton(container_, 350, 60, 140, 30, "More Players", ID_MORE, "Allow more Players");

    AddLabel(container_, 20, 110, 100, 30, "Game Mode:", TA_VCENTER, &data.arcadeFont);
    auto* mode = container_->Add(std::make_unique<CComboBox>(120, 110, 190, 20, container_, ID_MODE));
    mode->SetFont(&data.guiFont);
    mode->AddItem("Cooperative", MODE_COOPERATIVE);
    mode->AddItem("Deathmatch", MODE_DEATHMATCH);
    mode->AddItem("Last Horn Blaring", MODE_LAST_HORN);
    mode->SetSelection(0);

    AddLabel(container_, 320, 110, 100, 30, "Level Set:", TA_VCENTER, &data.arcadeFont);
    auto* levelSet = container_->Add(std::make_unique<CComboBox>(420, 110, 190, 20, container_, ID_LEVEL_SET));
    levelSet->SetFont(&data.guiFont);
    // The item data 0 and 1 stand for multiPlayerFiles false and true, both in ShowSettings and
    // when a choice comes back in OnGuiEvent.
    levelSet->AddItem("Single Player", 0);
    levelSet->AddItem("Multi Player", 1);
    levelSet->SetSelection(0);

    auto* friendly = container_->Add(std::make_unique<CCheckBox>(20, 150, 200, 30, "Allow friendly fire", ID_FRIENDLY_FIRE));
    friendly->SetFont(&data.arcadeFont);
    friendly->SetEdge(EDGE_TRANSPARENT, 0xFFFFFFFFu);
    AddTip(friendly, "Allow killing by friendly player");
    auto* monsters = container_->Add(std::make_unique<CCheckBox>(220, 150, 200, 30, "Allow Monsters", ID_MONSTERS));
    monsters->SetFont(&data.arcadeFont);
    monsters->SetEdge(EDGE_TRANSPARENT, 0xFFFFFFFFu);
    AddTip(monsters, "Spawn Monsters during game");

    AddLabel(container_, 20, 190, 190, 30, "Frag Limit (0=None):", TA_VCENTER, &data.arcadeFont);
    auto* frags = container_->Add(std::make_unique<CEdit>(210, 195, 150, 20, ES_DIGITS | ES_NOMINUS, ID_FRAG_LIMIT));
    frags->SetFont(&data.guiFont);
    AddLabel(container_, 20, 220, 190, 30, "Time Limit (0=None):", TA_VCENTER, &data.arcadeFont);
    auto* time = container_->Add(std::make_unique<CEdit>(210, 225, 150, 20, ES_DIGITS | ES_NOMINUS, ID_TIME_LIMIT));
    time->SetFont(&data.guiFont);

    auto* messages = container_->Add(std::make_unique<CListBox>(20, 270, 600, 100, 5, ID_MESSAGES));
    messages->SetFont(&data.guiFont);
    auto* chat = container_->Add(std::make_unique<CEdit>(20, 380, 600, 20, ES_ENTERNOTIFY, ID_CHAT));
    chat->SetFont(&data.guiFont);
    chat->SetMaxLength(kMaxChatLength);
    AddTip(chat, "Chat with other Players");
    AddMainMenuButton(ID_MAIN_MENU);

    // A dedicated server's lobby: its name, who is there, Ready.
    CButton* ready = AddButton(container_, 20, 440, 160, 30, "Ready!", ID_READY, "Ready for the round");
    // Built hidden because it takes the place of Start!, and the server name that of the player
    // count row; ShowServerKind makes the exchange once the client knows the server is dedicated.
    ready->Show(false);
    AddLabel(container_, 20, 60, 600, 30, "", TA_HCENTER | TA_VCENTER, &data.arcadeFont, ID_SERVER_NAME)->Show(false);
    auto* players = container_->Add(std::make_unique<CListBox>(430, 150, 190, 100, 5, ID_PLAYERS));
    players->SetFont(&data.guiFont);
    players->Show(false);
    AddLabel(container_, 190, 440, 270, 30, "", TA_HCENTER | TA_VCENTER, &data.arcadeFont, ID_ROUND_STATUS)->Show(false);

    ShowSettings();
    if (!host) {
        start->Show(false);
        less->Show(false);
        more->Show(false);
        mode->Enable(false);
        levelSet->Enable(false);
        friendly->Enable(false);
        monsters->Enable(false);
        frags->Enable(false);
        time->Enable(false);
    }
    // Needed here as well as on NET_EVENT_SERVER_INFO, because the client may have learned the
    // server's kind before this screen began to listen.
    ShowServerKind();
    GameDesktop().SetFocus(chat);
    // A player who came back into a running round passes through here.
    if (client.RoundRunning()) {
        leaving_ = true;
        GameStates().ChangeState(std::make_unique<CNetGameScreen>());
    }
}

void CLobbyScreen::ShowServerKind()
{
    const CBrassyClient& client = GameClient();
    if (!client.IsDedicatedServer())
        return;
    if (auto* name = Find<CLabel>(ID_SERVER_NAME)) {
        name->SetCaption("Server: " + client.ServerName());
        name->Show(true);
    }
    for (int id : {ID_START, ID_LESS, ID_MORE, ID_COUNT})
        if (auto* control = Find<CComponent>(id))
            control->Show(false);
    for (int id : {ID_READY, ID_PLAYERS, ID_ROUND_STATUS})
        if (auto* control = Find<CComponent>(id))
            control->Show(true);
    ShowPlayers();
}

void CLobbyScreen::ShowPlayers()
{
    const CBrassyClient& client = GameClient();
    if (!client.IsDedicatedServer())
        return;
    std::vector<std::string> lines;
    for (const auto& [id, name] : client.KnownClients())
        lines.push_back(name + (client.IsReady(id) ? " - Ready" : " - not ready"));
    if (auto* list = Find<CListBox>(ID_PLAYERS)) {
        // A different count settles it at once; otherwise rows are compared until the first
        // difference. When Bob turns from "Bob - not ready" into "Bob - Ready", the count matches
        // but his row does not, so the whole list is refilled.
        bool same = list->GetCount() == static_cast<int>(lines.size());
        for (int i = 0; same && i < list->GetCount(); ++i)
            same = list->GetItemText(i) == lines[static_cast<size_t>(i)];
        if (!same) {
            list->Clear();
            for (const std::string& line : lines)
                list->AddItem(line);
        }
    }
    if (auto* ready = Find<CButton>(ID_READY)) {
        // The caption names what a click will do, the opposite of the present state, matching the
        // negation sent in OnGuiEvent.
        const std::string caption = client.IsReady(client.GetOwnId()) ? "Not Ready" : "Ready!";
        if (ready->GetCaption() != caption)
            ready->SetCaption(caption);
    }
    if (auto* status = Find<CLabel>(ID_ROUND_STATUS)) {
        const std::string text = client.Countdown() > 0 ? "Starts in " + std::to_string(client.Countdown()) + " s"
                                                        : std::string("Waiting for players");
        if (status->GetCaption() != text)
            status->SetCaption(text);
    }
}

void CLobbyScreen::Tick()
{
    if (!leaving_)
        ShowPlayers();
}

void CLobbyScreen::OnLeave()
{
    GameClient().RemoveListener(this);
    CScreenBase::OnLeave();
}

void CLobbyScreen::ShowCount()
{
    if (auto* label = Find<CLabel>(ID_COUNT))
        label->SetCaption(std::to_string(GameClient().Level().m_settings.players));
}

void CLobbyScreen::ShowSettings()
{
    const SGameSettings settings = GameClient().Level().m_settings;
    ShowCount();
    if (auto* frags = Find<CEdit>(ID_FRAG_LIMIT))
        frags->SetCaption(std::to_string(settings.fragLimit));
    if (auto* time = Find<CEdit>(ID_TIME_LIMIT))
        time->SetCaption(std::to_string(settings.timeLimit));
    if (auto* friendly = Find<CCheckBox>(ID_FRIENDLY_FIRE))
        friendly->SetChecked(settings.friendlyFire);
    if (auto* monsters = Find<CCheckBox>(ID_MONSTERS))
        monsters->SetChecked(settings.monsters);
    SelectByData(Find<CComboBox>(ID_MODE), settings.gameMode);
    SelectByData(Find<CComboBox>(ID_LEVEL_SET), settings.multiPlayerFiles ? 1 : 0);
}

void CLobbyScreen::SendSettings() { GameClient().SendSettings(); }

// The branches that change settings or start the game check client.isHost even though a guest's
// controls are disabled or hidden, so a guest's notification cannot alter the shared settings.
// Chat, Ready and the menu button do not need it.
bool CLobbyScreen::OnGuiEvent(const GuiNotification& notification)
{
    if (leaving_)
        return false;
    CBrassyClient& client = GameClient();
    // A reference into the client's level: a change made here is already in place when
    // SendSettings, which takes no arguments, is called.
    SGameSettings& settings = client.Level().m_settings;
    const int id = notification.id;

    if (notification.code == GN_CLICKED) {
        if (id == ID_START && client.isHost) {
            // Disabled before the request goes out, so a second click cannot ask for another
            // start. The screen stays until the level-started event arrives.
            if (auto* start = Find<CButton>(ID_START))
                start->Enable(false);
            client.SendStartGame();
        } else if (id == ID_LESS && client.isHost) {
            // Together with the check for ID_MORE this keeps the count within 1 to 4: at 2 it may
            // still drop to 1, at 1 nothing happens and nothing is sent.
            if (settings.players >= 2) {
                --settings.players;
                ShowCount();
                SendSettings();
            }
        } else if (id == ID_MORE && client.isHost) {
            if (settings.players <= 3) {
                ++settings.players;
                ShowCount();
                SendSettings();
            }
        } else if ((id == ID_FRIENDLY_FIRE || id == ID_MONSTERS) && client.isHost) {
            (id == ID_FRIENDLY_FIRE ? settings.friendlyFire : settings.monsters) = notification.p1 != 0;
            SendSettings();
        } else if (id == ID_READY && client.IsDedicatedServer()) {
            client.SendReady(!client.IsReady(client.GetOwnId()));
        } else if (id == ID_MAIN_MENU) {
            // The server is stopped before the menu takes over; StopGameServer does nothing when
            // this machine runs none, so guests can take the same path.
            leaving_ = true;
            StopGameServer();
            BackToMainMenu();
        }
        return false;
    }
    // A limit is sent on each change of the field, not on Enter, so the others can see
    // intermediate values: typing 15 may send 1 first.
    if (notification.code == GN_EDIT_CHANGED && (id == ID_FRAG_LIMIT || id == ID_TIME_LIMIT) && client.isHost) {
        if (auto* field = Find<CEdit>(id)) {
            (id == ID_FRAG_LIMIT ? settings.fragLimit : settings.timeLimit) = DecimalOf(field->GetCaption());
            SendSettings();
        }
        return false;
    }
    if (notification.code == GN_COMBO_CHOSEN && client.isHost) {
        if (id == ID_MODE) {
            settings.gameMode = notification.p2;
            DebugLog("Chosen GameMode %d", settings.gameMode);
            SendSettings();
        } else if (id == ID_LEVEL_SET) {
            settings.multiPlayerFiles = notification.p2 != 0;
            DebugLog("Chosen LevelMode %d", notification.p2);
            SendSettings();
        }
        return false;
    }
    if (notification.code == GN_EDIT_ENTER && id == ID_CHAT) {
        if (auto* chat = Find<CEdit>(ID_CHAT)) {
            client.SendChat(chat->GetCaption());
            chat->SetCaption("");
        }
    }
    return false;
}

bool CLobbyScreen::OnNetGameEvent(const NetGameEvent& event)
{
    if (leaving_)
        return true;
    switch (event.type) {
    case NET_EVENT_TEXT:
        // Both sender and text must match, so a player who types the same words is not taken for
        // the server. The note is kept until the disconnect that follows, where it picks the
        // message shown in the menu.
        if (event.value == NET_ID_SERVER && event.text == CBrassyServer::kGoodbyeText)
            goodbye_ = true;
        if (auto* list = Find<CListBox>(ID_MESSAGES))
            AppendChatLine(*list, ChatLineOf(event));
        break;
    case NET_EVENT_SETTINGS:
        ShowSettings();
        break;
    case NET_EVENT_SERVER_INFO:
        ShowServerKind();
        break;
    case NET_EVENT_DISCONNECTED:
        NetConsoleLine("Disconnected from server.");
        leaving_ = true;
        BackToMainMenu(goodbye_ ? CBrassyServer::kGoodbyeText : "Disconnected from server.");
        break;
    case NET_EVENT_USER_VALUE:
        // This event, not the click on Start!, opens the game screen, on the host as on the
        // guests; other user values and a nonzero p4 are passed over.
        if (event.p1 == UV_LEVEL_STARTED && event.p4 == 0) {
            leaving_ = true;
            GameStates().ChangeState(std::make_unique<CNetGameScreen>());
        }
        break;
    default:
        break;
    }
    return true;
}
