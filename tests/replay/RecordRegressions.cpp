// replay_record DATA_HOME OUT_DIR: plays the regression games (see
// RegressionGames.h) on the level files of DATA_HOME (the build folder) and
// writes their replays to OUT_DIR, then prints each one's end in the form of
// the expectation table of RegressionTest.cpp. Run it only on purpose: when a
// change of the rules makes the recorded games end differently, re-record,
// paste the table and say in the commit why the games changed.

#include "RegressionGames.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: replay_record DATA_HOME OUT_DIR\n");
        return 2;
    }
    const std::string home = argv[1];
    const std::string out = argv[2];
    const ReplayPathResolver resolve = DataPathsBelow(home);
    for (const SRegressionGame& regression : RegressionGames()) {
        const SReplay replay = PlayBotGame(regression.game, resolve);
        const std::string path = out + "/" + regression.file;
        if (!SaveReplay(path, replay)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        const SReplayResult& r = replay.result;
        std::printf("    {\"%s\", EReplayEnd::%s, %d, {", regression.file,
                    r.end == EReplayEnd::GameOver    ? "GameOver"
                    : r.end == EReplayEnd::MatchOver ? "MatchOver"
                    : r.end == EReplayEnd::NoLevel   ? "NoLevel"
                                                     : "Quit",
                    r.level);
        for (std::size_t i = 0; i < r.players.size(); ++i)
            std::printf("%s{%d, %d, %d}", i ? ", " : "", r.players[i].score, r.players[i].lives, r.players[i].frags);
        std::printf("}, 0x%016llxull},  // %u s, %zu bytes\n", static_cast<unsigned long long>(r.stateHash),
                    replay.durationMs / 1000, EncodeReplay(replay).size());
    }
    return 0;
}
