#pragma once
// The server side of a network game: listens on a port, gives every accepted
// connection a small client id, learns each client's player name and passes
// messages between clients.

#include "net/SocketHandler.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// One accepted client.
class CNetClientRecord : public CSocketConnection {
public:
    int32_t clientId = -1;
    std::string playerName;  // empty until announced
    bool ready = false;      // has announced its name; only ready clients get broadcasts
    std::vector<uint8_t> pending;
    uint32_t serial = 0;     // tells a record from a later one with the same id
    uint64_t connectedMs = 0;     // real time of the accept
    uint64_t partialSinceMs = 0;  // real time the unfinished frame in `pending` began; 0 = none
};

class CNetServer : public CSocketHandler {
public:
    CNetServer();
    ~CNetServer() override;

    bool HandleWindowMessage(int window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    void OnReceive(int socket, const uint8_t* bytes, int count) override;

    // Drops the client's record and closes its socket; false when unknown.
    virtual bool RemoveClient(int32_t clientId);
    // Introduces the other clients to a client that has announced its name.
    virtual bool SendClientList(int32_t clientId);
    // One message from client `sender`, whose from field has been checked to
    // be `sender`. The reader covers the whole body and starts at the type;
    // the handling here reads from the start of the body wherever an override
    // has left the reader. True when it was handled here; messages of types
    // the server does not know are relayed by their to field and give false.
    virtual bool OnMessage(int32_t sender, int32_t type, CNetReader& reader);
    virtual void OnClientJoined(int32_t clientId);
    virtual void OnClientDisconnecting(int32_t clientId);
    // Why the server lets a connection go, just before it does (a close by
    // the peer, a broken frame, a limit passed).
    virtual void OnClientDropped(int32_t clientId, const std::string& reason);
    virtual void OnServerStarted();
    virtual void OnServerStopped();
    // False with the reason the connecting player is told when a new
    // connection may not join now.
    virtual bool MayAcceptClient(std::string& reason);

    // Listens on the port (0 = one the system picks; see Port()).
    bool Start(int port);
    bool Stop();
    // Sends the message to every ready client, from fromId.
    void Broadcast(const CNetMessage& message, int32_t fromId);
    bool SendTo(const CNetMessage& message, int32_t fromId, int32_t toId);
    // Forwards a received body unchanged (reader over the whole body).
    bool RelayRaw(const CNetReader& reader, int32_t toId);
    CNetClientRecord* FindClient(int32_t clientId);
    CNetClientRecord* FindClientBySocket(int socket);

    bool IsStarted() const { return started_; }
    // The port being listened on; 0 when stopped.
    int Port() const;
    const std::map<int32_t, std::unique_ptr<CNetClientRecord>>& Clients() const { return clients_; }

    // Connections beyond this many are refused at once: four players, the
    // host's own client among them, and room for a few who are on their way
    // in or out.
    static constexpr size_t kMaxConnections = 8;
    static constexpr int kListenBacklog = 512;
    size_t maxConnections = kMaxConnections;
    // What a connection that has not joined yet may send in one frame, and
    // may have waiting to be sent to it: a join needs no more.
    static constexpr uint32_t kJoinMaxBody = 1024;
    static constexpr size_t kJoinMaxQueued = 64 * 1024;
    // Real-time limits after which a connection is dropped: a join that does
    // not finish, a queue that does not drain, a frame that does not complete.
    static constexpr uint32_t kJoinTimeoutMs = 10000;
    static constexpr uint32_t kDrainTimeoutMs = 10000;
    static constexpr uint32_t kPartialFrameTimeoutMs = 10000;
    uint32_t joinTimeoutMs = kJoinTimeoutMs;
    uint32_t drainTimeoutMs = kDrainTimeoutMs;
    uint32_t partialFrameTimeoutMs = kPartialFrameTimeoutMs;
    // How often those limits are looked at, on the program's clock.
    static constexpr uint32_t kCheckIntervalMs = 250;
    // Drops every connection that passed one of the limits.
    void CheckDeadlines();

protected:
    // Lets the client go and tells the others it left.
    void DropClient(int32_t clientId, const std::string& reason);

private:
    void AcceptClient();
    void Refuse(int socket, const platform::net::PeerAddress& peer, const std::string& reason);
    void ClientClosed(int socket);
    void ParsePending(int32_t clientId);

    CSocketConnection listener_;
    bool started_ = false;
    std::map<int32_t, std::unique_ptr<CNetClientRecord>> clients_;
    uint32_t nextSerial_ = 1;
};
