/*
 * Runs the server on messages from its socket target: accept notices become client records with an
 * id, received bytes gather in a record's pending buffer, and ParsePending cuts them into frames
 * for OnMessage, which answers them, passes them on or swallows them. Timer ticks run
 * CheckDeadlines, and late, closed or misbehaving connections leave through DropClient. Handlers
 * and virtual hooks may remove a client while its message is being handled, so the code keeps ids
 * and looks records up again afterwards. Start must succeed before connections are taken, and Stop
 * empties the client map.
 */
#include "net/NetServer.h"

#include "platform/Platform.h"
#include "util/Bytes.h"
#include "util/DebugLog.h"

#include <cstdio>
#include <vector>

CNetServer::CNetServer() = default;

CNetServer::~CNetServer()
{
    // Virtual calls made from here stay in this class, so a subclass's OnServerStopped runs only
    // if Stop was called before this destructor is reached.
    Stop();
}

// A second Start while running changes nothing and gives true, even for another port. After a
// failure no listener stays open, but a message target that was already created is kept for the
// next try.
bool CNetServer::Start(int port)
{
    if (started_)
        return true;
    if (!IsCreated() && !Create())
        return false;
    const int socket = platform::net::CreateTcpSocket();
    if (socket < 0)
        return false;
    listener_.SetSocket(socket);
    // A burst of connects must wait in the backlog until the next pump, not
    // be turned away by the kernel: each gets an id or a reason from us.
    if (!platform::net::Listen(socket, port, kListenBacklog) ||
        !platform::net::Select(socket, Window(),
                               platform::net::NET_READ | platform::net::NET_ACCEPT | platform::net::NET_CLOSE)) {
        listener_.Close();
        return false;
    }
    DebugLog("[Server]Server started");
    platform::net::StartTimer(Window(), 1, kCheckIntervalMs);
    // Set before the hook, so that OnServerStarted can already ask Port() which port is in use;
    // that matters when Start was given 0.
    started_ = true;
    OnServerStarted();
    return true;
}

// Clients are not reported one by one: neither OnClientDropped nor OnClientDisconnecting runs
// here. OnServerStopped comes last, when the client map is empty and Port() gives 0.
bool CNetServer::Stop()
{
    if (!started_)
        return true;
    // The last messages (game over, results) are on their way: they go out
    // before the connections close.
    for (auto& [id, client] : clients_)
        client->CloseGracefully();
    // CloseGracefully has taken the sockets out of the records, so the Close in their destructors
    // finds none and cannot cut off bytes still being sent.
    clients_.clear();
    listener_.Close();
    platform::net::StopTimer(Window(), 1);
    DebugLog("[Server]Server stopped");
    started_ = false;
    OnServerStopped();
    return true;
}

int CNetServer::Port() const
{
    return started_ ? platform::net::LocalPort(listener_.Socket()) : 0;
}

bool CNetServer::HandleWindowMessage(int window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (message == SOCKET_MESSAGE) {
        const unsigned event = SocketNotifyEvent(lParam);
        if (event == platform::net::NET_ACCEPT && started_ && static_cast<int>(wParam) == listener_.Socket())
            AcceptClient();
        else if (event == platform::net::NET_CLOSE)
            ClientClosed(static_cast<int>(wParam));
    } else if (message == SOCKET_TIMER && started_) {
        CheckDeadlines();
    }
    // The base class reads the bytes and calls back into OnReceive, and it flushes queues on write
    // notices, so its part must run after ours.
    return CSocketHandler::HandleWindowMessage(window, message, wParam, lParam);
}

void CNetServer::AcceptClient()
{
    // Everybody waiting is taken now: a connection left in the backlog would
    // wait for an answer that never comes.
    for (;;) {
        platform::net::PeerAddress peer;
        const int socket = platform::net::Accept(listener_.Socket(), &peer);
        if (socket < 0)
            return;
        std::string reason;
        // Connections that have not joined yet count as well: with maxConnections at 8 and eight
        // records in the map, a ninth connection is refused even if none of the eight has a name.
        if (clients_.size() >= maxConnections) {
            reason = "The server is full.";
        } else if (!MayAcceptClient(reason)) {
            if (reason.empty())
                reason = "The server takes no players now.";
        }
        // The text decides here, not the answer of MayAcceptClient: an override that answers true
        // must leave the reason empty, or the connection is refused after all.
        if (!reason.empty()) {
            Refuse(socket, peer, reason);
            continue;
        }

        // The lowest free id is taken: with 1, 2 and 4 in use the newcomer gets 3. Ids are reused
        // this way, which is why a record also gets a serial.
        int32_t id = 1;
        while (clients_.count(id))
            ++id;
        auto record = std::make_unique<CNetClientRecord>();
        record->clientId = id;
        record->serial = nextSerial_++;
        // Taken before the move empties `record`; the map then owns the object, whose address does
        // not change.
        CNetClientRecord* client = record.get();
        clients_[id] = std::move(record);
        client->SetSocket(socket);
        client->peerAddress = peer;
        client->lastActivity = platform::GetTickCount();
        // The join limit counts from here, and bytes that arrive later do not extend it.
        client->connectedMs = platform::net::MonotonicMs();
        // The small cap holds until the name arrives; OnMessage then raises it to kMaxQueued.
        client->maxQueued = kJoinMaxQueued;
        platform::net::Select(socket, Window(), platform::net::NET_READ | platform::net::NET_CLOSE);
        DebugLog("[Server]Client %d connected", id);
        client->SendMessageAs(CSetClientIdMessage(id), NET_ID_SERVER, id);
    }
}

// The connection used here never enters the client map. CloseGracefully takes the socket out of it
// together with whatever is unsent, so its destructor does not cut the reason off.
void CNetServer::Refuse(int socket, const platform::net::PeerAddress& peer, const std::string& reason)
{
    DebugLog("[Server]Connection from %u.%u.%u.%u refused: %s", peer.ip[0], peer.ip[1], peer.ip[2], peer.ip[3],
             reason.c_str());
    // The reason comes from the server before any id; the client shows it.
    CSocketConnection connection;
    connection.SetSocket(socket);
    connection.SendMessageAs(CTextMessage(reason), NET_ID_SERVER, NET_ID_SERVER);
    connection.CloseGracefully();
}

// Collects first and drops afterwards, because DropClient erases from the map that the first loop
// walks. The limits are strict: a client accepted at 5000 with a join limit of 10000 is still kept
// at 15000 and goes at the first check after that.
void CNetServer::CheckDeadlines()
{
    const uint64_t now = platform::net::MonotonicMs();
    std::vector<std::pair<int32_t, std::string>> late;
    for (const auto& [id, client] : clients_) {
        char why[96];
        if (!client->ready && now - client->connectedMs > joinTimeoutMs)
            std::snprintf(why, sizeof why, "has not joined within %u ms", joinTimeoutMs);
        else if (client->Stalled(now, drainTimeoutMs))
            std::snprintf(why, sizeof why, "has not taken %zu waiting bytes for %u ms", client->Queued(), drainTimeoutMs);
        else if (client->partialSinceMs != 0 && now - client->partialSinceMs > partialFrameTimeoutMs)
            std::snprintf(why, sizeof why, "has left a message unfinished for %u ms", partialFrameTimeoutMs);
        else
            continue;
        late.emplace_back(id, why);
    }
    for (const auto& [id, why] : late) {
        // The hooks run for an earlier entry may have removed this client already.
        if (!FindClient(id))
            continue;
        DebugLog("[Server]Client %d %s; dropping it", id, why.c_str());
        DropClient(id, why);
    }
}

void CNetServer::ClientClosed(int socket)
{
    if (CNetClientRecord* client = FindClientBySocket(socket))
        DropClient(client->clientId, "closed the connection");
}

// The order matters to the hooks: both run while the record can still be looked up, and the others
// are told only after it is gone, so the leaver is not among the receivers. If OnClientDropped
// removes the client itself, nothing more happens here.
void CNetServer::DropClient(int32_t clientId, const std::string& reason)
{
    OnClientDropped(clientId, reason);
    if (!FindClient(clientId))
        return;
    OnClientDisconnecting(clientId);
    RemoveClient(clientId);
    Broadcast(CClientLeftMessage(clientId), NET_ID_SERVER);
}

// Leaves the other clients uninformed; DropClient adds that. Close throws away bytes still queued,
// and the erase destroys the record, so pointers to it must not be used afterwards.
bool CNetServer::RemoveClient(int32_t clientId)
{
    auto it = clients_.find(clientId);
    if (it == clients_.end())
        return false;
    DebugLog("[Server]Client %d disconnected", clientId);
    it->second->Close();
    clients_.erase(it);
    return true;
}

void CNetServer::OnReceive(int socket, const uint8_t* bytes, int count)
{
    CNetClientRecord* client = FindClientBySocket(socket);
    if (!client || count <= 0)
        return;
    client->pending.insert(client->pending.end(), bytes, bytes + count);
    ParsePending(client->clientId);
}

// Hands each complete frame in the client's buffer to OnMessage and leaves an unfinished rest for
// the next receive. A handler may drop this very client, so the code after a delivery asks alive()
// before it touches the record.
void CNetServer::ParsePending(int32_t clientId)
{
    CNetClientRecord* client = FindClient(clientId);
    if (!client)
        return;
    const uint32_t serial = client->serial;
    // The id alone is not enough: if client 2 with serial 5 is dropped by a handler and a new
    // connection gets id 2 with serial 9, the old bytes must not be credited to the newcomer.
    auto alive = [this, clientId, serial] {
        CNetClientRecord* c = FindClient(clientId);
        return c && c->serial == serial;
    };
    // Before its name a connection may only join, which takes a small frame.
    const uint32_t maxBody = client->ready ? kNetMaxBody : kJoinMaxBody;
    bool delivered = false;
    const FrameSplit split = SplitFrames(client->pending, [&](const uint8_t* body, uint32_t length) {
        // SplitFrames delivers no body shorter than the header, so the type at offset 0 and the
        // sender at offset 4 can be read without a length check.
        const int32_t type = NetReadInt32(body);
        delivered = true;
        // Looked up for each frame, so that `ready` is current: a message that follows the join in
        // the same batch already counts as coming from a joined client.
        CNetClientRecord* sender = FindClient(clientId);
        // The sender is the connection the bytes came on; a message that
        // claims another sender is dropped before anyone looks at it, and so
        // is everything but the join from a connection that has not joined.
        if (NetReadInt32(body + 4) == clientId && sender && (sender->ready || type == M_CLIENT_INFO)) {
            CNetReader reader(body, length);
            OnMessage(clientId, type, reader);
        }
        // False makes SplitFrames stop and forget the remaining bytes, which belonged to a
        // connection that is gone.
        return alive();
    }, maxBody);
    if (split.result == FrameResult::BadLength && alive()) {
        DebugLog("[Server]Client %d sent a bad message length %u", clientId, split.badLength);
        DropClient(clientId, "sent a bad message length");
        return;
    }
    if (!alive())
        return;
    client = FindClient(clientId);
    if (split.incomplete) {
        DebugLog("[Server]Received message not complete!");
        // The clock restarts only when a frame was finished in this pass, as the rest then belongs
        // to a newer one. Otherwise the first time stands, so a peer cannot put off the limit by
        // sending a few bytes at a time.
        if (delivered || client->partialSinceMs == 0)
            client->partialSinceMs = platform::net::MonotonicMs();
    } else if (client->pending.empty()) {
        client->partialSinceMs = 0;
    } else if (client->partialSinceMs == 0) {
        // A length word or header still on its way.
        client->partialSinceMs = platform::net::MonotonicMs();
    }
}

bool CNetServer::OnMessage(int32_t sender, int32_t type, CNetReader& received)
{
    // Read from the start of the body whatever a subclass has read already.
    CNetReader reader(received.Data(), received.Size());
    switch (type) {
    case M_TEXT: {
        CTextMessage text(reader);
        // Broadcast does not leave out the sender, so a client gets its own text back. A text to
        // one client that is unknown or has not joined goes nowhere, yet counts as handled.
        if (text.to == NET_ID_EVERYBODY) {
            Broadcast(text, text.from);
        } else if (CNetClientRecord* to = FindClient(text.to); to && to->ready) {
            SendTo(text, text.from, text.to);
        }
        return true;
    }
    case M_CLIENT_INFO: {
        CClientInfoMessage info(reader);
        CNetClientRecord* client = FindClient(info.clientId);
        if (info.clientId != sender || !client)
            return false;
        client->playerName = info.name;
        client->maxQueued = CSocketConnection::kMaxQueued;
        // On a first join the newcomer is not ready yet, so this reaches only the others. It then
        // gets the list of those already in, becomes ready before OnClientJoined so that
        // broadcasts from the hook reach it, and receives its own info last. The repeated lookups
        // are needed because SendClientList and the hook can be overridden and may remove the
        // client.
        Broadcast(info, NET_ID_SERVER);
        SendClientList(info.clientId);
        if (CNetClientRecord* joined = FindClient(info.clientId))
            joined->ready = true;
        OnClientJoined(info.clientId);
        if (CNetClientRecord* joined = FindClient(info.clientId))
            joined->SendMessageAs(info, NET_ID_SERVER, info.clientId);
        return true;
    }
    case M_SET_CLIENT_ID:
    case M_CLIENT_LEFT:
    case M_CREATE_GROUP:
    case M_DESTROY_GROUP:
        // Only the server announces ids, departures and groups; a client
        // that sends them tries to speak for the server.
        return true;
    default: {
        CNetMessage header(reader);
        if (header.to == NET_ID_SERVER)
            return false;
        // The outcome of the relay is not passed on: false below means that the type is unknown
        // here, not that sending failed.
        RelayRaw(received, header.to);
        return false;
    }
    }
}

void CNetServer::OnClientJoined(int32_t) {}
void CNetServer::OnClientDisconnecting(int32_t) {}
void CNetServer::OnClientDropped(int32_t, const std::string&) {}
void CNetServer::OnServerStarted() {}
void CNetServer::OnServerStopped() {}

// Lets everybody in by default; the cap on connections is checked before this is asked.
bool CNetServer::MayAcceptClient(std::string&)
{
    return true;
}

// SendMessageAs writes the receiver's own id into the to field, so clients do not see
// NET_ID_EVERYBODY there. A failed send is only logged and the client stays in the map.
void CNetServer::Broadcast(const CNetMessage& message, int32_t fromId)
{
    std::vector<int32_t> ids;
    for (const auto& [id, client] : clients_)
        if (client->ready)
            ids.push_back(id);
    for (int32_t id : ids) {
        CNetClientRecord* client = FindClient(id);
        if (client && !client->SendMessageAs(message, fromId, id))
            DebugLog("[Server]SendMessage failed");
    }
}

// Unlike Broadcast, a send to one id does not ask whether that client is ready. For
// NET_ID_EVERYBODY the answer is true even if some sends failed.
bool CNetServer::SendTo(const CNetMessage& message, int32_t fromId, int32_t toId)
{
    if (toId == NET_ID_EVERYBODY) {
        Broadcast(message, fromId);
        return true;
    }
    CNetClientRecord* client = FindClient(toId);
    return client && client->SendMessageAs(message, fromId, toId);
}

// The body keeps its from and to fields as the sender wrote them. A relay to everybody includes
// the sender, and one failing receiver does not keep the others from getting the message, though
// the result is then false.
bool CNetServer::RelayRaw(const CNetReader& reader, int32_t toId)
{
    // Only clients that have joined hear what others say.
    std::vector<int32_t> ids;
    if (toId == NET_ID_EVERYBODY) {
        for (const auto& [id, client] : clients_)
            if (client->ready)
                ids.push_back(id);
    } else if (CNetClientRecord* to = FindClient(toId); to && to->ready) {
        ids.push_back(toId);
    } else {
        return false;
    }
    uint8_t length[4];
    PutLE32(length, static_cast<uint32_t>(reader.Size()));
    bool ok = true;
    for (int32_t id : ids) {
        CNetClientRecord* client = FindClient(id);
        if (!client)
            continue;
        if (!client->SendBytes(length, 4)) {
            DebugLog("[Server]Send failed");
            ok = false;
            continue;
        }
        if (!client->SendBytes(reader.Data(), static_cast<int>(reader.Size())))
            ok = false;
    }
    return ok;
}

bool CNetServer::SendClientList(int32_t clientId)
{
    CNetClientRecord* client = FindClient(clientId);
    if (!client)
        return false;
    for (const auto& [id, other] : clients_) {
        // A connection that has not joined has no name to introduce.
        if (id == clientId || !other->ready)
            continue;
        // Stops at the first failure, since a failed connection refuses further sends as well.
        if (!client->SendMessageAs(CClientInfoMessage(id, other->playerName), NET_ID_SERVER, NET_ID_EVERYBODY))
            return false;
    }
    return true;
}

CNetClientRecord* CNetServer::FindClient(int32_t clientId)
{
    auto it = clients_.find(clientId);
    return it == clients_.end() ? nullptr : it->second.get();
}

CNetClientRecord* CNetServer::FindClientBySocket(int socket)
{
    // A record whose socket has been closed holds -1, so a search for -1 could otherwise find one.
    if (socket < 0)
        return nullptr;
    for (const auto& [id, client] : clients_)
        if (client->Socket() == socket)
            return client.get();
    return nullptr;
}
