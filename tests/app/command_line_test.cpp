// The command line (as parsed, and as the built program answers --help and
// unknown options) and the recent-file list.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/CommandLine.h"
#include "app/RecentFileList.h"
#include "support/app_fixture.h"

namespace app_test::command_line_test_cpp {
namespace {

namespace fs = std::filesystem;

TEST(CommandLineTest, SwitchesAndTheDocument) {
    struct Case {
        std::vector<std::string> args;
        std::string file;
        bool splash, embedding, automation, help;
        std::vector<std::string> unknown;
    };
    const Case cases[] = {
        {{}, "", true, false, false, false, {}},
        {{"a.pd3"}, "a.pd3", true, false, false, false, {}},
        {{"--nologo", "a.pd3", "b.pd3"}, "a.pd3", false, false, false, false, {}},
        {{"-NoLogo"}, "", false, false, false, false, {}},
        {{"/home/user/model.pd3"}, "/home/user/model.pd3", true, false, false, false, {}},  // "/" starts no switch
        {{"--embedding"}, "", true, true, false, false, {}},
        {{"--AUTOMATION"}, "", true, false, true, false, {}},
        {{"-Embedding", "x.pd3"}, "x.pd3", true, true, false, false, {}},
        {{"--help"}, "", true, false, false, true, {}},
        {{"x.pd3", "-h"}, "x.pd3", true, false, false, true, {}},
        {{"--unknown", "x.pd3", "-q"}, "x.pd3", true, false, false, false, {"--unknown", "-q"}},
        // The toolkit's own options, with their values, are the toolkit's.
        {{"-platform", "offscreen", "-style=fusion", "-reverse", "x.pd3"}, "x.pd3", true, false, false, false, {}},
    };
    for (const Case& c : cases) {
        CommandLineInfo info = ParseCommandLine(c.args);
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.front());
        EXPECT_EQ(info.fileName, c.file);
        EXPECT_EQ(info.showSplash, c.splash);
        EXPECT_EQ(info.embedding, c.embedding);
        EXPECT_EQ(info.automation, c.automation);
        EXPECT_EQ(info.help, c.help);
        EXPECT_EQ(info.unknownSwitches, c.unknown);
        EXPECT_EQ(info.AsksForOleServer(), c.embedding || c.automation);
    }
}

TEST(CommandLineTest, AutomationTakesTheScriptAndLeavesTheRestToIt) {
    CommandLineInfo info = ParseCommandLine({"--nologo", "--automation", "run.py", "a.pd3", "--help", "-x"});
    EXPECT_TRUE(info.automation);
    EXPECT_TRUE(info.RunsScript());
    EXPECT_EQ(info.automationScript, "run.py");
    EXPECT_EQ(info.automationArgs, (std::vector<std::string>{"a.pd3", "--help", "-x"}));
    // The script's arguments are not the program's.
    EXPECT_EQ(info.fileName, "");
    EXPECT_FALSE(info.help);
    EXPECT_TRUE(info.unknownSwitches.empty());
    EXPECT_FALSE(info.showSplash);

    CommandLineInfo bare = ParseCommandLine({"--automation"});
    EXPECT_TRUE(bare.automation);
    EXPECT_FALSE(bare.RunsScript());
}

// Runs the built program with the arguments (and no display: none is
// needed to answer them); its exit code and what it wrote to each stream.
struct ProgramRun {
    int code = -1;
    std::string out, err;
};

std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

ProgramRun RunProgram(const TempSettings& folder, const std::string& args) {
    const fs::path out = fs::path(folder.Folder()) / "out.txt", err = fs::path(folder.Folder()) / "err.txt";
    // A program that started its window instead would be stopped after a
    // minute (status 124).
    const std::string command = "cd '" + folder.Folder() + "' && env -u DISPLAY QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME='" +
                                folder.Folder() + "' timeout 60 '" + PD3_BUILD_DIR + "/app/pendula3d' " + args + " >'" +
                                out.string() + "' 2>'" + err.string() + "'";
    const int status = std::system(command.c_str());
    ProgramRun run;
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadWhole(out);
    run.err = ReadWhole(err);
    return run;
}

TEST(CommandLineTest, HelpPrintsTheUsageAndAnUnknownOptionIsRefused) {
    TempSettings folder;
    const ProgramRun help = RunProgram(folder, "--help");
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out, CommandLineUsage());
    EXPECT_EQ(help.err, "");
    for (const char* option : {"--nologo", "--help", "--embedding", "--automation", "file.pd3"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;

    const ProgramRun unknown = RunProgram(folder, "--frobnicate x.pd3");
    EXPECT_EQ(unknown.code, 2);
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(unknown.err, "pendula3d: unknown option --frobnicate\n" + CommandLineUsage());
}

TEST_F(AppTest, RecentFilesKeepTheNewestEightOnceEach) {
    RecentFileList list(8);
    for (int i = 1; i <= 9; ++i) list.Add("/docs/f" + std::to_string(i) + ".pd3");
    ASSERT_EQ(list.GetPaths().size(), 8u);
    EXPECT_EQ(list.GetPaths().front(), "/docs/f9.pd3");
    EXPECT_EQ(list.GetPaths().back(), "/docs/f2.pd3");
    // Opening one again moves it to the front without a second entry.
    list.Add("/docs/f5.pd3");
    EXPECT_EQ(list.GetPaths().front(), "/docs/f5.pd3");
    EXPECT_EQ(std::count(list.GetPaths().begin(), list.GetPaths().end(), "/docs/f5.pd3"), 1);
    // Relative names are kept absolute.
    list.Add("rel.pd3");
    EXPECT_EQ(list.GetPaths().front(), (std::filesystem::current_path() / "rel.pd3").string());

    list.Save(*settings);
    EXPECT_EQ(files.NewStore()->GetText("Recent File List", "File1"), list.GetPaths().front());
    RecentFileList read(8);
    read.Load(*files.NewStore());
    EXPECT_EQ(read.GetPaths(), list.GetPaths());

    // Removing an entry leaves no stale value behind.
    read.Remove(0);
    read.Save(*settings);
    RecentFileList again(8);
    again.Load(*files.NewStore());
    EXPECT_EQ(again.GetPaths().size(), 7u);
    EXPECT_FALSE(files.NewStore()->Has("Recent File List", "File8"));
}

}  // namespace
}  // namespace app_test::command_line_test_cpp
