/*
 * Draws and drives the basic controls (buttons, check box, label, hot tip, edit field and slider)
 * on a shared base that supplies colours, font, frame and text layout. An event enters a control's
 * HandleEvent, which updates style bits and fields, tells listeners through NotifyAll and then
 * passes the event on to CComponent. Painting is separate: Paint fills the background and edge,
 * and PaintClient draws the content from the state the events left behind. A listener may close a
 * control while being notified, so the button, check box, edit field and slider test IsDead()
 * again before they go on to the base class. Colours, font and skin come from the desktop that is
 * current at construction; without a font, text is neither measured nor drawn.
 */
#include "gui/Widgets.h"

#include "graphics/ContextDescriptor.h"
#include "graphics/Font.h"
#include "graphics/GfxPage.h"
#include "graphics/Image.h"
#include "gui/Desktop.h"
#include "platform/Platform.h"
#include "util/DebugLog.h"
#include "util/XML.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr uint16_t kKeyBackspace = 14, kKeyEnter = 28, kKeyPadEnter = 156, kKeySpace = 57;
constexpr uint16_t kKeyX = 45, kKeyC = 46, kKeyV = 47;

bool IsKey(uint16_t key, uint16_t a, uint16_t b)
{
    return key == a || key == b;
}

}  // namespace

// ---------------------------------------------------------------- control

CControl::CControl(int32_t id) : CComponent(id)
{
    InitFromDesktop();
}

CControl::CControl(int x, int y, int width, int height, int32_t id) : CComponent(x, y, width, height, id)
{
    InitFromDesktop();
}

CControl::CControl(int x, int y, int width, int height, const std::string& caption, int32_t id)
    : CComponent(x, y, width, height, caption, id)
{
    InitFromDesktop();
}

// Shared by the three constructors. With no current desktop the members keep their declared
// defaults, but the client area is still computed. A subclass that changes edge_ in its own
// constructor has to call RecalcClientRect() again, as CLabel, CScreen, CHottip and CEdit do,
// because this call has already run with the old edge.
void CControl::InitFromDesktop()
{
    if (CGuiDesktop* desktop = CGuiDesktop::Current()) {
        colours_ = desktop->DefaultColours();
        font_ = desktop->GetDefaultFont();
        skin_ = desktop->DefaultSkin();
    }
    RecalcClientRect();
}

CImage* CControl::GetSkinPiece(int index) const
{
    return index >= 0 && index < kSkinPieces ? skin_[size_t(index)] : nullptr;
}

void CControl::SetSkinPiece(int index, CImage* image)
{
    if (index >= 0 && index < kSkinPieces) {
        skin_[size_t(index)] = image;
        // Frame thickness comes from the skin images, so a new piece can change how much room is
        // left for the client area. An index out of range is ignored.
        RecalcClientRect();
    }
}

// Pieces 0 to 7 are the raised or thin frame and 8 to 15 the sunken one, in the order DrawEdge
// unpacks them: top left, top, top right, left, right, bottom left, bottom, bottom right. With a
// frame style set, an image gives its own width. Without one, a plain frame counts 1 pixel when
// thin and 2 when sunken or raised.
int CControl::FrameWidth(int piece) const
{
    if (piece < 0 || piece > 16)
        return 0;
    if (skin_[size_t(piece)] && (edge_ & (EDGE_SUNKEN | EDGE_THIN | EDGE_RAISED)))
        return skin_[size_t(piece)]->GetWidth();
    // Top and bottom pieces (1, 6, 9, 14) stretch along the width and so take nothing from it;
    // piece 16 belongs to neither frame.
    if (piece == 1 || piece == 6 || piece == 9 || piece == 14 || piece == 16)
        return 0;
    if (edge_ & EDGE_THIN)
        return 1;
    return (edge_ & (EDGE_SUNKEN | EDGE_RAISED)) ? 2 : 0;
}

int CControl::FrameHeight(int piece) const
{
    if (piece < 0 || piece > 16)
        return 0;
    if (skin_[size_t(piece)] && (edge_ & (EDGE_SUNKEN | EDGE_THIN | EDGE_RAISED)))
        return skin_[size_t(piece)]->GetHeight();
    // The counterpart for heights: left and right pieces (3, 4, 11, 12) run along the height and
    // take nothing from it.
    if (piece == 3 || piece == 4 || piece == 11 || piece == 12 || piece == 16)
        return 0;
    if (edge_ & EDGE_THIN)
        return 1;
    return (edge_ & (EDGE_SUNKEN | EDGE_RAISED)) ? 2 : 0;
}

// The mask leaves the low 24 bits of the colour before the page converts it to its own pixel
// format.
uint32_t CControl::Native(CGfxPage& page, int colourIndex) const
{
    return page.ToNative(GetColour(colourIndex) & 0xFFFFFF);
}

// Draws the frame with skin images if one of pieces 0 to 7 is set, otherwise with lines in
// system-style colours. `rect` excludes its right and bottom edges, which is why the code
// subtracts 1 or an image size from them.
void CControl::DrawEdge(CGfxPage& page, uint32_t edge, const GuiRect& rect)
{
    bool skinned = false;
    for (int i = 0; i < 8; ++i)
        skinned = skinned || skin_[size_t(i)] != nullptr;
    const int left = rect.left, top = rect.top, right = rect.right, bottom = rect.bottom;
    if (skinned) {
        int base = -1;
        if (edge & (EDGE_THIN | EDGE_RAISED))
            base = 0;
        else if (edge & EDGE_SUNKEN)
            base = 8;
        // A skinned control without a frame style gets no frame at all, not the line-drawn one.
        // EDGE_THIN is tested first, so thin together with sunken uses the raised set.
        if (base < 0)
            return;
        CImage* const* set = &skin_[size_t(base)];
        auto w = [](CImage* image) { return image ? image->GetWidth() : 0; };
        auto h = [](CImage* image) { return image ? image->GetHeight() : 0; };
        CImage *tl = set[0], *t = set[1], *tr = set[2], *l = set[3], *r = set[4], *bl = set[5], *b = set[6],
               *br = set[7];
        // Edge tiles start after one corner and stop before the other, but the last may run under
        // the far corner. From 0 to 100 with 8-pixel corners and a 30-pixel tile, tiles start at
        // 8, 38 and 68, and the last one reaches into the corner at 92. Corners are drawn
        // afterwards to cover that. The size tests keep an empty image from looping forever.
        if (t && w(t) > 0)
            for (int x = left + w(tl); x < right - w(tr); x += w(t))
                t->PutImage(page, x, top, PUT_AUTO);
        if (b && w(b) > 0)
            for (int x = left + w(bl); x < right - w(br); x += w(b))
                b->PutImage(page, x, bottom - h(b), PUT_AUTO);
        if (l && h(l) > 0)
            for (int y = top + h(tl); y < bottom - h(bl); y += h(l))
                l->PutImage(page, left, y, PUT_AUTO);
        if (r && h(r) > 0)
            for (int y = top + h(tr); y < bottom - h(br); y += h(r))
                r->PutImage(page, right - w(r), y, PUT_AUTO);
        if (tl)
            tl->PutImage(page, left, top, PUT_AUTO);
        if (tr)
            tr->PutImage(page, right - w(tr), top, PUT_AUTO);
        if (bl)
            bl->PutImage(page, left, bottom - h(bl), PUT_AUTO);
        if (br)
            br->PutImage(page, right - w(br), bottom - h(br), PUT_AUTO);
        return;
    }
    const int r = right - 1, b = bottom - 1;
    const uint32_t c16 = Native(page, 16), c20 = Native(page, 20), c21 = Native(page, 21), c22 = Native(page, 22);
    // Draws two nested one-pixel rings. The top-left lines stop one pixel short of the far ends,
    // so the top-right and bottom-left corner pixels belong to the bottom-right colours.
    auto frame = [&](uint32_t outerTL, uint32_t innerTL, uint32_t outerBR, uint32_t innerBR) {
        page.Line(left, top, right - 2, top, outerTL);
        page.Line(left, top, left, bottom - 2, outerTL);
        page.Line(left + 1, top + 1, right - 3, top + 1, innerTL);
        page.Line(left + 1, top + 1, left + 1, bottom - 3, innerTL);
        page.Line(r, top, r, b, outerBR);
        page.Line(left, b, r, b, outerBR);
        page.Line(right - 2, top + 1, right - 2, bottom - 2, innerBR);
        page.Line(left + 1, bottom - 2, right - 2, bottom - 2, innerBR);
    };
    // Raised with thin is a single ring, raised alone the double one. Sunken hands the
    // bottom-right colours of the raised frame to the top-left side and the reverse, which turns
    // the light around. Other combinations draw no lines.
    if ((edge & EDGE_RAISED) && (edge & EDGE_THIN)) {
        page.Line(left, top, right - 2, top, c22);
        page.Line(left, top, left, bottom - 2, c22);
        page.Line(r, top + 1, r, b, c16);
        page.Line(left + 1, b, r, b, c16);
    } else if (edge & EDGE_RAISED) {
        frame(c20, c22, c21, c16);
    } else if ((edge & EDGE_SUNKEN) && !(edge & EDGE_THIN)) {
        frame(c16, c21, c22, c20);
    }
}

// Extends a line one character at a time until its width reaches `width`, then breaks at the last
// space, or inside the word if there is none. At 10 pixels a character and a width of 50, "ab
// cdefg" reaches 50 after "ab cd" and breaks at the space, giving "ab" and "cdefg". What remains
// is added without another width test, so the caller still has to fit each line. Empty text gives
// one empty line; a missing font gives none.
std::vector<std::string> CControl::WrapText(const std::string& text, int width) const
{
    std::vector<std::string> lines;
    if (!font_)
        return lines;
    size_t start = 0, i = 0;
    const size_t n = text.size();
    while (i < n) {
        // A backslash followed by the letter n, two characters in the text, forces a break at
        // whatever width has been reached. Both are skipped, so neither is drawn.
        if (text[i] == '\\' && i + 1 < n && text[i + 1] == 'n') {
            lines.push_back(text.substr(start, i - start));
            start = i + 2;
            i = start;
            continue;
        }
        // Requiring i > start means a line holds at least one character before it can be broken.
        // That keeps the loop moving even when a single character is wider than the box.
        if (i > start && font_->GetTextWidth(text.substr(start, i - start)) >= width) {
            size_t space = std::string::npos;
            if (text[i] != '\n')
                for (size_t k = i - 1; k > start; --k)
                    if (text[k] == ' ') {
                        space = k;
                        break;
                    }
            if (space != std::string::npos) {
                lines.push_back(text.substr(start, space - start));
                start = space + 1;
            } else {
                lines.push_back(text.substr(start, i - start));
                start = text[i] == '\n' ? i + 1 : i;
            }
            i = start;
            continue;
        }
        ++i;
    }
    lines.push_back(text.substr(start));
    return lines;
}

namespace {

// A text must lie inside the box its control gives it, and that box inside
// what the control shows; one that does not is reported once in the log (by
// the desktop the widgets belong to), so a walk through the screens finds
// every text that would be cut.
void CheckTextFits(const CGfxPage& page, const std::string& text, int x, int width, const GuiRect& rect)
{
    // The box is relative to the page origin while the clip area is absolute, so the origin is
    // added before they are compared. The text position needs no such shift, being relative like
    // the box.
    const int left = page.OriginX + rect.left, top = page.OriginY + rect.top;
    const int right = page.OriginX + rect.right, bottom = page.OriginY + rect.bottom;
    // The right and bottom clip values name the last visible pixel, the box edges the first one
    // outside, hence the + 1: a clip right of 639 admits a box ending at 640.
    const bool fits = x >= rect.left && x + width <= rect.right && left >= page.GetClipLeft() &&
                      right <= page.GetClipRight() + 1 && top >= page.GetClipTop() &&
                      bottom <= page.GetClipBottom() + 1;
    if (fits || text.empty())
        return;
    CGuiDesktop* desktop = CGuiDesktop::Current();
    if (desktop && desktop->FirstReportOfCutText(text))
        DebugLog("Text does not fit its control: \"%s\" x%d w%d rect %d,%d,%d,%d org %d,%d clip %d,%d,%d,%d", text.c_str(), x, width, rect.left, rect.top, rect.right, rect.bottom, page.OriginX, page.OriginY, page.GetClipLeft(), page.GetClipTop(), page.GetClipRight(), page.GetClipBottom());
}

}  // namespace

// The low two bits of `alignment` place text horizontally: 3 centres, 2 aligns right, anything
// else left. Bits 4 and 8 place it vertically: both centre it, 8 alone puts it at the bottom,
// otherwise it starts at the top. So 15 centres both ways, and 13 is left-aligned but vertically
// centred.
void CControl::DrawText(CGfxPage& page, const std::string& text, const GuiRect& rect, uint32_t alignment)
{
    if (!font_)
        return;
    auto horizontal = [&](int width) {
        switch (alignment & 3) {
        case 3: return rect.left + (rect.Width() - width) / 2;
        case 2: return rect.right - width;
        default: return rect.left;
        }
    };
    if (!(alignment & TA_WORDWRAP)) {
        // Too long for its box: cut, with an ellipsis inside the box.
        const std::string shown = font_->FitText(text, rect.Width());
        const int width = font_->GetTextWidth(shown);
        const int height = font_->GetHeight();
        int y = rect.top;
        if ((alignment & 12) == 12)
            y = rect.top + (rect.Height() - height) / 2;
        else if ((alignment & 12) == 8)
            y = rect.bottom - height;
        CheckTextFits(page, shown, horizontal(width), width, rect);
        font_->DrawText(page, horizontal(width), y, shown, PUT_AUTO);
        return;
    }
    std::vector<std::string> lines = WrapText(caption_, rect.Width());
    // Lines below the box are dropped; the last one kept says so.
    const size_t room = size_t(std::max(1, rect.Height() / kWrapLineHeight));
    if (lines.size() > room) {
        lines.resize(room);
        // The added dots can make the line too wide again, so it is fitted once more.
        lines.back() = font_->FitText(lines.back() + "...", rect.Width());
    }
    // Vertical alignment applies to the block of kept lines as a whole, so the height is taken
    // after the surplus lines are gone.
    const int total = int(lines.size()) * kWrapLineHeight;
    int y = rect.top;
    if ((alignment & 12) == 12)
        y = rect.top + (rect.Height() - total) / 2;
    else if ((alignment & 12) == 8)
        y = rect.bottom - total;
    for (const std::string& line : lines) {
        // A single word wider than the box.
        const std::string shown = font_->FitText(line, rect.Width());
        const int width = font_->GetTextWidth(shown);
        CheckTextFits(page, shown, horizontal(width), width, rect);
        font_->DrawText(page, horizontal(width), y, shown, PUT_AUTO);
        y += kWrapLineHeight;
    }
}

// Inverts every second pixel along the border, which makes the dots show on light and dark
// backgrounds alike and needs no colour. Drawing the same rectangle again on unchanged pixels
// would erase it.
void CControl::DrawFocusRect(CGfxPage& page, const GuiRect& rect)
{
    if (style_ & BS_NOFOCUSRECT)
        return;
    // Limits the inverted value to the bits of a pixel, such as 0xFFFF at depth 16. Depth 32 is
    // handled apart because shifting a 32-bit value by 32 is undefined.
    const uint32_t mask = page.GetDepth() >= 32 ? 0xFFFFFFFFu : ((1u << page.GetDepth()) - 1);
    auto invert = [&](int x, int y) { page.PutPixel(x, y, ~page.GetPixel(x, y) & mask); };
    for (int x = rect.left; x <= rect.right - 2; x += 2) {
        invert(x, rect.top);
        invert(x, rect.bottom - 1);
    }
    // The sides start two rows down and stop above the last row: a corner pixel inverted a second
    // time would go back to its old colour.
    for (int y = rect.top + 2; y <= rect.bottom - 2; y += 2) {
        invert(rect.left, y);
        invert(rect.right - 1, y);
    }
}

// Gives the top-left point for text of the given width inside the client area, using
// textAlignment_ with the same bits as DrawText. Text of width 40 centred in 100 starts at 30;
// centred or right-aligned text wider than the area gets a negative x.
GuiPoint CControl::TextPosition(int textWidth) const
{
    const int fontHeight = font_ ? font_->GetHeight() : 0;
    GuiPoint p{0, 0};
    if ((textAlignment_ & 3) == 3)
        p.x = (ClientWidth() - textWidth) / 2;
    else if ((textAlignment_ & 3) == 2)
        p.x = ClientWidth() - textWidth;
    if ((textAlignment_ & 12) == 12)
        p.y = (ClientHeight() - fontHeight) / 2;
    else if ((textAlignment_ & 12) == 8)
        p.y = ClientHeight() - fontHeight;
    return p;
}

void CControl::DrawClient(CGuiDesktop& desktop)
{
    if (CGfxPage* page = desktop.GetPage())
        PaintClient(*page);
}

// The fill covers the full control, frame included, so the edge has to be drawn after it. The
// background size is tested first because the tiling loops advance by it and would not end with 0.
void CControl::Paint(CGfxPage& page)
{
    if (!(edge_ & EDGE_TRANSPARENT)) {
        if (background_ && background_->GetWidth() > 0 && background_->GetHeight() > 0) {
            for (int y = 0; y < height_; y += background_->GetHeight())
                for (int x = 0; x < width_; x += background_->GetWidth())
                    background_->PutImage(page, x, y, PUT_AUTO);
        } else {
            page.FillBox(0, 0, width_ - 1, height_ - 1, Native(page, BackgroundColour()));
        }
    }
    DrawEdge(page, edge_, {0, 0, width_, height_});
}

void CControl::Draw(CGuiDesktop& desktop)
{
    if (CGfxPage* page = desktop.GetPage())
        Paint(*page);
}

// ---------------------------------------------------------------- buttons

CButtonBase::CButtonBase(int x, int y, int width, int height, const std::string& caption, int32_t id)
    : CControl(x, y, width, height, caption, id)
{
    className_ = "Button";
    flags_ |= CF_TABSTOP;
    textAlignment_ = 15;
}

CButtonBase::~CButtonBase() = default;

// The normal image sets the size of the button and switches off the background fill, so its
// transparent pixels show what lies beneath. Passing null for it leaves size and edge as they
// were. These pointers are only borrowed; SetOwnedImages is the way to hand the images over.
void CButtonBase::SetImages(CImage* normal, CImage* over, CImage* pressed)
{
    normal_ = normal;
    over_ = over;
    pressedImage_ = pressed;
    if (normal_) {
        edge_ |= EDGE_TRANSPARENT;
        CComponent::Resize(normal_->GetWidth(), normal_->GetHeight());
    }
}

void CButtonBase::SetOwnedImages(std::unique_ptr<CImage> normal, std::unique_ptr<CImage> over,
                                 std::unique_ptr<CImage> pressed)
{
    // Assigning owned_ frees the images of an earlier call, to which the plain pointers may still
    // refer. SetImages has to follow at once to replace them.
    owned_ = {std::move(normal), std::move(over), std::move(pressed)};
    SetImages(owned_[0].get(), owned_[1].get(), owned_[2].get());
}

// `p` is in client coordinates. A button with a normal image takes its shape from it: pixels in
// the colour key do not count as part of the button. Bounds are tested before the pixel is read.
bool CButtonBase::HitTest(GuiPoint p) const
{
    if (!normal_)
        return IsInClient(p);
    if (p.x < 0 || p.y < 0 || p.x >= normal_->GetWidth() || p.y >= normal_->GetHeight())
        return false;
    return normal_->GetPixel(p.x, p.y) != normal_->GetRawColorKey();
}

bool CButtonBase::IsInside(GuiPoint p) const
{
    // The cheap rectangle test comes first; only then is the point moved into client coordinates
    // for the per-pixel test.
    if (!CComponent::IsInside(p))
        return false;
    const GuiPoint origin = GetClientOrigin();
    return HitTest({p.x - origin.x, p.y - origin.y});
}

// A missing hover image falls back to the normal one. A missing pressed image comes back as null,
// for which the paint methods draw a sunken edge instead.
CImage* CButtonBase::ImageForState() const
{
    if (IsPressed())
        return pressedImage_;
    return IsMouseOver() && over_ ? over_ : normal_;
}

bool CButtonBase::HandleEvent(const GuiEvent& e)
{
    if (IsDead())
        return false;
    // Hidden buttons swallow input by reporting it as handled. Disabled ones do not: the cases
    // below skip their own work and the event goes on to the base class.
    if ((flags_ & CF_HIDDEN) && IsInputEvent(e.type))
        return true;
    bool handled = false;
    switch (e.type) {
    case GE_MOUSE_ENTER:
        // Entering with a mouse button already held does not make the button hot.
        if ((e.buttons & 7) == 0)
            style_ |= BS_HOT;
        else
            style_ &= ~BS_HOT;
        // BS_TRACKING outlives a cancelled press while the mouse button stays down. Dragging out
        // releases the button on screen, and dragging back in presses it again without a new
        // click.
        if ((style_ & BS_TRACKING) && IsEnabled() && !IsPressed()) {
            NotifyAll(GN_PRESSED);
            style_ |= BS_PRESSED | BS_HOT | BS_TRACKING;
        }
        break;
    case GE_MOUSE_LEAVE:
        // Only BS_PRESSED is cleared. Tracking and capture stay, so both re-entry and the final
        // release still arrive here.
        if (IsPressed()) {
            NotifyAll(GN_PRESS_CANCELLED);
            style_ &= ~BS_PRESSED;
        }
        break;
    case GE_LBUTTON_DOWN:
        if (IsEnabled() && !IsPressed()) {
            NotifyAll(GN_PRESSED);
            style_ |= BS_PRESSED | BS_TRACKING;
            // Tracking: the component base must not take the captured moves
            // for a fresh mouse entry.
            flags_ |= CF_DRAGGING;
            // With the capture, the release is delivered here even if it happens outside the
            // button; otherwise tracking would stay on.
            SetCapture(this);
        }
        break;
    case GE_LBUTTON_UP:
        flags_ &= ~CF_DRAGGING;
        if (IsEnabled()) {
            if (style_ & BS_TRACKING)
                ReleaseCapture();
            // A press released over the button is a click. If the mouse left earlier, the press
            // was already cancelled and cleared, so no second notification is sent. Listeners run
            // before the bits are cleared and still see the button as pressed.
            if (IsPressed())
                NotifyAll(IsMouseOver() ? GN_CLICKED : GN_PRESS_CANCELLED);
            style_ &= ~(BS_PRESSED | BS_TRACKING);
        }
        break;
    case GE_KEY_DOWN:
        if (IsEnabled()) {
            if (e.key == kKeySpace) {
                // Space presses on key down and clicks on key up, like the mouse, so repeated
                // key-down events must not announce the press again. Enter clicks at once and
                // leaves the pressed state alone.
                if (!IsPressed()) {
                    NotifyAll(GN_PRESSED);
                    style_ |= BS_PRESSED;
                }
                handled = true;
            } else if (e.key == kKeyEnter) {
                NotifyAll(GN_CLICKED);
                handled = true;
            }
        }
        break;
    case GE_KEY_UP:
        if (IsEnabled() && e.key == kKeySpace && IsPressed()) {
            NotifyAll(GN_CLICKED);
            style_ &= ~(BS_PRESSED | BS_TRACKING);
            handled = true;
        }
        break;
    default:
        break;
    }
    // A listener may have closed the button during a notification above, so the base class must
    // not process the event any more.
    if (IsDead())
        return true;
    // The base call stands first so that it sees the event even when the key was handled here; the
    // other order would skip it.
    return CComponent::HandleEvent(e) || handled;
}

CButton::CButton(int x, int y, int width, int height, const std::string& caption, int32_t id)
    : CButtonBase(x, y, width, height, caption, id)
{
}

CButton::CButton(int x, int y, int width, int height, int32_t id) : CButtonBase(x, y, width, height, "", id) {}

void CButton::PaintClient(CGfxPage& page)
{
    const GuiRect client = GetClientRect();
    CImage* image = ImageForState();
    if (image)
        image->PutImage(page, 0, 0, PUT_AUTO);
    else
        DrawEdge(page, IsPressed() ? EDGE_SUNKEN : EDGE_RAISED, client);
    GuiRect text = client;
    // The caption moves down and right with the press, as far as the button
    // leaves it room.
    if (IsPressed() && (!font_ || font_->GetTextWidth(caption_) < text.Width())) {
        text.left += 1;
        text.top += 1;
    }
    DrawText(page, caption_, text, textAlignment_);
    if (flags_ & CF_FOCUS)
        DrawFocusRect(page, {client.left + 4, client.top + 4, client.right - 4, client.bottom - 4});
}

CImageButton::CImageButton(int x, int y, int width, int height, const std::string& caption, int32_t id)
    : CButtonBase(x, y, width, height, caption, id)
{
}

void CImageButton::PaintClient(CGfxPage& page)
{
    GuiRect client = GetClientRect();
    CImage* image = ImageForState();
    if (image)
        image->PutImage(page, 0, 0, PUT_AUTO);
    else
        DrawEdge(page, IsPressed() ? EDGE_SUNKEN : EDGE_RAISED, client);
    // Leaves the upper part to the image and gives the caption the lower half: in a client area 64
    // pixels high, the text box starts at 32.
    client.top = client.Height() / 2;
    DrawText(page, caption_, client, textAlignment_ | TA_WORDWRAP);
}

// ---------------------------------------------------------------- check box

CCheckBox::CCheckBox(int x, int y, int width, int height, const std::string& caption, int32_t id)
    : CControl(x, y, width, height, caption, id)
{
    className_ = "CheckBox";
    flags_ |= CF_TABSTOP;
}

// Sets the mark without telling listeners; GN_CLICKED comes only from a mouse release in
// HandleEvent. Code can therefore load a stored value without causing a reaction.
void CCheckBox::SetChecked(bool checked)
{
    style_ = checked ? (style_ | STYLE_CHECKED) : (style_ & ~STYLE_CHECKED);
}

bool CCheckBox::HandleEvent(const GuiEvent& e)
{
    if (IsDead())
        return false;
    if ((flags_ & (CF_HIDDEN | CF_DISABLED)) && IsInputEvent(e.type))
        return true;
    switch (e.type) {
    case GE_MOUSE_LEAVE:
        // The check box takes no mouse capture, so leaving it ends the press for good, and coming
        // back with the button held does not resume it.
        if (style_ & CBS_PRESSED) {
            NotifyAll(GN_PRESS_CANCELLED);
            style_ &= ~CBS_PRESSED;
        }
        break;
    case GE_LBUTTON_DOWN:
        if (!(style_ & CBS_PRESSED)) {
            NotifyAll(GN_PRESSED);
            style_ |= CBS_PRESSED;
        }
        break;
    case GE_LBUTTON_UP:
        if (style_ & CBS_PRESSED) {
            // The mark is flipped before listeners are told, so both IsChecked() and the value
            // sent with the notification, 1 or 0, give the new state.
            style_ ^= STYLE_CHECKED;
            style_ &= ~CBS_PRESSED;
            NotifyAll(GN_CLICKED, IsChecked() ? 1 : 0);
        }
        break;
    default:
        break;
    }
    if (IsDead())
        return true;
    return CComponent::HandleEvent(e);
}

void CCheckBox::PaintClient(CGfxPage& page)
{
    const bool right = (style_ & CBS_RIGHTBOX) != 0;
    // The box is 16 pixels wide with a margin of 2, and the text below keeps clear of 20. In a
    // client area of 100 with the box on the right, it covers 82 to 97 and the text ends before
    // 80.
    const int x = right ? ClientWidth() - 18 : 2;
    const int y = (ClientHeight() - 16) / 2;
    page.FillBox(x, y, x + 15, y + 15, Native(page, 5));
    DrawEdge(page, EDGE_SUNKEN, {x, y, x + 16, y + 16});
    if (IsChecked()) {
        const uint32_t ink = Native(page, 8);
        page.Line(x, y, x + 15, y + 15, ink);
        page.Line(x, y + 15, x + 15, y, ink);
    }
    if (font_) {
        const GuiRect text = right ? GuiRect{0, 0, ClientWidth() - 20, ClientHeight()}
                                   : GuiRect{20, 0, ClientWidth(), ClientHeight()};
        DrawText(page, caption_, text, textAlignment_);
    }
}

// ---------------------------------------------------------------- label, screen

CLabel::CLabel(int x, int y, int width, int height, const std::string& caption, uint32_t alignment, int32_t id)
    : CControl(x, y, width, height, caption, id)
{
    className_ = "Label";
    edge_ = (edge_ & ~uint32_t(EDGE_SUNKEN | EDGE_RAISED)) | EDGE_TRANSPARENT;
    textAlignment_ = alignment;
    RecalcClientRect();
}

void CLabel::PaintClient(CGfxPage& page)
{
    DrawText(page, caption_, GetClientRect(), textAlignment_);
}

CScreen::CScreen(int x, int y, int width, int height, int32_t id) : CControl(x, y, width, height, id)
{
    className_ = "Screen";
    edge_ = EDGE_TRANSPARENT;
    RecalcClientRect();
}

// ---------------------------------------------------------------- hot tip

CHottip::CHottip(int x, int y, int width, int height, const std::string& caption, int32_t id)
    : CControl(x, y, width, height, caption, id)
{
    className_ = "Hottip";
    flags_ |= CF_HIDDEN;
    edge_ = EDGE_TRANSPARENT;
    RecalcClientRect();
}

CHottip::~CHottip()
{
    Detach();
}

// Removes this tip from the target's listeners, so that the target holds no pointer to a tip that
// is gone. The destructor and GE_REMOVED both end here, and a second call does nothing more
// because target_ is then null.
void CHottip::Detach()
{
    if (target_)
        target_->RemoveListener(this);
    target_ = nullptr;
    armed_ = false;
}

void CHottip::AttachTo(CComponent* target, const std::string& text)
{
    // The text is set before SetFont() below, which measures it to size the tip. A null target
    // just leaves the tip unattached.
    caption_ = text;
    if (target_)
        target_->RemoveListener(this);
    target_ = target;
    if (target_)
        target_->AddListener(this);
    SetFont(font_);
}

void CHottip::SetFont(CFont* font)
{
    font_ = font;
    if (!font_)
        return;
    GuiEvent size;
    size.type = GE_CLIENT_SIZE;
    size.x = font_->GetTextWidth(caption_) + 4;
    size.y = font_->GetHeight() + 4;
    // The size goes through the control's own event handling as a client size, so the frame is
    // accounted for there. Two pixels are left on each side: text 60 by 12 asks for 64 by 16.
    // Reposition() must follow, since it centres by the new width.
    HandleEvent(size);
    Reposition();
}

void CHottip::ReadLayout(const CXMLElement& element)
{
    CControl::ReadLayout(element);
    // Only the id is kept at this point. HandleEvent looks the component up when the tip is added
    // to the tree, and 0 means no target was named.
    attachTo_ = ParseLayoutNumber(element.GetAttribute("AttachTo"));
}

bool CHottip::HandleEvent(const GuiEvent& e)
{
    if (e.type == GE_ADDED && attachTo_ != 0 && !IsDead()) {
        if (CGuiDesktop* desktop = CGuiDesktop::Current())
            if (CComponent* target = desktop->FindById(attachTo_))
                AttachTo(target, caption_);
    } else if (e.type == GE_REMOVED) {
        // Leaving the tree: the target may go before this tip does.
        Detach();
    }
    return CControl::HandleEvent(e);
}

// Follows the target by its notifications and returns false even for those it acts on, so the tip
// does not claim them. Entering only starts the waiting time; Update() shows the tip later.
bool CHottip::OnEvent(const GuiNotification& n)
{
    if (!target_ || n.sender != target_)
        return false;
    switch (n.code) {
    case GN_MOUSE_ENTER:
        armed_ = true;
        elapsed_ = 0;
        break;
    case GN_MOUSE_LEAVE:
        Show(false);
        armed_ = false;
        break;
    case GN_MOVED:
        Reposition();
        break;
    case GN_CLOSED:
        Show(false);
        armed_ = false;
        // The target is closing, so the pointer is dropped here and not left for Update() to read.
        target_->RemoveListener(this);
        target_ = nullptr;
        break;
    default:
        break;
    }
    return false;
}

// Needs regular calls, as the delay is counted from the time passed in: 0.016 seconds adds 16 to
// elapsed_. While hidden and armed the tip waits for delay_; once it shows, it follows the target
// on each call.
void CHottip::Update(float seconds)
{
    if (!target_)
        return;
    if (target_->IsDead()) {
        Show(false);
        Detach();
        return;
    }
    if (!target_->IsVisible()) {
        // A target hidden under the mouse may send no leave notification, so the tip is disarmed
        // here and needs a fresh entry to appear again.
        if (armed_) {
            Show(false);
            armed_ = false;
        }
        return;
    }
    if (!armed_)
        return;
    if (flags_ & CF_HIDDEN) {
        elapsed_ += seconds * 1000.0f;
        if (elapsed_ >= float(delay_))
            Show(true);
    } else {
        Reposition();
    }
}

// Centres the tip above the target with a gap of 2 pixels, in the coordinates of the tip's parent.
// A target at x 100, 50 wide, puts a tip of width 80 at 100 + (50 - 80) / 2 = 85. The result is
// then held inside the desktop, and Move() is called only if the position changed.
void CHottip::Reposition()
{
    if (!target_)
        return;
    const GuiRect abs = target_->GetAbsoluteRect();
    GuiPoint p{abs.left, abs.top};
    if (parentComponent_)
        parentComponent_->ScreenToClient(p);
    int x = p.x + (target_->Width() - width_) / 2;
    int y = p.y - height_ - 2;
    const CGuiDesktop* desktop = CGuiDesktop::Current();
    const int dw = desktop ? desktop->Width() : 0, dh = desktop ? desktop->Height() : 0;
    x = std::max(x, 10);
    y = std::max(y, 10);
    if (x + width_ > dw - 10)
        x = dw - width_ - 10;
    if (y + height_ > dh - 30)
        y = dh - height_ - 20;
    if (x != x_ || y != y_)
        Move(x, y);
}

void CHottip::PaintClient(CGfxPage& page)
{
    const GuiRect client = GetClientRect();
    CContextDescriptor context(page);
    context.FillBlend(0, 0, client.Width(), client.Height(), 0xFFFFFF, 128);
    page.Box(0, 0, client.Width() - 1, client.Height() - 1, page.ToNative(0));
    DrawText(page, caption_, client, 15);
}

// ---------------------------------------------------------------- text field

namespace {
// Shared by the edit fields, so the caret keeps its rhythm when the focus goes from one field to
// another.
uint32_t g_blinkReset = 0;
}

CEdit::CEdit(int x, int y, int width, int height, uint32_t style, int32_t id) : CControl(x, y, width, height, id)
{
    className_ = "Edit";
    style_ = style;
    edge_ = EDGE_SUNKEN;
    flags_ |= CF_TABSTOP;
    textAlignment_ = 13;
    RecalcClientRect();
}

// Replaces the text from code: it is cut to maxLength_ (negative means no limit), scrolling and
// selection are reset, and no GN_EDIT_CHANGED is sent. UpdateCaret() is still needed, because the
// caret's x depends on the alignment of the new text.
void CEdit::SetCaption(const std::string& caption)
{
    caption_ = caption;
    if (maxLength_ >= 0 && int(caption_.size()) > maxLength_)
        caption_.resize(size_t(maxLength_));
    firstVisible_ = 0;
    caret_ = 0;
    caretOffset_ = 0;
    anchor_ = -1;
    UpdateCaret();
}

int CEdit::CharWidth(char c) const
{
    if (!font_)
        return 0;
    // A password field measures the star it shows, not the real character, so caret and selection
    // line up with what is drawn.
    const char text[2] = {(style_ & ES_PASSWORD) ? '*' : c, 0};
    return font_->GetTextWidth(text);
}

std::string CEdit::Shown(int from) const
{
    const size_t start = std::min(size_t(std::max(from, 0)), caption_.size());
    if (style_ & ES_PASSWORD)
        return std::string(caption_.size() - start, '*');
    return caption_.substr(start);
}

// Sums the characters from `from` up to but not including `to`, each with the font spacing after
// it. PaintClient advances in the same way, and the two must stay alike or the caret drifts away
// from the text.
int CEdit::WidthBetween(int from, int to) const
{
    int width = 0;
    const int spacing = font_ ? font_->GetSpacing() : 0;
    for (int i = std::max(from, 0); i < to && i < int(caption_.size()); ++i)
        width += CharWidth(caption_[size_t(i)]) + spacing;
    return width;
}

// The left end of the visible text. For centred or right-aligned fields it moves with the text and
// with firstVisible_, so it cannot be kept across edits.
int CEdit::TextX() const
{
    const int width = font_ ? font_->GetTextWidth(Shown(firstVisible_)) : 0;
    return TextPosition(width).x;
}

// Has to run after each change of the text or caret: it clamps caret_, scrolls it into view and
// computes its x. Scrolling goes in steps of 3 characters until the caret lies in the first three
// quarters of the width. With width 100, 10-pixel characters without spacing and the caret at 12,
// firstVisible_ goes from 0 (offset 120) to 3 (90) to 6 (60), which is below 75.
void CEdit::UpdateCaret()
{
    caret_ = std::clamp(caret_, 0, int(caption_.size()));
    while (caret_ < firstVisible_)
        firstVisible_ = std::max(0, firstVisible_ - 3);
    caretOffset_ = WidthBetween(firstVisible_, caret_);
    while (caretOffset_ >= width_ * 3 / 4 && firstVisible_ < caret_) {
        firstVisible_ = std::min(firstVisible_ + 3, caret_);
        caretOffset_ = WidthBetween(firstVisible_, caret_);
    }
    // Added last, because TextX() depends on the firstVisible_ just settled, and the loops above
    // compare the offset without it.
    caretOffset_ += TextX();
}

// Turns a client x into a caret position, choosing the nearer side of the character hit. For one
// starting at 10 and 8 wide, x 13 gives the position before it and x 14 the one after. Past the
// text it returns the length; at 0 or less it returns 0 whatever the scrolling, so dragging out to
// the left goes to the start.
int CEdit::IndexAt(int x) const
{
    if (x <= 0)
        return 0;
    int pos = TextX();
    const int spacing = font_ ? font_->GetSpacing() : 0;
    for (int i = firstVisible_; i < int(caption_.size()); ++i) {
        const int w = CharWidth(caption_[size_t(i)]);
        if (x < pos + w)
            return (x - pos) * 2 >= w ? i + 1 : i;
        pos += w + spacing;
    }
    return int(caption_.size());
}

std::string CEdit::GetSelectedText() const
{
    // A password field gives an empty string even when characters are selected.
    if (!HasSelection() || (style_ & ES_PASSWORD))
        return "";
    const int from = std::min(anchor_, caret_), to = std::max(anchor_, caret_);
    return caption_.substr(size_t(from), size_t(to - from));
}

// `from` may lie after `to`; the caret goes to `to`. Code that needs the range in order takes the
// minimum and maximum of anchor_ and caret_.
void CEdit::SetSelection(int from, int to)
{
    const int length = int(caption_.size());
    anchor_ = std::clamp(from, 0, length);
    caret_ = std::clamp(to, 0, length);
    UpdateCaret();
}

// Leaves the caret where the removed text began. It neither updates the caret's x nor notifies, so
// callers do both once their edit is complete.
void CEdit::EraseSelection()
{
    if (!HasSelection())
        return;
    const int from = std::min(anchor_, caret_), to = std::max(anchor_, caret_);
    caption_.erase(size_t(from), size_t(to - from));
    caret_ = from;
    anchor_ = -1;
}

void CEdit::ReplaceSelection(const std::string& text)
{
    EraseSelection();
    // The anchor may be set without any text being selected, in which case EraseSelection()
    // returns early and leaves it. Kept, it would select the inserted text as soon as the caret
    // moves.
    anchor_ = -1;
    caption_.insert(size_t(caret_), text);
    caret_ += int(text.size());
}

// Returns the character as it should be stored, or 0 to refuse it. `position` is where it would
// land; a digits field takes a minus sign only at 0, and not at all with ES_NOMINUS. The parameter
// is unsigned because the <cctype> functions are undefined for negative values.
char CEdit::Accept(unsigned char c, int position) const
{
    if (c < 32)
        return 0;
    if (style_ & ES_DIGITS) {
        const bool minus = c == '-' && position == 0 && !(style_ & ES_NOMINUS);
        if (!std::isdigit(c) && !minus)
            return 0;
    }
    if (style_ & ES_UPPER)
        return char(std::toupper(c));
    if (style_ & ES_LOWER)
        return char(std::tolower(c));
    return char(c);
}

bool CEdit::OnChar(uint16_t code)
{
    if (code < 32)
        return false;
    // Typing replaces the selection, so the character will land at its lower end, and that is the
    // position the minus rule has to judge.
    const int position = HasSelection() ? std::min(anchor_, caret_) : caret_;
    const char c = Accept(static_cast<unsigned char>(code & 0xFF), position);
    // A refused character still counts as handled, so it does not travel on as a command for some
    // other control.
    if (!c)
        return true;
    // A full field accepts a character only if it replaces a selection, which cannot make the text
    // longer.
    if (maxLength_ >= 0 && int(caption_.size()) >= maxLength_ && !HasSelection())
        return true;
    ReplaceSelection(std::string(1, c));
    UpdateCaret();
    NotifyAll(GN_EDIT_CHANGED);
    return true;
}

bool CEdit::OnKey(uint16_t key)
{
    CInputManager* input = CGuiDesktop::Current() ? &CGuiDesktop::Current()->Input() : nullptr;
    const bool shift = input && input->ShiftDown();
    const bool control = input && input->ControlDown();
    const int length = int(caption_.size());
    if (control && (key == kKeyX || key == kKeyC || key == kKeyV)) {
        if (key == kKeyX && HasSelection()) {
            // The copy must come before the erase, which removes the text GetSelectedText() reads.
            platform::System().SetClipboardText(GetSelectedText());
            EraseSelection();
            UpdateCaret();
            NotifyAll(GN_EDIT_CHANGED);
        } else if (key == kKeyC && HasSelection()) {
            platform::System().SetClipboardText(GetSelectedText());
        } else if (key == kKeyV) {
            const std::string clip = platform::System().GetClipboardText();
            // Pasted text obeys the same rules as typed text.
            std::string text;
            int position = HasSelection() ? std::min(anchor_, caret_) : caret_;
            for (unsigned char c : clip)
                if (char accepted = Accept(c, position)) {
                    text.push_back(accepted);
                    // Counts accepted characters only, so each is judged by its final place:
                    // pasting "-5-3" at the start of a digits field that allows minus gives "-53".
                    ++position;
                }
            if (!text.empty()) {
                // The text that remains once the selection is gone, which decides how much can be
                // pasted. With a limit of 10, a length of 8 and 3 characters selected, 5 are kept
                // and 5 of the pasted ones fit.
                const int kept = length - (HasSelection() ? std::abs(anchor_ - caret_) : 0);
                if (maxLength_ >= 0)
                    text.resize(size_t(std::clamp(maxLength_ - kept, 0, int(text.size()))));
                ReplaceSelection(text);
                caret_ = std::min(caret_, int(caption_.size()));
                UpdateCaret();
                NotifyAll(GN_EDIT_CHANGED);
            }
        }
        return true;
    }
    // Each of these keys is accepted under two codes.
    const bool home = IsKey(key, 199, 71), left = IsKey(key, 203, 75), right = IsKey(key, 205, 77),
               end = IsKey(key, 207, 79);
    if (home || left || right || end) {
        // If the caret is already at the end the key points to, nothing changes, a selection
        // included, yet the key counts as handled.
        const bool canMove = (home || left) ? caret_ > 0 : caret_ < length;
        if (canMove) {
            if (shift) {
                // The first shifted move pins the anchor where the caret stands; later ones keep
                // it and let the selection grow or shrink around it.
                if (anchor_ < 0 && length > 0)
                    anchor_ = caret_;
                if (home) {
                    caret_ = 0;
                    firstVisible_ = 0;
                } else if (end) {
                    caret_ = length;
                } else {
                    caret_ += left ? -1 : 1;
                }
            } else if (HasSelection()) {
                // Without shift, a move key pressed on a selection only removes it; the caret
                // stays where it is until the next press.
                anchor_ = -1;
            } else {
                anchor_ = -1;
                if (home)
                    caret_ = 0;
                else if (end)
                    caret_ = length;
                else
                    caret_ += left ? -1 : 1;
            }
            UpdateCaret();
        }
        return true;
    }
    if (IsKey(key, 211, 83)) {
        if (HasSelection()) {
            EraseSelection();
            UpdateCaret();
            NotifyAll(GN_EDIT_CHANGED);
            return true;
        }
        // Nothing to delete after the caret, so the key is left for others. Backspace below
        // differs: it is consumed even at the start of the text.
        if (caret_ >= length)
            return false;
        caption_.erase(size_t(caret_), 1);
        anchor_ = -1;
        UpdateCaret();
        NotifyAll(GN_EDIT_CHANGED);
        return true;
    }
    if (key == kKeyBackspace) {
        if (HasSelection()) {
            EraseSelection();
            UpdateCaret();
            NotifyAll(GN_EDIT_CHANGED);
        } else if (caret_ > 0) {
            caption_.erase(size_t(caret_ - 1), 1);
            --caret_;
            anchor_ = -1;
            UpdateCaret();
            NotifyAll(GN_EDIT_CHANGED);
        }
        return true;
    }
    if (IsKey(key, kKeyEnter, kKeyPadEnter)) {
        // Enter is taken only by fields that ask for it. Otherwise it is reported as unhandled, so
        // it remains available beyond the field.
        if (style_ & ES_ENTERNOTIFY) {
            NotifyAll(GN_EDIT_ENTER);
            return true;
        }
        return false;
    }
    return false;
}

bool CEdit::HandleEvent(const GuiEvent& e)
{
    if (IsDead())
        return false;
    if ((flags_ & CF_HIDDEN) && IsInputEvent(e.type))
        return true;
    bool handled = false;
    if (IsEnabled()) {
        switch (e.type) {
        case GE_LBUTTON_DOWN:
            // The press only drops the old selection. The anchor is set by the first move with the
            // button held, at the position found there, and the capture keeps those moves coming
            // when the mouse leaves the field.
            anchor_ = -1;
            SetCapture(this);
            mouseSelecting_ = true;
            break;
        case GE_LBUTTON_UP:
            ReleaseCapture();
            mouseSelecting_ = false;
            if (!HasSelection())
                anchor_ = -1;
            break;
        case GE_MOUSE_MOVE:
            if (e.buttons & 1) {
                caret_ = IndexAt(e.x);
                if (mouseSelecting_ && !caption_.empty() && anchor_ < 0)
                    anchor_ = caret_;
                UpdateCaret();
            }
            break;
        case GE_KEY_DOWN:
            handled = OnKey(e.key);
            break;
        case GE_CHAR:
            handled = OnChar(e.key);
            break;
        default:
            break;
        }
    }
    if (IsDead())
        return true;
    return CComponent::HandleEvent(e) || handled;
}

void CEdit::Update(float seconds)
{
    // Runs from 0 to 1 second and wraps. GetCaretRect() reads it and reports the caret in the
    // first half; PaintClient blinks by the tick count instead.
    blink_ += seconds;
    while (blink_ >= 1.0f)
        blink_ -= 1.0f;
}

bool CEdit::GetCaretRect(GuiRect& rect) const
{
    if (blink_ > 0.5f)
        return false;
    const int fh = font_ ? font_->GetHeight() : 0;
    rect = {caretOffset_, (ClientHeight() - fh) / 2, caretOffset_ + 2, (ClientHeight() + fh) / 2};
    return true;
}

bool CEdit::GetSelectionRect(GuiRect& rect) const
{
    if (!HasSelection())
        return false;
    // The part scrolled off to the left is cut away. With characters 2 to 7 selected and 4 the
    // first visible, the rectangle covers 4 to 7 and starts at TextX(). A selection wholly to the
    // left gives false.
    const int from = std::max(std::min(anchor_, caret_), firstVisible_);
    const int to = std::max(anchor_, caret_);
    if (to <= firstVisible_)
        return false;
    const int x = TextX();
    const int fh = font_ ? font_->GetHeight() : 0;
    const int top = (ClientHeight() - fh) / 2;
    rect = {x + WidthBetween(firstVisible_, from), top, x + WidthBetween(firstVisible_, to), top + fh};
    return true;
}

void CEdit::PaintClient(CGfxPage& page)
{
    GuiRect selection;
    // Filled before the text so the characters appear on top of it, which is also why they are
    // drawn with PUT_TRANSPARENT.
    if (GetSelectionRect(selection))
        page.FillBox(selection.left, selection.top, selection.right - 1, selection.bottom - 1, Native(page, 13));
    if (!font_)
        return;
    const GuiPoint origin = TextPosition(font_->GetTextWidth(Shown(firstVisible_)));
    int x = origin.x;
    const int spacing = font_->GetSpacing();
    for (size_t i = size_t(firstVisible_); i < caption_.size(); ++i) {
        const char text[2] = {(style_ & ES_PASSWORD) ? '*' : caption_[i], 0};
        font_->DrawText(page, x, origin.y, text, PUT_TRANSPARENT);
        x += CharWidth(caption_[i]) + spacing;
        if (x > ClientWidth())
            break;
    }
    if ((flags_ & CF_FOCUS) && IsEnabled()) {
        const uint32_t now = platform::GetTickCount();
        // One cycle lasts 600 ms with the caret drawn in its second half: after a reset at 1000 it
        // appears from 1300 and the cycle restarts at 1600. Unsigned subtraction keeps this right
        // when the tick count wraps.
        if (now - g_blinkReset >= 600)
            g_blinkReset = now;
        if (now - g_blinkReset >= 300) {
            const int fh = font_->GetHeight();
            page.FillBox(caretOffset_, (ClientHeight() - fh) / 2, caretOffset_ + 1, (ClientHeight() + fh) / 2,
                         Native(page, 8));
        }
    }
}

// ---------------------------------------------------------------- slider

CSlider::CSlider(int x, int y, int width, int height, uint32_t style, int32_t id)
    : CControl(x, y, width, height, id)
{
    className_ = "Slider";
    style_ = style;
    flags_ |= CF_TABSTOP;
    thumbLength_ = height;
    range_ = height;
    // A step in pixels of thumb travel, not in units of the value. It is at least 1, so that a
    // click beside the thumb moves it even on a very low slider.
    pageStep_ = std::max(1, height / 10);
}

void CSlider::SetImages(CImage* top, CImage* middle, CImage* bottom, CImage* track)
{
    thumbTop_ = top;
    thumbMiddle_ = middle;
    thumbBottom_ = bottom;
    track_ = track;
}

void CSlider::GetThumbRect(GuiRect& rect) const
{
    // With a range of 0 there is nothing to scroll, and the thumb fills the client area.
    if (range_ == 0) {
        rect = GetClientRect();
        return;
    }
    if (Horizontal())
        rect = {thumbPos_, 0, thumbPos_ + thumbLength_, height_};
    else
        rect = {0, thumbPos_, width_, thumbPos_ + thumbLength_};
}

// A thumb length of 0 asks for the default of 20 pixels. The current value is clamped into the new
// range without notifying listeners, so whoever calls this must read the value again if it
// matters.
void CSlider::SetRange(int range, int thumbLength)
{
    range_ = std::max(range, 0);
    thumbLength_ = range_ == 0 ? 0 : (thumbLength != 0 ? thumbLength : 20);
    value_ = std::clamp(value_, 0, range_);
    const int free = TrackLength() - thumbLength_;
    // The thumb travels only over the track left free by its own length: with a track of 200, a
    // thumb of 20 and a range of 90, the value 45 puts it at 180 * 45 / 90 = 90. The product is
    // taken in 64 bits so that a large range cannot overflow it.
    thumbPos_ = range_ == 0 || free <= 0 ? 0 : int(int64_t(free) * value_ / range_);
}

void CSlider::SetValue(int value)
{
    value = std::clamp(value, 0, range_);
    const int free = TrackLength() - thumbLength_;
    thumbPos_ = range_ == 0 || free <= 0 ? 0 : int(int64_t(free) * value / range_);
    // Listeners hear only of real changes, so a listener that sets the same value again does not
    // start an endless exchange. The thumb is placed in either case.
    if (value != value_) {
        value_ = value;
        NotifyAll(GN_SLIDER_CHANGED, value_);
    }
}

// The reverse of SetValue: the position is given and the value follows, rounded down. With 180
// pixels free and a range of 90, position 91 gives 45. The exact position is kept, not one derived
// from the value, so the thumb stays under the mouse during a drag.
void CSlider::SetThumbPos(int position)
{
    const int free = std::max(0, TrackLength() - thumbLength_);
    position = std::clamp(position, 0, free);
    thumbPos_ = position;
    // A thumb that fills the track cannot move, so there is nothing to divide.
    const int value = free == 0 ? 0 : int(int64_t(range_) * position / free);
    if (value != value_) {
        value_ = value;
        NotifyAll(GN_SLIDER_CHANGED, value_);
    }
}

void CSlider::Resize(int width, int height)
{
    CComponent::Resize(width, height);
    // The value stays and the thumb is placed anew for the changed track, without a notification.
    const int free = TrackLength() - thumbLength_;
    thumbPos_ = range_ == 0 || free <= 0 ? 0 : int(int64_t(free) * value_ / range_);
}

bool CSlider::HandleEvent(const GuiEvent& e)
{
    if (IsDead())
        return false;
    if ((flags_ & (CF_HIDDEN | CF_DISABLED)) && IsInputEvent(e.type))
        return true;
    bool handled = false;
    const bool dragging = (style_ & SS_DRAGGING) != 0;
    switch (e.type) {
    case GE_MOUSE_MOVE:
        if ((e.buttons & 1) && dragging) {
            // Subtracting the offset kept at the press holds the thumb by the point that was
            // grabbed. Grabbed at 46 with the thumb at 40, the offset is 6, and moving to 60
            // places the thumb at 54, not under the pointer with its edge.
            SetThumbPos(Along(e) - dragOffset_);
            handled = true;
        }
        break;
    case GE_WHEEL:
        if (IsMouseOver()) {
            Scroll(e.value * 3);
            handled = true;
        }
        break;
    case GE_LBUTTON_DOWN:
        if (IsMouseOver() && !dragging) {
            GuiRect thumb;
            GetThumbRect(thumb);
            const int along = Along(e);
            const bool onThumb = e.x >= thumb.left && e.x < thumb.right && e.y >= thumb.top && e.y < thumb.bottom;
            if (onThumb) {
                // The capture lets a drag go on outside the slider and makes sure its release
                // arrives here.
                SetCapture(this);
                style_ |= SS_DRAGGING;
                dragOffset_ = along - thumbPos_;
            } else {
                // A press beside the thumb moves it one page step towards the pointer and starts
                // no drag; SetThumbPos() stops it at the ends.
                SetThumbPos(along < thumbPos_ ? thumbPos_ - pageStep_ : thumbPos_ + pageStep_);
            }
            handled = true;
        }
        break;
    case GE_LBUTTON_UP:
        if (dragging) {
            // Sent while SS_DRAGGING is still set, so a listener that checks the style sees the
            // drag as not yet over.
            Notify(GN_SLIDER_DRAG_END);
            style_ &= ~SS_DRAGGING;
            ReleaseCapture();
            handled = true;
        }
        break;
    default:
        break;
    }
    if (IsDead())
        return true;
    return CComponent::HandleEvent(e) || handled;
}

void CSlider::PaintClient(CGfxPage& page)
{
    const bool horizontal = Horizontal();
    if (track_ && track_->GetWidth() > 0 && track_->GetHeight() > 0) {
        if (horizontal)
            for (int x = 0; x < width_; x += track_->GetWidth())
                track_->PutImage(page, x, 0, PUT_AUTO);
        else
            for (int y = 0; y < height_; y += track_->GetHeight())
                track_->PutImage(page, 0, y, PUT_AUTO);
    }
    GuiRect thumb;
    GetThumbRect(thumb);
    // The image thumb needs its three parts; if one is missing, the whole thumb is drawn as a
    // raised edge.
    if (!thumbTop_ || !thumbMiddle_ || !thumbBottom_) {
        DrawEdge(page, EDGE_RAISED, thumb);
        return;
    }
    if (horizontal) {
        thumbTop_->PutImage(page, thumb.left, thumb.top, PUT_AUTO);
        // The end cap is placed from the far end. Middle tiles may run under it, so it is drawn
        // last to cover the surplus, as the frame corners are in DrawEdge.
        const int end = thumb.right - thumbBottom_->GetWidth();
        if (thumbMiddle_->GetWidth() > 0)
            for (int x = thumb.left + thumbTop_->GetWidth(); x < end; x += thumbMiddle_->GetWidth())
                thumbMiddle_->PutImage(page, x, thumb.top, PUT_AUTO);
        thumbBottom_->PutImage(page, end, thumb.top, PUT_AUTO);
    } else {
        thumbTop_->PutImage(page, thumb.left, thumb.top, PUT_AUTO);
        const int end = thumb.bottom - thumbBottom_->GetHeight();
        if (thumbMiddle_->GetHeight() > 0)
            for (int y = thumb.top + thumbTop_->GetHeight(); y < end; y += thumbMiddle_->GetHeight())
                thumbMiddle_->PutImage(page, thumb.left, y, PUT_AUTO);
        thumbBottom_->PutImage(page, thumb.left, end, PUT_AUTO);
    }
}
