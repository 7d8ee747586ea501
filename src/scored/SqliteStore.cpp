// The default store: one SQLite file. One connection serves every thread in
// turn; SQLite writes one transaction at a time anyway, and the write-ahead
// log lets a reader of the file (a backup, the sqlite3 shell) in meanwhile.

#include "scored/ScoreStore.h"

#include <sqlite3.h>

#include <cstdlib>
#include <mutex>

namespace scored {

namespace {

// Public methods other than the constructor and destructor take mutex_ and hold it to the end; the
// private helpers expect it held and must not lock it again, as std::mutex is not recursive.
// Writes run between BEGIN IMMEDIATE and COMMIT, and a failure on the way rolls the whole
// transaction back.
class CSqliteStore : public CScoreStore {
public:
    explicit CSqliteStore(std::string path) : path_(std::move(path)) {}
    ~CSqliteStore() override
    {
        // The handle may exist even after a failed Open, and is null if Open never ran.
        if (db_)
            sqlite3_close_v2(db_);
    }

    bool Open(std::string& error) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // SQLITE_OPEN_NOMUTEX turns off SQLite's own locking of the connection, so mutex_ alone
        // keeps threads apart.
        if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            error = "cannot open " + path_ + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory");
            return false;
        }
        // Another process on the same file waits a while instead of failing.
        sqlite3_busy_timeout(db_, 5000);
        // The journal mode cannot change to WAL inside a transaction, so this comes before BEGIN.
        // With WAL, synchronous=NORMAL may lose the last commits on a power cut but keeps the file
        // consistent.
        if (!Exec("PRAGMA journal_mode=WAL", error) || !Exec("PRAGMA synchronous=NORMAL", error))
            return false;
        // Takes the write lock before the version is read. Of two processes starting together, the
        // second waits and then finds the schema already migrated.
        if (!Exec("BEGIN IMMEDIATE", error))
            return false;
        if (!Migrate(error)) {
            // A string of its own, so that the rollback cannot overwrite the reason Migrate gave.
            std::string ignored;
            Exec("ROLLBACK", ignored);
            return false;
        }
        return Exec("COMMIT", error);
    }

    int SchemaVersion() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::string error;
        return ReadVersion(error);
    }

    // All entries go in or none do. A name may occur twice in one upload: with 200 and then 300,
    // both pairs are kept and the best ends at 300.
    bool Submit(const std::vector<std::pair<std::string, int32_t>>& entries, int64_t now, const std::string& address,
                std::string& error) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!Exec("BEGIN IMMEDIATE", error))
            return false;
        for (const auto& [name, score] : entries)
            if (!Enter(name, score, now, address, error))
                return Rollback();
        // Rollback returns false, so a failed COMMIT is reported and no open transaction is left
        // to make the next BEGIN fail.
        return Exec("COMMIT", error) || Rollback();
    }

    bool MarkVerified(const std::string& name, int32_t score, int64_t now, const std::string& address,
                      std::string& error) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!Exec("BEGIN IMMEDIATE", error))
            return false;
        // Comes first so that the pair has a row; the UPDATE below would otherwise match nothing
        // for a score that was never uploaded.
        if (!Enter(name, score, now, address, error))
            return Rollback();
        Statement mark(db_, sql::kMarkVerified);
        mark.Text(1, name).Int(2, score);
        // A verified 300 after a verified 500 marks its own pair but leaves the name's best at
        // 500.
        Statement best(db_, sql::kUpsertVerified);
        best.Text(1, name).Int(2, score).Int(3, now);
        if (!mark.Done(error) || !best.Done(error))
            return Rollback();
        return Exec("COMMIT", error) || Rollback();
    }

    bool Top(EBoard board, int count, int64_t now, std::vector<SScoreRow>& rows, std::string& error) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        rows.clear();
        Statement query(db_, board == EBoard::AllTime ? sql::kTopAllTime
                             : board == EBoard::Month ? sql::kTopMonth
                                                      : sql::kTopVerified);
        // The monthly query has the month as $1, which moves the row limit to $2.
        if (board == EBoard::Month)
            query.Text(1, MonthOf(now)).Int(2, count);
        else
            query.Int(1, count);
        while (query.Step()) {
            SScoreRow row;
            // SQLite owns this text and may drop it at the next step, so it is copied into the
            // row. The byte count is asked for after the text, as it then refers to the UTF-8
            // form.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(query.Get(), 0));
            row.name.assign(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(query.Get(), 0)));
            row.score = sqlite3_column_int(query.Get(), 1);
            row.achieved = sqlite3_column_int64(query.Get(), 2);
            row.verified = sqlite3_column_int(query.Get(), 3) != 0;
            rows.push_back(std::move(row));
        }
        // Step gives false both at the end and on an error; Done tells them apart. After an error
        // `rows` may hold part of the table.
        return query.Done(error);
    }

private:
    // A prepared statement that is finalised when it goes; a failure to
    // prepare or bind shows in Done.
    class Statement {
    public:
        Statement(sqlite3* db, const char* text) : db_(db)
        {
            status_ = sqlite3_prepare_v2(db, text, -1, &stmt_, nullptr);
        }
        ~Statement() { sqlite3_finalize(stmt_); }
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;

        // Parameters count from 1. After a failure the later binds are skipped, so the first
        // status survives until Done. SQLITE_TRANSIENT makes SQLite copy the bytes, which lets
        // callers pass a temporary such as MonthOf(now).
        Statement& Text(int index, const std::string& value)
        {
            if (status_ == SQLITE_OK)
                status_ = sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
            return *this;
        }
        Statement& Int(int index, int64_t value)
        {
            if (status_ == SQLITE_OK)
                status_ = sqlite3_bind_int64(stmt_, index, value);
            return *this;
        }
        // True while a row is there.
        bool Step()
        {
            // Stepping again after SQLITE_DONE would restart the statement, and an INSERT would
            // run twice.
            if (status_ != SQLITE_OK && status_ != SQLITE_ROW)
                return false;
            status_ = sqlite3_step(stmt_);
            return status_ == SQLITE_ROW;
        }
        // Runs the statement to its end; false with the reason on failure.
        bool Done(std::string& error)
        {
            while (Step()) {
            }
            if (status_ == SQLITE_DONE)
                return true;
            error = sqlite3_errmsg(db_);
            return false;
        }
        sqlite3_stmt* Get() const { return stmt_; }

    private:
        sqlite3* db_;
        sqlite3_stmt* stmt_ = nullptr;
        int status_ = SQLITE_OK;
    };

    bool Exec(const char* text, std::string& error)
    {
        char* message = nullptr;
        if (sqlite3_exec(db_, text, nullptr, nullptr, &message) == SQLITE_OK)
            return true;
        // SQLite allocates the message, so sqlite3_free must release it once it is copied; null is
        // fine there.
        error = message ? message : sqlite3_errmsg(db_);
        sqlite3_free(message);
        return false;
    }

    bool Rollback()
    {
        std::string ignored;
        Exec("ROLLBACK", ignored);
        return false;
    }

    // One (name, score) pair inside a transaction: seen before, it changes
    // nothing; new, it counts for the name's best of all time and of the
    // month.
    bool Enter(const std::string& name, int32_t score, int64_t now, const std::string& address, std::string& error)
    {
        Statement insert(db_, sql::kInsertEntry);
        insert.Text(1, name).Int(2, score).Int(3, now).Text(4, address);
        if (!insert.Done(error))
            return false;
        // Must be read before another statement changes rows. Zero means the pair was known: 500
        // sent in May and again in June adds nothing to June.
        if (sqlite3_changes(db_) == 0)
            return true;
        // Both upserts replace only a lower score. A new 300 under an all-time best of 500 leaves
        // that alone, yet becomes the month's best if the month has nothing higher.
        Statement best(db_, sql::kUpsertAllTime);
        best.Text(1, name).Int(2, score).Int(3, now);
        Statement monthly(db_, sql::kUpsertMonth);
        monthly.Text(1, MonthOf(now)).Text(2, name).Int(3, score).Int(4, now);
        return best.Done(error) && monthly.Done(error);
    }

    // -1 on a read error.
    int ReadVersion(std::string& error)
    {
        // A new database has no such row and stays at version 0, which makes Migrate run every
        // step.
        Statement query(db_, sql::kReadVersion);
        int version = 0;
        if (query.Step()) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(query.Get(), 0));
            version = text ? std::atoi(text) : 0;
        }
        return query.Done(error) ? version : -1;
    }

    bool Migrate(std::string& error)
    {
        // Without the meta table the version query could not even be prepared.
        if (!Exec(sql::kCreateMeta, error))
            return false;
        const int version = ReadVersion(error);
        if (version < 0)
            return false;
        // The qualifier is needed because this member hides the free function. From version 1,
        // only the second step runs and "2" is recorded, all inside Open's transaction.
        return scored::Migrate(
            version, [&](const char* statement) { return Exec(statement, error); },
            [&](int reached) {
                Statement write(db_, sql::kWriteVersion);
                write.Text(1, std::to_string(reached));
                return write.Done(error);
            },
            error);
    }

    std::string path_;
    sqlite3* db_ = nullptr;
    std::mutex mutex_;
};

}  // namespace

// Only builds the object; Open must succeed before the other calls. For "sqlite:scores.db" the
// path arrives here as "scores.db".
std::unique_ptr<CScoreStore> MakeSqliteStore(const std::string& path)
{
    return std::make_unique<CSqliteStore>(path);
}

}  // namespace scored
