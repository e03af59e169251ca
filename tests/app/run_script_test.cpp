// scripts/run, which starts the program from the source tree: it builds with
// the parallel jobs PD3_JOBS asks for, then starts the program with the
// arguments given. The build tool and the package query are stand-ins on
// PATH, so nothing is installed or built.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/app_fixture.h"

namespace app_test::run_script_test_cpp {
namespace {

namespace fs = std::filesystem;

void WriteScript(const fs::path& path, const std::string& body) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(RunScriptTest, BuildsWithTheJobsAskedForThenStartsTheProgram) {
    TempSettings folder;
    const fs::path root = fs::path(folder.Folder());
    const fs::path bin = root / "bin", build = root / "build";
    // Every package asked about counts as installed (one line per package, as
    // the one query of scripts/setup reads them); the build tool notes its
    // arguments.
    WriteScript(bin / "dpkg-query",
                "for p; do case \"$p\" in -*) ;; *) printf '%s:install ok installed\\n' \"$p\" ;; esac; done");
    // Nothing may be installed: an apt-get call fails the run.
    WriteScript(bin / "apt-get", "exit 1");
    WriteScript(bin / "cmake", "printf '%s\\n' \"$*\" >> '" + (root / "cmake.txt").string() + "'");
    fs::create_directories(build);
    std::ofstream(build / "build.ninja") << "# configured\n";
    WriteScript(build / "app" / "pendula3d", "printf '%s' \"$*\" > '" + (root / "started.txt").string() + "'");

    const fs::path script = fs::path(PD3_EXAMPLES_DIR).parent_path() / "scripts" / "run";
    const std::string command = "env PATH='" + bin.string() + ":" + std::getenv("PATH") + "' PD3_RUN_BUILD='" +
                                build.string() + "' PD3_JOBS=3 '" + script.string() + "' a.pd3 >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(ReadText(root / "cmake.txt"), "--build " + build.string() + " --target pendula3d -j 3\n");
    EXPECT_EQ(ReadText(root / "started.txt"), "a.pd3");
}

}  // namespace
}  // namespace app_test::run_script_test_cpp
