/*
 * Checks that a process without a runtime folder gets a private one that vanishes at exit, and
 * that a folder already named is left alone. Each case runs in a forked child, because the call
 * changes the environment and its cleanup happens at process exit. The child sends the mode and
 * path back through a pipe, and the parent judges them after the child has ended.
 */
#include "private_runtime_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace private_runtime_dir_test_cpp {
namespace {

struct ChildRun {
    std::string folder;  // XDG_RUNTIME_DIR as the child saw it after the call
    unsigned mode = 0;   // that folder's permission bits in the child
    int status = -1;
};

// Calls EnsurePrivateRuntimeDir in a child process started with `runtimeDir`
// as XDG_RUNTIME_DIR (unset when null), which then exits normally.
ChildRun RunInChild(const char* runtimeDir) {
    int pipeFds[2];
    EXPECT_EQ(pipe(pipeFds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        if (runtimeDir) setenv("XDG_RUNTIME_DIR", runtimeDir, 1);
        else unsetenv("XDG_RUNTIME_DIR");
        EnsurePrivateRuntimeDir();
        EnsurePrivateRuntimeDir();  // a second call makes nothing more
        const char* folder = std::getenv("XDG_RUNTIME_DIR");
        struct stat info {};
        // Mode 0 stands for a variable that is unset or does not name a directory.
        const unsigned mode = folder && stat(folder, &info) == 0 && S_ISDIR(info.st_mode) ? info.st_mode & 07777 : 0;
        // The mode travels in decimal, so 0700 is sent as 448 and read back by stoul.
        const std::string line = std::to_string(mode) + " " + (folder ? folder : "");
        if (write(pipeFds[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(3);
        close(pipeFds[1]);
        std::exit(0);  // a normal exit, which runs the exit handlers
    }
    // While the parent held this write end open, its read loop would never see end of file.
    close(pipeFds[1]);
    std::string line;
    char buffer[512];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) line.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    ChildRun run;
    // Waiting here means the exit handlers have finished before a caller looks for the folder.
    waitpid(pid, &run.status, 0);
    const size_t space = line.find(' ');
    if (space != std::string::npos) {
        run.mode = static_cast<unsigned>(std::stoul(line.substr(0, space)));
        run.folder = line.substr(space + 1);
    }
    return run;
}

TEST(PrivateRuntimeDir, AFolderMadeForTheProcessIsPrivateAndGoneAfterItExits) {
    // An unset variable and an empty one must both lead to a new folder.
    for (const char* unset : {static_cast<const char*>(nullptr), ""}) {
        const ChildRun run = RunInChild(unset);
        ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0);
        EXPECT_EQ(std::filesystem::path(run.folder).parent_path(), std::filesystem::temp_directory_path());
        EXPECT_EQ(run.mode, 0700u) << run.folder;
        EXPECT_FALSE(std::filesystem::exists(run.folder)) << run.folder;
    }
}

TEST(PrivateRuntimeDir, AFolderTheEnvironmentNamesIsKept) {
    std::string pattern = (std::filesystem::temp_directory_path() / "pd3-named-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so pattern holds the real path afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const ChildRun run = RunInChild(pattern.c_str());
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0);
    EXPECT_EQ(run.folder, pattern);
    EXPECT_TRUE(std::filesystem::exists(pattern));
    std::filesystem::remove_all(pattern);
}

}  // namespace
}  // namespace private_runtime_dir_test_cpp
