#pragma once
// A local game as the rules see it, step by step, so that the game screen, the
// window playback and the headless re-play run exactly the same calls:
//
//   Start(seed)           seeds the rules' generator, starts level 1
//   Tick()                one fixed tick of the main loop (spawners, checks;
//                         the next level when the notes are gone)
//   Skip()                the next level at once (the skip key)
//   SampleLiveInput()     the players' keys as they are now (the live game)
//   SetKeys/AddPresses    ... or as a replay says
//   Frame(ms)             one rendered frame: the units move for ms
//
// The players' keys reach the units only through the session's input host,
// which answers from what was sampled (or replayed) before the frame, so a
// recorded game meets the same input when it is played again. A recorder,
// when given, writes every step; the level files read are fingerprinted.
//
// CReplayRecorder and CReplaySteps are the two ends of the step encoding
// (docs/REPLAY-FORMAT.md).

#include "game/Level.h"
#include "replay/Replay.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Tick counts of recent frames that a frame may name in one byte.
constexpr int kRecentTicks = 8;

class CReplayRecorder {
public:
    void Tick();
    // The skip key acted right after the last tick.
    void Skip();
    // Player p holds these keys (bit k: EPlayerKey k) from the next frame on.
    void Keys(int player, std::uint8_t bits);
    void Presses(int player, int key, int count);
    void Frame(int ms);
    // Flushes what is pending and ends the steps; the recorder is spent.
    std::vector<std::uint8_t> Finish();

    std::uint32_t Ticks() const { return m_ticks; }
    std::uint32_t Frames() const { return m_frames; }
    std::uint32_t DurationMs() const { return m_durationMs; }
    std::size_t Size() const { return m_out.size(); }

private:
    void FlushRepeats();
    void FlushTicks();

    std::vector<std::uint8_t> m_out;
    std::array<std::uint8_t, 4> m_keys{};
    std::uint32_t m_pendingTicks = 0;
    std::uint32_t m_shapeTicks = 0;
    std::uint32_t m_shapeMs = 0;
    bool m_haveShape = false;
    int m_repeats = 0;
    // An input change since the last frame: the next frame cannot be a repeat.
    bool m_inputChanged = false;
    std::array<std::uint32_t, kRecentTicks> m_recent{};
    int m_recentUsed = 0;
    std::uint32_t m_ticks = 0;
    std::uint32_t m_frames = 0;
    std::uint32_t m_durationMs = 0;
};

struct SReplayStep {
    enum Kind { End, Ticks, Skip, Keys, Presses, Frame } kind = End;
    int player = 0;
    int key = 0;
    std::uint32_t count = 0;  // Ticks: ticks; Keys: the bits; Presses: presses; Frame: ms
};

// Reads the steps back one by one; a damaged stream is an error, never a
// read past its end.
class CReplaySteps {
public:
    CReplaySteps(const std::vector<std::uint8_t>& steps, int players) : m_steps(steps), m_players(players) {}
    // False at the end or on an error (then Error() says why).
    bool Next(SReplayStep& step);
    const std::string& Error() const { return m_error; }
    bool AtEnd() const { return m_ended; }

private:
    bool Varint(std::uint32_t& value);
    bool Fail(const std::string& why);

    const std::vector<std::uint8_t>& m_steps;
    int m_players;
    std::size_t m_pos = 0;
    std::uint32_t m_shapeTicks = 0;
    std::uint32_t m_shapeMs = 0;
    // A repeat gives its frames as ticks then frame, `m_repeatLeft` times.
    std::uint32_t m_repeatLeft = 0;
    bool m_repeatTicksDone = false;
    bool m_haveShape = false;
    std::array<std::uint32_t, kRecentTicks> m_recent{};
    int m_recentUsed = 0;
    bool m_ended = false;
    std::string m_error;
};

// Stands between the level and its real host: keys come from the session's
// snapshot, level file names are fingerprinted (recording) or checked against
// the replay (re-playing); animations and sounds pass through.
class CSessionHost : public ILevelHost {
public:
    CAnimation* FindAnimation(const std::string& name) override;
    void PlaySound(const std::string& name, int volume, int pan, int frequency) override;
    bool IsPlayerKeyDown(int keySet, EPlayerKey key) override;
    bool WasPlayerKeyPressed(int keySet, EPlayerKey key) override;
    void AdvanceAnimation(SAnimState& state, float seconds) override;
    std::string MakeDataPath(const std::string& relative) override;
    std::string LevelFilePath(const std::string& path) override;

    ILevelHost* inner = nullptr;
    std::array<std::uint8_t, 4> keys{};
    std::array<std::array<int, 5>, 4> presses{};
    // Recording: every name asked for, fingerprinted at its first use.
    bool fingerprint = false;
    std::vector<SLevelFingerprint> levels;
    // Re-playing: the names the replay knows; another one is a divergence.
    const std::vector<SLevelFingerprint>* known = nullptr;
    std::string unknownName;

private:
    // Fingerprints (recording) or checks (re-playing) a level file's name.
    void Note(const std::string& name, const std::string& path);
};

class CGameSession {
public:
    // Plays on `level` (its settings and player records as the title or the
    // hot-seat setup left them); the level's host is wrapped while the
    // session lives. `recorder` may be null.
    CGameSession(CLevel& level, CReplayRecorder* recorder);
    ~CGameSession();
    CGameSession(const CGameSession&) = delete;
    CGameSession& operator=(const CGameSession&) = delete;

    // A game of the set's levels from level 1.
    bool Start(std::uint32_t seed);
    // A play-test: the playfield as it stands, numbered n; its round ends
    // with the level (no next one).
    bool StartAsIs(int n);

    // One tick; what it found (GameOver, LevelComplete, MatchOver) ends the
    // session or moves it to the next level.
    ELevelTick Tick();
    // The skip key: the next level now. False when it could not start (the
    // session is over).
    bool Skip();
    void SampleLiveInput();
    void SetKeys(int player, std::uint8_t bits);
    void AddPresses(int player, int key, int count);
    void Frame(int ms);
    // The player left.
    void Quit();
    // Names shown on the panels, kept in the replay.
    void SetPlayerName(int player, const std::string& name);

    bool IsOver() const { return m_over; }
    EReplayEnd End() const { return m_end; }
    bool LevelDone() const { return m_levelDone; }
    CLevel& Level() { return m_level; }
    CSessionHost& Host() { return m_host; }
    // The replay's description of the game: seed, settings, players, levels
    // read so far. The steps and the result are the recorder's and Result's.
    SReplay Describe() const;
    SReplayResult Result() const;

private:
    void Over(EReplayEnd end);

    CLevel& m_level;
    CReplayRecorder* m_recorder;
    CSessionHost m_host;
    ILevelHost* m_savedHost;
    std::uint32_t m_seed = 0;
    SGameSettings m_settings;
    std::string m_levelFolder;
    std::vector<SReplayPlayer> m_players;
    bool m_singleLevel = false;
    bool m_over = false;
    bool m_levelDone = false;
    EReplayEnd m_end = EReplayEnd::Quit;
};

// Puts the replay's settings and the players' starting records on `level`,
// as the game had them when it started.
void PrepareReplayLevel(CLevel& level, const SReplay& replay);

// Feeds a replay's steps to a session: all at once (RunReplay) or some
// milliseconds of game time at a time (the window's playback).
class CReplayDriver {
public:
    CReplayDriver(const SReplay& replay, CGameSession& session, const SReplayLimits& limits = {});
    // Runs the steps up to the last frame that fits in `ms` more of game
    // time; what is left over counts towards the next call.
    void Advance(double ms);
    // The steps ended, the game ended, or an error or a limit stopped them.
    bool Finished() const { return m_finished; }
    // Why it stopped early; empty when it did not.
    const std::string& Error() const { return m_error; }
    double PlayedMs() const { return m_playedMs; }

private:
    void Stop(const std::string& error);

    CGameSession& m_session;
    CReplaySteps m_steps;
    SReplayLimits m_limits;
    const std::vector<SLevelFingerprint>& m_levels;
    std::uint64_t m_ticks = 0;
    std::uint64_t m_frames = 0;
    double m_budgetMs = 0.0;
    double m_playedMs = 0.0;
    bool m_framePending = false;
    std::uint32_t m_frameMs = 0;
    bool m_finished = false;
    std::string m_error;
};

// A hash of what the game's end looks like: the players' records, the level
// number and every unit's kind and place.
std::uint64_t LevelStateHash(const CLevel& level);
