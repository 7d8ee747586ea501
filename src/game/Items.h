#pragma once
// Things a player shoots, collects or is rewarded with: the shot note, the
// extra life and magic wand pickups, and the rising bonus display.

#include "game/Unit.h"

class CPlayer;

// A note shot from its tile; it flies until it leaves the area, killing
// monsters, taking the extra life, clearing stars and destroying the wand.
class CShotNote : public CUnit {
public:
    static constexpr float kSpeed = 500.0f;
    CShotNote();
    void Update(float dt) override;
    void OnCollide(CUnit& other) override;
    void OnLeaveLevel() override;
    void OnAttached() override { SetAnimation("Note"); }
    CPlayer* m_owner = nullptr;

private:
    void AwardOwner(int points);
};

class CPickup : public CUnit {
public:
    static constexpr float kLifetime = 7.0f;
    CPickup();
    void Update(float dt) override;
    void OnLeaveLevel() override;
    // The wand lies on the field as tile 46; its pickup is not drawn.
    bool IsVisible() const override { return m_active && m_extraLife; }
    float m_lifetime = kLifetime;
    bool m_extraLife = false;
};

class CBonusDisplay : public CUnit {
public:
    static constexpr float kLifetime = 7.0f;
    CBonusDisplay();
    void Update(float dt) override;
    // Placing a unit stops it; the display rises from where it is put.
    void OnAttached() override;
    float m_lifetime = kLifetime;
};

// Animation name for an eating bonus ("Bonus1600" for anything above 800).
const char* BonusAnimationName(int bonus);
// Points for shooting a monster of that kind (0 for other kinds).
int MonsterPoints(int kind);
