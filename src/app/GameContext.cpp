#include "app/GameContext.h"

#include "app/GameApp.h"
#include "app/GameData.h"
#include "app/GameLevelHost.h"
#include "app/GameState.h"
#include "game/Level.h"
#include "gui/Desktop.h"
#include "input/InputManager.h"
#include "protocol/BrassyClient.h"
#include "protocol/BrassyServer.h"
#include "sound/MusicPlayer.h"
#include "sound/SoundManager.h"

// Members in the order they are wired: the client talks to the server on this
// machine and both to the host, so they go first on the way out.
struct CGameContext::SNetworkGame {
    SNetworkGame(CGameData& data, CInputManager& input, CSoundManager& sound) : host(data, input, sound) {}
    CGameLevelHost host;
    std::unique_ptr<INetGameFlow> flow;
    CBrassyServer server;
    CBrassyClient client;
};

// What a context without an application has of its own.
struct CGameContext::SOwnDevices {
    CInputManager input;
    CSoundManager sound;
};

CGameContext::CGameContext(CInputManager& input, CSoundManager& sound) : CGameContext(nullptr, &input, &sound) {}

CGameContext::CGameContext() : CGameContext(std::make_unique<SOwnDevices>(), nullptr, nullptr) {}

CGameContext::CGameContext(std::unique_ptr<SOwnDevices>&& own, CInputManager* input, CSoundManager* sound)
    : own_(std::move(own)),
      input_(own_ ? own_->input : *input),
      sound_(own_ ? own_->sound : *sound),
      music_(std::make_unique<CMusicPlayer>()),
      data_(std::make_unique<CGameData>(sound_)),
      desktop_(std::make_unique<CGuiDesktop>(input_)),
      states_(std::make_unique<CGameStateManager>()),
      localHost_(std::make_unique<CGameLevelHost>(*data_, input_, sound_)),
      localLevel_(std::make_unique<CLevel>())
{
    localLevel_->SetHost(localHost_.get());
}

CGameContext::~CGameContext()
{
    // The screens go first: they may still reach for everything else.
    states_->PopAll();
    EndNetworkGame();
}

CLevel& CGameContext::LocalLevel() { return *localLevel_; }

CGameContext::SNetworkGame& CGameContext::Network(FlowMaker makeFlow)
{
    if (!network_) {
        network_ = std::make_unique<SNetworkGame>(*data_, input_, sound_);
        SNetworkGame& net = *network_;
        net.flow = makeFlow();
        net.server.SetLevelHost(&net.host);
        net.client.Level().SetHost(&net.host);
        net.client.SetLocalServer(&net.server);
        net.client.SetFlow(net.flow.get());
    }
    return *network_;
}

CBrassyServer& CGameContext::Server(FlowMaker makeFlow) { return Network(makeFlow).server; }

CBrassyClient& CGameContext::Client(FlowMaker makeFlow) { return Network(makeFlow).client; }

void CGameContext::EndNetworkGame()
{
    if (!network_)
        return;
    // Nobody is sent anywhere by a game that is being closed.
    network_->client.SetFlow(nullptr);
    network_->client.Disconnect();
    if (network_->server.IsStarted())
        network_->server.StopLounge();
    network_.reset();
}

CGameContext& GameContext()
{
    if (CGameApp* app = GetGameApp())
        return app->Context();
    // Screens under test run without an application. Their context is kept
    // to the end of the process: it is never torn down, so nothing it holds
    // logs or closes sockets during static destruction.
    static CGameContext* detached = new CGameContext;
    return *detached;
}

CGameData& GameData() { return GameContext().Data(); }

CGuiDesktop& GameDesktop() { return GameContext().Desktop(); }

CInputManager& GameInput() { return GameContext().Input(); }

CSoundManager& GameSound() { return GameContext().Sound(); }

CMusicPlayer& GameMusic() { return GameContext().Music(); }

CGameStateManager& GameStates() { return GameContext().States(); }
