#include "scored/ScoreStore.h"

#include <ctime>

namespace scored {

std::unique_ptr<CScoreStore> MakeSqliteStore(const std::string& path);
std::unique_ptr<CScoreStore> MakePostgresStore(const std::string& connection);

std::string UtcText(int64_t unixSeconds, const char* format)
{
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm parts{};
    gmtime_r(&t, &parts);
    char text[32];
    std::strftime(text, sizeof text, format, &parts);
    return text;
}

std::string MonthOf(int64_t unixSeconds) { return UtcText(unixSeconds, "%Y-%m"); }

std::unique_ptr<CScoreStore> MakeScoreStore(const std::string& url, std::string& error)
{
    if (url.rfind("sqlite:", 0) == 0 && url.size() > 7)
        return MakeSqliteStore(url.substr(7));
    if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0)
        return MakePostgresStore(url);
    error = "database \"" + url + "\" is neither sqlite:PATH nor postgresql://...";
    return nullptr;
}

const std::vector<std::vector<const char*>>& SchemaSteps()
{
    // Every (name, score) pair ever sent, with when it first came; the best
    // per name of all time and per month are kept beside it so the top of a
    // table is one index walk.
    static const std::vector<std::vector<const char*>> steps = {
        {
            "CREATE TABLE entries (name TEXT NOT NULL, score INTEGER NOT NULL, first_seen BIGINT NOT NULL, "
            "address TEXT NOT NULL, PRIMARY KEY (name, score))",
            "CREATE TABLE alltime (name TEXT PRIMARY KEY, score INTEGER NOT NULL, achieved BIGINT NOT NULL)",
            "CREATE INDEX alltime_rank ON alltime (score DESC, achieved, name)",
            "CREATE TABLE monthly (month TEXT NOT NULL, name TEXT NOT NULL, score INTEGER NOT NULL, "
            "achieved BIGINT NOT NULL, PRIMARY KEY (month, name))",
            "CREATE INDEX monthly_rank ON monthly (month, score DESC, achieved, name)",
        },
        // Scores a replay of the game has shown: a flag on each pair (old
        // rows keep theirs, unverified) and the best verified per name.
        {
            "ALTER TABLE entries ADD COLUMN verified INTEGER NOT NULL DEFAULT 0",
            "CREATE TABLE verified (name TEXT PRIMARY KEY, score INTEGER NOT NULL, achieved BIGINT NOT NULL)",
            "CREATE INDEX verified_rank ON verified (score DESC, achieved, name)",
        },
    };
    return steps;
}

bool Migrate(int version, const std::function<bool(const char* statement)>& run,
             const std::function<bool(int version)>& record, std::string& error)
{
    const auto& steps = SchemaSteps();
    if (version < 0 || version > static_cast<int>(steps.size())) {
        error = "the database has schema version " + std::to_string(version) + ", this program knows up to " +
                std::to_string(steps.size());
        return false;
    }
    for (size_t step = static_cast<size_t>(version); step < steps.size(); ++step) {
        for (const char* statement : steps[step])
            if (!run(statement))
                return false;
        if (!record(static_cast<int>(step) + 1))
            return false;
    }
    return true;
}

}  // namespace scored
