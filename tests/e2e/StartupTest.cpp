// Runs the game as a user would start it, headless, with a script, and reads
// what it wrote to its log.

#include "app/Score.h"

#include "FileSizeLimit.h"
#include "RunBrassy.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Checks start-up from outside the process: each test prepares a program directory, lets the
// binary play a timed script there and judges the exit code, the log and the files left behind.
// SetUp builds the directory under dir_, and Run hands it to RunBrassyScript, whose log lines are
// then searched with IndexOf for whole lines or FindLine for prefixes. Runs within one test share
// that directory, so what one run saves the next one loads. Tests that damage it rebuild it for
// each case, and the last test starts the program itself to measure its memory.
class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::path(::testing::TempDir()) / (std::string("brassy_e2e_") + info->name());
        // The name holds no process id, so a run that died before TearDown leaves its files under
        // this same name; they must go before the home is built, because linking images and sfx
        // fails where the links already exist.
        fs::remove_all(dir_);
        // The game needs a set to start: the built data tree, without a
        // score table or configuration of its own.
        MakeProgramHome(dir_ / "home");
        // Only the copy in the home is touched, since data is copied and not linked. Removing a
        // file that does not exist is no error.
        fs::remove(dir_ / "home" / "data" / "scores.dat");
        fs::remove(dir_ / "home" / "data" / "config.xml");
    }
    // remove_all deletes the images and sfx links themselves and does not follow them, so the
    // built tree stays whole.
    void TearDown() override { fs::remove_all(dir_); }

    // Runs brassy with the script and returns its exit code and log lines.
    SBrassyRun Run(const std::string& script, const std::string& tag = "run")
    {
        // The tag names the script and log files. Reusing one overwrites them, which is fine once
        // the earlier result is in memory. The seed stays at its default of 7.
        return RunBrassyScript(dir_ / "home", dir_, script, tag);
    }

    // Answers the index of the first entry equal to the whole line, or -1. FindLine is the one to
    // use when only the beginning of a line is known.
    static int IndexOf(const std::vector<std::string>& log, const std::string& line)
    {
        auto it = std::find(log.begin(), log.end(), line);
        return it == log.end() ? -1 : static_cast<int>(it - log.begin());
    }

    fs::path dir_;
};

const std::string kSplash = "Screen CSplashState entered.";
const std::string kTitle = "Screen CTitleScreen entered.";

TEST_F(StartupTest, SplashGivesWayToTheTitleAfterFiveSecondsOrEscape)
{
    // Each case is a full run of its own; the number that starts a script line is its time in
    // milliseconds, so 4900 and 6000 lie on either side of the five seconds.
    struct Case {
        const char* script;
        bool title;
    } cases[] = {
        {"4900 quit\n", false},                  // not yet five seconds of drawn splash
        {"6000 quit\n", true},                   // five seconds passed
        {"100 key 1 down\n110 key 1 up\n300 quit\n", true},  // Escape
        {"100 key 2 down\n110 key 2 up\n300 quit\n", false}, // any other key does nothing
    };
    for (const auto& c : cases) {
        SBrassyRun r = Run(c.script);
        EXPECT_EQ(r.exitCode, 0) << c.script;
        // Log positions stand for order in time: a title index above the splash index means that
        // the splash came first.
        const int splash = IndexOf(r.log, kSplash);
        const int title = IndexOf(r.log, kTitle);
        EXPECT_GE(splash, 0) << c.script;
        if (c.title)
            EXPECT_GT(title, splash) << c.script;
        else
            EXPECT_EQ(title, -1) << c.script;
        // The title screen is entered once only.
        EXPECT_EQ(std::count(r.log.begin(), r.log.end(), kTitle), c.title ? 1 : 0) << c.script;
    }
}

TEST_F(StartupTest, SameSeedAndScriptGiveTheSameLog)
{
    // Escape at 100 leaves the splash, so the typed text at 400 arrives after the title was asked
    // for and the comparison covers both screens.
    const std::string script = "50 mouse 100 100\n100 key 1 down\n120 key 1 up\n400 char hello\n800 quit\n";
    SBrassyRun a = Run(script, "first");
    SBrassyRun b = Run(script, "second");
    EXPECT_EQ(a.exitCode, 0);
    EXPECT_EQ(b.exitCode, 0);
    ASSERT_FALSE(a.log.empty());
    // The logs are compared whole. The two runs differ in their tags, so a log line naming the
    // script or log path, or a clock time, would break the equality.
    EXPECT_EQ(a.log, b.log);
}

TEST_F(StartupTest, ShotSavesThePresentedPage)
{
    const fs::path shot = dir_ / "splash.bmp";
    SBrassyRun r = Run("500 shot " + shot.string() + "\n600 quit\n");
    EXPECT_EQ(r.exitCode, 0);
    // 54 bytes of headers, then 480 rows of 640 * 3 = 1920 bytes. 1920 is already a multiple of 4,
    // so the rows need no padding and the file has 921654 bytes.
    ASSERT_TRUE(fs::exists(shot));
    // A 640 x 480 page as a 24-bit picture.
    EXPECT_EQ(fs::file_size(shot), 54u + 640u * 480u * 3u);
}

TEST_F(StartupTest, ExitWritesTheDefaultScoresAndTheConfiguration)
{
    SBrassyRun r = Run("100 quit\n");
    EXPECT_EQ(r.exitCode, 0);
    CScore scores(10, 0, true);
    ASSERT_TRUE(scores.Load((dir_ / "home" / "data" / "scores.dat").string()));
    // A null name asks only that the place has some name, without fixing the text.
    struct Entry {
        int place;
        int score;
        const char* name;
    } given[] = {{1, 10000, nullptr}, {2, 9000, "presents"}, {3, 8000, "Brassy Blarin'"},
                 {9, 2000, "Can you beat me?"}, {10, 1000, "Or even be #1?"}};
    for (const auto& e : given) {
        EXPECT_EQ(scores.GetScore(e.place), e.score) << e.place;
        if (e.name)
            EXPECT_EQ(scores.GetName(e.place), e.name) << e.place;
        else
            EXPECT_FALSE(scores.GetName(e.place).empty());
    }
    EXPECT_TRUE(fs::exists(dir_ / "home" / "data" / "config.xml"));

    // A table that is there is kept as it is.
    ASSERT_TRUE(scores.SetEntry(1, 123456, "champion"));
    // Saved over the table the first run wrote, in the same home, so the second run finds it at
    // its start.
    ASSERT_TRUE(scores.Save((dir_ / "home" / "data" / "scores.dat").string()));
    Run("100 quit\n", "again");
    CScore again(10, 0, true);
    ASSERT_TRUE(again.Load((dir_ / "home" / "data" / "scores.dat").string()));
    EXPECT_EQ(again.GetScore(1), 123456);
    EXPECT_EQ(again.GetName(1), "champion");
}

TEST_F(StartupTest, ConfigurationIsWrittenWithAllBindingsAndKeptAcrossRuns)
{
    const fs::path config = dir_ / "home" / "data" / "config.xml";
    auto readConfig = [&] {
        std::ifstream in(config, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };
    ASSERT_EQ(Run("100 quit\n").exitCode, 0);
    std::string text = readConfig();
    size_t bindings = 0;
    // The space after the element name keeps longer names such as KeyBindings out of the count.
    // Searching on from at + 1 finds each opening tag once.
    for (size_t at = text.find("<KeyBinding "); at != std::string::npos; at = text.find("<KeyBinding ", at + 1))
        ++bindings;
    EXPECT_EQ(bindings, 20u);
    const char* user = std::getenv("USER");
    // The program inherits the test's environment, so both see the same USER. Where it is unset or
    // empty, there is no name to compare and the check is skipped.
    if (user && *user) {
        EXPECT_NE(text.find(std::string("<UserName>") + user + "</UserName>"), std::string::npos) << text;
    }

    // Bind player 1's left to another key by hand; the next run keeps it.
    const std::string tag = "<KeyBinding Control=\"Player1Left\">";
    size_t start = text.find(tag);
    ASSERT_NE(start, std::string::npos);
    start += tag.size();
    size_t end = text.find('<', start);
    ASSERT_NE(end, std::string::npos);
    const std::string old = text.substr(start, end - start);
    // The new value must differ from the old one, or the second run would prove nothing: 40
    // becomes 41, and any other value becomes 40.
    const std::string rebound = old == "40" ? "41" : "40";
    text.replace(start, end - start, rebound);
    // The temporary stream is closed at the end of this statement, so the whole text is on disk
    // before the next run reads it.
    std::ofstream(config, std::ios::binary | std::ios::trunc) << text;

    ASSERT_EQ(Run("100 quit\n", "again").exitCode, 0);
    const std::string after = readConfig();
    EXPECT_NE(after.find(tag + rebound + "</KeyBinding>"), std::string::npos) << after;
}

TEST_F(StartupTest, BadArgumentsAreRefused)
{
    const std::string bin = BRASSY_BIN;
    for (const char* args : {"--headless --seed", "--headless --seed -3", "--headless --seed 12x",
                             "--headless --script /nonexistent/brassy.script"}) {
        std::string command = bin + " " + args + " >/dev/null 2>&1";
        int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << args;
        // Exactly 2 is expected, not just any failure: a shell that cannot find the program
        // answers 127, which must not pass for a refusal.
        EXPECT_EQ(WEXITSTATUS(status), 2) << args;
    }
}

// Runs the game with stderr going to a file; answers its exit code.
int RunCatchingErrors(const fs::path& home, const fs::path& dir, const std::string& script, std::string& errors,
                      const std::string& tag)
{
    const fs::path errorsPath = dir / (tag + ".stderr");
    const std::string where = errorsPath.string();
    // The lambda runs in the child between fork and exec. Descriptor 2 stays redirected across
    // exec, while the test's own stderr is left alone. O_TRUNC drops the output of an earlier case
    // with the same tag.
    SBrassyRun run = RunBrassyScript(home, dir, script, tag, "7", [where] {
        const int fd = ::open(where.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0)
            ::dup2(fd, 2);
    });
    std::ifstream in(errorsPath);
    errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return run.exitCode;
}

// Replaces any configuration in the home with one that names only the set. The name goes into the
// XML unescaped, so it must not contain characters such as < or &.
void WriteConfiguredSet(const fs::path& home, const std::string& set)
{
    std::ofstream(home / "data" / "config.xml")
        << "<?xml version='1.0' encoding='ISO-8859-1'?>\r\n<Options>\r\n<Set>" << set << "</Set>\r\n</Options>\r\n";
}

TEST_F(StartupTest, ASetThatDoesNotLoadFallsBackToTheOtherOneAndSaysSo)
{
    const fs::path home = dir_ / "home";
    const fs::path shot = dir_ / "title.bmp";
    const std::string script = "100 key 1 down\n110 key 1 up\n1500 shot " + shot.string() + "\n1600 quit\n";
    // damage is stored here and called later, once the home has been rebuilt. The garbage case
    // passes the length 8 explicitly because its bytes include a zero, at which a plain C string
    // would end after three.
    struct Case {
        const char* name;
        const char* set;
        std::function<void()> damage;
        const char* logLine;
    } cases[] = {
        {"empty set file", "Night", [&] { std::ofstream(home / "data" / "Night.xml", std::ios::trunc); },
         "Set \"Night\" from the configuration is not a set in the data folder."},
        {"set file of binary garbage", "Night",
         [&] { std::ofstream(home / "data" / "Night.xml", std::ios::trunc) << std::string("\x01\xFF<\0\x80Set", 8); },
         "Set \"Night\" from the configuration is not a set in the data folder."},
        {"set file without pictures", "Night",
         [&] {
             std::ofstream(home / "data" / "Night.xml", std::ios::trunc)
                 << "<Set Name=\"Night\"><Animation Name=\"Player Up\"><Frame Src=\"none.vez\"/></Animation></Set>";
         },
         "Animation Player Up has no pictures."},
        {"a path for a set name", "../../../../etc/passwd", [] {},
         "Set \"../../../../etc/passwd\" from the configuration is not a set in the data folder."},
    };
    for (const Case& c : cases) {
        // The order matters: the old home must be gone before MakeProgramHome can copy and link
        // again, and the damage comes last because a fresh copy would undo it.
        fs::remove_all(home);
        MakeProgramHome(home);
        WriteConfiguredSet(home, c.set);
        c.damage();
        std::string errors;
        SBrassyRun run = RunBrassyScript(home, dir_, script, "fallback");
        EXPECT_EQ(run.exitCode, 0) << c.name;
        EXPECT_GE(FindLine(run.log, c.logLine), 0) << c.name;
        EXPECT_GE(FindLine(run.log, "Set \"" + std::string(c.set) + "\" could not be loaded, using \"Classic\""), 0)
            << c.name;
        // The title screen is there, with its pictures and the notice.
        EXPECT_GE(IndexOf(run.log, kTitle), 0) << c.name;
        SShot title;
        ASSERT_TRUE(title.Load(shot)) << c.name;
        int lit = 0;
        // Counts pixels in a strip of 12 rows by 440 columns near the bottom that differ from the
        // bottom left corner, which serves as the background. More than 50 of the 5280 must differ
        // for the notice to count as drawn.
        for (int y = 466; y < 478; ++y)
            for (int x = 100; x < 540; ++x)
                lit += title.Pixel(x, y) != title.Pixel(0, 479);
        EXPECT_GT(lit, 50) << c.name;
        std::ifstream config(home / "data" / "config.xml");
        const std::string saved((std::istreambuf_iterator<char>(config)), std::istreambuf_iterator<char>());
        // The fallback is also saved: the configuration now names the set in use instead of the
        // one that failed.
        EXPECT_NE(saved.find("<Set>Classic</Set>"), std::string::npos) << c.name;
    }
}

TEST_F(StartupTest, WithoutAnySetTheProgramSaysWhichFileIsWrongAndFails)
{
    const fs::path home = dir_ / "home";
    // said lists pieces of text that must each occur somewhere in stderr. Removing images deletes
    // only the link, not the pictures it leads to.
    struct Case {
        const char* name;
        std::function<void()> damage;
        std::vector<std::string> said;
    } cases[] = {
        {"no images folder", [&] { fs::remove(home / "images"); },
         {"brassy: no set could be loaded: " + (home / "data" / "Classic.xml").string() + " names " +
              (home / "images" / "player.vez").string() + ", which cannot be read",
          "brassy: no set could be loaded: " + (home / "data" / "Night.xml").string() + " names "}},
        {"both set files empty",
         [&] {
             std::ofstream(home / "data" / "Classic.xml", std::ios::trunc);
             std::ofstream(home / "data" / "Night.xml", std::ios::trunc);
         },
         {"brassy: no set could be loaded: " + (home / "data" / "Classic.xml").string() +
              " cannot be read or is not a set",
          "brassy: no set could be loaded: " + (home / "data" / "Night.xml").string() +
              " cannot be read or is not a set"}},
    };
    for (const Case& c : cases) {
        fs::remove_all(home);
        MakeProgramHome(home);
        c.damage();
        std::string errors;
        // The script ends in a quit, so a game that started after all would exit with 0 and fail
        // this check instead of running on.
        EXPECT_NE(RunCatchingErrors(home, dir_, "1000 quit\n", errors, "noset"), 0) << c.name;
        for (const std::string& line : c.said)
            EXPECT_NE(errors.find(line), std::string::npos) << c.name << "\n" << errors;
    }
}

TEST_F(StartupTest, HostileSetFilesStayWithinMemoryAndTime)
{
    // Picture headers naming 16384 x 16384 pixels over no data, and pieces of
    // 16384 x 16384 pixels cut from a small sheet, hundreds of times. The
    // game starts with the 256 MB and the few seconds we allow any set.
    const fs::path home = dir_ / "home";
    // images is a link into the built tree, and writing through it would put the huge pictures
    // there. A real folder with one link per picture takes its place, so new files stay in this
    // home.
    fs::remove(home / "images");
    fs::create_directories(home / "images");
    for (const auto& entry : fs::directory_iterator(fs::path(BRASSY_HOME_DIR) / "images"))
        fs::create_symlink(entry.path(), home / "images" / entry.path().filename());
    // Only an 18-byte header. Sizes are stored low byte first, so 0 followed by 0x40 reads as
    // 0x4000 = 16384. At 32 bits a pixel the picture would need 1 GiB.
    std::string tga(18, '\0');
    tga[2] = 2;
    tga[12] = tga[14] = 0;
    tga[13] = tga[15] = 0x40;  // 16384 x 16384
    tga[16] = 32;
    std::ofstream(home / "images" / "huge.tga", std::ios::binary) << tga;
    // Headers only again: the pixel data is said to begin at byte 54, which is where the file
    // ends. Width starts at byte 18 and height at byte 22, so 0x40 in the second byte of each
    // gives 16384.
    std::string bmp(54, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    bmp[10] = 54;
    bmp[14] = 40;
    bmp[19] = bmp[23] = 0x40;  // 16384 x 16384
    bmp[26] = 1;
    bmp[28] = 32;
    std::ofstream(home / "images" / "huge.bmp", std::ios::binary) << bmp;
    std::ifstream in(home / "data" / "Classic.xml");
    std::string set((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string hostile = "<Image Name=\"Huge TGA\" Src=\"huge.tga\"/>\n<Image Name=\"Huge BMP\" Src=\"huge.bmp\"/>\n"
                          "<Animation Name=\"Huge\">\n";
    for (int i = 0; i < 400; ++i)
        hostile += "<Frame Src=\"player.vez\" X=\"0\" Y=\"0\" W=\"16384\" H=\"16384\" Delay=\"0.1\"/>\n";
    hostile += "</Animation>\n";
    // The additions go in front of the last closing tag, so the file stays well-formed and the set
    // keeps all its own pictures and animations.
    const size_t end = set.rfind("</Set>");
    ASSERT_NE(end, std::string::npos);
    set.insert(end, hostile);
    std::ofstream(home / "data" / "Classic.xml", std::ios::trunc) << set;

    const fs::path scriptPath = dir_ / "hostile.script";
    std::ofstream(scriptPath) << "100 key 1 down\n110 key 1 up\n1000 quit\n";
    const auto started = std::chrono::steady_clock::now();
    // Started without RunBrassy because WaitBrassy reaps the child with waitpid, which gives no
    // resource usage. wait4 returns the exit status together with the usage of this one child.
    const pid_t pid = StartBrassy({BRASSY_BIN, "--headless", "--home", home.string(), "--script",
                                   scriptPath.string(), "--log", (dir_ / "hostile.log").string()});
    ASSERT_GT(pid, 0);
    int status = 0;
    rusage usage{};
    ASSERT_EQ(wait4(pid, &status, 0, &usage), pid);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Under AddressSanitizer the program takes about three times the memory
    // and is several times slower; an unbounded load takes gigabytes either way.
    EXPECT_LT(usage.ru_maxrss, (kSanitizedBuild ? 1024L : 256L) * 1024) << "kB at the peak";
    // A few seconds on an idle machine; generous for a loaded one.
    EXPECT_LT(seconds, kSanitizedBuild ? 300.0 : 60.0);
}

}  // namespace
