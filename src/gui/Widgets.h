/*
 * Declares a family of drawn widgets that share one base for colours, font, skin and text. A
 * concrete widget supplies PaintClient to draw its inside on a page, and the interactive ones also
 * override HandleEvent to take input. Interaction state such as pressed, checked or dragging has
 * its bits in the inherited style_ word, next to the options chosen for the widget. Images are
 * held as plain pointers, except those a button is told to own, so the others must outlive the
 * widgets that point to them.
 */
#pragma once
// Drawn components: CControl (colours, font, frame skin, frame and text
// drawing) and the simple widgets built on it.

#include "gui/Gui.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class CGfxPage;
class CImage;

// Widget notification codes.
enum : uint32_t {
    GN_CLICKED = 0x3000,
    GN_PRESSED = 0x3001,
    GN_PRESS_CANCELLED = 0x3002,
    GN_SLIDER_DRAG_END = 0x4001,
    GN_SLIDER_CHANGED = 0x4002,
    GN_EDIT_CHANGED = 0x5000,
    GN_EDIT_ENTER = 0x5001,
};

// Style bits of the widgets.
enum : uint32_t {
    BS_PRESSED = 0x01,
    BS_HOT = 0x02,
    BS_TRACKING = 0x04,
    BS_NOFOCUSRECT = 0x100,
    CBS_PRESSED = 0x01,
    CBS_RIGHTBOX = 0x02,
    STYLE_CHECKED = 0x80000000u,
    ES_DIGITS = 0x02,
    ES_UPPER = 0x04,
    ES_LOWER = 0x08,
    ES_NOMINUS = 0x10,
    ES_PASSWORD = 0x20,  // shows a star for every character and copies nothing
    ES_ENTERNOTIFY = 0x100,
    SS_DRAGGING = 0x01,
    SS_HORIZONTAL = 0x80000000u,
};

// Text alignment bits.
enum : uint32_t {
    TA_LEFT = 0,
    TA_RIGHT = 2,
    TA_HCENTER = 3,
    TA_TOP = 0,
    TA_BOTTOM = 8,
    TA_VCENTER = 12,
    TA_WORDWRAP = 0x10,
};

// Abstract, because PaintClient has no body here; a subclass that leaves it out, as CButtonBase
// does, cannot be created either.
class CControl : public CComponent {
public:
    static constexpr int kSkinPieces = 17;
    static constexpr int kWrapLineHeight = 20;

    explicit CControl(int32_t id = 0);
    CControl(int x, int y, int width, int height, int32_t id);
    CControl(int x, int y, int width, int height, const std::string& caption, int32_t id);

    int FrameWidth(int piece) const override;
    int FrameHeight(int piece) const override;

    virtual void DrawEdge(CGfxPage& page, uint32_t edge, const GuiRect& rect);
    virtual void DrawText(CGfxPage& page, const std::string& text, const GuiRect& rect, uint32_t alignment);
    virtual void DrawFocusRect(CGfxPage& page, const GuiRect& rect);
    virtual void PaintClient(CGfxPage& page) = 0;
    void DrawClient(CGuiDesktop& desktop) override;
    virtual void Paint(CGfxPage& page);
    void Draw(CGuiDesktop& desktop) override;

    // Stores the pointer only, so the tile must stay alive for as long as it is set here.
    void SetBackground(CImage* tile) { background_ = tile; }
    CImage* GetSkinPiece(int index) const;
    void SetSkinPiece(int index, CImage* image);

    // The caption broken into lines for a rectangle `width` pixels wide.
    std::vector<std::string> WrapText(const std::string& text, int width) const;
    // Where a single line of `textWidth` pixels starts in the client area.
    GuiPoint TextPosition(int textWidth) const;
    // A colour table entry as a pixel of the page.
    uint32_t Native(CGfxPage& page, int colourIndex) const;

protected:
    // Colour 5 for most controls, 15 for buttons.
    virtual int BackgroundColour() const { return 5; }
    // Input events (mouse, keys, focus) as opposed to geometry and lifecycle.
    static bool IsInputEvent(uint32_t type) { return type < GE_SIZE; }

    CImage* background_ = nullptr;
    // The empty braces start the pieces as null, so there is no skin until one is set.
    std::array<CImage*, kSkinPieces> skin_{};

private:
    void InitFromDesktop();
};

// Shared state and image handling for push buttons. The pressed state is a bit in style_, so
// overwriting the whole style word also changes what IsPressed reports.
class CButtonBase : public CControl {
public:
    CButtonBase(int x, int y, int width, int height, const std::string& caption, int32_t id);
    // Must be defined where CImage is a complete type: owned_ deletes images, and this header only
    // forward-declares the class.
    ~CButtonBase() override;

    bool HandleEvent(const GuiEvent& event) override;
    bool IsInside(GuiPoint point) const override;
    virtual bool IsPressed() const { return (style_ & BS_PRESSED) != 0; }
    virtual bool HitTest(GuiPoint clientPoint) const;

    // Not owned; SetOwnedImages hands the button images it deletes with itself.
    void SetImages(CImage* normal, CImage* over, CImage* pressed);
    void SetOwnedImages(std::unique_ptr<CImage> normal, std::unique_ptr<CImage> over,
                        std::unique_ptr<CImage> pressed);

protected:
    int BackgroundColour() const override { return 15; }
    CImage* ImageForState() const;

    CImage* normal_ = nullptr;
    CImage* over_ = nullptr;
    CImage* pressedImage_ = nullptr;
    // Holds the images whose lifetime is tied to the button, with one slot for each of the three
    // states. The raw pointers above do not show whether an image is owned.
    std::array<std::unique_ptr<CImage>, 3> owned_;
};

class CButton : public CButtonBase {
public:
    CButton(int x, int y, int width, int height, const std::string& caption, int32_t id);
    CButton(int x, int y, int width, int height, int32_t id);
    void PaintClient(CGfxPage& page) override;
};

// Differs from CButton in how it paints; input and state come from the same base.
class CImageButton : public CButtonBase {
public:
    CImageButton(int x, int y, int width, int height, const std::string& caption, int32_t id);
    void PaintClient(CGfxPage& page) override;
};

class CCheckBox : public CControl {
public:
    CCheckBox(int x, int y, int width, int height, const std::string& caption, int32_t id);
    bool HandleEvent(const GuiEvent& event) override;
    void PaintClient(CGfxPage& page) override;
    // The check mark is the top bit of style_, so code that changes other style bits must preserve
    // it.
    virtual bool IsChecked() const { return (style_ & STYLE_CHECKED) != 0; }
    virtual void SetChecked(bool checked);
};

class CLabel : public CControl {
public:
    CLabel(int x, int y, int width, int height, const std::string& caption, uint32_t alignment, int32_t id);
    void PaintClient(CGfxPage& page) override;
};

class CScreen : public CControl {
public:
    CScreen(int x, int y, int width, int height, int32_t id);
    // Empty on purpose: it makes the class concrete while adding no drawing of its own to the
    // client area.
    void PaintClient(CGfxPage&) override {}
};

class CHottip : public CControl {
public:
    static constexpr int kDefaultDelay = 500;

    CHottip(int x, int y, int width, int height, const std::string& caption, int32_t id);
    ~CHottip() override;

    bool HandleEvent(const GuiEvent& event) override;
    bool OnEvent(const GuiNotification& notification) override;
    void Update(float seconds) override;
    void SetFont(CFont* font) override;
    void ReadLayout(const CXMLElement& element) override;
    void PaintClient(CGfxPage& page) override;

    virtual bool Activate(int /*unused*/) { return false; }
    virtual void Reposition();
    void AttachTo(CComponent* target, const std::string& text);
    void Detach();
    CComponent* GetTarget() const { return target_; }
    bool IsArmed() const { return armed_; }
    // Takes milliseconds, while Update receives seconds, so the two need converting before they
    // are compared: the default of 500 is 0.5 seconds.
    void SetDelay(int ms) { delay_ = ms; }

private:
    int32_t attachTo_ = 0;
    // A plain pointer that does not keep the target alive, so it must be cleared before the target
    // is destroyed.
    CComponent* target_ = nullptr;
    float elapsed_ = 0;
    int delay_ = kDefaultDelay;
    bool armed_ = false;
};

class CEdit : public CControl {
public:
    CEdit(int x, int y, int width, int height, uint32_t style, int32_t id);

    bool HandleEvent(const GuiEvent& event) override;
    void SetCaption(const std::string& caption) override;
    void Update(float seconds) override;
    void PaintClient(CGfxPage& page) override;

    // Only records the limit; text already in the field is not shortened.
    virtual void SetMaxLength(int length) { maxLength_ = length; }
    virtual bool GetCaretRect(GuiRect& rect) const;
    virtual bool GetSelectionRect(GuiRect& rect) const;
    virtual void UpdateCaret();
    virtual std::string GetSelectedText() const;
    // The selection runs between the anchor and the caret, in either direction. Anchor 5 with
    // caret 2 is a selection, anchor 3 with caret 3 is empty, and a negative anchor means none, so
    // code that needs a range must order the two ends first.
    virtual bool HasSelection() const { return anchor_ >= 0 && anchor_ != caret_; }
    virtual void SetSelection(int from, int to);

    int GetCaret() const { return caret_; }
    int GetAnchor() const { return anchor_; }
    int GetFirstVisible() const { return firstVisible_; }
    int GetCaretOffset() const { return caretOffset_; }
    int GetMaxLength() const { return maxLength_; }

private:
    bool OnKey(uint16_t key);
    bool OnChar(uint16_t character);
    // Applies the field's character rules; 0 when the character is refused.
    char Accept(unsigned char c, int position) const;
    void ReplaceSelection(const std::string& text);
    void EraseSelection();
    int CharWidth(char c) const;
    // The text as it is shown from `from` on (stars for a password).
    std::string Shown(int from) const;
    int WidthBetween(int from, int to) const;
    int IndexAt(int x) const;
    int TextX() const;

    bool mouseSelecting_ = false;
    int caretOffset_ = 0;
    int anchor_ = -1;
    // Starts at -1, which no real text length can equal, so it stays distinct from a limit of 0.
    int maxLength_ = -1;
    int firstVisible_ = 0;
    int caret_ = 0;
    float blink_ = 0;
};

class CSlider : public CControl {
public:
    CSlider(int x, int y, int width, int height, uint32_t style, int32_t id);

    bool HandleEvent(const GuiEvent& event) override;
    void PaintClient(CGfxPage& page) override;

    virtual void GetThumbRect(GuiRect& rect) const;
    virtual void SetValue(int value);
    virtual void SetThumbPos(int position);
    // Goes through the virtual SetValue, so a relative move obeys the same rules as an absolute
    // one: at value 10, Scroll(-3) calls SetValue(7).
    virtual void Scroll(int delta) { SetValue(value_ + delta); }
    virtual int GetValue() const { return value_; }
    virtual void SetRange(int range, int thumbLength);
    virtual void Resize(int width, int height);

    void SetImages(CImage* top, CImage* middle, CImage* bottom, CImage* track);
    int GetRange() const { return range_; }
    int GetThumbLength() const { return thumbLength_; }
    int GetThumbPos() const { return thumbPos_; }

private:
    // Vertical is the default, used when the bit is clear. The two helpers below pick their axis
    // through this test, which lets the slider logic work along one dimension.
    bool Horizontal() const { return (style_ & SS_HORIZONTAL) != 0; }
    int TrackLength() const { return Horizontal() ? width_ : height_; }
    // The event coordinate on the slider's own axis: for an event at x 40, y 7 it gives 40 when
    // horizontal and 7 when vertical.
    int Along(const GuiEvent& e) const { return Horizontal() ? e.x : e.y; }

    int thumbLength_ = 0;
    int range_ = 0;
    int thumbPos_ = 0;
    int value_ = 0;
    int dragOffset_ = 0;
    int pageStep_ = 1;
    CImage* thumbTop_ = nullptr;
    CImage* thumbMiddle_ = nullptr;
    CImage* thumbBottom_ = nullptr;
    CImage* track_ = nullptr;
};
