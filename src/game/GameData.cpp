#include "game/GameData.h"

CGameData& CGameData::Instance()
{
    static CGameData data;
    return data;
}

CGameData::CGameData() = default;
CGameData::~CGameData() = default;
