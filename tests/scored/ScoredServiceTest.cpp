// The score server's tables and pages, in process, on SQLite and on
// PostgreSQL alike: what the game's client sends goes in, and what comes back
// is read by the game's own answer reader.

#include "app/Score.h"
#include "online/OnlineScores.h"
#include "scored/ScoreService.h"
#include "scored/ScoreStore.h"
#include "ScoredTestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using scoredtest::EBackend;

namespace {

// 2026-03-15 and 2026-04-02, noon UTC.
constexpr int64_t kMarch = 1773576000;
// Only 18 days after kMarch (1555200 seconds) but in the next calendar month. A monthly board that
// counted a rolling 30 days would still show March scores here and fail the test.
constexpr int64_t kApril = 1775131200;

// Runs the service in process against a real store, with no sockets. A test first adjusts
// settings_, then calls OpenStore, and only then sends requests. The clock and the log belong to
// the fixture, so a test moves time by assigning now_ and reads refusals from log_.
class ScoredServiceTest : public ::testing::TestWithParam<EBackend> {
protected:
    void SetUp() override
    {
        // Static, because GoogleTest builds a new fixture object for each test; a plain member
        // would start at zero again and give the tests of one run the same folder.
        static int counter = 0;
        folder_ = fs::path(::testing::TempDir()) / ("scored" + std::to_string(++counter));
        // SQLite creates a missing database file but not a missing folder, so the folder has to
        // exist before a store is opened in it.
        fs::create_directories(folder_);
    }

    // Opens the store of this test's database (a second call opens it
    // again, as a restarted server would).
    bool OpenStore(const std::string& url)
    {
        // Filled by whichever of the two steps below fails: making the store from its URL or
        // opening it.
        std::string error;
        // On a second call this destroys the old store while service_ is still the one built on
        // it. Nothing may use the service until it is rebuilt below, so callers stop at once when
        // false comes back.
        store_ = scored::MakeScoreStore(url, error);
        if (!store_ || !store_->Open(error)) {
            // The fatal ASSERT macros need a function returning void. This one records the failure
            // and returns false, and the tests wrap the call in ASSERT_TRUE to stop there.
            ADD_FAILURE() << error;
            return false;
        }
        // The callbacks capture the fixture, so a later change of now_ takes effect without
        // reopening the store. No replay checker is passed here; the test that needs one builds
        // its own service afterwards.
        service_ = std::make_unique<scored::CScoreService>(
            settings_, *store_, [this](const std::string& line) { log_.push_back(line); }, [this] { return now_; });
        return true;
    }

    scored::SAnswer Game(const std::string& pathAndQuery, const std::string& from = "10.1.1.1")
    {
        return service_->Get("http://127.0.0.1:8080" + pathAndQuery, from);
    }

    // The upload the game's client builds for the table.
    scored::SAnswer Upload(const std::vector<std::pair<std::string, int>>& entries, const std::string& from = "10.1.1.1")
    {
        // The entries go through the game's own table and URL builder, which tests the client's
        // encoding together with the server's decoding. Malformed uploads can't be made this way;
        // tests write those by hand and send them with Game.
        CScore table(0, 0, true);
        for (const auto& [name, score] : entries)
            table.Insert(score, name);
        const std::string url = online::ScoreUploadUrl("127.0.0.1:8080", table);
        return service_->Get(url, from);
    }

    // Matches a part of any line logged so far. Lines pile up over a test, so clear log_ first
    // when the reason must come from one particular request.
    bool Logged(const std::string& part) const
    {
        for (const std::string& line : log_)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }

    // Asks the store directly: the read uses up no request allowance, and settings_.top does not
    // shorten the list. For the monthly board now_ picks the month.
    std::vector<std::pair<std::string, int32_t>> Board(scored::EBoard board)
    {
        std::vector<scored::SScoreRow> rows;
        std::string error;
        // A failed read is reported but does not stop the test; the list returned is then compared
        // as usual.
        EXPECT_TRUE(store_->Top(board, 50, now_, rows, error)) << error;
        std::vector<std::pair<std::string, int32_t>> out;
        for (const auto& row : rows)
            out.emplace_back(row.name, row.score);
        return out;
    }

    fs::path folder_;
    scored::SSettings settings_;
    std::unique_ptr<scored::CScoreStore> store_;
    // Declared after store_ so that it is destroyed before the store it was built on.
    std::unique_ptr<scored::CScoreService> service_;
    std::vector<std::string> log_;
    // Seconds since 1970 in UTC. It stands still unless a test moves it, which makes months, time
    // stamps and rate limits exact.
    int64_t now_ = kMarch;
};

using Entries = std::vector<std::pair<std::string, int32_t>>;

TEST_P(ScoredServiceTest, TheGameReadsBackTheBestPerNameOfAllTime)
{
    // Names the variable url for this backend's database, or skips the test. It must stand in the
    // test body, since a skip has to return from the test itself.
    SCORED_DATABASE_OR_SKIP(url, GetParam(), folder_);
    settings_.top = 3;
    ASSERT_TRUE(OpenStore(url));
    // Names the game escapes in every way it knows: its own three codes and
    // standard escapes for '&', '+', '%', '?', '=' and bytes past ASCII.
    const std::string odd = "O'Neil #1 & + 100% ?=";
    const std::string accented = "J\xC3\xB6rg";
    scored::SAnswer answer = Upload({{odd, 5000}, {accented, 4000}, {"Ann Lee", 1200}});
    ASSERT_EQ(answer.status, 200) << answer.body;
    // The first line is the number of entries, then one name+score per line. The apostrophe goes
    // out as %39 and # as %35, their decimal codes, while & becomes %26 in hex. A plus inside a
    // name must be %2B, because a bare one separates name and score.
    EXPECT_EQ(answer.body, "3<BR>O%39Neil%20%351%20%26%20%2B%20100%25%20%3F%3D+5000<BR>J%C3%B6rg+4000<BR>Ann%20Lee+1200<BR>");
    // A name holding the line-break tag stays one line for the game.
    settings_.top = 4;
    // Opened again so that the service is built with the new limit; the three scores stored before
    // are still there.
    ASSERT_TRUE(OpenStore(url));
    answer = Upload({{"Ann<br>+9", 20}});
    // Were the tag in the name sent raw, the reader would see the line end after "Ann" and take
    // the rest for another one. Four entries with the name unharmed show that neither the tag nor
    // the "+9" was taken for structure.
    EXPECT_EQ(online::ReadScoreAnswer(answer.body).entries,
              (Entries{{odd, 5000}, {accented, 4000}, {"Ann Lee", 1200}, {"Ann<br>+9", 20}}));
    settings_.top = 3;
    ASSERT_TRUE(OpenStore(url));

    // A better score replaces a name's old one; a worse one changes nothing;
    // only the top three go back.
    now_ += 60;
    answer = Upload({{"Ann Lee", 6000}, {odd, 100}, {"Bo", 20}});
    ASSERT_EQ(answer.status, 200);
    const online::SScoreAnswer read = online::ReadScoreAnswer(answer.body);
    // Ann Lee rises from 1200 to 6000 and takes first place, the 100 does not lower the 5000, and
    // Bo's 20 falls outside the three.
    EXPECT_EQ(read.entries, (Entries{{"Ann Lee", 6000}, {odd, 5000}, {accented, 4000}}));
    // Two names tie at 20. The one stored first comes first, which is also the order of the names,
    // so this does not tell which of the two rules decides.
    EXPECT_EQ(Board(scored::EBoard::AllTime),
              (Entries{{"Ann Lee", 6000}, {odd, 5000}, {accented, 4000}, {"Ann<br>+9", 20}, {"Bo", 20}}));
}

TEST_P(ScoredServiceTest, TheMonthlyTableCountsOnlyScoresFirstSeenThatMonth)
{
    SCORED_DATABASE_OR_SKIP(url, GetParam(), folder_);
    ASSERT_TRUE(OpenStore(url));
    ASSERT_EQ(Upload({{"Ann", 9000}, {"Bo", 3000}}).status, 200);
    now_ = kApril;
    // The game uploads the list it merged: Ann's March score comes back in
    // April and must not count as April's.
    ASSERT_EQ(Upload({{"Ann", 9000}, {"Cy", 500}, {"Bo", 4000}}, "10.2.2.2").status, 200);
    // What counts is the pair of name and score. Bo's 4000 is new in April and counts although he
    // has a March score; Ann's 9000 was seen in March and does not.
    EXPECT_EQ(Board(scored::EBoard::Month), (Entries{{"Bo", 4000}, {"Cy", 500}}));
    EXPECT_EQ(Board(scored::EBoard::AllTime), (Entries{{"Ann", 9000}, {"Bo", 4000}, {"Cy", 500}}));
    // Turning the clock back shows that each month keeps its own best: Bo still has 3000 for
    // March, though his 4000 now leads his all-time entry.
    now_ = kMarch + 3600;
    EXPECT_EQ(Board(scored::EBoard::Month), (Entries{{"Ann", 9000}, {"Bo", 3000}}));

    // The same through the JSON page.
    now_ = kApril;
    const scored::SAnswer json = Game("/api/scores?board=month");
    EXPECT_EQ(json.status, 200);
    EXPECT_EQ(json.contentType, "application/json");
    // The whole body is compared, so key order and the final line break are fixed too. An entry
    // that is not verified has no "verified" key.
    EXPECT_EQ(json.body,
              "{\"board\":\"month\",\"month\":\"2026-04\",\"entries\":["
              "{\"rank\":1,\"name\":\"Bo\",\"score\":4000,\"achieved\":\"2026-04-02T12:00:00Z\"},"
              "{\"rank\":2,\"name\":\"Cy\",\"score\":500,\"achieved\":\"2026-04-02T12:00:00Z\"}]}\n");
}

TEST_P(ScoredServiceTest, NamesAreCleanedAndCutAsTheGameDoes)
{
    SCORED_DATABASE_OR_SKIP(url, GetParam(), folder_);
    ASSERT_TRUE(OpenStore(url));
    const std::string longName(60, 'x');
    // 39 ASCII bytes and a two-byte character: the cut at 40 would split it.
    const std::string split = std::string(39, 'y') + "\xC3\xA9" + "zz";
    // The tab and the carriage return are written as escapes and must vanish, which leaves "Abc".
    // The scores fall from 100 to 40, so the board lists the names in the order sent.
    ASSERT_EQ(Game("/myscore.php?enter&BrassyScores&" + online::EncodeScoreName(longName) + "&100&A%09b%0Dc&80&" +
                   online::EncodeScoreName(split) + "&60&" + online::EncodeScoreName("a\\b,{c} \"d\"") + "&40")
                  .status,
              200);
    // The second x-free long name ends up with 39 bytes, not 40: its two-byte character fills
    // bytes 40 and 41 and is dropped whole, since half of it would be broken UTF-8. Backslash,
    // comma, braces and quotes pass unchanged.
    EXPECT_EQ(Board(scored::EBoard::AllTime), (Entries{{std::string(40, 'x'), 100},
                                                       {"Abc", 80},
                                                       {std::string(39, 'y'), 60},
                                                       {"a\\b,{c} \"d\"", 40}}));
}

TEST_P(ScoredServiceTest, WhatNoGameSendsIsRefusedWithItsReasonInTheLog)
{
    SCORED_DATABASE_OR_SKIP(url, GetParam(), folder_);
    ASSERT_TRUE(OpenStore(url));
    // Eleven well-formed pairs, one more than allowed, so that the count alone is the reason for
    // the refusal.
    std::string elevenPairs = "/myscore.php?enter&BrassyScores";
    for (int i = 0; i < 11; ++i)
        elevenPairs += "&n" + std::to_string(i) + "&20";
    // The score "2O" ends in the letter O, and 99999999999 does not fit 32 bits; both count as not
    // a number. Names and scores are numbered from 1 in the reasons.
    const struct {
        std::string target;
        int status;
        const char* reason;
    } cases[] = {
        {"/myscore.php?enter&OtherScores&Ann&20", 400, "not a score upload"},
        {"/myscore.php?enter&BrassyScores&Ann&20&Bo", 400, "a name without a score"},
        {elevenPairs, 400, "11 entries, the game sends 10"},
        {"/myscore.php?enter&BrassyScores&Ann%2&20", 400, "broken escape in name 1"},
        {"/myscore.php?enter&BrassyScores&Ann&20&B%zzo&40", 400, "broken escape in name 2"},
        {"/myscore.php?enter&BrassyScores&Ann&2O", 400, "score 1 is not a number"},
        {"/myscore.php?enter&BrassyScores&Ann&99999999999", 400, "score 1 is not a number"},
        {"/version.php?show&Versionen&Other", 404, "unknown version query"},
        {"/admin.php", 404, "no such page"},
        {"/api/scores?board=week", 400, "board must be alltime, month or verified"},
    };
    for (const auto& c : cases) {
        // Without this, a reason logged for an earlier case could satisfy a later one.
        log_.clear();
        const scored::SAnswer answer = Game(c.target);
        EXPECT_EQ(answer.status, c.status) << c.target;
        EXPECT_TRUE(Logged(std::string(": ") + c.reason)) << c.target << " logged " << testing::PrintToString(log_);
    }
    // A refused upload is refused whole. Several cases carry a good "Ann" with 20 before the
    // broken part, and not even that pair may be stored.
    EXPECT_TRUE(Board(scored::EBoard::AllTime).empty());

    // Single entries no game can reach are dropped, the rest kept.
    log_.clear();
    // These are all well formed, so each is judged by itself. 2000000000 still fits 32 bits and is
    // refused for its size, not its syntax. 4242 goes while 4240 stays; the scores accepted in
    // these tests are multiples of 20. %01%7F holds only control characters and leaves an empty
    // name.
    const scored::SAnswer answer = Game("/myscore.php?enter&BrassyScores&Neg&-20&Odd&4242&Huge&2000000000&Fine&4240&"
                                        "Latin%E9&40&%01%7F&20");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(Board(scored::EBoard::AllTime), (Entries{{"Fine", 4240}}));
    // The log shows the bad byte as the text \xE9, so a name that is not UTF-8 does not put raw
    // bytes into the log.
    for (const char* entry : {"\"Neg\" -20: no game", "\"Odd\" 4242: no game", "\"Huge\" 2000000000: no game",
                              "\"Latin\\xE9\" 40: the name is not UTF-8", "\"\" 20: no name"})
        EXPECT_TRUE(Logged(entry)) << entry << " logged " << testing::PrintToString(log_);
}

TEST_P(ScoredServiceTest, EachAddressHasItsOwnRateLimits)
{
    SCORED_DATABASE_OR_SKIP(url, GetParam(), folder_);
    // Both limits are per minute and per address, and an upload counts against both. They must be
    // set before OpenStore.
    settings_.upload_rate = 2;
    settings_.request_rate = 4;
    ASSERT_TRUE(OpenStore(url));
    EXPECT_EQ(Upload({{"Ann", 20}}).status, 200);
    EXPECT_EQ(Upload({{"Ann", 40}}).status, 200);
    const scored::SAnswer third = Upload({{"Ann", 60}});
    EXPECT_EQ(third.status, 429);
    EXPECT_EQ(third.body, "Error: more than 2 uploads a minute from this address<BR>");
    EXPECT_TRUE(Logged("refused 10.1.1.1 "));
    // Another address is not held up; the first may send again once its
    // minute has refilled the bucket.
    EXPECT_EQ(Upload({{"Bo", 20}}, "10.9.9.9").status, 200);
    EXPECT_EQ(Game("/version.php?show&Versionen&Brassy").status, 200);
    // The fifth request from this address, with four allowed. The refused third upload counted as
    // well; had it not, this would be the fourth and pass.
    EXPECT_EQ(Game("/version.php?show&Versionen&Brassy").status, 429);
    // Half a minute is enough: at 2 uploads a minute, 30 seconds give one upload back, and at 4
    // requests a minute, two requests.
    now_ += 30;
    EXPECT_EQ(Upload({{"Ann", 60}}).status, 200);
    EXPECT_EQ(Board(scored::EBoard::AllTime), (Entries{{"Ann", 60}, {"Bo", 20}}));
}

TEST_P(ScoredServiceTest, TheVersionPageAnnouncesTheConfiguredVersion)
{
    SCORED_DATABASE_OR_SKIP(url, GetParam(), folder_);
    settings_.version = 3;
    ASSERT_TRUE(OpenStore(url));
    const scored::SAnswer answer = Game("/version.php?show&Versionen&Brassy");
    EXPECT_EQ(answer.body, "Version 3<BR>");
    // Reading the answer with the game's own reader ties the two formats together; a change on one
    // side alone fails here.
    const online::SScoreAnswer read = online::ReadScoreAnswer(answer.body);
    EXPECT_TRUE(read.hasVersion);
    EXPECT_EQ(read.version, 3);
    // Origin-form targets (a browser, a test by hand) are served the same.
    EXPECT_EQ(service_->Get("/version.php?show&Versionen&Brassy", "10.1.1.1").body, "Version 3<BR>");
}

TEST_P(ScoredServiceTest, ThePageShowsBothTablesWithNamesAsText)
{
    SCORED_DATABASE_OR_SKIP(url, GetParam(), folder_);
    ASSERT_TRUE(OpenStore(url));
    EXPECT_NE(Game("/").body.find("No scores yet."), std::string::npos);
    ASSERT_EQ(Upload({{"<b>Bold</b> & \"Co\"", 800}, {"Ann", 400}}).status, 200);
    const scored::SAnswer page = Game("/");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
    EXPECT_NE(page.body.find("<h2>This month (2026-03)</h2>"), std::string::npos);
    EXPECT_NE(page.body.find("<h2>All time</h2>"), std::string::npos);
    EXPECT_NE(page.body.find("<td class=\"name\">&lt;b&gt;Bold&lt;/b&gt; &amp; &quot;Co&quot;</td>"), std::string::npos);
    // The escaped form being present does not rule out a raw copy elsewhere on the page, so the
    // tag is searched for as well.
    EXPECT_EQ(page.body.find("<b>Bold"), std::string::npos);
}

TEST_P(ScoredServiceTest, TheSchemaIsCreatedOnceAndANewerOneIsLeftAlone)
{
    SCORED_DATABASE_OR_SKIP(url, GetParam(), folder_);
    ASSERT_TRUE(OpenStore(url));
    // The version of a database is the number of steps it has been through, so adding a step
    // raises the latest version by one.
    const int latest = static_cast<int>(scored::SchemaSteps().size());
    EXPECT_EQ(store_->SchemaVersion(), latest);
    ASSERT_EQ(Upload({{"Ann", 20}}).status, 200);
    // A restart keeps the table.
    ASSERT_TRUE(OpenStore(url));
    EXPECT_EQ(store_->SchemaVersion(), latest);
    EXPECT_EQ(Board(scored::EBoard::AllTime), (Entries{{"Ann", 20}}));

    // A database written by a newer server is refused, not rewritten.
    std::vector<std::string> ran;
    std::string error;
    // Migrate works through callbacks and needs no database here. The comma in each lambda records
    // the call and then returns true for success.
    EXPECT_FALSE(scored::Migrate(
        latest + 1, [&](const char* s) { return ran.emplace_back(s), true; }, [](int) { return true; }, error));
    EXPECT_TRUE(ran.empty());
    EXPECT_NE(error.find("schema version " + std::to_string(latest + 1)), std::string::npos) << error;
    // An empty one runs every step and records each version reached.
    std::vector<int> reached;
    // Starting from 0, the last version recorded must be the latest, and there must be as many
    // records as steps, so none is skipped or recorded twice.
    EXPECT_TRUE(scored::Migrate(
        0, [&](const char* s) { return ran.emplace_back(s), true; }, [&](int v) { return reached.push_back(v), true; },
        error));
    EXPECT_EQ(reached.back(), latest);
    EXPECT_EQ(reached.size(), static_cast<size_t>(latest));
}

TEST_P(ScoredServiceTest, VerifiedScoresAreMarkedAndStandApart)
{
    SCORED_DATABASE_OR_SKIP(url, GetParam(), folder_);
    ASSERT_TRUE(OpenStore(url));
    ASSERT_EQ(Upload({{"Ann", 9000}, {"Bo", 3000}, {"Cy", 500}}).status, 200);
    std::string error;
    // A pair uploaded before is marked; a pair first seen with its replay
    // counts as an upload would; a lower verified score than the name's
    // best leaves the verified board's entry alone.
    now_ += 60;
    ASSERT_TRUE(store_->MarkVerified("Bo", 3000, now_, "10.1.1.1", error)) << error;
    // Di was never uploaded. The verified pair has to enter the all-time and monthly tables too,
    // or a score could be verified and yet missing from the main lists.
    ASSERT_TRUE(store_->MarkVerified("Di", 7000, now_, "10.1.1.1", error)) << error;
    ASSERT_TRUE(store_->MarkVerified("Di", 2000, now_ + 1, "10.1.1.1", error)) << error;
    // Marking the same pair a second time must succeed and change nothing, as when a game sends
    // its replay again.
    ASSERT_TRUE(store_->MarkVerified("Bo", 3000, now_ + 2, "10.1.1.1", error)) << error;

    EXPECT_EQ(Board(scored::EBoard::Verified), (Entries{{"Di", 7000}, {"Bo", 3000}}));
    EXPECT_EQ(Board(scored::EBoard::AllTime), (Entries{{"Ann", 9000}, {"Di", 7000}, {"Bo", 3000}, {"Cy", 500}}));
    std::vector<scored::SScoreRow> rows;
    ASSERT_TRUE(store_->Top(scored::EBoard::Month, 10, now_, rows, error)) << error;
    // Fatal, because the next line reads four rows by index.
    ASSERT_EQ(rows.size(), 4u);
    const bool marks[] = {rows[0].verified, rows[1].verified, rows[2].verified, rows[3].verified};
    // In the order Ann, Di, Bo, Cy: only the two pairs marked above carry the flag.
    EXPECT_EQ(std::vector<bool>(std::begin(marks), std::end(marks)), (std::vector<bool>{false, true, true, false}));

    const std::string page = Game("/").body;
    const size_t verified = page.find("<section id=\"verified\">");
    ASSERT_NE(verified, std::string::npos) << page;
    EXPECT_NE(page.find("<h2>Verified by replay</h2>", verified), std::string::npos);
    // Ann is on the page, but not in the verified section; Di is there first.
    const std::string section = page.substr(verified, page.find("</section>", verified) - verified);
    EXPECT_EQ(section.find("Ann"), std::string::npos) << section;
    EXPECT_LT(section.find("Di"), section.find("Bo"));
    // In the other tables a verified pair carries the mark.
    EXPECT_NE(page.find("<td class=\"name\">Bo</td><td class=\"score\">3000<span class=\"check\""),
              std::string::npos);
    EXPECT_NE(page.find("<td class=\"name\">Ann</td><td class=\"score\">9000</td>"), std::string::npos);
    const scored::SAnswer json = Game("/api/scores?board=verified");
    EXPECT_EQ(json.status, 200);
    EXPECT_NE(json.body.find("{\"rank\":1,\"name\":\"Di\",\"score\":7000,"), std::string::npos) << json.body;
    // The time is that of the first upload, 12:00:00, not of the verification a minute later.
    // Verifying does not move a score to a later date or month.
    EXPECT_NE(Game("/api/scores?board=alltime").body.find("\"name\":\"Bo\",\"score\":3000,\"achieved\":"
                                                        "\"2026-03-15T12:00:00Z\",\"verified\":true}"),
              std::string::npos);
}

// A replay request that no game sends is refused before anything is played:
// a re-play costs a process and a core.
TEST_P(ScoredServiceTest, MalformedReplayRequestsNeverStartARePlay)
{
    SCORED_DATABASE_OR_SKIP(url, GetParam(), folder_);
    // The folder holds no level files, which does not matter here: the checker given below only
    // counts its calls.
    settings_.replay_data = folder_.string();
    settings_.max_replay = 2048;
    // Zero switches the limit off. Otherwise the many requests from one address at one instant
    // could be refused for their rate and not for the reason under test.
    settings_.replay_rate = 0;
    ASSERT_TRUE(OpenStore(url));
    int played = 0;
    // Must follow OpenStore, which builds a service without this checker. The empty facts it
    // returns show no played game, so even a well-formed request can't end in a verified score.
    service_ = std::make_unique<scored::CScoreService>(
        settings_, *store_, [this](const std::string& line) { log_.push_back(line); }, [this] { return now_; },
        [&played](const std::string&) {
            ++played;
            return scored::SReplayFacts{};
        });
    // Each case breaks one rule. The last body is 2049 bytes, one over the limit set above; the
    // score 30 is a proper number that no game reaches.
    const struct {
        std::string query;
        std::string body;
        int status;
        const char* reason;
    } cases[] = {
        {"name=Ann", "x", 400, "a replay is sent with name= and score="},
        {"score=20", "x", 400, "a replay is sent with name= and score="},
        {"name=Ann&score=20&admin=1", "x", 400, "a replay is sent with name= and score= only"},
        {"name=A%2&score=20", "x", 400, "broken escape in the name"},
        {"name=Ann&score=2O", "x", 400, "the score is not a number"},
        {"name=%01%02&score=20", "x", 400, "no name, or not UTF-8"},
        {"name=Latin%E9&score=20", "x", 400, "no name, or not UTF-8"},
        {"name=Ann&score=30", "x", 400, "no game reaches this score"},
        {"name=Ann&score=-20", "x", 400, "no game reaches this score"},
        {"name=Ann&score=20", "", 400, "no replay"},
        {"name=Ann&score=20", std::string(2049, 'x'), 413, "the replay is longer than 2048 bytes"},
    };
    for (const auto& c : cases) {
        log_.clear();
        const scored::SAnswer answer = service_->Post("/api/replay?" + c.query, c.body, "10.1.1.1");
        EXPECT_EQ(answer.status, c.status) << c.query;
        EXPECT_TRUE(Logged(std::string(": ") + c.reason)) << c.query << " logged " << testing::PrintToString(log_);
    }
    EXPECT_EQ(played, 0);
    // Table uploads are served for GET only; the same target sent with POST is an unknown page.
    EXPECT_EQ(service_->Post("/myscore.php?enter&BrassyScores&Ann&20", "", "10.1.1.1").status, 404);
    // A well-formed one is played; what it shows decides.
    EXPECT_EQ(service_->Post("/api/replay?name=Ann&score=20", "x", "10.1.1.1").status, 422);
    // Shows that the counter really is connected; without this the zero above would prove nothing.
    EXPECT_EQ(played, 1);
    EXPECT_TRUE(Board(scored::EBoard::Verified).empty());
}

// A database the first server wrote (schema version 1) is brought up to
// date in place: its rows stay, unverified, and can be verified.
TEST_P(ScoredServiceTest, AnOlderDatabaseIsUpgradedWithItsRows)
{
    SCORED_DATABASE_OR_SKIP(url, GetParam(), folder_);
    // Builds a version 1 database from the first schema step alone. The stored version '1' makes
    // the store run only the later steps, so the first step must go on describing what version 1
    // databases look like.
    const std::vector<std::string> statements = [] {
        std::vector<std::string> all = {scored::sql::kCreateMeta};
        for (const char* statement : scored::SchemaSteps()[0])
            all.emplace_back(statement);
        for (const char* statement :
             {"INSERT INTO meta (key, value) VALUES ('schema_version', '1')",
              "INSERT INTO entries (name, score, first_seen, address) VALUES ('Ann', 4000, 1773576000, 'x'), "
              "('Bo', 2000, 1773576000, 'x')",
              "INSERT INTO alltime (name, score, achieved) VALUES ('Ann', 4000, 1773576000), ('Bo', 2000, 1773576000)",
              "INSERT INTO monthly (month, name, score, achieved) VALUES ('2026-03', 'Ann', 4000, 1773576000)"})
            all.emplace_back(statement);
        return all;
    }();
    if (GetParam() == EBackend::Sqlite) {
        sqlite3* db = nullptr;
        // Has to be the same file that url names, or the store would open a fresh database and the
        // old rows would not be found.
        ASSERT_EQ(sqlite3_open((folder_ / "scores.db").string().c_str(), &db), SQLITE_OK);
        for (const std::string& statement : statements)
            ASSERT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << statement;
        sqlite3_close(db);
    } else {
        PGconn* conn = PQconnectdb(url.c_str());
        ASSERT_EQ(PQstatus(conn), CONNECTION_OK);
        for (const std::string& statement : statements) {
            PGresult* result = PQexec(conn, statement.c_str());
            // Not fatal, so that PQclear still frees the result when a statement fails.
            EXPECT_EQ(PQresultStatus(result), PGRES_COMMAND_OK) << statement << PQerrorMessage(conn);
            PQclear(result);
        }
        PQfinish(conn);
    }
    ASSERT_TRUE(OpenStore(url));
    EXPECT_EQ(store_->SchemaVersion(), static_cast<int>(scored::SchemaSteps().size()));
    EXPECT_EQ(Board(scored::EBoard::AllTime), (Entries{{"Ann", 4000}, {"Bo", 2000}}));
    // Bo has no row in the old monthly table, although his entry is from March. His absence shows
    // that the upgrade keeps the stored rows and does not work the month out anew from the
    // entries.
    EXPECT_EQ(Board(scored::EBoard::Month), (Entries{{"Ann", 4000}}));
    EXPECT_TRUE(Board(scored::EBoard::Verified).empty());
    std::string error;
    ASSERT_TRUE(store_->MarkVerified("Bo", 2000, now_, "10.1.1.1", error)) << error;
    EXPECT_EQ(Board(scored::EBoard::Verified), (Entries{{"Bo", 2000}}));
    // Marking Bo's old pair adds no second row and changes no score.
    EXPECT_EQ(Board(scored::EBoard::AllTime), (Entries{{"Ann", 4000}, {"Bo", 2000}}));
}

// Each test runs once per backend with the backend's name in the test name. GoogleTest allows only
// letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Backends, ScoredServiceTest, ::testing::Values(EBackend::Sqlite, EBackend::Postgres),
                         [](const auto& info) { return std::string(scoredtest::BackendName(info.param)); });

TEST(ScoredPieces, TargetsSplitInOriginAndAbsoluteForm)
{
    // The scheme is recognised in capitals too, a target without a path means "/", and only the
    // first question mark splits: "/a?b?c" gives the query "b?c".
    const struct {
        const char* target;
        const char* path;
        const char* query;
    } cases[] = {
        {"/myscore.php?enter&BrassyScores&a&1", "/myscore.php", "enter&BrassyScores&a&1"},
        {"http://scores.example:8080/version.php?show&Versionen&Brassy", "/version.php", "show&Versionen&Brassy"},
        {"HTTP://host", "/", ""},
        {"/?x", "/", "x"},
        {"/a?b?c", "/a", "b?c"},
    };
    for (const auto& c : cases) {
        std::string path, query;
        scored::SplitTarget(c.target, path, query);
        EXPECT_EQ(path, c.path) << c.target;
        EXPECT_EQ(query, c.query) << c.target;
    }
}

// A replay names the level files it was played on; whatever it names, the
// server reads nothing outside its data folder.
TEST(ScoredPieces, ReplayLevelNamesStayInsideTheDataFolder)
{
    // Backslashes become slashes, and an empty result means refused. The check goes by whole path
    // parts: ".." as a part is refused wherever it stands, but "..level.dat" is an ordinary file
    // name and passes.
    const struct {
        const char* name;
        const char* path;
    } cases[] = {
        {"data\\level3.dat", "/srv/brassy/data/level3.dat"},
        {"data/mplevel1.dat", "/srv/brassy/data/mplevel1.dat"},
        {"..\\..\\etc\\passwd", ""},
        {"data\\..\\..\\x", ""},
        {"/etc/passwd", ""},
        {"\\etc\\passwd", ""},
        {"..", ""},
        {"", ""},
        {"data\\..level.dat", "/srv/brassy/data/..level.dat"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scored::ReplayDataPath("/srv/brassy", c.name), c.path) << c.name;
}

// What the checking process prints is read back whole, or as an error.
TEST(ScoredPieces, TheCheckersAnswerIsReadBackOrRefused)
{
    scored::SReplayFacts facts;
    facts.played = true;
    facts.singlePlayer = true;
    // The line break in the name is deliberate: the facts are written line by line, so an
    // unescaped one would cut the player's line in two.
    facts.players.push_back({"O'Neil #1 & Co\n", 12340, 4, 0});
    const scored::SReplayFacts back = scored::ReadFacts(scored::FactsText(facts));
    ASSERT_TRUE(back.played) << back.error;
    EXPECT_TRUE(back.singlePlayer);
    ASSERT_EQ(back.players.size(), 1u);
    EXPECT_EQ(back.players[0].name, "O'Neil #1 & Co\n");
    EXPECT_EQ(back.players[0].score, 12340);
    EXPECT_EQ(back.players[0].level, 4);

    // Cutting four bytes removes the closing "end" line, as if the checker had died while writing.
    // Also refused are a single-player game without a player, a score beyond 32 bits and an
    // unknown first word.
    const std::string whole = scored::FactsText(facts);
    for (const std::string& broken :
         {std::string(), whole.substr(0, whole.size() - 4), std::string("played\nsingle\nend\n"),
          std::string("played\nsingle\nplayer 99999999999 1 1 x\nend\n"), std::string("Verified\n")})
        EXPECT_FALSE(scored::ReadFacts(broken).played) << broken;
    EXPECT_EQ(scored::ReadFacts("error the replay is damaged\n").error, "the replay is damaged");
}

TEST(ScoredPieces, Utf8IsCheckedStrictly)
{
    EXPECT_TRUE(scored::IsUtf8("plain"));
    EXPECT_TRUE(scored::IsUtf8("J\xC3\xB6rg \xE2\x82\xAC \xF0\x9F\x8E\xBA"));
    // In order: a lone Latin-1 byte, a lead byte without its second, an overlong form of "/", a
    // surrogate (U+D800), a value above U+10FFFF, and a three-byte character cut after two bytes.
    for (const char* bad : {"\xE9", "\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82"})
        EXPECT_FALSE(scored::IsUtf8(bad)) << testing::PrintToString(std::string(bad));
}

}  // namespace
