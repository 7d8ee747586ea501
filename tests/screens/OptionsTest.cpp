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

TEST(OptionsTest, CaptureBindsTheFirstControlButNeverLeftMouseOrEscape)
{
    using Step = COptionsScreen::CaptureStep;
    constexpr int kLeft = 216, kEscape = 1;
    struct Case {
        const char* what;
        bool escapePressed;
        int firstDown;
        Step::Kind kind;
        int position;
    } cases[] = {
        {"nothing down", false, 0, Step::Wait, -1},
        {"no position at all", false, -1, Step::Wait, -1},
        {"a key", false, 30, Step::Bind, 30},
        {"right mouse button", false, 217, Step::Bind, 217},
        {"middle mouse button", false, 218, Step::Bind, 218},
        {"a joystick control", false, 240, Step::Bind, 240},
        {"left mouse button still held", false, kLeft, Step::Wait, -1},
        {"Escape pressed", true, kEscape, Step::Cancel, -1},
        {"Escape pressed with a key down", true, 30, Step::Cancel, -1},
        {"Escape held from before", false, kEscape, Step::Wait, -1},
    };
    for (const Case& c : cases) {
        const Step step = COptionsScreen::Capture(c.escapePressed, c.firstDown, kLeft, kEscape);
        EXPECT_EQ(step.kind, c.kind) << c.what;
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
    EXPECT_EQ(seen.size(), 20u);
}

TEST(OptionsTest, SetListTakesTopLevelSetsOnly)
{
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
    for (const File& f : files)
        std::ofstream(dir / f.name) << f.text;
    const auto sets = COptionsScreen::FindSets((dir / "*.xml").string());
    std::vector<std::string> found;
    for (const auto& s : sets)
        found.push_back(s.name + "|" + s.description);
    EXPECT_EQ(found, (std::vector<std::string>{"Alpha|First set", "Echo|Upper-case extension"}));
    fs::remove_all(dir);
}

}  // namespace
