#include "platform/Platform.h"

#include <deque>

namespace platform {

namespace {

// No window: the page only lives in memory; presenting it keeps nothing here
// (the script player keeps its own copy for screenshots).
class HeadlessVideo : public IVideo {
public:
    bool CreateWindow(const std::string& title, int, int, bool fullscreen, int scale) override
    {
        title_ = title;
        fullscreen_ = fullscreen;
        // There is no desktop to fit: the factor asked for is kept as it is,
        // so a headless run leaves the player's choice alone.
        scale_ = scale;
        open_ = true;
        // A real window becomes active when it is shown.
        WindowEvent ev;
        ev.kind = EventKind::Activate;
        ev.active = true;
        events_.push_back(ev);
        return true;
    }
    void DestroyWindow() override { open_ = false; }
    bool HasWindow() const override { return open_; }
    void SetTitle(const std::string& title) override { title_ = title; }
    bool SetFullscreen(bool on) override
    {
        fullscreen_ = on;
        return true;
    }
    bool IsFullscreen() const override { return fullscreen_; }
    int WindowScale() const override { return scale_; }
    PixelLayout Layout(bool fullscreen) const override
    {
        return fullscreen ? PixelLayout::RGB565 : PixelLayout::RGB555;
    }
    void Present(const void*, int, int, int, PixelLayout, const PageChanges&) override {}
    void ShowCursor(bool) override {}
    bool PollEvent(WindowEvent& event) override
    {
        if (events_.empty())
            return false;
        event = events_.front();
        events_.pop_front();
        return true;
    }
    void InjectEvent(const WindowEvent& event) override { events_.push_back(event); }

private:
    std::string title_;
    bool fullscreen_ = false;
    bool open_ = false;
    int scale_ = 0;
    std::deque<WindowEvent> events_;
};

}  // namespace

std::unique_ptr<IVideo> CreateHeadlessVideo()
{
    return std::make_unique<HeadlessVideo>();
}

}  // namespace platform
