/*
 * Runs the short-lived units that a level moves, collides and discards: a flying note, pickups
 * lying on tiles and a rising bonus picture. The level drives them through Update and OnCollide; a
 * unit that is finished only sets m_removed, and the level then calls OnLeaveLevel, where it gives
 * back what it held in the level. Points and frags are written straight into the level's player
 * records. The event sink hears of hits and points only from a unit marked authoritative, while
 * the local changes happen either way.
 */
#include "game/Items.h"

#include "game/Enemy.h"
#include "game/Level.h"
#include "game/Player.h"
#include "util/DebugLog.h"

#include <cmath>

// The switch matches exact values, so 0 or 300 also gets the default name.
const char* BonusAnimationName(int bonus)
{
    switch (bonus) {
    case 200: return "Bonus200";
    case 400: return "Bonus400";
    case 800: return "Bonus800";
    default: return "Bonus1600";
    }
}

int MonsterPoints(int kind)
{
    switch (kind) {
    case UNIT_ZADIZE: return 200;
    case UNIT_MADPHONE: return 300;
    case UNIT_CYMBOMB: return 400;
    case UNIT_PIANHA: return 800;
    case UNIT_GUITARO: return 600;
    case UNIT_TRIEN: return 600;
    default: return 0;
    }
}

// --- shot note ---

CShotNote::CShotNote() : CUnit(UNIT_SHOT_NOTE, kSpeed) { m_collidable = true; }

// The level's Discard calls this, so the count drops once however the note goes: out of bounds,
// level reset or level destruction.
void CShotNote::OnLeaveLevel()
{
    // The note still counted as in play while it flew.
    if (m_level)
        m_level->ChangeNotesInPlay(-1);
}

void CShotNote::AwardOwner(int points)
{
    // m_players has four records, so an owner index outside 0 to 3 must not reach it.
    if (!m_owner || !m_level || m_owner->m_playerIndex < 0 || m_owner->m_playerIndex > 3)
        return;
    SPlayerRecord& record = m_level->m_players[m_owner->m_playerIndex];
    record.score += points;
    if (m_authoritative && m_level->EventSink())
        m_level->EventSink()->PointsAwarded(m_owner->m_playerIndex, points, record.score);
}

void CShotNote::Update(float dt)
{
    m_x += m_vx * dt;
    m_y += m_vy * dt;
    AdvanceAnimation(dt);
    if (m_level) {
        // Adding half a tile moves the switch to the halfway point: x = 59 gives tile 1 and x = 60
        // gives tile 2. The floor keeps x = -30 at tile -1, outside the grid, where a plain cast
        // would give 0.
        const int tx = static_cast<int>(std::floor((m_x + 20.0f) / 40.0f));
        const int ty = static_cast<int>(std::floor((m_y + 20.0f) / 40.0f));
        if (m_level->m_grid.Contains(tx, ty)) {
            SLevelCell& cell = m_level->m_grid.Get(tx, ty);
            if (cell.tile == TILE_WAND) {
                // Shooting the wand destroys it.
                CPickup* wand = m_level->Wand();
                if (wand) {
                    if (m_authoritative && m_level->EventSink())
                        m_level->EventSink()->UnitDied(wand->m_id, 0, 0);
                    wand->m_removed = true;
                    m_level->ForgetPickup(wand);
                }
                cell.tile = TILE_EMPTY;
            }
            if (cell.flags & CELL_STAR)
                m_level->ClearStar(tx, ty);
        }
    }
    // These limits are fixed pixel values, not taken from the grid's size.
    if (m_x < -100.0f || m_x >= 740.0f || m_y < -100.0f || m_y >= 580.0f)
        m_removed = true;
}

// A hit does not remove the note, so one shot can strike several targets on its way.
void CShotNote::OnCollide(CUnit& other)
{
    if (!m_level)
        return;
    if (IsMonsterKind(other.Kind())) {
        auto& monster = static_cast<CEnemy&>(other);
        if (monster.IsEmerging() || monster.IsFrozen() || monster.IsDying())
            return;
        AwardOwner(monster.Points());
        if (m_authoritative && m_level->EventSink())
            m_level->EventSink()->UnitDied(monster.m_id, 0, 0);
        // From here the IsDying test above is meant to turn later contacts away, so one monster is
        // not scored twice.
        monster.StartDying();
        m_level->PlaySound("Monster Hit");
        return;
    }
    if (other.Kind() == UNIT_PICKUP) {
        auto& pickup = static_cast<CPickup&>(other);
        // Only the extra life is shot by contact; Update handles the wand through its tile.
        if (!pickup.m_extraLife || pickup.m_removed)
            return;
        if (m_authoritative && m_level->EventSink())
            m_level->EventSink()->UnitDied(pickup.m_id, 0, 0);
        pickup.m_removed = true;
        m_level->ForgetPickup(&pickup);
        return;
    }
    if (other.Kind() != UNIT_PLAYER || &other == m_owner)
        return;
    auto& victim = static_cast<CPlayer&>(other);
    if (victim.IsDiving() || victim.IsDying() || victim.IsDead())
        return;
    // Without an owner this is -1: the team test is skipped, no frag is counted and the event
    // carries 0 instead of a player number from 1 to 4.
    const int shooter = m_owner ? m_owner->m_playerIndex : -1;
    const int target = victim.m_playerIndex;
    if (shooter >= 0 && shooter < 4 && target >= 0 && target < 4 &&
        m_level->m_players[shooter].team == m_level->m_players[target].team && !m_level->m_settings.friendlyFire)
        return;  // team mates are safe unless friendly fire is allowed
    if (m_authoritative && m_level->EventSink())
        m_level->EventSink()->UnitDied(victim.m_id, shooter + 1, 0);
    if (shooter >= 0 && shooter < 4)
        m_level->m_players[shooter].frags += 1;
    victim.StartDying();
    victim.m_vx = 0.0f;
    victim.m_vy = 0.0f;
}

// --- pickup ---

CPickup::CPickup() : CUnit(UNIT_PICKUP, 0.0f) { m_collidable = true; }

// A pickup that timed out has already done this in Update; one that was shot or reset relies on it
// here.
void CPickup::OnLeaveLevel()
{
    if (!m_level)
        return;
    m_level->ForgetPickup(this);
    if (m_level->m_grid.Contains(m_tileX, m_tileY))
        m_level->m_grid.Get(m_tileX, m_tileY).tile = TILE_EMPTY;
}

void CPickup::Update(float dt)
{
    m_lifetime -= dt;
    if (m_lifetime <= 0.0f) {
        m_removed = true;
        if (m_level) {
            m_level->ForgetPickup(this);
            if (m_level->m_grid.Contains(m_tileX, m_tileY))
                m_level->m_grid.Get(m_tileX, m_tileY).tile = TILE_EMPTY;
        }
    }
    AdvanceAnimation(dt);
}

// --- bonus display ---

CBonusDisplay::CBonusDisplay() : CUnit(UNIT_BONUS, 20.0f)
{
    m_vy = -20.0f;
}

void CBonusDisplay::OnAttached()
{
    m_vx = 0.0f;
    m_vy = -20.0f;
}

// A display left at its defaults rises 20 pixels a second for 7 seconds, about 140 pixels in all.
void CBonusDisplay::Update(float dt)
{
    m_x += m_vx * dt;
    m_y += m_vy * dt;
    AdvanceAnimation(dt);
    m_lifetime -= dt;
    if (m_lifetime <= 0.0f)
        m_removed = true;
}
