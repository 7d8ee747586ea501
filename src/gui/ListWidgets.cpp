/*
 * Builds a scroll bar, a list box, a combo box and a list with columns out of smaller controls
 * that report back through listener notifications. Both lists keep the index of their first
 * visible entry; a scroll bar button or the slider moves the bar, the bar notifies its list, and
 * the list updates that index, which painting and hit tests then read. Adding, clearing and
 * resizing end in Layout(), which recomputes the page and the scroll range. Mouse presses are
 * derived from move events and shared by both lists, as is key navigation. The combo box lends its
 * list to the desktop while open and takes it back on closing, so the owner changes with its
 * state.
 */
#include "gui/ListWidgets.h"

#include "graphics/ContextDescriptor.h"
#include "graphics/Font.h"
#include "graphics/GfxPage.h"
#include "gui/Desktop.h"
#include "platform/Platform.h"

#include <algorithm>

namespace {

constexpr uint32_t kHoverColour = 0x3030A0;
constexpr int kHoverAlpha = 128;

// The navigation keys each arrive under one of two codes, so every test takes a pair.
bool KeyIs(uint16_t key, uint16_t a, uint16_t b)
{
    return key == a || key == b;
}

// Where a navigation key takes a list's selection, the same in both lists:
// Home and End, Up and Down by `step` items (a row of the list box's
// columns), Page Up and Page Down by `pageStep`. False for any other key and
// for an empty list; `target` stays -1 when the selection is to stay.
bool NavigationTarget(uint16_t key, int selected, int count, int step, int pageStep, int& target)
{
    // With 20 items in 3 columns, 4 rows to a page and item 7 selected, Down gives 10, Up gives 4,
    // Page Down 19 and Page Up 0, since 7 - 12 is clamped.
    target = -1;
    if (count == 0)
        return false;
    const int last = count - 1;
    if (KeyIs(key, 199, 71)) {
        if (selected != 0)
            target = 0;
    } else if (KeyIs(key, 200, 72)) {
        // With no selection (-1) Up and Down leave target at -1, while Home, End and the page keys
        // still pick an item.
        if (selected > 0)
            target = std::max(0, selected - step);
    } else if (KeyIs(key, 201, 73)) {
        target = std::max(0, selected - pageStep);
    } else if (KeyIs(key, 207, 79)) {
        if (selected != last)
            target = last;
    } else if (KeyIs(key, 208, 80)) {
        if (selected >= 0 && selected < last)
            target = std::min(last, selected + step);
    } else if (KeyIs(key, 209, 81)) {
        const int next = selected + pageStep;
        target = next < count ? next : last;
    } else {
        return false;
    }
    return true;
}

// Without a current desktop the result is null, so a control built that early is given null
// images.
CImage* WidgetPiece(int index)
{
    CGuiDesktop* desktop = CGuiDesktop::Current();
    return desktop ? desktop->GetWidgetPiece(index) : nullptr;
}

CImage* WidgetStrip(int index)
{
    CGuiDesktop* desktop = CGuiDesktop::Current();
    return desktop ? desktop->GetWidgetStrip(index) : nullptr;
}

void FillHover(CGfxPage& page, const GuiRect& rect)
{
    CContextDescriptor context(page);
    context.FillBlend(rect.left, rect.top, rect.Width(), rect.Height(), kHoverColour, kHoverAlpha);
}

}  // namespace

// ---------------------------------------------------------------- scroll bar

CScrollbar::CScrollbar(int x, int y, int width, int height, uint32_t style, int32_t id)
    : CControl(x, y, width, height, id)
{
    className_ = "Scrollbar";
    style_ = style;
    // Pieces 0 to 5 serve a vertical bar and 6 to 11 a horizontal one: three images for the first
    // button, then three for the second.
    const int pieces = Horizontal() ? 6 : 0;
    first_ = Add(std::make_unique<CButton>(0, 0, kButtonSize, kButtonSize, -16));
    second_ = Add(std::make_unique<CButton>(0, 0, kButtonSize, kButtonSize, -14));
    slider_ = Add(std::make_unique<CSlider>(0, 0, kButtonSize, kButtonSize, Horizontal() ? uint32_t(SS_HORIZONTAL) : 0u, -15));
    // The parts give up their tab stop so that tabbing does not halt at each of them. The bar must
    // listen to all three, because OnEvent() turns their notifications into scrolling.
    for (CControl* part : {static_cast<CControl*>(first_), static_cast<CControl*>(second_),
                           static_cast<CControl*>(slider_)}) {
        part->SetFlags(0, CF_TABSTOP);
        part->AddListener(this);
    }
    slider_->SetEdge(EDGE_TRANSPARENT, 0xFFFFFFFFu);
    first_->SetStyle(BS_NOFOCUSRECT, BS_NOFOCUSRECT);
    second_->SetStyle(BS_NOFOCUSRECT, BS_NOFOCUSRECT);
    first_->SetImages(WidgetPiece(pieces), WidgetPiece(pieces + 1), WidgetPiece(pieces + 2));
    second_->SetImages(WidgetPiece(pieces + 3), WidgetPiece(pieces + 4), WidgetPiece(pieces + 5));
    slider_->SetImages(WidgetStrip(1), WidgetStrip(2), WidgetStrip(3), WidgetStrip(Horizontal() ? 5 : 4));
    LayoutParts();
    slider_->SetRange(maximum_ - minimum_, 0);
}

// Puts a button at each end and gives the slider what is left. Must run after each size change,
// since the parts do not follow the bar by themselves.
void CScrollbar::LayoutParts()
{
    const int w = width_, h = height_;
    // The buttons shrink along with a bar smaller than kButtonSize. The lists hide their bar by
    // giving it width 0; e is then 0 and no button sticks out.
    const int e = std::max(0, std::min({kButtonSize, w, h}));
    if (Horizontal()) {
        first_->Move(0, 0);
        // The base version is named explicitly, which bypasses any Resize of the button's own; the
        // slider is resized through its own type.
        first_->CComponent::Resize(e, h);
        second_->Move(w - e, 0);
        second_->CComponent::Resize(e, h);
        slider_->Move(e, 0);
        slider_->Resize(std::max(0, w - 2 * e), h);
    } else {
        first_->Move(0, 0);
        first_->CComponent::Resize(w, e);
        second_->Move(0, h - e);
        second_->CComponent::Resize(w, e);
        slider_->Move(0, e);
        slider_->Resize(w, std::max(0, h - 2 * e));
    }
}

// CComponent::Resize is not virtual, so a resize through a CComponent pointer would change the bar
// but not lay out its parts.
void CScrollbar::Resize(int width, int height)
{
    CComponent::Resize(width, height);
    LayoutParts();
}

void CScrollbar::SetRange(int minimum, int maximum, int page)
{
    minimum_ = minimum;
    // A maximum below the minimum collapses to the minimum. This keeps the bounds ordered, which
    // std::clamp in SetPos() requires.
    maximum_ = std::max(minimum, maximum);
    slider_->SetRange(maximum_ - minimum_ - page, 0);
}

void CScrollbar::SetPos(int position)
{
    // The slider counts from 0 and the bar from minimum_, so the offset is removed here and added
    // back in GetPos(). With a range of 5 to 20, position 30 is clamped to 20 and stored as 15.
    slider_->SetValue(std::clamp(position, minimum_, maximum_) - minimum_);
}

int CScrollbar::GetPos() const
{
    return slider_->GetValue() + minimum_;
}

bool CScrollbar::HandleEvent(const GuiEvent& e)
{
    if (IsDead())
        return false;
    // Only a bar that is both hidden and disabled swallows input here; with just one of the flags
    // set the event is processed further.
    if ((flags_ & CF_HIDDEN) && (flags_ & CF_DISABLED) && IsInputEvent(e.type))
        return true;
    if (e.type == GE_WHEEL) {
        slider_->Scroll(e.value * 3);
        return true;
    }
    if (e.type == GE_KEY_DOWN) {
        if (KeyIs(e.key, 199, 71)) {
            SetPos(minimum_);
            return true;
        }
        if (KeyIs(e.key, 207, 79)) {
            SetPos(maximum_);
            return true;
        }
        // Arrow keys scroll by 1 and page keys by a fixed 10, whatever the page size of the owner.
        // Step 0 means some other key, which goes on to the base class.
        const int step = KeyIs(e.key, 200, 72) ? -1 : KeyIs(e.key, 208, 80) ? 1 : KeyIs(e.key, 201, 73) ? -10
                         : KeyIs(e.key, 209, 81) ? 10 : 0;
        if (step) {
            slider_->Scroll(step);
            return true;
        }
    }
    return CControl::HandleEvent(e);
}

// Button clicks only move the slider; the listeners hear of a scroll when the slider reports its
// change. Both lists use ranges starting at 0, so the value they receive is a row number.
bool CScrollbar::OnEvent(const GuiNotification& n)
{
    if (n.code == GN_CLICKED && n.sender == first_)
        slider_->Scroll(-1);
    else if (n.code == GN_CLICKED && n.sender == second_)
        slider_->Scroll(1);
    else if (n.code == GN_SLIDER_CHANGED && n.sender == slider_)
        NotifyAll(GN_SCROLL_CHANGED, slider_->GetValue());
    return false;
}

// ---------------------------------------------------------------- list box

CListBox::CListBox(int x, int y, int width, int height, uint32_t style, int32_t id)
    : CControl(x, y, width, height, id)
{
    className_ = "ListBox";
    style_ = style;
    edge_ = EDGE_SUNKEN;
    flags_ |= CF_TABSTOP;
    // The scroll bar below is placed from the client size, so the client rectangle has to be
    // current before it is created.
    RecalcClientRect();
    scrollbar_ = Add(std::make_unique<CScrollbar>(ClientWidth() - CScrollbar::kButtonSize, 0,
                                                  CScrollbar::kButtonSize, ClientHeight(), 0, id));
    scrollbar_->SetRange(0, 0, 0);
    scrollbar_->AddListener(this);
    columnWidth_ = ClientWidth() - ScrollbarWidth();
    Layout();
}

// Recomputes page_, the bar's size and its range from the item count and the client area. page_
// and the scroll range count rows, while first_ and selected_ count items.
void CListBox::Layout()
{
    const int count = GetCount();
    page_ = std::min(ClientHeight() / rowHeight_, count);
    // 10 items in 3 columns give 10 / 3 + 1 = 4 rows, the last one only partly filled.
    const int rowsNeeded = count == 0 ? 0 : count / columns_ + 1;
    // With LS_AUTOSCROLLBAR the bar is squeezed to width 0 instead of being removed, so scrollbar_
    // stays valid and the rest of the code can use it without a check.
    if ((style_ & LS_AUTOSCROLLBAR) && page_ >= count) {
        scrollbar_->Resize(0, ClientHeight());
    } else {
        scrollbar_->Resize(CScrollbar::kButtonSize, ClientHeight());
        scrollbar_->Move(ClientWidth() - CScrollbar::kButtonSize, 0);
    }
    if (rowsNeeded < page_ || page_ >= count) {
        scrollbar_->SetRange(0, 0, 0);
        // Everything fits: nothing may stay scrolled out of sight above.
        if (page_ >= count)
            first_ = 0;
    } else {
        scrollbar_->SetRange(0, rowsNeeded - page_, 0);
        MakeSelectionVisible();
    }
}

// Scrolls by the least amount that shows the selected row. With page_ 4, first row 0 and row 5
// selected, the position becomes 5 - 4 + 1 = 2, so rows 2 to 5 are in view.
void CListBox::MakeSelectionVisible()
{
    if (selected_ < 0)
        return;
    const int row = selected_ / columns_;
    const int firstRow = first_ / columns_;
    int position = -1;
    if (row < firstRow)
        position = row;
    else if (row >= firstRow + page_ - 1)
        position = std::max(0, row - page_ + 1);
    if (position >= 0) {
        scrollbar_->SetPos(position);
        // The position is read back because SetPos() clamps it to the range; first_ then agrees
        // with the bar and stays a multiple of columns_.
        first_ = columns_ * scrollbar_->GetPos();
    }
}

int CListBox::FindItem(const std::string& text) const
{
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].text == text)
            return int(i);
    return -1;
}

// An index outside the list, other than -1, is ignored without a notification. Choosing the item
// already selected does notify again, and the combo box depends on that to close when its current
// item is clicked.
void CListBox::SetSelection(int index)
{
    if (index == -1) {
        selected_ = -1;
        NotifyAll(GN_SELECTION_CHANGED, -1);
    } else if (index >= 0 && index < GetCount()) {
        // The selection and the scroll position are settled before listeners are told, so a
        // handler that queries the list sees the new state.
        selected_ = index;
        MakeSelectionVisible();
        NotifyAll(GN_SELECTION_CHANGED, index, items_[size_t(index)].data);
    }
}

int CListBox::AddItem(const std::string& text, int32_t data)
{
    items_.push_back({text, data});
    Layout();
    return GetCount() - 1;
}

void CListBox::Clear()
{
    items_.clear();
    first_ = 0;
    mouse_.Leave();
    scrollbar_->SetPos(0);
    Layout();
}

std::string CListBox::GetItemText(int index) const
{
    return index >= 0 && index < GetCount() ? items_[size_t(index)].text : "";
}

void CListBox::SetItemText(int index, const std::string& text)
{
    if (index >= 0 && index < GetCount())
        items_[size_t(index)].text = text;
}

void CListBox::SetItemData(int index, int32_t data)
{
    if (index >= 0 && index < GetCount())
        items_[size_t(index)].data = data;
}

int32_t CListBox::GetItemData(int index) const
{
    return index >= 0 && index < GetCount() ? items_[size_t(index)].data : 0;
}

// The return value tells whether any part of the item is in view vertically. For an item scrolled
// out of sight rect is still filled, with coordinates outside the client area; for an invalid
// index it is left untouched.
bool CListBox::GetItemRect(int index, GuiRect& rect) const
{
    if (index < 0 || index >= GetCount())
        return false;
    const int r = index - first_;
    // C++ remainders take the sign of the dividend, so items above first_ need the extra addition.
    // With 3 columns, first_ 6 and index 4, r is -2, the column is 1 and the row is (-2 - 1) / 3 =
    // -1.
    const int column = ((r % columns_) + columns_) % columns_;
    const int row = (r - column) / columns_;
    rect = {column * columnWidth_, row * rowHeight_, column * columnWidth_ + columnWidth_,
            row * rowHeight_ + rowHeight_};
    return rect.bottom > 0 && rect.top < ClientHeight();
}

void CListBox::GetItemsArea(GuiRect& rect) const
{
    rect = {0, 0, ClientWidth() - ScrollbarWidth(), ClientHeight()};
}

void CListBox::SetItemSize(int rowHeight, int columnWidth)
{
    // At least 1, because Layout() and ItemAt() divide by the row height.
    rowHeight_ = std::max(1, rowHeight);
    if (style_ & LBS_COLUMNS) {
        columnWidth_ = std::max(4, columnWidth);
        columns_ = std::max(1, (ClientWidth() - ScrollbarWidth()) / columnWidth_);
    } else {
        // Without LBS_COLUMNS the requested width is ignored and one column spans the area beside
        // the bar, which is why the combo box can pass 0.
        columnWidth_ = ClientWidth() - ScrollbarWidth();
        columns_ = 1;
    }
    Layout();
}

void CListBox::OnResized()
{
    // Until the constructor has stored the scroll bar there is nothing to lay out.
    if (!scrollbar_)
        return;
    if (style_ & LBS_COLUMNS) {
        columns_ = std::max(1, (ClientWidth() - ScrollbarWidth()) / std::max(4, columnWidth_));
    } else {
        columnWidth_ = ClientWidth() - ScrollbarWidth();
        columns_ = 1;
    }
    scrollbar_->Move(ClientWidth() - ScrollbarWidth(), 0);
    scrollbar_->Resize(ScrollbarWidth(), ClientHeight());
    Layout();
}

// Maps a client point to an item, or -1 outside the items area or past the last item. In a single
// column with row height 16 and first_ 5, y = 40 lies in visible row 2 and gives item 7.
int CListBox::ItemAt(GuiPoint p)
{
    GuiRect area;
    GetItemsArea(area);
    if (p.x < area.left || p.x >= area.right || p.y < area.top || p.y >= area.bottom || columnWidth_ <= 0)
        return -1;
    const int index = (p.y / rowHeight_) * columns_ + p.x / columnWidth_ + first_;
    // Empty space below the items is reported to mouse_ as well, unlike a point outside the area,
    // so this lookup is not const.
    if (index >= GetCount()) {
        mouse_.ForgetPress();
        return -1;
    }
    return index;
}

bool CListBox::OnKey(uint16_t key)
{
    int target = -1;
    // A row of columns_ items is one step and page_ rows are one page.
    if (!NavigationTarget(key, selected_, GetCount(), columns_, columns_ * page_, target))
        return false;
    if (target >= 0)
        SetSelection(target);
    // The key counts as handled even when the selection stays put, for example Up on the first
    // item.
    return true;
}

// Derives presses from move events: the first move over a row with the button bit set yields that
// row, and any other move yields the default SPress. The hover row is updated in either case, with
// -1 for none.
CRowMouse::SPress CRowMouse::Move(const GuiEvent& e, int row, bool mouseSelect, int selected)
{
    if (!(e.buttons & 1))
        released_ = true;
    hover_ = row;
    SPress press;
    if (row < 0 || !(e.buttons & 1) || !mouseSelect || !released_)
        return press;
    // Holding the button gives a single press; dragging across further rows selects nothing until
    // a move arrives with the button up.
    released_ = false;
    const uint32_t now = platform::GetTickCount();
    press.row = row;
    // The callers pass the selection as it was before this press, so a double click needs the row
    // to be selected already. A quick second press on another row only selects it.
    press.doubleClick = row == selected && now - lastClick_ <= kDoubleClickMs;
    lastClick_ = now;
    return press;
}

namespace {

// What a press on a row does to either list.
template <class TList>
void PressRow(TList& list, const CRowMouse::SPress& press)
{
    if (press.row < 0)
        return;
    // The selection goes first, so a double click handler finds the row already selected. The list
    // must survive this call, since the press is still used after it.
    list.SetSelection(press.row);
    if (press.doubleClick)
        list.NotifyAll(GN_DOUBLE_CLICK, press.row);
}

}  // namespace

bool CListBox::HandleEvent(const GuiEvent& e)
{
    if (IsDead())
        return false;
    switch (e.type) {
    case GE_MOUSE_MOVE:
        // The selection is passed by its old value here; PressRow() changes it only after Move()
        // has compared it with the row.
        PressRow(*this, mouse_.Move(e, ItemAt({e.x, e.y}), (style_ & LS_MOUSESELECT) != 0, selected_));
        break;
    case GE_MOUSE_LEAVE:
        mouse_.Leave();
        break;
    case GE_WHEEL:
        // The wheel bypasses the base class and goes to the bar, whose notification then updates
        // first_.
        return scrollbar_->HandleEvent(e);
    case GE_KEY_DOWN:
        if (OnKey(e.key)) {
            // The base class still sees a key the list has used, but its result is dropped because
            // the key is already handled.
            CControl::HandleEvent(e);
            return true;
        }
        break;
    default:
        break;
    }
    const bool result = CControl::HandleEvent(e);
    // The layout waits until the base class has processed the event, because OnResized() reads the
    // client size.
    if (e.type == GE_SIZE || e.type == GE_CLIENT_SIZE)
        OnResized();
    return result;
}

bool CListBox::OnEvent(const GuiNotification& n)
{
    if (n.code == GN_SCROLL_CHANGED && n.sender == scrollbar_)
        first_ = columns_ * n.p1;
    return false;
}

void CListBox::PaintClient(CGfxPage& page)
{
    // Items are laid out downwards, so the first one below the client area ends the loop. A row
    // cut by the bottom edge is still drawn here.
    for (int i = first_; i < GetCount(); ++i) {
        GuiRect rect;
        if (!GetItemRect(i, rect))
            break;
        DrawText(page, items_[size_t(i)].text, rect, 12);
    }
    GuiRect rect;
    // Hover and focus are drawn after the text and so lie over it. GetItemRect() rejects -1 and
    // stale indices, so the selection needs no test of its own.
    if (mouse_.Hover() >= 0 && GetItemRect(mouse_.Hover(), rect))
        FillHover(page, rect);
    if ((flags_ & CF_FOCUS) && GetItemRect(selected_, rect))
        DrawFocusRect(page, rect);
}

// ---------------------------------------------------------------- combo box

CComboBox::CComboBox(int x, int y, int width, int height, CComponent* /*owner*/, int32_t id)
    : CControl(x, y, width, height, id)
{
    className_ = "ComboBox";
    text_ = Add(std::make_unique<CEdit>(0, 0, width - kButtonWidth, height, 0, id));
    button_ = Add(std::make_unique<CButton>(width - kButtonWidth, 0, kButtonWidth, height, "V", id));
    // The scroll bar only when the rows do not all fit below the field.
    auto list = std::make_unique<CListBox>(0, 0, width, height, LS_MOUSESELECT | LS_AUTOSCROLLBAR, id);
    // The combo box holds the list in closedList_ while it is closed and the desktop holds it
    // while it is open. list_ is the plain pointer used in both states.
    list_ = list.get();
    closedList_ = std::move(list);
    list_->SetCaption("ComboLBox");
    list_->SetEdge(EDGE_THIN, 0xFFFFFFFFu);
    list_->Show(false);
    text_->AddListener(this);
    button_->AddListener(this);
    list_->AddListener(this);
    // The combo box listens to itself so that OnEvent() also sees its own loss of focus or capture
    // and closes the list.
    AddListener(this);

    text_->Move(0, 0);
    text_->Resize(ClientWidth() - kButtonWidth, 20);
    text_->Enable(false);
    button_->Move(ClientWidth() - kButtonWidth, 0);
    button_->SetStyle(BS_NOFOCUSRECT, BS_NOFOCUSRECT);
    button_->SetImages(WidgetPiece(12), WidgetPiece(13), WidgetPiece(14));
    button_->Resize(kButtonWidth, 20);
}

CComboBox::~CComboBox()
{
    // An open list outlives this object for a while, so it must stop notifying it before anything
    // else happens.
    list_->RemoveListener(this);
    if (dropped_) {
        // The open list belongs to the desktop; it goes with the next frame.
        if (CGuiDesktop* desktop = CGuiDesktop::Current(); desktop && desktop->IsChild(list_))
            desktop->CloseComponent(list_);
    }
}

void CComboBox::Open()
{
    CGuiDesktop* desktop = CGuiDesktop::Current();
    // ready_ is set by a mouse move with the button up. Requiring it keeps the press that has just
    // closed the list from opening it again.
    if (dropped_ || !ready_ || !desktop || !closedList_)
        return;
    ready_ = false;
    dropped_ = true;
    desktop->AddChild(std::move(closedList_));
    // As a child of the desktop the list needs a position from the absolute rectangle, not one
    // relative to the combo box.
    const GuiRect abs = GetAbsoluteRect();
    const int top = abs.top + client_.top + text_->Height();
    list_->Move(abs.left, top);
    // A row is as tall as the list's font, so no item is cut at the bottom.
    if (CFont* font = list_->GetFont(); font && font->GetHeight() > list_->GetRowHeight())
        list_->SetItemSize(font->GetHeight(), 0);
    const int rowHeight = list_->GetRowHeight();
    int height = list_->GetCount() * rowHeight;
    GuiPoint frame{0, 0};
    // Growing an empty size yields just the extra space the list's frame takes, which is kept free
    // at the bottom of the desktop.
    list_->AdjustSize(frame, true);
    const int room = desktop->Height() - top - frame.y;
    // A list too tall for the desktop is cut to whole rows: 20 rows of 16 need 320, and with room
    // for 200 it becomes 200 / 16 = 12 rows, or 192. Without room for even one row the height is
    // 0.
    if (height > room)
        height = std::max(0, room / rowHeight) * rowHeight;
    GuiEvent size;
    size.type = GE_CLIENT_SIZE;
    size.x = ClientWidth();
    size.y = height;
    list_->HandleEvent(size);
    list_->Show(true);
    list_->SetFocus(list_);
}

// Returns the list from the desktop to closedList_. This often runs inside the list's own event
// handling, by way of its selection notification, so the list must be handed back here and not
// destroyed.
void CComboBox::Close()
{
    CGuiDesktop* desktop = CGuiDesktop::Current();
    if (!dropped_ || !desktop)
        return;
    // Cleared before the steps below, so that a focus or capture notification they cause re-enters
    // Close() and returns at once.
    dropped_ = false;
    desktop->SetModal(nullptr);
    if (desktop->IsChild(list_))
        closedList_ = desktop->RemoveChild(list_);
    list_->Show(false);
    // The list vanishes without the mouse moving, so the current mouse state is replayed to the
    // desktop for whatever now lies under the pointer.
    GuiEvent move;
    move.type = GE_MOUSE_MOVE;
    move.buttons = desktop->Input().MouseButtons();
    move.x = desktop->Input().MouseX();
    move.y = desktop->Input().MouseY();
    desktop->HandleEvent(move);
    if (!IsDead())
        SetFocus(this);
}

int CComboBox::AddItem(const std::string& text, int32_t data)
{
    return list_->AddItem(text, data);
}

void CComboBox::Clear()
{
    list_->Clear();
    text_->SetCaption("");
}

std::string CComboBox::GetItemText(int index) const
{
    return list_->GetItemText(index);
}

// Serves both directions. A call from outside changes the list first; after a pick in the list the
// selection already matches, and only the text and the notification remain.
void CComboBox::SetSelection(int index)
{
    if (list_->GetSelection() != index) {
        // The list notifies this object during the call. The flag makes OnEvent() ignore that, as
        // it would otherwise call back into this method and close the list.
        selecting_ = true;
        list_->SetSelection(index);
        selecting_ = false;
    }
    // The selection is read back because the list ignores an index out of range; the text then
    // shows what is really selected.
    const int selected = list_->GetSelection();
    if (selected >= 0) {
        text_->SetCaption(list_->GetItemText(selected));
        NotifyAll(GN_COMBO_CHOSEN, selected, list_->GetItemData(selected));
    }
}

bool CComboBox::HandleEvent(const GuiEvent& e)
{
    if (IsDead())
        return false;
    switch (e.type) {
    case GE_MOUSE_MOVE:
        if (!(e.buttons & 1))
            ready_ = true;
        break;
    case GE_WHEEL:
        if (dropped_)
            return list_->HandleEvent(e);
        break;
    case GE_LBUTTON_DOWN:
        // A press outside the client area closes the open list and is used up by doing so.
        if (dropped_ && !IsInClient({e.x, e.y})) {
            Close();
            return true;
        }
        break;
    case GE_ENABLE:
        text_->HandleEvent(e);
        button_->HandleEvent(e);
        // The closed list is not in the element tree, so the event has to be passed to it
        // directly.
        list_->HandleEvent(e);
        break;
    default:
        break;
    }
    return CControl::HandleEvent(e);
}

bool CComboBox::OnEvent(const GuiNotification& n)
{
    if (n.sender == button_ && n.code == GN_CLICKED) {
        Open();
    } else if (n.sender == text_ && n.code == GN_FOCUS_GAINED) {
        Open();
        return true;
    } else if ((n.sender == list_ || n.sender == this) && (n.code == GN_FOCUS_LOST || n.code == GN_CAPTURE_LOST)) {
        Close();
    } else if (n.sender == list_ && n.code == GN_SELECTION_CHANGED && !selecting_) {
        // Any selection made in the list is final, whether by mouse or by arrow key: it is taken
        // over and the list closes.
        SetSelection(n.p1);
        Close();
        // Has to follow Close(), because the mouse move replayed there can reach this control and
        // set ready_ again.
        ready_ = false;
    }
    return false;
}

// ---------------------------------------------------------------- list control

CListCtrl::CListCtrl(int x, int y, int width, int height, uint32_t style, int32_t id)
    : CControl(x, y, width, height, id)
{
    className_ = "ListCtrl";
    style_ = style;
    edge_ = EDGE_SUNKEN;
    flags_ |= CF_TABSTOP;
    RecalcClientRect();
    scrollbar_ = Add(std::make_unique<CScrollbar>(ClientWidth() - CScrollbar::kButtonSize, 0,
                                                  CScrollbar::kButtonSize, ClientHeight(), 0, id));
    scrollbar_->SetEdge(EDGE_TRANSPARENT, 0xFFFFFFFFu);
    scrollbar_->SetFlags(0, CF_TABSTOP);
    scrollbar_->SetRange(0, 0, 0);
    scrollbar_->AddListener(this);
    Layout();
}

// Recomputes page, bar, columns and range in that order: the free width of the columns depends on
// whether the bar is shown. Since it ends by showing the selection, adding a row also brings back
// a selection the user has scrolled away from.
void CListCtrl::Layout()
{
    const int count = GetCount();
    page_ = std::min(std::max(0, (ClientHeight() - HeaderHeight()) / kRowHeight), count);
    if ((style_ & LS_AUTOSCROLLBAR) && page_ >= count) {
        scrollbar_->Resize(0, ClientHeight());
    } else {
        scrollbar_->Resize(CScrollbar::kButtonSize, ClientHeight());
        scrollbar_->Move(ClientWidth() - CScrollbar::kButtonSize, 0);
    }
    LayoutColumns();
    scrollbar_->SetRange(0, std::max(0, count - page_), 0);
    // After rows are removed or the control grows, first_ may lie past the last useful position.
    // With 20 rows and a page of 6 the limit is 14.
    if (first_ > std::max(0, count - page_)) {
        scrollbar_->SetPos(count - page_);
        first_ = std::max(0, scrollbar_->GetPos());
    }
    MakeSelectionVisible();
}

// A requested width of -1 means the rest of the line. The first such column gets it, later ones
// get 0; with 184 available and fixed columns of 50 and 40 it is 94 wide.
void CListCtrl::LayoutColumns()
{
    int fixed = 0;
    for (const Column& c : columns_)
        if (c.requested != -1)
            fixed += c.requested;
    bool filled = false;
    int x = 0;
    for (Column& c : columns_) {
        if (c.requested != -1) {
            c.width = c.requested;
        } else if (!filled) {
            c.width = std::max(0, ClientWidth() - ScrollbarWidth() - fixed);
            filled = true;
        } else {
            c.width = 0;
        }
        c.x = x;
        x += c.width;
    }
}

void CListCtrl::MakeSelectionVisible()
{
    if (selected_ < 0)
        return;
    int position = -1;
    if (selected_ < first_)
        position = selected_;
    else if (selected_ >= first_ + page_ - 1)
        position = std::max(0, selected_ - page_ + 1);
    if (position >= 0) {
        scrollbar_->SetPos(position);
        first_ = scrollbar_->GetPos();
    }
}

int CListCtrl::AddColumn(const std::string& caption, int requestedWidth, uint32_t alignment)
{
    Column column;
    column.caption = caption;
    column.requested = requestedWidth;
    column.alignment = alignment;
    columns_.push_back(column);
    // Existing rows gain an empty cell, so that each row has as many cells as there are columns.
    // CellAt() relies on this when it checks the column against columns_ alone.
    for (auto& row : rows_)
        row.resize(columns_.size());
    LayoutColumns();
    return int(columns_.size()) - 1;
}

int CListCtrl::FindItem(int column, const std::string& text) const
{
    for (int row = 0; row < GetCount(); ++row)
        if (const Cell* cell = CellAt(row, column); cell && cell->text == text)
            return row;
    return -1;
}

void CListCtrl::SetSelection(int row)
{
    // Unlike the list box, selecting the current row again is silent.
    if (row == selected_)
        return;
    if (row == -1) {
        selected_ = -1;
        NotifyAll(GN_SELECTION_CHANGED, -1);
    } else if (row >= 0 && row < GetCount()) {
        selected_ = row;
        MakeSelectionVisible();
        NotifyAll(GN_SELECTION_CHANGED, row);
    }
}

int CListCtrl::AddRow(const std::string& text, int32_t data)
{
    // The text goes into cell 0, so a row cannot be added before the first column exists.
    if (columns_.empty())
        return -1;
    std::vector<Cell> row(columns_.size());
    row[0] = {text, data};
    rows_.push_back(std::move(row));
    Layout();
    return GetCount() - 1;
}

void CListCtrl::Clear()
{
    rows_.clear();
    // The selection is reset directly, so listeners get no notification of it.
    selected_ = -1;
    mouse_.Leave();
    first_ = 0;
    Layout();
}

// The one bounds check behind the item getters and setters: outside the table they return an empty
// text or 0, or do nothing. The pointer is valid only until rows or columns are added or removed.
const CListCtrl::Cell* CListCtrl::CellAt(int row, int column) const
{
    if (row < 0 || row >= GetCount() || column < 0 || column >= int(columns_.size()))
        return nullptr;
    return &rows_[size_t(row)][size_t(column)];
}

std::string CListCtrl::GetItemText(int row, int column) const
{
    const Cell* cell = CellAt(row, column);
    return cell ? cell->text : "";
}

void CListCtrl::SetItemText(int row, int column, const std::string& text)
{
    if (CellAt(row, column))
        rows_[size_t(row)][size_t(column)].text = text;
}

void CListCtrl::SetItemData(int row, int column, int32_t data)
{
    if (CellAt(row, column))
        rows_[size_t(row)][size_t(column)].data = data;
}

int32_t CListCtrl::GetItemData(int row, int column) const
{
    const Cell* cell = CellAt(row, column);
    return cell ? cell->data : 0;
}

// Column -1 stands for the whole row up to the scroll bar. Rows above first_ are refused before
// rect is written, so callers must not use it after false.
bool CListCtrl::GetCellRect(int row, int column, GuiRect& rect) const
{
    if (row < first_ || row >= GetCount() || column >= int(columns_.size()) || column < -1)
        return false;
    const int top = (row - first_) * kRowHeight + HeaderHeight();
    if (column == -1)
        rect = {0, top, ClientWidth() - ScrollbarWidth(), top + kRowHeight};
    else
        rect = {columns_[size_t(column)].x, top, columns_[size_t(column)].x + columns_[size_t(column)].width,
                top + kRowHeight};
    return rect.bottom > 0 && rect.top < ClientHeight();
}

void CListCtrl::GetListArea(GuiRect& rect) const
{
    rect = {0, HeaderHeight(), ClientWidth() - ScrollbarWidth(), ClientHeight()};
}

void CListCtrl::GetHeaderRect(int column, GuiRect& rect) const
{
    if ((style_ & LCS_HEADER) && column >= 0 && column < int(columns_.size()))
        rect = {columns_[size_t(column)].x, 0, columns_[size_t(column)].x + columns_[size_t(column)].width,
                kHeaderHeight};
    else
        rect = {0, 0, ClientWidth(), 0};
}

int CListCtrl::RowAt(GuiPoint p)
{
    GuiRect area;
    GetListArea(area);
    if (p.x < area.left || p.x >= area.right || p.y < area.top || p.y >= area.bottom)
        return -1;
    // The header is taken off first, so the point is measured from the top of the first visible
    // row.
    const int row = (p.y - area.top) / kRowHeight + first_;
    if (row >= GetCount()) {
        mouse_.ForgetPress();
        return -1;
    }
    return row;
}

bool CListCtrl::OnKey(uint16_t key)
{
    if (GetCount() == 0)
        return false;
    int target = -1;
    if (NavigationTarget(key, selected_, GetCount(), 1, page_, target)) {
        if (target >= 0)
            SetSelection(target);
        return true;
    }
    // These two codes report the selected row as GN_ENTER. Without a selection the key is left
    // unhandled.
    if (!KeyIs(key, 28, 156) || selected_ < 0)
        return false;
    NotifyAll(GN_ENTER, selected_);
    return true;
}

bool CListCtrl::HandleEvent(const GuiEvent& e)
{
    if (IsDead())
        return false;
    switch (e.type) {
    case GE_MOUSE_MOVE:
        PressRow(*this, mouse_.Move(e, RowAt({e.x, e.y}), (style_ & LS_MOUSESELECT) != 0, selected_));
        break;
    case GE_MOUSE_LEAVE:
        mouse_.Leave();
        break;
    case GE_WHEEL:
        return scrollbar_->HandleEvent(e);
    case GE_KEY_DOWN:
        if (OnKey(e.key)) {
            CControl::HandleEvent(e);
            return true;
        }
        break;
    default:
        break;
    }
    const bool result = CControl::HandleEvent(e);
    // Sizes are read after the base class has applied them, and the pointer is tested because the
    // bar does not exist until the constructor has added it.
    if ((e.type == GE_SIZE || e.type == GE_CLIENT_SIZE) && scrollbar_) {
        scrollbar_->Move(ClientWidth() - ScrollbarWidth(), 0);
        scrollbar_->Resize(ScrollbarWidth(), ClientHeight());
        Layout();
    }
    return result;
}

bool CListCtrl::OnEvent(const GuiNotification& n)
{
    if (n.code == GN_SCROLL_CHANGED && n.sender == scrollbar_)
        first_ = n.p1;
    return false;
}

void CListCtrl::PaintClient(CGfxPage& page)
{
    // Without a font nothing is painted at all, not even the header edges.
    if (!font_)
        return;
    if (style_ & LCS_HEADER) {
        int end = 0;
        for (size_t c = 0; c < columns_.size(); ++c) {
            GuiRect rect;
            GetHeaderRect(int(c), rect);
            DrawEdge(page, EDGE_RAISED, rect);
            DrawText(page, columns_[c].caption, {rect.left + 4, rect.top + 2, rect.right - 4, rect.bottom},
                     columns_[c].alignment);
            end = std::max(end, rect.right);
        }
        // The header strip is continued with one blank piece when the columns end before the right
        // edge.
        if (end < ClientWidth())
            DrawEdge(page, EDGE_RAISED, {end, 0, ClientWidth(), kHeaderHeight});
    }
    for (int row = first_; row < GetCount(); ++row) {
        GuiRect rect;
        // A row cut by the bottom edge is left for scrolling to bring in.
        if (!GetRowRect(row, rect) || rect.bottom > ClientHeight())
            break;
        // rect is reused for the cells once the whole row has passed the visibility test.
        for (size_t c = 0; c < columns_.size(); ++c)
            if (GetCellRect(row, int(c), rect))
                DrawText(page, rows_[size_t(row)][c].text, rect, columns_[c].alignment);
    }
    GuiRect rect;
    if (mouse_.Hover() >= 0 && GetRowRect(mouse_.Hover(), rect))
        FillHover(page, rect);
    if ((flags_ & CF_FOCUS) && selected_ >= 0 && GetRowRect(selected_, rect))
        DrawFocusRect(page, rect);
}
