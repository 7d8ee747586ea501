#pragma once
// What the network game puts on the wire beside the base messages: the kinds
// of user values, the subtypes of data blocks, and the two blocks themselves
// (the 24-byte game settings and the level's tiles). Both blocks come from
// peers, so their readers check every size before they touch the level.

#include "game/Level.h"
#include "net/NetMessage.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Kinds of M_USER_VALUE (and of M_USER_STRING for the player names).
enum EUserValue {
    UV_START_GAME = 1,
    UV_LEVEL_STARTED = 2,
    UV_GAME_OVER = 3,
    UV_SPAWN_OBJECT = 5,
    UV_PLAYER_DIVE = 6,
    UV_UNIT_MOVE = 7,
    UV_UNIT_TURN = 8,
    UV_UNIT_DIE = 9,
    UV_SET_PLAYER_SCORE = 10,
    UV_CLEAR_LEVEL = 11,
    UV_PLAYER_RESPAWN = 12,
    UV_SET_PLAYER_ID = 13,
    UV_ROUND_RESULTS = 14,
    UV_SET_PLAYER_NAME = 15,
    UV_SET_PLAYER_RANKING = 16,
    UV_SET_PLAYER_LIVES = 17,
    UV_SET_OVERLAY = 18,  // b = x << 8 | y, c = the tile's CELL_NOTE | CELL_STAR bits
    // What a dedicated server's rounds add. A hosting player's server never
    // sends them and takes none of them from a client.
    UV_SET_READY = 19,         // a = client id, b = 1 ready / 0 not; to the server, then to everybody
    UV_COUNTDOWN = 20,         // a = seconds until the round starts, 0 = no countdown running
    UV_BACK_TO_LOBBY = 21,     // the results have been shown: everybody returns to the lobby
    UV_SET_PLAYER_FRAGS = 22,  // a = player index, b = frags (a player who comes back learns them)
    UV_LEAVING = 23,           // a = client id: a player leaves on purpose, so no seat is kept
};

// Kinds of M_USER_STRING beside the player names, from the server alone.
enum EUserString {
    US_SERVER_INFO = 30,  // a = SERVER_FLAG_* bits, text = the server's name
    US_SEAT_TOKEN = 31,   // to one client: the token that gives its seat back after a drop
};
constexpr std::int32_t SERVER_FLAG_DEDICATED = 1;  // rounds start by Ready; nobody hosts

// UV_LEVEL_STARTED: a = 0 the level runs, 1 a new game (records reset), 2 a
// player who came back is being shown the running round (records follow).
constexpr std::int32_t LEVEL_STARTED_RUNNING = 0;
constexpr std::int32_t LEVEL_STARTED_NEW_GAME = 1;

// Subtypes of M_DATA.
enum EDataBlock {
    DATA_SETTINGS_FROM_HOST = 0,
    DATA_LEVEL = 1,
    DATA_SETTINGS_FROM_SERVER = 2,
};

namespace brassy {

constexpr std::size_t kSettingsBlockSize = 24;
constexpr std::size_t kLevelHeaderSize = 8;
constexpr std::size_t kLevelCellSize = 8;

// What a freshly started server plays: no friendly fire, no monsters,
// Cooperative on the single-player levels for two players, no limits.
SGameSettings DefaultSettings();

std::vector<std::uint8_t> EncodeSettings(const SGameSettings& settings);
// False (and the settings untouched) unless the block is exactly 24 bytes.
bool DecodeSettings(const std::uint8_t* data, std::size_t size, SGameSettings& settings);

// Width, height and every tile's code and flags, row by row.
std::vector<std::uint8_t> EncodeLevel(const CLevel& level);
// Resizes the level and copies the tiles in. A block whose sides lie outside
// 1..256 or whose length does not match them is refused before anything
// changes.
bool DecodeLevel(const std::uint8_t* data, std::size_t size, CLevel& level);

// Nobody picks teams for a network game: in Cooperative everybody plays for
// one team, in the other modes every player is a team of its own (or, without
// friendly fire, nobody could ever hit anybody). Server and clients apply the
// same rule when a game starts.
void AssignTeams(CLevel& level);

// Takes the figure of a player who left out of the level: it is removed at
// the level's next update, and shot notes still flying forget it as their
// owner. Its record (score, frags) stays. False when it has no figure.
bool RemovePlayerFigure(CLevel& level, int playerIndex);

// x << 24 | y << 16 | d << 8: a unit's tile and direction in moves and turns.
std::int32_t PackMove(int tileX, int tileY, int direction);
void UnpackMove(std::int32_t packed, int& tileX, int& tileY, int& direction);
// x << 16 | y << 8 | low, plus top << 24: where a new unit appears.
std::int32_t PackSpawn(int tileX, int tileY, int low, int top);

}  // namespace brassy

// M_DATA: a block of bytes and what it is.
class CDataMessage : public CNetMessage {
public:
    CDataMessage(std::vector<std::uint8_t> block = {}, std::int32_t subtype = 0)
        : CNetMessage(M_DATA), block(std::move(block)), subtype(subtype)
    {
    }
    explicit CDataMessage(CNetReader& reader);
    void Write(CByteBuffer& buffer) const override;

    std::vector<std::uint8_t> block;
    std::int32_t subtype = 0;
};

// M_USER_VALUE: one decision or move of the game, four integers.
class CUserValueMessage : public CNetMessage {
public:
    CUserValueMessage(std::int32_t a = 0, std::int32_t kind = 0, std::int32_t b = 0, std::int32_t c = 0)
        : CNetMessage(M_USER_VALUE), a(a), kind(kind), b(b), c(c)
    {
    }
    explicit CUserValueMessage(CNetReader& reader);
    void Write(CByteBuffer& buffer) const override;

    std::int32_t a = 0;
    std::int32_t kind = 0;
    std::int32_t b = 0;
    std::int32_t c = 0;
};

// M_CLIENT_INFO as a joining client sends it: the name, then (after the
// name's closing zero, where a reader of the plain message stops) the seat
// token it was given earlier and the server's password. The server reads the
// two itself and never passes them on: what it tells the others is the plain
// message.
class CJoinMessage : public CClientInfoMessage {
public:
    CJoinMessage(std::int32_t clientId, std::string name, std::string token, std::string password)
        : CClientInfoMessage(clientId, std::move(name)), token(std::move(token)), password(std::move(password))
    {
    }
    explicit CJoinMessage(CNetReader& reader);
    void Write(CByteBuffer& buffer) const override;

    std::string token;
    std::string password;
};

// M_USER_FLOATS: understood, never sent by the game.
class CUserFloatsMessage : public CNetMessage {
public:
    CUserFloatsMessage(std::int32_t a = 0, std::int32_t kind = 0, float x = 0.0f, float y = 0.0f)
        : CNetMessage(M_USER_FLOATS), a(a), kind(kind), x(x), y(y)
    {
    }
    explicit CUserFloatsMessage(CNetReader& reader);
    void Write(CByteBuffer& buffer) const override;

    std::int32_t a = 0;
    std::int32_t kind = 0;
    float x = 0.0f;
    float y = 0.0f;
};

// M_USER_STRING: a player's name (kind 15).
class CUserStringMessage : public CNetMessage {
public:
    CUserStringMessage(std::int32_t a = 0, std::int32_t kind = 0, std::string text = {})
        : CNetMessage(M_USER_STRING), a(a), kind(kind), text(std::move(text))
    {
    }
    explicit CUserStringMessage(CNetReader& reader);
    void Write(CByteBuffer& buffer) const override;

    std::int32_t a = 0;
    std::int32_t kind = 0;
    std::string text;
};
