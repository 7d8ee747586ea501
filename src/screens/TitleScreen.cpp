/*
 * Runs the title screen: a menu of picture buttons over moving decoration, with two timers that
 * act without the player. OnEnter builds the controls from kMenu and, when landing_ holds text, a
 * message box. Update moves the positions and frames that Draw then reads, and clicks come back to
 * OnGuiEvent under the ids from kMenu. The idle timer may start a demo once per stay, and
 * landingLeft_ closes the message box. OnLeave stops the activity watch before the base class
 * closes the controls.
 */
#include "screens/TitleScreen.h"

#include "app/GameApp.h"
#include "app/GameData.h"
#include "app/LevelPacks.h"
#include "game/Level.h"
#include "graphics/GfxPage.h"
#include "gui/Desktop.h"
#include "gui/Widgets.h"
#include "input/InputManager.h"
#include "online/OnlineScreen.h"
#include "screens/ConnectScreen.h"
#include "screens/DemoScreen.h"
#include "screens/EditorScreen.h"
#include "screens/HostScreen.h"
#include "screens/HotSeatScreen.h"
#include "screens/LocalGameScreen.h"
#include "screens/OptionsScreen.h"
#include "util/DebugLog.h"

#include <cstdio>

namespace {

// One monster of the gallery: its picture at x, y, with the name and points as text 50 pixels to
// the right.
struct MonsterEntry {
    // Looked up by name in the constructor; if nothing is found the picture is left out, but the
    // text is still drawn.
    const char* animation;
    int x, y;
    const char* name;
    const char* points;
};

// Gallery order; the animation players follow the order of kPlayerAnimations.
const MonsterEntry kGallery[CTitleScreen::kMonsters] = {
    {"Zadize Up", 60, 220, "Zadize", "200"},      {"CymBomb Down", 260, 220, "Cymbomb", "400"},
    {"MadPhone Down", 460, 220, "Mad Phone", "300"}, {"Guitaro Up", 60, 270, "Guitaro", "600"},
    {"Trien", 260, 270, "Trien", "600"},          {"Pianha Down", 460, 270, "Pianha", "800"},
};

struct MenuEntry {
    // Must match a case in OnGuiEvent, or a click on the button does nothing.
    int id;
    int x;
    // A button takes three images in a row from here, so 18 stands for 18, 19 and 20, and the
    // starts in kMenu are multiples of 3.
    int firstImage;  // into the seven big buttons; -1 the play button
    const char* tip;
};

// The order runs from left to right by x, not by id: 9 stands before 8.
const MenuEntry kMenu[] = {
    {2, 10, -1, "Start Single Player Game"},
    {3, 90, 3, "Start Hot Seat Game"},
    {4, 170, 0, "Host Multi Player Game"},
    {5, 250, 12, "Connect to Multi Player Game"},
    {6, 330, 6, "Edit Levels"},
    {7, 410, 15, "Configure everything"},
    {9, 490, 18, "Update Highscores online and check for updates"},
    {8, 580, 9, "End Game"},
};

// Kept apart from the container's 1 and the menu's 2 to 9, as clicks are told apart by id alone.
enum { ID_LANDING = 40, ID_LANDING_OK = 41 };

}  // namespace

CTitleScreen::CTitleScreen()
{
    for (int i = 0; i < kMonsters; ++i)
        monsters_[i].animation = GameData().FindAnimation(kGallery[i].animation);
}

void CTitleScreen::OnLeave()
{
    activity_.Stop();
    CScreenBase::OnLeave();
}

void CTitleScreen::OnEnter()
{
    CGameData& data = GameData();
    activity_.Start();
    // Each new stay on the title may try one demo again.
    demoStarted_ = false;
    CScreen* screen = BuildContainer();
    for (const MenuEntry& entry : kMenu) {
        auto* button = screen->Add(std::make_unique<CImageButton>(entry.x, 370, 70, 30, "", entry.id));
        if (entry.firstImage < 0)
            button->SetImages(data.playButton[0].get(), data.playButton[1].get(), data.playButton[2].get());
        else
            button->SetImages(data.bigButtons[entry.firstImage].get(), data.bigButtons[entry.firstImage + 1].get(),
                              data.bigButtons[entry.firstImage + 2].get());
        AddTip(button, entry.tip);
    }
    if (CGameApp* app = GetGameApp())
        app->SetMusic(1);
    // The text is read only on entering, so it has to be set before the change to this screen.
    if (!landing_.empty()) {
        // A framed box over the menu, in the GUI's font, with its own way out.
        auto* panel = screen->Add(std::make_unique<CScreen>(140, 150, 360, 110, ID_LANDING));
        panel->SetEdge(EDGE_RAISED, EDGE_TRANSPARENT | EDGE_RAISED);
        AddLabel(panel, 10, 8, panel->ClientWidth() - 20, 50, landing_, TA_HCENTER | TA_VCENTER | TA_WORDWRAP,
                 &data.guiFont);
        // Centred in the panel's client area: a client width of 360 would put the 80 wide button
        // at x 140.
        AddButton(panel, (panel->ClientWidth() - 80) / 2, panel->ClientHeight() - 40, 80, 30, "OK", ID_LANDING_OK, "");
        // A bare pointer to a panel the container owns; null means that no message is up.
        landingPanel_ = panel;
        landingLeft_ = kLandingSeconds;
        DebugLog("Message shown: %s", landing_.c_str());
    }
}

bool CTitleScreen::StartDemo()
{
    SReplay replay;
    std::string which;
    // With no replay to show the title simply stays, and the caller has already used up its one
    // try.
    if (!FindDemoReplay(replay, which))
        return false;
    DebugLog("Demo of %s.", which.c_str());
    GameStates().ChangeState(std::make_unique<CDemoScreen>(std::move(replay)));
    return true;
}

void CTitleScreen::DismissLandingMessage()
{
    // The OK button, the keys and the timer all end here, so whichever comes second finds null and
    // does nothing.
    if (!landingPanel_)
        return;
    GameDesktop().CloseComponent(landingPanel_);
    landingPanel_ = nullptr;
    DebugLog("Message dismissed.");
}

void CTitleScreen::Update(float seconds)
{
    activity_.Update(seconds);
    // Someone typing in the console is not away.
    if (CGameApp* app = GetGameApp(); app && app->IsConsoleOpen())
        activity_.Reset();
    // The console check comes first, so an open console has already reset the idle time when it is
    // compared here.
    if (activity_.IdleSeconds() >= kDemoIdleSeconds && !demoStarted_) {
        // One try per stay on the title: a demo that cannot play is not
        // tried again every frame.
        demoStarted_ = true;
        // The demo's screen has been asked for, so the rest of this update is skipped.
        if (StartDemo())
            return;
    }
    if (landingPanel_) {
        landingLeft_ -= seconds;
        if (landingLeft_ <= 0.0f)
            DismissLandingMessage();
    }
    tickerTimer_ += seconds;
    // The ticker moves in fixed steps whatever the frame rate: a frame worth two and a half steps
    // moves it twice and leaves half a step in the timer for the next.
    while (tickerTimer_ >= kTickerStepSeconds) {
        tickerTimer_ -= kTickerStepSeconds;
        tickerOffset_ += kTickerStep;
        if (tickerOffset_ > kTickerWrap)
            tickerOffset_ = 0;
    }
    slideX_ = tickerSlide_.Update(seconds);
    waveY_ = tickerWave_.Update(seconds);
    word1X_ = word1_.Update(seconds);
    word2X_ = word2_.Update(seconds);
    for (CAnimationPlayer& player : monsters_)
        AdvanceAnimation(player, seconds);
}

void CTitleScreen::Draw(CGfxPage* page)
{
    if (!page)
        return;
    // The backdrop goes first, as the words, monsters and scores are drawn over it.
    CScreenBase::Draw(page);
    CGameData& data = GameData();
    if (data.titleBrassy)
        data.titleBrassy->PutImage(*page, static_cast<int>(word1X_), 20, PUT_AUTO);
    if (data.titleBlarin)
        data.titleBlarin->PutImage(*page, static_cast<int>(word2X_), 120, PUT_AUTO);

    for (int i = 0; i < kMonsters; ++i) {
        const MonsterEntry& entry = kGallery[i];
        const CAnimationPlayer& player = monsters_[i];
        if (player.animation)
            if (CImage* frame = player.animation->GetImage(static_cast<size_t>(player.frame)))
                frame->PutImage(*page, entry.x, entry.y, PUT_AUTO);
        data.arcadeFont.DrawText(*page, entry.x + 50, entry.y + 5, entry.name);
        data.arcadeFont.DrawText(*page, entry.x + 50, entry.y + 15, entry.points);
    }

    // Places count from 1, and no more than ten are shown even if the table holds more.
    for (int k = 1; k <= data.scores.EntryCount() && k <= 10; ++k) {
        char score[16];
        // Scores are filled up with zeros to six digits, so 1250 reads "001250".
        std::snprintf(score, sizeof score, "%06d", data.scores.GetScore(k));
        const std::string text = data.scores.GetName(k) + "  " + score;
        // Place k trails the ticker's offset by k steps, so after one step place k + 1 has the
        // offset place k had before. Half the text's width is taken off to centre each line on its
        // point, so a text 80 wide starts 40 to the left.
        const int x = static_cast<int>(slideX_) + tickerOffset_ - kTickerStep * k - data.arcadeFont.GetTextWidth(text) / 2;
        data.arcadeFont.DrawText(*page, x, static_cast<int>(waveY_) + 330, text);
    }
    // Why the game runs with another set than the one chosen.
    if (!data.notice.empty()) {
        CFont& font = data.SmallFont();
        // Centred on the page: on a page 640 wide a text of 200 starts at 220.
        font.DrawText(*page, (page->GetWidth() - font.GetTextWidth(data.notice)) / 2, 466, data.notice);
    }
}

void CTitleScreen::Tick()
{
    if (landingPanel_ && (GameInput().WasPressedByCode(input::KEY_RETURN) || EscapePressed())) {
        // Escape closes the message, not the program the player did not ask to leave.
        DismissLandingMessage();
        // Returning here keeps the same press of Escape from reaching the quit below.
        return;
    }
    if (EscapePressed()) {
        if (CGameApp* app = GetGameApp())
            app->SetMusic(0);
        QuitProgram();
    }
}

bool CTitleScreen::OnGuiEvent(const GuiNotification& notification)
{
    if (notification.code != GN_CLICKED)
        return false;
    switch (notification.id) {
    case ID_LANDING_OK:
        DismissLandingMessage();
        break;
    case 2: {
        CLevel& level = LocalLevel();
        // The level is set up before the game screen is asked for, since that screen is given only
        // the mode.
        SetUpSinglePlayerGame(level);
        // The editor may have left another set chosen; Play is a
        // single-player game of the levels chosen in the options.
        UseChosenLevels(level);
        GameStates().ChangeState(std::make_unique<CLocalGameScreen>(MODE_SINGLE));
        break;
    }
    case 3:
        GameStates().ChangeState(std::make_unique<CHotSeatScreen>());
        break;
    case 4:
        GameStates().ChangeState(std::make_unique<CHostScreen>());
        break;
    case 5:
        GameStates().ChangeState(std::make_unique<CConnectScreen>());
        break;
    case 6:
        GameStates().ChangeState(std::make_unique<CEditorScreen>());
        break;
    case 7:
        GameStates().ChangeState(std::make_unique<COptionsScreen>());
        break;
    case 9:
        GameStates().ChangeState(std::make_unique<COnlineScreen>());
        break;
    case 8:
        // The music is turned off before quitting, just as for Escape in Tick.
        if (CGameApp* app = GetGameApp())
            app->SetMusic(0);
        QuitProgram();
        break;
    default:
        break;
    }
    // The answer is false for clicks handled above as well as for those ignored.
    return false;
}
