/*
 * Runs the monsters and the sonic wave. CEnemy::Update handles one state per call, in the order
 * dying, frozen, emerging, walking, and the earlier state holds up the later ones. Where a walking
 * monster goes next is up to its kind's ChooseDirection, which mostly lists the open directions
 * with ConnectedOf and hands them to Chase. Entrances and monster counts belong to the level, so a
 * monster reports to it when it emerges and when it leaves. Units are removed by setting
 * m_removed, not by deleting them here.
 */
#include "game/Enemy.h"

#include "game/Items.h"
#include "game/Level.h"
#include "game/Player.h"
#include "util/DebugLog.h"

#include <cmath>

namespace {

// Direction of a finished movement, -1 when it stood still.
int DirectionOf(int dx, int dy)
{
    // The horizontal part wins when both are set: (-1, 1) counts as left.
    if (dx < 0) return DIR_LEFT;
    if (dx > 0) return DIR_RIGHT;
    if (dy < 0) return DIR_UP;
    if (dy > 0) return DIR_DOWN;
    return -1;
}

}  // namespace

// --- CEnemy ---

CEnemy::CEnemy(int kind, float speed) : CUnit(kind, speed)
{
    m_active = true;
    m_collidable = true;
    m_direction = DIR_UP;
}

// The first animation is chosen here and not in the constructor, because AnimationName is pure
// virtual and the kind's own version cannot be reached while CEnemy is being built.
void CEnemy::OnAttached()
{
    if (IsEmerging())
        SetAnimation("Spawn");
    else
        SetDirection(m_direction);
}

void CEnemy::SetDirection(int direction)
{
    // The mask keeps the direction within 0 to 3, the range of the four-entry name tables; 4
    // becomes 0 and -1 becomes 3.
    m_direction = direction & 3;
    SetAnimation(AnimationName(m_direction));
}

void CEnemy::OnLeaveLevel()
{
    if (!m_level)
        return;
    // Given back for every monster that leaves a level, whatever the reason, so whoever adds one
    // has to count it in with MonsterCame or its like.
    m_level->MonsterLeft(m_kind);
    // A monster that leaves while still on its entrance gives the entrance
    // back, or no monster could ever come out of it again.
    if (IsEmerging() && m_level->m_grid.Contains(m_tileX, m_tileY)) {
        SLevelCell& cell = m_level->m_grid.Get(m_tileX, m_tileY);
        if (cell.tile == TILE_ENTRANCE && (cell.flags & CELL_ENTRANCE_BUSY)) {
            cell.flags &= ~static_cast<std::uint32_t>(CELL_ENTRANCE_BUSY);
            m_level->EntranceFreed();
        }
    }
}

int CEnemy::Points() const { return MonsterPoints(m_kind); }

void CEnemy::StartDying()
{
    m_dying = true;
    m_dyingTimer = 0.0f;
    m_collidable = false;
}

// Freezing again restarts the full time and takes the new stamp, but leaves m_saved alone; saving
// a second time would store the "Frozen" animation as the monster's own. A Guitaro or a monster
// still emerging keeps its animation, so nothing is saved for it.
void CEnemy::Freeze(int stamp)
{
    if (m_kind != UNIT_GUITARO && !IsEmerging() && !m_savedValid) {
        m_saved = m_anim;
        m_savedValid = true;
        SetAnimation("Frozen");
    }
    m_frozen = true;
    m_freezeTimer = kFreezeTime;
    m_freezeStamp = stamp;
}

void CEnemy::Update(float dt)
{
    // Checked before the frozen state, so a frozen monster that is shot starts dying at once
    // instead of waiting for the thaw.
    if (m_dying) {
        m_dyingTimer += dt;
        if (m_kind != UNIT_TRIEN) {
            // Twenty steps a second, a full turn every 0.2 s: at 0.33 s the product is 6.6, the
            // step 6 and the direction 2.
            const int spin = static_cast<int>(std::floor(m_dyingTimer * 20.0f)) % 4;
            if (spin != m_direction)
                SetDirection(spin);
        }
        if (m_dyingTimer >= kDyingTime)
            m_removed = true;
        return;
    }
    if (m_frozen) {
        // A Guitaro has no frozen animation, so its own one is simply held still.
        if (m_kind != UNIT_GUITARO)
            AdvanceAnimation(dt);
        m_freezeTimer -= dt;
        // The last two seconds blink in half-second rounds, own animation for one half and frozen
        // for the other. With 1.3 s left the remainder is 0.3, which shows the frozen one; with
        // 1.1 s left it is 0.1, which shows the monster's own.
        if (m_savedValid && m_freezeTimer <= 2.0f && m_freezeTimer > 0.0f) {
            // Blinking: the own animation and the frozen one take turns.
            if (std::fmod(m_freezeTimer, 0.5f) < 0.25f) {
                // Copied back only when another animation is showing, since a copy on each update
                // would undo the progress AdvanceAnimation has just made.
                if (m_anim.animation != m_saved.animation || m_level == nullptr || m_level->Host() == nullptr)
                    m_anim = m_saved;
            } else {
                CAnimation* frozen = m_level ? m_level->FindAnimation("Frozen") : nullptr;
                if (m_anim.animation != frozen || frozen == nullptr)
                    SetAnimation("Frozen");
            }
        }
        if (m_freezeTimer <= 0.0f) {
            m_frozen = false;
            m_freezeTimer = 0.0f;
            // The walking animation is set anew from m_direction; m_saved serves only the
            // blinking. A monster frozen while emerging has nothing saved and goes on with its
            // entrance animation.
            if (m_savedValid) {
                m_savedValid = false;
                SetDirection(m_direction);
            }
        }
        // Leaving here also holds m_emergeTimer, so time spent frozen is added to the time on the
        // entrance.
        return;
    }
    AdvanceAnimation(dt);
    if (IsEmerging()) {
        m_emergeTimer -= dt;
        if (m_emergeTimer <= 0.0f) {
            m_emergeTimer = 0.0f;
            Emerge();
        }
        return;
    }
    MoveOnTracks(dt);
}

void CEnemy::Emerge()
{
    if (!m_level)
        return;
    SLevelCell& cell = m_level->m_grid.Get(m_tileX, m_tileY);
    if (m_level->m_grid.Contains(m_tileX, m_tileY))
        cell.flags &= ~static_cast<std::uint32_t>(CELL_ENTRANCE_BUSY);
    m_level->EntranceFreed();
    // A monster the server steers leaves in the direction of the server's
    // move, not in one of its own.
    if (m_serverControlled)
        return;
    // The neighbouring tiles are looked at directly, where ConnectedOf would ask CanMove from the
    // tile the monster stands on.
    std::vector<int> candidates;
    for (int d : {DIR_LEFT, DIR_RIGHT, DIR_UP, DIR_DOWN})
        if (TileIsTrack(m_level->m_grid.Get(m_tileX + DirDX(d), m_tileY + DirDY(d)).tile))
            candidates.push_back(d);
    // With no track beside the entrance the monster could never set off, so it is taken out of the
    // level.
    if (candidates.empty()) {
        DebugLog("CEnemy::Update Unit removed, couldn't move");
        m_removed = true;
        return;
    }
    // Replaces the "Spawn" animation by the walking one before the move begins.
    SetDirection(m_direction);
    StartMove(candidates[static_cast<std::size_t>(RandomBelow(static_cast<int>(candidates.size())))], true);
}

// Keeps the order of the list it is given, which matters to Chase, where a later direction wins a
// tie.
std::vector<int> CEnemy::ConnectedOf(const std::vector<int>& order) const
{
    std::vector<int> options;
    for (int d : order)
        if (CanMove(d))
            options.push_back(d);
    return options;
}

void CEnemy::MoveRandomly(const std::vector<int>& options)
{
    if (!options.empty())
        StartMove(options[static_cast<std::size_t>(RandomBelow(static_cast<int>(options.size())))], false);
}

// Without players the choice is random. Otherwise three times in ten the monster heads for a
// randomly picked player, and the rest of the time it goes straight on while it can, turning at
// random when blocked.
void CEnemy::Chase(const std::vector<int>& options)
{
    std::vector<CUnit*> players = m_level->CollectUnits(UNIT_PLAYER);
    if (players.empty()) {
        MoveRandomly(options);
        return;
    }
    if (RandomBelow(10) < 3) {
        const CUnit* target = players[static_cast<std::size_t>(RandomBelow(static_cast<int>(players.size())))];
        if (options.empty())
            return;
        int best = options.front();
        // Starting at -1 lets a direction with no gain be taken too. The gain is the distance to
        // the player along that direction: for a player 80 to the right and 30 up, right scores
        // 80, up 30, and left and down 0. If nothing gains, the last option is used.
        int bestGain = -1;
        for (int d : options) {
            int gain = 0;
            switch (d) {
            case DIR_UP: gain = target->m_y < m_y ? static_cast<int>(m_y - target->m_y) : 0; break;
            case DIR_RIGHT: gain = target->m_x > m_x ? static_cast<int>(target->m_x - m_x) : 0; break;
            case DIR_DOWN: gain = target->m_y > m_y ? static_cast<int>(target->m_y - m_y) : 0; break;
            case DIR_LEFT: gain = target->m_x < m_x ? static_cast<int>(m_x - target->m_x) : 0; break;
            }
            if (gain >= bestGain) {
                best = d;
                bestGain = gain;
            }
        }
        StartMove(best, false);
        return;
    }
    if (CanMove(m_direction))
        StartMove(m_direction, false);
    else
        MoveRandomly(options);
}

// --- kinds ---

CZadize::CZadize() : CEnemy(UNIT_ZADIZE, 90.0f) {}

const char* CZadize::AnimationName(int direction) const
{
    static const char* const names[4] = {"Zadize Up", "Zadize Right", "Zadize Down", "Zadize Left"};
    return names[direction & 3];
}

void CZadize::Update(float dt)
{
    // The age also grows while the monster is emerging or frozen. Reaching the limit only sets the
    // flag; the change itself waits for the next ChooseDirection.
    m_age += dt;
    if (m_age >= kTurnAge && m_level && m_level->LevelNumber() > 3)
        m_turning = true;
    CEnemy::Update(dt);
}

void CZadize::ChooseDirection(int dx, int dy)
{
    if (m_turning) {
        std::unique_ptr<CEnemy> guitaro = CreateMonster(UNIT_GUITARO);
        // The new monster is already out on the tracks. With the default timer it would stand for
        // five seconds and then report an entrance as freed.
        guitaro->m_emergeTimer = 0.0f;
        guitaro->m_x = m_x;
        guitaro->m_y = m_y;
        guitaro->m_tileX = m_tileX;
        guitaro->m_tileY = m_tileY;
        guitaro->m_vx = m_vx;
        guitaro->m_vy = m_vy;
        guitaro->m_direction = m_direction;
        guitaro->m_authoritative = m_authoritative;
        // The Guitaro takes the Zadize's place in the counts the Zadize gives
        // back when it is deleted.
        m_level->MonsterCame(UNIT_GUITARO);
        // Ownership passes to the level here, so the event below has to use the returned pointer.
        CUnit* born = m_level->AddUnitAsIs(std::move(guitaro));
        m_removed = true;
        if (m_authoritative && m_level->EventSink()) {
            m_level->EventSink()->UnitDied(m_id, 0, 1);
            m_level->EventSink()->UnitSpawned(*born);
        }
        return;
    }
    std::vector<int> order;
    switch (DirectionOf(dx, dy)) {
    case DIR_LEFT: order = {DIR_LEFT, DIR_UP, DIR_RIGHT, DIR_DOWN}; break;
    case DIR_RIGHT: order = {DIR_RIGHT, DIR_LEFT, DIR_UP, DIR_DOWN}; break;
    case DIR_UP: order = {DIR_UP, DIR_LEFT, DIR_RIGHT, DIR_DOWN}; break;
    case DIR_DOWN: order = {DIR_DOWN, DIR_LEFT, DIR_RIGHT, DIR_UP}; break;
    // Standing still leaves the order empty, so Chase can then only carry on in m_direction.
    default: break;
    }
    Chase(ConnectedOf(order));
}

CGuitaro::CGuitaro() : CEnemy(UNIT_GUITARO, 140.0f) {}

const char* CGuitaro::AnimationName(int direction) const
{
    static const char* const names[4] = {"Guitaro Up", "Guitaro Right", "Guitaro Down", "Guitaro Left"};
    return names[direction & 3];
}

void CGuitaro::ChooseDirection(int, int) { Chase(ConnectedOf({DIR_LEFT, DIR_UP, DIR_RIGHT, DIR_DOWN})); }

CMadPhone::CMadPhone() : CEnemy(UNIT_MADPHONE, 110.0f) {}

const char* CMadPhone::AnimationName(int direction) const
{
    static const char* const names[4] = {"MadPhone Up", "MadPhone Right", "MadPhone Down", "MadPhone Left"};
    return names[direction & 3];
}

bool CMadPhone::InSector(float px, float py) const
{
    // Screen y grows downwards, so "down" is at +90 degrees.
    double angle = std::atan2(static_cast<double>(py - m_y), static_cast<double>(px - m_x)) * 180.0 / M_PI;
    // Moves the angles into -45 to 315, so that no sector is split. Straight up is -90, becomes
    // 270 and falls into the up sector, 225 to 315. The lower bound belongs to a sector and the
    // upper one does not, so a diagonal lies in just one.
    if (angle < -45.0)
        angle += 360.0;
    double low = 0.0;
    switch (m_direction) {
    case DIR_RIGHT: low = -45.0; break;
    case DIR_DOWN: low = 45.0; break;
    case DIR_LEFT: low = 135.0; break;
    default: low = 225.0; break;
    }
    return angle >= low && angle < low + 90.0;
}

void CMadPhone::ChooseDirection(int, int)
{
    // One decision in three looks for a target, and the first player in the facing sector draws a
    // single wave. The monster still picks its own move afterwards.
    if (RandomBelow(3) == 0) {
        for (CUnit* player : m_level->CollectUnits(UNIT_PLAYER)) {
            if (!InSector(player->m_x, player->m_y))
                continue;
            auto wave = std::make_unique<CSonicWave>();
            wave->m_x = m_x;
            wave->m_y = m_y;
            wave->m_tileX = m_tileX;
            wave->m_tileY = m_tileY;
            wave->m_authoritative = m_authoritative;
            CUnit* fired = m_level->AddUnitAsIs(std::move(wave));
            if (m_authoritative && m_level->EventSink())
                m_level->EventSink()->UnitSpawned(*fired);
            // The wave gets its direction only now, after it has joined the level and its spawn
            // has been reported.
            fired->StartMove(m_direction, true);
            break;
        }
    }
    Chase(ConnectedOf({DIR_LEFT, DIR_UP, DIR_RIGHT, DIR_DOWN}));
}

CTrien::CTrien() : CEnemy(UNIT_TRIEN, 120.0f) {}

const char* CTrien::AnimationName(int) const { return "Trien"; }

void CTrien::ChooseDirection(int, int)
{
    // Numbers 980 to 999 pass, 20 in 1000, and the star is put down only where there is neither a
    // note nor a star.
    if (RandomBelow(1000) > 979) {
        const SLevelCell& cell = m_level->m_grid.Get(m_tileX, m_tileY);
        if (!(cell.flags & (CELL_NOTE | CELL_STAR)))
            m_level->PutStar(m_tileX, m_tileY);
    }
    Chase(ConnectedOf({DIR_LEFT, DIR_UP, DIR_RIGHT, DIR_DOWN}));
}

CCymBomb::CCymBomb() : CEnemy(UNIT_CYMBOMB, 60.0f) {}

const char* CCymBomb::AnimationName(int direction) const
{
    static const char* const names[4] = {"CymBomb Up", "CymBomb Right", "CymBomb Down", "CymBomb Left"};
    return names[direction & 3];
}

void CCymBomb::ChooseDirection(int dx, int dy)
{
    // A chance of one in three. Contains is needed because Get hands out a default cell outside
    // the grid, which could look free.
    if (RandomBelow(3000) >= 2000 && m_level->m_grid.Contains(m_tileX, m_tileY)) {
        const SLevelCell& cell = m_level->m_grid.Get(m_tileX, m_tileY);
        if (!(cell.flags & (CELL_NOTE | CELL_STAR))) {
            m_level->PutNote(m_tileX, m_tileY);
            // The dropped note has to be counted as well, to keep the level's number of notes in
            // play in step with the grid.
            m_level->ChangeNotesInPlay(1);
        }
    }
    const int moving = DirectionOf(dx, dy);
    if (moving < 0)
        return;
    // Goes straight on as long as it can and never looks for players; only a blocked way makes it
    // turn, and turning back is among the choices.
    if (CanMove(moving)) {
        StartMove(moving, false);
        return;
    }
    std::vector<int> others;
    switch (moving) {
    case DIR_LEFT: others = ConnectedOf({DIR_UP, DIR_RIGHT, DIR_DOWN}); break;
    case DIR_RIGHT: others = ConnectedOf({DIR_LEFT, DIR_UP, DIR_DOWN}); break;
    case DIR_UP: others = ConnectedOf({DIR_LEFT, DIR_RIGHT, DIR_DOWN}); break;
    // Only down is left here, as standing still has returned above.
    default: others = ConnectedOf({DIR_LEFT, DIR_RIGHT, DIR_UP}); break;
    }
    MoveRandomly(others);
}

CPianha::CPianha() : CEnemy(UNIT_PIANHA, 140.0f) {}

const char* CPianha::AnimationName(int direction) const
{
    static const char* const names[4] = {"Pianha Up", "Pianha Right", "Pianha Down", "Pianha Left"};
    return names[direction & 3];
}

// Asks only for the level's edges and not for tracks, which lets this kind cross everything. In a
// level 16 wide, column 15 cannot go right.
bool CPianha::CanMove(int direction) const
{
    if (!m_level)
        return false;
    switch (direction) {
    case DIR_UP: return m_tileY > 0;
    case DIR_RIGHT: return m_tileX < m_level->Width() - 1;
    case DIR_DOWN: return m_tileY < m_level->Height() - 1;
    case DIR_LEFT: return m_tileX > 0;
    default: return false;
    }
}

void CPianha::MoveAnywhere()
{
    // Random directions until one starts; a Pianha boxed in on every side
    // stays where it is instead of trying for ever.
    if (ConnectedOf({DIR_UP, DIR_RIGHT, DIR_DOWN, DIR_LEFT}).empty())
        return;
    for (int tries = 0; tries < 64; ++tries)
        if (StartMove(RandomBelow(4), false))
            return;
}

void CPianha::ChooseDirection(int, int)
{
    std::vector<CUnit*> players = m_level->CollectUnits(UNIT_PLAYER);
    if (players.empty() || RandomBelow(10) >= 3) {
        MoveAnywhere();
        return;
    }
    const CUnit* target = players[static_cast<std::size_t>(RandomBelow(static_cast<int>(players.size())))];
    // Horizontal distance is tried before vertical: a player 50 to the right and 200 up gives
    // right. Within 40 on both axes no direction is set and the move is random.
    int d = -1;
    if (target->m_x < m_x - 40.0f)
        d = DIR_LEFT;
    else if (target->m_x > m_x + 40.0f)
        d = DIR_RIGHT;
    else if (target->m_y > m_y + 40.0f)
        d = DIR_DOWN;
    else if (target->m_y < m_y - 40.0f)
        d = DIR_UP;
    // The way towards the player is taken when it is open; a move that cannot
    // start now would not start on a retry either.
    if (d >= 0 && StartMove(d, false))
        return;
    MoveAnywhere();
}

// --- sonic wave ---

CSonicWave::CSonicWave() : CUnit(UNIT_SONIC_WAVE, kSpeed) { m_collidable = true; }

// Flies on with the velocity it has, without asking the tracks, so leaving this area is what ends
// a wave that meets nothing.
void CSonicWave::Update(float dt)
{
    m_x += m_vx * dt;
    m_y += m_vy * dt;
    AdvanceAnimation(dt);
    if (m_x < -100.0f || m_x >= 740.0f || m_y < -100.0f || m_y >= 580.0f)
        m_removed = true;
}

// Returns null for any other kind, the sonic wave included, so the caller has to check. The new
// monster starts with its full emerge time.
std::unique_ptr<CEnemy> CreateMonster(int kind)
{
    switch (kind) {
    case UNIT_ZADIZE: return std::make_unique<CZadize>();
    case UNIT_GUITARO: return std::make_unique<CGuitaro>();
    case UNIT_MADPHONE: return std::make_unique<CMadPhone>();
    case UNIT_TRIEN: return std::make_unique<CTrien>();
    case UNIT_CYMBOMB: return std::make_unique<CCymBomb>();
    case UNIT_PIANHA: return std::make_unique<CPianha>();
    default: return nullptr;
    }
}
