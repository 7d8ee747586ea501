/*
 * Builds larger controls out of smaller ones: a scroll bar holds two buttons and a slider, both
 * list types can carry a scroll bar, and the combo box joins an edit field, a button and a list
 * box. Input reaches a control through HandleEvent, while reports from its parts arrive in OnEvent
 * as notifications. Both lists keep a first visible row, a page size and a selection, and leave
 * hover and click timing to one shared helper. In the selection and hover state, -1 stands for no
 * row.
 */
#pragma once
// Composite widgets: scroll bar, list box, combo box and list control. Each
// is built from ordinary child components and listens to their notifications.

#include "gui/Widgets.h"

#include <memory>
#include <string>
#include <vector>

enum : uint32_t {
    GN_SCROLL_CHANGED = 0x6000,
    GN_SELECTION_CHANGED = 0x7000,
    GN_DOUBLE_CLICK = 0x7001,
    GN_ENTER = 0x7002,
    GN_COMBO_CHOSEN = 0xA000,
};

// List styles.
enum : uint32_t {
    LS_MOUSESELECT = 0x01,
    // LBS_COLUMNS and LCS_HEADER are the same bit, so its meaning depends on the class that
    // receives the style: columns for the list box, a header strip for the list control. A new
    // style for either class must avoid the bits both lists share.
    LBS_COLUMNS = 0x02,
    LCS_HEADER = 0x02,
    LS_AUTOSCROLLBAR = 0x04,
};

// No platform setting to follow, so lists use a fixed double-click time.
constexpr uint32_t kDoubleClickMs = 500;

class CScrollbar : public CControl {
public:
    static constexpr int kButtonSize = 20;

    CScrollbar(int x, int y, int width, int height, uint32_t style, int32_t id);

    bool HandleEvent(const GuiEvent& event) override;
    bool OnEvent(const GuiNotification& notification) override;
    // Nothing to paint here: the two buttons and the slider are components of their own and draw
    // themselves.
    void PaintClient(CGfxPage&) override {}

    virtual void SetRange(int minimum, int maximum, int page);
    virtual void SetPos(int position);
    virtual int GetPos() const;
    virtual void Resize(int width, int height);

    int GetMinimum() const { return minimum_; }
    int GetMaximum() const { return maximum_; }
    CButton* FirstButton() const { return first_; }
    CButton* SecondButton() const { return second_; }
    CSlider* GetSlider() const { return slider_; }

private:
    void LayoutParts();
    bool Horizontal() const { return (style_ & SS_HORIZONTAL) != 0; }

    int minimum_ = 0;
    int maximum_ = 100;
    CButton* first_ = nullptr;
    CButton* second_ = nullptr;
    CSlider* slider_ = nullptr;
};

// Hover and mouse selection of a list's rows, alike in the list box and the
// list control. A press selects once, however long the button stays down; a
// second press on the selected row within kDoubleClickMs is a double click.
class CRowMouse {
public:
    // A default SPress, with row -1, says that the move selected nothing, so the caller must test
    // the row before using it as an index.
    struct SPress {
        int row = -1;  // the row the press selects; -1 for none
        bool doubleClick = false;
    };
    // A mouse move over `row` (-1: none) with the buttons of the event.
    SPress Move(const GuiEvent& event, int row, bool mouseSelect, int selected);
    // Only the hover row is dropped. The time of the last press stays, so leaving the list does
    // not by itself break off a double click; ForgetPress() does that.
    void Leave() { hover_ = -1; }
    // The next press cannot complete a double click.
    void ForgetPress() { lastClick_ = 0; }
    int Hover() const { return hover_; }

private:
    int hover_ = -1;
    // 0 means there is no earlier press to pair with, which is the value ForgetPress() restores.
    uint32_t lastClick_ = 0;
    bool released_ = true;
};

class CListBox : public CControl {
public:
    struct Item {
        std::string text;
        int32_t data = 0;
    };

    CListBox(int x, int y, int width, int height, uint32_t style, int32_t id);

    bool HandleEvent(const GuiEvent& event) override;
    bool OnEvent(const GuiNotification& notification) override;
    void PaintClient(CGfxPage& page) override;

    virtual void Layout();
    virtual int FindItem(const std::string& text) const;
    virtual void SetSelection(int index);
    virtual int GetSelection() const { return selected_; }
    // Signed on purpose of the index rules: callers compare the count with indices that may be -1,
    // which an unsigned size would turn into a huge number.
    virtual int GetCount() const { return int(items_.size()); }
    virtual int AddItem(const std::string& text, int32_t data = 0);
    virtual void Clear();
    virtual std::string GetItemText(int index) const;
    virtual void SetItemText(int index, const std::string& text);
    virtual void SetItemData(int index, int32_t data);
    virtual int32_t GetItemData(int index) const;
    virtual bool GetItemRect(int index, GuiRect& rect) const;
    virtual void GetItemsArea(GuiRect& rect) const;
    virtual void SetItemSize(int rowHeight, int columnWidth);

    CScrollbar* GetScrollbar() const { return scrollbar_; }
    int GetFirstVisible() const { return first_; }
    int GetPage() const { return page_; }
    int GetHover() const { return mouse_.Hover(); }
    int GetColumns() const { return columns_; }
    int GetRowHeight() const { return rowHeight_; }

private:
    // Zero without a scroll bar, so width calculations can subtract it with no separate case.
    int ScrollbarWidth() const { return scrollbar_ ? scrollbar_->Width() : 0; }
    void MakeSelectionVisible();
    void OnResized();
    int ItemAt(GuiPoint point);
    bool OnKey(uint16_t key);

    std::vector<Item> items_;
    int page_ = 0;
    int first_ = 0;
    // An index into items_, or -1 for no selection. It is a plain number, so whatever empties or
    // shortens items_ has to bring it back into range.
    int selected_ = -1;
    int columnWidth_ = 0;
    int rowHeight_ = 12;
    int columns_ = 1;
    CRowMouse mouse_;
    CScrollbar* scrollbar_ = nullptr;
};

class CComboBox : public CControl {
public:
    static constexpr int kButtonWidth = 20;

    CComboBox(int x, int y, int width, int height, CComponent* owner, int32_t id);
    ~CComboBox() override;

    bool HandleEvent(const GuiEvent& event) override;
    bool OnEvent(const GuiNotification& notification) override;
    void PaintClient(CGfxPage&) override {}

    virtual void Open();
    virtual void Close();
    virtual int AddItem(const std::string& text, int32_t data = 0);
    virtual void Clear();
    virtual std::string GetItemText(int index) const;
    virtual void SetSelection(int index);

    // The three getters below use list_ without a null check, so they rely on it pointing to a
    // list both while the combo box is dropped and while it is closed.
    int GetSelection() const { return list_->GetSelection(); }
    int32_t GetItemData(int index) const { return list_->GetItemData(index); }
    int GetCount() const { return list_->GetCount(); }
    bool IsDropped() const { return dropped_; }
    bool IsReady() const { return ready_; }
    CEdit* GetTextField() const { return text_; }
    CButton* GetDropButton() const { return button_; }
    CListBox* GetList() const { return list_; }

private:
    CEdit* text_ = nullptr;
    CButton* button_ = nullptr;
    CListBox* list_ = nullptr;                // always valid
    // While the list is dropped this is not the owner and list_ points to an element held
    // elsewhere. Opening and closing must therefore hand over the ownership without ever leaving
    // list_ dangling.
    std::unique_ptr<CGuiElement> closedList_;  // owns the list while it is closed
    bool dropped_ = false;
    bool ready_ = false;
    bool selecting_ = false;
};

class CListCtrl : public CControl {
public:
    struct Column {
        std::string caption;
        int requested = -1;
        int width = 0;
        int x = 0;
        // 12 sets both vertical bits and no horizontal one, which CControl::DrawText takes as
        // centred vertically and aligned left.
        uint32_t alignment = 12;
    };
    struct Cell {
        std::string text;
        int32_t data = 0;
    };

    CListCtrl(int x, int y, int width, int height, uint32_t style, int32_t id);

    bool HandleEvent(const GuiEvent& event) override;
    bool OnEvent(const GuiNotification& notification) override;
    void PaintClient(CGfxPage& page) override;

    virtual void Layout();
    virtual int AddColumn(const std::string& caption, int requestedWidth, uint32_t alignment);
    virtual void LayoutColumns();
    virtual int FindItem(int column, const std::string& text) const;
    virtual void SetSelection(int row);
    virtual int GetSelection() const { return selected_; }
    virtual int GetCount() const { return int(rows_.size()); }
    virtual int AddRow(const std::string& text, int32_t data = 0);
    virtual void Clear();
    virtual std::string GetItemText(int row, int column) const;
    virtual void SetItemText(int row, int column, const std::string& text);
    virtual void SetItemData(int row, int column, int32_t data);
    virtual int32_t GetItemData(int row, int column) const;
    // Column -1 asks GetCellRect for the whole row instead of a single cell.
    virtual bool GetRowRect(int row, GuiRect& rect) const { return GetCellRect(row, -1, rect); }
    virtual bool GetCellRect(int row, int column, GuiRect& rect) const;
    virtual void GetListArea(GuiRect& rect) const;
    virtual void GetHeaderRect(int column, GuiRect& rect) const;

    CScrollbar* GetScrollbar() const { return scrollbar_; }
    int GetFirstVisible() const { return first_; }
    int GetPage() const { return page_; }
    int GetHover() const { return mouse_.Hover(); }
    const std::vector<Column>& Columns() const { return columns_; }

    // Heights are fixed in the list control, whereas the list box keeps its row height in a member
    // that SetItemSize can set.
    static constexpr int kHeaderHeight = 20;
    static constexpr int kRowHeight = 16;

private:
    int ScrollbarWidth() const { return scrollbar_ ? scrollbar_->Width() : 0; }
    // Without LCS_HEADER the result is 0, so row positions can add it in either case.
    int HeaderHeight() const { return (style_ & LCS_HEADER) ? kHeaderHeight : 0; }
    const Cell* CellAt(int row, int column) const;
    void MakeSelectionVisible();
    int RowAt(GuiPoint point);
    bool OnKey(uint16_t key);

    std::vector<Column> columns_;
    // The row is the outer index, so rows_.size() is the row count and a cell is reached as
    // rows_[row][column].
    std::vector<std::vector<Cell>> rows_;
    int page_ = 0;
    int first_ = 0;
    int selected_ = -1;
    CRowMouse mouse_;
    CScrollbar* scrollbar_ = nullptr;
};
