/*
 * Drives a game from one loop: a pass polls window events, acts on hot keys, runs fixed-step
 * ticks, then draws and shows a frame if one is due. Window events become messages that are posted
 * to the event queue and also handled at once by WndProc; the posted copies wait for the drain
 * that comes before a tick. At most one drawing page is in use, windowed or full-screen, with
 * fullscreen_ selecting it and SetMode storing its size in the resx and resy settings. A quit
 * takes the same road as a user's close: a Close event leads to KM_DESTROY, which sets quitPosted_
 * and ends the loop.
 */
#include "frame/KestrelApp.h"

#include "frame/UserFolders.h"
#include "frame/CommandLine.h"
#include "graphics/Image.h"
#include "graphics/PngFile.h"
#include "input/InputManager.h"
#include "platform/Net.h"
#include "sound/SoundManager.h"
#include "util/DebugLog.h"

#include <algorithm>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

// Set by the first constructor to run and cleared only by that same object's destructor; a second
// application alive at the time is not moved up into its place.
CKestrelApp* g_app = nullptr;

// Puts x in the low 16 bits and y in the high 16, the layout WndProc takes apart again: x = 3, y =
// 2 gives 0x00020003. The masks keep a negative x from spilling into y's half, and the unsigned
// casts keep the shift well defined.
int32_t PackPosition(int x, int y)
{
    return static_cast<int32_t>((static_cast<uint32_t>(x) & 0xFFFF) | ((static_cast<uint32_t>(y) & 0xFFFF) << 16));
}

}  // namespace

CKestrelApp* CKestrelApp::Instance()
{
    return g_app;
}

// Turns every input event into a posted application event.
class CKestrelApp::InputForwarder : public CInputListener {
public:
    explicit InputForwarder(CKestrelApp& app) : app_(app) {}
    bool OnInputEvent(const InputEvent& event) override
    {
        app_.PostEvent("kestrel", EVENT_INPUT, event.type, event.p1, event.p2);
        return false;
    }

private:
    CKestrelApp& app_;
};

CKestrelApp::CKestrelApp() : inputListener_(std::make_unique<InputForwarder>(*this))
{
    if (!g_app)
        g_app = this;
    // A virtual call inside a constructor reaches this class's version, so a game's override of
    // ResetSettings does not run here.
    ResetSettings();
    imagesWord_ = AddCommandWord("images");
    Print("Kestrel V%d.%02d", 1, 1);
}

// The frame's own words are tried first and everything else goes on to the console. The word is
// compared by the number AddCommandWord returned, not by its text.
void CKestrelApp::HandleCommand(const CTokenList& tokens, const std::string& line)
{
    if (!tokens.empty() && tokens[0].type == imagesWord_) {
        PrintImageTable(consoleImages_);
        return;
    }
    if (tokens.size() > 1 && tokens[0].type == WordKind(INFO) && tokens[1].type == imagesWord_) {
        CGfxPage* page = GetPage();
        // Before a page exists, the depth that the next page would be made with is shown instead.
        Print("Page Depth %d", page ? page->GetDepth() : depth_);
        return;
    }
    CConsole::HandleCommand(tokens, line);
}

void CKestrelApp::SoundPlay(int id, bool loop)
{
    if (loop)
        sound_.Loop(id);
    else
        sound_.Play(id);
}

void CKestrelApp::OnQuitCommand()
{
    // Posted, not handled here: the line is executed in the middle of the
    // window's own message handling.
    platform::WindowEvent close;
    close.kind = platform::EventKind::Close;
    // The event comes back through PollEvent in Run and then takes the ordinary KM_CLOSE path.
    platform::Video().InjectEvent(close);
}

CKestrelApp::~CKestrelApp()
{
    // The game's part of the object is already gone, so this runs the Shutdown of this class and
    // not an override.
    Shutdown();
    // Shutdown removes the listener only while input counts as initialised. The forwarder is
    // declared last and so destroyed before input_, which must not be left holding a pointer to
    // it.
    input_.RemoveListener(inputListener_.get());
    if (g_app == this)
        g_app = nullptr;
}

void CKestrelApp::ResetSettings()
{
    winPage_.reset();
    dxPage_.reset();
    palette_.reset();
    settings_.SetInt("frametime", 50);
    settings_.SetInt("lockedfps", 60);
    settings_.SetInt("maxupdates", 20);
    active_ = 0;
    fullscreen_ = false;
    windowOpen_ = false;
    flags_ = 0;
    soundInitialised_ = false;
    inputInitialised_ = false;
    fixedStep_ = true;
    frameLock_ = false;
    tickReference_ = 0;
}

void CKestrelApp::Shutdown()
{
    glyphs_.Clear();
    winPage_.reset();
    dxPage_.reset();
    palette_.reset();
    // In list order; each is removed before the next one shuts down.
    while (!subsystems_.empty()) {
        // Copied before the erase, which destroys the list's element. An owned subsystem is
        // deleted only after its own Shutdown has returned.
        AttachedSubsystem entry = subsystems_.front();
        subsystems_.erase(subsystems_.begin());
        entry.subsystem->Shutdown();
        if (entry.owned)
            delete entry.subsystem;
    }
    if (inputInitialised_)
        input_.RemoveListener(inputListener_.get());
    // With both flags cleared, the next InitSubsystems starts and attaches sound and input again.
    soundInitialised_ = false;
    inputInitialised_ = false;
}

// Null and already attached subsystems are ignored; for a repeat, the ownership given the first
// time stays in force. An owned one must come from new, since Shutdown deletes it.
void CKestrelApp::AttachSubsystem(CSubsystem* subsystem, bool owned)
{
    if (!subsystem)
        return;
    for (const auto& entry : subsystems_)
        if (entry.subsystem == subsystem)
            return;
    // Finds the first entry with a greater order, so equal orders stay in the order of attaching:
    // adding 5 to 1, 5, 9 puts it between the old 5 and the 9. The list is sorted only here, so an
    // order number changed after attaching moves nothing.
    auto at = std::find_if(subsystems_.begin(), subsystems_.end(), [subsystem](const AttachedSubsystem& e) {
        return e.subsystem->GetOrder() > subsystem->GetOrder();
    });
    subsystems_.insert(at, AttachedSubsystem{subsystem, owned});
}

int CKestrelApp::GetWindowScale() const
{
    const int shown = platform::Video().WindowScale();
    return shown > 0 ? shown : windowScale_;
}

void CKestrelApp::SetTitle(const std::string& title)
{
    title_ = title;
    // Without a window the title is just kept; Create passes it on when it makes one.
    if (windowOpen_)
        platform::Video().SetTitle(title);
}

// Zero or a negative rate turns the lock off and leaves the last stored rate alone, so this method
// never stores a rate that Run could not divide by.
void CKestrelApp::SetLockedFps(int fps)
{
    if (fps > 0) {
        settings_.SetInt("lockedfps", fps);
        frameLock_ = true;
    } else {
        frameLock_ = false;
    }
}

void CKestrelApp::PostEvent(const std::string& name, uint32_t type, int32_t p1, int32_t p2, int32_t p3, int32_t p4)
{
    queue_.Post(CEvent(name, type, p1, p2, p3, p4));
}

bool CKestrelApp::SendEvent(const std::string& name, uint32_t type, int32_t p1, int32_t p2, int32_t p3, int32_t p4)
{
    return queue_.Send(CEvent(name, type, p1, p2, p3, p4));
}

bool CKestrelApp::HasSwitch(const std::string& text) const
{
    // The leading :: picks the free function; without it the name would find this member again.
    // args_ is filled by Create, so no switch is found before that.
    return ::HasSwitch(args_, text);
}

CGfxPage* CKestrelApp::GetPage()
{
    if (fullscreen_)
        return dxPage_.get();
    return winPage_.get();
}

void CKestrelApp::SetPalette(std::unique_ptr<CPalette> palette)
{
    // Kept as well as applied, because ToggleFullscreen makes a new page and must give it the same
    // palette. Null drops the stored palette and leaves an existing page as it is.
    palette_ = std::move(palette);
    if (!palette_)
        return;
    if (winPage_)
        winPage_->SetPalette(*palette_);
    if (dxPage_)
        dxPage_->SetPalette(*palette_);
}

void CKestrelApp::Pause()
{
    flags_ |= FLAG_PAUSED;
    // The list is walked directly, so a subsystem must not attach another one from inside Pause or
    // Resume.
    for (const auto& entry : subsystems_)
        entry.subsystem->Pause();
}

void CKestrelApp::Resume()
{
    flags_ &= ~FLAG_PAUSED;
    for (const auto& entry : subsystems_)
        entry.subsystem->Resume();
}

void CKestrelApp::ToggleConsole()
{
    flags_ ^= FLAG_CONSOLE;
    const bool open = IsConsoleOpen();
    // Sent at once rather than posted, so listeners hear of the change before the subsystems are
    // paused or resumed.
    SendEvent("", EVENT_CONSOLE_TOGGLED, open ? 1 : 0);
    if (open)
        Pause();
    else
        Resume();
}

// Only notes the wish; Run writes the file after the next Draw. A second request before that frame
// replaces the path, so one file is written.
void CKestrelApp::RequestScreenshot(const std::string& path)
{
    screenshotPending_ = true;
    screenshotPath_ = path;
}

void CKestrelApp::SaveScreenshot(CGfxPage* page)
{
    CImage shot(page->GetWidth(), page->GetHeight(), page->GetDepth());
    // When the page cannot be copied, nothing is written and nothing is reported.
    if (!shot.GetImage(*page, 0, 0))
        return;
    CPalette palette;
    page->GetPalette(palette);
    // Save replaces an older file of that name.
    if (shot.Save(screenshotPath_, false, &palette))
        Report("Screen dump saved to " + screenshotPath_);
}

void CKestrelApp::SavePicture(const CGfxPage& page)
{
    // Pictures are kept, each under the next free number.
    std::string path;
    // Takes the first number whose file cannot be accessed: with 0001 and 0002 present it stops at
    // 0003, and a gap left by a deleted picture is filled first.
    for (int number = 1; number < 100000; ++number) {
        path = MakeUserPath("screenshots/brassy-%04d.png", number);
        if (::access(path.c_str(), F_OK) != 0)
            break;
    }
    if (SavePagePng(page, 2, path))
        Report("Screenshot saved to " + path);
    else
        Report("Screenshot could not be saved to " + path);
}

void CKestrelApp::Report(const std::string& line)
{
    // The line goes in as an argument, not as the format, so a percent sign in a path is printed
    // as it stands.
    Print("%s", line.c_str());
    DebugLog("%s", line.c_str());
}

void CKestrelApp::DrawConsole(CGfxPage* page)
{
    if (glyphs_.Empty())
        return;
    // The overlay is placed in page coordinates whatever the game left set.
    const int originX = page->OriginX, originY = page->OriginY;
    const int left = page->GetClipLeft(), top = page->GetClipTop();
    const int right = page->GetClipRight(), bottom = page->GetClipBottom();
    page->OriginX = page->OriginY = 0;
    page->SetClip(-1, -1, -1, -1);

    // SetMode stores the height of the page in use here, in either mode.
    const int resy = settings_.GetInt("resy");
    // Oldest line on top. When more lines are kept than the overlay has rows,
    // the oldest ones give way: the answer to the last command must show.
    // A line longer than the page is wide goes on in the next row.
    const size_t columns =
        static_cast<size_t>(std::max(1, (page->GetWidth() - 8) / CConsoleGlyphs::kCellWidth));
    std::vector<std::string> shown;
    for (const std::string& line : OutputLines()) {
        // The do-while lets an empty output line still take up one row.
        size_t at = 0;
        do {
            // At the last space that fits, unless a word is longer than a row.
            size_t length = std::min(columns, line.size() - at);
            // With 10 columns, "hello world again" becomes "hello ", "world " and "again". The
            // search begins one past the last column, so a word that just fits stays whole and its
            // space hangs over the edge. Requiring space > at rejects a space that belongs to an
            // earlier row.
            if (at + length < line.size())
                if (const size_t space = line.rfind(' ', at + length); space != std::string::npos && space > at)
                    length = space - at + 1;
            shown.push_back(line.substr(at, length));
            at += length;
        } while (at < line.size());
    }
    // Rows are 15 pixels apart from y = 4, and the added 14 rounds the division up. For resy 240
    // that is 220 / 15 = 14 rows, the last at y = 199, clear of the edit line at 225. Without the
    // test, a small resy could turn a negative count into a huge unsigned one.
    const size_t rows = resy > 34 ? static_cast<size_t>((resy - 34 + 14) / 15) : 0;
    int y = 4;
    for (size_t i = shown.size() > rows ? shown.size() - rows : 0; i < shown.size(); ++i) {
        glyphs_.DrawText(*page, 4, y, shown[i]);
        y += 15;
    }
    // The edit line shows its end, where the typing goes on.
    std::string edit = ">" + EditLine();
    // Keeps one column free for the cursor: with 40 columns, a text of 45 characters is cut to its
    // last 39.
    if (edit.size() >= columns)
        edit = edit.substr(edit.size() - (columns - 1));
    // The low ten bits of the tick count repeat every 1024 ticks, and the cursor shows during the
    // upper half of that span.
    if ((platform::GetTickCount() & 0x3FF) > 512)
        edit += "_";
    glyphs_.DrawText(*page, 4, resy - 15, edit);

    // The game draws on this same page in the next frame and must find its clip and origin as it
    // left them.
    page->SetClip(left, top, right, bottom);
    page->OriginX = originX;
    page->OriginY = originY;
}

void CKestrelApp::ReleasePages()
{
    winPage_.reset();
    dxPage_.reset();
}

// Callers release the old pages first. Returns true with a page ready, yet that page may be a
// windowed one although full screen was asked for, so fullscreen_ has to be read again afterwards.
bool CKestrelApp::SetMode()
{
    platform::IVideo& video = platform::Video();
    if (fullscreen_) {
        bool ok = video.SetFullscreen(true);
        if (ok) {
            dxPage_ = std::make_unique<CDirectXPage>();
            ok = dxPage_->Create(settings_.GetInt("fs_resx"), settings_.GetInt("fs_resy"), depth_);
            if (!ok && (depth_ == 24 || depth_ == 32)) {
                // Swaps the two true-colour depths for a second try: 56 - 24 = 32 and 56 - 32 =
                // 24.
                depth_ = 56 - depth_;
                ok = dxPage_->Create(settings_.GetInt("fs_resx"), settings_.GetInt("fs_resy"), depth_);
            }
        }
        if (ok) {
            // The window's size must be saved before resx and resy are overwritten below, or the
            // way back to a window would use the full-screen size.
            settings_.SetInt("windowed_resx", settings_.GetInt("resx"));
            settings_.SetInt("windowed_resy", settings_.GetInt("resy"));
            settings_.SetInt("resx", settings_.GetInt("fs_resx"));
            settings_.SetInt("resy", settings_.GetInt("fs_resy"));
            // The glyphs are made once, for the depth of the first page, and last until Shutdown
            // clears them.
            if (glyphs_.Empty())
                glyphs_.Create(dxPage_->GetDepth());
            return true;
        }
        // No full screen at any depth: fall back to a window.
        dxPage_.reset();
        // The second try above may have changed depth_, so the window starts again from the depth
        // Create was given.
        depth_ = requestedDepth_;
        fullscreen_ = false;
    }
    video.SetFullscreen(false);
    settings_.SetInt("resx", settings_.GetInt("windowed_resx"));
    settings_.SetInt("resy", settings_.GetInt("windowed_resy"));
    winPage_ = std::make_unique<CWinGPage>();
    if (!winPage_->Create(settings_.GetInt("resx"), settings_.GetInt("resy"), depth_)) {
        winPage_.reset();
        return false;
    }
    if (glyphs_.Empty())
        glyphs_.Create(winPage_->GetDepth());
    return true;
}

bool CKestrelApp::ToggleFullscreen()
{
    ReleasePages();
    fullscreen_ = !fullscreen_;
    bool ok = SetMode();
    if (palette_) {
        if (CGfxPage* page = GetPage())
            page->SetPalette(*palette_);
    }
    CGfxPage* page = GetPage();
    // p1 carries the new depth, or 0 when no page could be made.
    SendEvent("kestrel", EVENT_MODE_CHANGED, page ? page->GetDepth() : 0);
    return ok;
}

// Each part has its own flag, so a repeated call starts only what is not running yet. If input
// fails, sound stays attached and is skipped the next time.
bool CKestrelApp::InitSubsystems()
{
    if (!soundInitialised_) {
        CSoundManager& sound = sound_;
        if (!sound.Init()) {
            Print("Sound initialization failed.");
            return false;
        }
        // Init can succeed without a usable sound device; that is reported but does not stop the
        // game.
        Print(sound.IsReady() ? "Sound initialized." : "No sound available.");
        AttachSubsystem(&sound, false);
        soundInitialised_ = true;
    }
    if (!inputInitialised_) {
        CInputManager& input = input_;
        if (!input.Init((flags_ & FLAG_MESSAGE_INPUT) == 0))
            return false;
        // Input comes before sound in the subsystem list.
        input.SetOrder(1000);
        // The order number is set before attaching because the list is sorted only on insertion.
        AttachSubsystem(&input, false);
        input.AddListener(inputListener_.get());
        inputInitialised_ = true;
    }
    return true;
}

bool CKestrelApp::Create(int width, int height, int depth, uint32_t flags)
{
    ReleasePages();
    requestedDepth_ = depth;
    depth_ = depth;

    // Replaces the whole word, so a pause or open console from before ends here unless the caller
    // passes those bits.
    flags_ = flags;
    active_ = 0;
    fullscreen_ = false;
    windowOpen_ = false;
    settings_.SetInt("resx", width);
    settings_.SetInt("resy", height);
    settings_.SetInt("windowed_resx", width);
    settings_.SetInt("windowed_resy", height);
    settings_.SetInt("frametime", 50);

    args_ = SplitCommandLine(commandLine_);
    fullscreen_ = HasSwitch("f") || (flags & FLAG_FULLSCREEN) != 0;
    // Checked last, so "w" wins over both the "f" switch and FLAG_FULLSCREEN.
    if (HasSwitch("w"))
        fullscreen_ = false;
    settings_.SetInt("fs_resx", width);
    settings_.SetInt("fs_resy", height);

    platform::IVideo& video = platform::Video();
    if (!video.CreateWindow(title_, width, height, fullscreen_, windowScale_)) {
        DebugLog("Could not create the window.");
        return false;
    }
    windowOpen_ = true;

    if (!InitSubsystems()) {
        // Closes the window directly instead of through DestroyWindow, so no KM_DESTROY is
        // handled: Exit is not called and quitPosted_ stays as it was.
        video.DestroyWindow();
        windowOpen_ = false;
        return false;
    }

    if (!SetMode()) {
        video.DestroyWindow();
        windowOpen_ = false;
        return false;
    }

    // Something to look at while the game loads: black with "loading..."
    // in the middle.
    if (CGfxPage* page = GetPage()) {
        page->FillBox(0, 0, page->GetWidth() - 1, page->GetHeight() - 1, 0, true);
        const std::string text = "loading...";
        const int width = static_cast<int>(text.size()) * CConsoleGlyphs::kCellWidth;
        glyphs_.DrawText(*page, (page->GetWidth() - width) / 2, (page->GetHeight() - CConsoleGlyphs::kCellHeight) / 2,
                         text);
        if (fullscreen_ && dxPage_)
            dxPage_->GFXUpdate();
        else if (winPage_)
            winPage_->Blit();
    }
    // The first frame time in Run is measured from this moment.
    lastRender_ = platform::GetSeconds();
    return true;
}

// KM_DESTROY is handled while the window still exists and KM_NCDESTROY after it has gone, so Exit
// runs before Shutdown. The test at the top makes a repeated call harmless.
void CKestrelApp::DestroyWindow()
{
    if (!windowOpen_)
        return;
    WindowProcedure(KM_DESTROY, 0, 0);
    platform::Video().DestroyWindow();
    windowOpen_ = false;
    WindowProcedure(KM_NCDESTROY, 0, 0);
}

int CKestrelApp::WindowProcedure(int32_t message, int32_t wParam, int32_t lParam)
{
    // The posted copy is delivered at a later drain, so queue listeners normally see a message
    // after WndProc has already acted on it.
    PostEvent("kestrel", EVENT_WINDOW_MESSAGE, message, wParam, lParam);
    return WndProc(message, wParam, lParam);
}

int CKestrelApp::WndProc(int32_t message, int32_t wParam, int32_t lParam)
{
    switch (message) {
    case KM_PAINT:
        // Lets Run queue the next paint event.
        paintPending_ = false;
        if (!fullscreen_ && winPage_)
            winPage_->Blit();
        return 0;
    case KM_CLOSE:
        ReleasePages();
        DestroyWindow();
        return 0;
    case KM_DESTROY:
        Exit();
        // Ends both the event polling and the main loop in Run.
        quitPosted_ = true;
        exitCode_ = 0;
        return 0;
    case KM_NCDESTROY:
        Shutdown();
        return 0;
    case KM_ACTIVATE:
        active_ = wParam;
        // The cursor is hidden only while the window is active, and comes back when the player
        // switches away.
        platform::Video().ShowCursor(!((flags_ & FLAG_HIDE_CURSOR) && active_));
        return 0;
    case KM_MOUSEMOVE:
    case KM_BUTTONDOWN:
    case KM_BUTTONUP:
        mouseX_ = lParam & 0xFFFF;
        mouseY_ = (lParam >> 16) & 0xFFFF;
        mouseButtons_ = wParam;
        return 0;
    case KM_KEYDOWN:
        if (IsConsoleOpen() && wParam == KEY_F3)
            RecallLastLine();
        return 0;
    case KM_CHAR:
        if (IsConsoleOpen())
            TypeChar(static_cast<unsigned>(wParam));
        return 0;
    // Key releases and wheel turns change no state here; they have still gone out as events.
    default:
        return 0;
    }
}

void CKestrelApp::DispatchWindowEvent(const platform::WindowEvent& event)
{
    using platform::EventKind;
    // The input layer sees every window event before the frame does.
    CInputManager& input = input_;
    if (inputInitialised_ || event.kind == EventKind::Activate)
        input.OnWindowEvent(event);
    switch (event.kind) {
    case EventKind::Close:
        WindowProcedure(KM_CLOSE, 0, 0);
        break;
    case EventKind::Activate:
        WindowProcedure(KM_ACTIVATE, event.active ? 1 : 0, 0);
        break;
    case EventKind::KeyDown:
        WindowProcedure(KM_KEYDOWN, event.key, event.repeat ? 1 : 0);
        break;
    case EventKind::KeyUp:
        WindowProcedure(KM_KEYUP, event.key, 0);
        break;
    case EventKind::Char:
        WindowProcedure(KM_CHAR, static_cast<int32_t>(event.ch), 0);
        break;
    case EventKind::MouseMove:
        // A move is sent with the button state remembered from the last mouse message.
        WindowProcedure(KM_MOUSEMOVE, mouseButtons_, PackPosition(event.x, event.y));
        break;
    case EventKind::MouseButton: {
        static const int32_t bits[3] = {MK_LEFT_BUTTON, MK_RIGHT_BUTTON, MK_MIDDLE_BUTTON};
        // Guards the three-entry table against any other button number.
        if (event.button < 0 || event.button > 2)
            break;
        // Works out the state after the change: with left held (1), pressing right gives 1 | 2 =
        // 3, and letting left go then gives 3 & ~1 = 2.
        int32_t state = event.down ? (mouseButtons_ | bits[event.button]) : (mouseButtons_ & ~bits[event.button]);
        WindowProcedure(event.down ? KM_BUTTONDOWN : KM_BUTTONUP, state, PackPosition(event.x, event.y));
        break;
    }
    case EventKind::Wheel:
        WindowProcedure(KM_MOUSEWHEEL, event.wheel, PackPosition(mouseX_, mouseY_));
        break;
    case EventKind::Paint:
        WindowProcedure(KM_PAINT, 0, 0);
        break;
    }
}

void CKestrelApp::PollInput()
{
    if (inputInitialised_)
        input_.Poll();
}

bool CKestrelApp::HotKeyPressed(int code)
{
    return inputInitialised_ && input_.WasPressedByCode(code);
}

bool CKestrelApp::AltHeld()
{
    return inputInitialised_ && input_.AltDown();
}

// Returns 1 when Init fails, otherwise the exit code set on the way out.
int CKestrelApp::Run()
{
    Shutdown();
    quitPosted_ = false;
    quitRequested_ = false;
    queue_.AddListener(&ownListener_);
    if (!Init()) {
        Shutdown();
        return 1;
    }

    platform::IClock& clock = platform::Clock();
    for (;;) {
        clock.LoopPass();
        if (script_)
            script_->Pump(clock.Ticks());

        // Every pending window message first. A hot key stops the round, so
        // that it acts before the keys after it are handled, however fast
        // they came: text typed after F11 belongs on the console's line, and
        // Alt let go right after Enter still made Alt+Enter.
        platform::WindowEvent event;
        // Events left over after a hot key wait for the next pass. The quitPosted_ test stops the
        // polling as soon as a close has been handled.
        while (!quitPosted_ && platform::Video().PollEvent(event)) {
            DispatchWindowEvent(event);
            if (event.kind == platform::EventKind::KeyDown && !event.repeat &&
                (event.key == KEY_F11 || ((event.key == KEY_ENTER || event.key == KEY_NUMPAD_ENTER) && AltHeld())))
                break;
        }
        if (quitPosted_)
            break;
        // Socket notices and network timers, as the window messages of the
        // network handlers: they run here, on this thread, between ticks.
        platform::net::Pump(0);

        if (HotKeyPressed(KEY_F11))
            ToggleConsole();
        if (HotKeyPressed(KEY_F3))
            RequestScreenshot(MakeUserPath("screenshots/shot.vez"));
        if (HotKeyPressed(KEY_F12))
            RequestPicture();
        // Alt first, so that a plain Enter stays pressed for the game.
        if (AltHeld() && (HotKeyPressed(KEY_ENTER) || HotKeyPressed(KEY_NUMPAD_ENTER)))
            ToggleFullscreen();

        // While paused no Tick runs, but events and input are still served once per pass and
        // frames are still drawn.
        if (IsPaused()) {
            DrainEvents();
            PollInput();
        } else {
            const int64_t step = settings_.GetInt("frametime");
            // Ticks are multiplied by 1000 to match tickReference_, which is in microseconds; the
            // cast comes first so the product is formed in 64 bits. The last function returns
            // false once a quit is requested, which tells the stepping to stop.
            RunFixedSteps(
                tickReference_, step, [&clock] { return static_cast<int64_t>(clock.Ticks()) * 1000; },
                [this] { return settings_.GetInt("maxupdates"); },
                [this] {
                    // Events and input come first so that Tick works with the newest of both.
                    DrainEvents();
                    PollInput();
                    Tick();
                    return !quitRequested_;
                });
        }

        if (quitRequested_) {
            Shutdown();
            platform::WindowEvent close;
            close.kind = platform::EventKind::Close;
            platform::Video().InjectEvent(close);
            // The next pass polls the Close event; nothing more is drawn after the pages have been
            // released.
            continue;
        }

        const float dt = static_cast<float>(clock.Seconds() - lastRender_);
        uint32_t sleepMs = 0;
        if (frameLock_) {
            const int lockedfps = settings_.GetInt("lockedfps");
            // At 60 frames a second a frame lasts about 16.7 ms; 10 ms after the last one, about
            // 6.7 ms remain to sleep. The new pass still handles events and ticks before asking
            // again.
            if (FrameLockWait(lockedfps, dt, sleepMs)) {
                // Whole milliseconds short of the frame would leave the loop
                // to spin through the last part of it, asking the window for
                // events each pass; a real clock sleeps till the frame is due.
                clock.SleepRest(sleepMs, 1.0 / lockedfps - dt);
                continue;
            }
        }

        // Stays true for a window. When full screen cannot begin a frame, both the drawing and the
        // showing below are skipped.
        bool began = true;
        if (fullscreen_ && dxPage_)
            began = dxPage_->GFXBegin();
        CGfxPage* page = GetPage();
        if (began && page && active_) {
            // Taken before the drawing, so the time Draw needs counts towards the next frame and
            // does not slow the locked pace.
            lastRender_ = clock.Seconds();
            FrameUpdate(dt);
            Draw(page);
            // Both kinds of picture are taken after Draw and before the console overlay, so the
            // console is not drawn over them.
            if (screenshotPending_) {
                screenshotPending_ = false;
                SaveScreenshot(page);
            }
            if (picturePending_) {
                picturePending_ = false;
                SavePicture(*page);
            }
            fps_.Frame(dt);
            if (IsConsoleOpen())
                DrawConsole(page);
        } else if (!active_) {
            // A window in the background draws nothing, but the frame lock
            // keeps its pace as if it did: otherwise the loop never sleeps
            // again, spins a whole core and runs the ticks many times faster
            // than in play. The time away is no frame's time either.
            lastRender_ = clock.Seconds();
        }

        if (fullscreen_) {
            if (dxPage_ && began) {
                dxPage_->Unlock();
                dxPage_->GFXUpdate();
            }
        } else if (windowOpen_ && !paintPending_) {
            // The window shows the page when it next handles its paint message.
            paintPending_ = true;
            // With paintPending_ set, no second paint event is queued until KM_PAINT has handled
            // this one, however fast the loop runs.
            platform::WindowEvent paint;
            paint.kind = platform::EventKind::Paint;
            platform::Video().InjectEvent(paint);
        }
    }

    Shutdown();
    // After a normal close KM_DESTROY has already called Exit, so a game's override must cope with
    // a second call, made here after Shutdown.
    Exit();
    return exitCode_;
}
