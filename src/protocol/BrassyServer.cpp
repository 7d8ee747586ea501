#include "protocol/BrassyServer.h"

#include "game/Items.h"
#include "game/Player.h"
#include "game/Unit.h"
#include "util/DebugLog.h"

#include <cstdio>

// --- the level's host on the server ---

CAnimation* CBrassyServer::CQuietHost::FindAnimation(const std::string& name)
{
    return inner ? inner->FindAnimation(name) : nullptr;
}

void CBrassyServer::CQuietHost::AdvanceAnimation(SAnimState& state, float seconds)
{
    if (inner)
        inner->AdvanceAnimation(state, seconds);
    else
        state.time += seconds;
}

std::string CBrassyServer::CQuietHost::MakeDataPath(const std::string& relative)
{
    if (inner)
        return inner->MakeDataPath(relative);
    std::string path = relative;
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

// --- server ---

CBrassyServer::CBrassyServer()
{
    level_.SetHost(&quietHost_);
    level_.SetEventSink(this);
    level_.m_settings = brassy::DefaultSettings();
}

CBrassyServer::~CBrassyServer()
{
    // The lounge's stop calls back into OnServerStopped, which touches the
    // level: stop while this object is still whole.
    StopLounge();
    level_.SetEventSink(nullptr);
}

void CBrassyServer::SetLevelHost(ILevelHost* host) { quietHost_.inner = host; }

int CBrassyServer::SlotClient(int playerIndex) const
{
    return playerIndex >= 0 && playerIndex < 4 ? slotClient_[static_cast<size_t>(playerIndex)] : 0;
}

void CBrassyServer::OnServerStarted()
{
    DebugLog("OnServerStarted");
    level_.m_settings = brassy::DefaultSettings();
    // A new session: the records and slots of the last one name clients that
    // are gone, and their ids will be handed out again.
    records_.clear();
    slotClient_.fill(0);
    nextUnitId_ = 0;
    hostClientId_ = -1;
    state_ = STATE_IDLE;
}

void CBrassyServer::OnServerStopped()
{
    gameRunning_ = false;
    state_ = STATE_IDLE;
    ResetLevelState();
}

bool CBrassyServer::MayAcceptClient(std::string& reason)
{
    if (!gameRunning_)
        return true;
    reason = kRoundRunningText;
    return false;
}

void CBrassyServer::OnClientEnteredRoom(int32_t clientId, int32_t)
{
    // A client keeps its record (and so its slot) for the whole session.
    SClientRecord& record = records_[clientId];
    if (CNetClientRecord* client = FindClient(clientId))
        record.name = client->playerName;
}

void CBrassyServer::OnClientDisconnecting(int32_t clientId)
{
    CLoungeServer::OnClientDisconnecting(clientId);
    CNetClientRecord* client = FindClient(clientId);
    if (!client || !client->ready)
        return;
    auto it = records_.find(clientId);
    if (it != records_.end() && !it->second.left) {
        it->second.left = true;
        const int index = it->second.playerIndex;
        if (gameRunning_ && index >= 0 && index < 4) {
            // The slot stays taken, so nobody else's score moves into it; the
            // figure goes and never comes back.
            // Every machine takes the figure away when it hears the client
            // left, which the server announces next.
            level_.m_players[index].lives = 0;
            BroadcastValue(index, UV_SET_PLAYER_LIVES, 0, 0);
            brassy::RemovePlayerFigure(level_, index);
        }
    }
    CTextMessage text(client->playerName + " left the game.");
    for (const auto& [id, other] : Clients())
        if (id != clientId && other->ready)
            SendTo(text, NET_ID_SERVER, id);
}

void CBrassyServer::BroadcastValue(int32_t a, int32_t kind, int32_t b, int32_t c)
{
    CUserValueMessage message(a, kind, b, c);
    Broadcast(message, NET_ID_SERVER);
}

void CBrassyServer::ResetLevelState()
{
    level_.ClearUnits();
    level_.ResetLevel();
    level_.m_notesInPlay = 0;
    level_.m_maxMonsters = 0;
    level_.m_freeEntrances = 0;
    level_.m_monstersAlive = 0;
    level_.m_freezeCounter = 0;
    level_.m_extraLifeGiven = false;
    level_.m_wandsGiven = 0;
    level_.m_elapsed = 0.0f;
    level_.m_ending = false;
}

int CBrassyServer::PlayerIndexOf(int32_t clientId) const
{
    auto it = records_.find(clientId);
    return it == records_.end() ? -1 : it->second.playerIndex;
}

bool CBrassyServer::OnMessage(int32_t sender, int32_t type, CNetReader& reader)
{
    const size_t start = reader.Position();
    CNetMessage header(reader);
    reader.Seek(start);
    // Nobody speaks for another connection; the base drops these too, but
    // the game's own handling below runs first.
    if (header.from != sender)
        return false;

    if (type == M_DATA) {
        CDataMessage data(reader);
        reader.Seek(start);
        if (data.subtype == DATA_SETTINGS_FROM_HOST || data.subtype == DATA_SETTINGS_FROM_SERVER) {
            // Only the host's lobby chooses the settings; anybody else's block
            // is neither taken nor passed on.
            if (sender != hostClientId_) {
                DebugLog("[Server]Client %d may not change the game settings", sender);
                return true;
            }
            if (brassy::DecodeSettings(data.block.data(), data.block.size(), level_.m_settings))
                DebugLog("Recvd Game Info, GameMode %d", level_.m_settings.gameMode);
        } else if (data.subtype == DATA_LEVEL) {
            // Levels come from the server alone.
            return true;
        }
        return CLoungeServer::OnMessage(sender, type, reader);
    }

    if (type == M_CLIENT_INFO) {
        if (!CLoungeServer::OnMessage(sender, type, reader))
            return false;
        CNetClientRecord* client = FindClient(sender);
        if (!client || !client->ready)
            return true;
        CTextMessage hello("Hi there!");
        SendTo(hello, NET_ID_SERVER, sender);
        CDataMessage settings(brassy::EncodeSettings(level_.m_settings), DATA_SETTINGS_FROM_SERVER);
        SendTo(settings, NET_ID_SERVER, sender);
        return true;
    }

    if (type == M_USER_VALUE) {
        CUserValueMessage value(reader);
        reader.Seek(start);
        if (OnUserValue(sender, value))
            return true;
        return CLoungeServer::OnMessage(sender, type, reader);
    }

    if (type == M_USER_STRING) {
        // Names are handed out by the server; a client's string goes nowhere.
        return true;
    }

    return CLoungeServer::OnMessage(sender, type, reader);
}

bool CBrassyServer::OnUserValue(int32_t sender, const CUserValueMessage& value)
{
    switch (value.kind) {
    case UV_START_GAME:
        if (sender != hostClientId_) {
            DebugLog("[Server]Client %d may not start the game", sender);
            return true;
        }
        if (state_ != STATE_IDLE)
            return true;
        for (SPlayerRecord& record : level_.m_players) {
            record.lives = 3;
            record.score = 0;
            record.frags = 0;
            record.timeAtDeath = 0.0f;
        }
        for (auto& [id, record] : records_)
            record.score = 0;
        brassy::AssignTeams(level_);
        level_.m_extraLifeGiven = false;
        level_.m_wandsGiven = 0;
        clock_ = 0.0f;
        StartLevel(1);
        BroadcastValue(1, UV_LEVEL_STARTED, 0, 0);
        return false;

    case UV_PLAYER_DIVE: {
        // A client dives its own figure only.
        if (value.a < 0 || value.a > 3 || value.a != PlayerIndexOf(sender)) {
            DebugLog("[Server]Client %d may not dive player %d", sender, value.a);
            return true;
        }
        CPlayer* player = level_.FindPlayer(value.a);
        if (!player) {
            DebugLog("CBrassyServer::OnUserValue Invalid Player (%d) tries to dive", value.a);
            return true;
        }
        player->Dive();
        return false;
    }

    case UV_UNIT_MOVE:
    case UV_UNIT_TURN:
        return OnPlayerMove(sender, value);

    default:
        // Everything else is the server's to say.
        if (value.kind >= UV_LEVEL_STARTED && value.kind <= UV_SET_OVERLAY) {
            DebugLog("[Server]Client %d sent user value %d, which only the server sends", sender, value.kind);
            return true;
        }
        return false;
    }
}

bool CBrassyServer::OnPlayerMove(int32_t sender, const CUserValueMessage& value)
{
    CUnit* unit = level_.FindUnit(value.b);
    if (!unit) {
        DebugLog("CBrassyClient::OnUserValue Moving Unit %d not found", value.b);
        return true;
    }
    if (unit->Kind() != UNIT_PLAYER) {
        DebugLog("CBrassyClient::OnUserValue trying to move local unit");
        return true;
    }
    auto* player = static_cast<CPlayer*>(unit);
    if (value.a != sender || player->m_playerIndex < 0 || player->m_playerIndex != PlayerIndexOf(sender)) {
        DebugLog("[Server]Client %d may not move unit %d", sender, value.b);
        return true;
    }
    int x = 0, y = 0, d = 0;
    brassy::UnpackMove(value.c, x, y, d);
    if (x >= level_.Width() || y >= level_.Height() || d > 3) {
        DebugLog("[Server]Client %d moves unit %d off the level", sender, value.b);
        return true;
    }
    player->Place(x, y);
    if (d != player->m_direction)
        player->SetDirection(d);
    const int nx = x + DirDX(d);
    const int ny = y + DirDY(d);
    const int index = player->m_playerIndex;
    // What lies ahead is taken before the figure sets off, as on a local
    // machine; the figure announces the extra life or the wand itself.
    player->PickUp(nx, ny);
    if (!player->IsDiving() && level_.m_grid.Contains(nx, ny) && (level_.Cell(nx, ny).flags & CELL_NOTE)) {
        AwardPoints(index, 20);
        level_.Cell(nx, ny).flags &= ~static_cast<std::uint32_t>(CELL_NOTE);
        auto note = std::make_unique<CShotNote>();
        note->m_owner = player;
        note->m_authoritative = true;
        note->m_id = ++nextUnitId_;
        CUnit* shot = level_.AddUnit(std::move(note), nx, ny);
        shot->SetDirection(d);
        shot->m_vx = static_cast<float>(DirDX(d)) * CShotNote::kSpeed;
        shot->m_vy = static_cast<float>(DirDY(d)) * CShotNote::kSpeed;
        BroadcastValue(shot->m_id, UV_SPAWN_OBJECT, UNIT_SHOT_NOTE, brassy::PackSpawn(nx, ny, d, index));
    }
    if (!player->CanMove(d)) {
        player->m_vx = 0.0f;
        player->m_vy = 0.0f;
        return true;
    }
    player->m_vx = static_cast<float>(DirDX(d)) * player->m_speed;
    player->m_vy = static_cast<float>(DirDY(d)) * player->m_speed;
    return false;
}

void CBrassyServer::AwardPoints(int playerIndex, int points)
{
    if (playerIndex < 0 || playerIndex > 3)
        return;
    level_.m_players[playerIndex].score += points;
    SyncRecordScore(playerIndex);
}

void CBrassyServer::SyncRecordScore(int playerIndex)
{
    // The level's record is what the ranking reads; the client's record
    // follows it, so the score everybody is told is the one that ranks.
    const int score = level_.m_players[playerIndex].score;
    auto it = records_.find(slotClient_[static_cast<size_t>(playerIndex)]);
    if (it != records_.end())
        it->second.score = score;
    BroadcastValue(0, UV_SET_PLAYER_SCORE, score, playerIndex);
}

bool CBrassyServer::StartLevel(int n)
{
    ResetLevelState();
    BroadcastValue(0, UV_CLEAR_LEVEL, 0, 0);

    int number = n;
    if (!level_.LoadLevel(number)) {
        if (n > 1 && level_.LoadLevel(1)) {
            number = 1;
        } else {
            DebugLog("[Server]Couldn't load level!");
            return false;
        }
    }
    level_.m_levelNumber = number;
    gameRunning_ = true;
    CDataMessage block(brassy::EncodeLevel(level_), DATA_LEVEL);
    Broadcast(block, NET_ID_SERVER);

    state_ = STATE_SETTING_UP;
    levelClock_ = 0.0f;

    slotClient_.fill(0);
    int slot = 0;
    for (auto& [id, record] : records_) {
        if (slot >= 4) {
            DebugLog("[Server]Zu viele Spieler!");
            record.playerIndex = -1;
            continue;
        }
        record.playerIndex = slot;
        slotClient_[static_cast<size_t>(slot)] = id;
        ++slot;
    }

    for (int x = 0; x < level_.Width(); ++x)
        for (int y = 0; y < level_.Height(); ++y) {
            const SLevelCell& cell = level_.Cell(x, y);
            if (cell.flags & CELL_NOTE)
                ++level_.m_notesInPlay;
            if (cell.tile == TILE_ENTRANCE) {
                ++level_.m_maxMonsters;
                ++level_.m_freeEntrances;
            }
        }
    level_.m_extraLifeGiven = false;
    level_.m_wandsGiven = 0;
    DebugLog("Start with %d Noten", level_.m_notesInPlay);

    for (int x = 0; x < level_.Width(); ++x)
        for (int y = 0; y < level_.Height(); ++y) {
            const std::uint32_t flags = level_.Cell(x, y).flags;
            for (int k = 1; k <= 4; ++k) {
                if (!(flags & StartFlagOf(k - 1)))
                    continue;
                if (level_.m_players[k - 1].lives <= 0 || (k > 1 && level_.m_settings.players <= k - 1))
                    continue;
                if (level_.FindPlayer(k - 1))
                    continue;  // one figure per player, even with two start points
                auto player = std::make_unique<CPlayer>();
                player->m_playerIndex = k - 1;
                player->m_keySet = k - 1;
                player->m_authoritative = true;
                player->m_id = ++nextUnitId_;
                const int id = player->m_id;
                level_.AddUnit(std::move(player), x, y);
                level_.m_players[k - 1].clientNumber = k - 1;
                DebugLog("[Server]Spawn player %d (%d)", k, id);
                BroadcastValue(id, UV_SPAWN_OBJECT, UNIT_PLAYER, brassy::PackSpawn(x, y, 0, k - 1));
            }
        }

    for (int p = 0; p < 4; ++p) {
        CPlayer* player = level_.FindPlayer(p);
        if (!player)
            continue;
        const int32_t client = slotClient_[static_cast<size_t>(p)];
        DebugLog("[Server]SetPlayerID %d - ClientID %d - Unit ID %d", p, client, player->m_id);
        BroadcastValue(client, UV_SET_PLAYER_ID, p, player->m_id);
        CNetClientRecord* record = client > 0 ? FindClient(client) : nullptr;
        auto kept = records_.find(client);
        std::string name;
        if (record) {
            name = record->playerName;
        } else if (kept != records_.end() && !kept->second.name.empty()) {
            name = kept->second.name;
        } else {
            DebugLog("[Server]Player %d has no Client Info!", p);
            char text[32];
            std::snprintf(text, sizeof text, "Player %d", p + 1);
            name = text;
        }
        CUserStringMessage message(p, UV_SET_PLAYER_NAME, name);
        Broadcast(message, NET_ID_SERVER);
    }

    state_ = STATE_RUNNING;
    BroadcastValue(0, UV_LEVEL_STARTED, 0, 0);
    return true;
}

void CBrassyServer::ServerTick(float seconds)
{
    clock_ += seconds;
    if (state_ == STATE_RUNNING)
        GameTick(seconds);
}

void CBrassyServer::GameTick(float seconds)
{
    levelClock_ += seconds;
    level_.Update(seconds);
    // The level's own item and monster walks; their new units come back
    // through UnitSpawned, which numbers and announces them.
    level_.SpawnPickups();
    level_.SpawnMonsters();

    if (level_.m_notesInPlay <= 0) {
        if (!StartLevel(level_.m_levelNumber + 1)) {
            BroadcastValue(0, UV_GAME_OVER, 0, 0);
            state_ = STATE_IDLE;
        }
        return;
    }
    if (level_.MatchOver()) {
        level_.Ranking(level_.m_settings.gameMode);
        for (int p = 0; p < level_.PlayersInUse(); ++p)
            BroadcastValue(0, UV_SET_PLAYER_RANKING, p, level_.m_players[p].rank);
        BroadcastValue(0, UV_ROUND_RESULTS, 0, 0);
        // The round is decided; nothing runs on until a new game starts.
        state_ = STATE_IDLE;
    }
}

// --- what the authoritative units report ---

void CBrassyServer::UnitMoved(const CUnit& unit, int packed)
{
    // Players move by their clients' messages, which are relayed as they
    // came; monsters are the server's.
    if (unit.Kind() != UNIT_PLAYER)
        BroadcastValue(0, UV_UNIT_MOVE, unit.m_id, packed);
}

void CBrassyServer::UnitTurned(const CUnit&, int) {}

void CBrassyServer::PlayerDiveRequested(int) {}

void CBrassyServer::UnitDied(int unitId, int cause, int vanish)
{
    BroadcastValue(unitId, UV_UNIT_DIE, cause, vanish);
}

void CBrassyServer::PointsAwarded(int playerIndex, int, int)
{
    if (playerIndex >= 0 && playerIndex < 4)
        SyncRecordScore(playerIndex);
}

void CBrassyServer::PlayerLivesChanged(int playerIndex, int lives)
{
    BroadcastValue(playerIndex, UV_SET_PLAYER_LIVES, lives, 0);
}

void CBrassyServer::PlayerRespawned(const CUnit& unit, int packed)
{
    BroadcastValue(unit.m_id, UV_PLAYER_RESPAWN, packed, 0);
}

void CBrassyServer::UnitSpawned(CUnit& unit)
{
    unit.m_authoritative = true;
    unit.m_id = ++nextUnitId_;
    int top = 0;
    int low = 0;
    if (unit.Kind() == UNIT_SHOT_NOTE) {
        const auto& note = static_cast<const CShotNote&>(unit);
        top = note.m_owner ? note.m_owner->m_playerIndex : 0;
        low = unit.m_direction;
    } else if (unit.Kind() == UNIT_PICKUP) {
        top = static_cast<const CPickup&>(unit).m_extraLife ? 1 : 0;
    } else if (unit.Kind() == UNIT_SONIC_WAVE) {
        low = unit.m_direction;
    }
    BroadcastValue(unit.m_id, UV_SPAWN_OBJECT, unit.Kind(), brassy::PackSpawn(unit.m_tileX, unit.m_tileY, low, top));
}

void CBrassyServer::OverlayChanged(int x, int y, std::uint32_t flags)
{
    // While a level is set up its block carries the tiles; afterwards every
    // note a monster drops and every star it leaves is announced.
    if (state_ == STATE_RUNNING)
        BroadcastValue(0, UV_SET_OVERLAY, ((x & 0xFF) << 8) | (y & 0xFF), static_cast<int32_t>(flags));
}
