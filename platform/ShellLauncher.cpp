#include "platform/ShellLauncher.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ui {

namespace {

ShellLauncher* g_launcher = nullptr;

bool IsUrl(const std::string& target) {
    return target.find("://") != std::string::npos || target.rfind("mailto:", 0) == 0;
}

// Runs argv[0] (searched on PATH when it has no "/") detached: a grandchild
// of ours, so that nobody has to wait for it. True once exec succeeded.
bool SpawnDetached(const std::vector<std::string>& args) {
    // Everything the children need is made before the fork.
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return false;
    const pid_t child = fork();
    if (child < 0) {
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (child == 0) {
        setsid();
        const pid_t grandchild = fork();
        if (grandchild == 0) {
            execvp(argv[0], argv.data());
            const int error = errno;
            (void)!write(report[1], &error, sizeof error);
            _exit(127);
        }
        _exit(grandchild < 0 ? 1 : 0);
    }
    close(report[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t got;
    do {
        got = read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == 0;
}

}  // namespace

bool SystemShellLauncher::IsProgram(const std::string& target) {
    struct stat info {};
    return !IsUrl(target) && stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           access(target.c_str(), X_OK) == 0;
}

bool SystemShellLauncher::Open(const std::string& target, const std::vector<std::string>& arguments) {
    if (target.empty()) return false;
    std::vector<std::string> args;
    if (IsProgram(target)) {
        // A relative name must not be looked up on PATH.
        args.push_back(target.find('/') == std::string::npos ? "./" + target : target);
        args.insert(args.end(), arguments.begin(), arguments.end());
    } else {
        args = {"xdg-open", target};
    }
    return SpawnDetached(args);
}

ShellLauncher& GetShellLauncher() {
    static SystemShellLauncher system;
    return g_launcher ? *g_launcher : system;
}

ShellLauncher* SetShellLauncher(ShellLauncher* launcher) {
    ShellLauncher* previous = g_launcher;
    g_launcher = launcher;
    return previous;
}

bool ShellOpen(const std::string& target, const std::vector<std::string>& arguments) {
    return GetShellLauncher().Open(target, arguments);
}

}  // namespace ui
