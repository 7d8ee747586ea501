#pragma once
// The two seams between the playfield and the rest of the program.
//
// ILevelHost: what the level and its units need from the running game — the
// animations and sounds of the loaded set (looked up by name, absent names are
// tolerated), the bound player keys, the animation player and data paths. The
// game binds it to its shared data; tests bind a small fake.
//
// IUnitEventSink: where units of a networked level announce what they did. On
// the server the authoritative units report moves, deaths, scores, lives,
// respawns and new units; on a client the locally controlled figure reports its
// own moves and asks for dives. A local game has no sink and announces nothing.

#include <cstdint>
#include <string>

class CAnimation;
class CUnit;

// Frame index and time spent in it for one animation; the animation itself
// belongs to the set.
struct SAnimState {
    float time = 0.0f;
    int frame = 0;
    CAnimation* animation = nullptr;
};

// Keys of a player's key set, in the order of the configuration.
enum EPlayerKey { PLAYER_KEY_LEFT = 0, PLAYER_KEY_RIGHT = 1, PLAYER_KEY_UP = 2, PLAYER_KEY_DOWN = 3, PLAYER_KEY_DIVE = 4 };

class ILevelHost {
public:
    virtual ~ILevelHost() = default;
    // The set's animation of that name, or null.
    virtual CAnimation* FindAnimation(const std::string& name) = 0;
    // Plays the set's sound of that name; does nothing when the set has none.
    virtual void PlaySound(const std::string& name, int volume, int pan, int frequency) = 0;
    // Down state of a key of a key set (0-3).
    virtual bool IsPlayerKeyDown(int keySet, EPlayerKey key) = 0;
    // True once per press of a key of a key set.
    virtual bool WasPlayerKeyPressed(int keySet, EPlayerKey key) = 0;
    // Steps the frame index and its time through the animation.
    virtual void AdvanceAnimation(SAnimState& state, float seconds) = 0;
    // A data path in the program's own syntax ("data\level1.dat") made usable.
    virtual std::string MakeDataPath(const std::string& relative) = 0;
    // A level file of a pack of the player's own, by its full path, about to
    // be read; a host that keeps a record of the files a game read (a
    // replay) looks here. The path to read.
    virtual std::string LevelFilePath(const std::string& path) { return path; }
};

class IUnitEventSink {
public:
    virtual ~IUnitEventSink() = default;
    // A unit starts moving from its tile: x << 24 | y << 16 | d << 8.
    virtual void UnitMoved(const CUnit& unit, int packed) = 0;
    // A figure reversed a move in progress, packed as above after the turn.
    virtual void UnitTurned(const CUnit& unit, int packed) = 0;
    // A client's own figure wants to dive; the dive happens when it comes back.
    virtual void PlayerDiveRequested(int playerIndex) = 0;
    // A unit died or was taken: players carry killer index + 1 (0 none); items 1
    // extra life taken, 2 wand taken, 0 removed. vanish = 1: no dying animation.
    virtual void UnitDied(int unitId, int cause, int vanish) = 0;
    // Points for a player; the sink keeps the authoritative score.
    virtual void PointsAwarded(int playerIndex, int points, int newScore) = 0;
    virtual void PlayerLivesChanged(int playerIndex, int lives) = 0;
    // A figure came back: x << 16 | y << 8.
    virtual void PlayerRespawned(const CUnit& unit, int packed) = 0;
    // A unit was created by another unit (a Guitaro from a Zadize, a sonic
    // wave); the sink gives it its id before announcing it.
    virtual void UnitSpawned(CUnit& unit) = 0;
    // A note or a star was put on or taken off tile x, y; `flags` holds the
    // tile's CELL_NOTE and CELL_STAR bits afterwards. The server tells every
    // machine, so all of them show the same field.
    virtual void OverlayChanged(int /*x*/, int /*y*/, std::uint32_t /*flags*/) {}
};
