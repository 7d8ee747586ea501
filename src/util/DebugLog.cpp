/*
 * Formats log lines and passes each to a replaceable sink and to a separate watcher, one mutex
 * guarding both. SetFile, SetStderr and Clear all work by replacing the sink, and Capture borrows
 * its place for a while.
 */
#include "util/DebugLog.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>

namespace {

std::mutex g_mutex;
debuglog::Sink g_sink;
debuglog::Sink g_watcher;
std::shared_ptr<FILE> g_file;

}  // namespace

void DebugLog(const char* format, ...)
{
    // Longer messages are cut to 2047 characters.
    char buffer[2048];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0)
        return;
    std::string line(buffer);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();

    // Held while the sinks run, so a sink must not call DebugLog itself.
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_sink)
        g_sink(line);
    if (g_watcher)
        g_watcher(line);
}

namespace debuglog {

void SetSink(Sink sink)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_sink = std::move(sink);
}

bool SetFile(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    // The sink's copies share the file, which closes when the last of them is gone.
    std::shared_ptr<FILE> file(f, [](FILE* p) { std::fclose(p); });
    SetSink([file](const std::string& line) {
        std::fputs(line.c_str(), file.get());
        std::fputc('\n', file.get());
        std::fflush(file.get());
    });
    return true;
}

void SetStderr()
{
    SetSink([](const std::string& line) {
        std::fputs(line.c_str(), stderr);
        std::fputc('\n', stderr);
    });
}

void Clear() { SetSink(nullptr); }

void SetWatcher(Sink watcher)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_watcher = std::move(watcher);
}

// The sink holds `this`, so the object must stay in place while capturing. Nested captures must
// end in reverse order, or the wrong sink is restored. The watcher still gets its lines.
Capture::Capture()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    previous_ = std::move(g_sink);
    g_sink = [this](const std::string& line) { lines_.push_back(line); };
}

Capture::~Capture()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_sink = std::move(previous_);
}

bool Capture::Contains(const std::string& line) const
{
    for (const auto& l : lines_)
        if (l == line)
            return true;
    return false;
}

bool Capture::ContainsPart(const std::string& part) const
{
    for (const auto& l : lines_)
        if (l.find(part) != std::string::npos)
            return true;
    return false;
}

}  // namespace debuglog
