#include "platform/ShellLauncher.h"

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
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
//
// With `status` given, a waiter sits between the two: the program is its
// child, and when the program ends the waiter writes the program's exit
// status (an int; 128 + the signal when killed) into a pipe whose reading
// end `status` receives (close-on-exec). Nothing of ours waits for it.
bool SpawnDetached(const std::vector<std::string>& args, int* status = nullptr) {
    // Everything the children need is made before the fork.
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return false;
    int exits[2] = {-1, -1};
    if (status && pipe2(exits, O_CLOEXEC) != 0) {
        close(report[0]);
        close(report[1]);
        return false;
    }
    const auto closeExits = [&] {
        for (int& fd : exits) {
            if (fd >= 0) close(fd);
            fd = -1;
        }
    };
    const pid_t child = fork();
    if (child < 0) {
        close(report[0]);
        close(report[1]);
        closeExits();
        return false;
    }
    if (child == 0) {
        setsid();
        const pid_t grandchild = fork();
        if (grandchild == 0) {
            if (status) {
                const pid_t program = fork();
                if (program == 0) {
                    execvp(argv[0], argv.data());
                    const int error = errno;
                    (void)!write(report[1], &error, sizeof error);
                    _exit(127);
                }
                // The waiter must not hold the report open: the caller reads
                // it to its end.
                close(report[1]);
                int code = 127;
                if (program > 0) {
                    int how = 0;
                    while (waitpid(program, &how, 0) < 0 && errno == EINTR) {
                    }
                    code = WIFEXITED(how) ? WEXITSTATUS(how) : 128 + (WIFSIGNALED(how) ? WTERMSIG(how) : 0);
                }
                (void)!write(exits[1], &code, sizeof code);
                _exit(0);
            }
            execvp(argv[0], argv.data());
            const int error = errno;
            (void)!write(report[1], &error, sizeof error);
            _exit(127);
        }
        _exit(grandchild < 0 ? 1 : 0);
    }
    close(report[1]);
    if (status) {
        close(exits[1]);
        exits[1] = -1;
    }
    int how = 0;
    while (waitpid(child, &how, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t got;
    do {
        got = read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    const bool started = WIFEXITED(how) && WEXITSTATUS(how) == 0 && got == 0;
    if (status && started) {
        *status = exits[0];
        exits[0] = -1;
    }
    closeExits();
    return started;
}

// The handler's exit status, read from the waiter's pipe without waiting.
class FollowedOpening : public ShellOpening {
public:
    explicit FollowedOpening(int fd) : fd_(fd) {}
    ~FollowedOpening() override {
        if (fd_ >= 0) close(fd_);
    }
    FollowedOpening(const FollowedOpening&) = delete;
    FollowedOpening& operator=(const FollowedOpening&) = delete;

    State Poll() override {
        if (fd_ < 0) return state_;
        pollfd ready{fd_, POLLIN, 0};
        int n;
        do {
            n = poll(&ready, 1, 0);
        } while (n < 0 && errno == EINTR);
        if (n == 0) return state_;
        int code = 0;
        ssize_t got;
        do {
            got = read(fd_, &code, sizeof code);
        } while (got < 0 && errno == EINTR);
        // A waiter that went without a word leaves the outcome unknown:
        // nothing is reported then.
        state_ = got == static_cast<ssize_t>(sizeof code) && code != 0 ? State::Failed : State::Opened;
        close(fd_);
        fd_ = -1;
        return state_;
    }
    int ReadyDescriptor() const override { return fd_; }

private:
    int fd_;
    State state_ = State::Pending;
};

std::vector<std::string> LaunchArguments(const std::string& target, const std::vector<std::string>& arguments) {
    std::vector<std::string> args;
    if (SystemShellLauncher::IsProgram(target)) {
        // A relative name must not be looked up on PATH.
        args.push_back(target.find('/') == std::string::npos ? "./" + target : target);
        args.insert(args.end(), arguments.begin(), arguments.end());
    } else {
        args = {"xdg-open", target};
    }
    return args;
}

}  // namespace

bool SystemShellLauncher::IsProgram(const std::string& target) {
    struct stat info {};
    return !IsUrl(target) && stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           access(target.c_str(), X_OK) == 0;
}

bool SystemShellLauncher::Open(const std::string& target, const std::vector<std::string>& arguments) {
    if (target.empty()) return false;
    return SpawnDetached(LaunchArguments(target, arguments));
}

std::unique_ptr<ShellOpening> SystemShellLauncher::OpenFollowed(const std::string& target) {
    int status = -1;
    if (target.empty() || !SpawnDetached(LaunchArguments(target, {}), &status))
        return std::make_unique<SettledOpening>(false);
    return std::make_unique<FollowedOpening>(status);
}

std::unique_ptr<ShellOpening> ShellLauncher::OpenFollowed(const std::string& target) {
    return std::make_unique<SettledOpening>(Open(target, {}));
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

std::unique_ptr<ShellOpening> ShellOpenFollowed(const std::string& target) {
    return GetShellLauncher().OpenFollowed(target);
}

}  // namespace ui
