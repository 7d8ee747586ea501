/*
 * Checks how the player's settings get their defaults, how they are read from an XML file and how
 * they are written back. Loading starts from the defaults and lays the file over them, so a
 * missing or broken file leaves pure defaults. Key codes pass through a mapping function given by
 * the caller. The last test saves a configuration with unusual values, loads it into a fresh
 * object and compares the two, then makes saving fail.
 */
#include "app/Config.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "FileSizeLimit.h"
#include "input/InputManager.h"
#include "platform/Platform.h"
#include "util/TempDir.h"
#include "util/XML.h"

namespace {

// Used as the mapping for key codes, so that bindings can be compared directly with the numbers in
// the file or in the default table.
int Identity(int code) { return code; }

// With "set" as the exception the set name is left to the caller, for files that change nothing
// else.
void ExpectDefaults(const CConfig& c, const std::string& except = "")
{
    for (int p = 0; p < CConfig::kPlayers; ++p)
        for (int k = 0; k < CConfig::kKeysPerPlayer; ++k)
            EXPECT_EQ(c.keyBindings[p][k], CConfig::kDefaultKeyCodes[p][k]) << p << "/" << k;
    if (except != "set") {
        EXPECT_EQ(c.setName, "Classic");
    }
    EXPECT_EQ(c.connectToIP, "");
    EXPECT_EQ(c.connectToPort, "5555");
    EXPECT_EQ(c.hostPort, "5555");
    // The default name depends on who runs the test, so it is asked for and not written out.
    EXPECT_EQ(c.userName, platform::LoginName());
    EXPECT_EQ(c.musicVolume, 50);
    EXPECT_EQ(c.effectsVolume, 100);
    // No score server until the player names one.
    EXPECT_EQ(c.scoreServer, "");
    // No window factor until the game has had a window.
    EXPECT_EQ(c.windowScale, 0);
}

}  // namespace

TEST(Config, DefaultsWithoutAFile)
{
    TempDir dir;
    CConfig c;
    // Changed beforehand to show that a failed load restores the defaults and does not just leave
    // the object alone.
    c.setName = "Other";
    EXPECT_FALSE(c.LoadConfig(dir.File("config.xml"), Identity));
    ExpectDefaults(c);
    EXPECT_EQ(CConfig::kDefaultKeyCodes[0][CConfig::KEY_DIVE], 157);
    EXPECT_EQ(CConfig::kDefaultKeyCodes[3][CConfig::KEY_DIVE], 156);
}

TEST(Config, DefaultKeysComeFromTheInputLayer)
{
    CInputManager input;
    ASSERT_TRUE(input.Init(false));
    CConfig c;
    c.SetDefaults(CConfig::PositionsIn(input));
    for (int p = 0; p < CConfig::kPlayers; ++p)
        for (int k = 0; k < CConfig::kKeysPerPlayer; ++k) {
            // Here the bindings hold the input layer's own index for a key and not its code, and
            // each default key must have a nonzero one.
            EXPECT_EQ(c.keyBindings[p][k], input.IndexOfCode(CConfig::kDefaultKeyCodes[p][k]));
            EXPECT_NE(c.keyBindings[p][k], 0);
        }
    input.Shutdown();
}

TEST(Config, FileWithOnlyASet)
{
    TempDir dir;
    dir.Write("config.xml", "<?xml version='1.0' encoding='ISO-8859-1'?>\r\n  <Options>\r\n    <Set>Night</Set>\r\n  </Options>\r\n");
    CConfig c;
    ASSERT_TRUE(c.LoadConfig(dir.File("config.xml"), Identity));
    EXPECT_EQ(c.setName, "Night");
    ExpectDefaults(c, "set");
}

TEST(Config, ReadingRules)
{
    TempDir dir;
    dir.Write("config.xml",
              "<Options>"
              "<KeyBinding Control=\"Player5Left\">1</KeyBinding>"
              "<KeyBinding Control=\"player1left\">2</KeyBinding>"
              "<KeyBinding Control=\"Player2Dive\">3</KeyBinding>"
              "<KeyBinding Control=\"Player2Dive\">44</KeyBinding>"
              "<KeyBinding>5</KeyBinding>"
              "<Unknown>x</Unknown>"
              "<MidiVolume>250</MidiVolume>"
              "<FXVolume>-3</FXVolume>"
              "<UserName>A &amp; B</UserName>"
              "<ConnectToIP>10.0.0.1</ConnectToIP>"
              "<WindowScale>40000000000</WindowScale>"
              "</Options>");
    CConfig c;
    ASSERT_TRUE(c.LoadConfig(dir.File("config.xml"), Identity));
    // Neither "Player5Left" nor "player1left" matches a control, so the default stays and the file
    // is still accepted.
    EXPECT_EQ(c.keyBindings[0][CConfig::KEY_LEFT], 203);  // names are case-sensitive
    EXPECT_EQ(c.keyBindings[1][CConfig::KEY_DIVE], 44);   // the later element wins
    EXPECT_EQ(c.musicVolume, 100);                         // volumes are percentages
    EXPECT_EQ(c.effectsVolume, 0);
    EXPECT_EQ(c.userName, "A & B");
    EXPECT_EQ(c.connectToIP, "10.0.0.1");
    EXPECT_EQ(c.setName, "Classic");
    // The number in the file is too large for 32 bits, and must still end at the upper limit.
    EXPECT_EQ(c.windowScale, CConfig::kMaxWindowScale);  // never a window of wild size

    // A broken file keeps the defaults.
    dir.Write("broken.xml", "<Options><Set>X</Set></Opts>");
    // The object still holds values from the first file, such as a music volume of 100. They must
    // go too, and the set name X, read before the mismatched closing tag, must not stick.
    EXPECT_FALSE(c.LoadConfig(dir.File("broken.xml"), Identity));
    ExpectDefaults(c);
}

TEST(Config, SaveAndLoadReproduceEveryValue)
{
    TempDir dir;
    CConfig out;
    out.SetDefaults(Identity);
    for (int p = 0; p < CConfig::kPlayers; ++p)
        for (int k = 0; k < CConfig::kKeysPerPlayer; ++k) {
            // The numbers depend on both indices, so swapped ones show up: player 1, key 2 gives
            // 112 and 226, while player 2, key 1 gives 121 and 230.
            out.keyBindings[p][k] = 100 + p * 10 + k;
            out.padBindings[p][k] = 219 + p * 5 + k;
        }
    out.setName = "Night";
    out.connectToIP = "192.168.1.20";
    out.connectToPort = "6000";
    out.hostPort = "6001";
    // Holds the characters that XML gives a meaning to, so the name survives only if saving
    // escapes what loading resolves.
    out.userName = "Jo \"the <Horn>\" O'Brass & co";
    out.musicVolume = 7;
    // Zero is a real setting: it must come back as 0 and not as the default of 100.
    out.effectsVolume = 0;
    out.scoreServer = "scores.example.org:8080";
    out.windowScale = 3;
    out.levelPack = "Road Trip";
    // The save has to replace an existing file, and must not leave its temporary file beside it.
    dir.Write("config.xml", "old contents");
    ASSERT_TRUE(out.SaveConfig(dir.File("config.xml")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("config.xml.tmp")));

    // Also kept for the last check, which compares the file with this text after a failed save.
    const std::string text = dir.Read("config.xml");
    const std::string head =
        "<?xml version='1.0' encoding='ISO-8859-1'?>\r\n"
        "  <Options>\r\n"
        "    <KeyBinding Control=\"Player1Left\">100</KeyBinding>\r\n";
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_NE(text.find("    <Set>Night</Set>\r\n    <ConnectToIP>192.168.1.20</ConnectToIP>\r\n"), std::string::npos);
    CXML doc;
    ASSERT_TRUE(doc.Load(dir.File("config.xml")));
    int bindings = 0;
    for (CXMLElement* e = doc.FindElement("Options")->FirstChild(); e; e = e->NextSibling())
        bindings += e->GetName() == "KeyBinding";
    EXPECT_EQ(bindings, 20);

    // A fresh object, so that each value compared below comes from the file or from the defaults,
    // never from the object saved.
    CConfig in;
    ASSERT_TRUE(in.LoadConfig(dir.File("config.xml"), Identity));
    EXPECT_EQ(in.keyBindings, out.keyBindings);
    EXPECT_EQ(in.padBindings, out.padBindings);
    EXPECT_EQ(in.setName, out.setName);
    EXPECT_EQ(in.connectToIP, out.connectToIP);
    EXPECT_EQ(in.connectToPort, out.connectToPort);
    EXPECT_EQ(in.hostPort, out.hostPort);
    EXPECT_EQ(in.userName, out.userName);
    EXPECT_EQ(in.musicVolume, out.musicVolume);
    EXPECT_EQ(in.effectsVolume, out.effectsVolume);
    EXPECT_EQ(in.scoreServer, out.scoreServer);
    EXPECT_EQ(in.windowScale, out.windowScale);
    EXPECT_EQ(in.levelPack, out.levelPack);

    EXPECT_FALSE(out.SaveConfig(dir.File("missing/config.xml")));

    // A disk that fills up during the save keeps the old file.
    EXPECT_EQ(SaveUnderFileSizeLimit(512, [&] { return out.SaveConfig(dir.File("config.xml")); }), 0);
    // The key bindings alone take more than 512 bytes, so the save cannot finish. The old text
    // survives only if the new one is completed elsewhere before it takes the place of the file.
    EXPECT_EQ(dir.Read("config.xml"), text);
}
