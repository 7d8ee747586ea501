#pragma once
// kSanitizedBuild: whether this build runs under AddressSanitizer, whose
// shadow memory and slower pace the bounds on a real program's memory and
// time allow for.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizedBuild = true;
#else
constexpr bool kSanitizedBuild = false;
#endif

// Runs `save` in a child process whose files may not grow past `limit` bytes
// (RLIMIT_FSIZE, what `ulimit -f` sets). SIGXFSZ is ignored there, so a write
// past the limit fails with EFBIG as it would on a full disk, instead of
// killing the process. Answers 1 when save answered true, 0 when false, -1
// when the child did not end normally.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

inline int SaveUnderFileSizeLimit(rlim_t limit, const std::function<bool()>& save)
{
    const pid_t pid = fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit cap{limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &cap) != 0)
            _exit(3);
        _exit(save() ? 1 : 0);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) > 1)
        return -1;
    return WEXITSTATUS(status);
}
