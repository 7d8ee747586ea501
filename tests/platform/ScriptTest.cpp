/*
 * Plays small scripts of timed input lines and checks what the rest of the program would notice of
 * them. Parse takes the whole text, Start sets the moment the line times count from, and Pump runs
 * what is due at the time it is given, so the tests pass plain numbers and wait for nothing. The
 * effects are read from the event queue, the keyboard and mouse state, the debug log and a picture
 * file. Queue and devices belong to the process, which is why UseHeadless comes before each test.
 */
#include "platform/Script.h"
#include "util/DebugLog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Empties the queue, so a later call returns just the events that came after this one.
std::vector<platform::WindowEvent> Drain()
{
    std::vector<platform::WindowEvent> out;
    platform::WindowEvent ev;
    while (platform::Video().PollEvent(ev))
        out.push_back(ev);
    return out;
}

class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override { platform::UseHeadless(); }
};

TEST_F(ScriptTest, CommandsRunWhenDueInTimeOrder)
{
    platform::ScriptPlayer player;
    // The key's release is written before its press, so playing the lines in file order would fail
    // here.
    ASSERT_TRUE(player.Parse("# comment\n"
                             "200 key 30 up\n"
                             "100 key 30 down\n"
                             "\n"
                             "300 quit\n"));
    // With the start at 1000 the line for 100 falls due at 1100, and a Pump at 1099 must do
    // nothing.
    player.Start(1000);
    player.Pump(1099);
    EXPECT_TRUE(Drain().empty());
    EXPECT_EQ(platform::Input().Keyboard()[30], 0);

    player.Pump(1100);
    auto events = Drain();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, platform::EventKind::KeyDown);
    EXPECT_EQ(events[0].key, 30);
    EXPECT_NE(platform::Input().Keyboard()[30], 0);

    // One late Pump runs both lines left over, the 200 before the 300.
    player.Pump(5000);
    events = Drain();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, platform::EventKind::KeyUp);
    EXPECT_EQ(events[1].kind, platform::EventKind::Close);
    EXPECT_EQ(platform::Input().Keyboard()[30], 0);
    EXPECT_TRUE(player.Finished());
}

// A wait holds every later line until the log shows its line; the later
// lines then keep their distance from the wait. A line logged before the
// wait is reached counts, and each wait needs a line of its own.
TEST_F(ScriptTest, WaitHoldsTheLaterLinesUntilTheLogShowsItsLine)
{
    platform::ScriptPlayer player;
    ASSERT_TRUE(player.Parse("100 wait Server started\n"
                             "200 key 30 down\n"
                             "300 wait Server started\n"
                             "300 key 30 up\n"));
    player.Start(0);
    player.Pump(5000);
    // Shares its beginning with the awaited text but does not contain it, so the wait goes on.
    DebugLog("Server starting");
    player.Pump(6000);
    EXPECT_TRUE(Drain().empty());
    EXPECT_FALSE(player.Finished());

    DebugLog("Server started on port %d", 4000);
    // The wait ends at this Pump. The key line stands 100 after it in the script, so it is due at
    // 7100.
    player.Pump(7000);
    EXPECT_TRUE(Drain().empty());
    player.Pump(7099);
    EXPECT_TRUE(Drain().empty());
    player.Pump(7100);
    auto events = Drain();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, platform::EventKind::KeyDown);

    // The second wait does not take the line the first one found.
    player.Pump(20000);
    EXPECT_TRUE(Drain().empty());
    DebugLog("Server started again");
    // The last line has the same time as the second wait, so it runs in the very Pump that ends
    // the wait.
    player.Pump(20001);
    events = Drain();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, platform::EventKind::KeyUp);
    EXPECT_TRUE(player.Finished());
}

TEST_F(ScriptTest, MouseButtonsCarryThePositionAndCharsSplit)
{
    platform::ScriptPlayer player;
    ASSERT_TRUE(player.Parse("0 mouse 320 200\n0 button right down\n0 char Hi you\n0 wheel -2\n"));
    player.Pump(0);
    auto events = Drain();
    // One event for the move, one for the button, six for the characters including the space, and
    // one for the wheel.
    ASSERT_EQ(events.size(), 9u);
    EXPECT_EQ(events[1].kind, platform::EventKind::MouseButton);
    EXPECT_EQ(events[1].button, 1);
    EXPECT_TRUE(events[1].down);
    EXPECT_EQ(events[1].x, 320);
    EXPECT_EQ(events[1].y, 200);
    std::string typed;
    for (size_t i = 2; i < 8; ++i)
        typed += static_cast<char>(events[i].ch);
    EXPECT_EQ(typed, "Hi you");
    EXPECT_EQ(events[8].wheel, -2);
    auto mouse = platform::Input().ReadMouse();
    // The right button is number 1 in the event but bit 1 in the state, which has the value 2.
    EXPECT_EQ(mouse.buttons, 2u);
    EXPECT_EQ(mouse.wheel, -2);
    // Reading the mouse takes the wheel movement with it, so a second read finds 0.
    EXPECT_EQ(platform::Input().ReadMouse().wheel, 0);
}

TEST_F(ScriptTest, KeysThatTypeAControlCharacterTypeItAfterTheirKeyDown)
{
    struct Case {
        int code;
        unsigned ch;  // 0: the key types nothing by itself
    } cases[] = {{28, 13}, {156, 13}, {14, 8}, {15, 9}, {1, 27}, {30, 0}, {57, 0}, {29, 0}};
    for (const Case& c : cases) {
        // Every case starts on a fresh platform, so no event or held key carries over.
        platform::UseHeadless();
        platform::ScriptPlayer player;
        ASSERT_TRUE(player.Parse("0 key " + std::to_string(c.code) + " down\n0 key " + std::to_string(c.code) +
                                 " up\n"));
        player.Pump(0);
        const auto events = Drain();
        std::vector<platform::EventKind> kinds;
        for (const auto& e : events)
            kinds.push_back(e.kind);
        using K = platform::EventKind;
        const std::vector<K> expected =
            c.ch ? std::vector<K>{K::KeyDown, K::Char, K::KeyUp} : std::vector<K>{K::KeyDown, K::KeyUp};
        ASSERT_EQ(kinds, expected) << "key " << c.code;
        if (c.ch) {
            EXPECT_EQ(events[1].ch, c.ch) << "key " << c.code;
        }
    }
}

TEST_F(ScriptTest, MalformedLinesAreRefusedWithTheirNumber)
{
    const char* bad[] = {"x key 1 down", "10 key 300 down", "10 key 1 sideways", "10 button up down",
                         "10 dance", "10 quit now", "-5 quit", "10 mouse 1"};
    for (const char* line : bad) {
        debuglog::Capture log;
        platform::ScriptPlayer player;
        // The good first line shows that one bad line refuses the whole script and that counting
        // starts at 1.
        EXPECT_FALSE(player.Parse(std::string("0 quit\n") + line + "\n")) << line;
        EXPECT_TRUE(log.Contains("Script line 2: bad command.")) << line;
    }
}

TEST_F(ScriptTest, ShotWritesTheLastPresentedPageAsBmp)
{
    // 2 x 2 page, 5-5-5: red, green / blue, white.
    uint16_t page[4] = {0x7C00, 0x03E0, 0x001F, 0x7FFF};
    // Two pixels of two bytes each make the pitch of 4.
    platform::Present(page, 2, 2, 4, platform::PixelLayout::RGB555);
    std::string path = ::testing::TempDir() + "shot_test.bmp";
    platform::ScriptPlayer player;
    ASSERT_TRUE(player.Parse("0 shot " + path + "\n"));
    player.Pump(0);

    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The header takes 54 bytes. A row of two pixels has 6 bytes of colour and is padded to 8, as
    // BMP rows end on a multiple of four.
    ASSERT_EQ(bytes.size(), 54u + 2 * 8);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[28], 24);
    // Bottom row first: blue, white; then red, green. BGR order.
    const unsigned char expect[] = {255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0};
    // The full five bits, 31, must come out as 255. The two zeros closing each row are the
    // padding.
    for (size_t i = 0; i < sizeof expect; ++i)
        EXPECT_EQ(bytes[54 + i], expect[i]) << i;
    std::remove(path.c_str());
}

}  // namespace
