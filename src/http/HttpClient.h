#pragma once
// A small HTTP/1.0 client: one GET at a time over a fresh TCP connection,
// optionally through a proxy. The answer is read on a worker thread and
// handed to the listeners on the thread that calls Poll (the main loop), so
// listeners never see another thread.
//
// CHttpRequest is both the request and the answer; CHttpClient does the
// work; CHttpRequester sits on top of it and follows redirects.

#include "platform/TcpStream.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct CHttpRequest {
    // Request: the method. Answer: the status line as received.
    std::string first;
    // Request only: what follows the method.
    std::string target;
    std::string version = "HTTP/1.0";
    // In the order set (request) or received (answer).
    std::vector<std::pair<std::string, std::string>> headers;
    // Answer only: the number in the status line.
    int32_t statusCode = 0;
    std::string body;

    // A name equal byte for byte replaces that header's value, any other is
    // appended; leading spaces of the value are dropped.
    void SetHeader(const std::string& name, const std::string& value);
    // Names compare without regard to case; "" when absent.
    std::string GetHeader(const std::string& name) const;
    // The request as it goes on the wire.
    std::string Serialize() const;
};

// A URL taken apart the way the client sends it.
struct SHttpUrl {
    std::string scheme;  // up to and including "//"; "http://" when the URL has none
    std::string host;    // without a ":port"
    std::string path;    // after the first '/', without it
    std::string full;    // scheme + host[:port] + '/' + path: the request target
    uint16_t port = 80;  // a ":port" after the host wins over the caller's port
    bool secure = false;
    bool valid = false;  // a host and, when given, a port of 1..65535
};
SHttpUrl SplitHttpUrl(const std::string& url, uint16_t port);

// Standard Base64 with '=' fill.
std::string Base64Encode(const std::string& bytes);

// Reads an answer from the bytes as they arrive: the header block line by
// line, then the body, never holding more than the limit.
class CHttpResponseReader {
public:
    enum class Status {
        More,      // keep reading
        Complete,  // the announced length has arrived
        TooLarge,  // the answer would pass the limit
    };

    explicit CHttpResponseReader(size_t limit) : limit_(limit) {}
    Status Feed(const char* data, size_t size);
    // The peer closed: true when what arrived is a whole answer (the header
    // block ended and the body is as long as announced, if announced).
    bool Finish() const;

    size_t Received() const { return received_; }
    bool HeaderDone() const { return headerDone_; }
    // The announced body length; -1 when none was.
    int64_t ExpectedLength() const { return expected_; }
    CHttpRequest& Response() { return response_; }

private:
    void HeaderLine();

    size_t limit_;
    size_t received_ = 0;
    bool headerDone_ = false;
    bool firstLine_ = true;
    int64_t expected_ = -1;
    std::string line_;
    CHttpRequest response_;
};

class CHttpListener {
public:
    virtual ~CHttpListener() = default;
    virtual void OnHttpResponse(const CHttpRequest& response) = 0;
    // A request that ended without an answer; the text says why.
    virtual void OnHttpFailure(const std::string& errorText) { (void)errorText; }
};

class CHttpClient {
public:
    enum State { STATE_IDLE = 0, STATE_BUSY = 1, STATE_FAILED = 2, STATE_DONE = 4 };

    static constexpr size_t kReceiveBufferSize = 16384;
    // No answer the game expects comes near this; a bigger one is refused.
    static constexpr size_t kMaxResponseSize = 1024 * 1024;
    static constexpr int kDefaultConnectTimeoutMs = 10000;
    static constexpr int kDefaultReceiveTimeoutMs = 15000;

    CHttpClient() = default;
    ~CHttpClient();
    CHttpClient(const CHttpClient&) = delete;
    CHttpClient& operator=(const CHttpClient&) = delete;

    // Returns whether a proxy is now used (host not empty).
    bool SetProxy(const std::string& host, uint16_t port, const std::string& user, const std::string& password);
    // The proxy from the user's environment; none when it names none.
    // False when it cannot be read.
    bool ReadSystemProxy();

    // Aborts a request under way, connects, sends and starts the worker that
    // reads the answer. False (state failed, error text set) when it cannot.
    bool SendRequest(const CHttpRequest& request, const std::string& url, uint16_t port);
    // Ends a request under way without telling the listeners.
    void Abort();
    // Main thread: when the request under way has ended, takes its outcome
    // and tells the listeners. True when it did.
    bool Poll();
    // Blocks until the request under way has ended (bounded by the receive
    // timeout); Poll still delivers it. Headless runs use it so that an answer
    // always arrives at the same tick.
    void WaitForAnswer();

    void SetTimeouts(int connectMs, int receiveMs);

    int GetState() const { return state_; }
    const std::string& GetErrorText() const { return errorText_; }
    const CHttpRequest& GetResponse() const { return response_; }
    // The last request as sent.
    const CHttpRequest& GetCurrentRequest() const { return current_; }
    const std::string& GetProxyHost() const { return proxyHost_; }
    uint16_t GetProxyPort() const { return proxyPort_; }
    bool UsesProxy() const { return useProxy_; }

    void AddListener(CHttpListener* listener);
    void RemoveListener(CHttpListener* listener);

private:
    void Fail(const std::string& text);
    // The worker: reads the answer, then hands it over under the mutex.
    void Receive(int timeoutMs);
    void JoinWorker();

    std::string proxyHost_;
    uint16_t proxyPort_ = 0;
    std::string proxyUser_;
    std::string proxyPassword_;
    bool useProxy_ = false;
    int connectTimeoutMs_ = kDefaultConnectTimeoutMs;
    int receiveTimeoutMs_ = kDefaultReceiveTimeoutMs;

    // Main thread only.
    int state_ = STATE_IDLE;
    std::string errorText_;
    CHttpRequest current_;
    CHttpRequest response_;
    std::vector<CHttpListener*> listeners_;

    // Opened and closed on the main thread while no worker runs; the worker
    // only reads from it, and Abort only shuts it down.
    platform::TcpStream stream_;
    std::thread worker_;

    // What the worker hands back, under the mutex.
    std::mutex mutex_;
    std::condition_variable finishedSignal_;
    bool finished_ = false;
    bool workerOk_ = false;
    std::string workerError_;
    CHttpRequest workerResponse_;
};

class CHttpRequester : private CHttpListener {
public:
    // A chain of redirects longer than this is given up.
    static constexpr int kMaxRedirects = 5;

    CHttpRequester();
    ~CHttpRequester() override;

    // A GET of the URL; false when it cannot be sent.
    bool Request(const std::string& url, uint16_t port);
    // A POST of the body to the URL (no redirect is followed with the body).
    bool Post(const std::string& url, uint16_t port, const std::string& body, const std::string& contentType);
    bool Poll() { return client_.Poll(); }
    void WaitForAnswer() { client_.WaitForAnswer(); }
    void Abort() { client_.Abort(); }
    CHttpClient& Client() { return client_; }

    void AddListener(CHttpListener* listener);
    void RemoveListener(CHttpListener* listener);

private:
    void OnHttpResponse(const CHttpRequest& response) override;
    void OnHttpFailure(const std::string& errorText) override;
    bool Get(const std::string& url, uint16_t port);

    CHttpClient client_;
    int redirects_ = 0;
    std::vector<CHttpListener*> listeners_;
};
