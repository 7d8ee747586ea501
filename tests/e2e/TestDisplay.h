#pragma once
// A private X server for tests of the real window: Xvfb on a display number
// of its own, optionally with the openbox window manager, and a connection
// through which the test looks at the screen and moves the pointer and
// presses keys the way a person would (the XTest extension), so the events
// reach the program through the X server like any others.
//
// Every wait polls for a condition until a generous deadline: the machine
// may be loaded, and nothing here depends on how long a step takes.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace testx {

// Long enough for a sanitizer build on a busy machine.
constexpr std::chrono::seconds kPatience{120};

// Polls until `done` holds or the deadline passes; true when it held.
inline bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds patience = kPatience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
}

// A program on PATH, or "".
inline std::string FindProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string full = (dir.empty() ? "." : dir) + "/" + name;
        if (access(full.c_str(), X_OK) == 0)
            return full;
    }
    return "";
}

// The window may go away while the test asks about it (the program quits):
// that is an answer, not a reason to end the test program.
inline int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Rect& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};

inline std::ostream& operator<<(std::ostream& out, const Rect& r)
{
    return out << r.w << "x" << r.h << "+" << r.x << "+" << r.y;
}

// Pixels read back from the screen, 0xRRGGBB.
struct Capture {
    int w = 0, h = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + x]; }
};

class TestDisplay {
public:
    TestDisplay() = default;
    TestDisplay(const TestDisplay&) = delete;
    TestDisplay& operator=(const TestDisplay&) = delete;
    ~TestDisplay() { Stop(); }

    // Starts Xvfb with one screen of w x h at 24 bits, and openbox on it when
    // asked. False with the reason when something did not come up.
    bool Start(int w, int h, bool windowManager, std::string& why)
    {
        const std::string xvfb = FindProgram("Xvfb");
        int fds[2];
        if (xvfb.empty() || pipe(fds) != 0) {
            why = "Xvfb cannot be started";
            return false;
        }
        // Xvfb picks a free display number itself and writes it to the pipe
        // once it accepts connections.
        const std::string screen = std::to_string(w) + "x" + std::to_string(h) + "x24";
        xvfbPid_ = fork();
        if (xvfbPid_ == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                  "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 200) <= 0)
                continue;
            char c = 0;
            if (read(fds[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        close(fds[0]);
        if (number.empty()) {
            why = "Xvfb did not report a display";
            return false;
        }
        name_ = ":" + number;
        XSetErrorHandler(IgnoreXError);
        display_ = XOpenDisplay(name_.c_str());
        if (!display_) {
            why = "cannot connect to Xvfb on " + name_;
            return false;
        }
        int event = 0, error = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) {
            why = "the X server has no XTest extension";
            return false;
        }
        if (!windowManager)
            return true;

        const std::string openbox = FindProgram("openbox");
        if (openbox.empty()) {
            why = "openbox is not installed (scripts/setup installs it)";
            return false;
        }
        wmPid_ = fork();
        if (wmPid_ == 0) {
            setenv("DISPLAY", name_.c_str(), 1);
            // It says it misses a menu file the desktop packages bring; no
            // menu is opened here.
            if (FILE* quiet = std::freopen("/dev/null", "w", stderr))
                (void)quiet;
            execl(openbox.c_str(), "openbox", "--sm-disable", static_cast<char*>(nullptr));
            _exit(127);
        }
        if (!WaitFor([this] { return ManagerRuns(); })) {
            why = "openbox did not take over the screen";
            return false;
        }
        return true;
    }

    void Stop()
    {
        if (display_)
            XCloseDisplay(display_);
        display_ = nullptr;
        for (pid_t* pid : {&wmPid_, &xvfbPid_}) {
            if (*pid > 0) {
                kill(*pid, SIGTERM);
                waitpid(*pid, nullptr, 0);
            }
            *pid = 0;
        }
    }

    const std::string& Name() const { return name_; }

    // A window manager's check window is in place (the desktop standard).
    bool ManagerRuns()
    {
        const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool found = XGetWindowProperty(display_, DefaultRootWindow(display_), check, 0, 1, False, XA_WINDOW,
                                              &type, &format, &count, &after, &data) == Success &&
                           type == XA_WINDOW && count == 1;
        if (data)
            XFree(data);
        return found;
    }

    // The window of a program with this title (its own, not a manager's
    // frame); 0 when there is none. The process id tells it from the window
    // of a program that has just ended, which the server may not have
    // cleared away yet.
    Window FindWindow(const std::string& title, pid_t pid) { return FindBelow(DefaultRootWindow(display_), title, pid); }

    // The client area of a window in screen coordinates; false when the
    // window is gone or not shown.
    bool ClientRect(Window window, Rect& rect)
    {
        XWindowAttributes a;
        if (!XGetWindowAttributes(display_, window, &a) || a.map_state != IsViewable)
            return false;
        Window child = 0;
        int x = 0, y = 0;
        if (!XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child))
            return false;
        rect = Rect{x, y, a.width, a.height};
        return true;
    }

    Capture Grab(const Rect& r)
    {
        Capture c;
        XImage* image = XGetImage(display_, DefaultRootWindow(display_), r.x, r.y, static_cast<unsigned>(r.w),
                                  static_cast<unsigned>(r.h), AllPlanes, ZPixmap);
        if (!image)
            return c;
        c.w = r.w;
        c.h = r.h;
        c.pixels.resize(static_cast<size_t>(r.w) * static_cast<size_t>(r.h));
        for (int y = 0; y < r.h; ++y)
            for (int x = 0; x < r.w; ++x)
                c.pixels[static_cast<size_t>(y) * static_cast<size_t>(r.w) + x] =
                    static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF);
        XDestroyImage(image);
        return c;
    }

    // Has the server ask a window to draw all of itself again, as when a
    // window that covered it goes away.
    void ExposeWindow(Window window)
    {
        XClearArea(display_, window, 0, 0, 0, 0, True);
        XSync(display_, False);
    }

    // Asks for a new size of a window, as a person dragging its edge would
    // (through the window manager when one runs).
    void Resize(Window window, int w, int h)
    {
        XResizeWindow(display_, window, static_cast<unsigned>(w), static_cast<unsigned>(h));
        XSync(display_, False);
    }

    void MovePointer(int x, int y)
    {
        XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
        XSync(display_, False);
    }

    // Left button down and up at a point of the screen.
    void Click(int x, int y)
    {
        MovePointer(x, y);
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        XSync(display_, False);
    }

    void Key(KeySym key, bool down)
    {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, key), down ? True : False, CurrentTime);
        XSync(display_, False);
    }
    void Tap(KeySym key)
    {
        Key(key, true);
        Key(key, false);
    }
    void Type(const std::string& text)
    {
        for (char c : text)
            Tap(XStringToKeysym(std::string(1, c).c_str()));
    }

private:
    long Cardinal(Window window, const char* property)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        long value = -1;
        if (XGetWindowProperty(display_, window, XInternAtom(display_, property, False), 0, 1, False, XA_CARDINAL,
                               &type, &format, &count, &after, &data) == Success &&
            type == XA_CARDINAL && format == 32 && count == 1 && data)
            value = *reinterpret_cast<long*>(data);
        if (data)
            XFree(data);
        return value;
    }

    Window FindBelow(Window at, const std::string& title, pid_t pid)
    {
        char* name = nullptr;
        if (XFetchName(display_, at, &name) && name) {
            const bool match = title == name && Cardinal(at, "_NET_WM_PID") == pid;
            XFree(name);
            if (match)
                return at;
        }
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (XQueryTree(display_, at, &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && !found; ++i)
                found = FindBelow(children[i], title, pid);
            if (children)
                XFree(children);
        }
        return found;
    }

    std::string name_;
    Display* display_ = nullptr;
    pid_t xvfbPid_ = 0;
    pid_t wmPid_ = 0;
};

}  // namespace testx
