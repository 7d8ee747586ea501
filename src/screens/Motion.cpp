/*
 * Each Update adds the elapsed time to the stored t_ first and computes the value from the sum, so
 * callers pass a time step, not a position.
 */
#include "screens/Motion.h"

#include <cmath>
#include <numbers>

float CSineEaseOut::Update(float dt)
{
    t_ += dt;
    if (t_ >= duration_)
        return end_;
    if (t_ <= 0.0f)
        return start_;
    return start_ + std::sin(t_ / duration_ * std::numbers::pi_v<float> / 2.0f) * (end_ - start_);
}

float CCosineEaseInOut::Update(float dt)
{
    t_ += dt;
    // A zero duration would never leave the loop.
    if (loop_ && duration_ > 0.0f)
        while (t_ >= duration_)
            t_ -= duration_;
    if (t_ >= duration_)
        return end_;
    if (t_ <= 0.0f)
        return start_;
    // Halfway through, cos(pi / 2) is 0 and the factor 0.5, the midpoint of both values.
    return start_ + (0.5f - std::cos(t_ / duration_ * std::numbers::pi_v<float>) * 0.5f) * (end_ - start_);
}

float CSineWave::Update(float dt)
{
    t_ += dt * speed_;
    return std::sin(t_ * std::numbers::pi_v<float> / 180.0f) * amplitude_ + offset_;
}
