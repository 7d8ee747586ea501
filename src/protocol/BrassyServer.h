#pragma once
// The authoritative copy of a network game. The hosting machine runs it
// beside its own client: it keeps the level and its units, decides spawns,
// deaths, respawns, lives, scores and rankings, and announces each decision
// to every ready client as a user value. Clients only move and dive their own
// figure; the server checks those moves against the connection they came
// from before it plays and relays them.

#include "game/Level.h"
#include "game/LevelHost.h"
#include "net/Lounge.h"
#include "protocol/BrassyProtocol.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>

class CBrassyServer : public CLoungeServer, public IUnitEventSink {
public:
    // What a player who connects during a round is told.
    static constexpr const char* kRoundRunningText = "The host is in a running round. Try again when it is over.";

    enum EState { STATE_IDLE = 0, STATE_SETTING_UP = 1, STATE_RUNNING = 2 };

    struct SClientRecord {
        std::int32_t score = 0;
        std::int32_t playerIndex = -1;
        std::string name;   // kept for the results after the client is gone
        bool left = false;  // gone for good; its slot and score stay for the round
    };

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

    // Advances the game clock and, while a level runs, the game by the
    // frame's seconds.
    void ServerTick(float seconds);
    // Points for player P, kept with the client that owns the slot.
    void AwardPoints(int playerIndex, int points);
    // Loads level n (level 1 when n is missing), hands out the player slots,
    // spawns the players and tells every client; false when no level loads.
    bool StartLevel(int n);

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
    // Mutes the level's sounds and forwards the rest to the game's host.
    class CQuietHost : public ILevelHost {
    public:
        CAnimation* FindAnimation(const std::string& name) override;
        void PlaySound(const std::string&, int, int, int) override {}
        bool IsPlayerKeyDown(int, EPlayerKey) override { return false; }
        bool WasPlayerKeyPressed(int, EPlayerKey) override { return false; }
        void AdvanceAnimation(SAnimState& state, float seconds) override;
        std::string MakeDataPath(const std::string& relative) override;
        ILevelHost* inner = nullptr;
    };

    // True when the user value was used up here and must not be relayed.
    bool OnUserValue(int32_t sender, const CUserValueMessage& value);
    bool OnPlayerMove(int32_t sender, const CUserValueMessage& value);
    void GameTick(float seconds);
    void BroadcastValue(int32_t a, int32_t kind, int32_t b, int32_t c);
    void ResetLevelState();
    // The player index the client plays, -1 when it has no slot.
    int PlayerIndexOf(int32_t clientId) const;
    void SyncRecordScore(int playerIndex);

    CQuietHost quietHost_;
    CLevel level_;
    int state_ = STATE_IDLE;
    bool gameRunning_ = false;
    float clock_ = 0.0f;
    float levelClock_ = 0.0f;
    std::array<int32_t, 4> slotClient_{};
    int32_t nextUnitId_ = 0;
    int32_t hostClientId_ = -1;
    std::map<int32_t, SClientRecord> records_;
};
