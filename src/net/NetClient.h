#pragma once
// The client side of a network game: connects to a server, learns its own id
// and the other clients' names, and exchanges messages with them.

#include "net/SocketHandler.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CNetClient : public CSocketHandler {
public:
    CNetClient();
    ~CNetClient() override;

    bool HandleWindowMessage(int window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    void OnReceive(int socket, const uint8_t* bytes, int count) override;

    // Connects to host:port (a name or a dotted address) and waits until the
    // connection stands or fails. An empty name announces "Anonymous".
    virtual bool Connect(const std::string& host, int port, const std::string& playerName);
    // Closes the connection; always true.
    virtual bool Disconnect();
    // One message from the server. The reader covers the whole body and
    // starts at the type; the handling here reads from the start of the body
    // wherever an override has left the reader. True when it was handled here.
    virtual bool OnMessage(int32_t type, CNetReader& reader);
    virtual void OnText(int32_t fromId, const std::string& text);
    virtual void OnConnected();
    virtual void OnDisconnected();
    virtual void OnClientInfo(int32_t clientId);
    virtual void OnClientLeft(int32_t clientId);
    // Announces this player once the server gave an id: the plain name here;
    // a game may say more.
    virtual bool SendJoin();

    // Sends to every client (from = own id, to = -1).
    bool SendToAll(const CNetMessage& message);
    // Sends to the server alone (from = own id, to = 0).
    bool SendToServer(const CNetMessage& message);
    int32_t GetOwnId() const { return ownId_; }
    bool IsConnected() const { return connected_; }
    // True once the server has taken the join (it echoes the name back).
    bool HasJoined() const { return joined_; }
    // The announced name of a client; false when the client is unknown.
    bool FindClientName(int32_t clientId, std::string& name) const;

    const std::string& PlayerName() const { return playerName_; }
    // What the server said before it took this connection's join: the
    // reason it refused the connection. Empty when it said nothing; kept until the
    // next Connect.
    const std::string& RefusalReason() const { return refusal_; }
    const std::map<int32_t, std::string>& KnownClients() const { return knownClients_; }
    CSocketConnection& Connection() { return connection_; }

    // How long Connect waits for the server.
    static constexpr uint32_t kConnectTimeoutMs = 5000;

private:
    void ParsePending();
    // Closes a connection whose peer sent a frame we will not read.
    void DropBadPeer(uint32_t length);

    CSocketConnection connection_;
    int32_t ownId_ = -1;
    bool connected_ = false;
    bool joined_ = false;
    std::string playerName_ = "Anonymous";
    std::string refusal_;
    std::map<int32_t, std::string> knownClients_;
    std::vector<uint8_t> pending_;
    // Changes at every Disconnect, so a parse loop notices that the
    // connection it was reading went away under a handler.
    uint32_t session_ = 0;
};
