#pragma once
// What the running game's screens share: the set's data, the desktop, the
// input layer, the sound effects and the music, the stack of screens, the
// level local games run on and, once a network game has been asked for, its
// server and client. The application owns one and its screens reach it
// through GameContext(); it is torn down with the application: screens
// first, then the network game, while the desktop, the data and the network
// layer are still whole.

#include <memory>

class CBrassyClient;
class CBrassyServer;
class CGameData;
class CGameLevelHost;
class CGameStateManager;
class CGuiDesktop;
class CInputManager;
class CLevel;
class CMusicPlayer;
class CSoundManager;
class INetGameFlow;

class CGameContext {
public:
    // The application's context, on the application's input layer and
    // sound effects.
    CGameContext(CInputManager& input, CSoundManager& sound);
    // A context with an input layer and sound effects of its own (screens
    // tested without an application).
    CGameContext();
    ~CGameContext();
    CGameContext(const CGameContext&) = delete;
    CGameContext& operator=(const CGameContext&) = delete;

    CInputManager& Input() { return input_; }
    CSoundManager& Sound() { return sound_; }
    CMusicPlayer& Music() { return *music_; }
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
    struct SOwnDevices;
    // The devices are own's when it is given, else input's and sound's.
    CGameContext(std::unique_ptr<SOwnDevices>&& own, CInputManager* input, CSoundManager* sound);

    // Declared in the order they depend on each other, so they go in the
    // reverse: the desktop listens to the input layer, the data holds the
    // set's sounds, the screens use the desktop, the data and the music, the
    // hosts the data, the input layer and the sounds.
    std::unique_ptr<SOwnDevices> own_;
    CInputManager& input_;
    CSoundManager& sound_;
    std::unique_ptr<CMusicPlayer> music_;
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
CSoundManager& GameSound();
CMusicPlayer& GameMusic();
CGameStateManager& GameStates();
