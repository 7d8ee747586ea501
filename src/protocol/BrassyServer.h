#pragma once
// The authoritative copy of a network game. The hosting machine runs it
// beside its own client: it keeps the level and its units, decides spawns,
// deaths, respawns, lives, scores and rankings, and announces each decision
// to every ready client as a user value. Clients only move and dive their own
// figure; the server checks those moves against the connection they came
// from before it plays and relays them.

#include "game/Level.h"
#include "game/LevelFilesHost.h"
#include "net/Lounge.h"
#include "protocol/BrassyProtocol.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// How a dedicated server runs its rounds. The wall-clock spans are settable
// so that tests can use short ones.
struct SDedicatedRules {
    std::string serverName = "Brassy server";
    std::string password;  // empty: anybody may join
    int minPlayers = 2;    // a round starts (by Ready or the countdown) once this many are in the lobby
    std::uint32_t countdownMs = 30000;
    std::uint32_t seatKeepMs = 60000;  // a dropped player's seat waits this long
    std::uint32_t resultsMs = 15000;   // the results show this long before the lobby
    int roundSeconds = 0;              // > 0: a round ends after this long (the settings count whole minutes)
};

// What the dedicated program writes to its log, one line per event.
class IServerEvents {
public:
    virtual ~IServerEvents() = default;
    virtual void ServerEvent(const std::string& line) = 0;
};

class CPlayer;

class CBrassyServer : public CLoungeServer, public IUnitEventSink {
public:
    // What a player who connects during a round is told.
    static constexpr const char* kRoundRunningText = "The host is in a running round. Try again when it is over.";
    // What a player is told who takes the name of somebody whose seat is kept.
    static constexpr const char* kSeatKeptText = "That name's seat is kept for its player, who lost the connection.";

    enum EState { STATE_IDLE = 0, STATE_SETTING_UP = 1, STATE_RUNNING = 2 };

    struct SClientRecord {
        std::int32_t score = 0;
        std::int32_t playerIndex = -1;
        std::string name;   // kept for the results after the client is gone
        bool left = false;  // gone for good; its slot and score stay for the round
        bool ready = false;     // a dedicated server's lobby: wants the round to start
        bool leaving = false;   // said it leaves on purpose: no seat is kept
        std::string token;      // gives the seat back after a drop
    };

    // A dedicated server's phases between rounds.
    enum EPhase { PHASE_LOBBY = 0, PHASE_ROUND = 1, PHASE_RESULTS = 2 };

    CBrassyServer();
    ~CBrassyServer() override;

    bool OnMessage(int32_t sender, int32_t type, CNetReader& reader) override;
    void OnServerStarted() override;
    void OnServerStopped() override;
    bool MayAcceptClient(std::string& reason) override;
    void OnClientEnteredRoom(int32_t clientId, int32_t groupId) override;
    // A player who leaves, or whose connection drops, loses the figure on
    // every machine, keeps the score for the round, and the others are told
    // in the chat.
    void OnClientDisconnecting(int32_t clientId) override;

    // Runs this server as a dedicated one: nobody hosts, the settings are
    // these and change only here, rounds start when the players are ready
    // and follow each other, a dropped player's seat is kept for a while.
    void RunDedicated(const SDedicatedRules& rules, const SGameSettings& settings);
    bool IsDedicated() const { return dedicated_; }
    // The operator changes the settings (a dedicated server's only way);
    // everybody is told.
    void SetDedicatedSettings(const SGameSettings& settings);
    const SDedicatedRules& Rules() const { return rules_; }
    void SetEvents(IServerEvents* events) { events_ = events; }
    // The wall-clock side of a dedicated server: countdown, results, kept
    // seats. nowMs is real, monotonic time.
    void DedicatedTick(std::uint64_t nowMs);
    int Phase() const { return phase_; }
    // Seconds the countdown still has to run; 0 when none runs.
    int CountdownSeconds() const { return countdownShown_; }
    // Starts a round with whoever is connected (the countdown's end, or the
    // console); false when it cannot.
    bool StartRound();
    // Tells everybody the server stops, then stops it.
    void SayGoodbye(const std::string& text);
    // Drops a player by name (the console's kick); false when nobody has it.
    bool Kick(const std::string& name);
    // A line of the dedicated console: who is there and what runs.
    std::string Status() const;
    static constexpr const char* kGoodbyeText = "The server is shutting down. Goodbye!";

    // Advances the game clock and, while a level runs, the game by the
    // frame's seconds.
    void ServerTick(float seconds);
    // Points for player P, kept with the client that owns the slot.
    void AwardPoints(int playerIndex, int points);
    // Loads level n (level 1 when n is missing), hands out the player slots,
    // spawns the players and tells every client; false when no level loads.
    bool StartLevel(int n);
    // Sets up a new game on level 1 and tells everybody (the host's Start!,
    // a dedicated round).
    void StartGame();

    // Where the level finds its files and animations. The server plays no
    // sounds of its own: the host hears its client's mirror.
    void SetLevelHost(ILevelHost* host);
    // Only this client may change the settings and start the game; the host
    // screen names its own client here once it has an id.
    void SetHostClientId(int32_t clientId) { hostClientId_ = clientId; }
    int32_t HostClientId() const { return hostClientId_; }

    CLevel& Level() { return level_; }
    int State() const { return state_; }
    bool IsGameRunning() const { return gameRunning_; }
    float Clock() const { return clock_; }
    int SlotClient(int playerIndex) const;
    const std::map<int32_t, SClientRecord>& ClientRecords() const { return records_; }

    // IUnitEventSink: the authoritative units report here.
    void UnitMoved(const CUnit& unit, int packed) override;
    void UnitTurned(const CUnit& unit, int packed) override;
    void PlayerDiveRequested(int playerIndex) override;
    void UnitDied(int unitId, int cause, int vanish) override;
    void PointsAwarded(int playerIndex, int points, int newScore) override;
    void PlayerLivesChanged(int playerIndex, int lives) override;
    void PlayerRespawned(const CUnit& unit, int packed) override;
    void UnitSpawned(CUnit& unit) override;
    void OverlayChanged(int x, int y, std::uint32_t flags) override;

private:
    // True when the user value was used up here and must not be relayed.
    bool OnUserValue(int32_t sender, const CUserValueMessage& value);
    bool OnPlayerMove(int32_t sender, const CUserValueMessage& value);
    void GameTick(float seconds);
    void BroadcastValue(int32_t a, int32_t kind, int32_t b, int32_t c);
    void ResetLevelState();
    // The player index the client plays, -1 when it has no slot.
    int PlayerIndexOf(int32_t clientId) const;
    void SyncRecordScore(int playerIndex);
    void Event(const std::string& line);
    // The player's name as the others know it.
    std::string NameOf(int32_t clientId) const;
    // Dedicated server: the round is decided, or its levels are done.
    void FinishRound();
    void BackToLobby();
    void SetReady(int32_t clientId, bool ready);
    // Clients that have joined and are not leaving.
    int ConnectedPlayers() const;
    void GiveSeatBack(int32_t clientId, size_t seat);
    void RefuseJoined(int32_t clientId, const std::string& reason);
    // Everything a player who comes back needs to see the round as it is.
    void CatchUp(int32_t clientId);
    // Greets a player who joined a dedicated server; seat >= 0 gives that kept
    // seat back.
    void Welcome(int32_t clientId, int seat);
    CPlayer* MakeFigure(int playerIndex, int x, int y);
    // Where and what a unit is, as its spawn message packs it.
    static std::int32_t SpawnPacking(const CUnit& unit);
    void OnClientDropped(int32_t clientId, const std::string& reason) override;
    void SendValue(int32_t toClient, int32_t a, int32_t kind, int32_t b, int32_t c);
    void BroadcastExcept(const CNetMessage& message, int32_t exceptClient);

    struct SKeptSeat {
        std::string name;
        std::string token;
        int32_t clientId = 0;  // the record it left behind
        int playerIndex = -1;
        std::uint64_t sinceMs = 0;
    };

    // Mutes the level's sounds and keys; the rest comes from the game's host.
    CLevelFilesHost quietHost_;
    CLevel level_;
    int state_ = STATE_IDLE;
    bool gameRunning_ = false;
    float clock_ = 0.0f;
    float levelClock_ = 0.0f;
    std::array<int32_t, 4> slotClient_{};
    int32_t nextUnitId_ = 0;
    int32_t hostClientId_ = -1;
    std::map<int32_t, SClientRecord> records_;

    bool dedicated_ = false;
    SDedicatedRules rules_;
    SGameSettings dedicatedSettings_;
    int maxPlayers_ = 4;
    IServerEvents* events_ = nullptr;
    int phase_ = PHASE_LOBBY;
    std::uint64_t nowMs_ = 0;
    bool countdownRunning_ = false;
    std::uint64_t countdownSince_ = 0;
    int countdownShown_ = 0;
    std::uint64_t resultsSince_ = 0;
    float roundClock_ = 0.0f;
    int roundNumber_ = 0;
    std::vector<SKeptSeat> kept_;
};
