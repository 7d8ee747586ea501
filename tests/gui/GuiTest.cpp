/*
 * Feeds mouse, key, layout and timer input to a desktop of widgets and checks the state,
 * notifications and pixels that result. Most tests build a screen through the fixture, send input
 * with its helpers and read back what its recorder heard; the notifier and current-desktop tests
 * stand alone. The desktop owns the widgets, so the raw pointers returned by Add stay usable after
 * a close only until the next draw pass deletes the closed ones. Expected numbers follow from the
 * widget positions, frame widths and the 6-pixel cells of the test font, so a changed coordinate
 * usually needs its expectations worked out again.
 */
#include "GuiFixture.h"

#include "util/XML.h"

#include <algorithm>

namespace {

using Codes = std::vector<uint32_t>;

// Codes of one family only, to keep mouse chatter out of the comparisons.
Codes Only(const Codes& codes, uint32_t from, uint32_t to)
{
    // Both bounds are inclusive, and order and repeats are kept, so the result can be compared
    // with an exact sequence.
    Codes out;
    for (uint32_t c : codes)
        if (c >= from && c <= to)
            out.push_back(c);
    return out;
}

GuiNotification Note(uint32_t code)
{
    // The other fields keep their defaults, as the notifier tests look at nothing but the code.
    GuiNotification n;
    n.code = code;
    return n;
}

}  // namespace

// ---------------------------------------------------------------- notifier

TEST(NotifierTest, ChangesDuringDispatchWaitForTheNextRecord)
{
    CNotifier notifier;
    Recorder added;
    // Changes the list from inside its own callback in both directions: it adds one listener and
    // removes itself. It counts its calls to prove that it is not reached again.
    struct SelfRemover : CGuiListener {
        CNotifier* notifier = nullptr;
        CGuiListener* toAdd = nullptr;
        int calls = 0;
        bool OnEvent(const GuiNotification&) override
        {
            ++calls;
            notifier->AddListener(toAdd);
            notifier->RemoveListener(this);
            return true;
        }
    } remover;
    remover.notifier = &notifier;
    remover.toAdd = &added;
    // Stands behind the self-remover in the list, which makes it the witness for whether the
    // running dispatch went on.
    Recorder after;
    notifier.AddListener(&remover);
    notifier.AddListener(&after);

    EXPECT_TRUE(notifier.Dispatch(Note(1)));
    EXPECT_EQ(remover.calls, 1);
    EXPECT_TRUE(added.heard.empty());  // added during the dispatch
    EXPECT_TRUE(after.heard.empty());  // the self-removal ended the dispatch

    // The second record meets the changed list: the remover is gone, and both the old listener and
    // the one added meanwhile hear code 2. With the remover's true out of the way, the result is
    // false.
    EXPECT_FALSE(notifier.Dispatch(Note(2)));
    EXPECT_EQ(remover.calls, 1);
    EXPECT_EQ(after.Codes(), Codes{2});
    EXPECT_EQ(added.Codes(), Codes{2});
}

TEST(NotifierTest, RemoveAllListenersStopsTheRunningDispatch)
{
    CNotifier notifier;
    // Returns false on purpose: the dispatch then cannot have stopped because the record was
    // handled, only because the list was emptied under it.
    struct Clearer : CGuiListener {
        CNotifier* notifier = nullptr;
        int calls = 0;
        bool OnEvent(const GuiNotification&) override
        {
            ++calls;
            notifier->RemoveAllListeners();
            return false;
        }
    } clearer;
    clearer.notifier = &notifier;
    Recorder before, after;
    notifier.AddListener(&before);
    notifier.AddListener(&clearer);
    notifier.AddListener(&after);
    notifier.AddListener(&before);  // already present: no second entry

    notifier.Dispatch(Note(7));
    EXPECT_EQ(before.Codes(), Codes{7});
    EXPECT_EQ(clearer.calls, 1);
    EXPECT_TRUE(after.heard.empty());
    EXPECT_EQ(notifier.ListenerCount(), 0u);
    // A further dispatch on the emptied list must reach nobody, so the first recorder still holds
    // just code 7.
    notifier.Dispatch(Note(8));
    EXPECT_EQ(before.Codes(), Codes{7});
}

// ---------------------------------------------------------------- current desktop

// Widgets take their fonts and colours from CGuiDesktop::Current(). Whatever
// order the desktops go in, it is the newest one still alive: one that goes
// must neither leave a dangling current nor drop an older one still alive.
TEST(DesktopTest, CurrentIsTheNewestDesktopStillAlive)
{
    // This test does without the fixture, so it selects the headless platform itself before
    // creating any desktop.
    platform::UseHeadless();
    CInputManager input;
    // Desktops a, b and c are created in that order, so c (index 2) is the newest. For "middle,
    // then oldest", destroying b and then a leaves c current both times, and destroying c leaves
    // none: {2, 2, -1}.
    struct Case {
        const char* what;
        std::vector<int> destroy;  // indices of a, b, c, in order
        std::vector<int> current;  // the current one after each, -1 none
    } cases[] = {
        {"newest first", {2, 1, 0}, {1, 0, -1}},
        {"oldest first", {0, 1, 2}, {2, 2, -1}},
        {"middle first", {1, 2, 0}, {2, 0, -1}},
        {"middle, then oldest", {1, 0, 2}, {2, 2, -1}},
    };
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<CGuiDesktop>> desktops;
        // Plain addresses kept for comparison after the owners are reset. They are never
        // dereferenced, since they may point to destroyed desktops.
        std::vector<CGuiDesktop*> at;
        for (int i = 0; i < 3; ++i) {
            desktops.push_back(std::make_unique<CGuiDesktop>(input));
            at.push_back(desktops.back().get());
        }
        ASSERT_EQ(CGuiDesktop::Current(), at[2]) << c.what;
        for (size_t step = 0; step < c.destroy.size(); ++step) {
            desktops[size_t(c.destroy[step])].reset();
            CGuiDesktop* expected = c.current[step] < 0 ? nullptr : at[size_t(c.current[step])];
            EXPECT_EQ(CGuiDesktop::Current(), expected) << c.what << ", step " << step;
        }
    }
}

// ---------------------------------------------------------------- routing and focus

TEST_F(GuiTest, ClickInClientAreaFocusesTheComponent)
{
    CScreen* screen = MakeScreen();
    auto* a = screen->Add(std::make_unique<CEdit>(10, 10, 100, 20, 0, 11));
    auto* b = screen->Add(std::make_unique<CEdit>(10, 50, 100, 20, 0, 12));
    // Listens on the component itself, apart from the fixture's recorder, to show that a widget's
    // own listeners also hear the loss of focus.
    Recorder onA;
    a->AddListener(&onA);

    Click(20, 15);
    EXPECT_TRUE(a->GetFlags() & CF_FOCUS);
    EXPECT_EQ(desktop->GetFocus(), a);
    Click(20, 55);
    EXPECT_FALSE(a->GetFlags() & CF_FOCUS);
    EXPECT_TRUE(b->GetFlags() & CF_FOCUS);

    std::vector<std::pair<uint32_t, int32_t>> focusNotes;
    for (const auto& n : recorder.heard)
        if (n.code == GN_FOCUS_GAINED || n.code == GN_FOCUS_LOST)
            focusNotes.push_back({n.code, n.id});
    // The second click must report the loss by field 11 before the gain by field 12. Comparing the
    // whole list also catches repeated or missing notes.
    const std::vector<std::pair<uint32_t, int32_t>> expected = {
        {GN_FOCUS_GAINED, 11}, {GN_FOCUS_LOST, 11}, {GN_FOCUS_GAINED, 12}};
    EXPECT_EQ(focusNotes, expected);
    EXPECT_GE(onA.Count(GN_FOCUS_LOST), 1);
}

// A drag starts from a press on the frame, follows the pointer by its movement since the press,
// and ends on release. The box is therefore checked after two moves, after the release and after a
// later move with no button down.
TEST_F(GuiTest, DraggingByTheFrameMovesUntilTheButtonsAreReleased)
{
    auto* box = desktop->Add(std::make_unique<CComponent>(50, 50, 100, 80, 7));
    box->SetFlags(CF_DRAGGABLE, CF_DRAGGABLE);
    auto* other = desktop->Add(std::make_unique<CButton>(200, 200, 40, 20, "x", 8));

    Mouse(50, 60);
    Mouse(50, 60, 1);  // on the one-pixel frame
    EXPECT_EQ(desktop->GetDragged(), box);
    // The pointer moved by (20, 15), so the box goes from (50, 50) to (70, 65) and keeps the spot
    // where it was gripped.
    Mouse(70, 75, 1);
    EXPECT_EQ(box->X(), 70);
    EXPECT_EQ(box->Y(), 65);
    // Everything else is swallowed while dragging.
    Key(15);
    // Tab would otherwise have moved the focus to a tab stop; none having the focus shows that the
    // key was swallowed.
    EXPECT_EQ(desktop->GetFocus(), nullptr);
    Mouse(75, 75, 1);
    EXPECT_EQ(box->X(), 75);

    Mouse(75, 75, 0);
    EXPECT_EQ(desktop->GetDragged(), nullptr);
    EXPECT_FALSE(box->GetFlags() & CF_DRAGGING);
    Mouse(120, 120, 0);
    EXPECT_EQ(box->X(), 75);
    EXPECT_EQ(box->Y(), 65);
    EXPECT_EQ(other->X(), 200);

    // A press inside the client area does not drag.
    Mouse(100, 100, 1);
    EXPECT_EQ(desktop->GetDragged(), nullptr);
    // The box is now at (75, 65) and 100 × 80 in size, so (100, 100) is well inside it. The press
    // gives it the focus instead of starting a drag.
    EXPECT_EQ(desktop->GetFocus(), box);
}

// Hiding a widget does not take the focus away. Until it is shown again, typed text is lost and
// Tab does not move on, and the text "ab" stays as it was.
TEST_F(GuiTest, HiddenFocusedComponentSwallowsKeys)
{
    auto font = MakeFont();
    CScreen* screen = MakeScreen();
    auto* edit = screen->Add(std::make_unique<CEdit>(10, 10, 100, 20, 0, 1));
    auto* button = screen->Add(std::make_unique<CButton>(10, 50, 60, 20, "b", 2));
    edit->SetFont(font.get());
    desktop->SetFocus(edit);
    Type("ab");
    EXPECT_EQ(edit->GetCaption(), "ab");

    edit->Show(false);
    Type("c");
    Key(15);
    EXPECT_EQ(edit->GetCaption(), "ab");
    EXPECT_EQ(desktop->GetFocus(), edit);

    edit->Show(true);
    Key(15);
    EXPECT_EQ(desktop->GetFocus(), button);
}

// Move takes effect only if the component accepts events. Being hidden alone does not stop that,
// but being hidden and disabled together does.
TEST_F(GuiTest, HiddenButEnabledComponentStillHandlesEventsSentToIt)
{
    auto* component = desktop->Add(std::make_unique<CComponent>(0, 0, 50, 50, 3));
    component->Show(false);
    component->Move(5, 6);
    EXPECT_EQ(component->X(), 5);
    component->Enable(false);
    component->Move(9, 9);  // hidden and disabled: ignored
    EXPECT_EQ(component->X(), 5);
}

// The walk goes depth first in the order of adding: button 1, button 2 inside the group, then
// button 3. The label, the group itself and the hidden button are not stops, so their ids must not
// turn up.
TEST_F(GuiTest, TabWalksTheTabStopsOfNestedContainersAndWraps)
{
    CScreen* screen = MakeScreen();
    auto* b1 = screen->Add(std::make_unique<CButton>(10, 10, 40, 20, "1", 1));
    screen->Add(std::make_unique<CLabel>(10, 40, 40, 20, "label", 15, 9));
    auto* group = screen->Add(std::make_unique<CScreen>(0, 100, 200, 100, 20));
    auto* b2 = group->Add(std::make_unique<CButton>(10, 10, 40, 20, "2", 2));
    auto* hidden = group->Add(std::make_unique<CButton>(60, 10, 40, 20, "h", 4));
    hidden->Show(false);
    auto* b3 = screen->Add(std::make_unique<CButton>(100, 10, 40, 20, "3", 3));

    std::vector<int32_t> forward;
    // With no focus yet, the first Tab lands on the first stop, and the fourth wraps from 3 back
    // to 1.
    for (int i = 0; i < 4; ++i) {
        Key(15);
        forward.push_back(desktop->GetFocus()->GetId());
    }
    EXPECT_EQ(forward, (std::vector<int32_t>{1, 2, 3, 1}));

    // The focus is on button 1 from the loop above, so the first step backwards wraps to 3.
    Hold(42, true);  // left shift
    std::vector<int32_t> backward;
    for (int i = 0; i < 3; ++i) {
        Key(15);
        backward.push_back(desktop->GetFocus()->GetId());
    }
    Hold(42, false);
    EXPECT_EQ(backward, (std::vector<int32_t>{3, 2, 1}));
    (void)b1;
    (void)b2;
    (void)b3;
}

TEST_F(GuiTest, ArrowKeysFindTheNearestTabStopWithin45Degrees)
{
    CScreen* screen = MakeScreen();
    // b1 b2
    // b3 b4
    auto* b1 = screen->Add(std::make_unique<CButton>(10, 10, 40, 20, "1", 1));
    auto* b2 = screen->Add(std::make_unique<CButton>(110, 10, 40, 20, "2", 2));
    auto* b3 = screen->Add(std::make_unique<CButton>(10, 110, 40, 20, "3", 3));
    screen->Add(std::make_unique<CButton>(110, 110, 40, 20, "4", 4));

    // One key press from a given button. The expected id is the button focused afterwards, and
    // moved is what HandleEvent returns, false when no stop lies in that direction and the focus
    // stays put.
    struct Case {
        CComponent* from;
        uint16_t key;
        int32_t expected;
        bool moved;
    };
    const Case cases[] = {
        {b1, 205, 2, true},   // right
        {b1, 208, 3, true},   // down
        {b3, 200, 1, true},   // up: straight up beats the nearer diagonal
        {b1, 203, 1, false},  // left: nothing there
        {b1, 200, 1, false},  // up: nothing there
        {b2, 203, 1, true},   // left
    };
    for (const Case& c : cases) {
        desktop->SetFocus(c.from);
        // The event is built by hand and given straight to the desktop because the test needs the
        // return value.
        GuiEvent e;
        e.type = GE_KEY_DOWN;
        e.key = c.key;
        EXPECT_EQ(desktop->HandleEvent(e), c.moved) << c.from->GetId() << " key " << c.key;
        EXPECT_EQ(desktop->GetFocus()->GetId(), c.expected) << c.from->GetId() << " key " << c.key;
    }
}

// Closing only marks widgets dead and cuts them off from focus and lookup; the draw pass deletes
// them. That is why screen and button may still be read after CloseById but not after DrawAll.
TEST_F(GuiTest, ClosedComponentIsNotDrawnButDeletedAfterTheDrawPass)
{
    CScreen* screen = MakeScreen();
    auto* button = screen->Add(std::make_unique<CButton>(10, 10, 40, 20, "x", 5));
    Recorder onButton;
    button->AddListener(&onButton);
    desktop->SetFocus(button);
    desktop->CloseById(1);  // the screen with its button
    EXPECT_TRUE(screen->IsDead());
    EXPECT_TRUE(button->IsDead());
    EXPECT_EQ(desktop->GetFocus(), nullptr);
    EXPECT_EQ(desktop->FindById(5), nullptr);
    EXPECT_GE(onButton.Count(GN_CLOSED), 1);
    // The dead screen is still in the list at this point, which keeps the pointers above valid.
    EXPECT_EQ(desktop->Children().size(), 1u);
    desktop->DrawAll();
    EXPECT_TRUE(desktop->Children().empty());
}

TEST_F(GuiTest, LayoutReadsAndWritesTheAttributes)
{
    CXMLElement element("Button");
    element.SetAttribute("X", "12");
    element.SetAttribute("Y", "-7");
    element.SetAttribute("Caption", "Go");
    // Trailing letters are ignored when a number is read, so this gives 42, and WriteLayout later
    // writes a plain "42".
    element.SetAttribute("ID", "42x");
    element.SetAttribute("Height", "30");
    element.SetAttribute("Edge", "4");
    element.SetAttribute("Flags", "128");
    auto* button = desktop->Add(std::make_unique<CButton>(0, 0, 80, 20, "", 0));
    button->ReadLayout(element);
    EXPECT_EQ(button->X(), 12);
    EXPECT_EQ(button->Y(), -7);
    EXPECT_EQ(button->Width(), 0);  // missing Width reads as 0
    EXPECT_EQ(button->Height(), 30);
    EXPECT_EQ(button->GetCaption(), "Go");
    EXPECT_EQ(button->GetId(), 42);
    EXPECT_EQ(button->GetEdge(), 4u);
    EXPECT_EQ(button->GetFlags(), 128u);
    EXPECT_EQ(button->GetTextAlignment(), 0u);
    // The frame takes 4 of the 30 pixels of height, which leaves 26.
    EXPECT_EQ(button->ClientHeight(), 26);

    // WriteLayout keeps a Class attribute that is already there and fills in "Component" only when
    // there is none, as the bare element below shows.
    CXMLElement out("Button");
    out.SetAttribute("Class", "Button");
    button->WriteLayout(out);
    EXPECT_EQ(out.GetAttribute("Class"), "Button");
    EXPECT_EQ(out.GetAttribute("Y"), "-7");
    EXPECT_EQ(out.GetAttribute("ID"), "42");
    EXPECT_EQ(out.GetAttribute("Caption"), "Go");
    CXMLElement bare("Thing");
    button->WriteLayout(bare);
    EXPECT_EQ(bare.GetAttribute("Class"), "Component");
}

// ---------------------------------------------------------------- buttons and check boxes

TEST_F(GuiTest, ButtonPressLeaveReenterAndClick)
{
    CScreen* screen = MakeScreen();
    auto* button = screen->Add(std::make_unique<CButton>(20, 20, 80, 30, "OK", 9));
    Mouse(30, 30);
    Mouse(30, 30, 1);
    EXPECT_EQ(desktop->GetCapture(), button);
    // Moving off with the button held cancels the press but keeps the capture. Coming back presses
    // again without a new mouse press, and only a release inside gives the click.
    Mouse(200, 200, 1);
    Mouse(31, 31, 1);
    Mouse(31, 31, 0);
    // The range 0x3000 to 0x3002 takes in the press, cancel and click codes and leaves out the
    // hover notes that the same mouse moves cause.
    EXPECT_EQ(Only(recorder.Codes(button), 0x3000, 0x3002),
              (Codes{GN_PRESSED, GN_PRESS_CANCELLED, GN_PRESSED, GN_CLICKED}));
    EXPECT_EQ(desktop->GetCapture(), nullptr);
    EXPECT_FALSE(button->IsPressed());

    // Released outside: no click.
    recorder.heard.clear();
    Mouse(30, 30, 1);
    Mouse(250, 30, 1);
    Mouse(250, 30, 0);
    EXPECT_EQ(Only(recorder.Codes(button), 0x3000, 0x3002), (Codes{GN_PRESSED, GN_PRESS_CANCELLED}));
}

// Space (57) acts in two steps, pressing on key down and clicking on key up. Enter (28) clicks at
// once without a press, so two clicks follow a single GN_PRESSED.
TEST_F(GuiTest, ButtonKeysClickWithSpaceAndEnter)
{
    CScreen* screen = MakeScreen();
    auto* button = screen->Add(std::make_unique<CButton>(20, 20, 80, 30, "OK", 9));
    desktop->SetFocus(button);
    Key(57);
    EXPECT_TRUE(button->IsPressed());
    Key(57, GE_KEY_UP);
    Key(28);
    EXPECT_EQ(Only(recorder.Codes(button), 0x3000, 0x3002), (Codes{GN_PRESSED, GN_CLICKED, GN_CLICKED}));
}

// A colour-keyed pixel under the pointer counts as outside the button. The button takes its size
// from the image, 20 pixels instead of the 60 passed in.
TEST_F(GuiTest, ImageButtonHitsOnlyItsOpaquePixels)
{
    // Left half transparent (colour key), right half opaque.
    CImage image(20, 20, 16);
    image.SetColorKey(0xFF00FF);
    const uint32_t key = image.GetRawColorKey();
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            // Rows are stepped by the image's own row size, and a 16-bit pixel is stored low byte
            // first.
            uint8_t* p = image.GetData() + y * image.GetRowSize() + x * 2;
            const uint32_t v = x < 10 ? key : 0x1234;
            p[0] = uint8_t(v);
            p[1] = uint8_t(v >> 8);
        }
    CScreen* screen = MakeScreen();
    auto* button = screen->Add(std::make_unique<CImageButton>(40, 40, 60, 60, "", 3));
    button->SetImages(&image, &image, &image);
    EXPECT_EQ(button->Width(), 20);

    Mouse(45, 45);
    Mouse(45, 45, 1);  // transparent: the button is not there
    Mouse(45, 45, 0);
    EXPECT_TRUE(Only(recorder.Codes(button), 0x3000, 0x3002).empty());

    // The button starts at x 40, so page x 55 is image column 15, in the opaque half, while x 45
    // is column 5, in the transparent half.
    Mouse(55, 45);
    Mouse(55, 45, 1);
    Mouse(45, 45, 1);  // onto the transparent half while held
    Mouse(45, 45, 0);
    EXPECT_EQ(Only(recorder.Codes(button), 0x3000, 0x3002), (Codes{GN_PRESSED, GN_PRESS_CANCELLED}));
}

TEST_F(GuiTest, CheckBoxTogglesOnlyOnReleaseInside)
{
    CScreen* screen = MakeScreen();
    auto* box = screen->Add(std::make_unique<CCheckBox>(20, 20, 100, 20, "Sound", 4));
    Click(30, 30);
    EXPECT_TRUE(box->IsChecked());
    ASSERT_NE(recorder.Last(GN_CLICKED), nullptr);
    // The click note carries the new state in p1: 1 when the box has just been checked, 0 when it
    // has been cleared.
    EXPECT_EQ(recorder.Last(GN_CLICKED)->p1, 1);

    recorder.heard.clear();
    Mouse(30, 30, 1);
    Mouse(200, 200, 1);
    Mouse(200, 200, 0);
    EXPECT_TRUE(box->IsChecked());
    EXPECT_EQ(Only(recorder.Codes(box), 0x3000, 0x3002), (Codes{GN_PRESSED, GN_PRESS_CANCELLED}));

    Click(30, 30);
    EXPECT_FALSE(box->IsChecked());
    EXPECT_EQ(recorder.Last(GN_CLICKED)->p1, 0);

    // A disabled box ignores clicks but still follows layout changes.
    box->Enable(false);
    Click(30, 30);
    EXPECT_FALSE(box->IsChecked());
    // Disabling blocks the mouse but not Move as long as the box is visible; the hidden and
    // disabled component in the earlier test ignored it.
    box->Move(25, 20);
    EXPECT_EQ(box->X(), 25);
    box->Enable(true);
    EXPECT_TRUE(box->IsEnabled());
}

// ---------------------------------------------------------------- text field

class EditTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        font = MakeFont();
        desktop->SetDefaultFont(font.get());
        screen = MakeScreen();
    }
    // The screen owns the field, and the caller gets a plain pointer that already has the focus,
    // so Type and Key reach it at once. Tests that need the caret at the end press End themselves.
    CEdit* MakeEdit(uint32_t style, const std::string& text = "")
    {
        auto* edit = screen->Add(std::make_unique<CEdit>(10, 10, 200, 24, style, 30));
        edit->SetCaption(text);
        desktop->SetFocus(edit);
        return edit;
    }
    std::unique_ptr<CFont> font;
    CScreen* screen = nullptr;
};

TEST_F(EditTest, CharacterRulesOfTheStyles)
{
    // A maxLength of -1 means no limit. In the table a minus sign counts only at the start, so
    // "-12-a3" becomes "-123", and ES_UPPER wins when both case styles are set.
    struct Case {
        uint32_t style;
        int maxLength;
        const char* typed;
        const char* expected;
    };
    const Case cases[] = {
        {0, -1, "Hi 2u", "Hi 2u"},
        {ES_DIGITS, -1, "-12-a3", "-123"},
        {ES_DIGITS | ES_NOMINUS, -1, "-12-a3", "123"},
        {ES_UPPER, -1, "aBc", "ABC"},
        {ES_LOWER, -1, "aBc", "abc"},
        {ES_UPPER | ES_LOWER, -1, "aBc", "ABC"},
        {0, 3, "abcd", "abc"},
    };
    for (const Case& c : cases) {
        CEdit* edit = MakeEdit(c.style);
        edit->SetMaxLength(c.maxLength);
        Type(c.typed);
        EXPECT_EQ(edit->GetCaption(), c.expected) << c.typed << " style " << c.style;
        // Closed so that the next case does not share the screen with the field of this one.
        desktop->CloseComponent(edit);
    }
}

// A full field refuses a plain character, but typing over a selection removes the selected text
// first. Three characters go and one comes, so the "x" fits within the limit of 3.
TEST_F(EditTest, MaxLengthStillReplacesASelection)
{
    CEdit* edit = MakeEdit(0, "abc");
    edit->SetMaxLength(3);
    Key(207);  // End
    Type("d");
    EXPECT_EQ(edit->GetCaption(), "abc");
    Hold(42, true);
    Key(199);  // Shift+Home selects to the start
    Hold(42, false);
    EXPECT_EQ(edit->GetSelectedText(), "abc");
    EXPECT_EQ(edit->GetCaret(), 0);
    Type("x");
    EXPECT_EQ(edit->GetCaption(), "x");
    EXPECT_FALSE(edit->HasSelection());
}

// Shift+Left twice takes the caret from 5 to 3 and selects "lo". The first plain Left just clears
// the selection and leaves the caret at 3; the next one moves it to 2.
TEST_F(EditTest, LeftWithoutShiftOnlyDropsTheSelection)
{
    CEdit* edit = MakeEdit(0, "hello");
    Key(207);
    Hold(42, true);
    Key(203);
    Key(203);
    Hold(42, false);
    EXPECT_EQ(edit->GetSelectedText(), "lo");
    EXPECT_EQ(edit->GetCaret(), 3);
    Key(203);
    EXPECT_FALSE(edit->HasSelection());
    EXPECT_EQ(edit->GetCaret(), 3);
    Key(203);
    EXPECT_EQ(edit->GetCaret(), 2);
}

TEST_F(EditTest, DeleteBackspaceAndEnter)
{
    CEdit* edit = MakeEdit(ES_ENTERNOTIFY, "abcd");
    Key(207);
    // Delete (211) is sent by hand to see the return value: with nothing behind the caret the
    // field does not claim the key, so it can go on to others.
    GuiEvent del;
    del.type = GE_KEY_DOWN;
    del.key = 211;
    EXPECT_FALSE(edit->HandleEvent(del));  // at the end the key goes on
    Key(14);
    EXPECT_EQ(edit->GetCaption(), "abc");
    Key(199);
    Key(211);
    EXPECT_EQ(edit->GetCaption(), "bc");
    Key(28);
    EXPECT_EQ(recorder.Count(GN_EDIT_ENTER, edit), 1);
    // Backspace and the second Delete changed the text. The Delete at the end and the SetCaption
    // in MakeEdit add no change notes.
    EXPECT_EQ(recorder.Count(GN_EDIT_CHANGED, edit), 2);
}

TEST_F(EditTest, ClipboardRoundTrip)
{
    CEdit* edit = MakeEdit(0, "hello world");
    // The end is exclusive: characters 6 to 10 are "world".
    edit->SetSelection(6, 11);
    Hold(29, true);  // left control
    Key(46);         // C
    EXPECT_EQ(platform::System().GetClipboardText(), "world");
    Key(45);  // X
    EXPECT_EQ(edit->GetCaption(), "hello ");
    Key(47);  // V
    Key(47);
    Hold(29, false);
    EXPECT_EQ(edit->GetCaption(), "hello worldworld");
    EXPECT_EQ(edit->GetCaret(), 16);
    // The cut and the two pastes count as changes, the copy does not. The caret ends at 6 + 5 + 5
    // = 16.
    EXPECT_EQ(recorder.Count(GN_EDIT_CHANGED, edit), 3);
}

TEST_F(EditTest, APasswordIsKeptButNeverCopied)
{
    // Seeded so that the last check can tell a clipboard emptied by the copy from one that was
    // left alone.
    platform::System().SetClipboardText("before");
    CEdit* edit = MakeEdit(ES_PASSWORD);
    Type("sesame");
    EXPECT_EQ(edit->GetCaption(), "sesame");
    edit->SetSelection(0, 6);
    Hold(29, true);  // left control
    Key(46);         // C
    Hold(29, false);
    EXPECT_EQ(platform::System().GetClipboardText(), "");
}

// Pasted characters pass the same filter as typed ones. From "1a2\n345" the letter and the line
// break drop out, and after the 9 only 1, 2 and 3 fit the limit of 4.
TEST_F(EditTest, PastedTextFollowsTheFieldRules)
{
    CEdit* edit = MakeEdit(ES_DIGITS | ES_NOMINUS, "9");
    edit->SetMaxLength(4);
    Key(207);
    platform::System().SetClipboardText("1a2\n345");
    Hold(29, true);
    Key(47);
    Hold(29, false);
    EXPECT_EQ(edit->GetCaption(), "9123");
    EXPECT_EQ(edit->GetCaret(), 4);
}

TEST_F(EditTest, MouseDragSelects)
{
    CEdit* edit = MakeEdit(0, "abcdef");
    // Text starts at the client's left edge (x 12 on the page); cells are 6 px.
    Mouse(12 + 1, 20);
    Mouse(12 + 1, 20, 1);
    // This is 19 pixels into the text, just past the third 6-pixel cell, so the selection runs
    // from 0 to 3.
    Mouse(12 + 6 * 3 + 1, 20, 1);
    Mouse(12 + 6 * 3 + 1, 20, 0);
    EXPECT_EQ(edit->GetSelectedText(), "abc");
    EXPECT_EQ(desktop->GetCapture(), nullptr);
}

TEST_F(EditTest, LongTextScrollsToKeepTheCaretInView)
{
    CEdit* edit = MakeEdit(0);
    // Sixty cells of 6 pixels make 360, more than the 200-pixel field can show, so the view has to
    // scroll.
    Type(std::string(60, 'w'));
    EXPECT_GT(edit->GetFirstVisible(), 0);
    EXPECT_LT(edit->GetCaretOffset(), edit->Width());
    Key(199);
    EXPECT_EQ(edit->GetFirstVisible(), 0);
    EXPECT_EQ(edit->GetCaretOffset(), 0);
}

// ---------------------------------------------------------------- hot tips

TEST_F(GuiTest, HotTipStaysInsideTheDesktop)
{
    auto font = MakeFont();
    desktop->SetDefaultFont(font.get());
    // A tip is centred above its target with a gap of 2, then pushed inside margins of 10 at the
    // left, top and right and 20 at the bottom. For the target at x 300, centring gives 300 - 15 =
    // 285, whose right end of 336 passes 320 - 10, so the tip moves to 259. Integer division cuts
    // (20 - 51) / 2 to -15.
    struct Case {
        int x, y, w, h;
        int tipX, tipY;
    };
    // Tip "Tip text": 8 cells of 6 px less the last gap, plus 4 = 51 × 14.
    const Case cases[] = {
        {100, 100, 20, 20, 100 + (20 - 51) / 2, 100 - 14 - 2},  // free
        {300, 100, 20, 20, 320 - 51 - 10, 84},                  // right border
        {100, 230, 20, 10, 85, 240 - 14 - 20},                  // bottom border
        {0, 0, 20, 20, 10, 10},                                 // top left corner
    };
    for (const Case& c : cases) {
        CScreen* screen = MakeScreen();
        auto* target = screen->Add(std::make_unique<CButton>(c.x, c.y, c.w, c.h, "t", 2));
        auto* tip = screen->Add(std::make_unique<CHottip>(0, 0, 10, 10, "", 3));
        tip->AttachTo(target, "Tip text");
        EXPECT_EQ(tip->Width(), 51);
        EXPECT_EQ(tip->Height(), 14);
        EXPECT_EQ(tip->X(), c.tipX) << c.x << "," << c.y;
        EXPECT_EQ(tip->Y(), c.tipY) << c.x << "," << c.y;
        // Closing and then drawing deletes this round's widgets, so the next case starts with an
        // empty desktop.
        desktop->CloseComponent(screen);
        desktop->DrawAll();
    }
}

TEST_F(GuiTest, HotTipShowsAfterTheDelayAndHidesWhenLeft)
{
    auto font = MakeFont();
    desktop->SetDefaultFont(font.get());
    CScreen* screen = MakeScreen();
    auto* target = screen->Add(std::make_unique<CButton>(100, 100, 40, 20, "t", 2));
    auto* tip = screen->Add(std::make_unique<CHottip>(0, 0, 10, 10, "", 3));
    tip->AttachTo(target, "Help");
    EXPECT_FALSE(tip->IsVisible());
    Mouse(110, 110);
    // The times add up over updates: 0.3 seconds is too short for the delay, and 0.6 in total is
    // enough.
    desktop->UpdateAll(0.3f);
    EXPECT_FALSE(tip->IsVisible());
    desktop->UpdateAll(0.3f);
    EXPECT_TRUE(tip->IsVisible());
    Mouse(10, 10);
    EXPECT_FALSE(tip->IsVisible());
    // The tip must drop its pointer as soon as the target closes, before the draw pass deletes the
    // target.
    desktop->CloseComponent(target);
    EXPECT_EQ(tip->GetTarget(), nullptr);
}

TEST_F(GuiTest, HotTipAttachesByLayoutWhenAdded)
{
    auto font = MakeFont();
    desktop->SetDefaultFont(font.get());
    CScreen* screen = MakeScreen();
    auto* target = screen->Add(std::make_unique<CButton>(100, 100, 40, 20, "t", 77));
    auto tip = std::make_unique<CHottip>(0, 0, 10, 10, "", 3);
    CXMLElement element("Hottip");
    element.SetAttribute("AttachTo", "77");
    element.SetAttribute("Caption", "Hello");
    // The tip is in no tree yet, so the id from AttachTo cannot be looked up here. The target is
    // found when the tip is added to the screen.
    tip->ReadLayout(element);
    CHottip* raw = screen->Add(std::move(tip));
    EXPECT_EQ(raw->GetTarget(), target);
    // Attaching also makes the tip a listener of its target.
    EXPECT_TRUE(target->HasListener(raw));
}

// ---------------------------------------------------------------- slider

TEST_F(GuiTest, SliderValueAndThumbFollowEachOther)
{
    CScreen* screen = MakeScreen();
    auto* slider = screen->Add(std::make_unique<CSlider>(10, 10, 20, 120, 0, 5));
    // With a range of 100 and a thumb of 20 in 120 pixels, there are 100 pixels of travel, so one
    // value step is one pixel.
    slider->SetRange(100, 20);
    slider->SetValue(50);
    EXPECT_EQ(slider->GetThumbPos(), 50);
    slider->SetValue(500);
    EXPECT_EQ(slider->GetValue(), 100);
    slider->SetThumbPos(25);
    EXPECT_EQ(slider->GetValue(), 25);
    // One note for each of the values 50, 100 (clamped from 500) and 25.
    EXPECT_EQ(recorder.Count(GN_SLIDER_CHANGED, slider), 3);

    // With an empty range there is nowhere to travel: the value stays at 0, the thumb fills the
    // client area, and setting a thumb position has no effect.
    slider->SetRange(0, 20);
    slider->SetValue(40);
    EXPECT_EQ(slider->GetValue(), 0);
    EXPECT_EQ(slider->GetThumbLength(), 0);
    GuiRect thumb;
    slider->GetThumbRect(thumb);
    EXPECT_EQ(thumb.Width(), slider->ClientWidth());
    EXPECT_EQ(thumb.Height(), slider->ClientHeight());
    slider->SetThumbPos(30);
    EXPECT_EQ(slider->GetValue(), 0);
}

TEST_F(GuiTest, SliderDragsItsThumb)
{
    CScreen* screen = MakeScreen();
    auto* slider = screen->Add(std::make_unique<CSlider>(10, 10, 120, 20, SS_HORIZONTAL, 5));
    slider->SetRange(100, 20);
    Mouse(15, 15);
    Mouse(15, 15, 1);  // on the thumb at 0
    Mouse(65, 15, 1);
    EXPECT_EQ(slider->GetThumbPos(), 50);
    EXPECT_EQ(slider->GetValue(), 50);
    // The end of a drag is told to the slider's own listeners but does not reach the fixture's
    // recorder, hence a second recorder here.
    Recorder own;
    slider->AddListener(&own);
    Mouse(65, 15, 0);
    EXPECT_EQ(own.Count(GN_SLIDER_DRAG_END), 1);
    EXPECT_EQ(recorder.Count(GN_SLIDER_DRAG_END), 0);
    Mouse(125, 15);
    Mouse(125, 15, 1);  // behind the thumb: one page step (2 px) on
    EXPECT_EQ(slider->GetThumbPos(), 52);
}

// ---------------------------------------------------------------- draw pass

TEST_F(GuiTest, DrawPassClipsChildrenAndSkipsClosedOnes)
{
    auto* group = desktop->Add(std::make_unique<CScreen>(0, 0, 50, 50, 1));
    auto* button = group->Add(std::make_unique<CButton>(30, 30, 40, 40, 2));
    // The top byte of the colour entry is masked off before converting, so the value can be
    // compared with a raw page pixel.
    const uint32_t face = page.ToNative(button->GetColour(15) & 0xFFFFFF);
    const uint32_t black = page.ToNative(0);
    // Blacks out the page before a pass, so a pixel left over from the previous one cannot be
    // taken for a fresh one.
    auto clear = [&] { page.FillBox(0, 0, page.GetWidth() - 1, page.GetHeight() - 1, black, true); };

    clear();
    desktop->DrawAll();
    EXPECT_EQ(page.GetPixel(40, 40), face);
    // The button reaches to 70, so this point would show its face if the group did not clip at 50.
    EXPECT_EQ(page.GetPixel(55, 55), black);  // outside the container's client area
    // The draw pass must put the page origin and clip rectangle back, or later drawing would be
    // shifted or cut.
    EXPECT_EQ(page.OriginX, 0);
    EXPECT_EQ(page.GetClipRight(), page.GetWidth() - 1);

    button->Show(false);
    clear();
    desktop->DrawAll();
    EXPECT_EQ(page.GetPixel(40, 40), black);

    // Shown again first, so that the empty pixel below can only come from closing it.
    button->Show(true);
    desktop->CloseComponent(button);
    clear();
    desktop->DrawAll();
    EXPECT_EQ(page.GetPixel(40, 40), black);
}
