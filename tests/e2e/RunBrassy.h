#pragma once
// Starts the real brassy binary with the given arguments (the first is the
// program path) and waits for it; returns its exit code, or -1 when it did not
// exit normally.

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

inline int RunBrassy(std::vector<std::string> args)
{
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        return WEXITSTATUS(status);
    return -1;
}
