/*
 * Translates the network game's data between its in-memory form and bytes: the settings and level
 * blocks, the packed integers for moves and spawns, and the message classes that carry them. Each
 * decoder or reading constructor mirrors the field order of its encoder or Write, so the two have
 * to change together. DecodeSettings and DecodeLevel check the block's size before writing to
 * their target. AssignTeams and RemovePlayerFigure are rules applied directly to a level, with no
 * bytes involved.
 */
#include "protocol/BrassyProtocol.h"

#include "game/Items.h"
#include "game/Player.h"
#include "util/Bytes.h"
#include "util/DebugLog.h"

namespace brassy {

namespace {
// Goes through the unsigned little-endian read, so negative values survive the trip: FF FF FF FF
// comes back as -1.
std::int32_t GetInt(const std::uint8_t* p) { return static_cast<std::int32_t>(GetLE32(p)); }
}  // namespace

SGameSettings DefaultSettings()
{
    SGameSettings settings;
    settings.friendlyFire = false;
    settings.monsters = false;
    settings.gameMode = MODE_COOPERATIVE;
    settings.multiPlayerFiles = false;
    settings.players = 2;
    settings.fragLimit = 0;
    settings.timeLimit = 0;
    return settings;
}

// The layout is fixed by offset: the two flags at 0 and 1, two zero bytes that pad to 4, then five
// 32-bit values at 4, 8, 12, 16 and 20, which makes 24 bytes. DecodeSettings reads by these same
// offsets, so a field can't be moved or added on one side alone.
std::vector<std::uint8_t> EncodeSettings(const SGameSettings& settings)
{
    std::vector<std::uint8_t> out;
    out.reserve(kSettingsBlockSize);
    out.push_back(settings.friendlyFire ? 1 : 0);
    out.push_back(settings.monsters ? 1 : 0);
    out.push_back(0);
    out.push_back(0);
    AppendLE32(out, static_cast<std::uint32_t>(settings.gameMode));
    AppendLE32(out, settings.multiPlayerFiles ? 1u : 0u);
    AppendLE32(out, static_cast<std::uint32_t>(settings.players));
    AppendLE32(out, static_cast<std::uint32_t>(settings.fragLimit));
    AppendLE32(out, static_cast<std::uint32_t>(settings.timeLimit));
    return out;
}

bool DecodeSettings(const std::uint8_t* data, std::size_t size, SGameSettings& settings)
{
    if (!data || size != kSettingsBlockSize)
        return false;
    settings.friendlyFire = data[0] != 0;
    settings.monsters = data[1] != 0;
    settings.gameMode = GetInt(data + 4);
    settings.multiPlayerFiles = GetInt(data + 8) != 0;
    settings.players = GetInt(data + 12);
    settings.fragLimit = GetInt(data + 16);
    settings.timeLimit = GetInt(data + 20);
    return true;
}

std::vector<std::uint8_t> EncodeLevel(const CLevel& level)
{
    const int width = level.Width();
    const int height = level.Height();
    std::vector<std::uint8_t> out;
    out.reserve(kLevelHeaderSize + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * kLevelCellSize);
    AppendLE32(out, static_cast<std::uint32_t>(width));
    AppendLE32(out, static_cast<std::uint32_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const SLevelCell& cell = level.m_grid.Get(x, y);
            AppendLE32(out, static_cast<std::uint32_t>(cell.tile));
            AppendLE32(out, cell.flags);
        }
    return out;
}

bool DecodeLevel(const std::uint8_t* data, std::size_t size, CLevel& level)
{
    if (!data || size < kLevelHeaderSize)
        return false;
    const std::int32_t width = GetInt(data);
    const std::int32_t height = GetInt(data + 4);
    // Bounding both sides first keeps the multiplication below small and rules out negative sides
    // turning into huge unsigned counts.
    if (width < 1 || height < 1 || width > CLevel::kMaxLevelSide || height > CLevel::kMaxLevelSide) {
        DebugLog("Level block refused: %d x %d tiles", width, height);
        return false;
    }
    const std::size_t cells = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // The length has to match exactly: a level of 20 x 15 tiles needs 8 + 300 * 8 = 2408 bytes.
    // This is what lets the copy loop advance p without checking it again.
    if (size != kLevelHeaderSize + cells * kLevelCellSize) {
        DebugLog("Level block refused: %zu bytes for %d x %d tiles", size, width, height);
        return false;
    }
    // The first change to the level; each refusal above returns before it, so a bad block leaves
    // the old tiles in place.
    level.m_grid.Create(width, height, "Level");
    const std::uint8_t* p = data + kLevelHeaderSize;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, p += kLevelCellSize) {
            SLevelCell& cell = level.m_grid.Get(x, y);
            cell.tile = GetInt(p);
            cell.flags = GetLE32(p + 4);
        }
    level.RebuildNoteOverlay();
    return true;
}

void AssignTeams(CLevel& level)
{
    for (int p = 0; p < 4; ++p)
        level.m_players[p].team = level.m_settings.gameMode == MODE_COOPERATIVE ? 0 : p;
}

// Tile (5, 3) with direction 2 becomes 0x05030200. Each part gets one byte, so coordinates above
// 255 would wrap; the low byte stays zero.
std::int32_t PackMove(int tileX, int tileY, int direction)
{
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(tileX & 0xFF) << 24) |
                                     (static_cast<std::uint32_t>(tileY & 0xFF) << 16) |
                                     (static_cast<std::uint32_t>(direction & 0xFF) << 8));
}

void UnpackMove(std::int32_t packed, int& tileX, int& tileY, int& direction)
{
    // Shifting the unsigned form keeps an x of 128 or more from coming out negative, so the
    // results lie in 0..255 and callers need to test only the upper limits.
    const auto bits = static_cast<std::uint32_t>(packed);
    tileX = static_cast<int>(bits >> 24);
    tileY = static_cast<int>((bits >> 16) & 0xFF);
    direction = static_cast<int>((bits >> 8) & 0xFF);
}

// Tile (5, 3) with low 1 and top 2 becomes 0x02050301. The tile sits one byte lower than in
// PackMove, so UnpackMove can't read this value.
std::int32_t PackSpawn(int tileX, int tileY, int low, int top)
{
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(top & 0xFF) << 24) |
                                     (static_cast<std::uint32_t>(tileX & 0xFF) << 16) |
                                     (static_cast<std::uint32_t>(tileY & 0xFF) << 8) |
                                     static_cast<std::uint32_t>(low & 0xFF));
}

bool RemovePlayerFigure(CLevel& level, int playerIndex)
{
    CPlayer* player = level.FindPlayer(playerIndex);
    if (!player)
        return false;
    // Shot notes hold a plain pointer to their owner, which would dangle once the level deletes
    // the figure, so it is cleared before the figure is marked as removed.
    for (const auto& unit : level.Units())
        if (unit->Kind() == UNIT_SHOT_NOTE && static_cast<CShotNote*>(unit.get())->m_owner == player)
            static_cast<CShotNote*>(unit.get())->m_owner = nullptr;
    player->m_removed = true;
    // The figure stays in the unit list for now, so it also stops colliding at once.
    player->m_collidable = false;
    return true;
}

}  // namespace brassy

CDataMessage::CDataMessage(CNetReader& reader) : CNetMessage(reader)
{
    block = reader.ReadBlock();
    subtype = reader.ReadInt32();
}

void CDataMessage::Write(CByteBuffer& buffer) const
{
    CNetMessage::Write(buffer);
    buffer.AppendBlock(block);
    buffer.AppendInt32(subtype);
}

CUserValueMessage::CUserValueMessage(CNetReader& reader) : CNetMessage(reader)
{
    a = reader.ReadInt32();
    kind = reader.ReadInt32();
    b = reader.ReadInt32();
    c = reader.ReadInt32();
}

void CUserValueMessage::Write(CByteBuffer& buffer) const
{
    CNetMessage::Write(buffer);
    buffer.AppendInt32(a);
    buffer.AppendInt32(kind);
    buffer.AppendInt32(b);
    buffer.AppendInt32(c);
}

CUserFloatsMessage::CUserFloatsMessage(CNetReader& reader) : CNetMessage(reader)
{
    a = reader.ReadInt32();
    kind = reader.ReadInt32();
    x = reader.ReadFloat();
    y = reader.ReadFloat();
}

void CUserFloatsMessage::Write(CByteBuffer& buffer) const
{
    CNetMessage::Write(buffer);
    buffer.AppendInt32(a);
    buffer.AppendInt32(kind);
    buffer.AppendFloat(x);
    buffer.AppendFloat(y);
}

CUserStringMessage::CUserStringMessage(CNetReader& reader) : CNetMessage(reader)
{
    a = reader.ReadInt32();
    kind = reader.ReadInt32();
    text = reader.ReadString();
}

void CUserStringMessage::Write(CByteBuffer& buffer) const
{
    CNetMessage::Write(buffer);
    buffer.AppendInt32(a);
    buffer.AppendInt32(kind);
    buffer.AppendString(text);
}

CJoinMessage::CJoinMessage(CNetReader& reader) : CClientInfoMessage(reader)
{
    // A plain join ends with the name's zero; anything after it is ours.
    if (reader.Remaining() < 1)
        return;
    // Steps over the zero that ends the string read before; the same step is needed again ahead of
    // the password. A join that stops early leaves the remaining fields empty.
    reader.Seek(reader.Position() + 1);
    token = reader.ReadString();
    if (reader.Remaining() < 1)
        return;
    reader.Seek(reader.Position() + 1);
    password = reader.ReadString();
}

void CJoinMessage::Write(CByteBuffer& buffer) const
{
    CClientInfoMessage::Write(buffer);
    buffer.AppendString(token);
    buffer.AppendString(password);
}
