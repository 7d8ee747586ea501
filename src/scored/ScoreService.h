#pragma once
// What brassy-scored answers, independent of the sockets: the game's score
// upload and version pages (as the game sends them, absolute targets
// included), the web page and the JSON tables, the per-address limits, and a
// log line with the reason for every refusal.

#include "scored/ReplayCheck.h"
#include "scored/ScoreStore.h"
#include "scored/Settings.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace scored {

struct SAnswer {
    int status = 200;
    std::string contentType = "text/html; charset=utf-8";
    std::string body;
};

class CScoreService {
public:
    using LogFunction = std::function<void(const std::string& line)>;
    // Seconds since 1970, UTC; tests set the months and the rate limits'
    // clock with it.
    using ClockFunction = std::function<int64_t()>;

    // Plays a replay again and says what it showed (RunReplayCheck in the
    // program).
    using ReplayCheckFunction = std::function<SReplayFacts(const std::string& replay)>;

    CScoreService(const SSettings& settings, CScoreStore& store, LogFunction log, ClockFunction clock = {},
                  ReplayCheckFunction check = {});

    // A GET of the target (origin or absolute form) from the address.
    SAnswer Get(const std::string& target, const std::string& address);
    // A POST: the replay of a score, "/api/replay?name=NAME&score=N" with
    // the replay file as the body. The score is marked verified when the
    // replay, played again, is a one-player game that ends with exactly
    // that score (and, when the replay names its player, that name).
    SAnswer Post(const std::string& target, const std::string& body, const std::string& address);
    // The path of the replay request, whose body may be as long as a replay.
    static constexpr const char* kReplayPath = "/api/replay";

    // A new connection from the address: false (and logged) when it already
    // holds as many as allowed. Every true is matched by EndConnection.
    bool BeginConnection(const std::string& address);
    void EndConnection(const std::string& address);

    // One log line for a request that was refused, with its reason.
    void LogRefusal(const std::string& address, const std::string& what, const std::string& reason);

    const SSettings& Settings() const { return settings_; }

private:
    struct SBucket {
        double tokens = 0;
        int64_t last = 0;
    };
    // Takes one token of the address's bucket; false when it is empty.
    bool TakeToken(std::map<std::string, SBucket>& buckets, int perMinute, const std::string& address, int64_t now);

    // Both methods: the request limit, then the page.
    SAnswer Serve(bool post, const std::string& target, const std::string& body, const std::string& address);
    SAnswer Upload(const std::string& query, const std::string& target, const std::string& address, int64_t now);
    SAnswer Replay(const std::string& query, const std::string& body, const std::string& target,
                   const std::string& address, int64_t now);
    SAnswer Page(int64_t now);
    SAnswer Json(const std::string& query, const std::string& target, const std::string& address, int64_t now);
    SAnswer Refuse(int status, const std::string& address, const std::string& target, const std::string& reason);

    SSettings settings_;
    CScoreStore& store_;
    LogFunction log_;
    ClockFunction clock_;
    ReplayCheckFunction check_;
    std::atomic<int> checking_{0};

    std::mutex mutex_;
    std::map<std::string, SBucket> uploadBuckets_;
    std::map<std::string, SBucket> requestBuckets_;
    std::map<std::string, SBucket> replayBuckets_;
    std::map<std::string, int> connections_;
};

// The pieces the service is made of, for its tests.
// The path and query of an origin- or absolute-form target.
void SplitTarget(const std::string& target, std::string& path, std::string& query);
// Valid UTF-8 without overlong forms or surrogates.
bool IsUtf8(const std::string& text);
std::string HtmlEscape(const std::string& text);
std::string JsonEscape(const std::string& text);

}  // namespace scored
