/*
 * Runs a game step by step, writes those steps as a compact byte stream and plays such a stream
 * back through the same calls. The session hands each step to the recorder, if there is one, and
 * to the level, which gets its keys from the session's host instead of the real one. On playback
 * the reader decodes the bytes and the driver passes the steps to a session at the pace of the
 * frames. Writer and reader each keep the last frame's shape and a list of recent tick counts, so
 * a change to one end of the encoding needs the same change in the other.
 */
#include "replay/GameSession.h"

#include "game/Player.h"
#include "game/Random.h"
#include "game/Unit.h"
#include "util/Bytes.h"

#include <algorithm>
#include <cstring>

namespace {

// Step codes; docs/REPLAY-FORMAT.md describes them.
enum : std::uint8_t {
    OP_END = 0x00,
    OP_TICKS = 0x01,
    OP_SKIP = 0x02,
    OP_FRAME = 0x03,
    OP_KEYS = 0x04,
    OP_PRESSES = 0x05,
    // 0x10 + slot * 14 + (ms - 8): a frame of 8 to 21 ms after as many ticks
    // as entry `slot` of the recent tick counts (below) says.
    OP_NEAR_FRAME = 0x10,
    OP_REPEAT = 0x80,  // 0x80 | (n - 1): n frames of the last frame's shape
};
// These numbers fill the codes from 0x10 up to OP_REPEAT exactly: slot 7 with 21 ms gives 16 + 98
// + 13 = 127, or 0x7F. A wider range of ms or more recent slots would run into the repeat codes.
constexpr std::uint32_t kNearMinMs = 8;
constexpr std::uint32_t kNearMs = 14;
// The low seven bits of a repeat byte hold n - 1, so one byte covers 1 to 128 frames.
constexpr int kMaxRepeat = 128;
constexpr int kKeys = 5;
// A press count the input layer keeps at most per control.
constexpr int kMaxPresses = 64;

// The tick counts of the last frames, most recent first. A window's frames
// come after one, two or three rounds of ticks, so a few counts cover most
// frames and each of them takes one byte. Writer and reader keep the same.
int FindRecent(const std::array<std::uint32_t, kRecentTicks>& recent, int used, std::uint32_t ticks)
{
    for (int i = 0; i < used; ++i)
        if (recent[static_cast<std::size_t>(i)] == ticks)
            return i;
    return -1;
}

// Moves a count to the front, keeping the order of the others: using 3 on {2, 1, 3} gives {3, 2,
// 1}. A new count takes a free slot, or pushes out the least recent one once the list is full.
void UseRecent(std::array<std::uint32_t, kRecentTicks>& recent, int& used, std::uint32_t ticks)
{
    int at = FindRecent(recent, used, ticks);
    if (at < 0) {
        used = std::min(used + 1, kRecentTicks);
        at = used - 1;
    }
    for (int i = at; i > 0; --i)
        recent[static_cast<std::size_t>(i)] = recent[static_cast<std::size_t>(i - 1)];
    recent[0] = ticks;
}

// Writes seven bits per byte, lowest first, with the high bit set on all but the last byte: 300
// becomes 0xAC 0x02, and zero is a single 0x00.
void PutVarint(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    while (value >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(value));
}

}  // namespace

// ---------------------------------------------------------------- recorder

void CReplayRecorder::FlushRepeats()
{
    // Repeats are held back as a count, so whatever is written next has to flush them first or it
    // would land before frames that came earlier.
    if (m_repeats > 0) {
        m_out.push_back(static_cast<std::uint8_t>(OP_REPEAT | (m_repeats - 1)));
        m_repeats = 0;
    }
}

void CReplayRecorder::FlushTicks()
{
    if (m_pendingTicks > 0) {
        m_out.push_back(OP_TICKS);
        PutVarint(m_out, m_pendingTicks);
        m_pendingTicks = 0;
    }
}

void CReplayRecorder::Tick()
{
    ++m_pendingTicks;
    ++m_ticks;
}

void CReplayRecorder::Skip()
{
    // The held repeats are older than the pending ticks, so they go out first.
    FlushRepeats();
    FlushTicks();
    m_out.push_back(OP_SKIP);
    // The frame after a skip is never a repeat: the reader must see the skip
    // between the ticks and that frame.
    m_inputChanged = true;
}

// Writes changes only; the stored bits start at zero, so a player who holds nothing at the start
// costs no bytes. Pending ticks are not flushed here: in the stream the keys stand before the
// ticks that the next frame carries.
void CReplayRecorder::Keys(int player, std::uint8_t bits)
{
    if (player < 0 || player >= 4 || m_keys[static_cast<std::size_t>(player)] == bits)
        return;
    m_keys[static_cast<std::size_t>(player)] = bits;
    FlushRepeats();
    m_out.push_back(OP_KEYS);
    m_out.push_back(static_cast<std::uint8_t>(player));
    m_out.push_back(bits);
    m_inputChanged = true;
}

void CReplayRecorder::Presses(int player, int key, int count)
{
    if (player < 0 || player >= 4 || key < 0 || key >= kKeys || count <= 0)
        return;
    FlushRepeats();
    m_out.push_back(OP_PRESSES);
    m_out.push_back(static_cast<std::uint8_t>(player << 4 | key));
    PutVarint(m_out, static_cast<std::uint32_t>(count));
    m_inputChanged = true;
}

// Picks the shortest form that fits: a repeat of the last frame, one byte for a known tick count
// with 8 to 21 ms, or the full form with two numbers. In each case the pending ticks become part
// of the frame.
void CReplayRecorder::Frame(int ms)
{
    const std::uint32_t frameMs = static_cast<std::uint32_t>(std::max(ms, 0));
    ++m_frames;
    m_durationMs += frameMs;
    // A repeat leaves the recent list alone. Its tick count is already at the front, put there by
    // the frame that set the shape, and the reader does not touch its list for repeats either.
    if (m_haveShape && !m_inputChanged && m_pendingTicks == m_shapeTicks && frameMs == m_shapeMs) {
        m_pendingTicks = 0;
        if (++m_repeats == kMaxRepeat)
            FlushRepeats();
        return;
    }
    FlushRepeats();
    // The slot is looked up before UseRecent moves the entries, because the reader resolves it
    // against its list as it was before this frame.
    const int slot = FindRecent(m_recent, m_recentUsed, m_pendingTicks);
    if (slot >= 0 && frameMs >= kNearMinMs && frameMs < kNearMinMs + kNearMs) {
        // Slot 1 with 16 ms gives 16 + 14 + 8 = 38, or 0x26.
        m_out.push_back(static_cast<std::uint8_t>(OP_NEAR_FRAME + slot * kNearMs + (frameMs - kNearMinMs)));
    } else {
        m_out.push_back(OP_FRAME);
        PutVarint(m_out, m_pendingTicks);
        PutVarint(m_out, frameMs);
    }
    UseRecent(m_recent, m_recentUsed, m_pendingTicks);
    m_shapeTicks = m_pendingTicks;
    m_shapeMs = frameMs;
    m_haveShape = true;
    m_pendingTicks = 0;
    m_inputChanged = false;
}

std::vector<std::uint8_t> CReplayRecorder::Finish()
{
    // Ticks after the last frame have no frame to carry them, so they go out as a step of their
    // own before the end mark.
    FlushRepeats();
    FlushTicks();
    m_out.push_back(OP_END);
    return std::move(m_out);
}

// ---------------------------------------------------------------- reader

bool CReplaySteps::Fail(const std::string& why)
{
    // Setting m_ended makes each later Next return false, so reading cannot resume in the middle
    // of a broken step.
    m_error = "its input is damaged (" + why + " at byte " + std::to_string(m_pos) + ")";
    m_ended = true;
    return false;
}

bool CReplaySteps::Varint(std::uint32_t& value)
{
    value = 0;
    for (int shift = 0; shift < 35; shift += 7) {
        if (m_pos >= m_steps.size())
            return Fail("cut short");
        const std::uint8_t byte = m_steps[m_pos++];
        // Four bytes have given 28 bits by now, so the fifth may add just four more; a larger one
        // would not fit in 32 bits.
        if (shift == 28 && byte > 0x0F)
            return Fail("number too large");
        value |= static_cast<std::uint32_t>(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            return true;
    }
    return Fail("number too long");
}

// Gives one step per call. Frame and repeat codes only set the shape and m_repeatLeft and then
// call Next again, which answers from the repeat branch at once, so the recursion is one level
// deep.
bool CReplaySteps::Next(SReplayStep& step)
{
    if (m_ended)
        return false;
    if (m_repeatLeft > 0) {
        // A frame with ticks takes two calls, first the ticks and then the frame. With a tick
        // count of zero the ticks step is left out.
        if (!m_repeatTicksDone && m_shapeTicks > 0) {
            m_repeatTicksDone = true;
            step = SReplayStep{SReplayStep::Ticks, 0, 0, m_shapeTicks};
            return true;
        }
        --m_repeatLeft;
        m_repeatTicksDone = false;
        step = SReplayStep{SReplayStep::Frame, 0, 0, m_shapeMs};
        return true;
    }
    if (m_pos >= m_steps.size())
        return Fail("no end mark");
    const std::uint8_t op = m_steps[m_pos++];
    // Tested before the near frames, since repeat bytes are also above OP_NEAR_FRAME and 0x80
    // would otherwise be read as slot 8.
    if (op & OP_REPEAT) {
        if (!m_haveShape)
            return Fail("a repeat before any frame");
        m_repeatLeft = static_cast<std::uint32_t>(op & 0x7F) + 1;
        m_repeatTicksDone = false;
        return Next(step);
    }
    if (op >= OP_NEAR_FRAME) {
        // Undoes the recorder's sum: 0x26 is 38, less 16 leaves 22, so the slot is 22 / 14 = 1 and
        // the time 8 + 22 % 14 = 16 ms. A slot the list has not filled yet is an error.
        const int slot = (op - OP_NEAR_FRAME) / static_cast<int>(kNearMs);
        if (slot >= m_recentUsed)
            return Fail("a frame of unknown ticks");
        m_shapeTicks = m_recent[static_cast<std::size_t>(slot)];
        m_shapeMs = kNearMinMs + static_cast<std::uint32_t>(op - OP_NEAR_FRAME) % kNearMs;
        UseRecent(m_recent, m_recentUsed, m_shapeTicks);
        m_haveShape = true;
        m_repeatLeft = 1;
        m_repeatTicksDone = false;
        return Next(step);
    }
    switch (op) {
    case OP_END:
        m_ended = true;
        step = SReplayStep{};
        return false;
    case OP_TICKS: {
        std::uint32_t n = 0;
        if (!Varint(n))
            return false;
        // The shape stays as it was, because these ticks belong to no frame.
        step = SReplayStep{SReplayStep::Ticks, 0, 0, n};
        return true;
    }
    case OP_SKIP:
        step = SReplayStep{SReplayStep::Skip, 0, 0, 0};
        return true;
    case OP_FRAME: {
        std::uint32_t ticks = 0, ms = 0;
        if (!Varint(ticks) || !Varint(ms))
            return false;
        m_shapeTicks = ticks;
        m_shapeMs = ms;
        UseRecent(m_recent, m_recentUsed, ticks);
        m_haveShape = true;
        // Given as a repeat of one: ticks first, then the frame.
        m_repeatLeft = 1;
        m_repeatTicksDone = false;
        return Next(step);
    }
    case OP_KEYS: {
        if (m_pos + 2 > m_steps.size())
            return Fail("cut short");
        const int player = m_steps[m_pos];
        const std::uint8_t bits = m_steps[m_pos + 1];
        m_pos += 2;
        if (player >= m_players)
            return Fail("keys of player " + std::to_string(player + 1) + " who does not play");
        if (bits >> kKeys)
            return Fail("unknown keys");
        step = SReplayStep{SReplayStep::Keys, player, 0, bits};
        return true;
    }
    case OP_PRESSES: {
        if (m_pos >= m_steps.size())
            return Fail("cut short");
        const int which = m_steps[m_pos++];
        std::uint32_t count = 0;
        if (!Varint(count))
            return false;
        if ((which >> 4) >= m_players || (which & 15) >= kKeys)
            return Fail("presses of an unknown key");
        if (count == 0 || count > kMaxPresses)
            return Fail("press count out of range");
        step = SReplayStep{SReplayStep::Presses, which >> 4, which & 15, count};
        return true;
    }
    default:
        // Steps back so that the error names the position of the unknown code itself.
        --m_pos;
        return Fail("unknown step " + std::to_string(op));
    }
}

// ---------------------------------------------------------------- host

CAnimation* CSessionHost::FindAnimation(const std::string& name)
{
    return inner ? inner->FindAnimation(name) : nullptr;
}

void CSessionHost::PlaySound(const std::string& name, int volume, int pan, int frequency)
{
    if (inner)
        inner->PlaySound(name, volume, pan, frequency);
}

bool CSessionHost::IsPlayerKeyDown(int keySet, EPlayerKey key)
{
    if (keySet < 0 || keySet >= 4 || key < 0 || key >= kKeys)
        return false;
    return (keys[static_cast<std::size_t>(keySet)] >> key) & 1;
}

bool CSessionHost::WasPlayerKeyPressed(int keySet, EPlayerKey key)
{
    if (keySet < 0 || keySet >= 4 || key < 0 || key >= kKeys)
        return false;
    // Each true answer uses up one press, so two presses before a frame are seen by two calls.
    int& count = presses[static_cast<std::size_t>(keySet)][static_cast<std::size_t>(key)];
    if (count == 0)
        return false;
    --count;
    return true;
}

void CSessionHost::AdvanceAnimation(SAnimState& state, float seconds)
{
    if (inner)
        inner->AdvanceAnimation(state, seconds);
    else
        state.time += seconds;
}

std::string CSessionHost::MakeDataPath(const std::string& relative)
{
    // The name is noted as it was asked for, not as the resolved path; the path serves only to
    // read the file for its fingerprint.
    const std::string path = inner ? inner->MakeDataPath(relative) : relative;
    Note(relative, path);
    return path;
}

std::string CSessionHost::LevelFilePath(const std::string& full)
{
    const std::string path = inner ? inner->LevelFilePath(full) : full;
    Note(full, path);
    return path;
}

// Recording adds a name once, with `present` telling whether its file could be fingerprinted.
// Re-playing keeps the first unknown name and lets the call go on; the driver looks at unknownName
// between steps and stops there.
void CSessionHost::Note(const std::string& name, const std::string& path)
{
    auto named = [&name](const SLevelFingerprint& level) { return level.name == name; };
    if (fingerprint && std::none_of(levels.begin(), levels.end(), named)) {
        SLevelFingerprint level;
        level.name = name;
        level.present = FingerprintFile(path, level.digest);
        levels.push_back(level);
    }
    if (known && unknownName.empty() && std::none_of(known->begin(), known->end(), named))
        unknownName = name;
}

// ---------------------------------------------------------------- session

CGameSession::CGameSession(CLevel& level, CReplayRecorder* recorder)
    : m_level(level), m_recorder(recorder), m_savedHost(level.Host())
{
    // The old host was taken in the initializer list, before SetHost replaces it here; the
    // destructor needs it to put things back.
    m_host.inner = m_savedHost;
    m_host.fingerprint = recorder != nullptr;
    m_level.SetHost(&m_host);
}

CGameSession::~CGameSession()
{
    // Another host set in the meantime is left in place.
    if (m_level.Host() == &m_host)
        m_level.SetHost(m_savedHost);
}

// Copies settings, folder and player records before the level starts, because play changes the
// records and Describe must give them as they were at the start. The seed is set before StartLevel
// so that random draws made while the level starts follow it too.
bool CGameSession::Start(std::uint32_t seed)
{
    m_seed = seed;
    m_settings = m_level.m_settings;
    m_levelFolder = m_level.LevelFolder();
    m_players.clear();
    for (int i = 0; i < m_level.PlayersInUse(); ++i) {
        SPlayerRecord& record = m_level.m_players[i];
        // Left from an earlier round; a re-play starts from clean records.
        record.timeAtDeath = 0.0f;
        // The rank and timeAtDeath both go into LevelStateHash, so values left over here could
        // make a re-play's hash differ.
        record.rank = 0;
        record.clientNumber = i;
        SReplayPlayer player;
        player.team = record.team;
        player.score = record.score;
        player.lives = record.lives;
        player.frags = record.frags;
        m_players.push_back(player);
    }
    SeedRandom(seed);
    if (!m_level.StartLevel(1)) {
        Over(EReplayEnd::NoLevel);
        return false;
    }
    return true;
}

// Seeds nothing and stores no starting records, so on its own it leaves Describe and Result
// without players.
bool CGameSession::StartAsIs(int n)
{
    m_singleLevel = true;
    if (!m_level.StartLevelAsIs(n)) {
        Over(EReplayEnd::NoLevel);
        return false;
    }
    return true;
}

void CGameSession::SetPlayerName(int player, const std::string& name)
{
    // The list is filled by Start, which also clears it, so names have to be set after Start; an
    // index outside it is ignored.
    if (player >= 0 && player < static_cast<int>(m_players.size()))
        m_players[static_cast<std::size_t>(player)].name = name;
}

void CGameSession::Over(EReplayEnd end)
{
    // The first reason stands: a Quit after the game is over does not replace GameOver.
    if (m_over)
        return;
    m_over = true;
    m_end = end;
}

ELevelTick CGameSession::Tick()
{
    if (m_over)
        return ELevelTick::Ending;
    // Recorded before the level runs, and the next level that a tick may start is not written as a
    // step: the re-play gets there from the same tick.
    if (m_recorder)
        m_recorder->Tick();
    const ELevelTick result = m_level.Tick();
    switch (result) {
    case ELevelTick::GameOver:
        Over(EReplayEnd::GameOver);
        break;
    case ELevelTick::LevelComplete:
        if (m_singleLevel) {
            // A finished play-test ends with the same reason as a player who left; this flag tells
            // the two apart.
            m_levelDone = true;
            Over(EReplayEnd::Quit);
        } else if (!m_level.StartLevel(m_level.LevelNumber() + 1)) {
            Over(EReplayEnd::NoLevel);
        }
        break;
    case ELevelTick::MatchOver:
        // A single game ends with its lives, never by a ranking.
        if (m_level.m_settings.gameMode != MODE_SINGLE) {
            m_level.Ranking(m_level.m_settings.gameMode);
            Over(EReplayEnd::MatchOver);
        }
        break;
    default:
        break;
    }
    return result;
}

bool CGameSession::Skip()
{
    if (m_over)
        return false;
    // Written even if the next level then fails to start, so a re-play makes the same attempt.
    if (m_recorder)
        m_recorder->Skip();
    if (!m_level.StartLevel(m_level.LevelNumber() + 1)) {
        Over(EReplayEnd::NoLevel);
        return false;
    }
    return true;
}

void CGameSession::SampleLiveInput()
{
    // Asks the wrapped host directly, because the level's current host is m_host, which would
    // answer from the old snapshot.
    ILevelHost* live = m_host.inner;
    if (!live)
        return;
    for (int p = 0; p < m_level.PlayersInUse(); ++p) {
        std::uint8_t bits = 0;
        for (int k = 0; k < kKeys; ++k) {
            const auto key = static_cast<EPlayerKey>(k);
            if (live->IsPlayerKeyDown(p, key))
                bits = static_cast<std::uint8_t>(bits | 1u << k);
            int count = 0;
            // Takes the waiting presses one by one. The cap ends the loop even for a host that
            // keeps answering true, and is also the largest count the reader accepts.
            while (count < kMaxPresses && live->WasPlayerKeyPressed(p, key))
                ++count;
            if (count > 0)
                AddPresses(p, k, count);
        }
        SetKeys(p, bits);
    }
}

void CGameSession::SetKeys(int player, std::uint8_t bits)
{
    if (player < 0 || player >= 4)
        return;
    m_host.keys[static_cast<std::size_t>(player)] = bits;
    if (m_recorder)
        m_recorder->Keys(player, bits);
}

void CGameSession::AddPresses(int player, int key, int count)
{
    // The same test as in the recorder, so a call is either both played and written or neither.
    if (player < 0 || player >= 4 || key < 0 || key >= kKeys || count <= 0)
        return;
    int& pending = m_host.presses[static_cast<std::size_t>(player)][static_cast<std::size_t>(key)];
    // The input layer keeps no more presses than this either.
    pending = std::min(pending + count, kMaxPresses);
    if (m_recorder)
        m_recorder->Presses(player, key, count);
}

void CGameSession::Frame(int ms)
{
    if (m_over)
        return;
    if (m_recorder)
        m_recorder->Frame(ms);
    m_level.Update(static_cast<float>(static_cast<double>(ms) * 0.001));
}

void CGameSession::Quit() { Over(EReplayEnd::Quit); }

// The settings, folder and players are the copies made by Start, while the result is read from the
// level as it is now. Tick, frame and time totals are filled only when a recorder is present.
SReplay CGameSession::Describe() const
{
    SReplay replay;
    replay.programVersion = ReplayProgramVersion();
    replay.seed = m_seed;
    replay.settings = m_settings;
    replay.levelFolder = m_levelFolder;
    replay.players = m_players;
    replay.levels = m_host.levels;
    if (m_recorder) {
        replay.ticks = m_recorder->Ticks();
        replay.frames = m_recorder->Frames();
        replay.durationMs = m_recorder->DurationMs();
    }
    replay.result = Result();
    return replay;
}

SReplayResult CGameSession::Result() const
{
    SReplayResult result;
    result.end = m_end;
    result.level = m_level.LevelNumber();
    for (std::size_t i = 0; i < m_players.size() && i < 4; ++i) {
        const SPlayerRecord& record = m_level.m_players[i];
        result.players.push_back(SReplayFinal{record.score, record.lives, record.frags});
    }
    result.stateHash = LevelStateHash(m_level);
    return result;
}

// Has to run before CGameSession::Start, which takes its copies from the level. The player count
// comes from the replay's player list and overrides the one in its settings.
void PrepareReplayLevel(CLevel& level, const SReplay& replay)
{
    level.m_settings = replay.settings;
    level.m_settings.players = static_cast<int>(replay.players.size());
    level.SetLevelFolder(replay.levelFolder);
    for (std::size_t i = 0; i < replay.players.size() && i < 4; ++i) {
        SPlayerRecord& record = level.m_players[i];
        record.team = replay.players[i].team;
        record.score = replay.players[i].score;
        record.lives = replay.players[i].lives;
        record.frags = replay.players[i].frags;
        record.clientNumber = static_cast<int>(i);
    }
}

CReplayDriver::CReplayDriver(const SReplay& replay, CGameSession& session, const SReplayLimits& limits)
    : m_session(session),
      m_steps(replay.steps, static_cast<int>(replay.players.size())),
      m_limits(limits),
      m_levels(replay.levels)
{
    // This points into the replay itself, and the step reader holds a reference to its bytes, so
    // the replay must outlive the driver and any further use of the session's host.
    m_session.Host().known = &m_levels;
}

void CReplayDriver::Stop(const std::string& error)
{
    m_finished = true;
    // Keeps the first error if there are several.
    if (m_error.empty())
        m_error = error;
}

// Only frames cost time; ticks and input run as soon as they are read. With 16 ms frames,
// Advance(20) plays one frame, keeps 4 ms, runs the next frame's ticks and waits, and Advance(12)
// then makes up the 16 ms for it.
void CReplayDriver::Advance(double ms)
{
    m_budgetMs += ms;
    while (!m_finished) {
        if (m_session.IsOver()) {
            m_finished = true;
            break;
        }
        if (!m_session.Host().unknownName.empty()) {
            Stop("it went another way than the recorded game and needed the level file " +
                 m_session.Host().unknownName);
            break;
        }
        if (m_framePending) {
            if (m_budgetMs < static_cast<double>(m_frameMs))
                return;
            // Counted before playing: with a limit of N, N frames play and the next one stops the
            // run.
            if (++m_frames > m_limits.maxFrames) {
                Stop("it runs longer than allowed");
                break;
            }
            m_budgetMs -= static_cast<double>(m_frameMs);
            m_playedMs += static_cast<double>(m_frameMs);
            m_framePending = false;
            m_session.Frame(static_cast<int>(m_frameMs));
            continue;
        }
        SReplayStep step;
        if (!m_steps.Next(step)) {
            if (!m_steps.Error().empty())
                Stop(m_steps.Error());
            m_finished = true;
            break;
        }
        switch (step.kind) {
        case SReplayStep::Ticks:
            // The limit is tested for each tick, because a step of a few bytes can ask for over
            // four billion of them. Ticks left over when the game ends are dropped.
            for (std::uint32_t i = 0; i < step.count && !m_session.IsOver(); ++i) {
                if (++m_ticks > m_limits.maxTicks) {
                    // The break leaves just this inner loop; the flag that Stop sets ends the
                    // outer one.
                    Stop("it runs longer than allowed");
                    break;
                }
                m_session.Tick();
            }
            break;
        case SReplayStep::Skip: m_session.Skip(); break;
        case SReplayStep::Keys: m_session.SetKeys(step.player, static_cast<std::uint8_t>(step.count)); break;
        case SReplayStep::Presses: m_session.AddPresses(step.player, step.key, static_cast<int>(step.count)); break;
        case SReplayStep::Frame:
            // Only parks the frame; the top of the loop plays it once the budget covers its time.
            m_framePending = true;
            m_frameMs = step.count;
            break;
        case SReplayStep::End: break;
        }
    }
    // Nothing is waiting once it has finished.
    m_budgetMs = 0.0;
}

// Field order, widths and the order of the units all shape the hash, so changing any of them makes
// it differ from hashes stored in earlier replays. Floats go in as their exact bits, so even the
// smallest drift in a unit's place shows.
std::uint64_t LevelStateHash(const CLevel& level)
{
    std::vector<std::uint8_t> state;
    auto putFloat = [&state](float value) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        AppendLE32(state, bits);
    };
    AppendLE32(state, static_cast<std::uint32_t>(level.LevelNumber()));
    for (int i = 0; i < level.PlayersInUse(); ++i) {
        const SPlayerRecord& record = level.m_players[i];
        AppendLE32(state, static_cast<std::uint32_t>(record.score));
        AppendLE32(state, static_cast<std::uint32_t>(record.lives));
        AppendLE32(state, static_cast<std::uint32_t>(record.frags));
        AppendLE32(state, static_cast<std::uint32_t>(record.rank));
        putFloat(record.timeAtDeath);
    }
    for (const auto& unit : level.Units()) {
        AppendLE32(state, static_cast<std::uint32_t>(unit->Kind()));
        putFloat(unit->m_x);
        putFloat(unit->m_y);
    }
    putFloat(level.Elapsed());
    const Sha256Digest digest = Sha256(state.data(), state.size());
    std::uint64_t hash = 0;
    // Takes the first eight bytes of the digest, lowest first: a digest starting 01 02 puts 0x0201
    // in the low 16 bits.
    for (int i = 0; i < 8; ++i)
        hash |= static_cast<std::uint64_t>(digest[static_cast<std::size_t>(i)]) << (8 * i);
    return hash;
}
