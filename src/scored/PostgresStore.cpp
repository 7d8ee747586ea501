// The shared store: PostgreSQL through libpq. Each server process keeps a few
// connections and lends one to each request; the statements are the same as
// SQLite's, and concurrent uploads from several processes meet in the
// database's own conflict handling.

#include "scored/ScoreStore.h"

#include <libpq-fe.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace scored {

namespace {

// Any number: it only has to be the same in every server process.
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(4242001)";
constexpr size_t kConnections = 8;

// One upload in one statement, with the same effect as the shared
// statements run entry by entry: pairs seen before change nothing, and a new
// pair counts for its name's best of all time and of this month.
constexpr const char* kSubmitAll =
    "WITH input AS (SELECT DISTINCT name, score FROM unnest($1::text[], $2::int[]) AS t (name, score)), "
    "fresh AS (INSERT INTO entries (name, score, first_seen, address) SELECT name, score, $3::bigint, $4::text "
    "FROM input ON CONFLICT (name, score) DO NOTHING RETURNING name, score), "
    "best AS (SELECT name, max(score) AS score FROM fresh GROUP BY name), "
    "alltime_best AS (INSERT INTO alltime (name, score, achieved) SELECT name, score, $3::bigint FROM best "
    "ON CONFLICT (name) DO UPDATE SET score = excluded.score, achieved = excluded.achieved "
    "WHERE excluded.score > alltime.score) "
    "INSERT INTO monthly (month, name, score, achieved) SELECT $5::text, name, score, $3::bigint FROM best "
    "ON CONFLICT (month, name) DO UPDATE SET score = excluded.score, achieved = excluded.achieved "
    "WHERE excluded.score > monthly.score";

// A result that is cleared when it goes.
class CResult {
public:
    explicit CResult(PGresult* result) : result_(result) {}
    ~CResult() { PQclear(result_); }
    CResult(const CResult&) = delete;
    CResult& operator=(const CResult&) = delete;
    PGresult* Get() const { return result_; }
    bool Ok(PGconn* conn, std::string& error) const
    {
        const ExecStatusType status = result_ ? PQresultStatus(result_) : PGRES_FATAL_ERROR;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
            return true;
        error = PQerrorMessage(conn);
        while (!error.empty() && (error.back() == '\n' || error.back() == ' '))
            error.pop_back();
        return false;
    }

private:
    PGresult* result_;
};

CResult Run(PGconn* conn, const char* text, const std::vector<std::string>& params = {})
{
    std::vector<const char*> values;
    for (const std::string& p : params)
        values.push_back(p.c_str());
    return CResult(PQexecParams(conn, text, static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0));
}

class CPostgresStore : public CScoreStore {
public:
    explicit CPostgresStore(std::string connection) : connection_(std::move(connection)) {}
    ~CPostgresStore() override
    {
        for (PGconn* conn : idle_)
            PQfinish(conn);
    }

    bool Open(std::string& error) override
    {
        for (size_t i = 0; i < kConnections; ++i) {
            PGconn* conn = PQconnectdb(connection_.c_str());
            if (PQstatus(conn) != CONNECTION_OK) {
                error = PQerrorMessage(conn);
                while (!error.empty() && error.back() == '\n')
                    error.pop_back();
                PQfinish(conn);
                return false;
            }
            // Names are bytes the server has checked to be UTF-8.
            PQsetClientEncoding(conn, "UTF8");
            // "relation already exists, skipping" and the like are no news.
            PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
            idle_.push_back(conn);
        }
        Lease lease(*this);
        if (!Run(lease.conn, "BEGIN").Ok(lease.conn, error))
            return false;
        // Several processes may start at once against a new database.
        if (!Run(lease.conn, kMigrationLock).Ok(lease.conn, error) || !MigrateSchema(lease.conn, error)) {
            Run(lease.conn, "ROLLBACK");
            return false;
        }
        return Run(lease.conn, "COMMIT").Ok(lease.conn, error);
    }

    int SchemaVersion() override
    {
        Lease lease(*this);
        std::string error;
        return ReadVersion(lease.conn, error);
    }

    bool Submit(const std::vector<std::pair<std::string, int32_t>>& entries, int64_t now, const std::string& address,
                std::string& error) override
    {
        if (entries.empty())
            return true;
        // The whole upload is one statement: one round trip, and atomic
        // without a transaction of its own.
        std::string names = "{";
        std::string scores = "{";
        for (const auto& [name, score] : entries) {
            if (names.size() > 1) {
                names += ',';
                scores += ',';
            }
            names += ArrayText(name);
            scores += std::to_string(score);
        }
        names += '}';
        scores += '}';
        Lease lease(*this);
        PGconn* conn = lease.conn;
        if (!Run(conn, kSubmitAll, {names, scores, std::to_string(now), address, MonthOf(now)}).Ok(conn, error)) {
            Reset(conn);
            return false;
        }
        return true;
    }

    bool MarkVerified(const std::string& name, int32_t score, int64_t now, const std::string& address,
                      std::string& error) override
    {
        Lease lease(*this);
        PGconn* conn = lease.conn;
        const std::string text = std::to_string(score);
        // The pair goes in as an upload would, then is marked; all or nothing.
        const bool ok = Run(conn, "BEGIN").Ok(conn, error) &&
                        Run(conn, kSubmitAll, {"{" + ArrayText(name) + "}", "{" + text + "}", std::to_string(now),
                                               address, MonthOf(now)})
                            .Ok(conn, error) &&
                        Run(conn, sql::kMarkVerified, {name, text}).Ok(conn, error) &&
                        Run(conn, sql::kUpsertVerified, {name, text, std::to_string(now)}).Ok(conn, error) &&
                        Run(conn, "COMMIT").Ok(conn, error);
        if (!ok) {
            Run(conn, "ROLLBACK");
            Reset(conn);
        }
        return ok;
    }

    bool Top(EBoard board, int count, int64_t now, std::vector<SScoreRow>& rows, std::string& error) override
    {
        Lease lease(*this);
        PGconn* conn = lease.conn;
        rows.clear();
        CResult result = board == EBoard::Month ? Run(conn, sql::kTopMonth, {MonthOf(now), std::to_string(count)})
                                                : Run(conn, board == EBoard::AllTime ? sql::kTopAllTime : sql::kTopVerified,
                                                      {std::to_string(count)});
        if (!result.Ok(conn, error)) {
            Reset(conn);
            return false;
        }
        for (int i = 0; i < PQntuples(result.Get()); ++i) {
            SScoreRow row;
            row.name.assign(PQgetvalue(result.Get(), i, 0), static_cast<size_t>(PQgetlength(result.Get(), i, 0)));
            row.score = static_cast<int32_t>(std::atol(PQgetvalue(result.Get(), i, 1)));
            row.achieved = std::atoll(PQgetvalue(result.Get(), i, 2));
            row.verified = std::atoi(PQgetvalue(result.Get(), i, 3)) != 0;
            rows.push_back(std::move(row));
        }
        return true;
    }

private:
    // One connection, borrowed for one call and given back after it.
    struct Lease {
        explicit Lease(CPostgresStore& store) : store(store)
        {
            std::unique_lock<std::mutex> lock(store.mutex_);
            store.returned_.wait(lock, [&] { return !store.idle_.empty(); });
            conn = store.idle_.back();
            store.idle_.pop_back();
        }
        ~Lease()
        {
            std::lock_guard<std::mutex> lock(store.mutex_);
            store.idle_.push_back(conn);
            store.returned_.notify_one();
        }
        CPostgresStore& store;
        PGconn* conn = nullptr;
    };

    // A name as an element of an array literal.
    static std::string ArrayText(const std::string& name)
    {
        std::string text = "\"";
        for (char c : name) {
            if (c == '"' || c == '\\')
                text += '\\';
            text += c;
        }
        return text + '"';
    }

    // A connection the server dropped is opened again for the next call.
    static void Reset(PGconn* conn)
    {
        if (PQstatus(conn) != CONNECTION_OK)
            PQreset(conn);
    }

    static int ReadVersion(PGconn* conn, std::string& error)
    {
        CResult result = Run(conn, sql::kReadVersion);
        if (!result.Ok(conn, error))
            return -1;
        return PQntuples(result.Get()) > 0 ? std::atoi(PQgetvalue(result.Get(), 0, 0)) : 0;
    }

    static bool MigrateSchema(PGconn* conn, std::string& error)
    {
        if (!Run(conn, sql::kCreateMeta).Ok(conn, error))
            return false;
        const int version = ReadVersion(conn, error);
        if (version < 0)
            return false;
        return Migrate(
            version, [&](const char* statement) { return Run(conn, statement).Ok(conn, error); },
            [&](int reached) { return Run(conn, sql::kWriteVersion, {std::to_string(reached)}).Ok(conn, error); },
            error);
    }

    std::string connection_;
    std::mutex mutex_;
    std::condition_variable returned_;
    std::vector<PGconn*> idle_;
};

}  // namespace

std::unique_ptr<CScoreStore> MakePostgresStore(const std::string& connection)
{
    return std::make_unique<CPostgresStore>(connection);
}

}  // namespace scored
