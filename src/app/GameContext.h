#pragma once
// What the running game's screens share besides the set's data: the level
// local games run on and, once a network game has been asked for, its server
// and client. The application owns one and its screens reach it through
// GameContext(); it is torn down with the application, network game first,
// while the screens' listeners and the network layer are still whole.

#include <memory>

class CBrassyClient;
class CBrassyServer;
class CGameLevelHost;
class CLevel;
class INetGameFlow;

class CGameContext {
public:
    CGameContext();
    ~CGameContext();
    CGameContext(const CGameContext&) = delete;
    CGameContext& operator=(const CGameContext&) = delete;

    // The playfield of single-player and hot-seat games, bound to the game's
    // set, keys and data paths.
    CLevel& LocalLevel();

    // The network game's server and client, made together on first use; the
    // client reports the end of a game and a round's results to the flow
    // that makeFlow gives (the screens decide where the game goes next).
    using FlowMaker = std::unique_ptr<INetGameFlow> (*)();
    CBrassyServer& Server(FlowMaker makeFlow);
    CBrassyClient& Client(FlowMaker makeFlow);

    // Closes the network game's connections and drops its server and client.
    void EndNetworkGame();

private:
    struct SNetworkGame;
    SNetworkGame& Network(FlowMaker makeFlow);

    std::unique_ptr<CGameLevelHost> localHost_;
    std::unique_ptr<CLevel> localLevel_;
    std::unique_ptr<SNetworkGame> network_;
};

// The running application's context; screens run without an application
// (their tests) get one of their own.
CGameContext& GameContext();
