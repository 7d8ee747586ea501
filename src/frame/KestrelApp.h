#pragma once
// The framework's application: the one window and its display mode, the
// drawing page, the fixed-step main loop with its frame lock, the event
// queue, the frame settings, the console and the frame's hot keys. A game
// derives from it and fills in Init, Exit, FrameUpdate, Draw and Tick.

#include "frame/AppPath.h"
#include "frame/Console.h"
#include "frame/ConsoleFont.h"
#include "frame/Event.h"
#include "frame/FrameTiming.h"
#include "frame/VariableTable.h"
#include "graphics/GfxPage.h"
#include "graphics/Palette.h"
#include "input/InputManager.h"
#include "sound/SoundManager.h"
#include "platform/Platform.h"
#include "platform/Script.h"
#include "util/Subsystem.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Messages of the application window, as the window procedure sees them and
// as they are posted in "kestrel" events of type EVENT_WINDOW_MESSAGE.
enum WindowMessage : int32_t {
    KM_PAINT = 1,      // the page must be shown again
    KM_CLOSE,          // the user closes the window
    KM_DESTROY,        // the window is being destroyed
    KM_NCDESTROY,      // the window is gone
    KM_ACTIVATE,       // wParam: non-zero = active
    KM_KEYDOWN,        // wParam: key code, lParam: 1 when an auto-repeat
    KM_KEYUP,          // wParam: key code
    KM_CHAR,           // wParam: ISO-8859-1 character
    KM_MOUSEMOVE,      // wParam: button state, lParam: x | y << 16
    KM_BUTTONDOWN,     // wParam: button state after the press, lParam: x | y << 16
    KM_BUTTONUP,       // wParam: button state after the release, lParam: x | y << 16
    KM_MOUSEWHEEL,     // wParam: notches, positive away from the user
};

// Mouse button state bits of the mouse messages.
enum : int32_t { MK_LEFT_BUTTON = 1, MK_RIGHT_BUTTON = 2, MK_MIDDLE_BUTTON = 16 };

// Key codes the frame reacts to.
enum : int {
    KEY_ESCAPE = 1,
    KEY_ENTER = 28,
    KEY_F3 = 61,
    KEY_F11 = 87,
    KEY_F12 = 88,
    KEY_NUMPAD_ENTER = 156,
};

class CKestrelApp : public CConsole {
public:
    // Flag bits of Create.
    enum : uint32_t {
        FLAG_FULLSCREEN = 1,
        FLAG_CAPTION = 2,
        FLAG_MESSAGE_INPUT = 4,
        FLAG_PAUSED = 8,
        FLAG_CONSOLE = 0x10,
        FLAG_RESIZABLE = 0x20,
        FLAG_HIDE_CURSOR = 0x40,
    };

    CKestrelApp();
    ~CKestrelApp() override;
    CKestrelApp(const CKestrelApp&) = delete;
    CKestrelApp& operator=(const CKestrelApp&) = delete;

    // The first application constructed (and still alive).
    static CKestrelApp* Instance();

    // Supplied by the game.
    virtual bool Init() { return true; }
    virtual void Exit() {}
    virtual void FrameUpdate(float seconds) { (void)seconds; }
    virtual void Draw(CGfxPage* page) { (void)page; }
    virtual void Tick() {}

    // Forgets both pages and the palette and restores the default settings.
    virtual void ResetSettings();
    // Releases pages, palette and glyphs and shuts down every subsystem. Safe to repeat.
    virtual void Shutdown();
    // Runs the application to the end; returns the process exit code.
    virtual int Run();
    virtual void RequestQuit() { quitRequested_ = true; }
    virtual void ToggleConsole();
    virtual void Pause();
    virtual void Resume();
    virtual bool ToggleFullscreen();
    // Creates the window and the page for its mode.
    virtual bool Create(int width, int height, int depth, uint32_t flags);
    // Handles one window message; the frame's window procedure posts it as
    // an event first.
    virtual int WndProc(int32_t message, int32_t wParam, int32_t lParam);
    // The page of the current mode; null when there is none.
    virtual CGfxPage* GetPage();
    // Takes ownership and applies it to the existing page.
    virtual void SetPalette(std::unique_ptr<CPalette> palette);

    void SetLockedFps(int fps);
    // Events to every listener of the application queue: posted into the
    // inboxes (delivered between ticks) or sent at once.
    void PostEvent(const std::string& name, uint32_t type, int32_t p1 = 0, int32_t p2 = 0, int32_t p3 = 0,
                   int32_t p4 = 0);
    bool SendEvent(const std::string& name, uint32_t type, int32_t p1 = 0, int32_t p2 = 0, int32_t p3 = 0,
                   int32_t p4 = 0);
    CEventQueue& GetEventQueue() { return queue_; }
    // The input layer: made with the application, attached as a subsystem
    // when the window is first created, gone with the application.
    CInputManager& Input() { return input_; }
    // The sound effects, the same way (the console plays them too).
    CSoundManager& Sound() { return sound_; }

    // Command line: set before Run (main passes the program's arguments);
    // split when the window is created.
    void SetCommandLine(const std::string& line) { commandLine_ = line; }
    bool HasSwitch(const std::string& text) const;
    const std::vector<std::string>& Arguments() const { return args_; }

    // Scripted input, pumped at the start of every pass of the main loop.
    void SetScript(std::unique_ptr<platform::ScriptPlayer> script) { script_ = std::move(script); }

    // Subsystems run in ascending order of their order number.
    void AttachSubsystem(CSubsystem* subsystem, bool owned);
    size_t SubsystemCount() const { return subsystems_.size(); }

    CVariableTable& Settings() { return settings_; }
    CVariableTable& ConsoleVariables() { return consoleVars_; }
    const std::string& GetTitle() const { return title_; }
    void SetTitle(const std::string& title);
    uint32_t GetFlags() const { return flags_; }
    bool IsFullscreen() const { return fullscreen_; }
    bool IsActive() const { return active_ != 0; }
    bool IsPaused() const { return (flags_ & FLAG_PAUSED) != 0; }
    bool IsConsoleOpen() const { return (flags_ & FLAG_CONSOLE) != 0; }
    bool IsQuitRequested() const { return quitRequested_; }
    bool HasWindow() const { return windowOpen_; }
    float GetFps() const { return fps_.Fps(); }
    int GetMouseX() const { return mouseX_; }
    int GetMouseY() const { return mouseY_; }
    int32_t GetMouseButtons() const { return mouseButtons_; }
    int GetIconId() const { return iconId_; }
    void SetIconId(int id) { iconId_ = id; }
    // The whole factor the window shows the page at. Set before Create (0:
    // the largest that fits the desktop); afterwards the factor the window
    // has now (the player may resize it), or had when it closed.
    void SetWindowScale(int scale) { windowScale_ = scale; }
    int GetWindowScale() const;

    // Asks for a screenshot of the next drawn frame, written as a VEZ file.
    void RequestScreenshot(const std::string& path);
    // Asks for a picture of the next drawn frame at twice the page's size, as
    // a PNG file of its own in the player's screenshots folder.
    void RequestPicture() { picturePending_ = true; }

    // Delivers the inboxes of the application queue (once per tick).
    void DrainEvents() { queue_.Drain(); }

    // Console: the frame's own words ("images", "info images") before the
    // console's, and the images table "images" lists (entries not owned).
    using CConsole::HandleCommand;
    void HandleCommand(const CTokenList& tokens, const std::string& line) override;
    CVariableTable& CommandVariables() override { return consoleVars_; }
    void SetConsoleImage(const std::string& name, const CImage* image) { consoleImages_[name] = image; }
    // The console's letters, also used for the editor's small texts.
    CConsoleGlyphs& ConsoleGlyphs() { return glyphs_; }

protected:
    // The application's own listener of its queue; the frame itself handles
    // nothing there, a game overrides this.
    virtual bool OnAppEvent(const CEvent& event)
    {
        (void)event;
        return false;
    }
    void OnUnknownCommand(const std::string& line) override { PostEvent(line, EVENT_CONSOLE_LINE); }
    void OnQuitCommand() override;
    void OnToggleCommand() override { ToggleFullscreen(); }
    int SoundCount() override { return sound_.GetSoundCount(); }
    void SoundPlay(int id, bool loop) override;
    void SoundStop(int id) override { sound_.Stop(id); }
    void SoundStopAll() override { sound_.StopAll(); }
    // Polls the input layer once (per tick, and per pass while paused).
    virtual void PollInput();
    // Hot keys, read from the input layer; true when the key was pressed
    // since the last poll.
    virtual bool HotKeyPressed(int code);
    virtual bool AltHeld();
    // Attaches sound and input the first time a window is created.
    virtual bool InitSubsystems();

    // Turns a platform window event into a window message and handles it.
    void DispatchWindowEvent(const platform::WindowEvent& event);
    // Posts the message as an event, then runs WndProc.
    int WindowProcedure(int32_t message, int32_t wParam, int32_t lParam);
    void DestroyWindow();
    void ReleasePages();
    bool SetMode();
    void SaveScreenshot(CGfxPage* page);
    void SavePicture(const CGfxPage& page);
    // A line naming a file the player asked for, in the console and the log.
    void Report(const std::string& line);
    // The console's lines and edit line over the finished frame.
    void DrawConsole(CGfxPage* page);

    std::string title_ = "Kestrel";
    int iconId_ = 0;
    int splashId_ = 0;
    int windowScale_ = 0;
    uint32_t flags_ = 0;
    bool fullscreen_ = false;
    int32_t active_ = 0;
    bool quitRequested_ = false;
    bool fixedStep_ = true;
    bool frameLock_ = false;
    bool soundInitialised_ = false;
    bool inputInitialised_ = false;

    CVariableTable settings_;
    CVariableTable consoleVars_;
    std::string commandLine_;
    std::vector<std::string> args_;

    int64_t tickReference_ = 0;  // microseconds
    // Seconds of the high-resolution clock, kept in double: a 32-bit float
    // of a clock that counts from boot loses whole milliseconds.
    double lastRender_ = 0;
    CFpsCounter fps_;

    std::unique_ptr<CWinGPage> winPage_;
    std::unique_ptr<CDirectXPage> dxPage_;
    int requestedDepth_ = 16;
    int depth_ = 16;
    std::unique_ptr<CPalette> palette_;

    CConsoleGlyphs glyphs_;
    std::map<std::string, const CImage*> consoleImages_;
    int imagesWord_ = 0;

    bool screenshotPending_ = false;
    std::string screenshotPath_;
    bool picturePending_ = false;

    struct AttachedSubsystem {
        CSubsystem* subsystem;
        bool owned;
    };
    std::vector<AttachedSubsystem> subsystems_;

    int mouseX_ = 0, mouseY_ = 0;
    int32_t mouseButtons_ = 0;

    bool windowOpen_ = false;
    bool paintPending_ = false;
    bool quitPosted_ = false;
    int exitCode_ = 0;

    std::unique_ptr<platform::ScriptPlayer> script_;

private:
    class OwnListener : public CEventListener {
    public:
        explicit OwnListener(CKestrelApp& app) : app_(app) {}
        bool OnEvent(const CEvent& event) override { return app_.OnAppEvent(event); }

    private:
        CKestrelApp& app_;
    };

    class InputForwarder;

    // Before everything that listens to them or plays on them; shut down
    // with the other subsystems, gone with the application.
    CInputManager input_;
    CSoundManager sound_;
    CEventQueue queue_;
    OwnListener ownListener_{*this};
    std::unique_ptr<InputForwarder> inputListener_;
};

// The application object (null when none exists).
inline CKestrelApp* GetKestrelApp() { return CKestrelApp::Instance(); }
