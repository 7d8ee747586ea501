#pragma once
// The six monster kinds. They emerge from the enemy entrances, walk the
// tracks (Pianha flies over everything), chase the players now and then and
// leave things behind. A magic wand freezes them; shot notes kill them.

#include "game/Unit.h"

#include <vector>

class CEnemy : public CUnit {
public:
    static constexpr float kEmergeTime = 5.0f;
    static constexpr float kFreezeTime = 5.0f;
    static constexpr float kDyingTime = 1.5f;

    CEnemy(int kind, float speed);

    void Update(float dt) override;
    void SetDirection(int direction) override;
    void OnLeaveLevel() override;
    void OnAttached() override;

    // Hit by a shot note: spins (not a Trien) and is removed after 1.5 s.
    void StartDying();
    void Freeze(int stamp);
    // Points for shooting it.
    int Points() const;

    bool IsEmerging() const { return m_emergeTimer > 0.0f; }
    // Ends the rise from the entrance: frees it and sets off (a monster the
    // server steers waits for the server's move instead).
    void Emerge();
    bool IsFrozen() const { return m_frozen; }
    bool IsDying() const { return m_dying; }

    float m_emergeTimer = kEmergeTime;
    bool m_dying = false;
    float m_dyingTimer = 0.0f;
    bool m_frozen = false;
    float m_freezeTimer = 0.0f;
    int m_freezeStamp = 0;

protected:
    // Animation names per direction (up, right, down, left).
    virtual const char* AnimationName(int direction) const = 0;
    // The chase rule shared by most kinds over the given options.
    void Chase(const std::vector<int>& options);
    // Directions the own tile connects to, in the given order.
    std::vector<int> ConnectedOf(const std::vector<int>& order) const;
    void MoveRandomly(const std::vector<int>& options);

private:
    SAnimState m_saved;
    bool m_savedValid = false;
};

class CZadize : public CEnemy {
public:
    static constexpr float kTurnAge = 120.0f;
    CZadize();
    void Update(float dt) override;
    void ChooseDirection(int dx, int dy) override;
    float m_age = 0.0f;
    bool m_turning = false;

protected:
    const char* AnimationName(int direction) const override;
};

class CGuitaro : public CEnemy {
public:
    CGuitaro();
    void ChooseDirection(int dx, int dy) override;

protected:
    const char* AnimationName(int direction) const override;
};

class CMadPhone : public CEnemy {
public:
    CMadPhone();
    void ChooseDirection(int dx, int dy) override;
    // True when (px, py) lies in the 90 degree sector around the facing direction.
    bool InSector(float px, float py) const;

protected:
    const char* AnimationName(int direction) const override;
};

class CTrien : public CEnemy {
public:
    CTrien();
    void ChooseDirection(int dx, int dy) override;

protected:
    const char* AnimationName(int direction) const override;
};

class CCymBomb : public CEnemy {
public:
    CCymBomb();
    void ChooseDirection(int dx, int dy) override;

protected:
    const char* AnimationName(int direction) const override;
};

class CPianha : public CEnemy {
public:
    CPianha();
    bool CanMove(int direction) const override;
    void ChooseDirection(int dx, int dy) override;

protected:
    const char* AnimationName(int direction) const override;

private:
    void MoveAnywhere();
};

// Fired by a MadPhone: flies straight and kills players it touches.
class CSonicWave : public CUnit {
public:
    static constexpr float kSpeed = 130.0f;
    CSonicWave();
    void Update(float dt) override;
    void OnAttached() override { SetAnimation("Sonic Wave"); }
};

std::unique_ptr<CEnemy> CreateMonster(int kind);
