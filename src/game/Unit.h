#pragma once
// Everything that moves or lies on the playfield. Track-bound units walk from
// tile centre to tile centre along the track network; free-flying units move
// in straight lines. Positions are the pixel of the tile's top-left corner
// (tile * 40 when standing on a tile). The level owns its units, updates them
// every rendered frame, deletes the removed ones and tests collisions.
//
// Drawing belongs to the game screen: it draws every visible unit's current
// animation frame (Anim()) at (int(m_x), int(m_y)).

#include "game/LevelHost.h"

#include <memory>

class CLevel;

enum EUnitKind {
    UNIT_PLAYER = 1,
    UNIT_SHOT_NOTE = 2,
    UNIT_ZADIZE = 3,
    UNIT_GUITARO = 4,
    UNIT_MADPHONE = 5,
    UNIT_TRIEN = 6,
    UNIT_CYMBOMB = 7,
    UNIT_PIANHA = 8,
    UNIT_PICKUP = 9,
    UNIT_SONIC_WAVE = 10,
    UNIT_BONUS = 11,
};

inline bool IsMonsterKind(int kind) { return kind >= UNIT_ZADIZE && kind <= UNIT_PIANHA; }

class CUnit {
public:
    CUnit(int kind, float speed);
    virtual ~CUnit() = default;
    CUnit(const CUnit&) = delete;
    CUnit& operator=(const CUnit&) = delete;

    virtual void Update(float dt);
    virtual void OnCollide(CUnit& other);
    virtual void SetDirection(int direction);
    virtual bool CanMove(int direction) const;
    // dx, dy: -1, 0 or 1, the direction of the movement that just ended.
    virtual void ChooseDirection(int dx, int dy);
    // Called by the level right before the unit leaves it for good: the unit
    // gives back what it holds in the level's bookkeeping.
    virtual void OnLeaveLevel() {}
    // Called once the unit belongs to a level (its animation can be looked up).
    virtual void OnAttached() {}
    // False for units that are present but not drawn (the wand's pickup).
    virtual bool IsVisible() const { return m_active; }

    void Place(int tileX, int tileY);
    bool StartMove(int direction, bool forced);
    bool IsMoving() const { return m_vx != 0.0f || m_vy != 0.0f; }
    void AdvanceAnimation(float seconds);
    // Shows the set's animation from its start (none when the set lacks it).
    void SetAnimation(const char* name);
    const SAnimState& Anim() const { return m_anim; }
    // The packed tile and direction the network messages carry.
    int PackedMove() const;

    int Kind() const { return m_kind; }
    CLevel* Level() const { return m_level; }
    void AttachTo(CLevel* level) { m_level = level; }

    int m_kind;
    int m_direction = 0;
    float m_x = 0.0f;
    float m_y = 0.0f;
    float m_vx = 0.0f;
    float m_vy = 0.0f;
    float m_speed;
    int m_tileX = 0;
    int m_tileY = 0;
    int m_id = 0;
    bool m_removed = false;
    bool m_active = true;
    bool m_collidable = false;
    bool m_serverControlled = false;
    bool m_authoritative = false;

protected:
    // The tile-to-tile movement: moves towards the next tile centre with the
    // time left, snaps there, and lets ChooseDirection start the next move.
    // A unit never covers more than speed * dt in one call.
    void MoveOnTracks(float dt);
    // One step towards the target tile with time t; returns the time left
    // (0 when the target was not reached) and the signs of the movement when
    // it reached the target.
    float StepTowardsTarget(float t, int& dx, int& dy);

    CLevel* m_level = nullptr;
    SAnimState m_anim;
};

// A new unit of kind 1 to 11 (a player figure with key set 0 and no player
// index); null for any other kind.
std::unique_ptr<CUnit> CreateUnit(int kind);
