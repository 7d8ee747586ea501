#pragma once
// The lounge: every connected client sits in one room ("group" in the
// messages). The server keeps the rooms and who is in which and answers
// requests to change rooms; the client mirrors the rooms and their members.

#include "net/NetClient.h"
#include "net/NetServer.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>

// Entering needs the password.
constexpr int32_t GROUP_FLAG_PASSWORD = 8;
// The room every client lands in.
constexpr int32_t LOBBY_GROUP_ID = 0;

struct CLoungeGroup {
    int32_t id = 0;
    std::string name;
    std::string password;
    int32_t flags = 0;
    int32_t capacity = 0;  // 0 = no limit
    std::set<int32_t> members;
};

class CLoungeServer : public CNetServer {
public:
    CLoungeServer();
    ~CLoungeServer() override;

    bool RemoveClient(int32_t clientId) override;
    bool SendClientList(int32_t clientId) override;
    bool OnMessage(int32_t sender, int32_t type, CNetReader& reader) override;

    virtual bool MayEnterRoom(int32_t clientId, int32_t groupId, const std::string& password);
    virtual void OnClientEnteredRoom(int32_t clientId, int32_t groupId);
    virtual void OnClientLeftRoom(int32_t clientId, int32_t groupId);
    virtual void OnRoomCreated(int32_t groupId, CLoungeGroup& group);
    // Never raised: the lounge keeps its rooms until it stops.
    virtual void OnRoomDestroyed(int32_t groupId, CLoungeGroup& group);
    // Start and create "Lobby".
    virtual bool StartLounge(int port);
    // Stop and forget every room and membership.
    virtual bool StopLounge();
    virtual void ClearRooms();

    // groupId -1 takes the smallest free id. Nothing when the id is taken.
    CLoungeGroup* CreateRoom(const std::string& name, int32_t groupId, int32_t flags, int32_t capacity,
                             const std::string& password);
    bool PutClientInRoom(int32_t clientId, int32_t groupId);
    bool ClientLeaveRoom(int32_t clientId);

    const std::map<int32_t, CLoungeGroup>& Rooms() const { return rooms_; }
    // The room a client is in; -1 when none.
    int32_t RoomOf(int32_t clientId) const;

private:
    std::map<int32_t, CLoungeGroup> rooms_;
    std::map<int32_t, int32_t> roomOf_;
};

class CLoungeClient : public CNetClient {
public:
    CLoungeClient();
    ~CLoungeClient() override;

    bool Disconnect() override;
    bool OnMessage(int32_t type, CNetReader& reader) override;

    const std::map<int32_t, CLoungeGroup>& Groups() const { return groups_; }

private:
    std::map<int32_t, CLoungeGroup> groups_;
};
