/*
 * Keeps the one installed set of devices and hands out references to its members. The accessors
 * and IsHeadless first make sure a set exists, falling back to the headless one, so no start-up
 * call has to come before them. Installing a new set destroys the old one, so a reference taken
 * earlier must not be used afterwards. The rest answers questions about the machine from the
 * environment and system calls, independently of that set.
 */
#include "platform/Platform.h"

#include <chrono>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <climits>
#include <thread>

namespace platform {

namespace {

Backend& Installed()
{
    static Backend backend;
    return backend;
}

void EnsureInstalled()
{
    // The clock stands for the whole set: a backend installed without one is replaced by the
    // headless set at the next access.
    if (!Installed().clock)
        UseHeadless();
}

std::string& ProgramDirOverride()
{
    static std::string dir;
    return dir;
}

}  // namespace

void IClock::SleepRest(uint32_t, double seconds)
{
    if (seconds > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

void Install(Backend backend)
{
    Installed() = std::move(backend);
}

// The headless devices around the given clock.
static void InstallDevicelessWith(std::unique_ptr<IClock> clock)
{
    Backend b;
    b.clock = std::move(clock);
    b.video = CreateHeadlessVideo();
    b.input = CreateHeadlessInput();
    b.audio = CreateHeadlessAudio();
    b.system = CreateHeadlessSystem();
    b.headless = true;
    Install(std::move(b));
}

void UseHeadless() { InstallDevicelessWith(CreateHeadlessClock()); }

void UseServer() { InstallDevicelessWith(CreateRealClock()); }

bool IsHeadless()
{
    EnsureInstalled();
    return Installed().headless;
}

IClock& Clock()
{
    EnsureInstalled();
    return *Installed().clock;
}

IVideo& Video()
{
    EnsureInstalled();
    return *Installed().video;
}

IInputDevices& Input()
{
    EnsureInstalled();
    return *Installed().input;
}

IAudio& Audio()
{
    EnsureInstalled();
    return *Installed().audio;
}

ISystem& System()
{
    EnsureInstalled();
    return *Installed().system;
}

unsigned ControlCharOfKey(int code)
{
    switch (code) {
    case 0x1C:  // Enter
    case 0x9C:  // keypad Enter
        return 13;
    case 0x0E:  // Backspace
        return 8;
    case 0x0F:  // Tab
        return 9;
    case 0x01:  // Escape
        return 27;
    default:
        return 0;
    }
}

std::string ProgramDirectory()
{
    if (!ProgramDirOverride().empty())
        return ProgramDirOverride();
    char buf[PATH_MAX];
    // readlink writes no terminating zero, so the string below is built from the returned length.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return "./";
    std::string path(buf, static_cast<size_t>(n));
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

void SetProgramDirectory(const std::string& dir)
{
    // An empty directory stays empty, which clears the override and brings back the executable's
    // own directory.
    std::string d = dir;
    if (!d.empty() && d.back() != '/')
        d += '/';
    ProgramDirOverride() = d;
}

std::string LoginName()
{
    if (const char* user = std::getenv("USER"); user && *user)
        return user;
    if (const char* name = ::getlogin(); name && *name)
        return name;
    // The password database also works without a controlling terminal, where getlogin can fail.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name)
        return pw->pw_name;
    return "";
}

bool SystemProxy(std::string& host, int& port)
{
    const char* value = std::getenv("http_proxy");
    if (!value || !*value)
        value = std::getenv("HTTP_PROXY");
    if (!value || !*value)
        return false;
    std::string v = value;
    if (auto scheme = v.find("://"); scheme != std::string::npos)
        v = v.substr(scheme + 3);
    if (auto at = v.rfind('@'); at != std::string::npos)
        v = v.substr(at + 1);
    if (auto slash = v.find('/'); slash != std::string::npos)
        v = v.substr(0, slash);
    port = 80;
    if (auto colon = v.rfind(':'); colon != std::string::npos) {
        port = std::atoi(v.c_str() + colon + 1);
        v = v.substr(0, colon);
    }
    host = v;
    // Both outputs are already written here, even when the result is false, as with "proxy:0".
    return !host.empty() && port > 0 && port < 65536;
}

}  // namespace platform
