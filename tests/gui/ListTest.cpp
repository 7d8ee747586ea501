/*
 * Drives the list box, the list control, the combo box and the scroll bar through clicks and keys,
 * and checks selection, hover, scrolling and the notes they send. The fixture class adds a default
 * font and a screen to the shared GUI fixture, and the tests put their lists on that screen.
 * Expected positions come from adding the widget's top, its frame, a header where there is one,
 * and whole rows. Several tests run the two list classes through the same steps, so that a
 * difference between them shows up.
 */
#include "GuiFixture.h"

#include <functional>
#include <string>

namespace {

std::string Name(int i)
{
    return "item" + std::to_string(i);
}

}  // namespace

class ListTest : public GuiTest {
protected:
    // The font is set before any list exists, because the combo box's drop-down takes its row
    // height from it.
    void SetUp() override
    {
        GuiTest::SetUp();
        font = MakeFont();
        desktop->SetDefaultFont(font.get());
        screen = MakeScreen();
    }
    std::unique_ptr<CFont> font;
    CScreen* screen = nullptr;
};

TEST_F(ListTest, ShortListKeepsAnEmptyScrollRange)
{
    // Room for 10 rows of 12 pixels inside a 2-pixel frame.
    for (uint32_t style : {0u, uint32_t(LS_AUTOSCROLLBAR)}) {
        // 124 pixels less a 2-pixel frame on both sides leave 120, ten rows of 12, so three items
        // need no scrolling.
        auto* list = screen->Add(std::make_unique<CListBox>(10, 10, 100, 124, style, 40));
        for (int i = 0; i < 3; ++i)
            list->AddItem(Name(i), i);
        EXPECT_EQ(list->GetScrollbar()->GetMinimum(), 0);
        EXPECT_EQ(list->GetScrollbar()->GetMaximum(), 0);
        // With LS_AUTOSCROLLBAR an unneeded bar shrinks to no width and the items get the full 96
        // pixels. Without the style the bar keeps its 20 and leaves 76.
        EXPECT_EQ(list->GetScrollbar()->Width(), style ? 0 : 20) << style;
        GuiRect area;
        list->GetItemsArea(area);
        EXPECT_EQ(area.right, style ? 96 : 76);
    }
}

TEST_F(ListTest, SelectingScrollsTheItemIntoView)
{
    auto* list = screen->Add(std::make_unique<CListBox>(10, 10, 100, 64, LS_MOUSESELECT, 40));
    for (int i = 0; i < 30; ++i)
        list->AddItem(Name(i), 100 + i);
    EXPECT_EQ(list->GetPage(), 5);
    list->SetSelection(20);
    // The page is 60 / 12 = 5 rows. Scrolling down brings the item in as the last visible row, so
    // the first is 20 - 5 + 1 = 16.
    EXPECT_EQ(list->GetFirstVisible(), 16);
    GuiRect rect;
    EXPECT_TRUE(list->GetItemRect(20, rect));
    EXPECT_EQ(rect.top, 4 * 12);
    EXPECT_FALSE(list->GetItemRect(21, rect));
    ASSERT_NE(recorder.Last(GN_SELECTION_CHANGED), nullptr);
    EXPECT_EQ(recorder.Last(GN_SELECTION_CHANGED)->p1, 20);
    // p1 is the index and p2 the data given with the item, 100 + 20.
    EXPECT_EQ(recorder.Last(GN_SELECTION_CHANGED)->p2, 120);

    list->SetSelection(3);
    // Scrolling up stops as soon as the item is the top row.
    EXPECT_EQ(list->GetFirstVisible(), 3);
    list->SetSelection(99);  // out of range: nothing
    EXPECT_EQ(list->GetSelection(), 3);
}

TEST_F(ListTest, KeysMoveTheSelection)
{
    // Both lists show five rows: a page of 5.
    auto* box = screen->Add(std::make_unique<CListBox>(10, 10, 100, 64, LS_MOUSESELECT, 40));
    // The height is chosen to match the list box: 104 less 4 for the frame and 20 for the header
    // leaves 80, five rows of 16.
    auto* control = screen->Add(std::make_unique<CListCtrl>(150, 10, 150, 104, LS_MOUSESELECT | LCS_HEADER, 41));
    control->AddColumn("Name", -1, 12);
    for (int i = 0; i < 12; ++i) {
        box->AddItem(Name(i), i);
        control->AddRow(Name(i), i);
    }
    ASSERT_EQ(box->GetPage(), 5);
    ASSERT_EQ(control->GetPage(), 5);
    // The steps build on one another, each starting from the selection the last one left, so they
    // cannot be reordered alone. With no selection (-1), Page Down gives -1 + 5 = 4; from 6 it
    // reaches the last item, 11.
    struct Step {
        uint16_t key;
        int expected;
    };
    const Step steps[] = {
        {209, 4},   // Page Down without a selection
        {199, 0},   // Home
        {200, 0},   // Up at the first item does nothing
        {208, 1},   // Down
        {209, 6},   // Page Down by the page of 5
        {209, 11},  // near the end: the last item
        {208, 11},  // Down at the last item
        {201, 6},   // Page Up
        {200, 5},   // Up
        {207, 11},  // End
        {30, 11},   // not a navigation key
    };
    // The test holds the lists as plain components, so the selection is read through a function
    // for each.
    struct List {
        const char* what;
        CComponent* list;
        std::function<int()> selection;
    } lists[] = {
        {"list box", box, [&] { return box->GetSelection(); }},
        {"list control", control, [&] { return control->GetSelection(); }},
    };
    for (const List& l : lists) {
        desktop->SetFocus(l.list);
        for (const Step& s : steps) {
            Key(s.key);
            EXPECT_EQ(l.selection(), s.expected) << l.what << ", key " << s.key;
        }
    }
}

TEST_F(ListTest, DoubleClickCodesOfBothLists)
{
    auto* box = screen->Add(std::make_unique<CListBox>(10, 10, 100, 64, LS_MOUSESELECT, 40));
    auto* control = screen->Add(std::make_unique<CListCtrl>(150, 10, 150, 100, LS_MOUSESELECT | LCS_HEADER, 41));
    control->AddColumn("Name", -1, 12);
    for (int i = 0; i < 4; ++i) {
        box->AddItem(Name(i), i);
        control->AddRow(Name(i), i);
    }
    // Second item: list box rows are 12 px below a 2 px frame; list control
    // rows are 16 px below its 20 px header.
    Click(20, 12 + 12 + 3);
    Click(20, 12 + 12 + 3);
    Click(160, 12 + 20 + 16 + 3);
    Click(160, 12 + 20 + 16 + 3);
    // The list box reports a selection again when the selected row is clicked once more; the list
    // control reports only a real change, so it has one note.
    EXPECT_EQ(recorder.Count(GN_SELECTION_CHANGED, box), 2);
    EXPECT_EQ(recorder.Count(GN_DOUBLE_CLICK, box), 1);
    EXPECT_EQ(recorder.Count(GN_SELECTION_CHANGED, control), 1);
    EXPECT_EQ(recorder.Count(GN_DOUBLE_CLICK, control), 1);
    EXPECT_EQ(recorder.Last(GN_DOUBLE_CLICK)->p1, 1);

    // Too slow for a double click.
    platform::Sleep(kDoubleClickMs + 100);
    Click(160, 12 + 20 + 16 + 3);
    EXPECT_EQ(recorder.Count(GN_DOUBLE_CLICK, control), 1);

    desktop->SetFocus(control);
    Key(28);
    ASSERT_NE(recorder.Last(GN_ENTER), nullptr);
    // Enter reports the row that is selected, row 1 from the clicks above.
    EXPECT_EQ(recorder.Last(GN_ENTER)->p1, 1);
}

TEST_F(ListTest, HeldButtonSelectsOnceAndHoverFollowsTheMouse)
{
    auto* box = screen->Add(std::make_unique<CListBox>(10, 10, 100, 64, LS_MOUSESELECT, 40));
    auto* control = screen->Add(std::make_unique<CListCtrl>(150, 10, 150, 100, LS_MOUSESELECT | LCS_HEADER, 41));
    control->AddColumn("Name", -1, 12);
    // Without LS_MOUSESELECT the hover must still follow the mouse, while clicks leave the
    // selection at -1.
    auto* plain = screen->Add(std::make_unique<CListBox>(10, 120, 100, 64, 0, 42));
    for (int i = 0; i < 4; ++i) {
        box->AddItem(Name(i), i);
        control->AddRow(Name(i), i);
        plain->AddItem(Name(i), i);
    }
    // The y values add the list's top, its frame, any header, the rows above and 3 pixels into the
    // row. For row 1 of the list control that is 12 + 20 + 16 + 3.
    struct Case {
        const char* what;
        CComponent* list;
        int x;
        int rowY[3];  // screen y inside rows 0, 1 and 2
        bool selects;
        std::function<int()> selection, hover;
    } cases[] = {
        {"list box", box, 20, {12 + 3, 12 + 12 + 3, 12 + 24 + 3}, true,
         [&] { return box->GetSelection(); }, [&] { return box->GetHover(); }},
        {"list control", control, 160, {12 + 20 + 3, 12 + 20 + 16 + 3, 12 + 20 + 32 + 3}, true,
         [&] { return control->GetSelection(); }, [&] { return control->GetHover(); }},
        {"list box without mouse selection", plain, 20, {122 + 3, 122 + 12 + 3, 122 + 24 + 3}, false,
         [&] { return plain->GetSelection(); }, [&] { return plain->GetHover(); }},
    };
    for (const Case& c : cases) {
        Mouse(c.x, c.rowY[1], 0);
        EXPECT_EQ(c.hover(), 1) << c.what;
        EXPECT_EQ(c.selection(), -1) << c.what;
        // Pressed on row 1 and dragged over row 2: one selection only.
        Mouse(c.x, c.rowY[1], 1);
        Mouse(c.x, c.rowY[2], 1);
        // Dragging with the button held moves the hover to row 2 but leaves the selection on row
        // 1, where the press happened.
        EXPECT_EQ(c.hover(), 2) << c.what;
        EXPECT_EQ(c.selection(), c.selects ? 1 : -1) << c.what;
        // Released and pressed again: the row under the mouse.
        Mouse(c.x, c.rowY[0], 0);
        Mouse(c.x, c.rowY[0], 1);
        Mouse(c.x, c.rowY[0], 0);
        EXPECT_EQ(c.selection(), c.selects ? 0 : -1) << c.what;
        // The two presses fell on different rows, so they must not count as a double click however
        // fast they came.
        EXPECT_EQ(recorder.Count(GN_DOUBLE_CLICK, c.list), 0) << c.what;
    }
}

TEST_F(ListTest, ListControlColumnsAndRows)
{
    auto* control = screen->Add(std::make_unique<CListCtrl>(10, 10, 204, 104, LCS_HEADER, 41));
    // A row needs at least one column, so this is refused with -1 and no row is added.
    EXPECT_EQ(control->AddRow("refused", 1), -1);
    control->AddColumn("Key", 60, 12);
    control->AddColumn("Action", -1, 12);
    control->AddColumn("Pad", 30, 12);
    EXPECT_EQ(control->AddRow("Up", 7), 0);
    control->SetItemText(0, 1, "walk");
    EXPECT_EQ(control->GetItemText(0, 1), "walk");
    // A column out of range reads as empty text.
    EXPECT_EQ(control->GetItemText(0, 5), "");
    EXPECT_EQ(control->GetItemData(0, 0), 7);
    EXPECT_EQ(control->FindItem(1, "walk"), 0);
    // 200 wide client, 20 for the scroll bar, 90 fixed.
    EXPECT_EQ(control->Columns()[1].width, 90);
    // The stretched column ends at 60 + 90 = 150, where the last one begins.
    EXPECT_EQ(control->Columns()[2].x, 150);
    GuiRect rect;
    EXPECT_TRUE(control->GetCellRect(0, 2, rect));
    EXPECT_EQ(rect.left, 150);
    EXPECT_EQ(rect.top, 20);
    control->Clear();
    EXPECT_EQ(control->GetCount(), 0);
    EXPECT_EQ(control->GetSelection(), -1);
}

TEST_F(ListTest, ComboBoxChoosesAndCloses)
{
    // The screen is passed in as well because the drop-down list is placed there, outside the
    // combo box's own area.
    auto* combo = screen->Add(std::make_unique<CComboBox>(10, 10, 120, 20, screen, 50));
    for (int i = 0; i < 3; ++i)
        combo->AddItem(Name(i), 100 * (i + 1));
    Mouse(20, 15);  // over the combo box: ready
    EXPECT_TRUE(combo->IsReady());
    Click(120, 15);  // drop button
    ASSERT_TRUE(combo->IsDropped());
    CListBox* list = combo->GetList();
    EXPECT_TRUE(desktop->IsChild(list));
    // The open list takes the focus, and losing it is what closes the list again. Choosing an item
    // gives the focus back to the combo box.
    EXPECT_EQ(desktop->GetFocus(), list);
    EXPECT_EQ(list->Y(), 30);
    EXPECT_EQ(list->ClientHeight(), 3 * 12);

    // Second item: list top 30, one-pixel frame, 12-pixel rows.
    Click(20, 30 + 1 + 12 + 4);
    EXPECT_FALSE(combo->IsDropped());
    // The pointer is now only compared with the tree, never followed.
    EXPECT_FALSE(desktop->IsChild(list));
    EXPECT_EQ(combo->GetTextField()->GetCaption(), "item1");
    EXPECT_EQ(recorder.Count(GN_COMBO_CHOSEN, combo), 1);
    EXPECT_EQ(recorder.Last(GN_COMBO_CHOSEN)->p1, 1);
    EXPECT_EQ(recorder.Last(GN_COMBO_CHOSEN)->p2, 200);
    EXPECT_EQ(desktop->GetFocus(), combo);

    combo->SetSelection(2);
    EXPECT_EQ(combo->GetTextField()->GetCaption(), "item2");
    // Selecting from code sends the same note as choosing with the mouse, so the count goes up to
    // two.
    EXPECT_EQ(recorder.Count(GN_COMBO_CHOSEN, combo), 2);
}

TEST_F(ListTest, DropDownIsCutToWholeRows)
{
    auto* combo = screen->Add(std::make_unique<CComboBox>(10, 150, 120, 20, screen, 50));
    for (int i = 0; i < 20; ++i)
        combo->AddItem(Name(i), i);
    Mouse(20, 155);
    Click(120, 155);
    ASSERT_TRUE(combo->IsDropped());
    CListBox* list = combo->GetList();
    // Top at 170, two frame pixels: 68 pixels left, five whole rows.
    EXPECT_EQ(list->Y(), 170);
    EXPECT_EQ(list->ClientHeight(), 5 * 12);
    // Five rows and the frame make 62 pixels, which end at 232, inside the 240-pixel desktop.
    EXPECT_LE(list->Y() + list->Height(), 240);
    EXPECT_EQ(list->GetPage(), 5);
    EXPECT_GT(list->GetScrollbar()->GetMaximum(), 0);

    // Clicking elsewhere moves the focus away and closes the list.
    Click(300, 10);
    EXPECT_FALSE(combo->IsDropped());
    EXPECT_FALSE(desktop->IsChild(list));
}

TEST_F(ListTest, DropDownRowsAreAsTallAsTheFontAndAllShowWhenTheyFit)
{
    // A font taller than the usual 12-pixel row.
    auto tall = std::make_unique<CFont>(true);
    tall->SetFixed(5, 16);
    // Gives the printable characters from 33 to 126 a blank 5 × 16 glyph; only their size matters
    // here.
    for (int c = 33; c < 127; ++c)
        tall->SetGlyph(uint8_t(c), std::make_unique<CImage>(5, 16, 16));
    desktop->SetDefaultFont(tall.get());
    auto* combo = screen->Add(std::make_unique<CComboBox>(10, 10, 120, 20, screen, 50));
    for (int i = 0; i < 3; ++i)
        combo->AddItem(Name(i), i);
    // The last item is selected before opening. The list must still show from the first item and
    // not scroll to the selection, as all three rows fit.
    combo->SetSelection(2);
    Mouse(20, 15);
    Click(120, 15);
    ASSERT_TRUE(combo->IsDropped());
    CListBox* list = combo->GetList();
    EXPECT_EQ(list->GetRowHeight(), 16);
    EXPECT_EQ(list->ClientHeight(), 3 * 16);
    // Every item shows, from the first.
    for (int i = 0; i < 3; ++i) {
        GuiRect rect;
        ASSERT_TRUE(list->GetItemRect(i, rect)) << i;
        EXPECT_EQ(rect.top, 16 * i);
        EXPECT_LE(rect.bottom, list->ClientHeight());
        EXPECT_LE(rect.right, list->ClientWidth());
    }
    // The third row picks the third item.
    Click(20, 30 + 1 + 2 * 16 + 8);
    EXPECT_EQ(combo->GetSelection(), 2);
    // The tall font is destroyed at the end of this test while the desktop lives on, so the
    // fixture's font is put back first.
    desktop->SetDefaultFont(font.get());
}

TEST_F(ListTest, ComboBoxClosedWhileOpenLeavesNothingBehind)
{
    auto* combo = screen->Add(std::make_unique<CComboBox>(10, 10, 120, 20, screen, 50));
    combo->AddItem("a", 1);
    Mouse(20, 15);
    Click(120, 15);
    ASSERT_TRUE(combo->IsDropped());
    // The combo box and its open list go down together with the screen. The second draw pass runs
    // over what the first one left, which would expose a pointer still held to a deleted list.
    desktop->CloseComponent(screen);
    desktop->DrawAll();
    desktop->DrawAll();
    EXPECT_TRUE(desktop->Children().empty());
}

TEST_F(ListTest, ScrollbarButtonsAndKeysMoveThePosition)
{
    auto* bar = screen->Add(std::make_unique<CScrollbar>(10, 10, 20, 200, 0, 60));
    bar->SetRange(10, 60, 0);
    EXPECT_EQ(bar->GetPos(), 10);
    // The bar spans y 10 to 210 and its second button takes the last 20 pixels, so y 205 hits it.
    Click(20, 205);  // second arrow button
    EXPECT_EQ(bar->GetPos(), 11);
    ASSERT_NE(recorder.Last(GN_SCROLL_CHANGED), nullptr);
    // p1 is 1 although the position is now 11, so a listener that needs the position has to ask
    // the bar.
    EXPECT_EQ(recorder.Last(GN_SCROLL_CHANGED)->p1, 1);
    desktop->SetFocus(bar);
    Key(207);
    EXPECT_EQ(bar->GetPos(), 60);
    Key(201);
    // Page Up goes back by 10 from the maximum of 60.
    EXPECT_EQ(bar->GetPos(), 50);
    bar->SetPos(1000);
    EXPECT_EQ(bar->GetPos(), 60);
    bar->Resize(20, 100);
    // After the resize the second button sits at 100 - 20 = 80, and the slider gets the 60 pixels
    // between the two buttons.
    EXPECT_EQ(bar->SecondButton()->Y(), 80);
    EXPECT_EQ(bar->GetSlider()->Height(), 60);
}
