// Rebinds player 1's left key in the real game's options screen, headless,
// cancels a second capture with Escape, and reads config.xml after the exit.

#include "input/InputManager.h"
#include "platform/Platform.h"
#include "util/XML.h"

#include "RunBrassy.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string DoubleClick(int ms, int x, int y)
{
    return Click(ms, x, y) + Click(ms + 150, x, y);
}

int RunGame(const fs::path& home, const fs::path& dir, const std::string& script)
{
    const fs::path scriptPath = dir / "options.script";
    std::ofstream(scriptPath) << script;
    std::vector<std::string> args = {BRASSY_BIN, "--headless", "--home", home.string(), "--seed", "5",
                                     "--script", scriptPath.string(), "--log", (dir / "options.log").string()};
    return RunBrassy(std::move(args));
}

// Control name -> stored position, from the written configuration.
std::map<std::string, std::string> Bindings(const fs::path& path)
{
    std::map<std::string, std::string> bindings;
    CXML xml;
    if (!xml.Load(path.string()))
        return bindings;
    CXMLElement* options = xml.FindElement("Options");
    for (size_t i = 0; options && options->GetChild(i); ++i) {
        CXMLElement* e = options->GetChild(i);
        if (e->GetName() == "KeyBinding")
            bindings[e->GetAttribute("Control")] = e->GetText(false);
    }
    return bindings;
}

TEST(OptionsE2E, RebindPlayerOneLeftAndCancelWithEscape)
{
    const fs::path dir = fs::path(::testing::TempDir()) / ("brassy_options_" + std::to_string(getpid()));
    fs::remove_all(dir);
    const fs::path home = dir / "home";
    MakeProgramHome(home);
    fs::remove(home / "data" / "config.xml");

    // The defaults as a first run writes them.
    ASSERT_EQ(RunGame(home, dir, "100 quit\n"), 0);
    const auto defaults = Bindings(home / "data" / "config.xml");
    ASSERT_EQ(defaults.size(), 20u);

    // Escape skips the splash; "Configure everything" is the sixth title
    // button. The key list's first rows are player 1's left and right.
    std::string script = Press(100, 1) + Click(1600, 450, 385);
    script += DoubleClick(2000, 150, 350) + Press(2500, 30);   // left := A
    script += DoubleClick(2800, 150, 366) + Press(3300, 1);    // right: Escape cancels
    script += "3600 quit\n";
    ASSERT_EQ(RunGame(home, dir, script), 0);

    // The stored value is the input layer's position of key A.
    platform::UseHeadless();
    CInputManager input;
    ASSERT_TRUE(input.Init(false));
    const std::string positionOfA = std::to_string(input.IndexOfCode(30));
    input.Shutdown();

    auto after = Bindings(home / "data" / "config.xml");
    EXPECT_EQ(after["Player1Left"], positionOfA);
    EXPECT_NE(defaults.at("Player1Left"), positionOfA);
    after["Player1Left"] = defaults.at("Player1Left");
    EXPECT_EQ(after, defaults);  // nothing else changed, Escape bound nothing
    fs::remove_all(dir);
}

}  // namespace
