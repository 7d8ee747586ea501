#pragma once
// Where brassy-scored keeps its tables: SQLite in one file by default, or
// PostgreSQL, so that several server processes behind one address share a
// table. Both keep the same schema and answer the same questions.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace scored {

// Verified: the best score per name that a replay of the game has shown.
enum class EBoard { AllTime, Month, Verified };

struct SScoreRow {
    std::string name;
    int32_t score = 0;
    // When the score first arrived (on the verified board: when a replay
    // first showed it), in seconds since 1970 (UTC).
    int64_t achieved = 0;
    // A replay of the game has shown this very score.
    bool verified = false;
};

// A moment, UTC, written with strftime's `format`.
std::string UtcText(int64_t unixSeconds, const char* format);

// "YYYY-MM" of a moment, UTC: the key of the monthly table.
std::string MonthOf(int64_t unixSeconds);

class CScoreStore {
public:
    virtual ~CScoreStore() = default;

    // Creates or migrates the schema (SchemaSteps); a database that says it
    // is newer than this program is left alone. False with the reason.
    virtual bool Open(std::string& error) = 0;
    virtual int SchemaVersion() = 0;

    // Records the entries of one upload. A (name, score) pair the table has
    // seen before changes nothing, so a game that uploads the list it was
    // sent does not move old scores into this month. False on a store error.
    virtual bool Submit(const std::vector<std::pair<std::string, int32_t>>& entries, int64_t now,
                        const std::string& address, std::string& error) = 0;

    // A replay has shown that the name reached the score: the pair counts
    // as an upload would (if it is new) and is marked verified; the name's
    // best verified score is kept. False on a store error.
    virtual bool MarkVerified(const std::string& name, int32_t score, int64_t now, const std::string& address,
                              std::string& error) = 0;

    // Best score per name, highest first; ties go to the earlier one.
    virtual bool Top(EBoard board, int count, int64_t now, std::vector<SScoreRow>& rows, std::string& error) = 0;
};

// "sqlite:PATH" or "postgresql://..." (also "postgres://..."); null with the
// reason when the URL names neither. The store is not opened yet.
std::unique_ptr<CScoreStore> MakeScoreStore(const std::string& url, std::string& error);

// The statements both databases run, with $n parameters (SQLite takes them
// as named parameters numbered in order of first use).
namespace sql {
constexpr const char* kCreateMeta = "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)";
constexpr const char* kReadVersion = "SELECT value FROM meta WHERE key = 'schema_version'";
constexpr const char* kWriteVersion =
    "INSERT INTO meta (key, value) VALUES ('schema_version', $1) ON CONFLICT (key) DO UPDATE SET value = excluded.value";
constexpr const char* kInsertEntry =
    "INSERT INTO entries (name, score, first_seen, address) VALUES ($1, $2, $3, $4) ON CONFLICT (name, score) DO NOTHING";
constexpr const char* kUpsertAllTime =
    "INSERT INTO alltime (name, score, achieved) VALUES ($1, $2, $3) ON CONFLICT (name) DO UPDATE SET "
    "score = excluded.score, achieved = excluded.achieved WHERE excluded.score > alltime.score";
constexpr const char* kUpsertMonth =
    "INSERT INTO monthly (month, name, score, achieved) VALUES ($1, $2, $3, $4) ON CONFLICT (month, name) DO UPDATE "
    "SET score = excluded.score, achieved = excluded.achieved WHERE excluded.score > monthly.score";
constexpr const char* kMarkVerified = "UPDATE entries SET verified = 1 WHERE name = $1 AND score = $2";
constexpr const char* kUpsertVerified =
    "INSERT INTO verified (name, score, achieved) VALUES ($1, $2, $3) ON CONFLICT (name) DO UPDATE SET "
    "score = excluded.score, achieved = excluded.achieved WHERE excluded.score > verified.score";
// Each row carries whether its own (name, score) pair was verified.
constexpr const char* kTopAllTime =
    "SELECT b.name, b.score, b.achieved, COALESCE(e.verified, 0) FROM alltime b "
    "LEFT JOIN entries e ON e.name = b.name AND e.score = b.score ORDER BY b.score DESC, b.achieved, b.name LIMIT $1";
constexpr const char* kTopMonth =
    "SELECT b.name, b.score, b.achieved, COALESCE(e.verified, 0) FROM monthly b "
    "LEFT JOIN entries e ON e.name = b.name AND e.score = b.score WHERE b.month = $1 "
    "ORDER BY b.score DESC, b.achieved, b.name LIMIT $2";
constexpr const char* kTopVerified =
    "SELECT name, score, achieved, 1 FROM verified ORDER BY score DESC, achieved, name LIMIT $1";
}  // namespace sql

// The schema, one step per version; step n brings a database from version
// n - 1 to n. The statements are plain SQL that both databases run.
const std::vector<std::vector<const char*>>& SchemaSteps();
// Brings a database at `version` up to date: runs each missing step's
// statements and records the version reached after it. Refuses a database
// newer than this program.
bool Migrate(int version, const std::function<bool(const char* statement)>& run,
             const std::function<bool(int version)>& record, std::string& error);

}  // namespace scored
