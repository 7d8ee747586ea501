#include "frame/KestrelApp.h"

#include "graphics/Image.h"
#include "input/InputManager.h"

#include "platform/Platform.h"
#include "platform/Script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// A small application that counts what the frame asks of it.
class CountingApp : public CKestrelApp {
public:
    bool Init() override
    {
        ++inits;
        if (!Create(64, 48, 16, FLAG_CAPTION))
            return false;
        SetLockedFps(80);
        return initResult;
    }
    void Exit() override { ++exits; }
    void Tick() override
    {
        ++ticks;
        if (onTick)
            onTick(*this);
    }
    void FrameUpdate(float seconds) override
    {
        ++updates;
        longestUpdate = std::max(longestUpdate, seconds);
    }
    void Draw(CGfxPage* page) override
    {
        ++draws;
        page->FillBox(0, 0, 3, 3, page->ToNative(0xFFFFFF));
        if (drawMs)
            platform::Sleep(drawMs);  // a slow frame
    }
    bool OnAppEvent(const CEvent& event) override
    {
        if (event.type == EVENT_WINDOW_MESSAGE)
            messages.push_back(event.p1);
        return false;
    }

    std::function<void(CountingApp&)> onTick;
    bool initResult = true;
    uint32_t drawMs = 0;
    int inits = 0, exits = 0, ticks = 0, updates = 0, draws = 0;
    float longestUpdate = 0;
    std::vector<int32_t> messages;
};

std::unique_ptr<platform::ScriptPlayer> Script(const std::string& text)
{
    auto script = std::make_unique<platform::ScriptPlayer>();
    EXPECT_TRUE(script->Parse(text));
    return script;
}

class KestrelAppTest : public ::testing::Test {
protected:
    void SetUp() override { platform::UseHeadless(); }
};

TEST_F(KestrelAppTest, ClosingTheWindowEndsRunWithExitTwiceAndCodeZero)
{
    CountingApp app;
    app.SetScript(Script("100 quit\n"));
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(app.exits, 2);  // once when the window goes, once after the loop
    EXPECT_FALSE(app.HasWindow());
    EXPECT_EQ(app.SubsystemCount(), 0u);
    EXPECT_GT(app.draws, 0);
    EXPECT_GT(app.ticks, 0);
    // The close ran through the window procedure as messages.
    auto has = [&](int32_t m) { return std::find(app.messages.begin(), app.messages.end(), m) != app.messages.end(); };
    EXPECT_TRUE(has(KM_ACTIVATE));
    EXPECT_TRUE(has(KM_PAINT));
}

TEST_F(KestrelAppTest, FailedInitEndsAtOnceWithoutExitAndReportsFailure)
{
    // A program that could not start must not tell its caller it succeeded.
    CountingApp app;
    app.initResult = false;
    EXPECT_EQ(app.Run(), 1);
    EXPECT_EQ(app.exits, 0);
    EXPECT_EQ(app.ticks, 0);
}

TEST_F(KestrelAppTest, EveryPassRunsABurstOfAtMostMaxUpdatesTicks)
{
    // The step (0.05) is small against the millisecond clock: a pass that
    // finds the clock well ahead (here after the frame lock's 12 ms sleep)
    // runs exactly maxupdates ticks; a pass one millisecond on runs as many
    // 0.05 steps as fit into it.
    CountingApp app;
    std::vector<uint32_t> tickTimes;
    app.onTick = [&](CountingApp& a) {
        tickTimes.push_back(platform::GetTickCount());
        if (a.ticks == 200)
            a.RequestQuit();
    };
    EXPECT_EQ(app.Run(), 0);
    std::vector<std::pair<uint32_t, int>> passes;  // clock, ticks
    for (uint32_t t : tickTimes) {
        if (passes.empty() || passes.back().first != t)
            passes.push_back({t, 0});
        ++passes.back().second;
    }
    ASSERT_GT(passes.size(), 4u);
    int bursts = 0;
    for (size_t i = 0; i + 1 < passes.size(); ++i) {
        EXPECT_LE(passes[i].second, 20);
        EXPECT_GE(passes[i].second, 19);
        if (i > 0 && passes[i].first - passes[i - 1].first >= 2) {
            EXPECT_EQ(passes[i].second, 20) << "at " << passes[i].first;
            ++bursts;
        }
    }
    EXPECT_GT(bursts, 0);
}

TEST_F(KestrelAppTest, RequestQuitClosesTheWindowWithoutRenderingAgain)
{
    CountingApp app;
    int drawsAtQuit = -1;
    app.onTick = [&](CountingApp& a) {
        if (a.ticks == 45) {
            drawsAtQuit = a.draws;
            a.RequestQuit();
        }
    };
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(app.draws, drawsAtQuit);
    EXPECT_EQ(app.exits, 2);
}

TEST_F(KestrelAppTest, InactiveWindowTicksButNeitherUpdatesNorDraws)
{
    CountingApp app;
    app.onTick = [&](CountingApp& a) {
        if (a.ticks == 1) {
            platform::WindowEvent off;
            off.kind = platform::EventKind::Activate;
            off.active = false;
            platform::Video().InjectEvent(off);
        }
        if (a.ticks == 200)
            a.RequestQuit();
    };
    app.Run();
    EXPECT_EQ(app.ticks, 200);
    EXPECT_EQ(app.draws, 0);
    EXPECT_EQ(app.updates, 0);
}

// A window in the background draws nothing, but its loop keeps the frame's
// pace: it ticks about as often as in play, rather than as fast as the loop
// can spin (a whole core, and the tick-driven rules many times faster), and
// the time away is no long frame when it is back.
TEST_F(KestrelAppTest, AnInactiveWindowKeepsTheFramesPaceAndItsTimeAwayIsNoFrame)
{
    CountingApp inPlay;
    inPlay.SetScript(Script("1000 quit\n"));
    inPlay.Run();

    CountingApp away;
    bool back = false;
    uint64_t start = 0;
    away.onTick = [&](CountingApp&) {
        platform::WindowEvent activate;
        activate.kind = platform::EventKind::Activate;
        if (away.ticks == 1) {
            start = platform::Clock().Ticks();
            activate.active = false;
            platform::Video().InjectEvent(activate);
        } else if (!back && platform::Clock().Ticks() >= start + 700) {
            back = true;
            activate.active = true;
            platform::Video().InjectEvent(activate);
        }
    };
    away.SetScript(Script("1000 quit\n"));
    away.Run();
    ASSERT_TRUE(back);
    EXPECT_GT(away.draws, 0);
    EXPECT_LE(away.ticks, inPlay.ticks * 3 / 2) << "in play " << inPlay.ticks;
    EXPECT_LE(away.longestUpdate, 0.02f);
}

TEST_F(KestrelAppTest, FrameLockKeepsFramesAtTheLockedRate)
{
    CountingApp app;
    app.SetScript(Script("1000 quit\n"));
    app.Run();
    // 80 frames per second of the virtual clock, give or take the frames
    // that straddle the start and the end.
    EXPECT_GE(app.draws, 70);
    EXPECT_LE(app.draws, 81);
}

TEST_F(KestrelAppTest, PresentsTheDrawnPage)
{
    CountingApp app;
    app.SetScript(Script("200 quit\n"));
    app.Run();
    const std::string path = ::testing::TempDir() + "kestrel_app_shot.bmp";
    ASSERT_TRUE(platform::SaveLastPresented(path));
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<unsigned char> bmp(54 + 64 * 48 * 3);
    ASSERT_EQ(std::fread(bmp.data(), 1, bmp.size(), f), bmp.size());
    std::fclose(f);
    // Rows are stored bottom up: the top-left white box is at the end.
    const size_t topLeft = 54 + size_t(47) * 64 * 3;
    EXPECT_EQ(bmp[topLeft], 0xFF);
    EXPECT_EQ(bmp[54], 0);  // bottom-left stays black
}

TEST_F(KestrelAppTest, HotKeysFromTheInputLayer)
{
    struct Case {
        const char* script;
        bool console;
        bool fullscreen;
    } cases[] = {
        {"50 key 87 down\n60 key 87 up\n", true, false},                          // F11
        {"50 key 56 down\n60 key 28 down\n70 key 28 up\n", false, true},         // Alt+Enter
        {"50 key 184 down\n60 key 156 down\n70 key 156 up\n", false, true},      // AltGr+keypad Enter
        {"60 key 28 down\n70 key 28 up\n", false, false},                         // Enter alone
        // Alt+Enter let go within one frame (a quick hand, a slow frame)
        {"50 key 56 down\n50 key 28 down\n50 key 28 up\n50 key 56 up\n", false, true},
    };
    for (const auto& c : cases) {
        platform::UseHeadless();
        CountingApp app;
        uint32_t lastTick = 0;
        app.onTick = [&](CountingApp&) { lastTick = platform::GetTickCount(); };
        app.SetScript(Script(std::string(c.script) + "400 quit\n"));
        app.Run();
        EXPECT_EQ(app.IsConsoleOpen(), c.console) << c.script;
        EXPECT_EQ(app.IsFullscreen(), c.fullscreen) << c.script;
        // An open console pauses the ticks.
        if (c.console)
            EXPECT_LT(lastTick, 100u) << c.script;
        else
            EXPECT_GT(lastTick, 300u) << c.script;
    }
}

TEST_F(KestrelAppTest, TextTypedTogetherWithTheConsoleKeyGoesToTheSideTheKeyChose)
{
    // F11 and the text reach the program in one go (fast typing, a slow
    // frame): what follows the key opening the console is on its line, what
    // follows the key closing it is not.
    CountingApp app;
    app.SetScript(Script("50 key 87 down\n50 key 87 up\n50 char hi\n"
                         "100 key 87 down\n100 key 87 up\n100 char x\n200 quit\n"));
    app.Run();
    EXPECT_EQ(app.EditLine(), "hi");
    EXPECT_FALSE(app.IsConsoleOpen());
}

TEST_F(KestrelAppTest, APressDuringASlowFrameCountsOnceAtTheNextTick)
{
    // Every frame takes 400 ms; Escape goes down and up again (120 ms later)
    // while one of them is drawn, so no tick ever sees it held.
    CountingApp app;
    app.drawMs = 400;
    int presses = 0;
    app.onTick = [&](CountingApp&) {
        while (app.Input().WasPressedByCode(KEY_ESCAPE))
            ++presses;
    };
    app.SetScript(Script("500 key 1 down\n620 key 1 up\n2000 quit\n"));
    app.Run();
    EXPECT_EQ(presses, 1);
}

TEST_F(KestrelAppTest, F3WritesTheNextFrameAsShotVezInTheScreenshotsFolder)
{
    const std::string home = ::testing::TempDir() + "kestrel_shot_home/";
    std::remove((home + "screenshots/shot.vez").c_str());
    ASSERT_EQ(std::system(("mkdir -p '" + home + "'").c_str()), 0);
    platform::SetProgramDirectory(home);
    {
        CountingApp app;
        app.SetScript(Script("100 key 61 down\n110 key 61 up\n300 quit\n"));
        app.Run();
    }
    platform::SetProgramDirectory("");
    CImage shot;
    ASSERT_TRUE(shot.Load(home + "screenshots/shot.vez"));
    EXPECT_EQ(shot.GetWidth(), 64);
    EXPECT_EQ(shot.GetHeight(), 48);
    // The white box drawn at the top left, black elsewhere.
    EXPECT_EQ(shot.GetPixel(0, 0), 0x7FFFu);
    EXPECT_EQ(shot.GetPixel(10, 10), 0u);
    std::remove((home + "screenshots/shot.vez").c_str());
}

TEST_F(KestrelAppTest, CreateShowsLoadingUntilTheFirstFrame)
{
    CKestrelApp app;
    ASSERT_TRUE(app.Create(200, 60, 16, CKestrelApp::FLAG_CAPTION));
    const std::string path = ::testing::TempDir() + "kestrel_loading.bmp";
    ASSERT_TRUE(platform::SaveLastPresented(path));
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<unsigned char> bmp(54 + 200 * 60 * 3);
    ASSERT_EQ(std::fread(bmp.data(), 1, bmp.size(), f), bmp.size());
    std::fclose(f);
    std::remove(path.c_str());
    auto red = [&](int x, int y) { return bmp[54 + size_t(59 - y) * 200 * 3 + size_t(x) * 3 + 2]; };
    // "loading..." centred: ten cells of 12 pixels from x = 40, y = 22; the
    // l's top stroke covers columns 2 to 5 of its cell.
    EXPECT_EQ(red(42, 22), 0xFF);
    EXPECT_EQ(red(40, 22), 0);
    EXPECT_EQ(red(10, 10), 0);
}

TEST_F(KestrelAppTest, ConsoleTogglePausesAndTypesCharacters)
{
    CountingApp app;
    std::vector<int32_t> toggles;
    class ToggleListener : public CEventListener {
    public:
        explicit ToggleListener(std::vector<int32_t>& out) : out_(out) {}
        bool OnEvent(const CEvent& e) override
        {
            if (e.type == EVENT_CONSOLE_TOGGLED)
                out_.push_back(e.p1);
            return false;
        }
        std::vector<int32_t>& out_;
    } listener(toggles);
    app.GetEventQueue().AddListener(&listener);
    app.ToggleConsole();
    EXPECT_TRUE(app.IsPaused());
    app.WndProc(KM_CHAR, 'h', 0);
    app.WndProc(KM_CHAR, 'i', 0);
    EXPECT_EQ(app.EditLine(), "hi");
    app.WndProc(KM_CHAR, 13, 0);
    EXPECT_EQ(app.OutputLines().back(), ">hi");
    app.WndProc(KM_KEYDOWN, KEY_F3, 0);
    EXPECT_EQ(app.EditLine(), "hi");
    app.ToggleConsole();
    EXPECT_FALSE(app.IsPaused());
    app.WndProc(KM_CHAR, 'x', 0);  // closed: not typed
    EXPECT_EQ(app.EditLine(), "hi");
    EXPECT_EQ(toggles, (std::vector<int32_t>{1, 0}));
    app.GetEventQueue().RemoveListener(&listener);
}

TEST_F(KestrelAppTest, CommandLineSwitchesChooseTheMode)
{
    struct Case {
        const char* line;
        uint32_t flags;
        bool fullscreen;
    } cases[] = {
        {"brassy", 0, false},
        {"brassy -f", 0, true},
        {"brassy /f", 0, true},
        {"brassy -f /w", 0, false},
        {"brassy", CKestrelApp::FLAG_FULLSCREEN, true},
        {"brassy -w", CKestrelApp::FLAG_FULLSCREEN, false},
        {"brassy \"-f \"", 0, false},
    };
    for (const auto& c : cases) {
        platform::UseHeadless();
        CKestrelApp app;
        app.SetCommandLine(c.line);
        ASSERT_TRUE(app.Create(64, 48, 16, c.flags)) << c.line;
        EXPECT_EQ(app.IsFullscreen(), c.fullscreen) << c.line;
        ASSERT_NE(app.GetPage(), nullptr);
        // A window shows 5-5-5, full screen 5-6-5.
        EXPECT_EQ(app.GetPage()->GetDepth(), c.fullscreen ? 16 : 15) << c.line;
    }
}

TEST_F(KestrelAppTest, ToggleFullscreenSwapsPagesAndAnnouncesTheDepth)
{
    CKestrelApp app;
    ASSERT_TRUE(app.Create(64, 48, 16, CKestrelApp::FLAG_CAPTION));
    std::vector<int32_t> depths;
    class ModeListener : public CEventListener {
    public:
        explicit ModeListener(std::vector<int32_t>& out) : out_(out) {}
        bool OnEvent(const CEvent& e) override
        {
            if (e.type == EVENT_MODE_CHANGED && e.name == "kestrel")
                out_.push_back(e.p1);
            return false;
        }
        std::vector<int32_t>& out_;
    } listener(depths);
    app.GetEventQueue().AddListener(&listener);
    EXPECT_TRUE(app.ToggleFullscreen());
    EXPECT_TRUE(app.IsFullscreen());
    EXPECT_TRUE(platform::Video().IsFullscreen());
    EXPECT_TRUE(app.ToggleFullscreen());
    EXPECT_FALSE(platform::Video().IsFullscreen());
    EXPECT_EQ(depths, (std::vector<int32_t>{16, 15}));
    EXPECT_EQ(app.Settings().GetInt("resx"), 64);
    app.GetEventQueue().RemoveListener(&listener);
}

TEST_F(KestrelAppTest, SubsystemsShutDownInOrderAndOwnedOnesAreDeleted)
{
    std::vector<std::string> log;
    class Probe : public CSubsystem {
    public:
        Probe(std::string n, std::vector<std::string>& l, int order) : name_(std::move(n)), log_(l)
        {
            SetOrder(order);
        }
        ~Probe() override { log_.push_back("delete " + name_); }
        bool Shutdown() override
        {
            log_.push_back("shutdown " + name_);
            return true;
        }
        void Pause() override { log_.push_back("pause " + name_); }

    private:
        std::string name_;
        std::vector<std::string>& log_;
    };
    Probe kept("sound", log, 5000);
    CKestrelApp app;
    app.AttachSubsystem(&kept, false);
    app.AttachSubsystem(new Probe("input", log, 1000), true);
    app.Pause();
    app.Shutdown();
    app.Shutdown();
    EXPECT_EQ(log, (std::vector<std::string>{"pause input", "pause sound", "shutdown input", "delete input",
                                             "shutdown sound"}));
}

}  // namespace
