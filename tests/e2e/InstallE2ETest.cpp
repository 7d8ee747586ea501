// The installed game: `cmake --install` into a temporary prefix, then the
// installed program played headless from a read-only copy of that prefix with
// HOME set to a fresh folder. Its configuration, scores, saved levels and
// screen dump land under that home (a shipped level the player saved goes into
// their own pack, a multi-player one becomes their copy that network games
// play), and nothing is written into the prefix.
// The desktop entry and the AppStream file pass Debian's validators. The
// Debian package (CPack) holds the same tree under /usr, and the program
// unpacked from it starts.

#include "RunBrassy.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Key numbers as the input scripts use them, not ASCII, where Escape would be 27.
constexpr int kEscape = 1;
constexpr int kF2 = 60;
constexpr int kEnter = 28;
constexpr int kF3 = 61;
constexpr int kRight = 205;
constexpr int kF12 = 88;

// A file that cannot be opened gives an empty string and no error. Callers that go on to compare
// two files for inequality therefore check for emptiness first.
std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// "command -v" is built into the shell that std::system starts, and its exit status is 0 when the
// name is found. The name goes into the command unquoted, so pass plain program names.
bool HaveProgram(const char* name)
{
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Every file and folder below root with its size and modification time.
std::map<std::string, std::string> Snapshot(const fs::path& root)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // The word struct is needed because stat is also the name of a function. lstat describes a
        // symbolic link itself, not the file it points to.
        struct stat st {};
        ::lstat(entry.path().c_str(), &st);
        files[entry.path().string()] = std::to_string(st.st_size) + "@" + std::to_string(st.st_mtim.tv_sec) + "." +
                                       std::to_string(st.st_mtim.tv_nsec);
    }
    return files;
}

// Holds one installation for the whole suite. GoogleTest builds a new fixture object for each
// test, so the work folder and the outcome of the install are static. Tests share work_/prefix and
// must leave it unchanged; each puts its own output under other names in work_.
class InstallE2ETest : public ::testing::Test {
protected:
    // Runs once, before the suite's first test. The process id in the folder name keeps test
    // programs running at the same time apart, and a leftover folder under a reused id is removed
    // first.
    static void SetUpTestSuite()
    {
        work_ = fs::temp_directory_path() / ("brassy-install-" + std::to_string(::getpid()));
        fs::remove_all(work_);
        fs::create_directories(work_);
        const std::string command = std::string("\"") + BRASSY_CMAKE + "\" --install \"" + BRASSY_BUILD_DIR +
                                    "\" --prefix \"" + (work_ / "prefix").string() + "\" >\"" +
                                    (work_ / "install.log").string() + "\" 2>&1";
        // The outcome is stored here and asserted by the tests that need the prefix, so that their
        // failure message can point to install.log.
        installed_ = std::system(command.c_str()) == 0;
    }
    static void TearDownTestSuite()
    {
        // The read-only copy must be writable again to be removed.
        std::system(("chmod -R u+w \"" + work_.string() + "\" 2>/dev/null").c_str());
        fs::remove_all(work_);
    }
    static fs::path work_;
    static bool installed_;
};

fs::path InstallE2ETest::work_;
bool InstallE2ETest::installed_ = false;

TEST_F(InstallE2ETest, InstallsTheProgramDataAndDesktopFiles)
{
    ASSERT_TRUE(installed_) << "see " << (work_ / "install.log");
    const fs::path prefix = work_ / "prefix";
    const char* expected[] = {
        "bin/brassy",
        "share/brassy/data/Classic.xml",
        "share/brassy/data/level1.dat",
        "share/brassy/images/gui.vez",
        "share/brassy/sfx/ingame3.mid",
        "share/applications/org.brassyblarin.Brassy.desktop",
        "share/metainfo/org.brassyblarin.Brassy.metainfo.xml",
        "share/man/man6/brassy.6.gz",
        "share/doc/brassy/copyright",
        "share/brassy/screenshots/title.png",
        "share/brassy/screenshots/game.png",
        "share/brassy/screenshots/hotseat.png",
        "share/icons/hicolor/16x16/apps/org.brassyblarin.Brassy.png",
        "share/icons/hicolor/48x48/apps/org.brassyblarin.Brassy.png",
        "share/icons/hicolor/256x256/apps/org.brassyblarin.Brassy.png",
        "share/icons/hicolor/scalable/apps/org.brassyblarin.Brassy.svg",
    };
    // EXPECT instead of ASSERT, so that one run names every missing file.
    for (const char* file : expected)
        EXPECT_TRUE(fs::is_regular_file(prefix / file)) << file;
    // Nothing a run from the build folder wrote comes along.
    EXPECT_FALSE(fs::exists(prefix / "share/brassy/data/config.xml"));
    EXPECT_FALSE(fs::exists(prefix / "share/brassy/data/scores.dat"));
    // The manual page is compressed, and whole.
    EXPECT_EQ(std::system(("gzip -dc \"" + (prefix / "share/man/man6/brassy.6.gz").string() +
                           "\" | cmp -s - \"" BRASSY_SOURCE_DIR "/packaging/brassy.6\"")
                              .c_str()),
              0);

    // The skip leaves the test here, so the screenshot check further down is left out as well. The
    // checks of the installed tree above have already run, and a failure among them still makes
    // the test fail.
    if (!HaveProgram("desktop-file-validate") || !HaveProgram("appstreamcli"))
        GTEST_SKIP() << "desktop-file-validate or appstreamcli missing (scripts/setup installs them)";
    const std::string log = (work_ / "validate.log").string();
    EXPECT_EQ(std::system(("desktop-file-validate \"" +
                           (prefix / "share/applications/org.brassyblarin.Brassy.desktop").string() + "\" >\"" + log +
                           "\" 2>&1")
                              .c_str()),
              0)
        << "see " << log;
    // Without --no-net the validator may look up the addresses named in the file, and the result
    // would depend on the network.
    EXPECT_EQ(std::system(("appstreamcli validate --no-net \"" +
                           (prefix / "share/metainfo/org.brassyblarin.Brassy.metainfo.xml").string() + "\" >\"" + log +
                           "\" 2>&1")
                              .c_str()),
              0)
        << "see " << log;

    // Where a packager names the web folder of the shipped screenshots, the
    // AppStream file lists each of them there, and still passes.
    const fs::path published = work_ / "published.metainfo.xml";
    // cmake -P runs metainfo.cmake as a script, and the -D values must stand before -P to be
    // visible in it. This is an ASSERT because the steps below read the file it writes.
    ASSERT_EQ(std::system((std::string("\"") + BRASSY_CMAKE + "\" -DTEMPLATE=" BRASSY_SOURCE_DIR
                           "/packaging/org.brassyblarin.Brassy.metainfo.xml.in -DOUTPUT=\"" + published.string() +
                           "\" -DSCREENSHOT_URL=https://games.example.net/brassy/ -P " BRASSY_SOURCE_DIR
                           "/packaging/metainfo.cmake")
                              .c_str()),
              0);
    EXPECT_EQ(std::system(("appstreamcli validate --no-net \"" + published.string() + "\" >\"" + log + "\" 2>&1").c_str()),
              0)
        << "see " << log;
    const std::string metainfo = ReadBytes(published);
    int images = 0;
    const std::string base = "<image>https://games.example.net/brassy/";
    // Each hit of base is followed by a picture name that runs up to the next '<'. For an entry
    // ending in title.png, start lies on its first letter and the substring is the nine characters
    // "title.png". The search resumes one character after the last hit, so it moves on to the next
    // entry.
    for (size_t at = metainfo.find(base); at != std::string::npos; at = metainfo.find(base, at + 1)) {
        const size_t start = at + base.size();
        const std::string picture = metainfo.substr(start, metainfo.find('<', start) - start);
        EXPECT_TRUE(fs::is_regular_file(prefix / "share/brassy/screenshots" / picture)) << picture;
        ++images;
    }
    // The three are title.png, game.png and hotseat.png, as in the list of installed files.
    // Without this count a file that lists no pictures would pass, as the loop would have nothing
    // to check.
    EXPECT_EQ(images, 3) << metainfo;
}

TEST_F(InstallE2ETest, ReadOnlyInstallKeepsThePlayersFilesInTheirHome)
{
    ASSERT_TRUE(installed_) << "see " << (work_ / "install.log");
    const fs::path prefix = work_ / "readonly";
    // cp -a keeps the modification times and links of the installed tree. Taking the write bit
    // from folders too stops new files from being created in them. Root is not held back by these
    // bits, so the snapshots are what shows that nothing was written.
    ASSERT_EQ(std::system(("cp -a \"" + (work_ / "prefix").string() + "\" \"" + prefix.string() + "\" && chmod -R a-w \"" +
                           prefix.string() + "\"")
                              .c_str()),
              0);
    // Taken after the copy and before the first run; both later comparisons refer to it.
    const auto before = Snapshot(prefix);
    const fs::path home = work_ / "home";
    // The home starts empty, so the first run has to create its own folders. The later runs build
    // on what earlier ones left there, so their order matters.
    fs::create_directories(home);

    const fs::path scriptPath = work_ / "play.script";
    const std::string logPath = (work_ / "play.log").string();
    // The temporary stream closes at the end of its statement, so the script is complete on disk
    // before the program starts. No --home is passed: where the files go has to follow from the
    // environment, which is what this test is about. Script and log are overwritten by each run.
    auto run = [&](const std::string& script, const std::function<void()>& environment) {
        std::ofstream(scriptPath) << script;
        return RunBrassy({(prefix / "bin/brassy").string(), "--headless", "--seed", "7", "--script",
                          scriptPath.string(), "--log", logPath},
                         environment);
    };
    // The XDG variables are cleared because values from the tester's own session would take
    // precedence over HOME and send the files elsewhere.
    auto inHome = [&] {
        ::setenv("HOME", home.c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_DATA_HOME");
    };

    // A short round with a screen dump, and quit (which saves the
    // configuration and scores).
    const std::string play = Press(100, kEscape) + Click(1600, 40, 385) + Press(2500, kRight, 2500) +
                             Press(6000, kF3) + Press(6500, kF12) + "9000 quit\n";
    EXPECT_EQ(run(play, inHome), 0) << "see " << logPath;
    // With the XDG variables unset their standard defaults apply: .config for the configuration,
    // .local/share for data.
    EXPECT_TRUE(fs::is_regular_file(home / ".config/brassy/config.xml"));
    EXPECT_TRUE(fs::is_regular_file(home / ".local/share/brassy/scores.dat"));
    EXPECT_TRUE(fs::is_regular_file(home / ".local/share/brassy/screenshots/shot.vez"));
    EXPECT_TRUE(fs::is_regular_file(home / ".local/share/brassy/screenshots/brassy-0001.png"));

    // The editor paints a track into level 1 and saves it (F2): a copy in the
    // player's first pack. A second visit saves again without painting, which
    // adds a second copy and leaves the first as it was.
    const std::string edit = Press(100, kEscape) + Click(1600, 360, 385);
    // A drag from x 140 to x 220 with the button held. It fits between the other script parts: the
    // editor is opened at 1600 ms, the multi-player run clicks at 1900, the drag lasts from 2000
    // to 2350, and F2 follows at 3300.
    const std::string paint = "2000 mouse 140 300\n2050 button left down\n2150 mouse 180 300\n"
                              "2250 mouse 220 300\n2350 button left up\n";
    EXPECT_EQ(run(edit + paint + Press(3300, kF2) + Press(3400, kEnter) + "3600 quit\n", inHome), 0)
        << "see " << logPath;
    const fs::path pack = home / ".local/share/brassy/levels/My Levels";
    const std::string shipped = ReadBytes(prefix / "share/brassy/data/level1.dat");
    const std::string painted = ReadBytes(pack / "level1.dat");
    // A missing copy would read as empty, and the comparison with the shipped level below would
    // then pass for the wrong reason.
    EXPECT_FALSE(painted.empty());
    EXPECT_NE(painted, shipped);
    EXPECT_EQ(run(edit + Press(3300, kF2) + Press(3400, kEnter) + "3600 quit\n", inHome), 0) << "see " << logPath;
    EXPECT_EQ(ReadBytes(pack / "level1.dat"), painted);
    // The pack numbers its own files: the second save of shipped level 1 becomes level 2 of the
    // pack.
    EXPECT_TRUE(fs::is_regular_file(pack / "level2.dat"));

    // A multi-player level (Set) is saved as the player's own copy, which
    // network games read before the shipped one.
    const std::string multi = edit + Click(1900, 600, 265) + paint + Press(3300, kF2) + Press(3400, kEnter);
    EXPECT_EQ(run(multi + "3600 quit\n", inHome), 0) << "see " << logPath;
    const std::string ownMulti = ReadBytes(home / ".local/share/brassy/mplevel1.dat");
    EXPECT_FALSE(ownMulti.empty());
    EXPECT_NE(ownMulti, ReadBytes(prefix / "share/brassy/data/mplevel1.dat"));
    // Covers the four runs so far: the round, both single-player saves and the multi-player save.
    EXPECT_EQ(Snapshot(prefix), before) << "the run wrote into the installed tree";

    // XDG folders named in the environment are used instead.
    const fs::path xdg = work_ / "xdg";
    // HOME still names the folder that already holds a configuration and scores from the runs
    // above. Files appearing under xdg, which does not exist yet, show that the XDG variables win
    // over it.
    const int second = run(play, [&] {
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (xdg / "conf").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (xdg / "data").c_str(), 1);
    });
    EXPECT_EQ(second, 0);
    EXPECT_TRUE(fs::is_regular_file(xdg / "conf/brassy/config.xml"));
    EXPECT_TRUE(fs::is_regular_file(xdg / "data/brassy/scores.dat"));
    EXPECT_EQ(Snapshot(prefix), before);
}

TEST_F(InstallE2ETest, DebianPackageHoldsTheGameAndItStarts)
{
    if (BRASSY_SANITIZED)
        GTEST_SKIP() << "the package is checked in the normal build";
    // dpkg-deb reads and unpacks the package below. dpkg-shlibdeps is not called here; it is the
    // tool with which CPack can work out library dependencies, such as the libsdl2 entry looked
    // for further down.
    if (!HaveProgram("dpkg-deb") || !HaveProgram("dpkg-shlibdeps"))
        GTEST_SKIP() << "no Debian packaging tools";
    const fs::path out = work_ / "deb";
    const std::string log = (work_ / "cpack.log").string();
    // CPack works from the build folder and its configuration, not from work_/prefix, so this test
    // does not look at installed_.
    ASSERT_EQ(std::system((std::string("\"") + BRASSY_CPACK + "\" --config \"" + BRASSY_BUILD_DIR +
                           "/CPackConfig.cmake\" -G DEB -B \"" + out.string() + "\" >\"" + log + "\" 2>&1")
                              .c_str()),
              0)
        << "see " << log;
    fs::path deb;
    // The rest of the file name is left open, so the package is found by how it starts and by its
    // extension. CPack may keep a staging folder in the same place, which this test passes over.
    for (const auto& entry : fs::directory_iterator(out))
        if (entry.path().filename().string().rfind("brassy_", 0) == 0 && entry.path().extension() == ".deb")
            deb = entry.path();
    ASSERT_FALSE(deb.empty()) << "no brassy_*.deb in " << out;

    const fs::path info = work_ / "deb-info.txt";
    ASSERT_EQ(std::system(("dpkg-deb --info \"" + deb.string() + "\" >\"" + info.string() + "\"").c_str()), 0);
    const std::string control = ReadBytes(info);
    EXPECT_NE(control.find("Package: brassy"), std::string::npos) << control;
    EXPECT_NE(control.find("Section: games"), std::string::npos) << control;
    // Part of a name is enough, so the ending that Debian gives the library package does not
    // matter.
    EXPECT_NE(control.find("libsdl2"), std::string::npos) << control;
    EXPECT_NE(control.find("Maintainer: " BRASSY_PACKAGE_CONTACT), std::string::npos) << control;

    const fs::path root = work_ / "deb-root";
    // -x only unpacks the files: it needs no root rights, installs nothing and runs no package
    // scripts. The program then starts from deb-root/usr instead of the /usr it was packaged for.
    ASSERT_EQ(std::system(("dpkg-deb -x \"" + deb.string() + "\" \"" + root.string() + "\"").c_str()), 0);
    for (const char* file : {"usr/bin/brassy", "usr/share/brassy/data/level1.dat",
                             "usr/share/applications/org.brassyblarin.Brassy.desktop",
                             "usr/share/icons/hicolor/scalable/apps/org.brassyblarin.Brassy.svg",
                             "usr/share/metainfo/org.brassyblarin.Brassy.metainfo.xml", "usr/share/man/man6/brassy.6.gz",
                             "usr/share/doc/brassy/copyright"})
        EXPECT_TRUE(fs::is_regular_file(root / file)) << file;

    const fs::path home = work_ / "deb-home";
    fs::create_directories(home);
    const fs::path scriptPath = work_ / "deb.script";
    std::ofstream(scriptPath) << Press(100, kEscape) + "2000 quit\n";
    const std::string logPath = (work_ / "deb.log").string();
    EXPECT_EQ(RunBrassy({(root / "usr/bin/brassy").string(), "--headless", "--script", scriptPath.string(), "--log",
                         logPath},
                        [&] {
                            ::setenv("HOME", home.c_str(), 1);
                            ::unsetenv("XDG_CONFIG_HOME");
                            ::unsetenv("XDG_DATA_HOME");
                        }),
              0)
        << "see " << logPath;
    // The configuration is saved on quitting, so this file shows that the program reached its
    // normal end and used the home it was given.
    EXPECT_TRUE(fs::is_regular_file(home / ".config/brassy/config.xml"));
}

}  // namespace
