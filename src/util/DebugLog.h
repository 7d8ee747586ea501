#pragma once
// The program's debug log. Every module writes its lines through DebugLog with
// the program's exact wording; where the lines go is decided once by the sink:
// nowhere (the default), a file (--log FILE), stderr, or a capture that tests
// read back.

#include <functional>
#include <string>
#include <vector>

#if defined(__GNUC__)
#define KESTREL_PRINTF(a, b) __attribute__((format(printf, a, b)))
#else
#define KESTREL_PRINTF(a, b)
#endif

// Formats one message (a trailing "\n" in the format is dropped: one call is one line).
void DebugLog(const char* format, ...) KESTREL_PRINTF(1, 2);

namespace debuglog {

using Sink = std::function<void(const std::string& line)>;

// Replaces the sink; an empty sink drops every line.
void SetSink(Sink sink);
// Appends every line to the file (truncated first). Returns false when it cannot be opened.
bool SetFile(const std::string& path);
void SetStderr();
void Clear();
// Also hands every line to the watcher, whatever the sink does with it (a
// script's "wait" reads the log this way); an empty watcher stops that. The
// watcher runs under the log's lock and must not log.
void SetWatcher(Sink watcher);

// Collects the lines written while it lives, then restores the previous sink.
class Capture {
public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    const std::vector<std::string>& Lines() const { return lines_; }
    bool Contains(const std::string& line) const;
    bool ContainsPart(const std::string& part) const;
    void Reset() { lines_.clear(); }

private:
    std::vector<std::string> lines_;
    Sink previous_;
};

}  // namespace debuglog
