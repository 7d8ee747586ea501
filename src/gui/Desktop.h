#pragma once
// The GUI desktop: root of the element tree. It turns the input layer's
// events into GUI events, routes them, runs the per-frame update pass and
// draws the tree into the drawing page with a stack of clip rectangles.

#include "gui/Gui.h"
#include "input/InputManager.h"

#include <array>
#include <set>
#include <string>
#include <vector>

class CGfxPage;
class CImage;

class CGuiDesktop : public CGuiElement {
public:
    static constexpr int kSkinPieces = 17;
    // Widget pieces cut by the game from its GUI image: arrow buttons 0-11,
    // drop button 12-14, and slider strips 1-5.
    static constexpr int kWidgetPieces = 15;
    static constexpr int kWidgetStrips = 6;

    struct ClipEntry {
        int x = 0, y = 0, w = 0, h = 0;
        int originX = 0, originY = 0;
    };

    // The desktop widgets take their defaults from: the most recently created
    // one still alive (when it goes, the one before it again), or null.
    // Whoever makes a desktop owns it (the game's is its application's);
    // this only finds it.
    static CGuiDesktop* Current();

    // Listens to `input` until destroyed, so `input` must outlive it.
    explicit CGuiDesktop(CInputManager& input);
    ~CGuiDesktop() override;

    bool HandleEvent(const GuiEvent& event) override;

    virtual void SetClip(int x, int y, int w, int h);
    virtual void SetOrigin(int x, int y);
    virtual void SaveClip();
    virtual void PushClip(int x, int y, int w, int h, int originX, int originY);
    virtual void RestoreClip();
    virtual ClipEntry GetSavedClip() const;
    virtual void CloseById(int32_t id);
    virtual void CloseComponent(CComponent* component);
    virtual void DrawComponent(CComponent* component);
    virtual void DrawChildren(CComponent* component);
    virtual void DeleteClosed();

    CComponent* FindById(int32_t id);
    // Attaches the drawing target: the client rectangle becomes the page
    // size, every element hears the display size, then the tree is drawn.
    void SetPage(CGfxPage* page);
    CGfxPage* GetPage() const { return page_; }
    void UpdateAll(float seconds);
    void DrawAll();

    // One event of the input layer (the desktop's input listener).
    bool OnInputEvent(const InputEvent& event);
    CInputManager& Input() const { return *input_; }

    CFont* GetDefaultFont() const { return defaultFont_; }
    void SetDefaultFont(CFont* font) { defaultFont_ = font; }
    uint32_t GetDefaultColour(int index) const;
    void SetDefaultColour(int index, uint32_t argb);
    const std::array<uint32_t, CComponent::kColours>& DefaultColours() const { return colours_; }
    CImage* GetSkinPiece(int index) const;
    void SetSkinPiece(int index, CImage* image);
    const std::array<CImage*, kSkinPieces>& DefaultSkin() const { return skin_; }
    CImage* GetWidgetPiece(int index) const;
    void SetWidgetPiece(int index, CImage* image);
    CImage* GetWidgetStrip(int index) const;
    void SetWidgetStrip(int index, CImage* image);

    // True the first time this desktop hears of the text (up to 100 texts):
    // a text cut by its control is logged once, not on every frame.
    bool FirstReportOfCutText(const std::string& text);

    float GetFrameTime() const { return frameTime_; }
    bool IsClipEmpty() const { return clipEmpty_; }
    uint32_t GetButtonState() const { return buttons_; }
    int Width() const { return client_.Width(); }
    int Height() const { return client_.Height(); }

private:
    class InputHook : public CInputListener {
    public:
        explicit InputHook(CGuiDesktop& desktop) : desktop_(desktop) {}
        bool OnInputEvent(const InputEvent& event) override { return desktop_.OnInputEvent(event); }

    private:
        CGuiDesktop& desktop_;
    };

    // Draws one top-level child (the first step of the draw pass).
    void DrawTopLevel(CComponent* component);
    void BroadcastDisplaySize(CGuiElement* element, int width, int height);
    void UpdateTree(CGuiElement* element, float seconds);

    CInputManager* input_;
    InputHook hook_{*this};
    CFont* defaultFont_ = nullptr;
    std::array<uint32_t, CComponent::kColours> colours_{};
    std::array<CImage*, kSkinPieces> skin_{};
    std::array<CImage*, kWidgetPieces> widgetPieces_{};
    std::array<CImage*, kWidgetStrips> widgetStrips_{};
    CGfxPage* page_ = nullptr;
    uint32_t buttons_ = 0;
    float frameTime_ = 0.0f;
    bool clipEmpty_ = false;
    ClipEntry current_;
    std::vector<ClipEntry> clipStack_;
    std::set<std::string> cutTextsReported_;
    // The desktop that was Current() before this one was made.
    CGuiDesktop* previous_ = nullptr;
};
