#pragma once
// Helpers for the network suites: pumping the reactor until something holds,
// a raw peer that speaks bytes instead of messages, and a client that keeps a
// readable trace of every message it receives.

#include "net/Lounge.h"
#include "net/NetMessage.h"
#include "platform/Net.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace nettest {

// Pumps until the condition holds; false when it never did. Each pump waits
// for socket activity for a few milliseconds at most, so the cap bounds the
// test without timing anything.
inline bool PumpUntil(const std::function<bool()>& condition, int maxPumps = 2000)
{
    for (int i = 0; i < maxPumps; ++i) {
        if (condition())
            return true;
        platform::net::Pump(5);
    }
    return condition();
}

// Pumps a fixed number of times, for checks that something does NOT happen
// after everything sent before has visibly arrived.
inline void PumpFor(int pumps)
{
    for (int i = 0; i < pumps; ++i)
        platform::net::Pump(1);
}

inline std::vector<uint8_t> Frame(const CNetMessage& message)
{
    CByteBuffer body;
    message.Write(body);
    CByteBuffer frame;
    frame.AppendUInt32(static_cast<uint32_t>(body.Size()));
    frame.AppendBytes(body.Data(), body.Size());
    return frame.Bytes();
}

// A bare TCP peer on 127.0.0.1.
class RawPeer {
public:
    RawPeer() = default;
    ~RawPeer() { Close(); }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    bool Connect(int port)
    {
        socket_ = platform::net::CreateTcpSocket();
        uint8_t ip[4];
        return socket_ >= 0 && platform::net::Resolve("127.0.0.1", ip) &&
               platform::net::Connect(socket_, ip, port, 5000);
    }
    void Adopt(int socket) { socket_ = socket; }
    int Socket() const { return socket_; }

    bool Send(const std::vector<uint8_t>& bytes)
    {
        size_t done = 0;
        while (done < bytes.size()) {
            const int n = platform::net::Send(socket_, bytes.data() + done, static_cast<int>(bytes.size() - done), 5000);
            if (n < 0)
                return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

    // Takes whatever has arrived. False once the peer closed or reset;
    // lastError then holds the error (0 for an orderly close).
    bool Drain()
    {
        uint8_t buffer[4096];
        for (;;) {
            int error = 0;
            const int n = platform::net::Receive(socket_, buffer, sizeof buffer, &error);
            if (n > 0) {
                received.insert(received.end(), buffer, buffer + n);
                continue;
            }
            if (n == 0) {
                closed = true;
                lastError = 0;
                return false;
            }
            if (error == platform::net::WouldBlockError())
                return true;
            closed = true;
            lastError = error;
            return false;
        }
    }

    // Complete frames received so far, as bodies.
    std::vector<std::vector<uint8_t>> Bodies() const
    {
        std::vector<std::vector<uint8_t>> out;
        size_t d = 0;
        while (received.size() - d >= 4) {
            const uint32_t length = NetReadUInt32(received.data() + d);
            if (received.size() - d - 4 < length)
                break;
            out.emplace_back(received.begin() + static_cast<std::ptrdiff_t>(d + 4),
                             received.begin() + static_cast<std::ptrdiff_t>(d + 4 + length));
            d += 4 + length;
        }
        return out;
    }

    void Close()
    {
        if (socket_ >= 0)
            platform::net::Close(socket_, false);
        socket_ = -1;
    }

    std::vector<uint8_t> received;
    bool closed = false;
    int lastError = 0;

private:
    int socket_ = -1;
};

// One line per received message, e.g. "CLIENT_INFO 2 Bob" or "ENTER 3 0".
inline std::string Describe(int32_t type, CNetReader& reader)
{
    switch (type) {
    case M_TEXT: {
        CTextMessage m(reader);
        return "TEXT " + std::to_string(m.from) + " " + m.text;
    }
    case M_SET_CLIENT_ID:
        return "SET_ID " + std::to_string(CSetClientIdMessage(reader).clientId);
    case M_CLIENT_LEFT:
        return "LEFT " + std::to_string(CClientLeftMessage(reader).clientId);
    case M_CLIENT_INFO: {
        CClientInfoMessage m(reader);
        return "CLIENT_INFO " + std::to_string(m.clientId) + " " + m.name;
    }
    case M_ENTER_GROUP: {
        CEnterGroupMessage m(reader);
        return "ENTER " + std::to_string(m.clientId) + " " + std::to_string(m.groupId);
    }
    case M_LEAVE_GROUP: {
        CLeaveGroupMessage m(reader);
        return "LEAVE " + std::to_string(m.clientId) + " " + std::to_string(m.groupId);
    }
    case M_CREATE_GROUP: {
        CCreateGroupMessage m(reader);
        return "CREATE " + std::to_string(m.groupId) + " " + m.name;
    }
    case M_DESTROY_GROUP:
        return "DESTROY " + std::to_string(CDestroyGroupMessage(reader).groupId);
    default: {
        CNetMessage m(reader);
        return "TYPE " + std::to_string(type) + " from " + std::to_string(m.from) + " to " + std::to_string(m.to);
    }
    }
}

// A lounge client that keeps a trace of its messages and notifications.
class TraceClient : public CLoungeClient {
public:
    bool OnMessage(int32_t type, CNetReader& reader) override
    {
        CNetReader copy(reader.Data(), reader.Size());
        trace.push_back(Describe(type, copy));
        return CLoungeClient::OnMessage(type, reader);
    }
    void OnText(int32_t fromId, const std::string& text) override
    {
        texts.push_back(std::to_string(fromId) + ": " + text);
    }
    void OnClientLeft(int32_t clientId) override { left.push_back(clientId); }
    void OnDisconnected() override { ++disconnects; }

    bool Has(const std::string& line) const
    {
        for (const auto& l : trace)
            if (l == line)
                return true;
        return false;
    }

    std::vector<std::string> trace;
    std::vector<std::string> texts;
    std::vector<int32_t> left;
    int disconnects = 0;
};

// A message as the peer `from` would send it.
template <class M>
std::vector<uint8_t> FrameFrom(M message, int32_t from, int32_t to = NET_ID_SERVER)
{
    message.from = from;
    message.to = to;
    return Frame(message);
}

// A raw peer that takes its id and joins, then reads nothing ever again.
inline bool JoinAndSleep(RawPeer& peer, int port, const std::string& name, int32_t& id)
{
    if (!peer.Connect(port))
        return false;
    if (!PumpUntil([&] {
            peer.Drain();
            return !peer.Bodies().empty();
        }))
        return false;
    const auto bodies = peer.Bodies();
    CNetReader reader(bodies.front().data(), bodies.front().size());
    id = CSetClientIdMessage(reader).clientId;
    return peer.Send(FrameFrom(CClientInfoMessage(id, name), id));
}

inline double MsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Nanoseconds this thread has been ready to run but waited for a core; 0
// where the kernel does not say.
inline uint64_t RunQueueWaitNs()
{
    std::ifstream stat("/proc/thread-self/schedstat");
    uint64_t running = 0;
    uint64_t waiting = 0;
    stat >> running >> waiting;
    return waiting;
}

// How long a stretch of this thread's work took in wall time, less the time
// it only waited for a core. On a loaded machine the rest is what the code
// itself spent, running or waiting in a system call: what a stall is.
class StallWatch {
public:
    StallWatch() : start_(std::chrono::steady_clock::now()), queued_(RunQueueWaitNs()) {}
    double Ms() const
    {
        const double wall = MsSince(start_);
        const double queued = static_cast<double>(RunQueueWaitNs() - queued_) / 1e6;
        return std::max(0.0, wall - queued);
    }

private:
    std::chrono::steady_clock::time_point start_;
    uint64_t queued_;
};

// Connects the client to a bare listening peer on 127.0.0.1 and hands the
// peer's end to `server`, so a test can speak for the server byte by byte.
inline bool ConnectToRawServer(TraceClient& client, RawPeer& server)
{
    const int listener = platform::net::CreateTcpSocket();
    int accepted = -1;
    const bool ok = platform::net::Listen(listener, 0, 5) &&
                    client.Connect("127.0.0.1", platform::net::LocalPort(listener), "A") &&
                    PumpUntil([&] { return (accepted = platform::net::Accept(listener, nullptr)) >= 0; });
    platform::net::Close(listener, false);
    if (ok)
        server.Adopt(accepted);
    return ok;
}

}  // namespace nettest
