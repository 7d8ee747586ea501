/*
 * The constructor derives a directory from the running test's name and the process id and empties
 * it; Write and Read then move whole files byte for byte, while File gives the path for the code
 * under test.
 */
#pragma once
// A scratch directory per test (and per process, so parallel builds never
// share one), removed afterwards.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

class TempDir {
public:
    TempDir()
    {
        // Outside a running test there is no test info, hence the fallback names.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("kestrel_util_") + (info ? info->test_suite_name() : "x") + "_" +
                           (info ? info->name() : "y") + "_" +
                           std::to_string(::getpid());
        // Names of parameterized tests contain slashes, which would nest directories.
        for (char& c : name)
            if (c == '/')
                c = '_';
        path_ = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir()
    {
        // The error_code form keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    std::string Dir() const { return path_.string(); }

    void Write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream out(File(name), std::ios::binary);
        out << bytes;
    }
    std::string Read(const std::string& name) const
    {
        std::ifstream in(File(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::filesystem::path path_;
};
