/*
 * Keeps a local mirror of the game level in step with the messages that arrive from the network,
 * and sends the local player's own actions out. Incoming messages enter through OnMessage, which
 * decodes settings, levels, names and tokens itself and passes small value messages to
 * OnUserValue; from there spawns, moves and deaths go to their own helpers, which change level_.
 * In the other direction level_ calls back into this object as its event sink, and those callbacks
 * become value messages. Listeners hear of messages as events, while flow_ is told of the larger
 * turns such as results, lobby and game over. A figure's m_serverControlled flag decides whether
 * the network or this machine moves it.
 */
#include "protocol/BrassyClient.h"

#include "game/Enemy.h"
#include "game/Items.h"
#include "game/Player.h"
#include "game/Unit.h"
#include "protocol/BrassyServer.h"
#include "util/DebugLog.h"

#include <cstdlib>

CBrassyClient::CBrassyClient()
{
    level_.SetNetworkMirror(true);
    level_.SetEventSink(this);
    level_.m_settings = brassy::DefaultSettings();
}

CBrassyClient::~CBrassyClient()
{
    // Disconnecting tells the listeners; nobody may hear from a half-gone
    // client, so do it while it is whole.
    Disconnect();
    // level_ is a member and so outlives this destructor body; without the reset it would still
    // point at a client that is being torn down.
    level_.SetEventSink(nullptr);
}

void CBrassyClient::Post(const NetGameEvent& event)
{
    listeners_.ForEach([&](INetGameListener* listener) { listener->OnNetGameEvent(event); });
}

// Gives 0 for an index outside 0 to 3. Real clients have ids from 1 up, so callers can treat 0 as
// nobody.
int32_t CBrassyClient::PlayerClient(int playerIndex) const
{
    return playerIndex >= 0 && playerIndex < 4 ? playerClients_[static_cast<size_t>(playerIndex)] : 0;
}

int CBrassyClient::OwnPlayerIndex() const
{
    // Without this guard an id that is not yet assigned could match a slot that holds no client.
    if (GetOwnId() < 1)
        return -1;
    for (int p = 0; p < 4; ++p)
        if (playerClients_[static_cast<size_t>(p)] == GetOwnId())
            return p;
    return -1;
}

// The order a, kind, b, c is the same one OnUserValue takes on the receiving side. Nothing is
// queued while offline: the call returns false and the value is dropped.
bool CBrassyClient::SendValue(int32_t a, int32_t kind, int32_t b, int32_t c)
{
    if (!IsConnected())
        return false;
    CUserValueMessage message(a, kind, b, c);
    return SendToAll(message);
}

bool CBrassyClient::SendSettings()
{
    if (!IsConnected())
        return false;
    CDataMessage message(brassy::EncodeSettings(level_.m_settings), DATA_SETTINGS_FROM_HOST);
    return SendToAll(message);
}

bool CBrassyClient::SendStartGame()
{
    if (!IsConnected())
        return false;
    CUserValueMessage message(0, UV_START_GAME, 0, 0);
    return SendToServer(message);
}

bool CBrassyClient::SendChat(const std::string& text)
{
    if (!IsConnected())
        return false;
    CTextMessage message(text);
    return SendToAll(message);
}

bool CBrassyClient::SendReady(bool ready)
{
    if (!IsConnected())
        return false;
    // The local ready_ map is left alone here. It changes when a UV_SET_READY message comes in,
    // with the client id in a and the state in b.
    CUserValueMessage message(GetOwnId(), UV_SET_READY, ready ? 1 : 0, 0);
    return SendToServer(message);
}

// Uses find rather than the index operator, so asking about an unknown client gives false and adds
// no entry.
bool CBrassyClient::IsReady(int32_t clientId) const
{
    auto it = ready_.find(clientId);
    return it != ready_.end() && it->second;
}

bool CBrassyClient::SendJoin()
{
    CJoinMessage join(GetOwnId(), PlayerName(), joinToken_, joinPassword_);
    return Connection().SendMessageAs(join, GetOwnId(), NET_ID_SERVER);
}

void CBrassyClient::OnConnected()
{
    CLoungeClient::OnConnected();
    // What was learned from the previous connection must not carry over: a stale token, server
    // name or ready mark would otherwise be taken for the new server's.
    dedicatedServer_ = false;
    serverName_.clear();
    seatToken_.clear();
    ready_.clear();
    countdown_ = 0;
    roundRunning_ = false;
}

// Without a joined connection the goodbye is skipped, and only the round flag and the base class's
// own disconnect remain.
bool CBrassyClient::Disconnect()
{
    // Leaving on purpose: a dedicated server keeps no seat for this player.
    // The goodbye goes out before the connection closes.
    if (IsConnected() && HasJoined()) {
        CUserValueMessage leaving(GetOwnId(), UV_LEAVING, 0, 0);
        SendToServer(leaving);
        Connection().CloseGracefully();
    }
    roundRunning_ = false;
    return CLoungeClient::Disconnect();
}

bool CBrassyClient::PlayerLeft(int playerIndex) const
{
    return playerIndex >= 0 && playerIndex < 4 && playerLeft_[static_cast<size_t>(playerIndex)];
}

// The slot keeps the client id after the player has gone; playerLeft_ alone records the departure,
// until UV_SET_PLAYER_ID or a new level start clears it. The loop does not stop at the first
// match, so a client holding several slots loses all their figures.
void CBrassyClient::OnClientLeft(int32_t clientId)
{
    CLoungeClient::OnClientLeft(clientId);
    for (int p = 0; p < 4; ++p) {
        if (clientId <= 0 || playerClients_[static_cast<size_t>(p)] != clientId)
            continue;
        playerLeft_[static_cast<size_t>(p)] = true;
        brassy::RemovePlayerFigure(level_, p);
        DebugLog("[Client%d] Player %d left the game", GetOwnId(), p);
    }
}

void CBrassyClient::OnDisconnected()
{
    CLoungeClient::OnDisconnected();
    NetGameEvent event;
    event.type = NET_EVENT_DISCONNECTED;
    Post(event);
}

bool CBrassyClient::OnMessage(int32_t type, CNetReader& reader)
{
    // Building a message object consumes bytes from the reader. Cases that also hand the message
    // to the base class must first go back to this position, or the base would parse from the end
    // of it. M_DATA and M_USER_VALUE end here and need no rewind.
    const size_t start = reader.Position();
    switch (type) {
    case M_DATA: {
        CDataMessage data(reader);
        if (data.subtype == DATA_SETTINGS_FROM_HOST || data.subtype == DATA_SETTINGS_FROM_SERVER) {
            // A block of the wrong size is dropped but still counts as handled, so the settings
            // already in the level stay as they were.
            if (data.block.size() != brassy::kSettingsBlockSize)
                return true;
            // The host's own lobby already holds what it sent.
            if (isHost && data.from != NET_ID_SERVER)
                return true;
            DebugLog("[Client%d] GameInfo received", GetOwnId());
            brassy::DecodeSettings(data.block.data(), data.block.size(), level_.m_settings);
            DebugLog("Players %d", level_.m_settings.players);
            NetGameEvent event;
            event.type = NET_EVENT_SETTINGS;
            Post(event);
        } else if (data.subtype == DATA_LEVEL && data.from == NET_ID_SERVER) {
            // Only the server may replace the level, and unlike settings this posts no event.
            brassy::DecodeLevel(data.block.data(), data.block.size(), level_);
        }
        return true;
    }
    case M_TEXT: {
        CTextMessage text(reader);
        reader.Seek(start);
        NetGameEvent event;
        event.type = NET_EVENT_TEXT;
        event.value = text.from;
        event.text = text.text;
        Post(event);
        return CLoungeClient::OnMessage(type, reader);
    }
    case M_USER_VALUE: {
        CUserValueMessage value(reader);
        OnUserValue(value.a, value.kind, value.b, value.c);
        return true;
    }
    case M_USER_FLOATS: {
        CUserFloatsMessage value(reader);
        reader.Seek(start);
        OnUserFloats(value.a, value.kind, value.x, value.y);
        return CLoungeClient::OnMessage(type, reader);
    }
    case M_USER_STRING: {
        CUserStringMessage value(reader);
        reader.Seek(start);
        // The index is checked before it reaches the array, and a name from any sender but the
        // server is not stored.
        if (value.kind == UV_SET_PLAYER_NAME && value.from == NET_ID_SERVER && value.a >= 0 && value.a < 4)
            playerNames_[static_cast<size_t>(value.a)] = value.text;
        if (value.kind == US_SERVER_INFO && value.from == NET_ID_SERVER) {
            dedicatedServer_ = (value.a & SERVER_FLAG_DEDICATED) != 0;
            serverName_ = value.text;
            NetGameEvent event;
            event.type = NET_EVENT_SERVER_INFO;
            event.text = value.text;
            Post(event);
        }
        if (value.kind == US_SEAT_TOKEN && value.from == NET_ID_SERVER) {
            // The copy held here lasts only until the next OnConnected, so flow_ is told as soon
            // as the token arrives.
            seatToken_ = value.text;
            if (flow_)
                flow_->SeatTokenReceived(seatToken_);
        }
        return CLoungeClient::OnMessage(type, reader);
    }
    case M_SET_CLIENT_ID: {
        // The base class goes first so that GetOwnId() below gives the id carried by this message.
        const bool handled = CLoungeClient::OnMessage(type, reader);
        // The host's server learns which client is the host's own, the only
        // one allowed to choose the settings and start.
        if (isHost && localServer_)
            localServer_->SetHostClientId(GetOwnId());
        return handled;
    }
    default:
        return CLoungeClient::OnMessage(type, reader);
    }
}

void CBrassyClient::OnUserFloats(int32_t, int32_t, float, float) {}

// Listeners are told before the switch runs, so they see the level as it was before the change,
// and they also hear of kinds that have no case here. In the event the kind comes first and a
// comes last, in p4.
void CBrassyClient::OnUserValue(int32_t a, int32_t kind, int32_t b, int32_t c)
{
    NetGameEvent event;
    event.type = NET_EVENT_USER_VALUE;
    event.p1 = kind;
    event.p2 = b;
    event.p3 = c;
    event.p4 = a;
    Post(event);

    // The meaning of a, b and c depends on the kind. Frags and lives carry the player in a and the
    // number in b, ranking has the player in b, and score has the player in c. Moves and deaths
    // differ too: a move names its unit in b, and a death in a. Check each case before reusing the
    // layout of another.
    switch (kind) {
    case UV_LEVEL_STARTED:
        if (a == LEVEL_STARTED_RUNNING)
            roundRunning_ = true;
        if (a == 1) {
            // Departures from an earlier round are forgotten before the new one starts, and teams
            // are assigned once StartGame has run.
            playerLeft_.fill(false);
            level_.StartGame(4);
            brassy::AssignTeams(level_);
        }
        break;
    case UV_GAME_OVER:
        // The order matters: the client says goodbye while the local server can still receive it,
        // then the server stops, and flow_ is told last, when the network is already shut down.
        if (IsConnected())
            Disconnect();
        if (localServer_ && localServer_->IsStarted())
            localServer_->StopLounge();
        if (flow_)
            flow_->GameOver();
        break;
    case UV_SPAWN_OBJECT:
        SpawnObject(a, b, c);
        break;
    case UV_PLAYER_DIVE:
        if (CPlayer* player = level_.FindPlayer(a))
            player->Dive();
        else
            DebugLog("CBrassyClient::OnUserValue Invalid Player (%d) tries to dive", GetOwnId() - 1);
        break;
    case UV_UNIT_MOVE:
    case UV_UNIT_TURN:
        // Moves and turns share one handler because the packed value holds both position and
        // direction. The sender's id in a is not used.
        MoveUnit(b, c);
        break;
    case UV_UNIT_DIE:
        UnitDies(a, b, c);
        break;
    case UV_SET_PLAYER_SCORE:
        if (c >= 0 && c < 4)
            level_.m_players[c].score = b;
        break;
    case UV_CLEAR_LEVEL:
        // Every unit goes: the figures of the next level are spawned anew.
        level_.ClearUnits();
        level_.ResetLevel();
        break;
    case UV_PLAYER_RESPAWN: {
        CUnit* unit = level_.FindUnit(a);
        // Column and row sit in the third and second bytes: b = 0x050300 gives x = 5 and y = 3.
        // The masks keep both within 0 to 255, so only the upper bounds need checking.
        const int x = (b >> 16) & 0xFF;
        const int y = (b >> 8) & 0xFF;
        if (!unit) {
            DebugLog("[Client%d]UV_PLAYER_RESPAWN no Unit found (%d)", GetOwnId(), a);
            break;
        }
        if (x >= level_.Width() || y >= level_.Height())
            break;
        if (unit->Kind() != UNIT_PLAYER) {
            unit->Place(x, y);
            unit->SetDirection(unit->m_direction);
            break;
        }
        auto* player = static_cast<CPlayer*>(unit);
        // The mirror may still be showing the death the server ended.
        player->m_dying = false;
        player->m_dead = false;
        player->m_deadTimer = 0.0f;
        player->RespawnAt(x, y, player->m_direction);
        // UnitDies put even this machine's own figure under server control; here it returns to the
        // local keys if its slot belongs to this client.
        player->m_serverControlled = PlayerClient(player->m_playerIndex) != GetOwnId();
        break;
    }
    case UV_SET_PLAYER_ID: {
        if (b < 0 || b > 3)
            break;
        // Recorded even when the figure has not been spawned yet, so PlayerClient and
        // OwnPlayerIndex can already answer for the slot.
        playerClients_[static_cast<size_t>(b)] = a;
        // A player who comes back plays again.
        playerLeft_[static_cast<size_t>(b)] = false;
        level_.m_players[b].clientNumber = b;
        CPlayer* player = level_.FindPlayer(b);
        if (!player) {
            DebugLog("UV_SET_PLAYER_ID Player %d not found", b);
            break;
        }
        player->m_serverControlled = a != GetOwnId();
        if (player->m_serverControlled)
            DebugLog("Player %d is server controlled", b);
        else
            DebugLog("Player %d is NOT server controlled", b);
        break;
    }
    case UV_SET_OVERLAY: {
        // Here the position is packed one byte lower than in a respawn: b = 0x0702 means x = 7 and
        // y = 2.
        const int x = (b >> 8) & 0xFF;
        const int y = b & 0xFF;
        if (x >= level_.Width() || y >= level_.Height())
            break;
        const std::uint32_t flags = level_.Cell(x, y).flags;
        // c holds the full wanted state of note and star, so a missing bit means removal.
        // Comparing with the current flags keeps a repeated message from placing the same thing
        // twice.
        if ((c & CELL_NOTE) && !(flags & CELL_NOTE))
            level_.PutNote(x, y);
        else if (!(c & CELL_NOTE))
            level_.Cell(x, y).flags &= ~static_cast<std::uint32_t>(CELL_NOTE);
        if ((c & CELL_STAR) && !(flags & CELL_STAR))
            level_.PutStar(x, y);
        else if (!(c & CELL_STAR) && (flags & CELL_STAR))
            level_.ClearStar(x, y);
        break;
    }
    case UV_SET_READY:
        ready_[a] = b != 0;
        break;
    case UV_COUNTDOWN:
        // Negative values are stored as 0, which means no countdown.
        countdown_ = a > 0 ? a : 0;
        break;
    case UV_BACK_TO_LOBBY:
        // Each round needs fresh ready marks, so the old ones go together with the countdown.
        ready_.clear();
        countdown_ = 0;
        roundRunning_ = false;
        level_.ClearUnits();
        if (flow_)
            flow_->BackToLobby();
        break;
    case UV_SET_PLAYER_FRAGS:
        if (a >= 0 && a < 4)
            level_.m_players[a].frags = b;
        break;
    case UV_ROUND_RESULTS:
        roundRunning_ = false;
        // The message brings no numbers of its own. Scores, frags, ranks and lives are read from
        // level_, so they have to arrive before it.
        if (flow_)
            flow_->RoundResults(level_, playerNames_);
        break;
    case UV_SET_PLAYER_RANKING:
        if (b >= 0 && b <= 3)
            level_.m_players[b].rank = c;
        else
            DebugLog("[Client%d] UV_SET_PLAYER_RANKING Player Index wrong (%d)", GetOwnId(), b);
        break;
    case UV_SET_PLAYER_LIVES:
        if (a >= 0 && a < 4) {
            DebugLog("[Client%d] UV_SET_PLAYER_LIVES Set Player %d Lives %d", GetOwnId(), a, b);
            level_.m_players[a].lives = b;
        } else {
            DebugLog("[Client%d] UV_SET_PLAYER_LIVES Player Index wrong (%d)", GetOwnId(), a);
        }
        break;
    default:
        break;
    }
}

// Builds a unit from one packed word: the top byte is a player index, then come x, y and a low
// byte for direction. For example, 0x02050301 is player 2 at x = 5, y = 3, facing 1. Until AddUnit
// takes it over, the unit belongs to this function, so an early return simply discards it.
void CBrassyClient::SpawnObject(int32_t id, int32_t kind, int32_t packed)
{
    std::unique_ptr<CUnit> unit = CreateUnit(kind);
    if (!unit) {
        DebugLog("Received invalid spawn object (%d)!", kind);
        return;
    }
    // Shifting as unsigned keeps a set top bit from spreading. A top byte of 0xFF becomes 255 and
    // fails the player range check, where a signed shift would give -1 and pass it.
    const auto bits = static_cast<std::uint32_t>(packed);
    const int top = static_cast<int>(bits >> 24);
    const int x = static_cast<int>((bits >> 16) & 0xFF);
    const int y = static_cast<int>((bits >> 8) & 0xFF);
    const int low = static_cast<int>(bits & 0xFF);
    if (x >= level_.Width() || y >= level_.Height()) {
        DebugLog("[Client%d] Spawn object %d outside the level", GetOwnId(), id);
        return;
    }
    // Later moves, deaths and respawns look the unit up by this id, so it has to be the one that
    // was sent.
    unit->m_id = id;
    switch (kind) {
    case UNIT_PLAYER: {
        if (top > 3)
            return;
        auto* player = static_cast<CPlayer*>(unit.get());
        player->m_playerIndex = top;
        // This machine's figure always answers to player 1's keys.
        player->m_keySet = 0;
        // Nobody's figure until the server names its client.
        player->m_serverControlled = true;
        DebugLog("Player Client %d PlayerIndexOnServer %d", GetOwnId(), top);
        DebugLog("HSData ClientID %d", PlayerClient(top));
        level_.AddUnit(std::move(unit), x, y);
        return;
    }
    case UNIT_SHOT_NOTE: {
        auto* note = static_cast<CShotNote*>(unit.get());
        // The owner is null if that player has no figure here.
        note->m_owner = level_.FindPlayer(top);
        note->m_serverControlled = true;
        // The note lying on the starting cell becomes the one in flight, so it disappears from the
        // floor in the same step.
        level_.Cell(x, y).flags &= ~static_cast<std::uint32_t>(CELL_NOTE);
        // After the move the unique_ptr is empty, so the rest works through the returned pointer.
        // The velocity lets the mirror carry the shot onward between messages.
        CUnit* shot = level_.AddUnit(std::move(unit), x, y);
        const int d = low & 3;
        shot->SetDirection(d);
        shot->m_vx = static_cast<float>(DirDX(d)) * CShotNote::kSpeed;
        shot->m_vy = static_cast<float>(DirDY(d)) * CShotNote::kSpeed;
        level_.PlaySound("Shoot Note", 100, 0, 10000 + std::rand() % 4000);
        return;
    }
    case UNIT_PICKUP: {
        auto* pickup = static_cast<CPickup*>(unit.get());
        pickup->m_serverControlled = true;
        // For a pickup the top byte tells the type instead of a player: 0x01050300 is an extra
        // life at x = 5, y = 3, and 0x00050300 is a wand at the same place.
        pickup->m_extraLife = packed >= (1 << 24);
        CUnit* added = level_.AddUnit(std::move(unit), x, y);
        if (pickup->m_extraLife) {
            added->SetAnimation("Extra Life");
            level_.PickupPlaced(pickup);
            level_.PlaySound("Extra Life Fanfare");
        } else {
            // A wand also marks its cell, and UnitDies empties that tile again when the wand goes.
            // An extra life leaves the tile untouched in both places.
            level_.Cell(x, y).tile = TILE_WAND;
            level_.PickupPlaced(pickup);
            level_.PlaySound("Extra Wand Fanfare");
        }
        return;
    }
    default:
        unit->m_serverControlled = true;
        if (IsMonsterKind(kind)) {
            level_.MonsterCame(kind);
        }
        {
            CUnit* added = level_.AddUnit(std::move(unit), x, y);
            // Only the sonic wave takes a direction from the low byte; other kinds in this branch
            // ignore it.
            if (kind == UNIT_SONIC_WAVE) {
                const int d = low & 3;
                added->SetDirection(d);
            }
        }
        return;
    }
}

void CBrassyClient::MoveUnit(int32_t unitId, int32_t packed)
{
    CUnit* unit = level_.FindUnit(unitId);
    if (!unit) {
        DebugLog("CBrassyClient::OnUserValue Moving Unit %d not found", unitId);
        return;
    }
    // The own figure is moved here and reported through UnitMoved. Applying a move that comes back
    // for it would pull it to an older position, so it is dropped without a log line.
    if (!unit->m_serverControlled) {
        const bool own = unit->Kind() == UNIT_PLAYER && static_cast<CPlayer*>(unit)->m_playerIndex == OwnPlayerIndex();
        if (!own)
            DebugLog("CBrassyClient::OnUserValue trying to move local unit");
        return;
    }
    int x = 0, y = 0, d = 0;
    brassy::UnpackMove(packed, x, y, d);
    if (x >= level_.Width() || y >= level_.Height() || d > 3)
        return;
    // A move means the monster has risen on the server: it stops rising
    // here too, and goes where the server sends it.
    if (IsMonsterKind(unit->Kind())) {
        auto* monster = static_cast<CEnemy*>(unit);
        if (monster->IsEmerging()) {
            monster->m_emergeTimer = 0.0f;
            monster->Emerge();
        }
    }
    // Puts the unit on the reported tile; the velocity set below keeps it going until the next
    // message corrects it.
    unit->Place(x, y);
    if (d != unit->m_direction)
        unit->SetDirection(d);
    // The server's word: a monster leaves its entrance even where the
    // track does not connect.
    unit->m_vx = static_cast<float>(DirDX(d)) * unit->m_speed;
    unit->m_vy = static_cast<float>(DirDY(d)) * unit->m_speed;
}

// The meaning of cause depends on what died: for a player it names who gets the frag, for a wand
// it tells whether the monsters freeze. Only monsters look at vanish.
void CBrassyClient::UnitDies(int32_t unitId, int32_t cause, int32_t vanish)
{
    CUnit* unit = level_.FindUnit(unitId);
    if (!unit) {
        DebugLog("[Client%d] UV_UNIT_DIE Unit %d not found!", GetOwnId(), unitId);
        return;
    }
    const int kind = unit->Kind();
    if (kind == UNIT_PLAYER) {
        DebugLog("dying because server said so");
        auto* player = static_cast<CPlayer*>(unit);
        player->StartDying();
        // Lives and the way back are the server's to decide, for this
        // machine's own figure too: it waits for the respawn.
        player->m_serverControlled = true;
        // The cause is the scoring player's index plus one, so 3 credits player 2 and 0 credits
        // nobody. A later UV_SET_PLAYER_FRAGS replaces this count.
        if (cause > 0 && cause <= 4)
            level_.m_players[cause - 1].frags += 1;
    } else if (IsMonsterKind(kind)) {
        // A vanishing monster skips StartDying and is just marked as removed.
        if (vanish == 1)
            unit->m_removed = true;
        else
            static_cast<CEnemy*>(unit)->StartDying();
    } else if (kind == UNIT_PICKUP) {
        auto* pickup = static_cast<CPickup*>(unit);
        // An extra life is recognised by the level's own pointer or by its flag, and goes without
        // freezing monsters or touching the tile.
        if (pickup == level_.ExtraLife() || pickup->m_extraLife) {
            level_.ForgetPickup(pickup);
        } else {
            if (cause == 2)
                level_.FreezeMonsters();
            if (level_.m_grid.Contains(unit->m_tileX, unit->m_tileY))
                level_.Cell(unit->m_tileX, unit->m_tileY).tile = TILE_EMPTY;
            // The level drops its reference before the unit is marked as removed, so it is not
            // left pointing at a unit that is on its way out.
            level_.ForgetPickup(pickup);
        }
        unit->m_removed = true;
    } else {
        DebugLog("[Client%d] UV_UNIT_DIE Invalid Unit Type %d!", GetOwnId(), kind);
    }
}

// The level calls this as its event sink. The unit id goes in b and the packed move in c, where
// MoveUnit on the other side expects them; while offline the send does nothing.
void CBrassyClient::UnitMoved(const CUnit& unit, int packed) { SendValue(GetOwnId(), UV_UNIT_MOVE, unit.m_id, packed); }

void CBrassyClient::UnitTurned(const CUnit& unit, int packed) { SendValue(GetOwnId(), UV_UNIT_TURN, unit.m_id, packed); }

// The player index travels in a, which the receiving side hands to FindPlayer.
void CBrassyClient::PlayerDiveRequested(int playerIndex) { SendValue(playerIndex, UV_PLAYER_DIVE, 0, 0); }
