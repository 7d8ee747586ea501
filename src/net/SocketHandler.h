#pragma once
// The transport under the network game: a socket handler receives the
// notifications of its sockets (data arrived, connection waiting, connection
// closed) and timer ticks from the platform reactor, on the main thread, as
// messages of its own notification target; a socket connection is one TCP
// connection with its send side.
//
// The client and server classes derive from CSocketHandler and override
// HandleWindowMessage and OnReceive.

#include "net/NetMessage.h"
#include "platform/Net.h"
#include "util/ListenerList.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <vector>

// Messages of a handler's notification target.
enum : uint32_t {
    SOCKET_MESSAGE = 0x8000,  // a socket notification: wParam socket, lParam event | error << 16
    SOCKET_TIMER = 0x0113,    // a timer tick: wParam the timer id
    SOCKET_DESTROY = 0x0002,  // the target is going away
};

// Event codes handed to a handler's listeners.
enum : int32_t {
    SOCKET_EVENT_RECEIVED = 0,   // bytes arrived and OnReceive was not overridden
    SOCKET_EVENT_DESTROYED = 2,  // the handler was destroyed
    SOCKET_EVENT_IDLE = 3,       // a socket was idle for the idle interval
};

struct SocketEvent {
    int32_t type = 0;
    int32_t socket = 0;
    const uint8_t* data = nullptr;  // the received bytes, valid only during the call
    int32_t count = 0;
};

class CSocketListener {
public:
    virtual ~CSocketListener() = default;
    // True when the event was consumed.
    virtual bool OnSocketEvent(const SocketEvent& event) = 0;
};

// Notification code in lParam and its error.
inline unsigned SocketNotifyEvent(intptr_t lParam) { return static_cast<unsigned>(lParam) & 0xFFFFu; }
inline int SocketNotifyError(intptr_t lParam) { return static_cast<int>((static_cast<uint64_t>(lParam) >> 16) & 0xFFFFu); }

class CSocketConnection;

// Splitting a byte stream into frames. `buffer` holds what has arrived and
// keeps what is left of it afterwards. Each complete body goes to `deliver`,
// which returns false when the connection went away meanwhile.
enum class FrameResult {
    Done,        // every complete frame delivered; the rest waits in buffer
    Stopped,     // deliver asked to stop; buffer is empty
    BadLength,   // a length word is out of bounds; the connection must go
};
struct FrameSplit {
    FrameResult result = FrameResult::Done;
    bool incomplete = false;  // the last frame in the buffer still misses bytes
    uint32_t badLength = 0;
};
// A length above `maxBody` is a bad length.
FrameSplit SplitFrames(std::vector<uint8_t>& buffer, const std::function<bool(const uint8_t* body, uint32_t length)>& deliver,
                       uint32_t maxBody = kNetMaxBody);

class CSocketHandler : private platform::net::INoticeTarget {
public:
    CSocketHandler();
    virtual ~CSocketHandler();
    CSocketHandler(const CSocketHandler&) = delete;
    CSocketHandler& operator=(const CSocketHandler&) = delete;

    // Opens the notification target (and the idle timer when idleInterval is
    // set). True when already created.
    virtual bool Create();
    // Closes the target and tells the listeners. Always true.
    virtual bool Destroy();
    // One message of the target; true when handled. The base receives data
    // on NET_READ, walks the sockets for idle ones on a timer and always
    // returns false.
    virtual bool HandleWindowMessage(int window, uint32_t message, uintptr_t wParam, intptr_t lParam);
    // Bytes that arrived on a socket; the base hands them to the listeners.
    virtual void OnReceive(int socket, const uint8_t* bytes, int count);

    bool IsCreated() const { return created_; }
    int Window() const { return window_; }

    void AddListener(CSocketListener* listener) { listeners_.Add(listener); }
    void RemoveListener(CSocketListener* listener) { listeners_.Remove(listener); }
    // Hands the event to every listener at once.
    bool PostEvent(const SocketEvent& event);

    // Interval of the idle timer in ms; 0 = no own timer.
    uint32_t idleInterval = 0;

    // The largest single receive.
    static constexpr int kReceiveSize = 20000;

private:
    void OnNotice(int target, const platform::net::Notice& notice) override;
    void CloseWindow();

    TListenerList<CSocketListener> listeners_;
    bool created_ = false;
    int window_ = 0;
};

// One TCP connection. Sending never waits: what the socket does not take at
// once waits in the connection's own queue and goes out when the reactor says
// there is room again. A peer that lets the queue grow past its cap loses the
// connection.
class CSocketConnection {
public:
    CSocketConnection();
    virtual ~CSocketConnection();
    CSocketConnection(const CSocketConnection&) = delete;
    CSocketConnection& operator=(const CSocketConnection&) = delete;

    // Sends all bytes or queues what the socket does not take now; false (and
    // lastError set) when the connection failed or the queue would pass its cap.
    virtual bool SendBytes(const void* data, int count);
    // Sends the length word and the body of the message.
    virtual bool SendMessage(const CNetMessage& message);
    // The same with the from and to fields replaced.
    bool SendMessageAs(const CNetMessage& message, int32_t from, int32_t to);
    // Sends an encoded body behind its length word.
    bool SendBody(const uint8_t* body, size_t size);
    // Writes as much of the queue as the socket takes now; the handler calls
    // it when the reactor reports room. False once the connection failed.
    bool Flush();

    // Takes the socket (-1 for none) and enters it in the socket registry.
    void SetSocket(int socket);
    int Socket() const { return socket_; }
    // Abortive close: unsent data is dropped and the peer sees a reset.
    // -1 when there was no socket.
    int Close();
    // Orderly close: the reactor sends what is queued, then closes, without
    // anybody waiting for it. -1 when there was no socket.
    int CloseGracefully();

    // Bytes waiting to be sent.
    size_t Queued() const { return queued_; }
    // True when bytes have waited and none of them went out for longer than
    // `limitMs` (real time).
    bool Stalled(uint64_t nowMs, uint32_t limitMs) const;
    // True once a send failed or the queue passed its cap; every later send
    // fails at once.
    bool Failed() const { return failed_; }

    // The connection registered for a socket, or nothing.
    static CSocketConnection* FindBySocket(int socket);
    // Every live connection, in socket order.
    static const std::map<int, CSocketConnection*>& Registry();

    uint32_t lastActivity = 0;
    int32_t lastError = 0;
    platform::net::PeerAddress peerAddress;

    // The most bytes that may wait for a peer that does not read.
    static constexpr size_t kMaxQueued = 4u * 1024 * 1024;
    size_t maxQueued = kMaxQueued;
    // How long an orderly close may take before the socket is just closed.
    static constexpr uint32_t kCloseDeadlineMs = 5000;

private:
    // The queue is given up: the socket is shut down, so its handler sees it
    // close and lets the connection go.
    void Fail(int error);

    int socket_ = -1;
    bool failed_ = false;
    // The queue in chunks, so neither adding nor sending moves what waits.
    std::deque<std::vector<uint8_t>> out_;
    size_t outHead_ = 0;  // bytes of the first chunk already sent
    size_t queued_ = 0;
    uint64_t lastDrainMs_ = 0;  // real time when the queue last moved or was empty
};
