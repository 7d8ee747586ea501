#pragma once
// The platform layer: the few services the game needs from the machine, in the
// game's own terms. Two backends implement it: SDL2 (a real window, devices and
// audio) and headless (no devices, a virtual deterministic clock). Nothing
// outside src/platform includes SDL or socket headers.
//
// Each service is an interface of its own so that its backends can live in
// separate files. UseHeadless() / UseSdl2() install a full set; the free
// functions below reach the installed one. Until something is installed, the
// headless set is used, so tests need no set-up.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// ---------------------------------------------------------------- clock

class IClock {
public:
    virtual ~IClock() = default;
    // Milliseconds since an arbitrary start, wrapping at 2^32.
    virtual uint32_t Ticks() = 0;
    // High-resolution seconds since an arbitrary origin.
    virtual double Seconds() = 0;
    virtual void Sleep(uint32_t ms) = 0;
    // The rest of a frame's wait: `seconds` exactly on a real clock;
    // `wholeMs` on the headless clock, whose timeline is whole milliseconds.
    virtual void SleepRest(uint32_t wholeMs, double seconds);
    // Called once per pass of the main loop. The headless clock advances a
    // fixed step here so that a loop that never sleeps still sees time pass.
    virtual void LoopPass() {}
};

// ---------------------------------------------------------------- window

// The two page kinds: a window shows 5-5-5 pixels, full screen 5-6-5.
enum class PixelLayout { RGB555, RGB565 };

// Which parts of a page may differ from the page presented before it: a word
// of bits per row of tiles of tileW x tileH pixels, bit i for the tile at
// column i. No rows: it may differ anywhere. It holds only against the last
// present of the same source.
struct PageChanges {
    const void* source = nullptr;  // the page, which must be the one presented last
    int tileW = 0, tileH = 0;
    std::vector<uint64_t> rows;
};

enum class EventKind {
    Close,        // the user closed the window
    Activate,     // active = true/false
    KeyDown,      // key = DirectInput key code, repeat = auto-repeat
    KeyUp,        // key
    Char,         // ch = ISO-8859-1 character code (1..255)
    MouseMove,    // x, y in page coordinates
    MouseButton,  // button 0 left, 1 right, 2 middle; down; x, y
    Wheel,        // wheel = notches, positive away from the user
    Paint,        // the window needs the page shown again
};

struct WindowEvent {
    EventKind kind = EventKind::Paint;
    int key = 0;
    bool repeat = false;
    unsigned ch = 0;
    int x = 0, y = 0;
    int button = 0;
    bool down = false;
    int wheel = 0;
    bool active = false;
};

class IVideo {
public:
    virtual ~IVideo() = default;
    // Creates the one window for a page of width x height pixels. Its client
    // area is the page at a whole factor: `scale`, or with 0 the largest that
    // fits the desktop comfortably (never more than fits, at least 1).
    virtual bool CreateWindow(const std::string& title, int width, int height, bool fullscreen, int scale) = 0;
    virtual void DestroyWindow() = 0;
    virtual bool HasWindow() const = 0;
    virtual void SetTitle(const std::string& title) = 0;
    // Switches between a window and full screen (the desktop's resolution, the
    // page scaled by the largest integer factor that fits, centred). Back in
    // a window, the window has the size and place it had before.
    virtual bool SetFullscreen(bool on) = 0;
    virtual bool IsFullscreen() const = 0;
    // The whole factor of the page in the window: in a window that of its
    // client area (which the player may resize), in full screen that of the
    // window it returns to; it outlives the window. 0 before any window.
    virtual int WindowScale() const = 0;
    // The layout a page must have to be shown in the given mode.
    virtual PixelLayout Layout(bool fullscreen) const = 0;
    // Shows a page of 16-bit pixels; pitch in bytes. `changes` says where
    // it may differ from the last one presented.
    virtual void Present(const void* pixels, int width, int height, int pitch, PixelLayout layout,
                         const PageChanges& changes) = 0;
    virtual void ShowCursor(bool show) = 0;
    // Next window event in order; false when none is waiting.
    virtual bool PollEvent(WindowEvent& event) = 0;
    // Puts an event at the end of the queue (scripts, tests).
    virtual void InjectEvent(const WindowEvent& event) = 0;
};

// The character a key types besides its key event, for the keys whose
// characters text input never carries: Enter and keypad Enter (13),
// Backspace (8), Tab (9) and Escape (27); 0 for every other key. A window and
// a script both put it right after the key-down, so scripted typing is a
// person's typing.
unsigned ControlCharOfKey(int code);

// ---------------------------------------------------------------- input devices

struct MouseState {
    int x = 0, y = 0;      // page coordinates
    int dx = 0, dy = 0;    // motion since the last ReadMouse
    int wheel = 0;         // notches since the last ReadMouse
    unsigned buttons = 0;  // bit 0 left, bit 1 right, bit 2 middle
};

// The standard layout of a pad the platform knows (a game controller with a
// mapping): whatever the device reports raw, its buttons and axes arrive in
// this order.
enum PadButton {
    PAD_A, PAD_B, PAD_X, PAD_Y, PAD_BACK, PAD_GUIDE, PAD_START, PAD_LEFT_STICK, PAD_RIGHT_STICK,
    PAD_LEFT_SHOULDER, PAD_RIGHT_SHOULDER, PAD_DPAD_UP, PAD_DPAD_DOWN, PAD_DPAD_LEFT, PAD_DPAD_RIGHT,
    PAD_MISC, PAD_PADDLE1, PAD_PADDLE2, PAD_PADDLE3, PAD_PADDLE4, PAD_TOUCHPAD,
    PAD_BUTTON_COUNT
};
enum PadAxis { PAD_LEFT_X, PAD_LEFT_Y, PAD_RIGHT_X, PAD_RIGHT_Y, PAD_LEFT_TRIGGER, PAD_RIGHT_TRIGGER, PAD_AXIS_COUNT };

struct JoystickState {
    std::string name;
    int axes[8] = {};       // -32768 .. 32767 (a pad's triggers 0 .. 32767)
    int axisCount = 0;
    bool buttons[32] = {};
    int buttonCount = 0;
    int hats[4] = {};       // -1 centred, else hundredths of a degree clockwise from up
    int hatCount = 0;
    // A known pad: axes and buttons follow PadAxis and PadButton, and the
    // masks tell which of them it has (bit n for PadButton n / PadAxis n).
    bool pad = false;
    uint32_t padButtons = 0;
    uint32_t padAxes = 0;
};

class IInputDevices {
public:
    virtual ~IInputDevices() = default;
    // 256 entries indexed by DirectInput key code; non-zero = held.
    virtual const uint8_t* Keyboard() = 0;
    // Current position and buttons; motion and wheel are consumed by the call.
    virtual MouseState ReadMouse() = 0;
    virtual int JoystickCount() = 0;
    virtual bool ReadJoystick(int index, JoystickState& state) = 0;
    // Desktop key repeat (ms); 0 when unknown.
    virtual int RepeatDelay() { return 0; }
    virtual int RepeatPeriod() { return 0; }
    // Device state changes from scripts (they act on the same devices the
    // player uses, with or without a window).
    virtual void InjectKey(int code, bool down) = 0;
    virtual void InjectMouseMove(int x, int y) = 0;
    virtual void InjectMouseButton(int button, bool down) = 0;
    virtual void InjectWheel(int notches) = 0;
    // Stand-in pads that scripts plug in and out while the program runs, as a
    // player would a real one; false where the backend cannot make them.
    // `known`: a pad with the standard layout; otherwise a joystick nothing
    // knows (two axes, four buttons, one hat). Unplug takes the newest out.
    virtual bool PlugTestPad(bool /*known*/, const std::string& /*name*/) { return false; }
    virtual bool UnplugTestPad() { return false; }
    // Moves a control of the newest stand-in: a standard name as the pad
    // mappings write them ("a", "dpleft", "leftx"), or a raw one ("b3" button,
    // "a1" axis, "h0" hat with the hat bits 1 up, 2 right, 4 down, 8 left).
    virtual bool SetTestPad(const std::string& /*control*/, int /*value*/) { return false; }
};

// ---------------------------------------------------------------- audio

// Fills `frames` interleaved stereo 16-bit frames. Runs on the audio thread
// with a real device, on the main thread in headless runs. `out` is null when
// nobody listens (a headless run that writes no capture): the sources move on
// by as much time, but need not make the samples.
using AudioCallback = void (*)(void* user, int16_t* out, int frames);

class IAudio {
public:
    virtual ~IAudio() = default;
    // Opens the output (stereo, 16-bit) at the given rate; false when there is no device.
    virtual bool Open(int rate, AudioCallback callback, void* user) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual int Rate() const = 0;
    // Holds the callback off while shared state is changed.
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    // Called before the mix changes (a sound starts, the music stops). An
    // output that renders late, in blocks, first renders the time that has
    // already passed, so the change is heard where it happened. A device
    // renders on its own thread and has nothing to do.
    virtual void CatchUp() {}
};

// ---------------------------------------------------------------- system services

class ISystem {
public:
    virtual ~ISystem() = default;
    virtual std::string GetClipboardText() = 0;
    virtual void SetClipboardText(const std::string& text) = 0;
};

// Directory of the running program, ending in '/'. --home replaces it.
std::string ProgramDirectory();
void SetProgramDirectory(const std::string& dir);
// The user's login name ("" when unknown).
std::string LoginName();
// The proxy from http_proxy as host and port; false when none is set.
bool SystemProxy(std::string& host, int& port);

// ---------------------------------------------------------------- the installed set

struct Backend {
    std::unique_ptr<IClock> clock;
    std::unique_ptr<IVideo> video;
    std::unique_ptr<IInputDevices> input;
    std::unique_ptr<IAudio> audio;
    std::unique_ptr<ISystem> system;
    bool headless = true;
};

// Installs a complete backend, replacing the previous one.
void Install(Backend backend);
// The headless set: no devices, a virtual clock that starts at 0 ms.
void UseHeadless();
// A program that serves without a player (the dedicated game server): no
// devices as with the headless set, but the machine's real clock, since the
// players it serves live in real time.
void UseServer();
bool IsHeadless();

IClock& Clock();
IVideo& Video();
IInputDevices& Input();
IAudio& Audio();
ISystem& System();

// Headless factories (one file each, in src/platform/headless).
std::unique_ptr<IClock> CreateHeadlessClock();
std::unique_ptr<IVideo> CreateHeadlessVideo();
std::unique_ptr<IInputDevices> CreateHeadlessInput();
std::unique_ptr<IAudio> CreateHeadlessAudio();
std::unique_ptr<ISystem> CreateHeadlessSystem();

// The real, monotonic clock (src/platform/posix).
std::unique_ptr<IClock> CreateRealClock();

// ---------------------------------------------------------------- a program without a window

// SIGINT and SIGTERM no longer end the program at once: they set a flag the
// program's loop looks at, so it can say goodbye first.
void CatchStopSignals();
bool StopRequested();
// True when standard input is a terminal somebody types at.
bool StdinIsTerminal();
// The next line typed on standard input, without waiting: false while no
// whole line is there. At the end of input `ended` becomes true.
bool ReadStdinLine(std::string& line, bool& ended);

// Shorthands.
inline uint32_t GetTickCount() { return Clock().Ticks(); }
inline double GetSeconds() { return Clock().Seconds(); }
inline void Sleep(uint32_t ms) { Clock().Sleep(ms); }

}  // namespace platform
