#include "game/Random.h"

void CRandom::Seed(std::uint32_t seed)
{
    // Seed 0 would give a state of zeros only.
    std::int32_t word = seed == 0 ? 1 : static_cast<std::int32_t>(seed);
    m_state[0] = static_cast<std::uint32_t>(word);
    for (int i = 1; i < 31; ++i) {
        // 16807 * word mod (2^31 - 1) without overflow (Schrage), on the
        // signed word as the original does, so seeds above 2^31 match too.
        const std::int32_t hi = word / 127773;
        const std::int32_t lo = word % 127773;
        word = 16807 * lo - 2836 * hi;
        if (word < 0)
            word += 2147483647;
        m_state[i] = static_cast<std::uint32_t>(word);
    }
    m_front = 3;
    m_rear = 0;
    // The first numbers still show the linear seeding; they are thrown away.
    for (int i = 0; i < 310; ++i)
        Next();
}

std::uint32_t CRandom::Next()
{
    m_state[m_front] += m_state[m_rear];
    const std::uint32_t result = m_state[m_front] >> 1;
    m_front = m_front == 30 ? 0 : m_front + 1;
    m_rear = m_rear == 30 ? 0 : m_rear + 1;
    return result;
}

CRandom& RulesRandom()
{
    thread_local CRandom random;
    return random;
}

void SeedRandom(std::uint32_t seed) { RulesRandom().Seed(seed); }
