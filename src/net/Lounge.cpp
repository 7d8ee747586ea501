/*
 * Runs rooms on top of the plain network server and keeps a copy of them on each client. The
 * server holds two maps that must agree: a room's member set and the room recorded for a client. A
 * request arrives in OnMessage, is judged by MayEnterRoom, and PutClientInRoom or ClientLeaveRoom
 * then changes both maps and broadcasts the news. The client builds its copy from those
 * broadcasts, so a group has to be announced before anyone is reported inside it. StartLounge has
 * to come before clients are served, because a newcomer is placed in the lobby it creates.
 */
#include "net/Lounge.h"

#include "util/DebugLog.h"

#include <vector>

// ---------------------------------------------------------------- CLoungeServer

CLoungeServer::CLoungeServer() = default;
CLoungeServer::~CLoungeServer() = default;

bool CLoungeServer::StartLounge(int port)
{
    if (!Start(port))
        return false;
    // Capacity 0 and flags 0 leave the lobby unlimited and without a password, so MayEnterRoom has
    // no ground to turn a client away from it.
    CreateRoom("Lobby", LOBBY_GROUP_ID, 0, 0, std::string());
    return true;
}

bool CLoungeServer::StopLounge()
{
    // The server stops while both maps are still filled, so a RemoveClient call made during the
    // stop can still find the client's room.
    const bool result = Stop();
    ClearRooms();
    // ClearRooms empties the room map alone. Without this line RoomOf would go on naming rooms
    // that no longer exist.
    roomOf_.clear();
    return result;
}

void CLoungeServer::ClearRooms()
{
    rooms_.clear();
}

int32_t CLoungeServer::RoomOf(int32_t clientId) const
{
    auto it = roomOf_.find(clientId);
    return it == roomOf_.end() ? -1 : it->second;
}

CLoungeGroup* CLoungeServer::CreateRoom(const std::string& name, int32_t groupId, int32_t flags, int32_t capacity,
                                        const std::string& password)
{
    // Any negative id starts the search, not just -1. With rooms 0, 1 and 3 present the loop stops
    // at 2.
    if (groupId < 0) {
        groupId = 0;
        while (rooms_.count(groupId))
            ++groupId;
    }
    if (rooms_.count(groupId)) {
        DebugLog("[Server]Room (%d) %s exists already!", groupId, name.c_str());
        return nullptr;
    }
    // Connected clients hear of the room before it can have members. The message carries no
    // password, so that stays on the server.
    Broadcast(CCreateGroupMessage(groupId, flags, capacity, name), NET_ID_SERVER);
    CLoungeGroup& group = rooms_[groupId];
    group.id = groupId;
    group.name = name;
    group.password = password;
    group.flags = flags;
    group.capacity = capacity;
    OnRoomCreated(groupId, group);
    // OnRoomCreated may be overridden and could call ClearRooms, which would leave the reference
    // dangling. The fresh lookup returns a null pointer in that case.
    auto it = rooms_.find(groupId);
    return it == rooms_.end() ? nullptr : &it->second;
}

bool CLoungeServer::MayEnterRoom(int32_t clientId, int32_t groupId, const std::string& password)
{
    auto it = rooms_.find(groupId);
    if (it == rooms_.end()) {
        DebugLog("[Server]Client %d tries to enter non-existing Room %d", clientId, groupId);
        return false;
    }
    const CLoungeGroup& group = it->second;
    // The password counts only while flag bit 8 is set: with flags 8 it must match exactly, with
    // flags 0 whatever the client sent is ignored.
    if ((group.flags & GROUP_FLAG_PASSWORD) && password != group.password) {
        DebugLog("[Server]Client %d tries to enter Room %d with wrong Password", clientId, groupId);
        return false;
    }
    // Zero or a negative capacity means no limit, and testing that first keeps a negative number
    // out of the unsigned cast. With capacity 4, a room of 3 members admits one more and a room of
    // 4 refuses.
    if (group.capacity <= 0 || group.members.size() < static_cast<size_t>(group.capacity))
        return true;
    DebugLog("[Server]Client %d tries to enter full Room %d", clientId, groupId);
    return false;
}

// Moves a client without asking about password or capacity; OnMessage calls MayEnterRoom
// beforehand, and other callers must do so if those limits matter. An unknown room is rejected
// before the old one is left, so the client then stays where it was.
bool CLoungeServer::PutClientInRoom(int32_t clientId, int32_t groupId)
{
    if (!rooms_.count(groupId)) {
        DebugLog("[Server]Client %d tries to enter non existing Room %d", clientId, groupId);
        return false;
    }
    // Leaving first keeps a client in at most one member set and sends the leave news ahead of the
    // enter news. Entering the same room again skips this, yet still runs the hook and the
    // broadcast.
    auto current = roomOf_.find(clientId);
    if (current != roomOf_.end() && current->second != groupId)
        ClientLeaveRoom(clientId);
    // The lookup waits until after the leave, because OnClientLeftRoom may be overridden and could
    // have cleared the rooms.
    auto it = rooms_.find(groupId);
    if (it == rooms_.end())
        return false;
    roomOf_[clientId] = groupId;
    it->second.members.insert(clientId);
    OnClientEnteredRoom(clientId, groupId);
    Broadcast(CEnterGroupMessage(clientId, groupId, std::string()), NET_ID_SERVER);
    return true;
}

bool CLoungeServer::ClientLeaveRoom(int32_t clientId)
{
    auto entry = roomOf_.find(clientId);
    if (entry == roomOf_.end()) {
        DebugLog("[Server]ClientLeaveRoom: No room entry for client %d", clientId);
        return false;
    }
    // The id is copied out because erasing the entry invalidates the iterator. The entry goes even
    // if its room turns out to be missing.
    const int32_t groupId = entry->second;
    roomOf_.erase(entry);
    auto it = rooms_.find(groupId);
    if (it == rooms_.end()) {
        DebugLog("[Server]ClientLeaveRoom: No room for %d", clientId);
        return false;
    }
    it->second.members.erase(clientId);
    OnClientLeftRoom(clientId, groupId);
    Broadcast(CLeaveGroupMessage(clientId, groupId), NET_ID_SERVER);
    return true;
}

bool CLoungeServer::RemoveClient(int32_t clientId)
{
    // The result is the base class's answer alone. A client that never reached a room merely
    // causes a log line in ClientLeaveRoom.
    const bool result = CNetServer::RemoveClient(clientId);
    ClientLeaveRoom(clientId);
    return result;
}

bool CLoungeServer::SendClientList(int32_t clientId)
{
    if (!CNetServer::SendClientList(clientId))
        return false;
    CNetClientRecord* client = FindClient(clientId);
    if (!client)
        return false;
    // Sends each room before its members, since the receiving client rejects an enter message for
    // a group it doesn't know.
    for (const auto& [groupId, group] : rooms_) {
        if (!client->SendMessageAs(CCreateGroupMessage(groupId, group.flags, group.capacity, group.name),
                                   NET_ID_SERVER, NET_ID_EVERYBODY)) {
            DebugLog("[Server]CLoungeServer::SendGroupInfo failed");
            return false;
        }
        // The newcomer learns of its own place in the lobby here, ahead of the other members.
        // PutClientInRoom below broadcasts the entry as well; a repeat does no harm because the
        // client keeps members in a set.
        if (groupId == LOBBY_GROUP_ID) {
            DebugLog("[Server]Put new Client %d in lobby orig", clientId);
            client->SendMessageAs(CEnterGroupMessage(clientId, LOBBY_GROUP_ID, std::string()), NET_ID_SERVER,
                                  clientId);
        }
        for (int32_t member : group.members) {
            DebugLog("An Client %d: Setze Client %d in Raum %d", clientId, member, groupId);
            if (member == clientId)
                continue;
            if (!client->SendMessageAs(CEnterGroupMessage(member, groupId, std::string()), NET_ID_SERVER,
                                       clientId)) {
                DebugLog("[Server]CLoungeServer Send Clients in Group failed");
                return false;
            }
        }
    }
    PutClientInRoom(clientId, LOBBY_GROUP_ID);
    return true;
}

bool CLoungeServer::OnMessage(int32_t sender, int32_t type, CNetReader& received)
{
    // A second reader over the same bytes leaves the caller's reader where it was for the base
    // class in the default case.
    CNetReader reader(received.Data(), received.Size());
    switch (type) {
    case M_ENTER_GROUP: {
        CEnterGroupMessage enter(reader);
        // The id inside the message must match the sender, so a client can move only itself. A
        // refused request still counts as handled and gets no reply here.
        if (enter.clientId == sender && MayEnterRoom(enter.clientId, enter.groupId, enter.password))
            PutClientInRoom(enter.clientId, enter.groupId);
        return true;
    }
    case M_LEAVE_GROUP: {
        CLeaveGroupMessage leave(reader);
        if (leave.clientId == sender)
            ClientLeaveRoom(leave.clientId);
        return true;
    }
    default:
        return CNetServer::OnMessage(sender, type, received);
    }
}

void CLoungeServer::OnClientEnteredRoom(int32_t, int32_t) {}
void CLoungeServer::OnClientLeftRoom(int32_t, int32_t) {}
void CLoungeServer::OnRoomCreated(int32_t, CLoungeGroup&) {}
void CLoungeServer::OnRoomDestroyed(int32_t, CLoungeGroup&) {}

// ---------------------------------------------------------------- CLoungeClient

CLoungeClient::CLoungeClient() = default;

CLoungeClient::~CLoungeClient()
{
    // The base destructor disconnects too, but by then this part is gone.
    Disconnect();
}

bool CLoungeClient::Disconnect()
{
    // Cleared before the base call, which returns early when there is no connection; old groups
    // therefore never survive a Disconnect.
    groups_.clear();
    return CNetClient::Disconnect();
}

// Updates the group copy first and then hands the message to the base class, which has no case for
// group messages and returns false for them. False therefore doesn't mean that a group change
// failed.
bool CLoungeClient::OnMessage(int32_t type, CNetReader& received)
{
    CNetReader reader(received.Data(), received.Size());
    switch (type) {
    case M_ENTER_GROUP: {
        CEnterGroupMessage enter(reader);
        auto it = groups_.find(enter.groupId);
        if (it == groups_.end()) {
            DebugLog("[Client%d]M_ENTER_GROUP Group %d for Client %d not found!", GetOwnId(), enter.groupId,
                     enter.clientId);
            return false;
        }
        DebugLog("[Client%d]Client %d wechselt in Group %s", GetOwnId(), enter.clientId, it->second.name.c_str());
        // Nothing here takes the client out of its former group. That relies on the server sending
        // the leave message before the enter message, as PutClientInRoom does.
        it->second.members.insert(enter.clientId);
        break;
    }
    case M_LEAVE_GROUP: {
        CLeaveGroupMessage leave(reader);
        auto it = groups_.find(leave.groupId);
        if (it == groups_.end()) {
            DebugLog("[Client%d]M_LEAVE_GROUP Group %d not found!", GetOwnId(), leave.groupId);
            return false;
        }
        it->second.members.erase(leave.clientId);
        break;
    }
    case M_CREATE_GROUP: {
        CCreateGroupMessage create(reader);
        DebugLog("[Client%d]Group (%d) %s created", GetOwnId(), create.groupId, create.name.c_str());
        // A repeated announcement leaves the known group and its members untouched.
        if (groups_.count(create.groupId)) {
            DebugLog("[Server]Room (%d) %s exists already!", create.groupId, create.name.c_str());
        } else {
            CLoungeGroup& group = groups_[create.groupId];
            group.id = create.groupId;
            group.name = create.name;
            group.flags = create.flags;
        }
        break;
    }
    case M_DESTROY_GROUP: {
        CDestroyGroupMessage destroy(reader);
        if (!groups_.erase(destroy.groupId))
            DebugLog("[Client%d]DestroyRoom: Room (%d) doesn't exist!", GetOwnId(), destroy.groupId);
        break;
    }
    default:
        break;
    }
    return CNetClient::OnMessage(type, received);
}
