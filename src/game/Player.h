#pragma once
// The player figure: walks the tracks under the keys of its key set, shoots
// the notes lying next to it, picks up extra lives and magic wands, dives to be
// untouchable for a second, dies on monsters, sonic waves, stars and shots of
// other players, and comes back as the game mode allows.

#include "game/Unit.h"

class CPlayer : public CUnit {
public:
    static constexpr float kSpeed = 120.0f;
    static constexpr float kDiveTime = 1.0f;
    static constexpr float kDeadTime = 3.0f;

    CPlayer();

    void Update(float dt) override;
    void OnCollide(CUnit& other) override;
    void SetDirection(int direction) override;
    void OnAttached() override { SetDirection(m_direction); }

    void Dive();
    void RespawnDecision();
    // Takes the extra life or the magic wand lying on that tile. The network
    // game's server calls it for figures that move by their owners' messages.
    void PickUp(int tileX, int tileY);
    // Starts the dying sequence (spinning, then the die animation).
    void StartDying();
    // Brings the figure back on that tile, facing `direction`: what every
    // respawn does, whether this level chose the place or a server did.
    void RespawnAt(int tileX, int tileY, int direction);

    bool IsDiving() const { return m_diveTimer > 0.0f; }
    bool IsDying() const { return m_dying; }
    bool IsDead() const { return m_dead; }
    // Active and neither dying nor dead.
    bool IsAlive() const { return m_active && !m_dying && !m_dead; }

    int m_keySet = 0;
    int m_playerIndex = -1;
    float m_diveTimer = 0.0f;
    bool m_dying = false;
    float m_dyingTimer = 0.0f;
    bool m_dead = false;
    float m_deadTimer = 0.0f;
    bool m_needsRespawn = false;
    int m_highestFreezeEaten = 0;
    int m_eatBonus = 200;

private:
    void Respawn();
    void MovementLoop(float dt);
    // Handles a held key for direction d; returns false when the figure died.
    bool HandleKey(int d);
    void Eat(CUnit& monster);
    void AddScore(int points);
};
