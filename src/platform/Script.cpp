/*
 * Plays a timed text script as input and saves the presented page as a bitmap. Load hands the text
 * to Parse, which checks each line and sorts the commands; Pump, called repeatedly with the
 * current time, passes the due ones to Run, which feeds both the input devices and the window's
 * events. A shot command uses the page copy that Present leaves in LastPage. Parsing must come
 * before Start, or before the first Pump that calls it, since Start looks through the commands for
 * waits.
 */
#include "platform/Script.h"

#include "util/Bytes.h"
#include "util/DebugLog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

namespace platform {

namespace {

// Rows lie without gaps, width pixels each; a zero width or height means that no page is held.
struct PresentedPage {
    std::vector<uint16_t> pixels;
    int width = 0;
    int height = 0;
    PixelLayout layout = PixelLayout::RGB555;
};

PresentedPage& LastPage()
{
    static PresentedPage page;
    return page;
}

bool g_keepPresented = true;

// Accepts decimal text only when strtol consumes all of it: "12" gives 12, while "12x" stops at
// the x and fails. value may be overwritten even then.
bool ParseInt(const std::string& text, long& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return end && *end == '\0';
}

int ButtonIndex(const std::string& name)
{
    if (name == "left")
        return 0;
    if (name == "right")
        return 1;
    if (name == "middle")
        return 2;
    return -1;
}

}  // namespace

void Present(const void* pixels, int width, int height, int pitch, PixelLayout layout, const PageChanges& changes)
{
    PresentedPage& page = LastPage();
    // A page that fails these checks leaves the earlier copy in place but still goes to the video.
    // pitch counts bytes and a pixel takes two, hence width * 2.
    if (g_keepPresented && pixels && width > 0 && height > 0 && pitch >= width * 2) {
        page.width = width;
        page.height = height;
        page.layout = layout;
        page.pixels.resize(static_cast<size_t>(width) * height);
        const auto* src = static_cast<const uint8_t*>(pixels);
        for (int y = 0; y < height; ++y) {
            // Source rows may be padded, the copy is not: with width 3 and pitch 8, row 1 is read
            // from byte 8 and stored from pixel 3.
            const auto* row = reinterpret_cast<const uint16_t*>(src + static_cast<size_t>(y) * pitch);
            std::copy(row, row + width, page.pixels.begin() + static_cast<ptrdiff_t>(y) * width);
        }
    }
    Video().Present(pixels, width, height, pitch, layout, changes);
}

void KeepPresentedPages(bool keep)
{
    g_keepPresented = keep;
    if (!keep)
        LastPage() = PresentedPage();
}

bool SaveLastPresented(const std::string& path)
{
    const PresentedPage& page = LastPage();
    if (page.width <= 0 || page.height <= 0)
        return false;
    // BMP rows are padded to a multiple of four bytes: 5 pixels take 15 bytes, and (15 + 3) & ~3
    // gives 16.
    const int rowBytes = (page.width * 3 + 3) & ~3;
    const uint32_t imageBytes = static_cast<uint32_t>(rowBytes) * page.height;
    std::vector<uint8_t> out;
    out.reserve(54 + imageBytes);
    out.push_back('B');
    out.push_back('M');
    AppendLE32(out, 54 + imageBytes);
    AppendLE32(out, 0);
    AppendLE32(out, 54);
    AppendLE32(out, 40);
    AppendLE32(out, static_cast<uint32_t>(page.width));
    AppendLE32(out, static_cast<uint32_t>(page.height));
    AppendLE16(out, 1);
    AppendLE16(out, 24);
    AppendLE32(out, 0);
    AppendLE32(out, imageBytes);
    AppendLE32(out, 2835);
    AppendLE32(out, 2835);
    AppendLE32(out, 0);
    AppendLE32(out, 0);
    const bool is565 = page.layout == PixelLayout::RGB565;
    // A positive height in the header means that the bottom row comes first.
    for (int y = page.height - 1; y >= 0; --y) {
        size_t start = out.size();
        for (int x = 0; x < page.width; ++x) {
            uint16_t p = page.pixels[static_cast<size_t>(y) * page.width + x];
            int r, g, b;
            if (is565) {
                r = (p >> 11) & 31;
                g = (p >> 5) & 63;
                b = p & 31;
                g = (g << 2) | (g >> 4);
            } else {
                r = (p >> 10) & 31;
                g = (p >> 5) & 31;
                b = p & 31;
                g = (g << 3) | (g >> 2);
            }
            // Repeating the top bits in the low ones covers the full 8-bit range: 31 becomes 248 |
            // 7 = 255, 16 becomes 128 | 4 = 132, and 0 stays 0.
            r = (r << 3) | (r >> 2);
            b = (b << 3) | (b >> 2);
            out.push_back(static_cast<uint8_t>(b));
            out.push_back(static_cast<uint8_t>(g));
            out.push_back(static_cast<uint8_t>(r));
        }
        while (out.size() - start < static_cast<size_t>(rowBytes))
            out.push_back(0);
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // fclose stands first in the expression so that the file is closed even after a short write;
    // it can also report that buffered bytes failed to go out.
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

bool ScriptPlayer::Load(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        DebugLog("Script %s not found.", path.c_str());
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return Parse(ss.str());
}

bool ScriptPlayer::Parse(const std::string& text)
{
    commands_.clear();
    next_ = 0;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#')
            continue;
        std::istringstream words(line.substr(first));
        std::string at, verb;
        words >> at >> verb;
        long ms = 0;
        if (!ParseInt(at, ms) || ms < 0 || verb.empty()) {
            DebugLog("Script line %d: bad command.", number);
            return false;
        }
        ScriptCommand c;
        c.at = static_cast<uint32_t>(ms);
        c.verb = verb;
        c.line = number;
        std::string rest;
        std::getline(words, rest);
        // Just the one separating space goes: with two spaces after the verb, the text keeps the
        // second. Blanks at the end of the line were trimmed above.
        if (!rest.empty() && rest.front() == ' ')
            rest.erase(0, 1);
        c.rest = rest;
        std::istringstream argWords(rest);
        for (std::string a; argWords >> a;)
            c.args.push_back(a);

        // Run indexes args and converts the numbers without checking again, so a new verb needs
        // its full check here as well as a branch there.
        bool ok = true;
        long n = 0;
        if (verb == "key")
            ok = c.args.size() == 2 && ParseInt(c.args[0], n) && n >= 0 && n < 256 &&
                 (c.args[1] == "down" || c.args[1] == "up");
        else if (verb == "char")
            ok = !c.rest.empty();
        else if (verb == "mouse")
            ok = c.args.size() == 2 && ParseInt(c.args[0], n) && ParseInt(c.args[1], n);
        else if (verb == "button")
            ok = c.args.size() == 2 && ButtonIndex(c.args[0]) >= 0 && (c.args[1] == "down" || c.args[1] == "up");
        else if (verb == "wheel")
            ok = c.args.size() == 1 && ParseInt(c.args[0], n);
        else if (verb == "shot")
            ok = c.args.size() == 1;
        else if (verb == "pad")
            ok = (c.args.size() >= 3 && c.args[0] == "plug" && (c.args[1] == "pad" || c.args[1] == "joystick")) ||
                 (c.args.size() == 1 && c.args[0] == "unplug") ||
                 (c.args.size() == 2 && c.args[0] != "plug" && ParseInt(c.args[1], n));
        else if (verb == "quit")
            ok = c.args.empty();
        else if (verb == "wait")
            ok = !c.rest.empty();
        else
            ok = false;
        if (!ok) {
            DebugLog("Script line %d: bad command.", number);
            return false;
        }
        commands_.push_back(std::move(c));
    }
    // Lines run in time order; equal times keep their order in the file.
    std::stable_sort(commands_.begin(), commands_.end(),
                     [](const ScriptCommand& a, const ScriptCommand& b) { return a.at < b.at; });
    return true;
}

// Shared by the player and the log callback. The mutex guards lines, so that one can be added from
// another thread while Logged searches.
struct ScriptPlayer::LogWatch {
    std::mutex mutex;
    std::vector<std::string> lines;
    size_t searchFrom = 0;
};

ScriptPlayer::ScriptPlayer() = default;

ScriptPlayer::~ScriptPlayer()
{
    // watch_ is set only when Start installed a watcher, so a player without waits leaves the
    // log's watcher alone.
    if (watch_)
        debuglog::SetWatcher(nullptr);
}

void ScriptPlayer::Start(uint32_t nowMs)
{
    start_ = nowMs;
    shift_ = 0;
    started_ = true;
    next_ = 0;
    const bool waits = std::any_of(commands_.begin(), commands_.end(),
                                   [](const ScriptCommand& c) { return c.verb == "wait"; });
    if (waits) {
        // A fresh LogWatch forgets lines from an earlier start. The callback holds its own shared
        // pointer, so the data lives as long as the callback does, even past the player.
        watch_ = std::make_shared<LogWatch>();
        debuglog::SetWatcher([watch = watch_](const std::string& line) {
            std::lock_guard<std::mutex> lock(watch->mutex);
            watch->lines.push_back(line);
        });
    }
}

bool ScriptPlayer::Logged(const std::string& prefix)
{
    if (!watch_)
        return false;
    std::lock_guard<std::mutex> lock(watch_->mutex);
    // rfind with position 0 tests just the start of a line. With lines A, B, C, a search for B
    // sets searchFrom to 2, so the next one begins at C.
    for (size_t i = watch_->searchFrom; i < watch_->lines.size(); ++i)
        if (watch_->lines[i].rfind(prefix, 0) == 0) {
            watch_->searchFrom = i + 1;
            return true;
        }
    watch_->searchFrom = watch_->lines.size();
    return false;
}

void ScriptPlayer::Pump(uint32_t nowMs)
{
    if (!started_)
        Start(nowMs);
    // Unsigned subtraction stays right when the millisecond counter wraps: from 0xFFFFFFF0 to 0x10
    // is 32.
    uint32_t elapsed = nowMs - start_;
    // shift_ delays the lines after a wait: one due at 1000 and met at 1500 makes it 500, so a
    // line at 1200 runs at 1700.
    while (next_ < commands_.size() && commands_[next_].at + shift_ <= elapsed) {
        const ScriptCommand& c = commands_[next_];
        if (c.verb == "wait") {
            // next_ stays put, so the later lines are held and this wait is tried again on the
            // next call.
            if (!Logged(c.rest))
                return;
            // The lines after it count from now.
            shift_ = elapsed - c.at;
            ++next_;
            continue;
        }
        Run(commands_[next_++]);
    }
}

// A shot or pad command that fails is logged, and the script goes on.
void ScriptPlayer::Run(const ScriptCommand& c)
{
    IVideo& video = Video();
    IInputDevices& input = Input();
    WindowEvent ev;
    if (c.verb == "key") {
        int code = std::atoi(c.args[0].c_str());
        bool down = c.args[1] == "down";
        input.InjectKey(code, down);
        ev.kind = down ? EventKind::KeyDown : EventKind::KeyUp;
        ev.key = code;
        video.InjectEvent(ev);
        // What a keyboard in a window types with the key, in the same place.
        if (down)
            if (const unsigned ch = ControlCharOfKey(code)) {
                WindowEvent typed;
                typed.kind = EventKind::Char;
                typed.ch = ch;
                video.InjectEvent(typed);
            }
    } else if (c.verb == "char") {
        // unsigned char keeps bytes above 127 positive: 0xE9 is sent as 233.
        for (unsigned char ch : c.rest) {
            ev.kind = EventKind::Char;
            ev.ch = ch;
            video.InjectEvent(ev);
        }
    } else if (c.verb == "mouse") {
        // Remembered because a later button command names no position; before the first mouse
        // command it reports 0, 0.
        mouseX_ = std::atoi(c.args[0].c_str());
        mouseY_ = std::atoi(c.args[1].c_str());
        input.InjectMouseMove(mouseX_, mouseY_);
        ev.kind = EventKind::MouseMove;
        ev.x = mouseX_;
        ev.y = mouseY_;
        video.InjectEvent(ev);
    } else if (c.verb == "button") {
        int button = ButtonIndex(c.args[0]);
        bool down = c.args[1] == "down";
        input.InjectMouseButton(button, down);
        ev.kind = EventKind::MouseButton;
        ev.button = button;
        ev.down = down;
        ev.x = mouseX_;
        ev.y = mouseY_;
        video.InjectEvent(ev);
    } else if (c.verb == "wheel") {
        int n = std::atoi(c.args[0].c_str());
        input.InjectWheel(n);
        ev.kind = EventKind::Wheel;
        ev.wheel = n;
        video.InjectEvent(ev);
    } else if (c.verb == "shot") {
        if (!SaveLastPresented(c.args[0]))
            DebugLog("Script: could not save %s.", c.args[0].c_str());
    } else if (c.verb == "pad") {
        bool done = false;
        if (c.args[0] == "plug") {
            // The name is the rest of the line after the kind.
            const size_t kind = c.rest.find(c.args[1]);
            // For "plug pad My Pad" the kind is found at 5 and ends at 8, so the name starts at 9
            // and keeps its inner space. Parse requires a third word, so there is a name.
            const size_t name = c.rest.find_first_not_of(' ', kind + c.args[1].size());
            done = input.PlugTestPad(c.args[1] == "pad", c.rest.substr(name));
        } else if (c.args[0] == "unplug") {
            done = input.UnplugTestPad();
        } else {
            done = input.SetTestPad(c.args[0], std::atoi(c.args[1].c_str()));
        }
        if (!done)
            DebugLog("Script line %d: no stand-in pad for \"pad %s\".", c.line, c.rest.c_str());
    } else if (c.verb == "quit") {
        ev.kind = EventKind::Close;
        video.InjectEvent(ev);
    }
}

}  // namespace platform
