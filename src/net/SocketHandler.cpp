/*
 * Carries bytes between the platform's sockets and the code above it. CSocketHandler turns
 * platform notices into window messages, receives on read notices and passes the bytes to
 * OnReceive, which by default posts them to listeners. CSocketConnection sends directly while
 * nothing waits, queues what the socket does not take, and empties the queue when a write notice
 * calls Flush. The two meet in a registry from socket number to connection, which SetSocket keeps
 * up to date. SplitFrames is the receiving counterpart of SendBody: a four-byte length, then the
 * body.
 */
#include "net/SocketHandler.h"

#include "platform/Platform.h"
#include "util/Bytes.h"
#include "util/DebugLog.h"

#include <algorithm>
#include <cerrno>
#include <vector>

namespace {

// Holds plain pointers and owns nothing. The destructor of a connection closes it and so takes its
// entry out before the memory goes.
std::map<int, CSocketConnection*>& SocketRegistry()
{
    // Never destroyed, like the reactor: connections held by other statics
    // leave it during static destruction.
    static auto* registry = new std::map<int, CSocketConnection*>;
    return *registry;
}

}  // namespace

// ---------------------------------------------------------------- framing

FrameSplit SplitFrames(std::vector<uint8_t>& buffer, const std::function<bool(const uint8_t*, uint32_t)>& deliver,
                       uint32_t maxBody)
{
    // With 50 bytes holding a frame of length 20 and the start of one of length 30, the first
    // takes 24 bytes. Of the second only 22 of its 30 body bytes are here, so 26 bytes, its length
    // word included, go back to the buffer and `incomplete` is set.
    FrameSplit split;
    // Nothing is looked at before a length word and a whole header are here.
    if (buffer.size() < kNetMinFrame)
        return split;

    // The bytes are taken out of the caller's buffer while they are handed
    // out: a handler may close the connection that owns it.
    std::vector<uint8_t> bytes = std::move(buffer);
    buffer.clear();
    size_t d = 0;
    while (d < bytes.size()) {
        // Less than a length word is left. It goes back to the buffer but does not set
        // `incomplete`; the caller notices it by the buffer not being empty.
        if (bytes.size() - d < 4)
            break;
        const uint32_t length = NetReadUInt32(bytes.data() + d);
        // Checked before waiting for the body, so that an oversized length is turned down at once
        // instead of making the buffer grow. The remaining bytes are not put back, because without
        // a valid length the next frame cannot be found.
        if (length < kNetHeaderSize || length > maxBody) {
            split.result = FrameResult::BadLength;
            split.badLength = length;
            return split;
        }
        if (bytes.size() - d - 4 < length) {
            split.incomplete = true;
            break;
        }
        if (!deliver(bytes.data() + d + 4, length)) {
            // `buffer` must not be touched here: `deliver` answers false when its owner may
            // already be destroyed. For the same reason a handler that destroys the owner has to
            // answer false.
            split.result = FrameResult::Stopped;
            return split;
        }
        d += 4 + static_cast<size_t>(length);
    }
    if (d < bytes.size())
        buffer.assign(bytes.begin() + static_cast<std::ptrdiff_t>(d), bytes.end());
    return split;
}

// ---------------------------------------------------------------- CSocketHandler

CSocketHandler::CSocketHandler() = default;

CSocketHandler::~CSocketHandler()
{
    // No event on the way out: the listeners may be gone already.
    CloseWindow();
}

bool CSocketHandler::Create()
{
    if (created_)
        return true;
    window_ = platform::net::OpenTarget(this);
    if (window_ == 0)
        return false;
    // An idleInterval of 0 at this moment means that no idle timer is started here.
    if (idleInterval != 0)
        platform::net::StartTimer(window_, 1, idleInterval);
    created_ = true;
    return true;
}

// Unlike the destructor, this tells the listeners, and only after the target is closed. A call
// without a created target posts nothing.
bool CSocketHandler::Destroy()
{
    if (!created_)
        return true;
    CloseWindow();
    PostEvent(SocketEvent{SOCKET_EVENT_DESTROYED, 0, nullptr, 0});
    return true;
}

void CSocketHandler::CloseWindow()
{
    if (!created_)
        return;
    const int window = window_;
    // Cleared before the target is closed, so that a call that comes back here meanwhile finds
    // nothing left to close.
    created_ = false;
    window_ = 0;
    platform::net::CloseTarget(window);
}

void CSocketHandler::OnNotice(int target, const platform::net::Notice& notice)
{
    switch (notice.kind) {
    case platform::net::Notice::Socket: {
        // The event goes into the low 16 bits and the error into the 16 above: event 1 with error
        // 104 gives 0x680001.
        const intptr_t lParam = static_cast<intptr_t>(notice.event & 0xFFFFu) |
                                static_cast<intptr_t>(static_cast<unsigned>(notice.error) & 0xFFFFu) << 16;
        HandleWindowMessage(target, SOCKET_MESSAGE, static_cast<uintptr_t>(notice.socket), lParam);
        break;
    }
    case platform::net::Notice::Timer:
        HandleWindowMessage(target, SOCKET_TIMER, static_cast<uintptr_t>(notice.timer), 0);
        break;
    case platform::net::Notice::Destroy:
        HandleWindowMessage(target, SOCKET_DESTROY, 0, 0);
        break;
    }
}

bool CSocketHandler::HandleWindowMessage(int window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (message == SOCKET_MESSAGE && SocketNotifyEvent(lParam) == platform::net::NET_READ) {
        const int socket = static_cast<int>(wParam);
        if (CSocketConnection* connection = CSocketConnection::FindBySocket(socket))
            connection->lastActivity = platform::GetTickCount();
        // One receive per notice; whatever is left comes with the next one.
        std::vector<uint8_t> buffer(kReceiveSize);
        int error = 0;
        const int n = platform::net::Receive(socket, buffer.data(), kReceiveSize, &error);
        if (n < 0) {
            // Finding nothing to read after all is ordinary and not worth a log line. A receive of
            // 0 bytes is no error either and reaches OnReceive with count 0.
            if (error != platform::net::WouldBlockError())
                DebugLog("CSocketHandler recv error %x", static_cast<unsigned>(error));
        } else {
            OnReceive(socket, buffer.data(), n);
        }
    }
    if (message == SOCKET_MESSAGE && SocketNotifyEvent(lParam) == platform::net::NET_WRITE) {
        if (CSocketConnection* connection = CSocketConnection::FindBySocket(static_cast<int>(wParam)))
            connection->Flush();
    }
    if (message == SOCKET_DESTROY)
        platform::net::StopTimer(window, 1);
    if (message == SOCKET_TIMER) {
        const uint32_t now = platform::GetTickCount();
        // The numbers are copied first because a listener may close connections while it handles
        // the event, which changes the registry. Each one is looked up again for the same reason.
        std::vector<int> sockets;
        for (const auto& [socket, connection] : SocketRegistry())
            sockets.push_back(socket);
        for (int socket : sockets) {
            CSocketConnection* connection = CSocketConnection::FindBySocket(socket);
            if (!connection || now - connection->lastActivity < idleInterval)
                continue;
            // Restarts the count, so a connection that stays silent is reported once per
            // idleInterval and not on each tick after the first.
            connection->lastActivity = now;
            PostEvent(SocketEvent{SOCKET_EVENT_IDLE, socket, nullptr, 0});
        }
    }
    return false;
}

// The bytes lie in a buffer local to HandleWindowMessage, so a listener that needs them after the
// event must copy them.
void CSocketHandler::OnReceive(int socket, const uint8_t* bytes, int count)
{
    PostEvent(SocketEvent{SOCKET_EVENT_RECEIVED, socket, bytes, count});
}

bool CSocketHandler::PostEvent(const SocketEvent& event)
{
    return listeners_.Send([&event](CSocketListener* listener) { return listener->OnSocketEvent(event); });
}

// ---------------------------------------------------------------- CSocketConnection

CSocketConnection::CSocketConnection() : lastActivity(platform::GetTickCount()) {}

// Bytes still queued are lost here; an owner that wants them sent calls CloseGracefully first.
CSocketConnection::~CSocketConnection()
{
    Close();
}

// Only changes which socket this object stands for; the previous one is not closed.
void CSocketConnection::SetSocket(int socket)
{
    auto& registry = SocketRegistry();
    if (socket_ != -1) {
        auto it = registry.find(socket_);
        // The entry is erased only if it is ours, since another connection may have registered the
        // same number meanwhile.
        if (it != registry.end() && it->second == this)
            registry.erase(it);
    }
    socket_ = socket;
    if (socket != -1)
        registry[socket] = this;
}

int CSocketConnection::Close()
{
    out_.clear();
    outHead_ = 0;
    queued_ = 0;
    failed_ = false;
    if (socket_ == -1)
        return -1;
    const int socket = socket_;
    // Unregistered before the close, because the system may hand out the number again as soon as
    // it is free.
    SetSocket(-1);
    return platform::net::Close(socket, true);
}

// Gives the socket and the unsent bytes to the platform, so the object can be destroyed right
// after. A connection that has failed is closed at once instead.
int CSocketConnection::CloseGracefully()
{
    if (socket_ == -1)
        return -1;
    const int socket = socket_;
    SetSocket(-1);
    if (failed_)
        return platform::net::Close(socket, true);
    std::vector<uint8_t> rest;
    rest.reserve(queued_);
    // Only the front chunk can be partly sent: with 100 bytes in it and outHead_ at 40, its last
    // 60 are copied, and later chunks go in whole.
    for (const auto& chunk : out_)
        rest.insert(rest.end(), chunk.begin() + static_cast<std::ptrdiff_t>(&chunk == &out_.front() ? outHead_ : 0), chunk.end());
    out_.clear();
    outHead_ = 0;
    queued_ = 0;
    platform::net::CloseAfterSending(socket, rest.data(), rest.size(), kCloseDeadlineMs);
    return 0;
}

CSocketConnection* CSocketConnection::FindBySocket(int socket)
{
    auto it = SocketRegistry().find(socket);
    return it == SocketRegistry().end() ? nullptr : it->second;
}

const std::map<int, CSocketConnection*>& CSocketConnection::Registry()
{
    return SocketRegistry();
}

// True means that the bytes were sent or queued, not that they arrived. After a failure each call
// gives false until Close resets the state.
bool CSocketConnection::SendBytes(const void* data, int count)
{
    lastActivity = platform::GetTickCount();
    if (failed_) {
        return false;
    }
    if (count <= 0)
        return true;
    const auto* at = static_cast<const uint8_t*>(data);
    // Sending directly is allowed only with an empty queue; otherwise the new bytes would overtake
    // those that wait.
    if (Queued() == 0) {
        // The common case: the socket takes it all at once and nothing waits.
        int error = 0;
        const int sent = platform::net::Send(socket_, at, count, 0, &error);
        if (sent < 0) {
            lastError = error;
            DebugLog("send failed %d\n", error);
            failed_ = true;
            return false;
        }
        at += sent;
        count -= sent;
        // Set even if the socket took nothing, so that Stalled measures from the moment the queue
        // began.
        lastDrainMs_ = platform::net::MonotonicMs();
        if (count == 0)
            return true;
    }
    // With a cap of 65536 and 65000 bytes waiting, 400 more fit but 600 more end the connection.
    // The bytes cannot just be skipped, as the peer would lose track of the frames.
    if (Queued() + static_cast<size_t>(count) > maxQueued) {
        DebugLog("Connection %d: %zu bytes wait to be sent, more than the cap of %zu; dropping it", socket_,
                 Queued() + static_cast<size_t>(count), maxQueued);
        Fail(ENOBUFS);
        return false;
    }
    // Small messages share a chunk; a big one gets its own.
    constexpr size_t kChunk = 64 * 1024;
    // If the last chunk holds 65000 bytes, another 1000 would pass 65536 and start a new chunk.
    // The space is reserved up front so that filling a chunk does not move it.
    if (out_.empty() || out_.back().size() + static_cast<size_t>(count) > kChunk)
        out_.emplace_back().reserve(std::max(kChunk, static_cast<size_t>(count)));
    out_.back().insert(out_.back().end(), at, at + count);
    queued_ += static_cast<size_t>(count);
    platform::net::WantWrite(socket_, true);
    return true;
}

bool CSocketConnection::Flush()
{
    if (failed_)
        return false;
    while (!out_.empty()) {
        const std::vector<uint8_t>& chunk = out_.front();
        int error = 0;
        const int sent = platform::net::Send(socket_, chunk.data() + outHead_, static_cast<int>(chunk.size() - outHead_), 0, &error);
        if (sent < 0) {
            lastError = error;
            DebugLog("send failed %d\n", error);
            failed_ = true;
            return false;
        }
        // The socket takes no more for now. Write notices stay requested, so the next one
        // continues from outHead_.
        if (sent == 0)
            return true;
        outHead_ += static_cast<size_t>(sent);
        queued_ -= static_cast<size_t>(sent);
        lastDrainMs_ = platform::net::MonotonicMs();
        if (outHead_ == chunk.size()) {
            out_.pop_front();
            outHead_ = 0;
        }
    }
    // With nothing left to send, write notices would only call here for no purpose.
    platform::net::WantWrite(socket_, false);
    return true;
}

// Needs a non-empty queue, because an idle connection may have sent its last byte long ago. Any
// progress restarts the time, so a slow reader is not stalled.
bool CSocketConnection::Stalled(uint64_t nowMs, uint32_t limitMs) const
{
    return Queued() > 0 && nowMs - lastDrainMs_ > limitMs;
}

// Shuts the socket down but neither closes nor unregisters it, so the owner can still find the
// connection and has to close it.
void CSocketConnection::Fail(int error)
{
    lastError = error;
    failed_ = true;
    out_.clear();
    outHead_ = 0;
    queued_ = 0;
    platform::net::Shutdown(socket_);
}

bool CSocketConnection::SendBody(const uint8_t* body, size_t size)
{
    uint8_t length[4];
    PutLE32(length, static_cast<uint32_t>(size));
    if (!SendBytes(length, 4)) {
        DebugLog("Send Size failed");
        return false;
    }
    return SendBytes(body, static_cast<int>(size));
}

// Sends the message with the from and to it already carries, whereas SendMessageAs replaces both.
bool CSocketConnection::SendMessage(const CNetMessage& message)
{
    CByteBuffer buffer;
    message.Write(buffer);
    return SendBody(buffer.Data(), buffer.Size());
}

bool CSocketConnection::SendMessageAs(const CNetMessage& message, int32_t from, int32_t to)
{
    CByteBuffer buffer;
    message.Write(buffer);
    if (buffer.Size() < kNetHeaderSize)
        return false;
    // The header is type, from, to: patch the two addresses in place.
    std::vector<uint8_t> body = buffer.Bytes();
    for (int i = 0; i < 4; ++i) {
        // Lowest byte first: an id of 300 becomes 2C 01 00 00. The cast to unsigned lets negative
        // ids be shifted the same way, so -1 becomes four bytes of FF.
        body[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(from) >> (8 * i));
        body[8 + i] = static_cast<uint8_t>(static_cast<uint32_t>(to) >> (8 * i));
    }
    return SendBody(body.data(), body.size());
}
