#pragma once
// Scripted input: one command per line, "<ms> <verb> <args>", ms on the
// program's clock since the script started. Verbs:
//   key <code> down|up        DirectInput key code; Enter, keypad Enter,
//                             Backspace, Tab and Escape also type their
//                             character, as a keyboard in a window does
//   char <text>               typed characters (ISO-8859-1)
//   mouse <x> <y>             move to page coordinates
//   button left|right|middle down|up
//   wheel <n>
//   shot <file.bmp>           save the page as it was last presented
//   pad plug pad|joystick <name>  plug in a stand-in pad (known layout) or
//                             an unknown joystick (SDL backend only)
//   pad unplug                take the newest stand-in out again
//   pad <control> <value>     move a control of the newest stand-in: "a",
//                             "dpleft", "leftx" ... or raw "b3", "a1", "h0"
//   quit                      close the window as a user would
//   wait <text>               hold the later lines until the debug log has a
//                             line starting with <text> (after the line an
//                             earlier wait found); their times then count
//                             from that moment, so a script follows what
//                             the program (or its peer) does, not its speed
// Empty lines and lines starting with '#' are ignored. The commands act on the
// installed devices and window events, so they work with and without a window.

#include "platform/Platform.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct ScriptCommand {
    uint32_t at = 0;
    std::string verb;
    std::vector<std::string> args;
    std::string rest;  // everything after the verb (char text)
    int line = 0;
};

class ScriptPlayer {
public:
    ScriptPlayer();
    ~ScriptPlayer();
    ScriptPlayer(const ScriptPlayer&) = delete;
    ScriptPlayer& operator=(const ScriptPlayer&) = delete;

    // Reads a script file; false (with a log line) when it cannot be read or a
    // line is malformed.
    bool Load(const std::string& path);
    bool Parse(const std::string& text);
    // The script's clock starts now, and "wait" watches the log from here.
    void Start(uint32_t nowMs);
    // Carries out every command that is due at nowMs.
    void Pump(uint32_t nowMs);
    bool Finished() const { return next_ >= commands_.size(); }
    const std::vector<ScriptCommand>& Commands() const { return commands_; }

private:
    struct LogWatch;

    void Run(const ScriptCommand& command);
    // True once the log has a line starting with `prefix` after the line the
    // last wait found.
    bool Logged(const std::string& prefix);

    std::vector<ScriptCommand> commands_;
    size_t next_ = 0;
    uint32_t start_ = 0;
    uint32_t shift_ = 0;  // how long the waits so far have held the script
    std::shared_ptr<LogWatch> watch_;
    bool started_ = false;
    int mouseX_ = 0, mouseY_ = 0;
};

// Shows a page through the installed video and keeps a copy of it for `shot`;
// `changes` says where it may differ from the last one presented.
void Present(const void* pixels, int width, int height, int pitch, PixelLayout layout,
             const PageChanges& changes = {});
// Whether Present keeps that copy (it does unless told otherwise): a game in
// a window without a script has nobody to ask for it, and the copy of every
// frame is work for nothing.
void KeepPresentedPages(bool keep);
// Writes the last presented page as an uncompressed 24-bit BMP.
bool SaveLastPresented(const std::string& path);

}  // namespace platform
