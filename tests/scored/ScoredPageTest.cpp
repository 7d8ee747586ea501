// The score page in a real browser: headless Chromium loads it from the real
// server, and the page it built and a screenshot of it are checked. Skipped
// only where Chromium is not installed (scripts/setup installs it).

#include "ScoredTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace scoredtest;

namespace {

// Uploads scores to a running server, lets headless Chromium open the score page, and checks what
// the browser made of it. The browser leaves two files, the built page as text and a screenshot,
// which ReadFile loads and BigEndian32 helps to measure. The upload has to succeed before the
// browser starts, as its names are what the page is searched for.
std::string FindChromium()
{
    for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser", "/usr/local/bin/chromium"})
        if (access(path, X_OK) == 0)
            return path;
    return "";
}

std::string ReadFile(const fs::path& path)
{
    // A file that cannot be opened reads as an empty string, so the checks on its content fail
    // rather than this call.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

uint32_t BigEndian32(const std::string& bytes, size_t at)
{
    // The bytes 00 00 03 E8 give 1000. Without the cast to unsigned char, E8 could be taken as
    // negative and spoil the upper bits. The caller makes sure that four bytes are there.
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) << 24 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
}

TEST(ScoredPageTest, TheTablesShowInABrowserWithNamesAsText)
{
    const std::string chromium = FindChromium();
    if (chromium.empty())
        GTEST_SKIP() << "chromium is not installed (scripts/setup installs it); the score page was not opened in a "
                        "browser";
    const fs::path folder = fs::path(::testing::TempDir()) / "page";
    fs::create_directories(folder);
    CScoredProcess server;
    ASSERT_TRUE(server.Start(folder, {"--database", "sqlite:" + (folder / "s.db").string()}));
    // The names try both kinds of escape: %3C must come out as a less-than sign, while %39 and %35
    // must show as an apostrophe and a hash.
    const std::string upload = Request(
        server.Port(), GameRequest(server.Port(), "/myscore.php?enter&BrassyScores&Zed%20Alpha%20the%20Magnificent&99980&"
                                                  "%3Cb%3EBold%3C/b%3E%20%26%20Co&12000&J%C3%B6rg&5000&O%39Neil%20%351&800"));
    ASSERT_EQ(StatusOf(upload), 200) << upload;

    const fs::path shot = folder / "page.png";
    const fs::path dom = folder / "dom.html";
    std::vector<std::string> args = {chromium,
                                     "--headless",
                                     "--disable-gpu",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--no-first-run",
                                     "--user-data-dir=" + (folder / "profile").string(),
                                     "--window-size=1000,700",
                                     "--screenshot=" + shot.string(),
                                     "--dump-dom",
                                     "http://" + server.Address() + "/"};
    // Chromium's sandbox cannot run as root.
    if (geteuid() == 0)
        args.insert(args.begin() + 2, "--no-sandbox");
    const std::string domPath = dom.string();
    const std::string errPath = (folder / "chromium.err").string();
    const int code = RunBrassy(args, [&] {
        // --dump-dom prints the page to standard output, so descriptor 1 is pointed at the file
        // read below.
        dup2(::open(domPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        dup2(::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        // A pending alarm outlives exec, so a browser that hangs is ended after two minutes.
        alarm(120);
    });
    ASSERT_EQ(code, 0) << ReadFile(errPath);

    // The page as the browser built it: both tables, every row, and the
    // names as text, not markup.
    const std::string page = ReadFile(dom);
    // Stops at the bracket because what follows depends on the month.
    EXPECT_NE(page.find("<h2>This month ("), std::string::npos) << page;
    EXPECT_NE(page.find("<h2>All time</h2>"), std::string::npos);
    for (const char* name : {"Zed Alpha the Magnificent", "&lt;b&gt;Bold&lt;/b&gt; &amp; Co", "J\xC3\xB6rg", "O'Neil #1"})
        EXPECT_NE(page.find(std::string("<td class=\"name\">") + name + "</td>"), std::string::npos) << name;
    // A bold element here would mean that a player's name had been taken as markup.
    EXPECT_EQ(page.find("<b>"), std::string::npos);

    // A screenshot of the whole window (a PNG of 1000 x 700).
    const std::string png = ReadFile(shot);
    // Width and height take up bytes 16 to 23 of a PNG, so the reads below need at least 24.
    ASSERT_GT(png.size(), 24u);
    // The first byte of a PNG is not a letter; the name starts at the second.
    EXPECT_EQ(png.substr(1, 3), "PNG");
    EXPECT_EQ(BigEndian32(png, 16), 1000u);
    EXPECT_EQ(BigEndian32(png, 20), 700u);
    EXPECT_GT(png.size(), 10000u);
}

}  // namespace
