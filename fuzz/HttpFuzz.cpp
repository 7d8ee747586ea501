// Answers of a score server: the HTTP reader as the bytes arrive, then the
// score list and version in the body, merged into a table.
#include "app/GameData.h"
#include "app/Score.h"
#include "FuzzSupport.h"
#include "http/HttpClient.h"
#include "online/OnlineScores.h"
#include "sound/SoundManager.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::QuietLog();
    if (size < 1)
        return 0;
    // The first byte says how the answer arrives: in pieces of 1 to 256 bytes.
    const size_t piece = size_t(data[0]) + 1;
    CHttpResponseReader reader(64 * 1024);
    for (size_t at = 1; at < size; at += piece)
        if (reader.Feed(reinterpret_cast<const char*>(data) + at, std::min(piece, size - at)) !=
            CHttpResponseReader::Status::More)
            break;
    reader.Finish();
    const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    const online::SScoreAnswer answer = online::ReadScoreAnswer(body);
    CScore table(10, 0, true);
    online::MergeScores(table, answer.entries);
    online::DecodeScoreName(body);
    return 0;
}

// The online code finds the score server in the game's data. The answers read
// here never ask for it, but the link needs the lookup that the application's
// context gives in the game.
CGameData& GameData()
{
    static CSoundManager sound;
    static CGameData gameData(sound);
    return gameData;
}
