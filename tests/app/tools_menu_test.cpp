// The Tools menu over a Tools folder beside the program, the program's own
// directory, the three-state check mark, and the launcher that starts the
// tools without a shell.

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/stat.h>

#include "app/ProgramDirectories.h"
#include "app/SetCmdUICheck.h"
#include "app/ToolsMenu.h"
#include "platform/ShellLauncher.h"
#include "platform/qt/QtCommandBinder.h"
#include "resources/CommandIds.h"
#include "support/app_test_support.h"

namespace tools_menu_test_cpp {
namespace {

namespace fs = std::filesystem;

namespace {

// mkdtemp writes the unique name over the X's in the buffer it is given, so the pattern has to be
// a mutable string. The destructor removes the tree through the error_code overload, so a failed
// removal does not throw.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "pd3-tools-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

void WriteFile(const fs::path& path, const std::string& text, bool executable) {
    // The unnamed stream closes at the end of this statement, so the file is complete before its
    // mode changes, and a script is no longer open for writing when a test starts it.
    std::ofstream(path) << text;
    fs::permissions(path, executable ? fs::perms(0755) : fs::perms(0644));
}

class ToolsMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureGLApplication();
        // The tool list outlives a single menu, so it is dropped before and after each test;
        // otherwise a test would see the tools of the one before it.
        ResetToolListForTesting();
        SetAppDirectories(folder_.path.string(), folder_.path.string() + "/");
    }
    void TearDown() override {
        ResetToolListForTesting();
        SetAppDirectories("", "");
    }
    // Tools named "tool00" ... in a shuffled order of creation, one of them
    // "a.b.c"; a plain file and a folder beside them.
    void MakeToolsFolder(int count) {
        const fs::path tools = folder_.path / "Tools";
        fs::create_directory(tools);
        // Counts down to 1, so together with a.b.c the folder holds exactly count programs: 25
        // gives tool24 to tool01 plus a.b.c. The readme without execute permission and the
        // subfolder must not be listed.
        for (int i = count - 1; i >= 1; --i) {
            char name[16];
            std::snprintf(name, sizeof name, "tool%02d", i);
            WriteFile(tools / name, "#!/bin/sh\n", true);
        }
        WriteFile(tools / "a.b.c", "#!/bin/sh\n", true);
        WriteFile(tools / "readme", "not a program", false);
        fs::create_directory(tools / "folder");
    }
    std::vector<std::string> Texts(QMenu& menu) {
        std::vector<std::string> texts;
        for (QAction* action : menu.actions()) texts.push_back(action->isSeparator() ? "-" : action->text().toStdString());
        return texts;
    }

    TempFolder folder_;
    ui::QtCommandBinder binder_;
};

TEST_F(ToolsMenuTest, TwentyToolsByNameReplaceThePlaceholder) {
    MakeToolsFolder(25);
    QMenu menu;
    menu.addAction(binder_.Action(cmd::kToolsEmpty, "EMPTY"));
    ToolsMenu(&menu, binder_);

    // 25 programs exist but the menu takes 20: a.b.c, shown as "a", then tool01 to tool19. Their
    // ids run on from 32941, so tool19 has 32960. The EMPTY placeholder is gone.
    ASSERT_EQ(menu.actions().size(), 20);
    EXPECT_EQ(menu.actions()[0]->text().toStdString(), "a");
    EXPECT_EQ(binder_.IdOf(menu.actions()[0]), 32941u);
    for (int i = 1; i < 20; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "tool%02d", i);
        EXPECT_EQ(menu.actions()[i]->text().toStdString(), name);
        EXPECT_EQ(binder_.IdOf(menu.actions()[i]), 32941u + i);
    }

    // A program added later does not appear: the folder was read once.
    WriteFile(folder_.path / "Tools" / "aaa", "#!/bin/sh\n", true);
    QMenu second;
    second.addAction(binder_.Action(57600, "&New"));
    ToolsMenu(&second, binder_);
    // One existing item, one separator and the 20 tools make 22. Here the first item is an
    // ordinary command, so it stays and the tools are appended after it.
    ASSERT_EQ(second.actions().size(), 22);
    EXPECT_TRUE(second.actions()[1]->isSeparator());
    EXPECT_EQ(second.actions()[2]->text().toStdString(), "a");
    EXPECT_EQ(second.actions()[21]->text().toStdString(), "tool19");
}

TEST_F(ToolsMenuTest, EachToolCommandStartsItsProgramWithoutArguments) {
    MakeToolsFolder(3);
    ui::RecordingShellLauncher launcher;
    ui::ScopedShellLauncher scope(launcher);
    CToolsCmdTarget target;
    const std::string tools = (folder_.path / "Tools").string();

    // An id's distance from 32941 is the tool's place in the sorted list: 32942 is place 1,
    // tool01, and 32941 is place 0, a.b.c. Both are launched by full file name, not by the
    // shortened menu text.
    EXPECT_TRUE(ui::RouteCommand(target, 32942));
    EXPECT_TRUE(ui::RouteCommand(target, 32941));
    // Past the programs found the command is still the target's, and does
    // nothing.
    EXPECT_TRUE(ui::RouteCommand(target, 32960));
    // 32960 is the last of the twenty tool ids, so 32961 is not handled by this target at all.
    EXPECT_FALSE(ui::RouteCommand(target, 32961));
    const std::vector<ui::RecordingShellLauncher::Launch> expected{{tools + "/tool01", {}}, {tools + "/a.b.c", {}}};
    EXPECT_EQ(launcher.launches, expected);
}

TEST_F(ToolsMenuTest, WithoutAToolsFolderTheMenuKeepsItsPlaceholder) {
    QMenu menu;
    menu.addAction(binder_.Action(cmd::kToolsEmpty, "EMPTY"));
    ToolsMenu(&menu, binder_);
    EXPECT_EQ(Texts(menu), std::vector<std::string>{"EMPTY"});
}

TEST(ProgramDirectoryTest, IsTheRealDirectoryOfTheProgramWithItsSeparator) {
    TempFolder folder;
    // The 120-character folder name makes the path long, and the link below gives a second way to
    // the same program. Both ways must yield the resolved directory with a trailing slash, while a
    // program that does not exist yields an empty string.
    const fs::path deep = folder.path / std::string(120, 'd') / "bin";
    fs::create_directories(deep);
    WriteFile(deep / "program", "", true);
    fs::create_directory_symlink(deep, folder.path / "link");
    const std::string real = fs::canonical(deep).string() + "/";
    EXPECT_EQ(DirectoryOfProgram((folder.path / "link" / "program").string()), real);
    EXPECT_EQ(DirectoryOfProgram((deep / "program").string()), real);
    EXPECT_EQ(DirectoryOfProgram((folder.path / "missing").string()), "");

    InitAppDirectories();
    EXPECT_EQ(ProgramDirectory(), fs::canonical("/proc/self/exe").parent_path().string() + "/");
    EXPECT_EQ(StartDirectory(), fs::current_path().string());
}

TEST(SetCmdUICheckTest, StateTwoShowsTheDashAndTheOthersTheCheckMark) {
    EnsureGLApplication();
    InstallMixedStateMark();
    struct Target : ui::CommandTarget {
        // The table is a function-local static that chains to the base class's table, so command
        // 100 is found here and other ids can be looked up in the base.
        static const ui::CommandTable& ClassCommandTable() {
            static const ui::CommandTable table(&ui::CommandTarget::ClassCommandTable(),
                                                {ui::Update(100, &Target::OnUpdate)});
            return table;
        }
        const ui::CommandTable& GetCommandTable() const override { return ClassCommandTable(); }
        void OnUpdate(ui::CmdUI& state) { SetCmdUICheck(state, check); }
        int check = 0;
    } target;
    ui::QtCommandBinder binder;
    binder.SetRoot(&target);
    QMenu menu;
    QAction* action = binder.Action(100, "Shown");
    menu.addAction(action);

    struct Case {
        int check;
        bool checked, dash;
    };
    // State 2 comes first and again last, so the same action must lose its dash for states 1 and 0
    // and then get it back. The dash is recognised by the action having an icon.
    for (Case c : {Case{2, true, true}, Case{1, true, false}, Case{0, false, false}, Case{2, true, true}}) {
        target.check = c.check;
        binder.UpdateAction(action);
        EXPECT_EQ(action->isChecked(), c.checked) << c.check;
        EXPECT_EQ(!action->icon().isNull(), c.dash) << c.check;
    }
}

TEST(SetCmdUICheckTest, TheMixedMarkIsAFourPixelDashInTheMiddleRow) {
    // 13 x 13: rows of two bytes, the dash on row 5 from x 5 to 8.
    const MonoBitmap bitmap = MakeMixedStateBitmap(13, 13);
    EXPECT_EQ(bitmap.stride, 2);
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 13; ++x) EXPECT_EQ(bitmap.IsBlack(x, y), y == 5 && x >= 5 && x <= 8) << x << "," << y;
    // Row 5 starts at byte 5 * 2 = 10, and a clear bit is black, highest bit first. 0xF8 is
    // 11111000, which blackens x 5 to 7, and 0x7F is 01111111, which blackens x 8.
    EXPECT_EQ(bitmap.bits[10], 0xF8);
    EXPECT_EQ(bitmap.bits[11], 0x7F);
    // Larger marks are cut to 32 pixels a side, two words a row.
    const MonoBitmap large = MakeMixedStateBitmap(40, 40);
    EXPECT_EQ(large.width, 32);
    EXPECT_EQ(large.stride, 4);
}

TEST(ShellLauncherTest, ProgramsStartDirectlyWithTheirArgumentsAsTheyAre) {
    TempFolder folder;
    const fs::path out = folder.path / "out.txt";
    const fs::path program = folder.path / "echo args";
    // The script writes to out.tmp and renames it at the end, so once out.txt exists its text is
    // complete and the waiting loop below cannot read half of it.
    WriteFile(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/out.tmp\" && mv \"$(dirname \"$0\")/out.tmp\" \"$(dirname \"$0\")/out.txt\"\n", true);
    WriteFile(folder.path / "plain.txt", "text", false);

    // A directory usually carries execute permission too, so the permission bits alone would not
    // tell it from a program.
    EXPECT_TRUE(ui::SystemShellLauncher::IsProgram(program.string()));
    EXPECT_FALSE(ui::SystemShellLauncher::IsProgram((folder.path / "plain.txt").string()));
    EXPECT_FALSE(ui::SystemShellLauncher::IsProgram(folder.path.string()));
    EXPECT_FALSE(ui::SystemShellLauncher::IsProgram("https://example.com/x"));

    ui::SystemShellLauncher launcher;
    // A shell would split the first argument and expand the second; both have to arrive as one
    // line each, character for character.
    const std::vector<std::string> args{"two words", "$(touch gotcha); `x` | y"};
    ASSERT_TRUE(launcher.Open(program.string(), args));
    // The program runs on its own; a loaded machine may take seconds to start it.
    for (int i = 0; i < 3000 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "two words\n$(touch gotcha); `x` | y\n");
    EXPECT_FALSE(fs::exists(folder.path / "gotcha"));

    // A program that cannot be run is reported.
    WriteFile(folder.path / "broken", "#!/nonexistent/interpreter\n", true);
    // The file exists and is executable, so the failure shows only when the system tries to load
    // its interpreter; Open has to bring that result back to the caller.
    EXPECT_FALSE(launcher.Open((folder.path / "broken").string(), {}));
}

}  // namespace

}  // namespace
}  // namespace tools_menu_test_cpp
