/*
 * Turns a recorded game into bytes and back, and re-plays it to get the result it really ends
 * with. Encoding appends fields to one byte vector; decoding pulls them through a bounds-checked
 * reader in the same order, so the two must change together. Loading and saving wrap this pair
 * with file access. A re-play first compares the level files' digests with the recorded ones, then
 * lets the rules run on the recorded seed and input. It only fills in the outcome; setting that
 * against the recorded result is left to the caller.
 */
#include "replay/Replay.h"

#include "game/LevelFilesHost.h"
#include "replay/GameSession.h"
#include "util/Bytes.h"
#include "util/DebugLog.h"
#include "util/Stream.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#ifndef BRASSY_VERSION
#error "BRASSY_VERSION names the program's version"
#endif

namespace {

// Four separate characters with no terminating zero, so they are compared with memcmp and not as a
// string.
constexpr char kMagic[4] = {'B', 'R', 'P', 'L'};
// Far beyond any real game: a 10-minute game takes some tens of kilobytes.
constexpr std::uint32_t kMaxStepBytes = 64u << 20;
// Applied on both sides: the encoder writes no more entries than this, and the decoder refuses a
// larger count.
constexpr std::size_t kMaxLevels = 1024;
constexpr std::size_t kMaxPath = 4096;

// Short strings carry one byte of length, so text is cut at 255 bytes: a 300-byte name is stored
// as the length 255 and its first 255 bytes. The length written is the cut one, which keeps the
// fields after it aligned.
void PutString(std::vector<std::uint8_t>& out, const std::string& text)
{
    const std::size_t n = std::min<std::size_t>(text.size(), 255);
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
}

// Paths: two bytes of length.
void PutLongString(std::vector<std::uint8_t>& out, const std::string& text)
{
    // Cut at the same limit LongString accepts, so a path written here is not refused for its
    // length when read back.
    const std::size_t n = std::min(text.size(), kMaxPath);
    AppendLE16(out, static_cast<std::uint16_t>(n));
    out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
}

// Reads the file's fields in order; the first field that runs past the end
// (or is out of range) sets the error and every later read answers zero.
class CReader {
public:
    // Keeps a reference, not a copy: the bytes must outlive the reader and stay unchanged while it
    // is in use.
    explicit CReader(const std::vector<std::uint8_t>& bytes) : m_bytes(bytes) {}
    bool Ok() const { return m_ok; }
    // Cannot wrap below zero, because Take moves the position only after checking that enough
    // bytes are left.
    std::size_t Left() const { return m_bytes.size() - m_pos; }
    const std::string& Why() const { return m_why; }
    void Fail(const std::string& why)
    {
        // Keeps the first reason only. Later failures usually follow from it and would hide the
        // real cause.
        if (m_ok)
            m_why = why;
        m_ok = false;
    }
    // Every read ends up here. The pointer returned points into the input itself, and the position
    // stays where it was on failure.
    const std::uint8_t* Take(std::size_t n)
    {
        // Comparing with what is left, not adding n to the position, keeps a huge n from
        // overflowing the sum.
        if (!m_ok || Left() < n) {
            Fail("it ends too early");
            return nullptr;
        }
        const std::uint8_t* p = m_bytes.data() + m_pos;
        m_pos += n;
        return p;
    }
    std::uint8_t U8()
    {
        const std::uint8_t* p = Take(1);
        return p ? *p : 0;
    }
    std::uint16_t U16()
    {
        const std::uint8_t* p = Take(2);
        return p ? GetLE16(p) : 0;
    }
    std::uint32_t U32()
    {
        const std::uint8_t* p = Take(4);
        return p ? GetLE32(p) : 0;
    }
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
    std::string String() { return Text(U8()); }
    std::string LongString()
    {
        const std::size_t n = U16();
        // U16 can announce up to 65535 bytes, so the cap needs its own check. After a failure Text
        // finds the reader stopped and gives an empty string.
        if (m_ok && n > kMaxPath)
            Fail("a path is too long");
        return Text(n);
    }

private:
    std::string Text(std::size_t n)
    {
        const std::uint8_t* p = Take(n);
        return p ? std::string(reinterpret_cast<const char*>(p), n) : std::string();
    }

    const std::vector<std::uint8_t>& m_bytes;
    std::size_t m_pos = 0;
    bool m_ok = true;
    std::string m_why;
};

// A pack's level is named by its path (with '/') and read there; the
// program's data names ("data\level3.dat") go through the resolver.
std::string ResolveLevel(const ReplayPathResolver& resolve, const std::string& name)
{
    // The slash alone decides: "data\level3.dat" has none and goes to the resolver, while
    // "packs/a/level3.dat" is returned untouched. Without a resolver, SlashPath of the name is
    // used, since calling an empty std::function would throw.
    if (name.find('/') != std::string::npos)
        return name;
    return resolve ? resolve(name) : SlashPath(name);
}

}  // namespace

const char* ReplayProgramVersion() { return BRASSY_VERSION; }

const char* ReplayEndName(EReplayEnd end)
{
    // Quit shares the final return with any value outside the enum, so the result is never null.
    switch (end) {
    case EReplayEnd::GameOver: return "game over";
    case EReplayEnd::MatchOver: return "match over";
    case EReplayEnd::NoLevel: return "no next level";
    case EReplayEnd::Quit: break;
    }
    return "quit";
}

std::vector<std::uint8_t> EncodeReplay(const SReplay& replay)
{
    std::vector<std::uint8_t> out(kMagic, kMagic + 4);
    AppendLE16(out, kReplayFormatVersion);
    PutString(out, replay.programVersion);
    AppendLE32(out, replay.seed);
    PutString(out, replay.setName);
    PutLongString(out, replay.levelFolder);
    const SGameSettings& s = replay.settings;
    out.push_back(static_cast<std::uint8_t>(s.gameMode));
    // The count comes from the player list, not from settings.players; the decoder sets
    // settings.players from this byte.
    out.push_back(static_cast<std::uint8_t>(replay.players.size()));
    // One bit per switch: friendly fire with multiplayer files but no monsters gives 1 | 4 = 5.
    out.push_back(static_cast<std::uint8_t>((s.friendlyFire ? 1 : 0) | (s.monsters ? 2 : 0) | (s.multiPlayerFiles ? 4 : 0)));
    // Signed values travel as their 32-bit pattern: -1 is written as four FF bytes, and I32 turns
    // it back into -1.
    AppendLE32(out, static_cast<std::uint32_t>(s.fragLimit));
    AppendLE32(out, static_cast<std::uint32_t>(s.timeLimit));
    for (const SReplayPlayer& player : replay.players) {
        PutString(out, player.name);
        AppendLE32(out, static_cast<std::uint32_t>(player.team));
        AppendLE32(out, static_cast<std::uint32_t>(player.score));
        AppendLE32(out, static_cast<std::uint32_t>(player.lives));
        AppendLE32(out, static_cast<std::uint32_t>(player.frags));
    }
    AppendLE16(out, static_cast<std::uint16_t>(std::min(replay.levels.size(), kMaxLevels)));
    for (std::size_t i = 0; i < replay.levels.size() && i < kMaxLevels; ++i) {
        const SLevelFingerprint& level = replay.levels[i];
        PutLongString(out, level.name);
        out.push_back(level.present ? 1 : 0);
        // The digest follows only when the file was present, so an absent level takes no digest
        // bytes and the decoder must test the same flag.
        if (level.present)
            out.insert(out.end(), level.digest.begin(), level.digest.end());
    }
    const SReplayResult& r = replay.result;
    out.push_back(static_cast<std::uint8_t>(r.end));
    AppendLE32(out, static_cast<std::uint32_t>(r.level));
    for (std::size_t i = 0; i < replay.players.size(); ++i) {
        // The decoder expects one final record per player in the header. A result with fewer is
        // filled up with zeros, and extra ones are dropped.
        const SReplayFinal final = i < r.players.size() ? r.players[i] : SReplayFinal{};
        AppendLE32(out, static_cast<std::uint32_t>(final.score));
        AppendLE32(out, static_cast<std::uint32_t>(final.lives));
        AppendLE32(out, static_cast<std::uint32_t>(final.frags));
    }
    // The 64-bit hash goes out as two 32-bit halves, low half first.
    AppendLE32(out, static_cast<std::uint32_t>(r.stateHash));
    AppendLE32(out, static_cast<std::uint32_t>(r.stateHash >> 32));
    AppendLE32(out, replay.ticks);
    AppendLE32(out, replay.frames);
    AppendLE32(out, replay.durationMs);
    AppendLE32(out, static_cast<std::uint32_t>(replay.steps.size()));
    // The steps must stay last: the decoder requires their length to equal exactly what remains of
    // the file.
    out.insert(out.end(), replay.steps.begin(), replay.steps.end());
    return out;
}

bool DecodeReplay(const std::vector<std::uint8_t>& bytes, SReplay& replay, std::string& error)
{
    // Clears old contents, since the lists below are filled with push_back. After a false return
    // the replay may be partly filled and must not be used.
    replay = SReplay{};
    CReader in(bytes);
    const std::uint8_t* magic = in.Take(4);
    // Input shorter than four bytes gives a null pointer and gets the same message as a wrong
    // signature.
    if (!magic || std::memcmp(magic, kMagic, 4) != 0) {
        error = "it is not a replay of this game";
        return false;
    }
    const std::uint16_t format = in.U16();
    // Checked before anything else is read, as the layout of the rest depends on it. Without the
    // Ok test, a file ending here would be reported as format version 0 and not as damaged.
    if (in.Ok() && format != kReplayFormatVersion) {
        error = "it is a replay of format version " + std::to_string(format) + "; this program reads version " +
                std::to_string(kReplayFormatVersion);
        return false;
    }
    replay.programVersion = in.String();
    if (in.Ok() && replay.programVersion != ReplayProgramVersion()) {
        error = "it was recorded by version " + replay.programVersion + " of the game, and this is version " +
                ReplayProgramVersion() + ", whose rules may play the same input differently";
        return false;
    }
    replay.seed = in.U32();
    replay.setName = in.String();
    replay.levelFolder = in.LongString();
    SGameSettings& s = replay.settings;
    const int mode = in.U8();
    const int players = in.U8();
    const std::uint8_t flags = in.U8();
    s.fragLimit = in.I32();
    s.timeLimit = in.I32();
    // From here on problems are collected in the reader and reported once at the end. The Ok test
    // keeps the zeros of a failed read from being judged as values.
    if (in.Ok() && (mode < MODE_SINGLE || mode > MODE_LAST_HORN))
        in.Fail("its game mode is unknown");
    if (in.Ok() && (players < 1 || players > 4))
        in.Fail("it has " + std::to_string(players) + " players");
    // Only the three lowest bits are known; a flags byte of 8 or more is refused.
    if (in.Ok() && (flags & ~7u))
        in.Fail("its settings are unknown");
    s.gameMode = mode;
    s.players = players;
    s.friendlyFire = flags & 1;
    s.monsters = flags & 2;
    s.multiPlayerFiles = flags & 4;
    // Also stops at the first failure, so a refused player count, such as 200, adds no players.
    for (int i = 0; i < players && in.Ok(); ++i) {
        SReplayPlayer player;
        player.name = in.String();
        player.team = in.I32();
        player.score = in.I32();
        player.lives = in.I32();
        player.frags = in.I32();
        replay.players.push_back(player);
    }
    const std::size_t levels = in.U16();
    if (in.Ok() && levels > kMaxLevels)
        in.Fail("it names too many level files");
    for (std::size_t i = 0; i < levels && in.Ok(); ++i) {
        SLevelFingerprint level;
        level.name = in.LongString();
        const std::uint8_t present = in.U8();
        if (present > 1)
            in.Fail("a level fingerprint is damaged");
        level.present = present == 1;
        if (level.present)
            if (const std::uint8_t* digest = in.Take(level.digest.size()))
                std::memcpy(level.digest.data(), digest, level.digest.size());
        replay.levels.push_back(level);
    }
    SReplayResult& r = replay.result;
    const std::uint8_t end = in.U8();
    // Relies on NoLevel being the highest enumerator: 3 passes and 4 is refused. An ending added
    // after it needs this bound raised.
    if (in.Ok() && end > static_cast<std::uint8_t>(EReplayEnd::NoLevel))
        in.Fail("its end is unknown");
    r.end = static_cast<EReplayEnd>(end);
    r.level = in.I32();
    for (int i = 0; i < players && in.Ok(); ++i) {
        SReplayFinal final;
        final.score = in.I32();
        final.lives = in.I32();
        final.frags = in.I32();
        r.players.push_back(final);
    }
    // Read in a statement of its own, because the operands of | have no fixed order of evaluation
    // and the halves could be swapped.
    const std::uint32_t low = in.U32();
    r.stateHash = static_cast<std::uint64_t>(in.U32()) << 32 | low;
    replay.ticks = in.U32();
    replay.frames = in.U32();
    replay.durationMs = in.U32();
    const std::uint32_t stepBytes = in.U32();
    // Equality refuses both a cut-off file and one with extra bytes after the steps.
    if (in.Ok() && (stepBytes > kMaxStepBytes || stepBytes != in.Left()))
        in.Fail("its input has the wrong length");
    if (const std::uint8_t* steps = in.Ok() ? in.Take(stepBytes) : nullptr)
        replay.steps.assign(steps, steps + stepBytes);
    if (!in.Ok()) {
        error = "it is damaged (" + in.Why() + ")";
        return false;
    }
    return true;
}

bool SaveReplay(const std::string& path, const SReplay& replay)
{
    const std::vector<std::uint8_t> bytes = EncodeReplay(replay);
    // The callback reports success only when every byte was written; a short write counts as a
    // failure.
    return SaveFileSafely(path, [&bytes](CFile& file) {
        return file.Write(bytes.data(), static_cast<unsigned>(bytes.size())) == bytes.size();
    });
}

namespace {

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::uint32_t limit)
{
    CFile file;
    if (!file.Open(path, FILE_READ))
        return false;
    const std::uint32_t size = file.GetSize();
    // Tested before the buffer is sized, so an oversized file costs no memory.
    if (size > limit)
        return false;
    bytes.resize(size);
    return file.Read(bytes.data(), size) == size;
}

}  // namespace

bool LoadReplay(const std::string& path, SReplay& replay, std::string& error)
{
    std::vector<std::uint8_t> bytes;
    // Allows 64 MiB of steps plus 1 MiB for all the fields before them.
    if (!ReadWholeFile(path, bytes, kMaxStepBytes + (1u << 20))) {
        error = "The replay " + path + " cannot be read.";
        return false;
    }
    std::string why;
    // The reason is a clause without capital or full stop, made to fit this sentence: "cannot be
    // played: it is damaged (it ends too early)."
    if (!DecodeReplay(bytes, replay, why)) {
        error = "The replay " + path + " cannot be played: " + why + ".";
        return false;
    }
    return true;
}

// Hashes the file in 16 KB pieces, so its size does not matter for memory. If it cannot be opened,
// the digest is left as it was.
bool FingerprintFile(const std::string& path, Sha256Digest& digest)
{
    CFile file;
    if (!file.Open(path, FILE_READ))
        return false;
    CSha256 sha;
    std::uint8_t buffer[16384];
    for (;;) {
        const unsigned n = file.Read(buffer, sizeof buffer);
        if (n == 0)
            break;
        sha.Add(buffer, n);
    }
    digest = sha.Finish();
    return true;
}

// Stops at the first level that differs. A file absent both then and now passes, since its absence
// is part of what the game saw.
bool CheckReplayLevels(const SReplay& replay, const ReplayPathResolver& resolve, std::string& error)
{
    for (const SLevelFingerprint& level : replay.levels) {
        const std::string path = ResolveLevel(resolve, level.name);
        Sha256Digest digest{};
        const bool present = FingerprintFile(path, digest);
        const std::string name = SlashPath(level.name);
        if (level.present && !present) {
            error = "The level file " + name + " that the replay was recorded on is missing.";
            return false;
        }
        if (!level.present && present) {
            error = "There is a level file " + name +
                    " that was not there when the replay was recorded, so the game would go on differently.";
            return false;
        }
        if (level.present && digest != level.digest) {
            error = "The level file " + name + " has changed since the replay was recorded.";
            return false;
        }
    }
    return true;
}

bool RunReplay(const SReplay& replay, const ReplayPathResolver& resolve, const SReplayLimits& limits,
               SReplayResult& outcome, std::string& error)
{
    // Reset first, so a refused re-play leaves no result from an earlier call behind.
    outcome = SReplayResult{};
    if (!CheckReplayLevels(replay, resolve, error))
        return false;
    // The re-play needs the level files alone, through the resolver.
    CLevelFilesHost host([&resolve](const std::string& name) { return ResolveLevel(resolve, name); });
    // A level holds a few hundred kilobytes at most; off the stack, so a
    // server's threads need no large ones.
    auto level = std::make_unique<CLevel>();
    level->SetHost(&host);
    PrepareReplayLevel(*level, replay);
    CGameSession session(*level, nullptr);
    CReplayDriver driver(replay, session, limits);
    session.Start(replay.seed);
    // No time bound is given, so apart from the recorded input only the limits passed to the
    // driver hold the re-play back.
    driver.Advance(std::numeric_limits<double>::infinity());
    // Looked at before the result is taken: after an error the outcome stays at its defaults.
    if (!driver.Error().empty()) {
        error = "The replay cannot be played: " + driver.Error() + ".";
        return false;
    }
    session.Quit();
    outcome = session.Result();
    return true;
}

bool SameResult(const SReplayResult& a, const SReplayResult& b)
{
    // Players are compared in order, including how many there are. The hash also catches games
    // that went differently yet ended on equal scores.
    return a.end == b.end && a.level == b.level && a.players == b.players && a.stateHash == b.stateHash;
}

std::string DescribeResult(const SReplayResult& result)
{
    std::string text;
    // Long enough for the widest player line: about 40 characters of text, 20 digits for the
    // number and four ints of 11 characters make 104.
    char line[128];
    for (std::size_t i = 0; i < result.players.size(); ++i) {
        const SReplayFinal& p = result.players[i];
        std::snprintf(line, sizeof line, "Player %zu: score %d, level %d, lives %d, frags %d\n", i + 1, p.score,
                      result.level, p.lives, p.frags);
        text += line;
    }
    // The hash is padded to 16 hex digits, so 0x2a prints as 000000000000002a and two results line
    // up for comparison.
    std::snprintf(line, sizeof line, "End: %s, state %016llx\n", ReplayEndName(result.end),
                  static_cast<unsigned long long>(result.stateHash));
    text += line;
    return text;
}
