#pragma once
// What the online check sends to the score server and how it reads the
// answers: the server's address, the name encoding of both directions, the
// two request URLs, the answer lines and the merge of the server's list into
// the local table.

#include "protocol/ScoreWire.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CScore;

namespace online {

// Where the score server is named ("host" or "host:port"): the console
// variable, else the environment, else the configuration file. None is set
// at first, so the game calls nowhere unless the player chose a server.
constexpr const char* kScoreServerVariable = "scoreserver";
constexpr const char* kScoreServerEnvironment = "BRASSY_SCORE_SERVER";

// Versions from this number on are newer than this program.
constexpr int kFirstNewerVersion = 3;
// The log shows at most this much of an answer.
constexpr size_t kMaxDumpBytes = 4096;

// A host name or address with an optional port.
bool IsServerAddress(const std::string& text);
// The console variable, else the environment, else the configuration; ""
// when none names one. A value that is no server address is logged and
// passed over.
std::string ScoreServer();
// The player's choice from the online screen: kept in the configuration and
// in the console variable, so it wins over the environment from now on.
void SetScoreServer(const std::string& server);

// The upload of the table's first ten entries, names encoded or as they are
// (for the log).
std::string ScoreUploadUrl(const std::string& server, const CScore& table, bool encoded = true);
std::string VersionUrl(const std::string& server);
// The request of our own beside the upload: the replay of the table entry
// (name, score) goes as the body of a POST to it, and the server marks the
// score verified when the replay, played again, reaches it.
std::string ReplayUploadUrl(const std::string& server, const std::string& name, int32_t score);

// A replay to send with its table entry.
struct SReplayUpload {
    std::string name;
    int32_t score = 0;
    std::string file;
    std::string bytes;
};
// The replays of the table's entries that this player played: the best
// games kept in the player's replay folder whose player and final score are
// those of an entry, in the table's order.
std::vector<SReplayUpload> ReplaysToUpload(const CScore& table);
// The player entered a name for a high score: the best game that made it
// (the newest kept with that final score) carries the name from now on, so
// that the server can tell whose game it is.
bool NameBestReplay(const std::string& name, int32_t score);

// The answer's lines, each ended by <br> in any letter case; what follows the
// last tag is no line.
std::vector<std::string> SplitAnswerLines(const std::string& body);

// A decimal number at the start (after spaces, with an optional sign),
// held at the 32-bit limits; 0 when there is none.
int32_t LeadingInt(const std::string& text);

struct SScoreAnswer {
    std::vector<std::pair<std::string, int32_t>> entries;  // (name, score) in answer order
    bool hasVersion = false;
    int32_t version = 0;
};
// Walks the lines, logging the version and the entry counts as it goes.
// Names are decoded, stripped of control characters and cut to
// kMaxNameLength.
SScoreAnswer ReadScoreAnswer(const std::string& body);

// Adds the server's entries that the table does not hold yet (same name and
// score); each takes its place by score. Returns how many went in.
int MergeScores(CScore& table, const std::vector<std::pair<std::string, int32_t>>& entries);

// The answer in the log, 16 bytes a line.
void LogHexDump(const std::string& body);

}  // namespace online
