// The game's window through SDL: one window with a 640 x 480 client area (or
// the desktop in full screen), the 16-bit page uploaded into a streaming
// texture each frame, and SDL's events turned into the game's window events.
//
// Key, mouse and wheel events also move the installed input devices, the
// same way the script player does, so the keyboard and mouse state has one
// path in every backend.

#include "platform/sdl2/SdlBackend.h"

#include "util/DebugLog.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <deque>
#include <memory>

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

class SdlVideo : public IVideo {
public:
    ~SdlVideo() override { DestroyWindow(); }

    bool CreateWindow(const std::string& title, int width, int height, bool fullscreen) override
    {
        DestroyWindow();
        if (width <= 0 || height <= 0)
            return false;
        width_ = width;
        height_ = height;
        Uint32 flags = SDL_WINDOW_SHOWN;
        if (fullscreen)
            flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        window_.reset(SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                       height, flags));
        if (!window_) {
            DebugLog("SDL_CreateWindow failed: %s", SDL_GetError());
            return false;
        }
        renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_ACCELERATED));
        if (!renderer_)
            renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
        if (!renderer_) {
            DebugLog("SDL_CreateRenderer failed: %s", SDL_GetError());
            window_.reset();
            return false;
        }
        fullscreen_ = fullscreen;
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
        if (window_)
            SDL_StopTextInput();
        texture_.reset();
        renderer_.reset();
        window_.reset();
        textureW_ = textureH_ = 0;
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
        if (SDL_SetWindowFullscreen(window_.get(), on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
            DebugLog("SDL_SetWindowFullscreen failed: %s", SDL_GetError());
            return false;
        }
        fullscreen_ = on;
        if (!on) {
            SDL_SetWindowSize(window_.get(), width_, height_);
            SDL_SetWindowPosition(window_.get(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        }
        return true;
    }

    bool IsFullscreen() const override { return fullscreen_; }

    PixelLayout Layout(bool fullscreen) const override
    {
        return fullscreen ? PixelLayout::RGB565 : PixelLayout::RGB555;
    }

    void Present(const void* pixels, int width, int height, int pitch, PixelLayout layout) override
    {
        if (!renderer_ || !pixels || width <= 0 || height <= 0 || pitch < width * 2)
            return;
        Uint32 format = SdlFormat(layout);
        if (!texture_ || textureW_ != width || textureH_ != height || textureFormat_ != format) {
            texture_.reset(SDL_CreateTexture(renderer_.get(), format, SDL_TEXTUREACCESS_STREAMING, width, height));
            if (!texture_) {
                DebugLog("SDL_CreateTexture failed: %s", SDL_GetError());
                textureW_ = textureH_ = 0;
                return;
            }
            textureW_ = width;
            textureH_ = height;
            textureFormat_ = format;
        }
        SDL_UpdateTexture(texture_.get(), nullptr, pixels, pitch);
        UpdateTarget();
        SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
        SDL_RenderClear(renderer_.get());
        SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, &target_);
        SDL_RenderPresent(renderer_.get());
    }

    void ShowCursor(bool show) override { SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE); }

    bool PollEvent(WindowEvent& event) override
    {
        SDL_Event e;
        while (SDL_PollEvent(&e))
            Translate(e);
        if (events_.empty())
            return false;
        event = events_.front();
        events_.pop_front();
        return true;
    }

    void InjectEvent(const WindowEvent& event) override { events_.push_back(event); }

private:
    // Where the page lands in the window: in a window it fills the client
    // area; in full screen it is scaled by the largest whole factor that
    // fits and centred on the desktop.
    void UpdateTarget()
    {
        int outW = 0, outH = 0;
        if (SDL_GetRendererOutputSize(renderer_.get(), &outW, &outH) != 0 || outW <= 0 || outH <= 0) {
            target_ = SDL_Rect{0, 0, textureW_, textureH_};
            return;
        }
        if (!fullscreen_) {
            target_ = SDL_Rect{0, 0, outW, outH};
            return;
        }
        int scale = std::max(1, std::min(outW / std::max(1, textureW_), outH / std::max(1, textureH_)));
        int w = textureW_ * scale, h = textureH_ * scale;
        target_ = SDL_Rect{(outW - w) / 2, (outH - h) / 2, w, h};
    }

    // Window coordinates -> page coordinates.
    void ToPage(int wx, int wy, int& px, int& py)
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
        int pageW = textureW_ > 0 ? textureW_ : width_;
        int pageH = textureH_ > 0 ? textureH_ : height_;
        if (target_.w <= 0 || target_.h <= 0) {
            px = wx;
            py = wy;
            return;
        }
        px = (wx - target_.x) * pageW / target_.w;
        py = (wy - target_.y) * pageH / target_.h;
        px = std::clamp(px, 0, pageW - 1);
        py = std::clamp(py, 0, pageH - 1);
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
                ev.kind = EventKind::Paint;
                Push(ev);
                break;
            default:
                break;
            }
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
            ToPage(e.button.x, e.button.y, ev.x, ev.y);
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
    int width_ = 640, height_ = 480;
    int textureW_ = 0, textureH_ = 0;
    Uint32 textureFormat_ = 0;
    SDL_Rect target_{0, 0, 0, 0};
    bool fullscreen_ = false;
    std::deque<WindowEvent> events_;
};

}  // namespace

std::unique_ptr<IVideo> CreateSdlVideo()
{
    return std::make_unique<SdlVideo>();
}

}  // namespace platform
