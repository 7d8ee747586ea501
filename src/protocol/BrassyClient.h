#pragma once
// A player's side of a network game: a mirror of the server's level that
// replays what the server announces, and this player's own figure, which
// moves at once under the local keys and tells everybody where it went.
// Screens follow the game through NetGameEvents.

#include "game/Level.h"
#include "net/Lounge.h"
#include "protocol/BrassyProtocol.h"
#include "util/ListenerList.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>

class CBrassyServer;

enum ENetGameEvent {
    NET_EVENT_TEXT = 3,          // value = sender client id, text = the line
    NET_EVENT_SETTINGS = 4,      // the game settings were taken over
    NET_EVENT_DISCONNECTED = 5,  // the connection is gone
    NET_EVENT_USER_VALUE = 6,    // p1 kind, p2 b, p3 c, p4 a; before it is applied
    NET_EVENT_SERVER_INFO = 7,   // a dedicated server said its name
};

struct NetGameEvent {
    std::int32_t type = 0;
    std::int32_t value = 0;
    std::int32_t p1 = 0, p2 = 0, p3 = 0, p4 = 0;
    std::string text;
};

class INetGameListener {
public:
    virtual ~INetGameListener() = default;
    // True when the event was handled.
    virtual bool OnNetGameEvent(const NetGameEvent& event) = 0;
};

// What the client cannot do on its own: leave for the main menu when the game
// is over and show the results of a round. The screens supply it.
class INetGameFlow {
public:
    virtual ~INetGameFlow() = default;
    virtual void GameOver() = 0;
    virtual void RoundResults(const CLevel& level, const std::array<std::string, 4>& names) = 0;
    // A dedicated server's results have been shown: the next round is
    // prepared in the lobby.
    virtual void BackToLobby() {}
    // The server gave this player the token that gives the seat back after a
    // drop; it is worth keeping past this program's end.
    virtual void SeatTokenReceived(const std::string& /*token*/) {}
};

class CBrassyClient : public CLoungeClient, public IUnitEventSink {
public:
    CBrassyClient();
    ~CBrassyClient() override;

    bool OnMessage(int32_t type, CNetReader& reader) override;
    bool Disconnect() override;
    void OnConnected() override;
    void OnDisconnected() override;
    bool SendJoin() override;
    // A player who left loses the figure here too; the record stays.
    void OnClientLeft(int32_t clientId) override;
    virtual void OnUserValue(int32_t a, int32_t kind, int32_t b, int32_t c);
    virtual void OnUserFloats(int32_t a, int32_t kind, float x, float y);

    // Listeners get every event at once, in the order they were added.
    void AddListener(INetGameListener* listener) { listeners_.Add(listener); }
    void RemoveListener(INetGameListener* listener) { listeners_.Remove(listener); }
    bool HasListener(const INetGameListener* listener) const { return listeners_.Contains(listener); }

    void SetFlow(INetGameFlow* flow) { flow_ = flow; }
    INetGameFlow* Flow() const { return flow_; }
    // The server running on this machine, if any; the host's client tells it
    // its own id and stops it when the game is over.
    void SetLocalServer(CBrassyServer* server) { localServer_ = server; }

    // Sends the mirror level's settings to everybody (the host's lobby).
    bool SendSettings();
    // Asks the server to start the game (the host's lobby).
    bool SendStartGame();
    // A chat line to everybody.
    bool SendChat(const std::string& text);
    // A dedicated server's lobby: this player is ready for the round (or no
    // longer).
    bool SendReady(bool ready);

    // What the next join says beside the name: a seat token from an earlier
    // join to this server, and the server's password.
    void SetJoinSecrets(const std::string& token, const std::string& password)
    {
        joinToken_ = token;
        joinPassword_ = password;
    }
    // The token this server gave (empty before it gave one).
    const std::string& SeatToken() const { return seatToken_; }
    // What a dedicated server said of itself; false for a hosting player's.
    bool IsDedicatedServer() const { return dedicatedServer_; }
    const std::string& ServerName() const { return serverName_; }
    bool IsReady(int32_t clientId) const;
    // Seconds until a dedicated server starts the round; 0 when no countdown runs.
    int Countdown() const { return countdown_; }
    // True from a level's start to the round's results.
    bool RoundRunning() const { return roundRunning_; }

    CLevel& Level() { return level_; }
    const std::array<std::string, 4>& PlayerNames() const { return playerNames_; }
    // The client id that plays player index P; 0 when none.
    int32_t PlayerClient(int playerIndex) const;
    // The player index this client plays, -1 before the server said.
    int OwnPlayerIndex() const;
    // True when the client that played index P has left the game.
    bool PlayerLeft(int playerIndex) const;

    bool isHost = false;

    // IUnitEventSink: the own figure reports its moves and dives here.
    void UnitMoved(const CUnit& unit, int packed) override;
    void UnitTurned(const CUnit& unit, int packed) override;
    void PlayerDiveRequested(int playerIndex) override;
    void UnitDied(int, int, int) override {}
    void PointsAwarded(int, int, int) override {}
    void PlayerLivesChanged(int, int) override {}
    void PlayerRespawned(const CUnit&, int) override {}
    void UnitSpawned(CUnit&) override {}

private:
    void Post(const NetGameEvent& event);
    void SpawnObject(int32_t id, int32_t kind, int32_t packed);
    void MoveUnit(int32_t unitId, int32_t packed);
    void UnitDies(int32_t unitId, int32_t cause, int32_t vanish);
    bool SendValue(int32_t a, int32_t kind, int32_t b, int32_t c);

    TListenerList<INetGameListener> listeners_;
    INetGameFlow* flow_ = nullptr;
    CBrassyServer* localServer_ = nullptr;
    CLevel level_;
    std::array<std::string, 4> playerNames_;
    std::array<int32_t, 4> playerClients_{};
    std::array<bool, 4> playerLeft_{};
    std::string joinToken_;
    std::string joinPassword_;
    std::string seatToken_;
    bool dedicatedServer_ = false;
    std::string serverName_;
    std::map<int32_t, bool> ready_;
    int countdown_ = 0;
    bool roundRunning_ = false;
};
