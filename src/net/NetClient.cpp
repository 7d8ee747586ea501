/*
 * Keeps one connection to a server and turns its byte stream into message calls. Connect ties the
 * socket to the handler's window; OnReceive then collects bytes in pending_, and ParsePending cuts
 * them into bodies for OnMessage. Joining takes three steps: the server assigns an id, SendJoin
 * answers with the name, and the server's echo of that id sets joined_. Handlers may disconnect in
 * the middle of parsing, which is why the loop compares session numbers.
 */
#include "net/NetClient.h"

#include "platform/Platform.h"
#include "util/DebugLog.h"

CNetClient::CNetClient() = default;

CNetClient::~CNetClient()
{
    // A virtual call in a destructor runs this class's version, so overrides of Disconnect and
    // OnDisconnected are not reached from here.
    Disconnect();
}

bool CNetClient::Connect(const std::string& host, int port, const std::string& playerName)
{
    if (connected_)
        return false;
    // The window has to exist before the socket is opened, because Select below directs the
    // socket's notifications to it.
    if (!IsCreated() && !Create())
        return false;
    knownClients_.clear();
    refusal_.clear();
    playerName_ = playerName.empty() ? "Anonymous" : playerName;

    const int socket = platform::net::CreateTcpSocket();
    if (socket < 0)
        return false;
    uint8_t ip[4];
    if (!platform::net::Resolve(host, ip) || !platform::net::Connect(socket, ip, port, kConnectTimeoutMs)) {
        platform::net::Close(socket, true);
        return false;
    }
    // From here on connection_ closes the socket; the failure path above had to close the bare
    // handle itself.
    connection_.SetSocket(socket);
    connection_.lastActivity = platform::GetTickCount();
    if (!platform::net::Select(socket, Window(), platform::net::NET_READ | platform::net::NET_CLOSE)) {
        connection_.Close();
        return false;
    }
    // All state is reset before OnConnected, so the hook starts with no leftover bytes, id or join
    // from an earlier connection.
    pending_.clear();
    ownId_ = -1;
    joined_ = false;
    connected_ = true;
    OnConnected();
    return true;
}

bool CNetClient::Disconnect()
{
    // A repeated call succeeds without running the hook or changing the session number.
    if (!connected_)
        return true;
    knownClients_.clear();
    connection_.Close();
    // Raised before the hook, so a parse loop further up the stack stops even if the hook connects
    // elsewhere. The hook itself still sees the old id and IsConnected() as true.
    ++session_;
    OnDisconnected();
    ownId_ = -1;
    connected_ = false;
    joined_ = false;
    pending_.clear();
    return true;
}

bool CNetClient::HandleWindowMessage(int window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // The socket is compared so that a late close notice for an earlier socket can't end the
    // current connection.
    if (message == SOCKET_MESSAGE && SocketNotifyEvent(lParam) == platform::net::NET_CLOSE && connected_ &&
        static_cast<int>(wParam) == connection_.Socket()) {
        DebugLog("[Client%d]Server shutdown", ownId_);
        Disconnect();
    }
    return CSocketHandler::HandleWindowMessage(window, message, wParam, lParam);
}

void CNetClient::OnReceive(int socket, const uint8_t* bytes, int count)
{
    if (!connected_ || socket != connection_.Socket() || count <= 0)
        return;
    // TCP keeps no message borders: one call may bring half a frame or several, so bytes are
    // appended and an incomplete tail waits for the next call.
    pending_.insert(pending_.end(), bytes, bytes + count);
    ParsePending();
}

void CNetClient::ParsePending()
{
    const uint32_t session = session_;
    const FrameSplit split = SplitFrames(pending_, [this, session](const uint8_t* body, uint32_t length) {
        CNetReader reader(body, length);
        const int32_t type = NetReadInt32(body);
        OnMessage(type, reader);
        // A handler may have disconnected (or even connected anew).
        return session_ == session;
    });
    // If a handler ended the session, the bad length belongs to the old stream and must not close
    // a newer connection.
    if (split.result == FrameResult::BadLength && session_ == session)
        DropBadPeer(split.badLength);
}

void CNetClient::DropBadPeer(uint32_t length)
{
    DebugLog("[Client%d]Bad message length %u, closing the connection", ownId_, length);
    Disconnect();
}

bool CNetClient::OnMessage(int32_t type, CNetReader& received)
{
    // Read from the start of the body whatever a subclass has read already.
    CNetReader reader(received.Data(), received.Size());
    switch (type) {
    case M_TEXT: {
        CTextMessage text(reader);
        // Server text counts as a refusal only until the join is confirmed; a later text in that
        // time replaces an earlier one.
        if (!joined_ && text.from == NET_ID_SERVER)
            refusal_ = text.text;
        OnText(text.from, text.text);
        return false;
    }
    case M_SET_CLIENT_ID: {
        CSetClientIdMessage setId(reader);
        ownId_ = setId.clientId;
        DebugLog("Client: Connect with ID %d", ownId_);
        // The own name is entered before SendJoin, so FindClientName can answer for this client
        // without waiting for the echo.
        knownClients_[ownId_] = playerName_;
        SendJoin();
        return true;
    }
    case M_CLIENT_LEFT: {
        CClientLeftMessage left(reader);
        // The hook runs before the erase so that it can still look up the name of the client that
        // left.
        OnClientLeft(left.clientId);
        knownClients_.erase(left.clientId);
        return true;
    }
    case M_CLIENT_INFO: {
        CClientInfoMessage info(reader);
        // Requiring an id above 0 keeps -1 (no id yet) and 0 (the server) from passing as a
        // confirmed join.
        if (info.clientId == ownId_ && ownId_ > 0)
            joined_ = true;
        knownClients_[info.clientId] = info.name;
        OnClientInfo(info.clientId);
        return false;
    }
    default:
        return false;
    }
}

bool CNetClient::SendJoin()
{
    return connection_.SendMessageAs(CClientInfoMessage(ownId_, playerName_), ownId_, NET_ID_SERVER);
}

void CNetClient::OnText(int32_t, const std::string&) {}
void CNetClient::OnConnected() {}
void CNetClient::OnDisconnected() {}
void CNetClient::OnClientInfo(int32_t) {}
void CNetClient::OnClientLeft(int32_t) {}

bool CNetClient::SendToAll(const CNetMessage& message)
{
    return connection_.SendMessageAs(message, ownId_, NET_ID_EVERYBODY);
}

bool CNetClient::SendToServer(const CNetMessage& message)
{
    return connection_.SendMessageAs(message, ownId_, NET_ID_SERVER);
}

bool CNetClient::FindClientName(int32_t clientId, std::string& name) const
{
    auto it = knownClients_.find(clientId);
    if (it == knownClients_.end())
        return false;
    // Written only on success; for an unknown client the caller's string keeps its old content.
    name = it->second;
    return true;
}
