// Keys as a player presses them, in the real game, headless: taps shorter
// than a tick, presses that change screens, scripted typing into the console,
// and the options screen's key capture with a restless mouse.

#include "input/InputManager.h"
#include "platform/Platform.h"
#include "util/XML.h"

#include "RunBrassy.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Down and up at the same moment of the program's clock: both arrive between
// two ticks, like a 1 ms tap or any press during a slow frame.
std::string Tap(int ms, int code)
{
    std::ostringstream s;
    s << ms << " key " << code << " down\n" << ms << " key " << code << " up\n";
    return s.str();
}

class InputE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::path(::testing::TempDir()) / ("brassy_input_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        home_ = MakeProgramHome(dir_ / "home");
    }
    void TearDown() override { fs::remove_all(dir_); }

    SBrassyRun Run(const std::string& script, const std::string& tag)
    {
        return RunBrassyScript(home_, dir_, script, tag);
    }
    fs::path Shot(const std::string& name) const { return dir_ / name; }
    std::string ShotLine(int ms, const std::string& name) const
    {
        return std::to_string(ms) + " shot " + Shot(name).string() + "\n";
    }

    fs::path dir_, home_;
};

// Pixels that differ between two shots of one size.
int Differing(const SShot& a, const SShot& b)
{
    int count = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            count += a.Pixel(x, y) != b.Pixel(x, y);
    return count;
}

TEST_F(InputE2E, TapsOfEscapeLeaveTheSplashAndTheOptionsAndEachActsOnce)
{
    // The splash as it stands without a key (it shows for five seconds).
    ASSERT_EQ(Run(ShotLine(1500, "splash.bmp") + "2000 quit\n", "splash").exitCode, 0);
    SShot splash;
    ASSERT_TRUE(splash.Load(Shot("splash.bmp")));

    // One tap leaves the splash for the title, and the title stays: the tap
    // is not seen again there (that would quit the program). Two taps at
    // once are two presses, but the second one also belongs to the splash's
    // last moment, not to a title nobody has seen yet.
    for (const char* taps : {"one", "two"}) {
        SCOPED_TRACE(taps);
        const std::string name = std::string("title_") + taps + ".bmp";
        std::string script = Tap(100, 1);
        if (std::string(taps) == "two")
            script += Tap(100, 1);
        ASSERT_EQ(Run(script + ShotLine(1500, name) + "2000 quit\n", name).exitCode, 0);
        SShot title;
        ASSERT_TRUE(title.Load(Shot(name))) << "the program ended: the splash's Escape reached the title";
        EXPECT_GT(Differing(splash, title), 640 * 480 / 4) << "still the splash: the tap was lost";
    }

    // On the options screen a tap goes back to the title, and another one on
    // the title ends the program, so the late shot is never taken.
    std::string script = Press(100, 1) + Click(1600, 450, 385);
    script += Tap(2500, 1) + Tap(3000, 1) + ShotLine(4000, "late.bmp") + "4500 quit\n";
    ASSERT_EQ(Run(script, "options").exitCode, 0);
    EXPECT_FALSE(fs::exists(Shot("late.bmp"))) << "a tap of Escape was lost";
}

TEST_F(InputE2E, ScriptedEnterAndBackspaceTypeIntoTheConsoleInOrder)
{
    // F11 opens the console; "quix", Backspace, "t" and Enter, all within one
    // tick, run "quit".
    std::string script = Press(100, 1) + Press(1500, 87);
    script += "2000 char quix\n" + Tap(2001, 14) + "2002 char t\n" + Tap(2003, 28);
    script += ShotLine(3000, "late.bmp") + "3500 quit\n";
    ASSERT_EQ(Run(script, "console").exitCode, 0);
    EXPECT_FALSE(fs::exists(Shot("late.bmp"))) << "the console did not run \"quit\"";
}

TEST_F(InputE2E, KeyCaptureIgnoresADriftingMouseAndTellsOfASharedKey)
{
    // Options, double click player 1's left; the mouse drifts a little (more
    // than the movement controls' own threshold), then A is pressed. A also
    // is player 2's left by default.
    std::string script = Press(100, 1) + Click(1600, 450, 385);
    script += Click(2000, 150, 350) + Click(2150, 150, 350);
    script += "2400 mouse 162 356\n2450 mouse 170 344\n2500 mouse 158 352\n";
    script += ShotLine(2700, "waiting.bmp") + Press(2800, 30) + ShotLine(3200, "bound.bmp") + "3500 quit\n";
    ASSERT_EQ(Run(script, "capture").exitCode, 0);

    CXML xml;
    ASSERT_TRUE(xml.Load((home_ / "data" / "config.xml").string()));
    std::string left;
    CXMLElement* options = xml.FindElement("Options");
    for (size_t i = 0; options && options->GetChild(i); ++i)
        if (options->GetChild(i)->GetName() == "KeyBinding" &&
            options->GetChild(i)->GetAttribute("Control") == "Player1Left")
            left = options->GetChild(i)->GetText(false);
    platform::UseHeadless();
    CInputManager input;
    ASSERT_TRUE(input.Init(false));
    EXPECT_EQ(left, std::to_string(input.IndexOfCode(30))) << "bound " << input.NameOf(std::atoi(left.c_str()));

    // The notice line left of "Main Menu" was empty while waiting and now
    // says that A also serves player 2.
    SShot waiting, bound;
    ASSERT_TRUE(waiting.Load(Shot("waiting.bmp")));
    ASSERT_TRUE(bound.Load(Shot("bound.bmp")));
    int changed = 0;
    for (int y = 440; y < 470; ++y)
        for (int x = 50; x < 460; ++x)
            changed += waiting.Pixel(x, y) != bound.Pixel(x, y);
    EXPECT_GT(changed, 100);
}

}  // namespace
