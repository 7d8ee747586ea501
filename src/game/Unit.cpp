/*
 * Carries the movement shared by all units and the factory that makes a unit from its kind number.
 * StartMove sets a velocity and tells the event sink about moves of authoritative units;
 * MoveOnTracks then spends the frame's time through StepTowardsTarget and asks ChooseDirection for
 * the next move at each tile reached. The base versions of Update, OnCollide and ChooseDirection
 * do nothing, so a unit acts only through its overrides.
 */
#include "game/Unit.h"

#include "game/Enemy.h"
#include "game/Items.h"
#include "game/Level.h"
#include "game/Player.h"
#include "util/DebugLog.h"

CUnit::CUnit(int kind, float speed) : m_kind(kind), m_speed(speed) {}

void CUnit::Update(float) {}

void CUnit::OnCollide(CUnit&) {}

void CUnit::SetDirection(int direction) { m_direction = direction; }

void CUnit::ChooseDirection(int, int) {}

// The edge tests come first, so a track that leads off the playfield does not let a unit leave it.
bool CUnit::CanMove(int direction) const
{
    if (!m_level)
        return false;
    switch (direction) {
    case DIR_UP: if (m_tileY <= 0) return false; break;
    case DIR_RIGHT: if (m_tileX >= m_level->Width() - 1) return false; break;
    case DIR_DOWN: if (m_tileY >= m_level->Height() - 1) return false; break;
    case DIR_LEFT: if (m_tileX <= 0) return false; break;
    default: return false;
    }
    return TileConnects(m_level->m_grid.Get(m_tileX, m_tileY).tile, direction);
}

void CUnit::Place(int tileX, int tileY)
{
    m_tileX = tileX;
    m_tileY = tileY;
    m_x = static_cast<float>(tileX * kTileSize);
    m_y = static_cast<float>(tileY * kTileSize);
    m_vx = 0.0f;
    m_vy = 0.0f;
}

int CUnit::PackedMove() const
{
    // One byte each for x, y and direction, with the lowest byte left 0: tile (3, 5) with
    // direction 2 gives 0x03050200.
    return ((m_tileX & 0xFF) << 24) | ((m_tileY & 0xFF) << 16) | ((m_direction & 0xFF) << 8);
}

// `forced` skips the track test. A refused move still turns the unit, but leaves its velocity as
// it was.
bool CUnit::StartMove(int direction, bool forced)
{
    if (IsMoving() && m_authoritative) {
        DebugLog("Already moving!");
        return false;
    }
    if (forced || CanMove(direction)) {
        m_vx = static_cast<float>(DirDX(direction)) * m_speed;
        m_vy = static_cast<float>(DirDY(direction)) * m_speed;
        if (direction != m_direction)
            SetDirection(direction);
        if (m_authoritative && m_level && m_level->EventSink())
            m_level->EventSink()->UnitMoved(*this, PackedMove());
        return IsMoving();
    }
    SetDirection(direction);
    return false;
}

void CUnit::AdvanceAnimation(float seconds)
{
    if (m_level)
        m_level->AdvanceAnimation(m_anim, seconds);
    else
        m_anim.time += seconds;
}

void CUnit::SetAnimation(const char* name)
{
    m_anim = SAnimState{};
    m_anim.animation = m_level ? m_level->FindAnimation(name) : nullptr;
}

// The tile changes only on arrival, and the position snaps to it so that no rounding error builds
// up. At speed 120 from x = 100 towards 120, a t of 0.25 needs 0.167 and returns about 0.083.
float CUnit::StepTowardsTarget(float t, int& dx, int& dy)
{
    dx = 0;
    dy = 0;
    if (m_vx != 0.0f) {
        const int step = m_vx < 0.0f ? -1 : 1;
        const float target = static_cast<float>((m_tileX + step) * kTileSize);
        const float need = (target - m_x) / m_vx;
        if (need <= t) {
            m_x = target;
            m_tileX += step;
            m_vx = 0.0f;
            dx = step;
            return t - (need > 0.0f ? need : 0.0f);
        }
        m_x += m_vx * t;
        return 0.0f;
    }
    if (m_vy != 0.0f) {
        const int step = m_vy < 0.0f ? -1 : 1;
        const float target = static_cast<float>((m_tileY + step) * kTileSize);
        const float need = (target - m_y) / m_vy;
        if (need <= t) {
            m_y = target;
            m_tileY += step;
            m_vy = 0.0f;
            dy = step;
            return t - (need > 0.0f ? need : 0.0f);
        }
        m_y += m_vy * t;
        return 0.0f;
    }
    return t;
}

void CUnit::MoveOnTracks(float dt)
{
    if (dt <= 0.0f)
        return;
    float t = dt;
    while (IsMoving()) {
        int dx = 0;
        int dy = 0;
        t = StepTowardsTarget(t, dx, dy);
        if (t <= 0.0f)
            return;
        if (!m_serverControlled)
            ChooseDirection(dx, dy);
        // ChooseDirection may have led to the unit's removal, and a removed unit must not go on
        // moving.
        if (m_removed)
            return;
    }
    // A unit the server steers waits for the server's next move; choosing
    // here would let it wander off on its own between the moves.
    if (!m_serverControlled)
        ChooseDirection(0, 0);
}

std::unique_ptr<CUnit> CreateUnit(int kind)
{
    switch (kind) {
    case UNIT_PLAYER: return std::make_unique<CPlayer>();
    case UNIT_SHOT_NOTE: return std::make_unique<CShotNote>();
    case UNIT_ZADIZE:
    case UNIT_GUITARO:
    case UNIT_MADPHONE:
    case UNIT_TRIEN:
    case UNIT_CYMBOMB:
    case UNIT_PIANHA: return CreateMonster(kind);
    case UNIT_PICKUP: return std::make_unique<CPickup>();
    case UNIT_SONIC_WAVE: return std::make_unique<CSonicWave>();
    case UNIT_BONUS: return std::make_unique<CBonusDisplay>();
    default: return nullptr;
    }
}
