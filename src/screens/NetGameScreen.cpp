/*
 * Shows a network round and its results, and gives the network screens access to the client and
 * server. The client's messages reach the screens as events, while the end of a game or round
 * comes through CNetFlow, which switches screens itself. Its flags outlive any one screen: leaving
 * stops a second switch once a screen has headed elsewhere, and keepConnection lets the results
 * screen hand the live connection to the lobby. A screen takes itself off the listener list before
 * it disconnects, so its own disconnect does not come back to it as an event.
 */
#include "screens/NetGameScreen.h"

#include "app/GameApp.h"
#include "app/GameData.h"
#include "app/GameContext.h"
#include "frame/KestrelApp.h"
#include "game/Level.h"
#include "graphics/GfxPage.h"
#include "gui/ListWidgets.h"
#include "gui/Widgets.h"
#include "protocol/BrassyServer.h"
#include "screens/ConnectScreen.h"
#include "screens/LobbyScreen.h"
#include "screens/LocalGameScreen.h"
#include "screens/ResultsScreen.h"
#include "sound/MusicPlayer.h"
#include "util/DebugLog.h"
#include "util/Stream.h"
#include "frame/UserFolders.h"

#include <cstdio>
#include <fstream>

namespace {

constexpr int kPanelX = 565;

// What the client hands over when a game ends or a round is decided.
class CNetFlow : public INetGameFlow {
public:
    void GameOver() override
    {
        // A screen that heard the disconnect has already gone for the menu.
        if (leaving)
            return;
        leaving = true;
        BackToMainMenu();
    }

    // Scores go into the table before the results screen takes over. leaving stays untouched, so
    // that a later BackToLobby still gets through.
    void RoundResults(const CLevel& level, const std::array<std::string, 4>& names) override
    {
        auto results = std::make_unique<CNetResultsScreen>(level.m_settings, level.m_players, names);
        for (int i = 0; i < level.PlayersInUse(); ++i) {
            const int index = level.m_players[i].clientNumber;
            GameData().scores.Insert(level.m_players[i].score,
                                     index >= 0 && index < 4 ? names[static_cast<size_t>(index)] : std::string());
        }
        GameStates().ChangeState(std::move(results));
    }

    void BackToLobby() override
    {
        if (leaving)
            return;
        // The connection lasts: the results screen hands over to the lobby.
        keepConnection = true;
        // The flag must be set before the switch: OnLeave of the results screen reads it, and
        // without it would disconnect.
        GameStates().ChangeState(std::make_unique<CLobbyScreen>());
    }

    void SeatTokenReceived(const std::string& token) override { SaveSeatToken(token); }

    bool leaving = false;
    bool keepConnection = false;
};

// Flow() casts to CNetFlow without a check, so whatever this makes must be a CNetFlow; GameServer
// and GameClient both pass it on.
std::unique_ptr<INetGameFlow> MakeFlow() { return std::make_unique<CNetFlow>(); }

// The flow the network game was made with (MakeFlow).
CNetFlow& Flow() { return static_cast<CNetFlow&>(*GameClient().Flow()); }

}  // namespace

// --- the results of a network round ---

CNetResultsScreen::~CNetResultsScreen() { GameClient().RemoveListener(this); }

void CNetResultsScreen::OnEnter()
{
    GameClient().AddListener(this);
    CResultsScreen::OnEnter();
    // Without a connection there is nobody to chat with, so the results appear without the chat
    // controls; OnNetGameEvent copes, since it looks the list up before use.
    if (!GameClient().IsConnected())
        return;
    CGameData& data = GameData();
    auto* list = container_->Add(std::make_unique<CListBox>(20, 230, 600, 140, 5, ID_CHAT_LIST));
    list->SetFont(&data.guiFont);
    auto* field = container_->Add(std::make_unique<CEdit>(20, 380, 600, 20, ES_ENTERNOTIFY, ID_CHAT_FIELD));
    field->SetFont(&data.guiFont);
    field->SetMaxLength(kMaxChatLength);
    AddTip(field, "Chat with other Players");
}

void CNetResultsScreen::OnLeave()
{
    GameClient().RemoveListener(this);
    CResultsScreen::OnLeave();
    if (Flow().keepConnection) {
        // Cleared at once, so that leaving the next results screen for the menu disconnects again.
        Flow().keepConnection = false;
        return;
    }
    GameClient().Disconnect();
    StopGameServer();
}

bool CNetResultsScreen::OnGuiEvent(const GuiNotification& notification)
{
    if (notification.code == GN_EDIT_ENTER && notification.id == ID_CHAT_FIELD) {
        if (auto* field = Find<CEdit>(ID_CHAT_FIELD)) {
            GameClient().SendChat(field->GetCaption());
            field->SetCaption("");
        }
        return false;
    }
    return CResultsScreen::OnGuiEvent(notification);
}

bool CNetResultsScreen::OnNetGameEvent(const NetGameEvent& event)
{
    if (event.type == NET_EVENT_TEXT) {
        if (auto* list = Find<CListBox>(ID_CHAT_LIST))
            AppendChatLine(*list, ChatLineOf(event));
    } else if (event.type == NET_EVENT_DISCONNECTED && !leftForMenu_) {
        leftForMenu_ = true;
        NetConsoleLine("Disconnected from server.");
        BackToMainMenu("Disconnected from server.");
    }
    return true;
}

CBrassyServer& GameServer() { return GameContext().Server(MakeFlow); }

CBrassyClient& GameClient() { return GameContext().Client(MakeFlow); }

// One seat at a time: the server, the name and the token, one a line.
void SaveSeatToken(const std::string& token)
{
    const CConfig& config = GameData().config;
    // LoadSeatToken reads these lines back in the same order, so the two must be changed together.
    const std::string text = config.connectToIP + "\n" + config.connectToPort + "\n" + config.userName + "\n" + token + "\n";
    const bool saved = SaveFileSafely(MakeUserPath("data\\seat.txt"), [&](CFile& file) {
        return file.Write(text.data(), static_cast<unsigned>(text.size())) == text.size();
    });
    if (!saved)
        DebugLog("The seat token could not be kept");
}

// Returns an empty string when the file is absent, has fewer than four lines, or was written for
// another address, port or name, so a token is offered just to the server and player it was saved
// for.
std::string LoadSeatToken(const std::string& address, const std::string& port, const std::string& name)
{
    std::ifstream in(MakeUserPath("data\\seat.txt"));
    std::string lines[4];
    for (std::string& line : lines)
        if (!std::getline(in, line))
            return std::string();
    if (lines[0] != address || lines[1] != port || lines[2] != name)
        return std::string();
    return lines[3];
}

void NetConsoleLine(const char* text)
{
    if (CKestrelApp* app = CKestrelApp::Instance())
        app->Print("%s", text);
    DebugLog("%s", text);
}

void StopGameServer()
{
    CBrassyServer& server = GameServer();
    if (server.IsStarted())
        server.StopLounge();
}

// --- chat lines ---

std::string ChatLineOf(const NetGameEvent& event)
{
    // With a known sender the line reads "Bob: hello"; when no name is found, the text stands
    // alone.
    std::string name;
    if (GameClient().FindClientName(event.value, name))
        return name + ": " + event.text;
    return event.text;
}

void AppendChatLine(CListBox& list, const std::string& line)
{
    DebugLog("Chat: %s", line.c_str());
    list.AddItem(line);
    // Each call adds a single line, so at most one row is over the limit when the list is filled
    // through here; rows 1 onward are kept and put back.
    if (list.GetCount() > kChatLines) {
        // The list keeps no more than a screenful of history: the oldest
        // line goes.
        std::vector<std::string> kept;
        for (int i = 1; i < list.GetCount(); ++i)
            kept.push_back(list.GetItemText(i));
        list.Clear();
        for (const std::string& text : kept)
            list.AddItem(text);
    }
    if (CScrollbar* bar = list.GetScrollbar())
        bar->SetPos(bar->GetPos() + 1);
}

// --- the network game screen ---

CNetGameScreen::CNetGameScreen() { GameClient().AddListener(this); }

// Listening starts in the constructor, not in OnEnter, so events between the two are not missed;
// hence the destructor must undo it even if OnLeave did not run.
CNetGameScreen::~CNetGameScreen() { GameClient().RemoveListener(this); }

void CNetGameScreen::OnEnter()
{
    CBrassyClient& client = GameClient();
    client.Level().SetNetworkMirror(true);
    client.Level().SetEventSink(&client);
    // The flow remembers the flag from the game before; left at true, it would make GameOver and
    // BackToLobby return without doing anything.
    Flow().leaving = false;
    dedicated_ = client.IsDedicatedServer();
    if (CGameApp* app = GetGameApp())
        app->SetMusic(2);
    DebugLog("Network game on level %d, %d players, mode %d.", client.Level().LevelNumber(),
             client.Level().PlayersInUse(), client.Level().m_settings.gameMode);
    if (const int own = client.OwnPlayerIndex(); own >= 0)
        DebugLog("Playing player %d: %d points, %d lives, %d frags.", own + 1, client.Level().m_players[own].score,
                 client.Level().m_players[own].lives, client.Level().m_players[own].frags);
}

void CNetGameScreen::OnLeave()
{
    if (CGameApp* app = GetGameApp())
        app->SetMusic(0);
    else
        GameMusic().Stop();
    GameClient().Level().ClearUnits();
    GameClient().RemoveListener(this);
    CScreenBase::OnLeave();
}

void CNetGameScreen::Update(float seconds)
{
    if (leaving_)
        return;
    CBrassyClient& client = GameClient();
    // On the hosting machine the server is ticked from this Update, before the host's own level,
    // so the screen has to keep running for the other players too.
    if (client.isHost && GameServer().IsStarted())
        GameServer().ServerTick(seconds);
    client.Level().Update(seconds);
    if (noticeSeconds_ > 0.0f)
        noticeSeconds_ -= seconds;
}

void CNetGameScreen::Tick()
{
    if (!leaving_ && EscapePressed())
        Leave();
}

void CNetGameScreen::Leave()
{
    // The order matters: both flags are set and the listener removed before the server stops and
    // the client disconnects, so neither GameOver nor a disconnect event can replace the quiet
    // return to the menu.
    leaving_ = true;
    Flow().leaving = true;
    GameClient().RemoveListener(this);
    StopGameServer();
    BackToMainMenu();
    GameClient().Disconnect();
}

bool CNetGameScreen::OnNetGameEvent(const NetGameEvent& event)
{
    if (event.type == NET_EVENT_TEXT && event.value == NET_ID_SERVER && event.text == CBrassyServer::kGoodbyeText)
        goodbye_ = true;
    if (event.type == NET_EVENT_TEXT) {
        // The game has no chat box: the newest line shows over the field for
        // a while ("Bob left the game.").
        notice_ = ChatLineOf(event);
        noticeSeconds_ = kNoticeSeconds;
        DebugLog("Chat: %s", notice_.c_str());
        return true;
    }
    if (event.type == NET_EVENT_DISCONNECTED && !leaving_) {
        NetConsoleLine("Disconnected from server.");
        leaving_ = true;
        Flow().leaving = true;
        // The server's goodbye is checked first, so a dedicated server that announces its closing
        // sends players to the menu instead of into a reconnect. Without a goodbye, a dedicated
        // server's player gets the connect screen, and a hosted game's player the menu.
        if (goodbye_) {
            BackToMainMenu(CBrassyServer::kGoodbyeText);
        } else if (dedicated_) {
            // The seat waits on the server: the connect screen tries to take
            // it back at once.
            GameStates().ChangeState(std::make_unique<CConnectScreen>(true));
        } else {
            BackToMainMenu("Disconnected from server.");
        }
        StopGameServer();
    }
    return true;
}

void CNetGameScreen::Draw(CGfxPage* page)
{
    if (!page)
        return;
    CBrassyClient& client = GameClient();
    CLevel& level = client.Level();
    DrawPlayfield(*page, level, &playfield_);

    CFont& font = GameData().arcadeFont;
    const int mode = level.m_settings.gameMode;
    char text[32];
    for (int i = 0; i < level.PlayersInUse(); ++i) {
        const SPlayerRecord& record = level.m_players[i];
        // The row follows the record, not the number of panels drawn, so the others stay put when
        // someone leaves: the third player remains at y = 205.
        const int y = 5 + 100 * i;
        const int index = record.clientNumber;
        // A player who left has no figure and no panel; the score waits for
        // the results.
        if (client.PlayerLeft(index))
            continue;
        DrawPanelName(*page, index >= 0 && index < 4 ? client.PlayerNames()[static_cast<size_t>(index)] : std::string("Anonym"),
                      y);
        font.DrawText(*page, kPanelX, y + 20, "Score:");
        std::snprintf(text, sizeof text, " %06d", record.score);
        font.DrawText(*page, kPanelX, y + 30, text);
        int next = y + 40;
        if (mode == MODE_COOPERATIVE) {
            font.DrawText(*page, kPanelX, next, "Lives:");
            std::snprintf(text, sizeof text, " %d", record.lives);
            font.DrawText(*page, kPanelX, next + 10, text);
            next += 20;
        }
        font.DrawText(*page, kPanelX, next, "Frags:");
        std::snprintf(text, sizeof text, " %d", record.frags);
        font.DrawText(*page, kPanelX, next + 10, text);
    }
    if (noticeSeconds_ > 0.0f && !notice_.empty()) {
        // One line of the small font, centred under the field's last row.
        CFont& small = GameData().SmallFont();
        const std::vector<std::string> lines = WrapText(small, notice_, kPanelX - 8, 1);
        const std::string line = lines.empty() ? std::string() : lines.front();
        // A line of 357 pixels starts at (565 - 357) / 2 = 104; at the full wrap width of 557 it
        // starts at 4, which is also the lower bound.
        small.DrawText(*page, std::max(4, (kPanelX - small.GetTextWidth(line)) / 2), 466, line);
    }
}
