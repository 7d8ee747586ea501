// The real window on a real X server (Xvfb), once without a window manager
// and once with openbox: the page at whole factors with black borders in a
// window the player resizes, the opening size and the one remembered in the
// configuration, full screen from the command line, Alt+Enter and the
// console's "toggle", and the pointer hitting what the screen shows. The
// test looks at the screen and presses keys and buttons through the X server.

#include "RunBrassy.h"
#include "TestDisplay.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using testx::Rect;

namespace {

constexpr int kPageW = 640, kPageH = 480;
constexpr int kDesktopW = 1920, kDesktopH = 1080;

// Page points of controls (the title's buttons sit at y 370 to 400).
struct PagePoint {
    int x, y;
};
constexpr PagePoint kOptions{445, 385};
constexpr PagePoint kEndGame{610, 385};
constexpr PagePoint kMainMenuCorner{624, 466};  // the options' "Main Menu", near the page's corner

// Why the capture of a client area is not the page at `scale` with its top
// left corner at (x, y) and black around it; "" when it is.
std::string NotThePage(const testx::Capture& c, int scale, int x, int y)
{
    if (c.w <= 0)
        return "nothing captured";
    const int right = x + kPageW * scale, bottom = y + kPageH * scale;
    if (x < 0 || y < 0 || right > c.w || bottom > c.h)
        return "the page does not fit the area";
    for (int py = 0; py < c.h; ++py)
        for (int px = 0; px < c.w; ++px)
            if ((px < x || px >= right || py < y || py >= bottom) && c.At(px, py) != 0) {
                std::ostringstream s;
                s << "border pixel (" << px << ", " << py << ") is " << std::hex << c.At(px, py) << ", not black";
                return s.str();
            }
    // Sharp: each page pixel is a square of one colour (a blurred or shifted
    // picture mixes neighbours into the squares' edges).
    int lit = 0;
    for (int by = 0; by < kPageH; ++by)
        for (int bx = 0; bx < kPageW; ++bx) {
            const uint32_t colour = c.At(x + bx * scale, y + by * scale);
            lit += colour != 0;
            for (int dy = 0; dy < scale; ++dy)
                for (int dx = 0; dx < scale; ++dx)
                    if (c.At(x + bx * scale + dx, y + by * scale + dy) != colour) {
                        std::ostringstream s;
                        s << "page pixel (" << bx << ", " << by << ") is not one colour at factor " << scale;
                        return s.str();
                    }
        }
    if (lit < kPageW * kPageH / 2)
        return "the page is mostly black";
    return "";
}

class WindowE2E : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if (testx::FindProgram("Xvfb").empty())
            GTEST_SKIP() << "Xvfb is not installed";
        dir_ = TestWorkDir("brassy_window_");
        home_ = MakeProgramHome(dir_ / "home");
        std::string why;
        ASSERT_TRUE(x_.Start(kDesktopW, kDesktopH, GetParam(), why)) << why;
    }

    void TearDown() override
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        x_.Stop();
        // What the game said is the best clue to a failure on another machine.
        if (HasFailure())
            for (const std::string& line : Log())
                std::printf("brassy: %s\n", line.c_str());
        fs::remove_all(dir_);
    }

    // Starts the game in a window on the test's display and waits for the
    // window to be shown.
    void Launch(const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> args{BRASSY_BIN, "--home", home_.string(), "--seed", "7", "--log", LogPath()};
        args.insert(args.end(), extra.begin(), extra.end());
        fs::remove(LogPath());
        const std::string display = x_.Name();
        pid_ = StartBrassy(args, [display] {
            setenv("DISPLAY", display.c_str(), 1);
            setenv("SDL_VIDEODRIVER", "x11", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
        });
        ASSERT_GT(pid_, 0);
        window_ = 0;
        ASSERT_TRUE(testx::WaitFor([&] { return FindClient(); })) << "no window appeared";
        from_ = 0;
        WaitLine("Screen CTitleScreen entered.");
    }

    // The game's window and its client area now. SDL may put a new window
    // in place of the first one while it starts, so a window that went is
    // looked for again.
    bool FindClient()
    {
        if (window_ && x_.ClientRect(window_, client_))
            return true;
        window_ = x_.FindWindow("Brassy Blarin'", pid_);
        return window_ != 0 && x_.ClientRect(window_, client_);
    }

    std::string LogPath() const { return (dir_ / "brassy.log").string(); }

    std::vector<std::string> Log() const
    {
        std::vector<std::string> lines;
        std::ifstream in(LogPath());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // Waits for the next log line (after the last one waited for) that
    // starts with the text.
    void WaitLine(const std::string& text)
    {
        int at = -1;
        ASSERT_TRUE(testx::WaitFor([&] { return (at = FindLine(Log(), text, from_)) >= 0; }))
            << "never logged: " << text;
        from_ = at + 1;
    }

    // Waits until the window's client area has the size (and, when
    // `where` is set, the place) and shows the page at the factor, centred.
    void WaitShown(int w, int h, int scale, bool where = false, int x = 0, int y = 0)
    {
        const int left = (w - kPageW * scale) / 2, top = (h - kPageH * scale) / 2;
        std::string why = "the window is gone";
        const bool shown = testx::WaitFor([&] {
            if (!FindClient())
                return false;
            if (client_.w != w || client_.h != h || (where && (client_.x != x || client_.y != y))) {
                std::ostringstream s;
                s << "the client area is " << client_;
                why = s.str();
                return false;
            }
            why = NotThePage(x_.Grab(client_), scale, left, top);
            return why.empty();
        });
        ASSERT_TRUE(shown) << "expected the page at factor " << scale << " in " << w << "x" << h << ": " << why;
        placement_ = {left, top, scale};
    }

    // Where a page point is on the screen now.
    int ScreenX(int px) const { return client_.x + placement_.x + px * placement_.scale + placement_.scale / 2; }
    int ScreenY(int py) const { return client_.y + placement_.y + py * placement_.scale + placement_.scale / 2; }
    void ClickPage(PagePoint p) { x_.Click(ScreenX(p.x), ScreenY(p.y)); }

    // Keys go where the pointer is when no window manager gives the focus.
    void PointAtPage() { x_.MovePointer(ScreenX(320), ScreenY(10)); }

    // Options and back through its "Main Menu" near the page's corner: the
    // pointer hits both only when the placement maps back exactly.
    void ClickRound()
    {
        ClickPage(kOptions);
        WaitLine("Screen COptionsScreen entered.");
        ClickPage(kMainMenuCorner);
        WaitLine("Screen CTitleScreen entered.");
    }

    // Alt+Enter as a person does it: Alt held until the switch is made.
    void AltEnter(const std::function<void()>& whileHeld)
    {
        PointAtPage();
        x_.Key(XK_Alt_L, true);
        x_.Tap(XK_Return);
        whileHeld();
        x_.Key(XK_Alt_L, false);
    }

    void ConsoleToggle(const std::function<void()>& then)
    {
        PointAtPage();
        x_.Type("toggle");
        x_.Tap(XK_Return);
        then();
    }

    // A screen that stands still looks the same once the window is drawn
    // anew from the page: the game sends only what changed, and a change it
    // missed stays on the screen until then.
    void ExpectNothingStaleOnTheScreen()
    {
        PointAtPage();  // away from anything that shows a tip when the pointer rests on it
        testx::Capture before;
        ASSERT_TRUE(testx::WaitFor([&] {
            testx::Capture now = x_.Grab(client_);
            const bool still = !now.pixels.empty() && now.pixels == before.pixels;
            before = std::move(now);
            return still;
        })) << "the screen never stood still";
        // Nothing tells when the game has drawn the window anew: it is given
        // many frames' time, and then as long as it takes to look the same.
        x_.ExposeWindow(window_);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        testx::Capture after;
        testx::WaitFor([&] { return (after = x_.Grab(client_)).pixels == before.pixels; });
        ASSERT_EQ(after.pixels.size(), before.pixels.size());
        size_t stale = 0, first = 0;
        for (size_t i = 0; i < after.pixels.size(); ++i)
            if (after.pixels[i] != before.pixels[i] && stale++ == 0)
                first = i;
        EXPECT_EQ(stale, 0u) << "pixels that changed when the window was drawn anew, the first at ("
                             << first % static_cast<size_t>(after.w) << ", " << first / static_cast<size_t>(after.w)
                             << ")";
    }

    int WaitExit()
    {
        int status = 0;
        const bool gone = testx::WaitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; });
        pid_ = 0;
        return gone && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    int SavedScale() const
    {
        std::ifstream in(home_ / "data" / "config.xml");
        std::stringstream text;
        text << in.rdbuf();
        std::smatch m;
        const std::string s = text.str();
        return std::regex_search(s, m, std::regex("<WindowScale>([0-9]+)</WindowScale>")) ? std::stoi(m[1]) : -1;
    }

    testx::TestDisplay x_;
    fs::path dir_, home_;
    pid_t pid_ = 0;
    Window window_ = 0;
    Rect client_;
    struct {
        int x = 0, y = 0, scale = 1;
    } placement_;
    int from_ = 0;
};

TEST_P(WindowE2E, AResizedWindowShowsThePageAtWholeFactorsAndRemembersTheFactor)
{
    // No configuration yet: the largest factor that fits 1920 x 1080.
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_NO_FATAL_FAILURE(WaitShown(1280, 960, 2));
    // From the animated title to the options, which stand still: every part
    // of the title is gone from the screen.
    ClickPage(kOptions);
    ASSERT_NO_FATAL_FAILURE(WaitLine("Screen COptionsScreen entered."));
    ASSERT_NO_FATAL_FAILURE(ExpectNothingStaleOnTheScreen());
    ClickPage(kMainMenuCorner);
    ASSERT_NO_FATAL_FAILURE(WaitLine("Screen CTitleScreen entered."));

    // The player drags the window larger and smaller: sharp, centred, black
    // around, and the pointer still hits the page.
    x_.Resize(window_, 1500, 1000);
    ASSERT_NO_FATAL_FAILURE(WaitShown(1500, 1000, 2));
    ASSERT_NO_FATAL_FAILURE(ClickRound());
    x_.Resize(window_, 1000, 800);
    ASSERT_NO_FATAL_FAILURE(WaitShown(1000, 800, 1));
    ASSERT_NO_FATAL_FAILURE(ClickRound());

    // Smaller than the page, which only a window manager stops: the game
    // shows what fits, runs on and is whole again at a larger size.
    x_.Resize(window_, 200, 150);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_EQ(waitpid(pid_, nullptr, WNOHANG), 0) << "the game ended in a window smaller than its page";
    x_.Resize(window_, 1000, 800);
    ASSERT_NO_FATAL_FAILURE(WaitShown(1000, 800, 1));
    ASSERT_NO_FATAL_FAILURE(ClickRound());

    // A click on the border beside "End Game" is no click on it (the page's
    // edge is nearest); the game goes on to the next click.
    x_.Click(client_.x + client_.w - 20, ScreenY(kEndGame.y));
    ClickPage(kOptions);
    ASSERT_NO_FATAL_FAILURE(WaitLine("Screen COptionsScreen entered."));
    ClickPage(kMainMenuCorner);
    ASSERT_NO_FATAL_FAILURE(WaitLine("Screen CTitleScreen entered."));

    ClickPage(kEndGame);
    EXPECT_EQ(WaitExit(), 0);
    EXPECT_EQ(SavedScale(), 1);

    // The next start uses the remembered factor.
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_NO_FATAL_FAILURE(WaitShown(640, 480, 1));
    PointAtPage();
    x_.Tap(XK_Escape);
    EXPECT_EQ(WaitExit(), 0);
}

TEST_P(WindowE2E, FullScreenFromTheCommandLineAltEnterAndTheConsoleAndBack)
{
    ASSERT_NO_FATAL_FAILURE(Launch({"-f"}));
    ASSERT_NO_FATAL_FAILURE(WaitShown(kDesktopW, kDesktopH, 2, true, 0, 0));
    ASSERT_NO_FATAL_FAILURE(ClickRound());
    // The border right of "End Game" is wide in full screen.
    x_.Click(kDesktopW - 100, ScreenY(kEndGame.y));
    ASSERT_NO_FATAL_FAILURE(ClickRound());

    // Back to the window the game opened with.
    AltEnter([&] { WaitShown(1280, 960, 2); });
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NO_FATAL_FAILURE(ClickRound());

    // A window the player has sized comes back at that size.
    x_.Resize(window_, 1500, 1000);
    ASSERT_NO_FATAL_FAILURE(WaitShown(1500, 1000, 2));
    AltEnter([&] { WaitShown(kDesktopW, kDesktopH, 2, true, 0, 0); });
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NO_FATAL_FAILURE(ClickRound());
    AltEnter([&] { WaitShown(1500, 1000, 2); });
    ASSERT_FALSE(HasFatalFailure());

    // The console's "toggle" both ways.
    PointAtPage();
    x_.Tap(XK_F11);
    ConsoleToggle([&] { WaitShown(kDesktopW, kDesktopH, 2, true, 0, 0); });
    ASSERT_FALSE(HasFatalFailure());
    ConsoleToggle([&] { WaitShown(1500, 1000, 2); });
    ASSERT_FALSE(HasFatalFailure());
    PointAtPage();
    x_.Tap(XK_F11);
    ASSERT_NO_FATAL_FAILURE(ClickRound());

    ClickPage(kEndGame);
    EXPECT_EQ(WaitExit(), 0);
    EXPECT_EQ(SavedScale(), 2);
}

INSTANTIATE_TEST_SUITE_P(Desktops, WindowE2E, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("WithOpenbox") : std::string("WithoutWindowManager");
                         });

}  // namespace
