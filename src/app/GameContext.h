#pragma once
// What the running game's screens share: the set's data, the desktop, the
// input layer, the stack of screens, the level local games run on and, once
// a network game has been asked for, its server and client. The application
// owns one and its screens reach it through GameContext(); it is torn down
// with the application: screens first, then the network game, while the
// desktop, the data and the network layer are still whole.

#include <memory>

class CBrassyClient;
class CBrassyServer;
class CGameData;
class CGameLevelHost;
class CGameStateManager;
class CGuiDesktop;
class CInputManager;
class CLevel;
class INetGameFlow;

class CGameContext {
public:
    // The application's context, on the application's input layer.
    explicit CGameContext(CInputManager& input);
    // A context with an input layer of its own (screens tested without an
    // application).
    CGameContext();
    ~CGameContext();
    CGameContext(const CGameContext&) = delete;
    CGameContext& operator=(const CGameContext&) = delete;

    CInputManager& Input() { return input_; }
    CGameData& Data() { return *data_; }
    CGuiDesktop& Desktop() { return *desktop_; }
    CGameStateManager& States() { return *states_; }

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
    CGameContext(std::unique_ptr<CInputManager> ownInput, CInputManager* input);

    // Declared in the order they depend on each other, so they go in the
    // reverse: the desktop listens to the input layer, the screens use the
    // desktop and the data, the hosts the data and the input layer.
    std::unique_ptr<CInputManager> ownInput_;
    CInputManager& input_;
    std::unique_ptr<CGameData> data_;
    std::unique_ptr<CGuiDesktop> desktop_;
    std::unique_ptr<CGameStateManager> states_;
    std::unique_ptr<CGameLevelHost> localHost_;
    std::unique_ptr<CLevel> localLevel_;
    std::unique_ptr<SNetworkGame> network_;
};

// The running application's context; screens run without an application
// (their tests) get one of their own.
CGameContext& GameContext();

// Short ways to the context's parts (GameData() is declared with the data).
CGuiDesktop& GameDesktop();
CInputManager& GameInput();
CGameStateManager& GameStates();
