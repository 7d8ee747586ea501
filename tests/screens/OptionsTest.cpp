// The options screen's key capture and the set list's file search.

#include "screens/OptionsScreen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Checks three static helpers of the options screen without opening a screen. Capture turns one
// frame's input into wait, bind or cancel, and a table runs it over key presses, mouse travel and
// Escape. RowData packs a player and a control into one int, which PlayerOf and ControlOf must
// take apart again. FindSets is run on real files in a temporary directory, written first and
// removed at the end.
TEST(OptionsTest, CaptureBindsTheFirstPressOrADeliberateMouseMove)
{
    using Step = COptionsScreen::CaptureStep;
    using Travel = COptionsScreen::MouseTravel;
    constexpr int kEscape = 1;
    // The rows are built from the threshold itself, so they follow if it is retuned: a travel of
    // kFar - 1 still waits, exactly kFar binds.
    constexpr int kFar = COptionsScreen::kCaptureTravel;
    // Positions of the mouse's movement controls: left, right, up, down.
    auto moved = [](int dx, int dy) { return Travel{dx, dy, 212, 213, 214, 215}; };
    // Priorities the rows fix: an Escape press cancels even with a key down, and a key beats any
    // mouse travel. When both axes reach the threshold the longer one decides, so (kFar + 20,
    // -kFar) binds right, 213, not up.
    struct Case {
        const char* what;
        bool escapePressed;
        int firstPress;
        Travel travel;
        Step::Kind kind;
        int position;
    } cases[] = {
        {"nothing pressed", false, 0, moved(0, 0), Step::Wait, -1},
        {"no position at all", false, -1, moved(0, 0), Step::Wait, -1},
        {"a key", false, 30, moved(0, 0), Step::Bind, 30},
        {"left mouse button pressed afresh", false, 216, moved(0, 0), Step::Bind, 216},
        {"right mouse button", false, 217, moved(0, 0), Step::Bind, 217},
        {"a joystick control", false, 240, moved(0, 0), Step::Bind, 240},
        {"a key while the mouse drifts far", false, 30, moved(-3 * kFar, 0), Step::Bind, 30},
        {"mouse drift", false, 0, moved(kFar - 1, -(kFar - 1)), Step::Wait, -1},
        {"mouse moved left", false, 0, moved(-kFar, 5), Step::Bind, 212},
        {"mouse moved right", false, 0, moved(kFar + 20, -kFar), Step::Bind, 213},
        {"mouse moved up", false, 0, moved(10, -kFar), Step::Bind, 214},
        {"mouse moved down", false, 0, moved(-10, 2 * kFar), Step::Bind, 215},
        {"mouse without movement controls", false, 0, Travel{2 * kFar, 0, 0, 0, 0, 0}, Step::Wait, -1},
        {"Escape pressed", true, kEscape, moved(0, 0), Step::Cancel, -1},
        {"Escape pressed with a key", true, 30, moved(0, 0), Step::Cancel, -1},
        {"Escape as the first press", false, kEscape, moved(0, 0), Step::Wait, -1},
    };
    for (const Case& c : cases) {
        const Step step = COptionsScreen::Capture(c.escapePressed, c.firstPress, kEscape, c.travel);
        EXPECT_EQ(step.kind, c.kind) << c.what;
        // Only Bind carries a position worth checking; the -1 in the other rows is never compared.
        if (c.kind == Step::Bind) {
            EXPECT_EQ(step.position, c.position) << c.what;
        }
    }
}

TEST(OptionsTest, RowDataNamesPlayerAndControl)
{
    std::set<int> seen;
    for (int player = 0; player < 4; ++player)
        for (int control = 0; control < 5; ++control) {
            const int data = COptionsScreen::RowData(player, control);
            EXPECT_EQ(COptionsScreen::PlayerOf(data), player);
            EXPECT_EQ(COptionsScreen::ControlOf(data), control);
            seen.insert(data);
        }
    // 4 players times 5 controls: twenty distinct values mean no two rows share one.
    EXPECT_EQ(seen.size(), 20u);
}

TEST(OptionsTest, SetListTakesTopLevelSetsOnly)
{
    // The process id keeps test processes running at the same time out of each other's files.
    const fs::path dir = fs::path(::testing::TempDir()) / ("brassy_sets_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    struct File {
        const char* name;
        const char* text;
    } files[] = {
        {"a.xml", "<Set Name=\"Alpha\" Desc=\"First set\"><Anim Name=\"x\"/></Set>"},
        {"b.xml", "<Config><Set Name=\"Nested\" Desc=\"too deep\"/></Config>"},
        {"c.xml", "<Scores/>"},
        {"d.xml", "<Set Name=\"..\\..\\etc\" Desc=\"leads outside\"/>"},
        {"e.XML", "<Set Name=\"Echo\" Desc=\"Upper-case extension\"/>"},
        {"f.xml", "<Set Name=\"Broken\" Desc=\"never closed\""},
        {"g.txt", "<Set Name=\"Text\" Desc=\"not xml\"/>"},
    };
    // Each stream is a temporary, closed at the end of its statement, so the text is on disk
    // before FindSets reads it.
    for (const File& f : files)
        std::ofstream(dir / f.name) << f.text;
    const auto sets = COptionsScreen::FindSets((dir / "*.xml").string());
    std::vector<std::string> found;
    for (const auto& s : sets)
        found.push_back(s.name + "|" + s.description);
    // The comparison also fixes the order. e.XML shows that the pattern's extension matches in
    // either case.
    EXPECT_EQ(found, (std::vector<std::string>{"Alpha|First set", "Echo|Upper-case extension"}));
    fs::remove_all(dir);
}

}  // namespace
