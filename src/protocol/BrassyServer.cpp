/*
 * Runs the deciding side of a network game: it owns the level, judges which client messages may
 * change it, and tells the clients the outcome. OnMessage filters what arrives and hands accepted
 * messages on to the base class, while ServerTick advances the level, whose units report back
 * through the event methods here. The state_ field says whether a level is being played, and
 * phase_ takes a dedicated server from lobby to round to results and back. Client records, the
 * slot table and the kept seats must agree on who plays which index. DedicatedTick needs regular
 * calls, since countdowns and seat expiry run on its clock.
 */
#include "protocol/BrassyServer.h"

#include "game/Items.h"
#include "game/Player.h"
#include "game/Unit.h"
#include "util/DebugLog.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <sstream>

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
    // The level is a member and outlives this body, so it is detached here to keep its own
    // destruction from reporting to an object that is already half gone.
    level_.SetEventSink(nullptr);
}

void CBrassyServer::SetLevelHost(ILevelHost* host) { quietHost_.SetShownBy(host); }

// Gives 0 both for an index outside 0..3 and for a slot nobody holds, so callers need only one
// test.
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
    // No client matches -1, so until a host id is set nobody may change the settings or start the
    // game. On a dedicated server it stays that way.
    hostClientId_ = -1;
    state_ = STATE_IDLE;
    phase_ = PHASE_LOBBY;
    countdownSince_ = 0;
    countdownShown_ = 0;
    kept_.clear();
    // Comes last so that the dedicated settings replace the defaults set above.
    if (dedicated_)
        level_.m_settings = dedicatedSettings_;
}

void CBrassyServer::OnServerStopped()
{
    gameRunning_ = false;
    state_ = STATE_IDLE;
    ResetLevelState();
}

// A hosting player's server turns newcomers away here for as long as gameRunning_ holds. A
// dedicated server lets them connect and decides in OnMessage, where the name and the token are
// known.
bool CBrassyServer::MayAcceptClient(std::string& reason)
{
    // A dedicated server looks at the join: a player may come back into the
    // round (after a drop, or on a new connection while the old one hangs).
    if (!gameRunning_ || dedicated_)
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
    // A connection that never finished joining was not announced to anybody, so there is nobody to
    // tell and no slot to clear.
    if (!client || !client->ready)
        return;
    auto it = records_.find(clientId);
    // The left flag makes the handling of seat and figure run once per record, even if the
    // disconnect is reported again. GiveSeatBack clears it when the player returns.
    if (it != records_.end() && !it->second.left) {
        it->second.left = true;
        const int index = it->second.playerIndex;
        // A seat is worth keeping only if its player can claim it later: there must be a running
        // dedicated round, a valid slot, a keeping time above zero and a token to compare. A
        // player who sent UV_LEAVING or was kicked has the leaving flag set and falls through to
        // the normal departure.
        if (dedicated_ && gameRunning_ && !it->second.leaving && index >= 0 && index < 4 && rules_.seatKeepMs > 0 &&
            !it->second.token.empty()) {
            // A dropped connection: the figure stays where it is, nobody's
            // to steer, and the record (score, lives, frags, team) waits for
            // the player to come back. Every machine hears that the figure
            // has no player before it hears the client left, so it keeps it.
            if (CPlayer* figure = level_.FindPlayer(index)) {
                // Without a client to steer it the figure would keep its last velocity, so it is
                // halted before the others learn that client 0, meaning nobody, now plays it.
                figure->m_vx = 0.0f;
                figure->m_vy = 0.0f;
                BroadcastExcept(CUserValueMessage(0, UV_SET_PLAYER_ID, index, figure->m_id), clientId);
            }
            SKeptSeat seat;
            seat.name = client->playerName;
            seat.token = it->second.token;
            seat.clientId = clientId;
            seat.playerIndex = index;
            // This is the time of the latest DedicatedTick, the same clock that later measures
            // whether the seat has expired.
            seat.sinceMs = nowMs_;
            kept_.push_back(seat);
            Event("seat kept: " + client->playerName + " may come back within " +
                  std::to_string(rules_.seatKeepMs / 1000) + " s");
            CTextMessage lost(client->playerName + " lost the connection.");
            for (const auto& [id, other] : Clients())
                if (id != clientId && other->ready)
                    SendTo(lost, NET_ID_SERVER, id);
            // Returns before the departure text and before the figure is touched; the record stays
            // in records_, where GiveSeatBack looks for it under the old client id.
            return;
        }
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
    Event("leave: " + client->playerName + " (client " + std::to_string(clientId) + ")");
    if (it != records_.end())
        it->second.ready = false;
    CTextMessage text(client->playerName + " left the game.");
    for (const auto& [id, other] : Clients())
        if (id != clientId && other->ready)
            SendTo(text, NET_ID_SERVER, id);
}

// Kind is the second argument, after a, in the order of the message's fields. Many calls pass 0
// for a, so swapping the two would still compile.
void CBrassyServer::BroadcastValue(int32_t a, int32_t kind, int32_t b, int32_t c)
{
    CUserValueMessage message(a, kind, b, c);
    Broadcast(message, NET_ID_SERVER);
}

void CBrassyServer::ResetLevelState()
{
    level_.ClearUnits();
    level_.ResetLevel();
    level_.ResetRunState();
}

// Gives -1 both for an unknown client and for one without a slot. Callers have to exclude negative
// indexes themselves, or a claimed index of -1 would match.
int CBrassyServer::PlayerIndexOf(int32_t clientId) const
{
    auto it = records_.find(clientId);
    return it == records_.end() ? -1 : it->second.playerIndex;
}

// Each branch parses the message for itself and then seeks back to start, because the base class
// reads the same bytes again from the beginning. Returning true without calling the base ends the
// message here; the branches use that to keep refused messages from going any further.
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
            // A block of the wrong size leaves the current settings as they were.
            if (brassy::DecodeSettings(data.block.data(), data.block.size(), level_.m_settings))
                DebugLog("Recvd Game Info, GameMode %d", level_.m_settings.gameMode);
        } else if (data.subtype == DATA_LEVEL) {
            // Levels come from the server alone.
            return true;
        }
        return CLoungeServer::OnMessage(sender, type, reader);
    }

    if (type == M_CLIENT_INFO) {
        CJoinMessage join(reader);
        reader.Seek(start);
        // What a dedicated server turns away, it turns away before anybody
        // hears of the newcomer.
        int seat = -1;
        // Only the first join of a connection is examined. Once the client is ready, a later
        // M_CLIENT_INFO skips these checks and goes straight to the base class.
        if (dedicated_ && FindClient(sender) && !FindClient(sender)->ready) {
            const std::string name = join.name.empty() ? std::string("Anonymous") : join.name;
            if (!rules_.password.empty() && join.password != rules_.password) {
                Event("refused: client " + std::to_string(sender) + " (" + name + "): wrong password");
                RefuseJoined(sender, "Wrong password.");
                return true;
            }
            // The same player on a new connection while the server still
            // holds the old one (it broke without a word): the old one goes
            // and its seat is kept, for the new one to take.
            int32_t stale = 0;
            for (const auto& [id, other] : Clients()) {
                auto record = records_.find(id);
                // Name and token both have to match and the token may not be empty, so sharing a
                // name is not enough to push another player's connection out.
                if (id != sender && other->ready && other->playerName == name && !join.token.empty() &&
                    record != records_.end() && record->second.token == join.token)
                    stale = id;
            }
            if (stale > 0 && gameRunning_)
                DropClient(stale, "replaced by a new connection of the same player");
            // Runs after the drop above, because the seat which that drop leaves behind is the one
            // the newcomer wants. The result is an index into kept_, valid only while that list is
            // unchanged; Welcome checks its range before using it.
            for (size_t i = 0; i < kept_.size(); ++i)
                if (kept_[i].name == name)
                    seat = static_cast<int>(i);
            // The name is known to be reserved at this point, so the token decides. With a seat
            // kept for "A", a join as "A" with another token is refused, while a join as "B" finds
            // no seat and goes on to the next test.
            if (seat >= 0 && kept_[static_cast<size_t>(seat)].token != join.token) {
                Event("refused: client " + std::to_string(sender) + " (" + name + "): the seat is kept for its player");
                RefuseJoined(sender, kSeatKeptText);
                return true;
            }
            if (seat < 0 && gameRunning_) {
                Event("refused: client " + std::to_string(sender) + " (" + name + "): a round is running");
                RefuseJoined(sender, kRoundRunningText);
                return true;
            }
        }
        // The base class completes the join first. The greeting and the settings follow only if
        // the client is ready afterwards, as a join can be processed without being accepted.
        if (!CLoungeServer::OnMessage(sender, type, reader))
            return false;
        CNetClientRecord* client = FindClient(sender);
        if (!client || !client->ready)
            return true;
        CTextMessage hello("Hi there!");
        SendTo(hello, NET_ID_SERVER, sender);
        CDataMessage settings(brassy::EncodeSettings(level_.m_settings), DATA_SETTINGS_FROM_SERVER);
        SendTo(settings, NET_ID_SERVER, sender);
        if (dedicated_)
            Welcome(sender, seat);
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

// True means the value is finished with, whether it was applied or refused; false lets OnMessage
// hand it to the base class. Cases that change the level do so before returning false, so the
// server's own state is ahead of whatever the base does with the message.
bool CBrassyServer::OnUserValue(int32_t sender, const CUserValueMessage& value)
{
    switch (value.kind) {
    case UV_START_GAME:
        if (sender != hostClientId_ || dedicated_) {
            DebugLog("[Server]Client %d may not start the game", sender);
            return true;
        }
        // A second start request during a running level is swallowed, as it would otherwise reset
        // everybody's score.
        if (state_ != STATE_IDLE)
            return true;
        StartGame();
        return false;

    case UV_SET_READY:
        // Only a dedicated server's lobby waits for its players.
        if (dedicated_ && phase_ == PHASE_LOBBY && value.a == sender)
            SetReady(sender, value.b != 0);
        return true;

    case UV_LEAVING:
        // The flag only takes effect later: OnClientDisconnecting then keeps no seat, and the
        // lobby stops counting this player at once.
        if (auto it = records_.find(sender); it != records_.end() && value.a == sender)
            it->second.leaving = true;
        return true;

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
        if (value.kind >= UV_LEVEL_STARTED && value.kind <= UV_LEAVING) {
            DebugLog("[Server]Client %d sent user value %d, which only the server sends", sender, value.kind);
            return true;
        }
        return false;
    }
}

// Applies a client's reported step to the server's copy of its figure. The checks run from the
// unit's existence and kind to its ownership and target tile, and nothing is changed until all
// have passed. False hands the message to the base class; true ends it here, which is also the
// result for a figure that is blocked.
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
    // Three things must agree: the id in the message, the connection it came from, and the slot of
    // the figure. The negative test keeps a figure without an index from matching a client without
    // a slot.
    if (value.a != sender || player->m_playerIndex < 0 || player->m_playerIndex != PlayerIndexOf(sender)) {
        DebugLog("[Server]Client %d may not move unit %d", sender, value.b);
        return true;
    }
    int x = 0, y = 0, d = 0;
    brassy::UnpackMove(value.c, x, y, d);
    // UnpackMove yields values of 0..255, so only the upper limits need testing. The direction has
    // to be 0..3 before it is used below.
    if (x >= level_.Width() || y >= level_.Height() || d > 3) {
        DebugLog("[Server]Client %d moves unit %d off the level", sender, value.b);
        return true;
    }
    player->Place(x, y);
    if (d != player->m_direction)
        player->SetDirection(d);
    // The tile ahead can lie outside the level at its border, which is why Contains is asked
    // before Cell is read.
    const int nx = x + DirDX(d);
    const int ny = y + DirDY(d);
    const int index = player->m_playerIndex;
    // What lies ahead is taken before the figure sets off, as on a local
    // machine; the figure announces the extra life or the wand itself.
    player->PickUp(nx, ny);
    if (!player->IsDiving() && level_.m_grid.Contains(nx, ny) && (level_.Cell(nx, ny).flags & CELL_NOTE)) {
        // Walking into a note scores 20 points, takes the note off its tile and turns it into a
        // flying one. Clearing the flag keeps the next move towards the same tile from scoring
        // again.
        AwardPoints(index, 20);
        level_.Cell(nx, ny).flags &= ~static_cast<std::uint32_t>(CELL_NOTE);
        auto note = std::make_unique<CShotNote>();
        note->m_owner = player;
        note->m_authoritative = true;
        // The id is set before the note joins the level, since the broadcast below refers to it.
        // The packed value has the same layout as SpawnPacking gives a shot note: direction in the
        // low byte, owner's index in the top byte.
        note->m_id = ++nextUnitId_;
        CUnit* shot = level_.AddUnit(std::move(note), nx, ny);
        shot->SetDirection(d);
        shot->m_vx = static_cast<float>(DirDX(d)) * CShotNote::kSpeed;
        shot->m_vy = static_cast<float>(DirDY(d)) * CShotNote::kSpeed;
        BroadcastValue(shot->m_id, UV_SPAWN_OBJECT, UNIT_SHOT_NOTE, brassy::PackSpawn(nx, ny, d, index));
    }
    // Tested only after the pick-up and the note, so a figure that can't step forward has still
    // collected what was in front of it.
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

// The index must be 0..3, which both callers check. A slot without a client finds no record, yet
// the score is still announced, because the level's record counts for the ranking either way.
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

// The indexes go back to -1 before StartLevel, which then hands out slots afresh. The round clock
// is reset here and not in StartLevel, so a time limit covers the whole round and not each level.
void CBrassyServer::StartGame()
{
    level_.StartGame(4);
    for (auto& [id, record] : records_) {
        record.score = 0;
        record.playerIndex = -1;
    }
    brassy::AssignTeams(level_);
    clock_ = 0.0f;
    roundClock_ = 0.0f;
    StartLevel(1);
    BroadcastValue(LEVEL_STARTED_NEW_GAME, UV_LEVEL_STARTED, 0, 0);
}

// The level owns the figure; the returned pointer is for immediate use by the caller, who also has
// to announce the spawn. Unit ids keep counting up through a session and are not reset per level,
// so a late move for a figure of the previous level can't hit a new one.
CPlayer* CBrassyServer::MakeFigure(int playerIndex, int x, int y)
{
    auto player = std::make_unique<CPlayer>();
    player->m_playerIndex = playerIndex;
    player->m_keySet = playerIndex;
    player->m_authoritative = true;
    player->m_id = ++nextUnitId_;
    auto* added = static_cast<CPlayer*>(level_.AddUnit(std::move(player), x, y));
    level_.m_players[playerIndex].clientNumber = playerIndex;
    DebugLog("[Server]Spawn player %d (%d)", playerIndex + 1, added->m_id);
    return added;
}

// Clients are told in the order they need it: clear, tiles, figures, who plays which figure,
// names, and at last that the level runs. False means neither level n nor level 1 as a fallback
// could be loaded; nothing but the clearing has happened by then.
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
    level_.SetLevelNumber(number);
    gameRunning_ = true;
    CDataMessage block(brassy::EncodeLevel(level_), DATA_LEVEL);
    Broadcast(block, NET_ID_SERVER);

    // Keeps OverlayChanged silent while figures and slots are set up; STATE_RUNNING at the end
    // switches those reports on.
    state_ = STATE_SETTING_UP;
    levelClock_ = 0.0f;

    // Who played on keeps the index (and so the record) of the last level;
    // newcomers follow in client id order. A new game starts everybody
    // without one.
    std::vector<int32_t> order;
    for (const auto& [id, record] : records_)
        order.push_back(id);
    std::stable_sort(order.begin(), order.end(), [this](int32_t a, int32_t b) {
        const int ia = records_[a].playerIndex;
        const int ib = records_[b].playerIndex;
        // Records without an index sort as 4, behind the real slots 0..3. Indexes 1, -1, 0 end up
        // in the order 0, 1, newcomer, and the stable sort leaves several newcomers in the order
        // of records_.
        return (ia < 0 ? 4 : ia) < (ib < 0 ? 4 : ib);
    });
    slotClient_.fill(0);
    int slot = 0;
    for (int32_t id : order) {
        SClientRecord& record = records_[id];
        if (slot >= 4) {
            DebugLog("[Server]Zu viele Spieler!");
            // A fifth player keeps a record but no index, so PlayerIndexOf returns -1 and its
            // moves and dives are refused.
            record.playerIndex = -1;
            continue;
        }
        record.playerIndex = slot;
        slotClient_[static_cast<size_t>(slot)] = id;
        ++slot;
    }

    level_.CountNotesAndEntrances();
    DebugLog("Start with %d Noten", level_.NotesInPlay());

    for (int x = 0; x < level_.Width(); ++x)
        for (int y = 0; y < level_.Height(); ++y) {
            const std::uint32_t flags = level_.Cell(x, y).flags;
            for (int k = 1; k <= 4; ++k) {
                if (!(flags & StartFlagOf(k - 1)))
                    continue;
                // Player 1 gets a figure whatever the player count says, as long as lives remain.
                // With players = 2, k = 2 passes because 2 <= 1 is false, and k = 3 is skipped
                // because 2 <= 2 holds.
                if (level_.m_players[k - 1].lives <= 0 || (k > 1 && level_.m_settings.players <= k - 1))
                    continue;
                if (level_.FindPlayer(k - 1))
                    continue;  // one figure per player, even with two start points
                const int id = MakeFigure(k - 1, x, y)->m_id;
                BroadcastValue(id, UV_SPAWN_OBJECT, UNIT_PLAYER, brassy::PackSpawn(x, y, 0, k - 1));
            }
        }

    // A second pass, because the ids announced here exist only once the figures have been made. A
    // figure whose slot has no client is announced with client 0.
    for (int p = 0; p < 4; ++p) {
        CPlayer* player = level_.FindPlayer(p);
        if (!player)
            continue;
        const int32_t client = slotClient_[static_cast<size_t>(p)];
        DebugLog("[Server]SetPlayerID %d - ClientID %d - Unit ID %d", p, client, player->m_id);
        BroadcastValue(client, UV_SET_PLAYER_ID, p, player->m_id);
        // The name comes from the live connection if there is one, then from the record, which
        // still knows a player who dropped out, and as a last resort from the slot number, such as
        // "Player 3" for p = 2.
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

    roundClock_ += seconds;

    // No notes left in play means the level is finished.
    if (level_.NotesInPlay() <= 0) {
        if (dedicated_) {
            // A dedicated round is one pass through the level set: after
            // the last level come the results, and the next round.
            CLevel probe;
            probe.SetHost(&quietHost_);
            probe.m_settings = level_.m_settings;
            if (!probe.LoadLevel(level_.LevelNumber() + 1)) {
                FinishRound();
                return;
            }
        }
        if (!StartLevel(level_.LevelNumber() + 1)) {
            if (dedicated_) {
                FinishRound();
                return;
            }
            BroadcastValue(0, UV_GAME_OVER, 0, 0);
            state_ = STATE_IDLE;
        }
        // Returns before the match and time checks, so they are made against the new level only on
        // its first own tick.
        return;
    }
    // A roundSeconds of 0 switches the time limit off.
    const bool timeUp = dedicated_ && rules_.roundSeconds > 0 && roundClock_ >= static_cast<float>(rules_.roundSeconds);
    if (level_.MatchOver() || timeUp)
        FinishRound();
}

// Ranks go out before UV_ROUND_RESULTS, so clients have them when the results are announced. The
// level itself is left alone, since its records are still read below and by Status; BackToLobby
// resets it. On a dedicated server this also begins the results phase and gives up all kept seats.
void CBrassyServer::FinishRound()
{
    level_.Ranking(level_.m_settings.gameMode);
    for (int p = 0; p < level_.PlayersInUse(); ++p)
        BroadcastValue(0, UV_SET_PLAYER_RANKING, p, level_.m_players[p].rank);
    BroadcastValue(0, UV_ROUND_RESULTS, 0, 0);
    // The round is decided; nothing runs on until a new game starts.
    state_ = STATE_IDLE;
    if (!dedicated_)
        return;
    std::string line = "results of round " + std::to_string(roundNumber_) + ":";
    for (int p = 0; p < level_.PlayersInUse(); ++p) {
        const SPlayerRecord& record = level_.m_players[p];
        line += " " + std::to_string(record.rank) + ". " + NameOf(slotClient_[static_cast<size_t>(p)]) + " " +
                std::to_string(record.score) + " points " + std::to_string(record.frags) + " frags;";
    }
    // Each player's entry ends in a semicolon; the last one is dropped so the line closes cleanly.
    if (!line.empty() && line.back() == ';')
        line.pop_back();
    Event(line);
    phase_ = PHASE_RESULTS;
    resultsSince_ = nowMs_;
    kept_.clear();
}

// --- what the authoritative units report ---

void CBrassyServer::UnitMoved(const CUnit& unit, int packed)
{
    // Players move by their clients' messages, which are relayed as they
    // came; monsters are the server's.
    if (unit.Kind() != UNIT_PLAYER)
        BroadcastValue(0, UV_UNIT_MOVE, unit.m_id, packed);
}

// Nothing to send: a player's turn arrives as a client message and is dealt with in OnPlayerMove,
// and the moves sent for other units carry a direction already.
void CBrassyServer::UnitTurned(const CUnit&, int) {}

// Dives are applied in OnUserValue when the client's message comes in, so the report of one needs
// no further announcement.
void CBrassyServer::PlayerDiveRequested(int) {}

void CBrassyServer::UnitDied(int unitId, int cause, int vanish)
{
    BroadcastValue(unitId, UV_UNIT_DIE, cause, vanish);
}

// Adds nothing itself; it passes on the total that the level's record holds, whereas AwardPoints
// changes the record first.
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

// The id must be set before the broadcast, as clients know the unit by that number in later moves
// and deaths.
void CBrassyServer::UnitSpawned(CUnit& unit)
{
    unit.m_authoritative = true;
    unit.m_id = ++nextUnitId_;
    BroadcastValue(unit.m_id, UV_SPAWN_OBJECT, unit.Kind(), SpawnPacking(unit));
}

// What the two spare bytes mean depends on the kind: direction and owner for a shot note, the
// extra-life mark for a pickup, direction for a sonic wave, the index for a player, and zeros for
// the rest. A note whose owner has gone reports owner 0. CatchUp uses the same packing, so a
// returning player sees units described as they were when they spawned.
std::int32_t CBrassyServer::SpawnPacking(const CUnit& unit)
{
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
    } else if (unit.Kind() == UNIT_PLAYER) {
        top = static_cast<const CPlayer&>(unit).m_playerIndex;
    }
    return brassy::PackSpawn(unit.m_tileX, unit.m_tileY, low, top);
}

void CBrassyServer::OverlayChanged(int x, int y, std::uint32_t flags)
{
    // While a level is set up its block carries the tiles; afterwards every
    // note a monster drops and every star it leaves is announced.
    if (state_ == STATE_RUNNING)
        BroadcastValue(0, UV_SET_OVERLAY, ((x & 0xFF) << 8) | (y & 0xFF), static_cast<int32_t>(flags));
}

// --- a dedicated server's rounds ---

namespace {

// Sixteen random bytes as hex: nobody guesses another player's seat.
std::string NewSeatToken()
{
    static std::random_device device;
    static const char* digits = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 4; ++i) {
        const std::uint32_t word = device();
        // Takes eight hex digits from each of four words, lowest four bits first, for 32
        // characters. The word 0x1234ABCD gives "dcba4321"; the order doesn't matter, because
        // tokens are only compared as whole strings.
        for (int b = 0; b < 8; ++b)
            token += digits[(word >> (4 * b)) & 0xF];
    }
    return token;
}

}  // namespace

// Call it before the server starts: OnServerStarted then applies the stored settings again after
// its own reset. The player limit is held to 1..4, so 0 becomes 1 and 9 becomes 4.
void CBrassyServer::RunDedicated(const SDedicatedRules& rules, const SGameSettings& settings)
{
    dedicated_ = true;
    rules_ = rules;
    dedicatedSettings_ = settings;
    maxPlayers_ = std::clamp(settings.players, 1, 4);
    level_.m_settings = settings;
    hostClientId_ = -1;
}

void CBrassyServer::SetDedicatedSettings(const SGameSettings& settings)
{
    dedicatedSettings_ = settings;
    maxPlayers_ = std::clamp(settings.players, 1, 4);
    // The flag stays set through the results phase, so a change made then also waits; StartRound
    // copies the stored settings when the next round begins.
    if (gameRunning_)
        return;  // the running round keeps its own; the next one takes these
    level_.m_settings = settings;
    Broadcast(CDataMessage(brassy::EncodeSettings(settings), DATA_SETTINGS_FROM_SERVER), NET_ID_SERVER);
}

void CBrassyServer::Event(const std::string& line)
{
    DebugLog("[Server]%s", line.c_str());
    // The event receiver is optional; without one the line goes to the debug log only.
    if (events_)
        events_->ServerEvent(line);
}

// A live connection's name comes first, then the one in the record, so players who dropped out are
// still named in the results. Client 0, an empty slot, ends up as "nobody".
std::string CBrassyServer::NameOf(int32_t clientId) const
{
    for (const auto& [id, client] : Clients())
        if (id == clientId && client->ready)
            return client->playerName;
    auto it = records_.find(clientId);
    if (it != records_.end() && !it->second.name.empty())
        return it->second.name;
    return "nobody";
}

// Counts joined clients that have a record and have not said they are leaving, so a player on the
// way out holds up neither the lobby nor the end of an abandoned round.
int CBrassyServer::ConnectedPlayers() const
{
    int n = 0;
    for (const auto& [id, client] : Clients()) {
        auto it = records_.find(id);
        if (client->ready && it != records_.end() && !it->second.leaving)
            ++n;
    }
    return n;
}

void CBrassyServer::SendValue(int32_t toClient, int32_t a, int32_t kind, int32_t b, int32_t c)
{
    SendTo(CUserValueMessage(a, kind, b, c), NET_ID_SERVER, toClient);
}

void CBrassyServer::BroadcastExcept(const CNetMessage& message, int32_t exceptClient)
{
    for (const auto& [id, client] : Clients())
        if (id != exceptClient && client->ready)
            SendTo(message, NET_ID_SERVER, id);
}

void CBrassyServer::OnClientDropped(int32_t clientId, const std::string& reason)
{
    CNetClientRecord* client = FindClient(clientId);
    // A connection that has not joined has no name worth showing, so the log line uses a neutral
    // phrase.
    const std::string name = client && client->ready ? client->playerName : std::string("a connection");
    Event("drop: " + name + " (client " + std::to_string(clientId) + "): " + reason);
}

void CBrassyServer::RefuseJoined(int32_t clientId, const std::string& reason)
{
    CNetClientRecord* client = FindClient(clientId);
    if (!client)
        return;
    // The reason goes out before the connection closes; nobody else ever
    // heard of this one.
    client->SendMessageAs(CTextMessage(reason), NET_ID_SERVER, clientId);
    client->CloseGracefully();
    // It never had a record of its own: one under its id belongs to a
    // player whose seat is kept.
    RemoveClient(clientId);
}

// Runs after the base class has completed the join. A seat of -1 means a new player, who gets a
// fresh token and the state of the lobby; a valid seat goes to GiveSeatBack, which sends the old
// token and the running round.
void CBrassyServer::Welcome(int32_t clientId, int seat)
{
    CNetClientRecord* client = FindClient(clientId);
    auto record = records_.find(clientId);
    if (!client || record == records_.end())
        return;
    SendTo(CUserStringMessage(SERVER_FLAG_DEDICATED, US_SERVER_INFO, rules_.serverName), NET_ID_SERVER, clientId);
    const platform::net::PeerAddress& peer = client->peerAddress;
    Event("join: " + client->playerName + " (client " + std::to_string(clientId) + ") from " +
          std::to_string(peer.ip[0]) + "." + std::to_string(peer.ip[1]) + "." + std::to_string(peer.ip[2]) + "." +
          std::to_string(peer.ip[3]));
    if (seat >= 0 && static_cast<size_t>(seat) < kept_.size()) {
        GiveSeatBack(clientId, static_cast<size_t>(seat));
        return;
    }
    record->second.token = NewSeatToken();
    SendTo(CUserStringMessage(0, US_SEAT_TOKEN, record->second.token), NET_ID_SERVER, clientId);
    for (const auto& [id, other] : records_)
        if (other.ready && id != clientId)
            SendValue(clientId, id, UV_SET_READY, 1, 0);
    // A countdown is otherwise sent only when its number changes, so a newcomer would see nothing
    // until the next second.
    if (countdownShown_ > 0)
        SendValue(clientId, countdownShown_, UV_COUNTDOWN, 0, 0);
}

void CBrassyServer::SetReady(int32_t clientId, bool ready)
{
    auto it = records_.find(clientId);
    // Repeating the current state is ignored, so other players and the event log hear of real
    // changes only.
    if (it == records_.end() || it->second.ready == ready)
        return;
    it->second.ready = ready;
    BroadcastValue(clientId, UV_SET_READY, ready ? 1 : 0, 0);
    Event(NameOf(clientId) + (ready ? " is ready" : " is not ready"));
}

// Begins a round from the lobby and returns false in any other situation. True says that the round
// was begun, even if no level could be loaded; in that case it has already been closed through
// FinishRound.
bool CBrassyServer::StartRound()
{
    if (!dedicated_ || phase_ != PHASE_LOBBY || !IsStarted())
        return false;
    // Records of players who left in an earlier round go; everybody here
    // plays, up to the server's player count.
    for (auto it = records_.begin(); it != records_.end();) {
        CNetClientRecord* client = FindClient(it->first);
        if (!client || !client->ready || it->second.left)
            it = records_.erase(it);
        else
            ++it;
    }
    // Three records on a server for two give a player count of 2, and an empty list still gives 1.
    // StartLevel uses this number to decide which start points get a figure.
    const int players = std::clamp(static_cast<int>(records_.size()), 1, maxPlayers_);
    level_.m_settings = dedicatedSettings_;
    level_.m_settings.players = players;
    Broadcast(CDataMessage(brassy::EncodeSettings(level_.m_settings), DATA_SETTINGS_FROM_SERVER), NET_ID_SERVER);
    for (auto& [id, record] : records_)
        record.ready = false;
    countdownRunning_ = false;
    countdownShown_ = 0;
    kept_.clear();
    ++roundNumber_;
    std::string names;
    for (const auto& [id, record] : records_)
        names += (names.empty() ? "" : ", ") + NameOf(id);
    Event("round " + std::to_string(roundNumber_) + " started: " + names);
    phase_ = PHASE_ROUND;
    StartGame();
    // StartGame reports no failure itself, so state_ tells: it reaches STATE_RUNNING only when a
    // level was loaded and set up.
    if (state_ != STATE_RUNNING) {
        Event("round " + std::to_string(roundNumber_) + " could not start: no level to play");
        FinishRound();
    }
    return true;
}

void CBrassyServer::BackToLobby()
{
    phase_ = PHASE_LOBBY;
    state_ = STATE_IDLE;
    gameRunning_ = false;
    kept_.clear();
    countdownRunning_ = false;
    countdownShown_ = 0;
    // Records of players who are gone are dropped here; those who stay lose index and ready mark,
    // so everybody has to press ready again for the next round.
    for (auto it = records_.begin(); it != records_.end();) {
        CNetClientRecord* client = FindClient(it->first);
        if (!client || !client->ready || it->second.left) {
            it = records_.erase(it);
            continue;
        }
        it->second.ready = false;
        it->second.playerIndex = -1;
        ++it;
    }
    ResetLevelState();
    BroadcastValue(0, UV_BACK_TO_LOBBY, 0, 0);
    Event("back to the lobby");
}

void CBrassyServer::DedicatedTick(std::uint64_t nowMs)
{
    // Stored ahead of the early return, because OnClientDisconnecting and FinishRound take their
    // time stamps from it.
    nowMs_ = nowMs;
    if (!dedicated_ || !IsStarted())
        return;
    for (auto it = kept_.begin(); it != kept_.end();) {
        if (nowMs - it->sinceMs < rules_.seatKeepMs) {
            ++it;
            continue;
        }
        // Too late: the seat is given up as if the player had left then.
        // Every machine takes the figure away when it hears that the
        // figure's player left.
        const int index = it->playerIndex;
        if (gameRunning_ && index >= 0 && index < 4) {
            level_.m_players[index].lives = 0;
            BroadcastValue(index, UV_SET_PLAYER_LIVES, 0, 0);
            if (CPlayer* figure = level_.FindPlayer(index)) {
                // The drop had set the figure's player to 0. Naming the old client again lets the
                // CClientLeftMessage below be matched to this figure on the other machines, so it
                // has to be sent first.
                BroadcastValue(it->clientId, UV_SET_PLAYER_ID, index, figure->m_id);
                brassy::RemovePlayerFigure(level_, index);
            }
            Broadcast(CClientLeftMessage(it->clientId), NET_ID_SERVER);
        }
        Event("seat released: " + it->name + " did not come back");
        Broadcast(CTextMessage(it->name + " did not come back."), NET_ID_SERVER);
        it = kept_.erase(it);
    }

    switch (phase_) {
    case PHASE_LOBBY: {
        const int players = ConnectedPlayers();
        int ready = 0;
        for (const auto& [id, client] : Clients()) {
            auto it = records_.find(id);
            if (client->ready && it != records_.end() && it->second.ready && !it->second.leaving)
                ++ready;
        }
        // Nobody starts a round alone on a server that wants company.
        const int minimum = std::max(1, rules_.minPlayers);
        // When everybody is ready the countdown is skipped. The minimum is at least 1, so an empty
        // lobby with 0 of 0 ready can't start a round.
        if (players >= minimum && ready == players) {
            StartRound();
            return;
        }
        if (players >= minimum) {
            if (!countdownRunning_) {
                countdownRunning_ = true;
                countdownSince_ = nowMs;
                Event("countdown: the round starts in " + std::to_string((rules_.countdownMs + 999) / 1000) + " s");
            }
            const std::uint64_t passed = nowMs - countdownSince_;
            // Tested before the subtraction below, which is unsigned and would wrap once more time
            // has passed than the countdown lasts.
            if (passed >= rules_.countdownMs) {
                StartRound();
                return;
            }
            // Rounds up to whole seconds: with a countdown of 10000 ms and 2500 ms passed, (7500 +
            // 999) / 1000 gives 8. It therefore shows at least 1 while time remains, and 0 is free
            // to mean that no countdown runs.
            const int left = static_cast<int>((rules_.countdownMs - passed + 999) / 1000);
            if (left != countdownShown_) {
                countdownShown_ = left;
                BroadcastValue(left, UV_COUNTDOWN, 0, 0);
            }
        } else if (countdownRunning_) {
            countdownRunning_ = false;
            countdownShown_ = 0;
            BroadcastValue(0, UV_COUNTDOWN, 0, 0);
            Event("countdown stopped: fewer than " + std::to_string(rules_.minPlayers) + " players");
        }
        break;
    }
    case PHASE_ROUND:
        // An empty server still waits while a seat is kept, since its player may come back; the
        // round ends once the last seat has been released.
        if (ConnectedPlayers() == 0 && kept_.empty()) {
            Event("round " + std::to_string(roundNumber_) + " abandoned: nobody is left");
            FinishRound();
        }
        break;
    case PHASE_RESULTS:
        if (nowMs - resultsSince_ >= rules_.resultsMs)
            BackToLobby();
        break;
    default:
        break;
    }
}

// Moves a dropped player's record to the new client id and points the slot at it, so score, lives
// and figure carry on. The seat index must be valid; Welcome has checked it.
void CBrassyServer::GiveSeatBack(int32_t clientId, size_t seat)
{
    // A copy, because the entry it comes from is erased on the next line.
    const SKeptSeat kept = kept_[seat];
    kept_.erase(kept_.begin() + static_cast<long>(seat));
    SClientRecord record;
    if (auto old = records_.find(kept.clientId); old != records_.end()) {
        record = old->second;
        // Erased before the new entry is written, which also works when the returning connection
        // was given the same client id as before.
        records_.erase(old);
    }
    record.left = false;
    record.leaving = false;
    record.ready = false;
    record.name = kept.name;
    record.playerIndex = kept.playerIndex;
    record.token = kept.token;
    records_[clientId] = record;
    const int index = kept.playerIndex;
    slotClient_[static_cast<size_t>(index)] = clientId;
    SendTo(CUserStringMessage(0, US_SEAT_TOKEN, kept.token), NET_ID_SERVER, clientId);

    // The returning client is left out because its mirror has no units yet; CatchUp tells it who
    // plays which figure after the spawns.
    if (CPlayer* figure = level_.FindPlayer(index))
        BroadcastExcept(CUserValueMessage(clientId, UV_SET_PLAYER_ID, index, figure->m_id), clientId);
    CatchUp(clientId);
    Event("back: " + kept.name + " (client " + std::to_string(clientId) + ") has the seat of player " +
          std::to_string(index + 1) + " again");
    Broadcast(CTextMessage(kept.name + " is back."), NET_ID_SERVER);
}

void CBrassyServer::CatchUp(int32_t clientId)
{
    // The round as it stands, in the order a start shows it: the level, a
    // new game's records, every unit, who plays whom, then the records.
    SendValue(clientId, 0, UV_CLEAR_LEVEL, 0, 0);
    SendTo(CDataMessage(brassy::EncodeLevel(level_), DATA_LEVEL), NET_ID_SERVER, clientId);
    // A new game resets the client's records, so this has to come before the scores, lives and
    // frags sent further down.
    SendValue(clientId, LEVEL_STARTED_NEW_GAME, UV_LEVEL_STARTED, 0, 0);
    for (const auto& unit : level_.Units())
        if (!unit->m_removed)
            SendValue(clientId, unit->m_id, UV_SPAWN_OBJECT, unit->Kind(), SpawnPacking(*unit));
    for (int p = 0; p < 4; ++p) {
        const int32_t owner = slotClient_[static_cast<size_t>(p)];
        if (owner <= 0)
            continue;
        if (CPlayer* figure = level_.FindPlayer(p))
            SendValue(clientId, owner, UV_SET_PLAYER_ID, p, figure->m_id);
        SendTo(CUserStringMessage(p, UV_SET_PLAYER_NAME, NameOf(owner)), NET_ID_SERVER, clientId);
    }
    for (int p = 0; p < level_.PlayersInUse(); ++p) {
        const SPlayerRecord& record = level_.m_players[p];
        SendValue(clientId, 0, UV_SET_PLAYER_SCORE, record.score, p);
        SendValue(clientId, p, UV_SET_PLAYER_LIVES, record.lives, 0);
        SendValue(clientId, p, UV_SET_PLAYER_FRAGS, record.frags, 0);
    }
    SendValue(clientId, LEVEL_STARTED_RUNNING, UV_LEVEL_STARTED, 0, 0);
}

void CBrassyServer::SayGoodbye(const std::string& text)
{
    if (!IsStarted())
        return;
    Broadcast(CTextMessage(text), NET_ID_SERVER);
    Event("stopping: said goodbye to " + std::to_string(ConnectedPlayers()) + " players");
    // The lounge's stop lets what was sent go out before each connection
    // closes.
    StopLounge();
}

bool CBrassyServer::Kick(const std::string& name)
{
    for (const auto& [id, client] : Clients()) {
        if (!client->ready || client->playerName != name)
            continue;
        // Copied out of the map, as the drop below may remove the entry that id refers to. For the
        // same reason the function returns straight afterwards and doesn't go on with the loop.
        const int32_t clientId = id;
        if (auto it = records_.find(clientId); it != records_.end())
            it->second.leaving = true;
        client->SendMessageAs(CTextMessage("You were removed from the server."), NET_ID_SERVER, clientId);
        client->CloseGracefully();
        DropClient(clientId, "kicked from the console");
        return true;
    }
    return false;
}

std::string CBrassyServer::Status() const
{
    // Indexed by phase_, so the order of the words has to follow the phase values, and a new phase
    // needs a word here.
    static const char* phases[] = {"lobby", "round", "results"};
    std::ostringstream out;
    out << "server \"" << rules_.serverName << "\" on port " << Port() << ", " << phases[phase_];
    if (phase_ == PHASE_ROUND)
        out << " " << roundNumber_ << " on level " << level_.LevelNumber();
    if (countdownShown_ > 0)
        out << ", starts in " << countdownShown_ << " s";
    out << "; players:";
    int n = 0;
    for (const auto& [id, client] : Clients()) {
        if (!client->ready)
            continue;
        auto it = records_.find(id);
        // The counter picks the separator, a space before the first name and a comma after that,
        // and a final 0 leads to "none".
        out << (n++ ? ", " : " ") << client->playerName;
        if (it != records_.end()) {
            if (it->second.ready)
                out << " (ready)";
            const int index = it->second.playerIndex;
            if (gameRunning_ && index >= 0 && index < 4)
                out << " (player " << index + 1 << ", " << level_.m_players[index].score << " points, "
                    << level_.m_players[index].lives << " lives)";
        }
    }
    if (n == 0)
        out << " none";
    for (const SKeptSeat& seat : kept_)
        out << "; seat kept for " << seat.name;
    return out.str();
}
