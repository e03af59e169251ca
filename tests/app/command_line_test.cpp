// The command line and the recent-file list.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/CommandLine.h"
#include "app/RecentFileList.h"
#include "support/app_fixture.h"

namespace app_test::command_line_test_cpp {
namespace {

TEST(CommandLineTest, SwitchesAndTheDocument) {
    struct Case {
        std::vector<std::string> args;
        std::string file;
        bool splash, embedding, automation;
    };
    const Case cases[] = {
        {{}, "", true, false, false},
        {{"a.pd3"}, "a.pd3", true, false, false},
        {{"--nologo", "a.pd3", "b.pd3"}, "a.pd3", false, false, false},
        {{"-NoLogo"}, "", false, false, false},
        {{"/home/user/model.pd3"}, "/home/user/model.pd3", true, false, false},  // "/" starts no switch
        {{"--embedding"}, "", true, true, false},
        {{"--AUTOMATION"}, "", true, false, true},
        {{"-Embedding", "x.pd3"}, "x.pd3", true, true, false},
        {{"--unknown", "x.pd3"}, "x.pd3", true, false, false},
    };
    for (const Case& c : cases) {
        CommandLineInfo info = ParseCommandLine(c.args);
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.front());
        EXPECT_EQ(info.fileName, c.file);
        EXPECT_EQ(info.showSplash, c.splash);
        EXPECT_EQ(info.embedding, c.embedding);
        EXPECT_EQ(info.automation, c.automation);
        EXPECT_EQ(info.AsksForOleServer(), c.embedding || c.automation);
    }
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
