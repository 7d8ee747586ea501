/*
 * Builds a request as text, sends it over a TCP connection on the calling thread and parses the
 * answer on a worker thread. SendRequest takes the URL apart, connects, sends and starts the
 * worker; the worker feeds received bytes to a reader and leaves the outcome in fields guarded by
 * a mutex. Poll must then be called repeatedly: it joins the worker, moves the outcome to the main
 * thread's fields and calls the listeners. The requester is itself a listener of its client, so a
 * redirect becomes a new request before its own listeners hear anything.
 */
#include "http/HttpClient.h"

#include "platform/Platform.h"
#include "util/DebugLog.h"

#include <algorithm>
#include <cstdio>

namespace {

char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

// Leading decimal digits after optional spaces; -1 when there are none or
// the number passes the limit.
int64_t LeadingNumber(const std::string& text, size_t from, int64_t limit)
{
    // Each digit is checked against the limit before the next one is multiplied in, so a long run
    // of digits cannot overflow as long as limit * 10 + 9 fits in 64 bits. Parsing stops at the
    // first other character: "200 OK" gives 200.
    size_t i = from;
    while (i < text.size() && text[i] == ' ')
        ++i;
    if (i >= text.size() || text[i] < '0' || text[i] > '9')
        return -1;
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > limit)
            return -1;
    }
    return value;
}

// A URL goes onto the request line as it is: anything that could end that
// line or split it is refused.
bool PrintableUrl(const std::string& url)
{
    return std::none_of(url.begin(), url.end(), [](char c) {
        // Where char is signed, bytes from 0x80 up would be negative and count as control
        // characters; the cast lets them pass.
        const auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7F;
    });
}

}  // namespace

// ---------------------------------------------------------------- CHttpRequest

void CHttpRequest::SetHeader(const std::string& name, const std::string& value)
{
    // A value that is empty or all spaces is stored as "", and the header is still sent with its
    // name.
    const size_t start = value.find_first_not_of(' ');
    const std::string trimmed = start == std::string::npos ? std::string() : value.substr(start);
    for (auto& header : headers) {
        // A replaced header keeps its place in the order.
        if (header.first == name) {
            header.second = trimmed;
            return;
        }
    }
    headers.emplace_back(name, trimmed);
}

std::string CHttpRequest::GetHeader(const std::string& name) const
{
    // The first match wins, so of two received names differing only in case the earlier one is
    // returned.
    for (const auto& header : headers)
        if (SameNameIgnoringCase(header.first, name))
            return header.second;
    return std::string();
}

std::string CHttpRequest::Serialize() const
{
    std::string out = first + " " + target + " " + version + "\r\n";
    for (const auto& header : headers)
        out += header.first + ": " + header.second + "\r\n";
    // The empty line ends the header block and must be there even without a body.
    out += "\r\n";
    out += body;
    return out;
}

// ---------------------------------------------------------------- URLs

SHttpUrl SplitHttpUrl(const std::string& url, uint16_t port)
{
    SHttpUrl result;
    result.port = port;
    std::string rest;
    if (const size_t slashes = url.find("//"); slashes != std::string::npos) {
        result.scheme = url.substr(0, slashes + 2);
        rest = url.substr(slashes + 2);
    } else {
        result.scheme = "http://";
        rest = url;
    }
    result.secure = result.scheme == "https://";
    const size_t slash = rest.find('/');
    std::string hostPort = rest.substr(0, slash);
    result.path = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
    result.host = hostPort;
    if (const size_t colon = hostPort.rfind(':'); colon != std::string::npos) {
        const std::string digits = hostPort.substr(colon + 1);
        // The whole text after the colon must be digits, since LeadingNumber alone would read
        // "80x" as 80. "h:" and "h:70000" give -1, "h:0" gives 0, and all three leave through the
        // return below with valid still false.
        const int64_t value = digits.size() <= 5 && digits.find_first_not_of("0123456789") == std::string::npos
                                  ? LeadingNumber(digits, 0, 65535)
                                  : -1;
        if (value < 1)
            return result;
        result.host = hostPort.substr(0, colon);
        result.port = static_cast<uint16_t>(value);
    }
    // Uses hostPort, not host, so a port written in the URL stays in the request target.
    result.full = result.scheme + hostPort + "/" + result.path;
    result.valid = !result.host.empty() && result.port != 0 && PrintableUrl(result.full);
    return result;
}

std::string Base64Encode(const std::string& bytes)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Every started group of three bytes yields four characters: 4 bytes reserve (4 + 2) / 3 * 4 =
    // 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // The casts keep a negative char from being sign-extended over the neighbouring bytes.
        const uint32_t v = static_cast<uint8_t>(bytes[i]) << 16 | static_cast<uint8_t>(bytes[i + 1]) << 8 |
                           static_cast<uint8_t>(bytes[i + 2]);
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += kAlphabet[v >> 6 & 63];
        out += kAlphabet[v & 63];
    }
    const size_t left = bytes.size() - i;
    // One or two bytes remain and are padded with zero bits. "Ma" gives v = 0x4D6100, indexes 19,
    // 22 and 4, hence "TWE="; "M" gives "TQ==".
    if (left > 0) {
        uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
        if (left == 2)
            v |= static_cast<uint8_t>(bytes[i + 1]) << 8;
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += left == 2 ? kAlphabet[v >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

// ---------------------------------------------------------------- CHttpResponseReader

CHttpResponseReader::Status CHttpResponseReader::Feed(const char* data, size_t size)
{
    // Written as a subtraction because received_ never exceeds limit_, while received_ + size
    // could wrap. Header bytes count towards the limit as well as the body.
    if (size > limit_ - received_)
        return Status::TooLarge;
    received_ += size;
    size_t i = 0;
    // A chunk may end anywhere, even inside a header name; line_ carries the unfinished line over
    // to the next call.
    while (!headerDone_ && i < size) {
        const char c = data[i++];
        // Dropping every '\r' in the header block makes CRLF and a bare LF end a line alike.
        if (c == '\r')
            continue;
        if (c != '\n') {
            line_ += c;
            continue;
        }
        if (line_.empty()) {
            headerDone_ = true;
            const std::string length = response_.GetHeader("content-length");
            const size_t digits = length.find_first_of("0123456789");
            // Only a value that starts with a digit after its spaces counts. A missing header or
            // one such as "-5" leaves expected_ at -1, and the body then runs until the peer
            // closes.
            if (digits != std::string::npos && length.find_first_not_of(' ') == digits) {
                // A length beyond what would ever be accepted is refused now
                // rather than waited for.
                expected_ = LeadingNumber(length, 0, static_cast<int64_t>(limit_));
                if (expected_ < 0)
                    return Status::TooLarge;
            }
        } else {
            HeaderLine();
        }
        line_.clear();
    }
    if (!headerDone_)
        return Status::More;
    // What follows the empty line in the same chunk already belongs to the body; i is 0 for later
    // chunks.
    response_.body.append(data + i, size - i);
    // An announced length of 0 completes here at once. Bytes past the announced length are cut
    // off.
    if (expected_ >= 0 && response_.body.size() >= static_cast<size_t>(expected_)) {
        response_.body.resize(static_cast<size_t>(expected_));
        return Status::Complete;
    }
    return Status::More;
}

void CHttpResponseReader::HeaderLine()
{
    // The first line is never taken as a header. "HTTP/1.0 404 Not Found" sets statusCode to 404;
    // a line without "HTTP" in front, or a number above 999, leaves it 0.
    if (firstLine_) {
        firstLine_ = false;
        response_.first = line_;
        if (line_.compare(0, 4, "HTTP") == 0) {
            const size_t space = line_.find(' ');
            if (space != std::string::npos) {
                const int64_t code = LeadingNumber(line_, space + 1, 999);
                response_.statusCode = code < 0 ? 0 : static_cast<int32_t>(code);
            }
        }
        return;
    }
    const size_t colon = line_.find(':');
    if (colon == std::string::npos)
        return;
    response_.SetHeader(line_.substr(0, colon), line_.substr(colon + 1));
}

bool CHttpResponseReader::Finish() const
{
    return headerDone_ && (expected_ < 0 || response_.body.size() >= static_cast<size_t>(expected_));
}

// ---------------------------------------------------------------- CHttpClient

CHttpClient::~CHttpClient()
{
    // Destroying a std::thread that is still joinable ends the program, so the worker has to be
    // joined first.
    Abort();
}

bool CHttpClient::SetProxy(const std::string& host, uint16_t port, const std::string& user,
                           const std::string& password)
{
    proxyHost_ = host;
    proxyPort_ = port;
    proxyUser_ = user;
    proxyPassword_ = password;
    useProxy_ = !host.empty();
    return useProxy_;
}

// Replaces whatever SetProxy stored before, user and password included, even when the system names
// no proxy.
bool CHttpClient::ReadSystemProxy()
{
    std::string host;
    int port = 0;
    if (platform::SystemProxy(host, port))
        SetProxy(host, static_cast<uint16_t>(port), "", "");
    else
        SetProxy("", 0, "", "");
    return true;
}

void CHttpClient::SetTimeouts(int connectMs, int receiveMs)
{
    connectTimeoutMs_ = connectMs;
    receiveTimeoutMs_ = receiveMs;
}

// Listeners are not told: the false returned by SendRequest is the caller's only notice. The
// worker must not be running, since the stream is closed here.
void CHttpClient::Fail(const std::string& text)
{
    stream_.Close();
    state_ = STATE_FAILED;
    errorText_ = text;
}

bool CHttpClient::SendRequest(const CHttpRequest& request, const std::string& url, uint16_t port)
{
    // The old worker must be gone before stream_ is reused and worker_ is assigned again;
    // assigning to a joinable std::thread ends the program.
    Abort();
    response_ = CHttpRequest();

    const SHttpUrl parts = SplitHttpUrl(url, port);
    if (!parts.valid) {
        Fail("Invalid URL");
        return false;
    }
    // The game only ever asks for plain pages; there is no secure transport.
    if (parts.secure) {
        Fail("Secure connections are not supported");
        return false;
    }

    // With a proxy only the connection goes elsewhere; the URL's own host still travels in the
    // request target.
    const std::string& name = useProxy_ ? proxyHost_ : parts.host;
    const uint16_t connectPort = useProxy_ ? proxyPort_ : parts.port;
    switch (stream_.Connect(name, connectPort, connectTimeoutMs_)) {
    case platform::TcpStream::ConnectResult::Connected:
        break;
    case platform::TcpStream::ConnectResult::NotFound:
        Fail("Host/Proxy was not found.");
        return false;
    case platform::TcpStream::ConnectResult::Failed: {
        char text[64];
        std::snprintf(text, sizeof text, "Could not connect to server (%08X)",
                      static_cast<unsigned>(stream_.LastError()));
        Fail(text);
        return false;
    }
    }

    // Headers are added to a copy, so the caller's request stays as it was.
    CHttpRequest sent = request;
    sent.target = parts.full;
    if (useProxy_) {
        sent.SetHeader("Proxy-Connection", "keep-alive");
        if (!proxyUser_.empty())
            sent.SetHeader("Proxy-Authorization", "Basic " + Base64Encode(proxyUser_ + ":" + proxyPassword_));
    } else {
        sent.SetHeader("Connection", "keep-alive");
    }
    if (!sent.body.empty())
        sent.SetHeader("content-length", std::to_string(sent.body.size()));
    current_ = sent;
    const std::string bytes = sent.Serialize();

    state_ = STATE_BUSY;
    const size_t out = stream_.Send(bytes.data(), bytes.size());
    if (out < bytes.size()) {
        if (out > 0)
            DebugLog("Did not sent complete packet (%d Bytes, %d Bytes sent)\n", static_cast<int>(bytes.size()),
                     static_cast<int>(out));
        // The server would wait for the rest of a cut request; nothing good
        // can come back.
        Fail("Could not send URL request");
        return false;
    }

    {
        // Cleared before the thread starts; afterwards the reset could wipe out the result of a
        // worker that finished quickly.
        std::lock_guard<std::mutex> lock(mutex_);
        finished_ = false;
        workerOk_ = false;
        workerError_.clear();
        workerResponse_ = CHttpRequest();
    }
    // The timeout is captured by value, so a later SetTimeouts neither races with the worker nor
    // changes this request.
    worker_ = std::thread([this, timeoutMs = receiveTimeoutMs_] { Receive(timeoutMs); });
    return true;
}

void CHttpClient::Receive(int timeoutMs)
{
    // Reader, buffer and outcome are local to the worker, so the mutex is needed only for the
    // handover at the end.
    CHttpResponseReader reader(kMaxResponseSize);
    std::vector<char> buffer(kReceiveBufferSize);
    bool ok = false;
    std::string error;
    for (;;) {
        const int n = stream_.Receive(buffer.data(), buffer.size(), timeoutMs);
        if (n == platform::TcpStream::kTimedOut) {
            error = "Server did not answer in time";
            break;
        }
        if (n < 0) {
            error = "Could not receive server response";
            break;
        }
        // The peer closed. That is the normal end of an answer without an announced length, but an
        // error if the header block or an announced body was cut short.
        if (n == 0) {
            if (reader.Received() == 0)
                error = "No answer received";
            else if (reader.Finish())
                ok = true;
            else
                error = "Could not receive server response";
            break;
        }
        const auto status = reader.Feed(buffer.data(), static_cast<size_t>(n));
        if (status == CHttpResponseReader::Status::TooLarge) {
            error = "Server response too large";
            break;
        }
        // Stops without waiting for the peer to close, which it may put off because the request
        // asked for keep-alive.
        if (status == CHttpResponseReader::Status::Complete) {
            ok = true;
            break;
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        workerOk_ = ok;
        workerError_ = std::move(error);
        if (ok)
            workerResponse_ = std::move(reader.Response());
        finished_ = true;
    }
    finishedSignal_.notify_all();
}

void CHttpClient::JoinWorker()
{
    if (worker_.joinable())
        worker_.join();
}

void CHttpClient::Abort()
{
    // Shutdown comes before the join so that a worker waiting in Receive need not sit out its
    // timeout. Close has to wait until after the join, while the worker can still be using the
    // stream.
    if (worker_.joinable()) {
        stream_.Shutdown();
        worker_.join();
    }
    stream_.Close();
    {
        // Drops an outcome that had arrived but was not yet polled.
        std::lock_guard<std::mutex> lock(mutex_);
        finished_ = false;
    }
    // A failed or done state is kept; only a request under way goes back to idle.
    if (state_ == STATE_BUSY)
        state_ = STATE_IDLE;
}

void CHttpClient::WaitForAnswer()
{
    if (!worker_.joinable())
        return;
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate covers a worker that finished before this call, as well as spurious wakeups.
    finishedSignal_.wait(lock, [this] { return finished_; });
}

bool CHttpClient::Poll()
{
    // Returns at once when nothing is under way or the answer is still being read, so it can be
    // called every tick.
    if (state_ != STATE_BUSY || !worker_.joinable())
        return false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!finished_)
            return false;
    }
    // Hardly blocks: finished_ is set as the last step of the worker before its signal.
    JoinWorker();
    stream_.Close();
    bool ok;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        finished_ = false;
        ok = workerOk_;
        if (ok)
            response_ = std::move(workerResponse_);
        else
            errorText_ = workerError_;
    }
    // Set before the listeners run, because one of them may start a new request and make the state
    // busy again.
    state_ = ok ? STATE_DONE : STATE_FAILED;

    // Copies: a listener may send the next request (which resets the
    // response) or remove itself.
    const auto listeners = listeners_;
    const CHttpRequest response = response_;
    const std::string error = errorText_;
    for (CHttpListener* listener : listeners) {
        // An earlier listener may have removed this one, and possibly destroyed it, during the
        // loop. One added meanwhile is not in the copy and first hears the next outcome.
        if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
            continue;
        if (ok)
            listener->OnHttpResponse(response);
        else
            listener->OnHttpFailure(error);
    }
    return true;
}

void CHttpClient::AddListener(CHttpListener* listener)
{
    // Null and duplicates are ignored, so a listener is called once per outcome. The pointer is
    // not owned; it must be removed before its object goes away.
    if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void CHttpClient::RemoveListener(CHttpListener* listener)
{
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

// ---------------------------------------------------------------- CHttpRequester

CHttpRequester::CHttpRequester()
{
    client_.AddListener(this);
}

CHttpRequester::~CHttpRequester()
{
    client_.Abort();
    client_.RemoveListener(this);
}

// Leaves redirects_ alone so that the count carries on through a chain; Request and Post set it to
// 0 when a new chain starts.
bool CHttpRequester::Get(const std::string& url, uint16_t port)
{
    CHttpRequest request;
    request.first = "GET";
    return client_.SendRequest(request, url, port);
}

bool CHttpRequester::Request(const std::string& url, uint16_t port)
{
    redirects_ = 0;
    return Get(url, port);
}

bool CHttpRequester::Post(const std::string& url, uint16_t port, const std::string& body, const std::string& contentType)
{
    redirects_ = 0;
    CHttpRequest request;
    request.first = "POST";
    request.SetHeader("Content-Type", contentType);
    request.body = body;
    return client_.SendRequest(request, url, port);
}

void CHttpRequester::OnHttpResponse(const CHttpRequest& response)
{
    // Only 302 is followed. Any other status, 404 included, reaches the listeners as a response.
    if (response.statusCode == 302) {
        const std::string location = response.GetHeader("Location");
        DebugLog("HTTPRedirect to %s\n", location.c_str());
        // A server that keeps sending the client elsewhere would keep it busy
        // for ever.
        if (redirects_ >= kMaxRedirects) {
            OnHttpFailure("Too many redirects");
            return;
        }
        ++redirects_;
        // SendRequest tells no listener when it fails, so the failure is passed on here. Without a
        // Location header the URL is empty and ends as "Invalid URL". Port 80 applies unless the
        // location names its own.
        if (!Get(location, 80))
            OnHttpFailure(client_.GetErrorText());
        return;
    }
    // Same scheme as in Poll: walk a copy, but call only those still registered.
    const auto listeners = listeners_;
    for (CHttpListener* listener : listeners)
        if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end())
            listener->OnHttpResponse(response);
}

void CHttpRequester::OnHttpFailure(const std::string& errorText)
{
    const auto listeners = listeners_;
    for (CHttpListener* listener : listeners)
        if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end())
            listener->OnHttpFailure(errorText);
}

void CHttpRequester::AddListener(CHttpListener* listener)
{
    if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void CHttpRequester::RemoveListener(CHttpListener* listener)
{
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}
