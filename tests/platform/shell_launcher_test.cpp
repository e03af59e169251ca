#include "platform/ShellLauncher.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace shell_launcher_test_cpp {
namespace {

namespace fs = std::filesystem;

class ShellLauncherTest : public ::testing::Test {
protected:
    ShellLauncherTest() {
        std::string pattern = (fs::temp_directory_path() / "pd3-shell-XXXXXX").string();
        if (mkdtemp(pattern.data())) folder_ = pattern;
    }
    ~ShellLauncherTest() override {
        std::error_code ignored;
        if (!folder_.empty()) fs::remove_all(folder_, ignored);
    }

    // An executable script with this body, which the launcher starts itself.
    std::string Program(const std::string& name, const std::string& body) {
        const fs::path path = folder_ / name;
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(path, fs::perms::owner_all);
        return path.string();
    }

    fs::path folder_;
};

// A followed opening hands out a descriptor to sleep on: nothing to read
// while the program runs, readable when it ended, and then Poll has the
// outcome and lets the descriptor go.
TEST_F(ShellLauncherTest, AFollowedOpeningIsReadyWhenTheProgramEnds) {
    ASSERT_FALSE(folder_.empty());
    ui::SystemShellLauncher launcher;
    struct Case {
        const char* body;
        ui::ShellOpening::State outcome;
    };
    for (const Case& c : {Case{"sleep 1; exit 3", ui::ShellOpening::State::Failed},
                          Case{"sleep 1; exit 0", ui::ShellOpening::State::Opened}}) {
        SCOPED_TRACE(c.body);
        auto opening = launcher.OpenFollowed(Program("handler", c.body));
        const int ready = opening->ReadyDescriptor();
        ASSERT_GE(ready, 0);
        pollfd watch{ready, POLLIN, 0};
        EXPECT_EQ(poll(&watch, 1, 0), 0) << "readable while the program still runs";
        EXPECT_EQ(opening->Poll(), ui::ShellOpening::State::Pending);

        ASSERT_EQ(poll(&watch, 1, 20000), 1);
        EXPECT_EQ(opening->Poll(), c.outcome);
        EXPECT_EQ(opening->ReadyDescriptor(), -1);
        EXPECT_EQ(opening->Poll(), c.outcome);
    }
}

// An opening that could not start has its outcome at once: nothing to wait on.
TEST_F(ShellLauncherTest, AnOpeningThatFailedAtOnceHasNothingToWaitOn) {
    ui::SystemShellLauncher launcher;
    auto opening = launcher.OpenFollowed("");
    EXPECT_EQ(opening->ReadyDescriptor(), -1);
    EXPECT_EQ(opening->Poll(), ui::ShellOpening::State::Failed);
}

}  // namespace
}  // namespace shell_launcher_test_cpp
