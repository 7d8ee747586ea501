/*
 * Runs command lines through the console and checks both the text it prints and the calls it makes
 * to its host. The first half uses a console whose hooks write into a list, so table-driven cases
 * can compare output and calls with no window or sound. The second half runs the real frame
 * headless: lines are executed directly or from its first tick, and lines the console does not
 * know come back as application events. Cases that look only at new output note the line count
 * before the command and compare what follows it.
 */
#include "frame/Console.h"
#include "frame/KestrelApp.h"

#include "graphics/Image.h"
#include "platform/Platform.h"
#include "platform/Script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A console that records what its words ask of the frame and the sound layer.
class RecordingConsole : public CConsole {
public:
    // One entry per hook call, in call order, as "name" or "name:argument"; the expected lists in
    // the case table use the same spelling.
    std::vector<std::string> calls;

protected:
    void OnUnknownCommand(const std::string& line) override { calls.push_back("unknown:" + line); }
    void OnQuitCommand() override { calls.push_back("quit"); }
    void OnToggleCommand() override { calls.push_back("toggle"); }
    // A fixed count, so that the "sound" word has a known answer: "7 sounds loaded".
    int SoundCount() override { return 7; }
    void SoundPlay(int id, bool loop) override
    {
        calls.push_back((loop ? "loop:" : "play:") + std::to_string(id));
    }
    void SoundStop(int id) override { calls.push_back("stop:" + std::to_string(id)); }
    void SoundStopAll() override { calls.push_back("stopall"); }
};

std::vector<std::string> Lines(const CConsole& c)
{
    return {c.OutputLines().begin(), c.OutputLines().end()};
}

// One row of the table: an empty output or calls list is itself a check, that the line prints
// nothing or reaches no hook.
struct CommandCase {
    const char* setup;  // lines run first, output discarded
    const char* line;
    std::vector<std::string> output;
    std::vector<std::string> calls;
};

class ConsoleCommandTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(ConsoleCommandTest, PrintsAndCalls)
{
    const CommandCase& c = GetParam();
    RecordingConsole console;
    std::string setup = c.setup;
    size_t start = 0;
    // Splits at semicolons: in "set b 2;set a hello" the first one is at 7, so characters 0 to 6
    // run and the next start is 8. An empty setup runs nothing. A setup command cannot itself
    // contain a semicolon, not even inside quotes.
    while (start < setup.size()) {
        size_t end = setup.find(';', start);
        if (end == std::string::npos)
            end = setup.size();
        console.Execute(setup.substr(start, end - start).c_str());
        start = end + 1;
    }
    // This count is a valid starting index only while the setup prints too little to push old
    // lines out of the 49-line output; beyond that the new lines would no longer begin here.
    const size_t before = console.OutputLines().size();
    // Setup lines may reach hooks too; only the calls of the tested line count.
    console.calls.clear();
    console.Execute(c.line);
    std::vector<std::string> printed(console.OutputLines().begin() + static_cast<long>(before),
                                     console.OutputLines().end());
    EXPECT_EQ(printed, c.output) << c.line;
    EXPECT_EQ(console.calls, c.calls) << c.line;
}

// Absent variables count from 0, so "dec n" alone gives -1, and "inc" at 2147483647 wraps to
// -2147483648. Unknown lines must arrive with their spacing and case unchanged, as the double
// space in "warp  to 7" shows.
INSTANTIATE_TEST_SUITE_P(
    Words, ConsoleCommandTest,
    ::testing::Values(
        // set: list in key order, show one, assign from any third token
        CommandCase{"", "set", {}, {}},
        CommandCase{"set b 2;set a hello;set c \"two words\"", "set", {"a = hello", "b = 2", "c = two words"}, {}},
        CommandCase{"set x 5", "set x", {"x=5"}, {}},
        CommandCase{"", "set nothing", {"nothing="}, {}},
        CommandCase{"set x 5;set x y", "set x", {"x=y"}, {}},
        CommandCase{"set x 5;set 3 4", "set", {"x = 5"}, {}},  // a number is no name
        // inc/dec
        CommandCase{"inc fresh", "set fresh", {"fresh=1"}, {}},
        CommandCase{"set n 10;inc n;inc n;dec n", "set n", {"n=11"}, {}},
        CommandCase{"dec n", "set n", {"n=-1"}, {}},
        CommandCase{"set n 2147483647;inc n", "set n", {"n=-2147483648"}, {}},
        CommandCase{"inc 5", "set", {}, {}},
        // erase, also of an absent name
        CommandCase{"set a 1;set b 2;erase a", "set", {"b = 2"}, {}},
        CommandCase{"", "erase ghost", {"ghost removed."}, {}},
        CommandCase{"", "erase", {}, {}},
        // info and sound
        CommandCase{"", "info", {"Info available on IMAGES, SOUND."}, {}},
        CommandCase{"", "info sound", {"Info available on IMAGES, SOUND."}, {}},
        CommandCase{"", "sound", {"7 sounds loaded"}, {}},
        // sound layer
        CommandCase{"", "play 3", {}, {"play:3"}},
        CommandCase{"", "loop 12", {}, {"loop:12"}},
        CommandCase{"", "stop 4", {}, {"stop:4"}},
        CommandCase{"", "stop", {}, {"stopall"}},
        CommandCase{"", "play x", {}, {}},
        CommandCase{"", "loop", {}, {}},
        CommandCase{"", "stop x", {}, {}},
        // frame
        CommandCase{"", "toggle", {}, {"toggle"}},
        CommandCase{"", "quit", {}, {"quit"}},
        // syntax error, unknown words, blank lines
        CommandCase{"", "@ 3", {"Syntax error."}, {}},
        CommandCase{"", "set x @", {}, {}},
        CommandCase{"", "   ", {}, {}},
        CommandCase{"", "warp  to 7", {}, {"unknown:warp  to 7"}},
        CommandCase{"", "12 monkeys", {}, {"unknown:12 monkeys"}},
        CommandCase{"", "SET x 1", {}, {"unknown:SET x 1"}}));

TEST(ConsoleCommands, WordsAreRegisteredInOrderAndHelpIsLatin1)
{
    RecordingConsole console;
    // The kinds must run without gaps in the order of the enum, so a word registered out of step
    // with its enum entry fails here.
    for (int w = CConsole::SET + 1; w < CConsole::WORD_COUNT; ++w)
        EXPECT_EQ(console.WordKind(static_cast<CConsole::Word>(w)),
                  console.WordKind(static_cast<CConsole::Word>(w - 1)) + 1);
    console.Execute("help");
    const auto lines = Lines(console);
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_EQ(lines[0], "set");
    EXPECT_EQ(lines[5], " -Variable l\xF6schen");
    EXPECT_EQ(lines[7], " -dumpt alle (\xFC" "ber den Frame) geladenen Bilder");
    EXPECT_EQ(lines[8], "sounds");
    EXPECT_EQ(lines[15], " -spielt Sound Nr. Nummer, ohne Nummer werden alle Sounds gestoppt");
    EXPECT_EQ(lines[19], " -beendet das Programm");
}

TEST(ConsoleCommands, OutputKeepsTheLast49LinesAndTheEditLine200Characters)
{
    RecordingConsole console;
    for (int i = 0; i < 60; ++i)
        console.Print("line %d", i);
    const auto lines = Lines(console);
    ASSERT_EQ(lines.size(), 49u);
    EXPECT_EQ(lines.front(), "line 11");
    EXPECT_EQ(lines.back(), "line 59");

    for (int i = 0; i < 201; ++i)
        console.TypeChar('a' + i % 26);
    EXPECT_EQ(console.EditLine().size(), 200u);
    // Index 199 gives 199 % 26 = 17, the letter "r"; had the last character replaced it, "s" would
    // stand here.
    EXPECT_EQ(console.EditLine().back(), 'a' + 199 % 26);  // the 201st was refused

    // A long line is cut at 3000 characters, not overrun.
    console.Print("%s", std::string(5000, 'z').c_str());
    EXPECT_EQ(console.OutputLines().back().size(), 3000u);
}

TEST(ConsoleCommands, EnterEchoesAndExecutesTheTypedLine)
{
    RecordingConsole console;
    // The cast keeps characters above 127 from turning negative where char is signed.
    for (char ch : std::string("set v 9"))
        console.TypeChar(static_cast<unsigned char>(ch));
    console.TypeChar(13);
    for (char ch : std::string("set v"))
        console.TypeChar(static_cast<unsigned char>(ch));
    console.TypeChar(13);
    const auto lines = Lines(console);
    // Enter echoes the line behind ">" before running it. The assignment prints nothing of its
    // own, so its echo is followed directly by the next one.
    EXPECT_EQ(lines, (std::vector<std::string>{">set v 9", ">set v", "v=9"}));
}

// The frame's own words and the connections of the console to the frame.
class FrameConsoleApp : public CKestrelApp {
public:
    bool Init() override { return Create(64, 48, 16, FLAG_CAPTION); }
    void Tick() override
    {
        // The counter goes up even when there is no page, so the lines get one chance only.
        // Without a page on the first tick they never run and depth stays 0, which the test checks
        // for.
        if (++ticks == 1 && GetPage()) {
            depth = GetPage()->GetDepth();
            for (const std::string& line : lines)
                Execute(line.c_str());
        }
    }
    bool OnAppEvent(const CEvent& event) override
    {
        if (event.type == EVENT_CONSOLE_LINE)
            unknown.push_back(event.name);
        return false;
    }
    // Runs the lines on the first tick; a late scripted close only guards
    // against a hang.
    int RunLines(std::vector<std::string> toRun)
    {
        lines = std::move(toRun);
        auto player = std::make_unique<platform::ScriptPlayer>();
        EXPECT_TRUE(player->Parse("20000 quit\n"));
        // The script has to be in place before Run starts, since Run returns only when the
        // application ends.
        SetScript(std::move(player));
        return Run();
    }
    std::vector<std::string> lines;
    std::vector<std::string> unknown;
    int ticks = 0;
    int depth = 0;
};

class FrameConsoleTest : public ::testing::Test {
protected:
    // Comes before any test body creates an application, so no real display is needed.
    void SetUp() override { platform::UseHeadless(); }
};

TEST_F(FrameConsoleTest, ImagesTableAndVariables)
{
    FrameConsoleApp app;
    CImage small(4, 3, 16);
    CImage wide(20, 2, 32);
    // Registered out of order on purpose: the listing is expected sorted by name.
    app.SetConsoleImage("wide", &wide);
    app.SetConsoleImage("missing", nullptr);
    app.SetConsoleImage("a_small", &small);

    const size_t before = app.OutputLines().size();
    app.Execute("images");
    app.Execute("set speed 3");
    std::vector<std::string> printed(app.OutputLines().begin() + static_cast<long>(before), app.OutputLines().end());
    // The number shown is the place in the sorted list, and the null entry takes one too:
    // "missing" uses up 2, so "wide" is 3, and the total also counts it.
    EXPECT_EQ(printed, (std::vector<std::string>{"a_small = 1 (4x3x16)", "missing = NULL", "wide = 3 (20x2x32)",
                                                 "3 images loaded"}));
    // The console's variables are the frame's console table, not its settings.
    EXPECT_EQ(app.ConsoleVariables().Get("speed"), "3");
    EXPECT_FALSE(app.Settings().Has("speed"));
}

TEST_F(FrameConsoleTest, UnknownWordsArePostedInfoImagesShowsTheDepthAndQuitCloses)
{
    FrameConsoleApp app;
    EXPECT_EQ(app.RunLines({"godmode  on", "images", "info images", "quit"}), 0);
    EXPECT_FALSE(app.HasWindow());
    // A small tick count shows that the "quit" word ended the run, not the late scripted close.
    EXPECT_LT(app.ticks, 100);
    // Only the unknown line reached the application, whole.
    EXPECT_EQ(app.unknown, (std::vector<std::string>{"godmode  on"}));
    ASSERT_NE(app.depth, 0);
    // Built from the depth the page really had on the first tick, not from the 16 asked for in
    // Init, as the two need not agree.
    const std::string expected = "Page Depth " + std::to_string(app.depth);
    EXPECT_NE(std::find(app.OutputLines().begin(), app.OutputLines().end(), expected), app.OutputLines().end());
}

}  // namespace
