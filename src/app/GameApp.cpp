#include "app/GameApp.h"

#include "app/SplashState.h"
#include "game/Random.h"
#include "frame/UserFolders.h"
#include "gui/Desktop.h"
#include "screens/ReplayCommands.h"
#include "input/InputManager.h"
#include "sound/MusicPlayer.h"
#include "sound/SoundManager.h"
#include "util/DebugLog.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The desktop's notifications go to the top screen and are never consumed.
class StateGuiListener : public CGuiListener {
public:
    explicit StateGuiListener(CGameStateManager& states) : states_(states) {}
    bool OnEvent(const GuiNotification& notification) override
    {
        if (CGameState* top = states_.Top())
            top->OnGuiEvent(notification);
        return false;
    }

private:
    CGameStateManager& states_;
};

}  // namespace

CGameApp* GetGameApp()
{
    return dynamic_cast<CGameApp*>(CKestrelApp::Instance());
}

CGameApp::CGameApp() : context_(Input(), Sound()) {}

CGameApp::~CGameApp()
{
    States().PopAll();
    // The network game ends while the desktop and the screens' data are whole.
    context_.EndNetworkGame();
    if (guiListener_)
        context_.Desktop().RemoveListener(guiListener_.get());
}

bool CGameApp::Init()
{
    SetTitle("Brassy Blarin'");
    const uint32_t seed = seed_ ? *seed_ : platform::GetTickCount();
    // The rules draw from their own generator; the shared one still serves
    // what only decorates (the pitch of a mirrored shot).
    SeedRandom(seed);
    std::srand(seed);
    SetIconId(101);

    {
        // The window opens at the size the player left it, so this one
        // value is read before there is a window (the key bindings need the
        // input layer, which comes with the window).
        CConfig early;
        early.LoadConfig(MakeConfigPath(), [](int code) { return code; });
        SetWindowScale(early.windowScale);
    }
    if (!Create(640, 480, 16, FLAG_CAPTION))
        return false;
    SetLockedFps(80);

    context_.Music().Init();
    CGameData& data = context_.Data();
    data.config.LoadConfig(MakeConfigPath(), CConfig::PositionsIn(Input()));
    data.LoadScores(MakeUserPath("data\\scores.dat"));
    context_.Music().SetVolume(data.config.musicVolume);
    Sound().SetMasterVolume(data.config.effectsVolume);
    // Our effects are recorded near full scale; this leaves room for several
    // at once and sets them beside the music at the default volumes.
    Sound().SetMixLevel(kEffectsMixLevel);
    std::vector<std::string> failures;
    if (!data.LoadStartSet(failures)) {
        // Without a set there is nothing to draw: say which files are wrong.
        for (const std::string& failure : failures)
            std::fprintf(stderr, "brassy: no set could be loaded: %s\n", failure.c_str());
        return false;
    }
    LoadResources();

    States().SetQueue(&GetEventQueue());
    States().ChangeState(firstScreen_ ? firstScreen_() : std::make_unique<CSplashState>());
    return true;
}

void CGameApp::LoadResources()
{
    CGameData& data = context_.Data();
    data.LoadImages();
    data.LoadFonts();
    // The console's "images" lists what the game read from its image files.
    for (const auto& [file, image] : data.imageFiles)
        SetConsoleImage(file, image);
    CGuiDesktop& desktop = context_.Desktop();
    guiListener_ = std::make_unique<StateGuiListener>(States());
    desktop.AddListener(guiListener_.get());
    desktop.SetDefaultFont(&data.guiFont);
    for (int i = 0; i < CGameData::kSkinPieces; ++i)
        desktop.SetWidgetPiece(i, data.guiSkin[i].get());
    for (int i = 0; i < CGameData::kSkinStrips; ++i)
        desktop.SetWidgetStrip(i + 1, data.guiStrips[i].get());
    // Two rows of frames, eight 2 x 2 pieces each: corners, edges, corners.
    static const int kPieceAt[8][2] = {{0, 0}, {2, 0}, {4, 0}, {0, 2}, {4, 2}, {0, 4}, {2, 4}, {4, 4}};
    framePieces_.clear();
    for (int slot = 0; slot < 16 && data.gui; ++slot) {
        const int x = (slot < 8 ? 60 : 66) + kPieceAt[slot % 8][0];
        framePieces_.push_back(data.gui->Cut(x, kPieceAt[slot % 8][1], 2, 2));
        desktop.SetSkinPiece(slot, framePieces_.back().get());
    }
}

void CGameApp::Shutdown()
{
    CKestrelApp::Shutdown();
    // The music player renders into the audio output: stop it with the other
    // subsystems so the device never runs on a player that is being torn down.
    context_.Music().Shutdown();
}

void CGameApp::Exit()
{
    States().PopAll();
    SetMusic(0);
    CGameData& data = context_.Data();
    data.scores.Save(MakeUserPath("data\\scores.dat"));
    if (const int scale = GetWindowScale(); scale > 0)
        data.config.windowScale = scale;
    data.config.SaveConfig(MakeConfigPath());
}

void CGameApp::FrameUpdate(float seconds)
{
    const CGameStateManager& states = States();
    const size_t count = states.Count();
    for (size_t i = 0; i < count; ++i)
        if (CGameState* state = states.At(i))
            state->Update(i + 1 == count ? seconds : 0.0f);
    context_.Desktop().UpdateAll(seconds);
}

void CGameApp::Draw(CGfxPage* page)
{
    const CGameStateManager& states = States();
    for (size_t i = 0; i < states.Count(); ++i)
        if (CGameState* state = states.At(i))
            state->Draw(page);
    // The controls go over the screens; this also runs the desktop's draw pass.
    if (page)
        context_.Desktop().SetPage(page);
}

void CGameApp::Tick()
{
    if (!IsConsoleOpen() && !States().Empty())
        States().Top()->Tick();
}

bool CGameApp::OnAppEvent(const CEvent& event)
{
    if (event.type == EVENT_CONSOLE_LINE && RunReplayCommand(event.name))
        return true;
    if (event.type == EVENT_CHANGE_STATE) {
        States().HandleSwitch(event);
        // The press that changed the screen has done its work; the new screen
        // must not act on it (or on anything pressed before it existed) again.
        Input().ForgetPresses();
    }
    return false;
}

void CGameApp::SetMusic(int music)
{
    CGameData& data = context_.Data();
    if (music == data.music)
        return;
    CMusicPlayer& player = context_.Music();
    player.Stop();
    data.music = music;
    const char* file = music == 1 ? "sfx\\title.mid" : music == 2 ? "sfx\\ingame3.mid" : nullptr;
    if (file && player.Load(MakeAppPath("%s", file)))
        player.Play(true);
}
