#pragma once
// The rules' random numbers. The rules draw from a generator of their own,
// one per thread, instead of the C library's shared one: a replay must meet
// exactly the numbers the recorded game met, and the shared generator is also
// drawn from by libraries beside the game (the synthesiser does, on its own
// thread) and by other replays that a score server re-plays at the same time.
//
// The sequence is the additive feedback generator of the C library the game
// was first built on (31 words, taps 3 and 31), so a seed gives the numbers
// it always gave: seeded runs and the tests written against them play out as
// before.

#include <cstdint>

class CRandom {
public:
    explicit CRandom(std::uint32_t seed = 1) { Seed(seed); }
    void Seed(std::uint32_t seed);
    // 0 .. 2^31 - 1.
    std::uint32_t Next();

private:
    std::uint32_t m_state[31] = {};
    int m_front = 3;
    int m_rear = 0;
};

// The calling thread's generator of the rules.
CRandom& RulesRandom();
// Seeds the calling thread's generator.
void SeedRandom(std::uint32_t seed);
