/*
 * Works out where the program's files live and builds paths to them. AppFolders gathers the
 * program directory, the home-folder flag and the environment; AppFoldersFor turns them into a
 * data, a user and a config folder, and the path functions join a relative name to one of these.
 * The folders are worked out again on each request, so a call to SetHomeFolder shows in the next
 * path asked for. The functions that take folders or settings as arguments read no environment,
 * but some still look at the disk.
 */
#include "frame/AppPath.h"
#include "frame/UserFolders.h"

#include "platform/Platform.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifndef BRASSY_DATA_FROM_BIN
#define BRASSY_DATA_FROM_BIN "../share/brassy/"
#endif

namespace {

bool EqualsNoCase(const std::string& a, const char* b)
{
    size_t i = 0;
    // The casts keep bytes above 127 from reaching tolower as negative values, which it does not
    // allow.
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    // Both texts must end together: "releases" against "release" stops at i = 7 with a letter left
    // over, so they differ.
    return i == a.size() && b[i] == '\0';
}

bool IsDirectory(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Format(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    // Measures the text first so that no path is cut short. This pass works on a copy because
    // vsnprintf uses up its va_list and the second pass needs the arguments from the start.
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (n > 0) {
        std::vector<char> buffer(static_cast<size_t>(n) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        text.assign(buffer.data(), static_cast<size_t>(n));
    }
    // Runs on the finished text, so backslashes that came in through the arguments are turned too.
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string WithSlash(std::string dir)
{
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    return dir;
}

// mkdir -p for the folder a file goes in; a folder that cannot be made shows
// up as the save's own failure.
void MakeParentFolders(const std::string& file)
{
    // Starts at 1 to skip a leading slash. For /a/b/c.txt it makes /a, then /a/b; the last part
    // has no slash after it and is left to the caller.
    for (size_t slash = file.find('/', 1); slash != std::string::npos; slash = file.find('/', slash + 1)) {
        const std::string dir = file.substr(0, slash);
        if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)
            return;
    }
}

// In the player's folders the files drop the "data/" their program-folder
// names start with: ~/.local/share/brassy/scores.dat.
std::string UserName(const std::string& relative)
{
    return relative.rfind("data/", 0) == 0 ? relative.substr(5) : relative;
}

bool& HomeFolderSet()
{
    static bool set = false;
    return set;
}

}  // namespace

void SetHomeFolder(const std::string& dir)
{
    platform::SetProgramDirectory(dir);
    // An empty directory clears the flag, which lets AppFoldersFor choose per-user folders again.
    HomeFolderSet() = !dir.empty();
}

std::string AppDirectoryFor(const std::string& programDirectory)
{
    std::string dir = programDirectory;
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    size_t slash = dir.rfind('/');
    std::string name = slash == std::string::npos ? dir : dir.substr(slash + 1);
    // The length tests ask for something in front of the name, so a bare "Release" is not treated
    // as a build folder. /opt/game/Release/ loses its last slash, matches, and gives /opt/game/.
    bool parent = (EqualsNoCase(name, "release") && dir.size() > 7) ||
                  (EqualsNoCase(name, "debug") && dir.size() > 5);
    if (parent && slash != std::string::npos)
        return dir.substr(0, slash + 1);
    return programDirectory;
}

SAppFolders AppFoldersFor(const std::string& programDirectory, bool programSet,
                          const std::string& home, const std::string& xdgData, const std::string& xdgConfig)
{
    SAppFolders folders;
    folders.data = AppDirectoryFor(programDirectory);
    // An installed program finds no data beside itself but in its prefix's
    // share folder (bin/brassy, share/brassy/data).
    const bool installed = !programSet && !IsDirectory(folders.data + "data") &&
                           IsDirectory(programDirectory + BRASSY_DATA_FROM_BIN "data");
    if (installed)
        folders.data = programDirectory + BRASSY_DATA_FROM_BIN;
    // A directory set by SetHomeFolder keeps everything together; otherwise an installed program,
    // or a data folder that cannot be written, sends the player's files to their own folders.
    folders.perUser = !programSet && (installed || ::access(folders.data.c_str(), W_OK) != 0);
    if (!folders.perUser) {
        folders.user = folders.config = folders.data;
        return folders;
    }
    // The XDG base directories; a relative value is to be ignored.
    const std::string homeDir = WithSlash(home.empty() ? "/tmp" : home);
    // With home /home/u and both XDG values empty, the results are /home/u/.local/share/brassy/
    // and /home/u/.config/brassy/.
    const std::string dataBase = !xdgData.empty() && xdgData[0] == '/' ? WithSlash(xdgData) : homeDir + ".local/share/";
    const std::string configBase = !xdgConfig.empty() && xdgConfig[0] == '/' ? WithSlash(xdgConfig) : homeDir + ".config/";
    folders.user = dataBase + "brassy/";
    folders.config = configBase + "brassy/";
    return folders;
}

SAppFolders AppFolders()
{
    return AppFoldersFor(platform::ProgramDirectory(), HomeFolderSet(), Env("HOME"),
                         Env("XDG_DATA_HOME"), Env("XDG_CONFIG_HOME"));
}

std::string MakeAppPath(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = Format(format, args);
    va_end(args);
    return AppFolders().data + text;
}

std::string UserPathIn(const SAppFolders& folders, const std::string& relative)
{
    return folders.perUser ? folders.user + UserName(relative) : folders.user + relative;
}

std::string FindUserOrAppPathIn(const SAppFolders& folders, const std::string& relative)
{
    // The player's own copy wins over the shipped one. The fallback path is returned without a
    // check, so opening it can still fail.
    if (folders.perUser) {
        const std::string own = folders.user + UserName(relative);
        if (::access(own.c_str(), F_OK) == 0)
            return own;
    }
    return folders.data + relative;
}

std::string MakeUserPath(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = Format(format, args);
    va_end(args);
    const SAppFolders folders = AppFolders();
    const std::string path = UserPathIn(folders, text);
    // The screenshots folder is made on first use in the program folder too.
    MakeParentFolders(path);
    return path;
}

std::string MakeConfigPath()
{
    const SAppFolders folders = AppFolders();
    if (!folders.perUser)
        return folders.config + "data/config.xml";
    const std::string path = folders.config + "config.xml";
    MakeParentFolders(path);
    return path;
}

std::string FindUserOrAppPath(const std::string& relative)
{
    std::string text = relative;
    std::replace(text.begin(), text.end(), '\\', '/');
    return FindUserOrAppPathIn(AppFolders(), text);
}
