// The HTTP client against a stand-in server on 127.0.0.1: the exact request
// bytes, URL splitting, header rules, reading answers in any chunking, the
// ways a request fails, redirects, aborting, and the proxy from the
// environment.

#include "http/HttpClient.h"

#include "FakeHttpServer.h"
#include "util/DebugLog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Collects what reaches a listener.
struct Recorder : CHttpListener {
    // Both lists hold copies in order of arrival, so a test can still check them after the client
    // has moved on to another request.
    std::vector<CHttpRequest> responses;
    std::vector<std::string> failures;
    void OnHttpResponse(const CHttpRequest& response) override { responses.push_back(response); }
    void OnHttpFailure(const std::string& errorText) override { failures.push_back(errorText); }
};

// Only the method goes into first. The target, the HTTP version and the connection headers seen in
// GoesOnTheWireInTheClientsExactForm are added by the client when it sends. In a response, first
// holds the whole status line instead.
CHttpRequest Get()
{
    CHttpRequest request;
    request.first = "GET";
    return request;
}

// Sends a GET and waits until its outcome has been delivered.
bool Fetch(CHttpClient& client, const std::string& url, uint16_t port = 80)
{
    // The port counts only when the URL names none. False here means the request never got under
    // way, so there is no outcome to wait for.
    if (!client.SendRequest(Get(), url, port))
        return false;
    client.WaitForAnswer();
    // True means that an outcome was delivered, not that it was a good one: failed answers also
    // come through Poll. Callers have to look at GetState to tell the two apart.
    return client.Poll();
}

TEST(HttpUrl, SplitsIntoSchemeHostPathAndTarget)
{
    struct Case {
        const char* url;
        const char* scheme;
        const char* host;
        const char* path;
        // The request target as it goes on the wire: scheme, host, any port and path in one
        // string.
        const char* full;
        uint16_t port;
        bool valid;
    };
    // The row with port 8123 shows how the parts differ: host loses the port, full keeps it, and
    // the port field becomes 8123 although the caller passes 80. Ports 0 and 99999 lie outside 1
    // to 65535, so those URLs are refused rather than sent to the default port.
    const Case cases[] = {
        {"http://example.org/a/b?c&d", "http://", "example.org", "a/b?c&d", "http://example.org/a/b?c&d", 80, true},
        // No "//": taken as a plain http URL.
        {"example.org/page", "http://", "example.org", "page", "http://example.org/page", 80, true},
        // Nothing after the host: the target still ends in '/'.
        {"http://example.org", "http://", "example.org", "", "http://example.org/", 80, true},
        // A port in the URL wins over the caller's and stays in the target.
        {"http://127.0.0.1:8123/x", "http://", "127.0.0.1", "x", "http://127.0.0.1:8123/x", 8123, true},
        {"http://example.org:0/x", "http://", "example.org:0", "x", "", 80, false},
        {"http://example.org:99999/x", "http://", "example.org:99999", "x", "", 80, false},
        {"http:///x", "http://", "", "x", "http:///x", 80, false},
        // Anything that could end or split the request line.
        {"http://example.org/a\r\nX-Evil: 1", "http://", "example.org", "a\r\nX-Evil: 1",
         "http://example.org/a\r\nX-Evil: 1", 80, false},
        {"http://example.org/a b", "http://", "example.org", "a b", "http://example.org/a b", 80, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const SHttpUrl url = SplitHttpUrl(c.url, 80);
        EXPECT_EQ(url.valid, c.valid);
        EXPECT_EQ(url.scheme, c.scheme);
        EXPECT_EQ(url.path, c.path);
        // Host, target and port are compared only for URLs that are accepted. In the refused rows
        // these three columns have no effect on the result; scheme and path are still checked.
        if (c.valid) {
            EXPECT_EQ(url.host, c.host);
            EXPECT_EQ(url.full, c.full);
            EXPECT_EQ(url.port, c.port);
        }
    }
    // An https URL is recognised here and flagged, not treated as malformed. That lets SendRequest
    // refuse it with a message of its own, as RequestsThatCannotStart expects.
    EXPECT_TRUE(SplitHttpUrl("https://example.org/", 80).secure);
    EXPECT_FALSE(SplitHttpUrl("http://example.org/", 80).secure);
}

TEST(HttpRequest, HeaderRules)
{
    CHttpRequest r;
    r.SetHeader("Connection", "   keep-alive");
    r.SetHeader("X-One", "1");
    // Same name byte for byte: replaced in place.
    r.SetHeader("Connection", "close");
    // Another letter case is another header.
    r.SetHeader("connection", "other");
    // Four calls leave three headers: the second "Connection" overwrote index 0, while
    // "connection" was added at the end.
    ASSERT_EQ(r.headers.size(), 3u);
    EXPECT_EQ(r.headers[0], (std::pair<std::string, std::string>{"Connection", "close"}));
    EXPECT_EQ(r.headers[1].first, "X-One");
    EXPECT_EQ(r.headers[2], (std::pair<std::string, std::string>{"connection", "other"}));
    // Look-ups ignore case and find the first.
    EXPECT_EQ(r.GetHeader("CONNECTION"), "close");
    EXPECT_EQ(r.GetHeader("x-one"), "1");
    // A missing header reads as an empty string, so this look-up alone cannot tell it from a
    // header with an empty value.
    EXPECT_EQ(r.GetHeader("Missing"), "");
}

TEST(HttpRequest, Base64MatchesTheStandardAlphabetAndFill)
{
    // The inputs cover each remainder modulo three: "f" needs two fill signs, "fo" one and "foo"
    // none. The last row has bytes above 127, which must be taken as unsigned: ff fe fd splits
    // into the six-bit values 63, 63, 59 and 61, giving "//79".
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},           {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"user:pw", "dXNlcjpwdw=="}, {"\xff\xfe\xfd", "//79"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Base64Encode(in), out) << in;
}

TEST(HttpRequest, GoesOnTheWireInTheClientsExactForm)
{
    struct Case {
        const char* name;
        bool proxy;
        const char* user;
        std::string url;  // "@" stands for the server's address
        std::string expected;
    };
    // Even a direct request carries the full URL as its target, not just the path. Through a
    // proxy, Proxy-Connection takes the place of Connection. The credentials header depends on the
    // user name: the plain proxy row also passes the password "pw", yet expects no
    // Proxy-Authorization.
    const Case cases[] = {
        {"direct", false, "", "http://@/myscore.php?enter&A",
         "GET http://@/myscore.php?enter&A HTTP/1.0\r\nConnection: keep-alive\r\n\r\n"},
        {"direct, empty path", false, "", "@",
         "GET http://@/ HTTP/1.0\r\nConnection: keep-alive\r\n\r\n"},
        {"proxy", true, "", "http://scores.example/v.php",
         "GET http://scores.example/v.php HTTP/1.0\r\nProxy-Connection: keep-alive\r\n\r\n"},
        {"proxy with a user", true, "user", "http://scores.example/v.php",
         "GET http://scores.example/v.php HTTP/1.0\r\nProxy-Connection: keep-alive\r\n"
         "Proxy-Authorization: Basic dXNlcjpwdw==\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHttpServer server({FakeHttpServer::Ok("x")});
        // Fills in the address at run time, since the system picks the port. The same function is
        // applied to the URL and to the expected bytes so that they agree. The loop ends because
        // an address never contains '@'.
        auto put = [&](std::string s) {
            for (size_t at; (at = s.find('@')) != std::string::npos;)
                s.replace(at, 1, server.Address());
            return s;
        };
        CHttpClient client;
        if (c.proxy)
            client.SetProxy("127.0.0.1", server.Port(), c.user, "pw");
        ASSERT_TRUE(Fetch(client, put(c.url)));
        EXPECT_EQ(client.GetState(), CHttpClient::STATE_DONE);
        // Stop joins the server thread, so the list can no longer change while it is checked.
        server.Stop();
        ASSERT_EQ(server.Requests().size(), 1u);
        // The whole head is compared, so an extra header, another header order or bytes after the
        // empty line would fail the test.
        EXPECT_EQ(server.Requests()[0], put(c.expected));
    }
}

// The same answer cut into pieces of every size must read the same.
TEST(HttpResponseReader, ReadsStatusHeadersAndBodyInAnyChunking)
{
    const std::string answer =
        "HTTP/1.0 200 OK\r\n"
        "content-LENGTH: 5\r\n"
        "a line without colon\r\n"
        "X-Spaced:   value\n"
        "\r\n"
        "hello, and more than announced";
    // Size 1 cuts between every pair of bytes, including inside the empty line that ends the
    // headers; the last size feeds everything at once.
    for (size_t chunk = 1; chunk <= answer.size(); ++chunk) {
        SCOPED_TRACE(chunk);
        CHttpResponseReader reader(1024);
        CHttpResponseReader::Status status = CHttpResponseReader::Status::More;
        // Feeding stops at the first status other than More. The last piece is shortened to what
        // is left, so nothing past the end of the string is read.
        for (size_t at = 0; at < answer.size() && status == CHttpResponseReader::Status::More; at += chunk)
            status = reader.Feed(answer.data() + at, std::min(chunk, answer.size() - at));
        ASSERT_EQ(status, CHttpResponseReader::Status::Complete);
        const CHttpRequest& r = reader.Response();
        EXPECT_EQ(r.first, "HTTP/1.0 200 OK");
        EXPECT_EQ(r.statusCode, 200);
        // The line without a colon is skipped rather than failing the answer, and X-Spaced counts
        // although it ends in a bare line feed.
        ASSERT_EQ(r.headers.size(), 2u);
        EXPECT_EQ(r.GetHeader("Content-Length"), "5");
        EXPECT_EQ(r.GetHeader("x-spaced"), "value");
        // The announced length of 5 cuts the body after "hello"; the bytes behind it are dropped.
        EXPECT_EQ(r.body, "hello");
    }
}

TEST(HttpResponseReader, StatusLinesAndLimits)
{
    struct Case {
        const char* name;
        std::string bytes;
        size_t limit;
        CHttpResponseReader::Status status;
        // What Finish must return if the connection closes at this point, used only while the
        // reader still wants more.
        bool wholeOnClose;
        int32_t code;
    };
    using S = CHttpResponseReader::Status;
    // Without a length, the close marks the end of the body, so the answer is whole. With one, 3
    // bytes out of 10 are not. An announced 101 against a limit of 100 fails before any body byte
    // arrives. The twenty-digit length does not fit in 64 bits and must not wrap to a small
    // number. The last row sends 19 head bytes and 100 body bytes against a limit of 100.
    const Case cases[] = {
        {"no length: read to the close", "HTTP/1.1 404 Not Found\r\n\r\nbody", 100, S::More, true, 404},
        {"not HTTP: no code", "ICY 200 OK\r\n\r\n", 100, S::More, true, 0},
        {"code that is no number", "HTTP/1.0 abc\r\n\r\n", 100, S::More, true, 0},
        {"header block never ends", "HTTP/1.0 200 OK\r\nX: y", 100, S::More, false, 0},
        {"body shorter than announced", "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nabc", 100, S::More, false, 200},
        {"announced length beyond the limit", "HTTP/1.0 200 OK\r\nContent-Length: 101\r\n\r\n", 100, S::TooLarge,
         false, 200},
        {"absurd announced length", "HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n", 100,
         S::TooLarge, false, 200},
        {"more bytes than the limit", "HTTP/1.0 200 OK\r\n\r\n" + std::string(100, 'x'), 100, S::TooLarge, false,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CHttpResponseReader reader(c.limit);
        EXPECT_EQ(reader.Feed(c.bytes.data(), c.bytes.size()), c.status);
        if (c.status == S::More) {
            EXPECT_EQ(reader.Finish(), c.wholeOnClose);
        }
        // A 0 in the table leaves the code unchecked in that row. The garbage row of
        // AnswersFromTheServer does compare a code of 0.
        if (c.code) {
            EXPECT_EQ(reader.Response().statusCode, c.code);
        }
    }
}

TEST(HttpClient, AnswersFromTheServer)
{
    struct Case {
        const char* name;
        FakeHttpServer::Reply reply;
        int state;
        const char* error;
        int32_t code;
        std::string body;
    };
    // The body alone exceeds the limit, so the row holds whether or not the head is counted.
    const std::string big(CHttpClient::kMaxResponseSize + 10, 'x');
    // Rows with true keep the connection open, so the client must finish without a close: by the
    // announced length, by refusing that length, or by its timeout. A close before any byte gives
    // "No answer received"; once some bytes have come, it gives "Could not receive server
    // response".
    const Case cases[] = {
        {"length announced, connection left open",
         {"HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\nabcd", true}, CHttpClient::STATE_DONE, "", 200, "abcd"},
        {"no length, read until the close", FakeHttpServer::Ok("1<br>Ann+5<br>"), CHttpClient::STATE_DONE, "", 200,
         "1<br>Ann+5<br>"},
        {"garbage with a header end", {"hello there\r\n\r\nxyz", false}, CHttpClient::STATE_DONE, "", 0, "xyz"},
        {"closed before answering", {"", false}, CHttpClient::STATE_FAILED, "No answer received", 0, ""},
        {"closed inside the header block", {"HTTP/1.0 200 OK\r\nConte", false}, CHttpClient::STATE_FAILED,
         "Could not receive server response", 0, ""},
        {"closed before the announced length", {"HTTP/1.0 200 OK\r\nContent-Length: 50\r\n\r\nabc", false},
         CHttpClient::STATE_FAILED, "Could not receive server response", 0, ""},
        {"announced answer too large", {"HTTP/1.0 200 OK\r\nContent-Length: 5000000\r\n\r\n", true},
         CHttpClient::STATE_FAILED, "Server response too large", 0, ""},
        {"streamed answer too large", {"HTTP/1.0 200 OK\r\n\r\n" + big, false}, CHttpClient::STATE_FAILED,
         "Server response too large", 0, ""},
        {"silent server", FakeHttpServer::Silent(), CHttpClient::STATE_FAILED, "Server did not answer in time", 0,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHttpServer server({c.reply});
        CHttpClient client;
        // Only the silent server is meant to run into the timeout; the others
        // get all the time a busy machine may need.
        const bool silent = c.reply.holdOpen && c.reply.bytes.empty();
        // Both conditions are needed to pick out the silent row: other rows are held open but send
        // bytes, and "closed before answering" sends nothing but closes.
        client.SetTimeouts(10000, silent ? 300 : 10000);
        Recorder recorder;
        client.AddListener(&recorder);
        ASSERT_TRUE(Fetch(client, "http://" + server.Address() + "/page"));
        EXPECT_EQ(client.GetState(), c.state);
        if (c.state == CHttpClient::STATE_DONE) {
            ASSERT_EQ(recorder.responses.size(), 1u);
            EXPECT_TRUE(recorder.failures.empty());
            EXPECT_EQ(recorder.responses[0].statusCode, c.code);
            EXPECT_EQ(recorder.responses[0].body, c.body);
            // The client keeps the response after delivering it, so it can be read without a
            // listener too.
            EXPECT_EQ(client.GetResponse().body, c.body);
        } else {
            EXPECT_TRUE(recorder.responses.empty());
            EXPECT_EQ(recorder.failures, std::vector<std::string>{c.error});
            EXPECT_EQ(client.GetErrorText(), c.error);
        }
        // Nothing is delivered twice.
        EXPECT_FALSE(client.Poll());
    }
}

TEST(HttpClient, RequestsThatCannotStart)
{
    struct Case {
        const char* name;
        std::string url;
        const char* error;
    };
    char refused[64];
    // The code is printed as eight hex digits: 111, the Linux error number for a refused
    // connection, becomes 0000006F.
    std::snprintf(refused, sizeof refused, "Could not connect to server (%08X)", 111u);
    // The port was just given up by the system, so connecting to it is refused. Names under
    // .invalid are reserved and never resolve. The last two URLs are turned down for what they
    // contain.
    const Case cases[] = {
        {"nobody listens", "http://127.0.0.1:" + std::to_string(UnusedLocalPort()) + "/x", refused},
        {"name does not resolve", "http://no-such-host.invalid/x", "Host/Proxy was not found."},
        {"secure URL", "https://127.0.0.1/x", "Secure connections are not supported"},
        {"line break in the URL", "http://127.0.0.1/x\r\nHost: y", "Invalid URL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CHttpClient client;
        client.SetTimeouts(2000, 2000);
        Recorder recorder;
        client.AddListener(&recorder);
        // Looking up the name and connecting are part of SendRequest itself, which is why even a
        // refused connection shows up in its return value and not later through Poll.
        EXPECT_FALSE(client.SendRequest(Get(), c.url, 80));
        EXPECT_EQ(client.GetState(), CHttpClient::STATE_FAILED);
        EXPECT_EQ(client.GetErrorText(), c.error);
        // An immediate failure is the caller's to report.
        EXPECT_FALSE(client.Poll());
        EXPECT_TRUE(recorder.failures.empty());
    }
}

TEST(HttpClient, ANewRequestAbortsTheOneUnderWay)
{
    FakeHttpServer silent({FakeHttpServer::Silent()});
    FakeHttpServer answering({FakeHttpServer::Ok("second")});
    CHttpClient client;
    Recorder recorder;
    client.AddListener(&recorder);
    ASSERT_TRUE(client.SendRequest(Get(), "http://" + silent.Address() + "/first", 80));
    // The server never answers, so the state cannot have moved on by the time it is read.
    EXPECT_EQ(client.GetState(), CHttpClient::STATE_BUSY);
    ASSERT_TRUE(client.SendRequest(Get(), "http://" + answering.Address() + "/second", 80));
    client.WaitForAnswer();
    EXPECT_TRUE(client.Poll());
    // One response and no failure: the request that was replaced leaves no trace with the
    // listener.
    ASSERT_EQ(recorder.responses.size(), 1u);
    EXPECT_EQ(recorder.responses[0].body, "second");
    EXPECT_TRUE(recorder.failures.empty());

    // Abort on its own: the request ends quietly.
    FakeHttpServer another({FakeHttpServer::Silent()});
    ASSERT_TRUE(client.SendRequest(Get(), "http://" + another.Address() + "/third", 80));
    client.Abort();
    EXPECT_EQ(client.GetState(), CHttpClient::STATE_IDLE);
    EXPECT_FALSE(client.Poll());
    // Still the one response from "/second", as the recorder is not cleared in between.
    EXPECT_EQ(recorder.responses.size(), 1u);
    EXPECT_TRUE(recorder.failures.empty());
}

TEST(HttpRequester, FollowsARedirectOnceAndPassesOnTheAnswer)
{
    // The target has to exist before the redirecting server, whose reply contains its address.
    FakeHttpServer target({FakeHttpServer::Ok("moved here")});
    FakeHttpServer first({FakeHttpServer::Redirect("http://" + target.Address() + "/new?x")});
    CHttpRequester requester;
    Recorder recorder;
    requester.AddListener(&recorder);
    debuglog::Capture log;
    ASSERT_TRUE(requester.Request("http://" + first.Address() + "/old", 80));
    // Each round handles one answer. The first Poll takes the redirect and sends the next request
    // without telling the listener; the second delivers the final answer.
    for (int step = 0; step < 2; ++step) {
        requester.WaitForAnswer();
        EXPECT_TRUE(requester.Poll());
    }
    ASSERT_EQ(recorder.responses.size(), 1u);
    EXPECT_EQ(recorder.responses[0].statusCode, 200);
    EXPECT_EQ(recorder.responses[0].body, "moved here");
    EXPECT_TRUE(log.Contains("HTTPRedirect to http://" + target.Address() + "/new?x"));
    target.Stop();
    ASSERT_EQ(target.Requests().size(), 1u);
    // Searching backwards from position 0 can only match at the start, so this tests a prefix and
    // leaves the remaining headers open. The query "?x" from the Location header must survive.
    EXPECT_EQ(target.Requests()[0].rfind("GET http://" + target.Address() + "/new?x HTTP/1.0\r\n", 0), 0u);
}

TEST(HttpRequester, GivesUpOnEndlessRedirects)
{
    // The server keeps sending the client back to itself.
    const int answers = CHttpRequester::kMaxRedirects + 1;
    // One reply more than the client may follow: with a limit of 3 there would be 4 answers, three
    // followed and the fourth turned into the failure. "{self}" is needed because the replies are
    // written before the port is known.
    FakeHttpServer server(std::vector<FakeHttpServer::Reply>(answers, FakeHttpServer::Redirect("http://{self}/again")));
    CHttpRequester requester;
    Recorder recorder;
    requester.AddListener(&recorder);
    ASSERT_TRUE(requester.Request("http://" + server.Address() + "/start", 80));
    for (int step = 0; step < answers; ++step) {
        requester.WaitForAnswer();
        // The last round returns true as well, since the failure is an outcome to deliver.
        EXPECT_TRUE(requester.Poll());
    }
    EXPECT_FALSE(requester.Poll());
    EXPECT_TRUE(recorder.responses.empty());
    EXPECT_EQ(recorder.failures, std::vector<std::string>{"Too many redirects"});
    server.Stop();
    // All scripted replies were used, so the client did not give up before its limit.
    EXPECT_EQ(static_cast<int>(server.Requests().size()), answers);
}

TEST(HttpClient, ProxyFromTheEnvironment)
{
    CHttpClient client;
    setenv("http_proxy", "http://proxy.local:3128/", 1);
    EXPECT_TRUE(client.ReadSystemProxy());
    EXPECT_TRUE(client.UsesProxy());
    // The variable holds a URL, and the scheme, port and closing slash must not end up in the host
    // name.
    EXPECT_EQ(client.GetProxyHost(), "proxy.local");
    EXPECT_EQ(client.GetProxyPort(), 3128);

    // Both spellings are cleared, so that neither can supply a proxy for the next check.
    unsetenv("http_proxy");
    unsetenv("HTTP_PROXY");
    // The result is true even without a proxy, so only UsesProxy tells whether one is set. Reading
    // again also clears the host found before.
    EXPECT_TRUE(client.ReadSystemProxy());
    EXPECT_FALSE(client.UsesProxy());
    EXPECT_EQ(client.GetProxyHost(), "");

    EXPECT_TRUE(client.SetProxy("p", 1, "", ""));
    // A proxy needs a host name; the user and password may be empty, as the line before shows.
    EXPECT_FALSE(client.SetProxy("", 1, "", ""));
}

}  // namespace
