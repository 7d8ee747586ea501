#pragma once
// The network game on this machine's screen: the client's mirror level drawn
// like a local game, the own figure under player 1's keys, and — on the host —
// the server's game advanced every frame. Also home of the one server and
// the one client the program keeps for all its network games.

#include "protocol/BrassyClient.h"
#include "screens/PlayfieldCache.h"
#include "screens/ResultsScreen.h"
#include "screens/Screen.h"

#include <string>

class CBrassyServer;
class CListBox;

// The program's game server and client, created on first use and kept for
// the whole run. The client's mirror and the server's level use the game's
// set, keys and data paths.
CBrassyServer& GameServer();
CBrassyClient& GameClient();

// A line on the console (and in the debug log).
void NetConsoleLine(const char* text);
// The token a dedicated server gave for the seat of this player at the
// configured server under the configured name; kept in the player's files so
// that the seat can be taken back after the program itself ended.
void SaveSeatToken(const std::string& token);
// The kept token for that server and name; empty when there is none.
std::string LoadSeatToken(const std::string& address, const std::string& port, const std::string& name);
// Stops the server when this machine runs one.
void StopGameServer();

// Chat in the lobby and the results: "name: text", or the text alone from a
// sender nobody introduced.
std::string ChatLineOf(const NetGameEvent& event);
// Appends a line, drops the oldest beyond kChatLines and scrolls on a row.
constexpr int kChatLines = 99;
void AppendChatLine(CListBox& list, const std::string& line);

class CNetGameScreen : public CScreenBase, private INetGameListener {
public:
    CNetGameScreen();
    ~CNetGameScreen() override;

    void OnEnter() override;
    void OnLeave() override;
    void Draw(CGfxPage* page) override;
    void Update(float seconds) override;
    void Tick() override;

private:
    bool OnNetGameEvent(const NetGameEvent& event) override;
    void Leave();

    bool leaving_ = false;
    bool dedicated_ = false;
    // The server said goodbye before it closed.
    bool goodbye_ = false;
    // The newest chat line and how long it still shows over the field.
    static constexpr float kNoticeSeconds = 5.0f;
    std::string notice_;
    float noticeSeconds_ = 0.0f;
    CPlayfieldCache playfield_;
};

// The results of a network round: the ranking of the local results screen
// plus a chat while the connection lasts. Leaving it ends the network game.
class CNetResultsScreen : public CResultsScreen, public INetGameListener {
public:
    enum { ID_CHAT_LIST = 4, ID_CHAT_FIELD = 5 };

    using CResultsScreen::CResultsScreen;
    ~CNetResultsScreen() override;

    void OnEnter() override;
    void OnLeave() override;
    bool OnGuiEvent(const GuiNotification& notification) override;
    bool OnNetGameEvent(const NetGameEvent& event) override;

private:
    bool leftForMenu_ = false;
};
