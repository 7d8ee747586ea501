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
    virtual void OnServerStarted();
    virtual void OnServerStopped();
    virtual bool MayAcceptClient();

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

private:
    void AcceptClient();
    void ClientClosed(int socket);
    void DropClient(int32_t clientId);
    void ParsePending(int32_t clientId);

    CSocketConnection listener_;
    bool started_ = false;
    std::map<int32_t, std::unique_ptr<CNetClientRecord>> clients_;
    uint32_t nextSerial_ = 1;
};
