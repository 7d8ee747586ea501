/*
 * Runs a player figure through walking, diving, dying, being dead and coming back. Update picks
 * the phase from the flags and timers; a living figure goes through MovementLoop, which moves it
 * and passes held keys to HandleKey, where pickups, shots and turns happen. OnCollide either eats
 * a frozen monster or starts the dying phase, which ends in RespawnDecision and, if lives allow,
 * in Respawn on a later update. Scores and lives sit in the level's player records, and an
 * authoritative figure also announces its changes to the event sink.
 */
#include "game/Player.h"

#include "game/Enemy.h"
#include "game/Items.h"
#include "game/Level.h"
#include "util/DebugLog.h"

#include <cmath>

namespace {

// Both tables are indexed by direction, so their order must match the DIR_ values.
const char* const kWalk[4] = {"Player Up", "Player Right", "Player Down", "Player Left"};
const char* const kDive[4] = {"Player Dive Up", "Player Dive Right", "Player Dive Down", "Player Dive Left"};

// The order in which held keys are tested: left, right, up, down.
const int kKeyOrder[4] = {DIR_LEFT, DIR_RIGHT, DIR_UP, DIR_DOWN};

// Directions and key numbers are ordered differently, so one cannot be cast to the other.
EPlayerKey KeyOf(int direction)
{
    switch (direction) {
    case DIR_LEFT: return PLAYER_KEY_LEFT;
    case DIR_RIGHT: return PLAYER_KEY_RIGHT;
    case DIR_UP: return PLAYER_KEY_UP;
    default: return PLAYER_KEY_DOWN;
    }
}

}  // namespace

CPlayer::CPlayer() : CUnit(UNIT_PLAYER, kSpeed)
{
    m_collidable = true;
    m_direction = DIR_UP;
}

void CPlayer::SetDirection(int direction)
{
    // The mask keeps the index within the four animation names.
    m_direction = direction & 3;
    if (m_diveTimer > 0.0f) {
        SetAnimation(kDive[m_direction]);
        AdvanceAnimation(m_diveTimer);
    } else {
        SetAnimation(kWalk[m_direction]);
    }
}

void CPlayer::Dive()
{
    if (m_diveTimer != 0.0f)
        return;
    // The timer must be set before SetDirection, which chooses the dive animation by it. Update
    // makes the figure collidable again when the timer runs out.
    m_diveTimer = kDiveTime;
    m_collidable = false;
    SetDirection(m_direction);
    if (m_level)
        m_level->PlaySound("Player Dive");
}

// Only starts the phase; Update plays it out. Nothing is announced here, so a caller that must
// report the death does so itself.
void CPlayer::StartDying()
{
    m_dying = true;
    m_dyingTimer = 0.0f;
    if (m_level)
        m_level->PlaySound("Player Die");
}

void CPlayer::AddScore(int points)
{
    // The index selects one of four player records; a figure without a valid one scores nothing.
    if (!m_level || m_playerIndex < 0 || m_playerIndex > 3)
        return;
    SPlayerRecord& record = m_level->m_players[m_playerIndex];
    record.score += points;
    if (m_authoritative && m_level->EventSink())
        m_level->EventSink()->PointsAwarded(m_playerIndex, points, record.score);
}

// Update calls this as long as m_needsRespawn is set. The early returns leave the flag alone, so a
// failed search for a free point is tried again on the next update.
void CPlayer::Respawn()
{
    if (m_serverControlled && !m_authoritative)
        return;  // the server decides
    DebugLog("FindRespawn %d (Client %d)", m_playerIndex, m_id);
    int x = -1;
    int y = -1;
    if (!m_level || !m_level->FindRespawnPoint(m_playerIndex, x, y)) {
        DebugLog("NeedRespawn, no respawn point %d", m_playerIndex);
        return;
    }
    // The reset comes after a point was found and before the figure is placed on it.
    if (m_level->m_settings.gameMode == MODE_SINGLE)
        m_level->ResetLevel();
    RespawnAt(x, y, DIR_UP);
    DebugLog("Respawned at %d,%d (%d)", x, y, m_id);
    // Tile 5, 3 is sent as 0x050300.
    if (m_authoritative && m_level->EventSink())
        m_level->EventSink()->PlayerRespawned(*this, (x << 16) + (y << 8));
}

void CPlayer::RespawnAt(int tileX, int tileY, int direction)
{
    m_active = true;
    // Cleared before SetDirection, so the figure comes back with a walking animation and not a
    // diving one.
    m_diveTimer = 0.0f;
    m_collidable = true;
    Place(tileX, tileY);
    SetDirection(direction);
    m_needsRespawn = false;
}

void CPlayer::Update(float dt)
{
    // The phases exclude each other and are tested in this order. A figure placed here starts
    // moving on the next update at the earliest.
    if (m_needsRespawn) {
        Respawn();
        return;
    }
    if (m_dead) {
        m_deadTimer -= dt;
        if (m_deadTimer <= 0.0f) {
            DebugLog("Dead long enough (%d)", m_id);
            m_dead = false;
            m_deadTimer = 0.0f;
            // The time is taken once, when the dead time has run out, not at the moment of the
            // collision.
            if (m_level && m_level->m_settings.gameMode == MODE_LAST_HORN && m_playerIndex >= 0 &&
                m_playerIndex < 4)
                m_level->m_players[m_playerIndex].timeAtDeath = m_level->Elapsed();
            RespawnDecision();
        }
        return;
    }
    AdvanceAnimation(dt);
    if (m_dying) {
        const float before = m_dyingTimer;
        m_dyingTimer += dt;
        if (m_dyingTimer < 1.0f) {
            // For the first second the figure spins, 20 quarter turns a second: at 0.33 s, 6.6 is
            // floored to 6, and 6 % 4 gives direction 2.
            SetDirection(static_cast<int>(std::floor(m_dyingTimer * 20.0f)) % 4);
        } else if (before < 1.0f) {
            // Entered only on the update that crosses the one-second mark, so the animation is
            // started once. The time beyond the mark is played at once to keep it in step.
            SetAnimation("Player Die");
            AdvanceAnimation(m_dyingTimer - 1.0f);
        }
        if (m_dyingTimer >= 1.5f) {
            m_active = false;
            m_dying = false;
            m_dead = true;
            m_deadTimer = kDeadTime;
        }
        return;
    }
    MovementLoop(dt);
    // Stepping off a star can start the dying phase inside MovementLoop; the dive handling must
    // not run after that.
    if (m_dying)
        return;
    if (m_diveTimer > 0.0f) {
        m_diveTimer -= dt;
        if (m_diveTimer <= 0.0f) {
            // Set to exactly zero because Dive and the key check below compare with zero.
            m_diveTimer = 0.0f;
            m_collidable = true;
            SetDirection(m_direction);
        }
    }
    // Only the figure this machine controls reads the dive key; mirrored
    // figures dive when their owner's dive arrives.
    if (m_diveTimer == 0.0f && !m_serverControlled && !m_authoritative && m_level && m_level->Host() &&
        m_level->Host()->WasPlayerKeyPressed(m_keySet, PLAYER_KEY_DIVE)) {
        if (m_level->IsNetworkMirror() && m_level->EventSink()) {
            DebugLog("Send Dive to server %d", m_id);
            // The figure does not dive yet; it keeps walking until the dive comes back.
            m_level->EventSink()->PlayerDiveRequested(m_playerIndex);
        } else {
            Dive();
        }
    }
}

// Spends dt in pieces: what StepTowardsTarget leaves over goes into another pass, and the keys are
// read after each one. A long frame can therefore cross several tiles and still turn at each of
// them.
void CPlayer::MovementLoop(float dt)
{
    if (dt <= 0.0f)
        return;
    const bool readsKeys = !m_serverControlled && !m_authoritative && m_level && m_level->Host();
    float t = dt;
    while (t > 0.0f) {
        if (!IsMoving()) {
            // Standing still uses up the time, but the keys are still read once, so a move can
            // begin here and is carried out from the next update on.
            t = 0.0f;
        } else {
            int dx = 0;
            int dy = 0;
            t = StepTowardsTarget(t, dx, dy);
        }
        // Figures steered from elsewhere only follow the velocity they have.
        if (!readsKeys)
            continue;
        for (int d : kKeyOrder) {
            if (!m_level->Host()->IsPlayerKeyDown(m_keySet, KeyOf(d)))
                continue;
            // False means the figure has begun to die, so the remaining keys and time are dropped.
            if (!HandleKey(d))
                return;
        }
    }
}

// A standing figure may act on the target tile, turn and set off; a moving one can only reverse,
// and a key across its path waits until it stands again. Returns false only for a death on a star.
bool CPlayer::HandleKey(int d)
{
    const int targetX = m_tileX + DirDX(d);
    const int targetY = m_tileY + DirDY(d);
    if (!IsMoving()) {
        // A mirror announces the move and leaves stars, pickups and notes alone; those are handled
        // only in the other branch.
        if (m_level->IsNetworkMirror()) {
            if (m_level->EventSink())
                m_level->EventSink()->UnitMoved(*this, ((m_tileX & 0xFF) << 24) | ((m_tileY & 0xFF) << 16) | (d << 8));
        } else {
            // The star tested is on the tile the figure is leaving, not on the one it wants to
            // enter.
            if (!IsDiving() && (m_level->m_grid.Get(m_tileX, m_tileY).flags & CELL_STAR)) {
                DebugLog("Dying from star");
                StartDying();
                return false;
            }
            // Pickups and notes take effect at the key press, while the figure is still on its old
            // tile and before CanMove is asked.
            PickUp(targetX, targetY);
            SLevelCell& target = m_level->m_grid.Get(targetX, targetY);
            if ((target.flags & CELL_NOTE) && !IsDiving() && m_level->m_grid.Contains(targetX, targetY)) {
                auto note = std::make_unique<CShotNote>();
                note->m_owner = this;
                // The level takes over the note; the returned pointer is used only to set its
                // direction and speed.
                CUnit* shot = m_level->AddUnit(std::move(note), targetX, targetY);
                shot->SetDirection(d);
                shot->m_vx = static_cast<float>(DirDX(d)) * CShotNote::kSpeed;
                shot->m_vy = static_cast<float>(DirDY(d)) * CShotNote::kSpeed;
                AddScore(20);
                // Taking the note off the tile chimes; the shot it becomes
                // whooshes at a pitch of its own.
                m_level->PlaySound("Collect Note");
                m_level->PlaySound("Shoot Note", 100, 0, 10000 + RandomBelow(4000));
                // target refers to the cell in the grid, so this removes the note from the level
                // and it can be shot only once.
                target.flags &= ~static_cast<std::uint32_t>(CELL_NOTE);
            }
        }
        // The figure turns even when the way is blocked.
        if (d != m_direction)
            SetDirection(d);
        if (CanMove(d)) {
            m_vx = static_cast<float>(DirDX(d)) * m_speed;
            m_vy = static_cast<float>(DirDY(d)) * m_speed;
        }
        return true;
    }
    const bool opposite = (d == DIR_LEFT && m_vx > 0.0f) || (d == DIR_RIGHT && m_vx < 0.0f) ||
                          (d == DIR_UP && m_vy > 0.0f) || (d == DIR_DOWN && m_vy < 0.0f);
    if (opposite) {
        SetDirection(d);
        // Walking right from tile 4 to 5, m_tileX is 4. Pressing left makes it 5, and the target
        // one tile to the left is 4 again.
        m_vx = -m_vx;
        m_vy = -m_vy;
        // The tile it was heading for becomes the tile it left, so the next
        // target is the one it came from.
        m_tileX -= DirDX(d);
        m_tileY -= DirDY(d);
        // Sent last, so that the packed move describes the state after the turn.
        if (m_level->IsNetworkMirror() && m_level->EventSink())
            m_level->EventSink()->UnitTurned(*this, PackedMove());
    }
    return true;
}

void CPlayer::PickUp(int tileX, int tileY)
{
    CPickup* life = m_level->ExtraLife();
    if (life && !life->m_removed && life->m_tileX == tileX && life->m_tileY == tileY) {
        if (m_authoritative)
            DebugLog("Player Picking Extra Life");
        life->m_removed = true;
        // The pickup is read again below for its id, so ForgetPickup must not destroy it.
        m_level->ForgetPickup(life);
        if (m_playerIndex >= 0 && m_playerIndex < 4) {
            int& lives = m_level->m_players[m_playerIndex].lives;
            lives += 1;
            if (m_authoritative && m_level->EventSink()) {
                m_level->EventSink()->UnitDied(life->m_id, 1, 0);
                m_level->EventSink()->PlayerLivesChanged(m_playerIndex, lives);
            }
        }
        m_level->PlaySound("Pickup");
    }
    // The wand counts by its tile: monsters freeze and the tile is emptied even when the level has
    // no wand unit.
    if (m_level->m_grid.Contains(tileX, tileY) && m_level->m_grid.Get(tileX, tileY).tile == TILE_WAND) {
        CPickup* wand = m_level->Wand();
        if (m_authoritative) {
            DebugLog("Player Picking Magic Wand");
            if (wand && m_level->EventSink())
                m_level->EventSink()->UnitDied(wand->m_id, 2, 0);
        }
        m_level->FreezeMonsters();
        if (wand) {
            wand->m_removed = true;
            m_level->ForgetPickup(wand);
        }
        m_level->m_grid.Get(tileX, tileY).tile = TILE_EMPTY;
        m_level->PlaySound("Pickup");
    }
}

// The cast is unchecked, so the caller must pass a monster; OnCollide also makes sure that it is
// frozen.
void CPlayer::Eat(CUnit& monster)
{
    auto& enemy = static_cast<CEnemy&>(monster);
    // A monster from a newer freeze starts the bonus again at 200. Further ones double it: 400,
    // 800, 1600.
    if (enemy.m_freezeStamp > m_highestFreezeEaten) {
        m_highestFreezeEaten = enemy.m_freezeStamp;
        m_eatBonus = 200;
    } else {
        m_eatBonus *= 2;
    }
    AddScore(m_eatBonus);
    // Only marked, since its id or position is still needed below.
    monster.m_removed = true;
    m_level->PlaySound("Eat Monster");
    if (m_authoritative) {
        if (m_level->EventSink())
            m_level->EventSink()->UnitDied(monster.m_id, 0, 1);
        // The bonus display is added only where the figure is not authoritative.
        return;
    }
    auto bonus = std::make_unique<CBonusDisplay>();
    CUnit* shown = m_level->AddUnitAsIs(std::move(bonus));
    shown->m_x = monster.m_x;
    shown->m_y = monster.m_y;
    shown->m_tileX = monster.m_tileX;
    shown->m_tileY = monster.m_tileY;
    shown->SetAnimation(BonusAnimationName(m_eatBonus));
}

void CPlayer::OnCollide(CUnit& other)
{
    // A figure already dying ignores further hits, so one death is not counted twice.
    if (m_dead || m_dying || !m_level)
        return;
    if (IsMonsterKind(other.Kind())) {
        auto& enemy = static_cast<CEnemy&>(other);
        // A frozen Guitaro cannot be eaten and kills like a monster that is not frozen.
        if (enemy.IsFrozen() && other.Kind() != UNIT_GUITARO) {
            Eat(other);
            return;
        }
        DebugLog("Dying from monster collission");
    } else if (other.Kind() == UNIT_SONIC_WAVE) {
        DebugLog("Dying from sonic wave");
    } else {
        return;
    }
    StartDying();
    if (m_authoritative && m_level->EventSink())
        m_level->EventSink()->UnitDied(m_id, 0, 0);
}

// Runs once when the dead time ends. It takes the life and sets m_needsRespawn; the return itself
// is left to Respawn on the next update.
void CPlayer::RespawnDecision()
{
    if (m_serverControlled) {
        DebugLog("deny respawn, server bestimmt");
        return;
    }
    // Stops the old movement, so the figure does not walk on after it comes back.
    m_vx = 0.0f;
    m_vy = 0.0f;
    if (!m_level || m_playerIndex < 0 || m_playerIndex > 3)
        return;
    SPlayerRecord& record = m_level->m_players[m_playerIndex];
    IUnitEventSink* sink = m_authoritative ? m_level->EventSink() : nullptr;
    // Takes a life, never below zero, and announces the count before deciding. With 2 lives 1 is
    // left and the figure returns; with 1 none is left and it stays out.
    auto loseLife = [&]() -> bool {
        if (record.lives > 0)
            record.lives -= 1;
        if (sink)
            sink->PlayerLivesChanged(m_playerIndex, record.lives);
        if (record.lives <= 0) {
            DebugLog("No lives, no respawn");
            return false;
        }
        m_needsRespawn = true;
        return true;
    };
    switch (m_level->m_settings.gameMode) {
    case MODE_SINGLE: {
        if (record.lives > 0)
            record.lives -= 1;
        if (record.lives <= 0) {
            DebugLog("Ending game, no more lives");
            return;
        }
        m_needsRespawn = true;
        bool placed = false;
        // Takes the first start tile of player 1, searching column by column; Respawn places the
        // figure again afterwards.
        for (int x = 0; x < m_level->Width() && !placed; ++x)
            for (int y = 0; y < m_level->Height() && !placed; ++y)
                if (m_level->m_grid.Get(x, y).flags & CELL_START_P1) {
                    Place(x, y);
                    SetDirection(DIR_UP);
                    placed = true;
                }
        DebugLog("Single player, auto respawn");
        break;
    }
    case MODE_COOPERATIVE:
        if (!loseLife())
            return;
        break;
    case MODE_DEATHMATCH:
        // With a frag limit, deaths cost no lives and the figure always returns.
        if (m_level->m_settings.fragLimit > 0)
            m_needsRespawn = true;
        else if (!loseLife())
            return;
        break;
    // Other modes, MODE_LAST_HORN among them, do not ask for a respawn here.
    default:
        break;
    }
    DebugLog("need respawn %d (OS %d)", m_needsRespawn ? 1 : 0, m_authoritative ? 1 : 0);
}
