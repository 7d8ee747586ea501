// The game's window through SDL: one resizable window (or the desktop in full
// screen) showing the 640 x 480 page at the largest whole factor that fits,
// centred on black; the rows of the 16-bit page that changed since the last
// frame are uploaded into a streaming texture (a frame with none is not
// presented again), or, where nothing but the CPU would draw them, the
// changed areas are converted straight into the window's own surface; and
// SDL's events are turned into
// the game's window events, with pointer positions taken back through the
// same placement.
//
// Key, mouse and wheel events also move the installed input devices, the
// same way the script player does, so the keyboard and mouse state has one
// path in every backend.

#include "platform/sdl2/SdlBackend.h"

#include "platform/PageFit.h"
#include "util/DebugLog.h"

#include <SDL2/SDL.h>
#if BRASSY_HAVE_X11
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace platform {

namespace {

struct WindowDeleter {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};
struct RendererDeleter {
    void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
};
struct TextureDeleter {
    void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};

Uint32 SdlFormat(PixelLayout layout)
{
    return layout == PixelLayout::RGB565 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB555;
}

// The texture format a page of `pageFormat` goes into. The page's own when
// the renderer takes it as it is, so the upload is a plain copy; otherwise the
// renderer's 32-bit format, which we fill ourselves in one table pass (SDL
// would convert such an upload through its generic per-pixel path, which cost
// several milliseconds a frame). 0: neither, leave it to SDL.
Uint32 TextureFormatFor(SDL_Renderer* renderer, SDL_Window* window, Uint32 pageFormat)
{
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0)
        return 0;
    // The software renderer lists 16-bit formats but converts them on every
    // copy to the window; a texture in the window's own format is the one it
    // copies straight.
    const bool software = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    const Uint32 own = window ? SDL_GetWindowPixelFormat(window) : static_cast<Uint32>(SDL_PIXELFORMAT_UNKNOWN);
    if (software && SDL_ISPIXELFORMAT_PACKED(own) && SDL_BYTESPERPIXEL(own) == 4 && !SDL_ISPIXELFORMAT_FOURCC(own))
        return own;
    for (Uint32 i = 0; i < info.num_texture_formats && !software; ++i)
        if (info.texture_formats[i] == pageFormat)
            return pageFormat;
    for (Uint32 i = 0; i < info.num_texture_formats; ++i) {
        const Uint32 f = info.texture_formats[i];
        if (SDL_ISPIXELFORMAT_PACKED(f) && SDL_BYTESPERPIXEL(f) == 4 && !SDL_ISPIXELFORMAT_FOURCC(f))
            return f;
    }
    return 0;
}

// Every 16-bit page pixel as a pixel of a 32-bit texture format, made by
// SDL's own conversion, so the picture is exactly the one SDL's upload gave.
std::vector<Uint32> ConversionTable(Uint32 from, Uint32 to)
{
    std::vector<Uint16> every(65536);
    for (size_t v = 0; v < every.size(); ++v)
        every[v] = static_cast<Uint16>(v);
    std::vector<Uint32> table(every.size());
    if (SDL_ConvertPixels(static_cast<int>(every.size()), 1, from, every.data(), static_cast<int>(every.size() * 2), to,
                          table.data(), static_cast<int>(table.size() * 4)) != 0)
        table.clear();
    return table;
}

// The page goes to a window surface in bands of this many rows, each only as
// wide as what changed in it: an animated title changes a few sprites all
// over the page, not whole rows.
constexpr int kBandRows = 16;

// The display is asked for events at most this often.
constexpr std::chrono::microseconds kPumpInterval{2000};

// One page row through the conversion table, each pixel `scale` times.
void ConvertRow(const Uint16* in, Uint32* out, int pixels, int scale, const Uint32* table)
{
    if (scale == 1) {
        for (int x = 0; x < pixels; ++x)
            out[x] = table[in[x]];
        return;
    }
    for (int x = 0; x < pixels; ++x)
        std::fill_n(out + size_t(x) * scale, scale, table[in[x]]);
}

// Decodes UTF-8 text input into ISO-8859-1 characters; anything beyond
// 255 cannot be typed into the game and is dropped.
template <class F>
void ForEachLatin1(const char* text, F&& emit)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        uint32_t cp;
        int extra;
        if (*p < 0x80) {
            cp = *p;
            extra = 0;
        } else if ((*p & 0xE0) == 0xC0) {
            cp = *p & 0x1F;
            extra = 1;
        } else if ((*p & 0xF0) == 0xE0) {
            cp = *p & 0x0F;
            extra = 2;
        } else if ((*p & 0xF8) == 0xF0) {
            cp = *p & 0x07;
            extra = 3;
        } else {
            ++p;
            continue;
        }
        ++p;
        bool ok = true;
        for (int k = 0; k < extra; ++k) {
            if ((*p & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (*p & 0x3F);
            ++p;
        }
        if (ok && cp >= 1 && cp <= 255)
            emit(static_cast<unsigned>(cp));
    }
}

#if BRASSY_HAVE_X11
int g_xErrors = 0;
int CountXError(Display*, XErrorEvent*)
{
    ++g_xErrors;
    return 0;
}

// The one window id an X property holds, or None.
Window WindowProperty(Display* display, Window of, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window result = None;
    if (XGetWindowProperty(display, of, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
            Success &&
        type == XA_WINDOW && format == 32 && count == 1 && data)
        result = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    if (data)
        XFree(data);
    return result;
}

// Whether a window manager runs that puts windows into full screen when asked
// (the desktop standard's check window, and full screen among what it
// supports). Without one, nobody acts on the request and the window would
// stay where it was while the game draws for the whole desktop.
bool ManagerDoesFullscreen(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return true;  // not X: SDL's own full screen is the way there
    Display* display = info.info.x11.display;
    const Window root = DefaultRootWindow(display);
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    const Atom supported = XInternAtom(display, "_NET_SUPPORTED", True);
    const Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", True);
    if (check == None || supported == None || fullscreen == None)
        return false;
    // A manager that has gone leaves its check window id behind; asking that
    // window must not end the program.
    XSync(display, False);
    g_xErrors = 0;
    auto* previous = XSetErrorHandler(CountXError);
    const Window wm = WindowProperty(display, root, check);
    bool alive = wm != None && WindowProperty(display, wm, check) == wm;
    XSync(display, False);
    XSetErrorHandler(previous);
    if (!alive || g_xErrors != 0)
        return false;

    bool found = false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, root, supported, 0, 4096, False, XA_ATOM, &type, &format, &count, &after, &data) ==
            Success &&
        type == XA_ATOM && format == 32 && data) {
        const auto* atoms = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long i = 0; i < count && !found; ++i)
            found = atoms[i] == fullscreen;
    }
    if (data)
        XFree(data);
    return found;
}
#else
bool ManagerDoesFullscreen(SDL_Window*)
{
    return true;
}
#endif

// True when the renderer is OpenGL run by a software rasteriser.
bool DrawsOnTheCpu(SDL_Renderer* renderer)
{
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name || std::string(info.name).rfind("opengl", 0) != 0)
        return false;
    // The renderer's context is current after it was made.
    using GetString = const unsigned char* (*)(unsigned);
    constexpr unsigned kGlRenderer = 0x1F01;
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = getString ? getString(kGlRenderer) : nullptr;
    if (!name)
        return false;
    const std::string text(reinterpret_cast<const char*>(name));
    for (const char* cpu : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"})
        if (text.find(cpu) != std::string::npos)
            return true;
    return false;
}

// True when nothing on this machine could run OpenGL on a graphics chip:
// no kernel graphics device at all (a virtual X server, a container) or a
// user who asked the graphics library for its software rasteriser. Then
// OpenGL would draw on the CPU anyway, and making its context first only
// costs start-up time before it is thrown away.
bool NoGraphicsChip()
{
    const char* software = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    if (software && *software && std::strcmp(software, "0") != 0)
        return true;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("card", 0) == 0 || name.rfind("renderD", 0) == 0)
            return false;
    }
    // A vendor driver with device nodes of its own.
    return !std::filesystem::exists("/dev/nvidiactl", error);
}

class SdlVideo : public IVideo {
public:
    ~SdlVideo() override { DestroyWindow(); }

    bool CreateWindow(const std::string& title, int width, int height, bool fullscreen, int scale) override
    {
        DestroyWindow();
        if (width <= 0 || height <= 0)
            return false;
        width_ = width;
        height_ = height;
        SDL_Rect usable{0, 0, width, height};
        if (SDL_GetDisplayUsableBounds(0, &usable) != 0 && SDL_GetDisplayBounds(0, &usable) != 0)
            usable = SDL_Rect{0, 0, width, height};
        const int opening = OpeningScale(usable.w, usable.h, width, height, scale);
        // Always a window first, also for full screen: leaving full screen
        // then has a window to come back to.
        window_.reset(SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width * opening,
                                       height * opening, SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE));
        if (!window_) {
            DebugLog("SDL_CreateWindow failed: %s", SDL_GetError());
            return false;
        }
        windowScale_ = opening;
        // A renderer the user named (SDL_RENDER_DRIVER) is theirs to choose.
        const bool chosen = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
        bool onTheCpu = false;
        if (!chosen && NoGraphicsChip()) {
            DebugLog("No graphics chip; the page goes to the window's own surface.");
            onTheCpu = true;
        } else {
            renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_ACCELERATED));
        }
        if (renderer_ && DrawsOnTheCpu(renderer_.get())) {
            // A graphics library that rasterises on the CPU (a virtual X
            // server, no driver) spends several times what a plain copy does
            // to put the page on the screen: its threads scale a quad and
            // swap every frame.
            DebugLog("The graphics library draws on the CPU; the page goes to the window's own surface.");
            renderer_.reset();
            onTheCpu = true;
        }
        if (onTheCpu) {
            // The window's surface straight through the X server's shared
            // memory, not again through a graphics library. The page's
            // changed rows go into it, and only they go to the screen.
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
            const SDL_Surface* surface = SDL_GetWindowSurface(window_.get());
            direct_ = surface && surface->format->BytesPerPixel == 4;
        }
        if (!renderer_ && !direct_)
            renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
        if (!renderer_ && !direct_) {
            DebugLog("SDL_CreateRenderer failed: %s", SDL_GetError());
            window_.reset();
            return false;
        }
        // After the renderer: making one may put a new window in place of
        // the first.
        SDL_SetWindowMinimumSize(window_.get(), width, height);
        fullscreen_ = false;
        DebugLog("Window of %d x %d, the page at factor %d.", width * opening, height * opening, opening);
        if (fullscreen)
            SetFullscreen(true);
        SDL_StartTextInput();
        // A window that has just been shown is the active one; focus events
        // keep this up to date afterwards (a bare X server sends none).
        WindowEvent ev;
        ev.kind = EventKind::Activate;
        ev.active = true;
        events_.push_back(ev);
        return true;
    }

    void DestroyWindow() override
    {
        if (window_) {
            windowScale_ = WindowScale();
            SDL_StopTextInput();
        }
        texture_.reset();
        renderer_.reset();
        window_.reset();
        direct_ = false;
        surface_ = nullptr;
        textureW_ = textureH_ = 0;
        exposed_ = true;
        fullscreen_ = coveringDesktop_ = false;
        buttonsInside_ = 0;
    }

    bool HasWindow() const override { return window_ != nullptr; }

    void SetTitle(const std::string& title) override
    {
        if (window_)
            SDL_SetWindowTitle(window_.get(), title.c_str());
    }

    bool SetFullscreen(bool on) override
    {
        if (!window_)
            return false;
        if (on == fullscreen_)
            return true;
        SDL_Window* window = window_.get();
        if (on) {
            windowScale_ = WindowScale();
            SDL_GetWindowPosition(window, &windowed_.x, &windowed_.y);
            SDL_GetWindowSize(window, &windowed_.w, &windowed_.h);
            if (ManagerDoesFullscreen(window)) {
                if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
                    DebugLog("SDL_SetWindowFullscreen failed: %s", SDL_GetError());
                    return false;
                }
            } else {
                // Nobody to ask: the window itself goes over the whole
                // display, without a frame.
                SDL_Rect display{0, 0, 0, 0};
                if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window)), &display) != 0 ||
                    display.w <= 0 || display.h <= 0) {
                    DebugLog("No display to fill: %s", SDL_GetError());
                    return false;
                }
                SDL_SetWindowBordered(window, SDL_FALSE);
                SDL_SetWindowPosition(window, display.x, display.y);
                SDL_SetWindowSize(window, display.w, display.h);
                SDL_RaiseWindow(window);
                coveringDesktop_ = true;
            }
            fullscreen_ = true;
            int w = 0, h = 0;
            SDL_GetWindowSize(window, &w, &h);
            DebugLog("Full screen of %d x %d, the page at factor %d.", w, h, WholeScale(w, h, width_, height_));
            return true;
        }
        if (coveringDesktop_) {
            SDL_SetWindowBordered(window, SDL_TRUE);
            coveringDesktop_ = false;
        } else if (SDL_SetWindowFullscreen(window, 0) != 0) {
            DebugLog("SDL_SetWindowFullscreen failed: %s", SDL_GetError());
            return false;
        }
        fullscreen_ = false;
        // The window comes back as the player left it: its place first, so
        // that once it has its size again it is where it stays (in the other
        // order it showed the whole page at the desktop's corner for a moment,
        // and a click in that moment could miss).
        SDL_SetWindowPosition(window, windowed_.x, windowed_.y);
        SDL_SetWindowSize(window, windowed_.w, windowed_.h);
        DebugLog("Window of %d x %d, the page at factor %d.", windowed_.w, windowed_.h, WindowScale());
        return true;
    }

    bool IsFullscreen() const override { return fullscreen_; }

    int WindowScale() const override
    {
        if (!window_ || fullscreen_)
            return windowScale_;
        int w = 0, h = 0;
        SDL_GetWindowSize(window_.get(), &w, &h);
        return WholeScale(w, h, width_, height_);
    }

    PixelLayout Layout(bool fullscreen) const override
    {
        return fullscreen ? PixelLayout::RGB565 : PixelLayout::RGB555;
    }

    void Present(const void* pixels, int width, int height, int pitch, PixelLayout layout,
                 const PageChanges& changes) override
    {
        // Where the page may have changed holds against the page presented
        // before only if that was the same one.
        const bool sameSource = changes.source != nullptr && changes.source == lastSource_;
        lastSource_ = changes.source;
        if (direct_) {
            PresentOnSurface(pixels, width, height, pitch, layout, sameSource ? &changes : nullptr);
            return;
        }
        if (!renderer_ || !pixels || width <= 0 || height <= 0 || pitch < width * 2)
            return;
        Uint32 format = SdlFormat(layout);
        if (!texture_ || textureW_ != width || textureH_ != height || textureFormat_ != format) {
            Uint32 upload = TextureFormatFor(renderer_.get(), window_.get(), format);
            conversion_.clear();
            if (upload != 0 && upload != format) {
                conversion_ = ConversionTable(format, upload);
                if (conversion_.empty())
                    upload = 0;
            }
            if (upload == 0)
                upload = format;
            texture_.reset(SDL_CreateTexture(renderer_.get(), upload, SDL_TEXTUREACCESS_STREAMING, width, height));
            if (!texture_) {
                DebugLog("SDL_CreateTexture failed: %s", SDL_GetError());
                textureW_ = textureH_ = 0;
                return;
            }
            DebugLog("The page goes to the screen as %s.", SDL_GetPixelFormatName(upload));
            // Whole factors with nearest neighbour: every page pixel a sharp square.
            SDL_SetTextureScaleMode(texture_.get(), SDL_ScaleModeNearest);
            textureW_ = width;
            textureH_ = height;
            textureFormat_ = format;
            shown_.clear();
        }
        // Only the rows that changed since the last frame go up; a frame
        // like the last one is not presented again (most of a menu stands
        // still), unless the window needs it drawn (shown, resized, toggled).
        int first = 0, last = 0;
        ChangedRows(static_cast<const Uint8*>(pixels), pitch, textureW_ * 2, textureH_, shown_, first, last);
        const SDL_Rect before = target_;
        UpdateTarget();
        const bool moved = before.x != target_.x || before.y != target_.y || before.w != target_.w || before.h != target_.h;
        if (first > last && !moved && !exposed_)
            return;
        exposed_ = false;
        if (first <= last)
            Upload(pixels, pitch, first, last);
        // The page covers all but the borders; only they need the black.
        if (bordered_) {
            SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
            SDL_RenderClear(renderer_.get());
        }
        SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, &target_);
        SDL_RenderPresent(renderer_.get());
    }

    void ShowCursor(bool show) override { SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE); }

    bool PollEvent(WindowEvent& event) override
    {
        // One trip to the display server for whatever came since the last
        // (each SDL_PollEvent would make its own); what is still queued here
        // is older and goes out first. The pass that shows a drawn frame
        // follows the one that drew it within a millisecond or two, and the
        // loop sleeps after it: the display is not asked again that soon,
        // the pass after the sleep asks before anything is drawn.
        const auto now = std::chrono::steady_clock::now();
        if (events_.empty() && now - lastPump_ >= kPumpInterval) {
            lastPump_ = now;
            SDL_PumpEvents();
            SDL_Event e;
            while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
                Translate(e);
        }
        if (events_.empty())
            return false;
        event = events_.front();
        events_.pop_front();
        return true;
    }

    void InjectEvent(const WindowEvent& event) override { events_.push_back(event); }

private:
    // Without a renderer: the page's changed areas, converted and at the
    // window's whole factor, straight into the window's surface, and only
    // those areas (all of the window after a resize or expose) to the screen.
    void PresentOnSurface(const void* pixels, int width, int height, int pitch, PixelLayout layout,
                          const PageChanges* changes)
    {
        // A page not compared now is compared whole next time: what changed
        // in it is not known any more.
        if (!window_ || !pixels || width <= 0 || height <= 0 || pitch < width * 2) {
            shown_.clear();
            return;
        }
        SDL_Surface* surface = SDL_GetWindowSurface(window_.get());
        if (!surface || surface->format->BytesPerPixel != 4 || surface->w <= 0 || surface->h <= 0) {
            shown_.clear();
            return;
        }
        const Uint32 format = SdlFormat(layout);
        if (textureW_ != width || textureH_ != height || textureFormat_ != format ||
            surfaceFormat_ != surface->format->format) {
            conversion_ = ConversionTable(format, surface->format->format);
            if (conversion_.empty()) {
                DebugLog("No conversion of the page to the window's pixels: %s", SDL_GetError());
                shown_.clear();
                return;
            }
            DebugLog("The page goes to the screen as %s.", SDL_GetPixelFormatName(surface->format->format));
            textureW_ = width;
            textureH_ = height;
            textureFormat_ = format;
            surfaceFormat_ = surface->format->format;
            shown_.clear();
        }
        // A new surface (the window's size changed) holds nothing yet.
        if (surface != surface_ || surface->w != surfaceW_ || surface->h != surfaceH_) {
            surface_ = surface;
            surfaceW_ = surface->w;
            surfaceH_ = surface->h;
            exposed_ = true;
        }
        const bool whole = exposed_;
        if (whole)
            shown_.clear();  // the whole page goes out, and is remembered as shown
        const std::vector<PageArea> areas =
            ChangedAreas(static_cast<const Uint8*>(pixels), pitch, textureW_, textureH_, kBandRows, shown_, changes);
        if (areas.empty())
            return;
        exposed_ = false;
        if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
            exposed_ = true;  // the areas are remembered as shown but are not
            return;
        }
        if (whole)
            SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        // A window smaller than the page (no window manager kept it to its
        // least size) shows the page's top left part.
        const PagePlacement at = PlacePage(surface->w, surface->h, textureW_, textureH_);
        const int scale = std::max(1, at.scale);
        const int columns = std::min(textureW_, (surface->w - at.x) / scale);
        const int rows = std::min(textureH_, (surface->h - at.y) / scale);
        const Uint32* table = conversion_.data();
        sent_.clear();
        for (const PageArea& area : areas) {
            const int wide = std::min(area.x + area.w, columns) - area.x;
            const int last = std::min(area.y + area.h, rows) - 1;
            if (wide <= 0 || last < area.y)
                continue;
            const size_t rowBytes = size_t(wide) * scale * 4;
            for (int y = area.y; y <= last; ++y) {
                const auto* in = reinterpret_cast<const Uint16*>(static_cast<const Uint8*>(pixels) + size_t(y) * pitch) +
                                 area.x;
                auto* top = static_cast<Uint8*>(surface->pixels) + size_t(at.y + y * scale) * surface->pitch +
                            size_t(at.x + area.x * scale) * 4;
                ConvertRow(in, reinterpret_cast<Uint32*>(top), wide, scale, table);
                for (int copy = 1; copy < scale; ++copy)
                    std::memcpy(top + size_t(copy) * surface->pitch, top, rowBytes);
            }
            sent_.push_back(SDL_Rect{at.x + area.x * scale, at.y + area.y * scale, wide * scale,
                                     (last - area.y + 1) * scale});
        }
        if (SDL_MUSTLOCK(surface))
            SDL_UnlockSurface(surface);
        if (whole)
            sent_.assign(1, SDL_Rect{0, 0, surface->w, surface->h});
        if (!sent_.empty())
            SDL_UpdateWindowSurfaceRects(window_.get(), sent_.data(), static_cast<int>(sent_.size()));
    }

    // Rows [first, last] of the page into the texture: as they are, or
    // through the conversion table straight into the locked texture (one
    // pass, no copy in between).
    void Upload(const void* pixels, int pitch, int first, int last)
    {
        const SDL_Rect rows{0, first, textureW_, last - first + 1};
        const auto* from = static_cast<const Uint8*>(pixels) + size_t(first) * pitch;
        if (conversion_.empty()) {
            SDL_UpdateTexture(texture_.get(), &rows, from, pitch);
            return;
        }
        void* target = nullptr;
        int targetPitch = 0;
        if (SDL_LockTexture(texture_.get(), &rows, &target, &targetPitch) != 0)
            return;
        const Uint32* table = conversion_.data();
        for (int y = 0; y < rows.h; ++y) {
            const auto* in = reinterpret_cast<const Uint16*>(from + size_t(y) * pitch);
            auto* out = reinterpret_cast<Uint32*>(static_cast<Uint8*>(target) + size_t(y) * targetPitch);
            ConvertRow(in, out, textureW_, 1, table);
        }
        SDL_UnlockTexture(texture_.get());
    }

    int PageWidth() const { return textureW_ > 0 ? textureW_ : width_; }
    int PageHeight() const { return textureH_ > 0 ? textureH_ : height_; }

    // Where the page lands: at the largest whole factor that fits the window
    // (or the desktop in full screen), centred; the rest stays black.
    void UpdateTarget()
    {
        int outW = 0, outH = 0;
        if (SDL_GetRendererOutputSize(renderer_.get(), &outW, &outH) != 0 || outW <= 0 || outH <= 0) {
            target_ = SDL_Rect{0, 0, textureW_, textureH_};
            return;
        }
        const PagePlacement at = PlacePage(outW, outH, textureW_, textureH_);
        target_ = SDL_Rect{at.x, at.y, textureW_ * at.scale, textureH_ * at.scale};
        bordered_ = target_.x > 0 || target_.y > 0 || target_.w < outW || target_.h < outH;
    }

    // Window coordinates -> page coordinates, clamped to the page; false when
    // the point is in the border around it.
    bool ToPage(int wx, int wy, int& px, int& py)
    {
        int winW = 0, winH = 0, outW = 0, outH = 0;
        SDL_GetWindowSize(window_.get(), &winW, &winH);
        if (renderer_)
            SDL_GetRendererOutputSize(renderer_.get(), &outW, &outH);
        // High-density displays report events in window units but render in pixels.
        if (winW > 0 && outW > 0) {
            wx = wx * outW / winW;
            wy = wy * outH / winH;
        }
        if (outW <= 0 || outH <= 0) {
            outW = winW;
            outH = winH;
        }
        // The placement of the frame being shown, worked out afresh: after a
        // resize the pointer may move before the next frame is drawn.
        return AreaToPage(PlacePage(outW, outH, PageWidth(), PageHeight()), PageWidth(), PageHeight(), wx, wy, px, py);
    }

    void Push(const WindowEvent& ev) { events_.push_back(ev); }

    void PushChar(unsigned ch)
    {
        WindowEvent ev;
        ev.kind = EventKind::Char;
        ev.ch = ch;
        Push(ev);
    }

    void Translate(const SDL_Event& e)
    {
        IInputDevices& input = Input();
        WindowEvent ev;
        switch (e.type) {
        case SDL_QUIT:
            ev.kind = EventKind::Close;
            Push(ev);
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
            case SDL_WINDOWEVENT_CLOSE:
                // SDL_QUIT follows for the last window; one close is enough.
                break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
            case SDL_WINDOWEVENT_RESTORED:
                ev.kind = EventKind::Activate;
                ev.active = true;
                Push(ev);
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
            case SDL_WINDOWEVENT_MINIMIZED:
                ev.kind = EventKind::Activate;
                ev.active = false;
                Push(ev);
                break;
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                exposed_ = true;
                ev.kind = EventKind::Paint;
                Push(ev);
                break;
            default:
                break;
            }
            break;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            // The texture may have lost what was uploaded: all of it again.
            shown_.clear();
            exposed_ = true;
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            int code = SdlScancodeToDik(e.key.keysym.scancode);
            bool down = e.type == SDL_KEYDOWN;
            if (code <= 0)
                break;
            input.InjectKey(code, down);
            ev.kind = down ? EventKind::KeyDown : EventKind::KeyUp;
            ev.key = code;
            ev.repeat = e.key.repeat != 0;
            Push(ev);
            // Text input carries no control characters; the keys that type
            // them produce them here, after their key-down as usual.
            if (down)
                if (const unsigned ch = ControlCharOfKey(code))
                    PushChar(ch);
            break;
        }
        case SDL_TEXTINPUT:
            ForEachLatin1(e.text.text, [this](unsigned ch) { PushChar(ch); });
            break;
        case SDL_MOUSEMOTION: {
            if (e.motion.which == SDL_TOUCH_MOUSEID)
                break;
            ToPage(e.motion.x, e.motion.y, ev.x, ev.y);
            input.InjectMouseMove(ev.x, ev.y);
            ev.kind = EventKind::MouseMove;
            Push(ev);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            int button = -1;
            if (e.button.button == SDL_BUTTON_LEFT)
                button = 0;
            else if (e.button.button == SDL_BUTTON_RIGHT)
                button = 1;
            else if (e.button.button == SDL_BUTTON_MIDDLE)
                button = 2;
            if (button < 0)
                break;
            ev.kind = EventKind::MouseButton;
            ev.button = button;
            ev.down = e.type == SDL_MOUSEBUTTONDOWN;
            const bool inside = ToPage(e.button.x, e.button.y, ev.x, ev.y);
            // A press on the black border is no press on the page (the page's
            // edge may hold a button the player never aimed at); its release
            // goes with it. A press on the page is always released, wherever.
            const unsigned bit = 1u << button;
            if (ev.down) {
                if (!inside)
                    break;
                buttonsInside_ |= bit;
            } else {
                if (!(buttonsInside_ & bit))
                    break;
                buttonsInside_ &= ~bit;
            }
            input.InjectMouseMove(ev.x, ev.y);
            input.InjectMouseButton(button, ev.down);
            Push(ev);
            break;
        }
        case SDL_MOUSEWHEEL: {
            int notches = e.wheel.y;
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
                notches = -notches;
            if (notches == 0)
                break;
            input.InjectWheel(notches);
            ev.kind = EventKind::Wheel;
            ev.wheel = notches;
            Push(ev);
            break;
        }
        default:
            break;
        }
    }

    std::unique_ptr<SDL_Window, WindowDeleter> window_;
    std::unique_ptr<SDL_Renderer, RendererDeleter> renderer_;
    std::unique_ptr<SDL_Texture, TextureDeleter> texture_;
    // No renderer: the page goes into the window's surface itself.
    bool direct_ = false;
    const SDL_Surface* surface_ = nullptr;  // the surface last drawn into
    int surfaceW_ = 0, surfaceH_ = 0;
    Uint32 surfaceFormat_ = 0;
    int width_ = 640, height_ = 480;
    int textureW_ = 0, textureH_ = 0;
    Uint32 textureFormat_ = 0;
    // Page pixel to texture pixel when the renderer cannot take the page's
    // format; empty when the page is uploaded as it is.
    std::vector<Uint32> conversion_;
    SDL_Rect target_{0, 0, 0, 0};
    bool bordered_ = true;  // the window shows more than the page
    // The page as last uploaded, row after row, to find what changed.
    std::vector<Uint8> shown_;
    std::vector<SDL_Rect> sent_;  // the window's areas put to the screen this frame
    const void* lastSource_ = nullptr;  // the page presented last, as its changes named it
    // The window must be drawn again even if the page stands still.
    bool exposed_ = true;
    bool fullscreen_ = false;
    // Full screen made by covering the display ourselves (no window manager).
    bool coveringDesktop_ = false;
    // The window's place and size before full screen, to come back to.
    SDL_Rect windowed_{0, 0, 0, 0};
    int windowScale_ = 0;
    // Mouse buttons pressed on the page and not yet released (bit per button).
    unsigned buttonsInside_ = 0;
    std::deque<WindowEvent> events_;
    std::chrono::steady_clock::time_point lastPump_{};
};

}  // namespace

std::unique_ptr<IVideo> CreateSdlVideo()
{
    return std::make_unique<SdlVideo>();
}

}  // namespace platform
