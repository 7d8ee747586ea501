// Test entry point shared by every suite. CTest runs each case in its own
// process and several at once, so each process gets a private scratch
// directory: TMPDIR and TEST_TMPDIR point into it and it is removed on exit.
// Fixed file names inside a test then never meet another process's files.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec)
        base = "/tmp";
    std::string pattern = (base / "brassy-test-XXXXXX").string();
    const char* made = ::mkdtemp(pattern.data());
    if (made) {
        ::setenv("TMPDIR", made, 1);
        ::setenv("TEST_TMPDIR", made, 1);
    }

    ::testing::InitGoogleMock(&argc, argv);
    const int result = RUN_ALL_TESTS();

    if (made)
        std::filesystem::remove_all(made, ec);
    return result;
}
