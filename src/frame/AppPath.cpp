#include "frame/AppPath.h"

#include "platform/Platform.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {

bool EqualsNoCase(const std::string& a, const char* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return i == a.size() && b[i] == '\0';
}

}  // namespace

std::string AppDirectoryFor(const std::string& programDirectory)
{
    std::string dir = programDirectory;
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    size_t slash = dir.rfind('/');
    std::string name = slash == std::string::npos ? dir : dir.substr(slash + 1);
    bool parent = (EqualsNoCase(name, "release") && dir.size() > 7) ||
                  (EqualsNoCase(name, "debug") && dir.size() > 5);
    if (parent && slash != std::string::npos)
        return dir.substr(0, slash + 1);
    return programDirectory;
}

std::string MakeAppPath(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (n > 0) {
        std::vector<char> buffer(static_cast<size_t>(n) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        text.assign(buffer.data(), static_cast<size_t>(n));
    }
    va_end(args);
    std::replace(text.begin(), text.end(), '\\', '/');
    return AppDirectoryFor(platform::ProgramDirectory()) + text;
}
