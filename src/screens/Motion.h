#pragma once
// Eased values over time for the title screen: a start and an end value, the
// time spent, the duration (or speed) and whether the motion loops.

class CMotion {
public:
    CMotion(float start, float end, float duration, bool loop = false)
        : start_(start), end_(end), duration_(duration), loop_(loop)
    {
    }
    virtual ~CMotion() = default;

    virtual float Update(float dt) = 0;
    void Reset() { t_ = 0.0f; }
    bool IsDone() const { return t_ >= duration_; }
    float Time() const { return t_; }

protected:
    float start_, end_, duration_;
    bool loop_;
    float t_ = 0.0f;
};

// Fast at first, settling at the end value.
class CSineEaseOut : public CMotion {
public:
    using CMotion::CMotion;
    float Update(float dt) override;
};

// Slow at both ends; a looping one starts over after every duration.
class CCosineEaseInOut : public CMotion {
public:
    using CMotion::CMotion;
    float Update(float dt) override;
};

// sin(t) * amplitude + offset, t in degrees growing by speed per second.
class CSineWave {
public:
    CSineWave(float amplitude, float offset, float speed) : amplitude_(amplitude), offset_(offset), speed_(speed) {}
    float Update(float dt);

private:
    float amplitude_, offset_, speed_;
    float t_ = 0.0f;
};
