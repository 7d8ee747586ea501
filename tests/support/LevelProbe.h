#pragma once
// A running level's bookkeeping, set up directly by the rules' suites as a
// level in the middle of a game would have it (notes left, monsters out,
// pickups given, the level's clock). The game itself changes it only through
// the level's own operations.

#include "game/Level.h"

struct SLevelProbe {
    explicit SLevelProbe(CLevel& level)
        : elapsed(level.m_elapsed), notesInPlay(level.m_notesInPlay), freeEntrances(level.m_freeEntrances),
          monstersAlive(level.m_monstersAlive), maxMonsters(level.m_maxMonsters),
          extraLifeGiven(level.m_extraLifeGiven), wandsGiven(level.m_wandsGiven), ending(level.m_ending)
    {
    }
    float& elapsed;
    int& notesInPlay;
    int& freeEntrances;
    int& monstersAlive;
    int& maxMonsters;
    bool& extraLifeGiven;
    int& wandsGiven;
    bool& ending;
};
