// The program run by a script: `pendula3d --automation SCRIPT [args]` with no
// window, its exit statuses and tracebacks, the pendulum example against the
// series solution of the compound pendulum, questions answered for the
// script, and the application object and its documents as a script sees
// them.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>

#include "core/StringTable.h"
#include "support/app_fixture.h"
#include "support/script_run.h"

namespace app_test::automation_script_test_cpp {
namespace {

namespace fs = std::filesystem;
using namespace script_run;

// A copy of the pendulum example in the folder.
fs::path CopyPendulum(const TempSettings& folder) {
    const fs::path copy = fs::path(folder.Folder()) / "pendulum copy.pd3";
    fs::copy_file(fs::path(PD3_EXAMPLES_DIR) / "pendulum.pd3", copy, fs::copy_options::overwrite_existing);
    return copy;
}

// Everything the program wrote to its settings, as text.
std::string SettingsText(const TempSettings& folder) {
    std::string text;
    const fs::path config = fs::path(folder.Folder()) / "config";
    if (!fs::exists(config)) return text;
    for (const auto& entry : fs::recursive_directory_iterator(config))
        if (entry.is_regular_file()) text += ReadFile(entry.path());
    return text;
}

TEST(AutomationScriptTest, PendulumExampleMatchesTheSeriesSolution) {
    TempSettings folder;
    const fs::path copy = CopyPendulum(folder);
    const std::string before = ReadFile(copy);
    const ScriptRun run = RunProgram(folder, "--automation '" + std::string(PD3_EXAMPLES_DIR) + "/pendulum.py' '" +
                                                 copy.string() + "'");
    ASSERT_EQ(run.code, 0) << run.err;

    double time = 0, x = 0, z = 0;
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("Time ", 0) == 0) time = std::stod(line.substr(5));
        if (line.rfind("bar centre", 0) == 0) {
            std::sscanf(line.c_str(), "bar centre x %lf m z %lf m", &x, &z);
        }
    }
    // The series solution of the 10 degree compound pendulum (bar 0.6 m by
    // 0.04 m, 1 kg, pivot at one end, centre d = 0.3 m below it).
    const double length = 0.6, width = 0.04, d = 0.3, g = 9.80665;
    const double theta0 = 10.0 * std::numbers::pi / 180.0;
    const double inertia = (length * length + width * width) / 12.0 + d * d;
    const double omega = std::sqrt(g * d / inertia) * (1.0 - theta0 * theta0 / 16.0);
    const double theta = theta0 * std::cos(omega * 1.0);
    EXPECT_NEAR(time, 1.0, 1e-9) << run.out;
    EXPECT_NEAR(x, d * std::sin(theta), 1e-3) << run.out;
    EXPECT_NEAR(z, d * (1.0 - std::cos(theta)), 1e-3) << run.out;
    EXPECT_NEAR(x, 0.011781, 1e-3);
    EXPECT_NEAR(z, 0.000231, 1e-3);
    EXPECT_NE(x, 0.0);

    // The document was only read; the hidden window kept no placement and
    // the first-launch actions did not run.
    EXPECT_EQ(ReadFile(copy), before);
    const std::string settings = SettingsText(folder);
    EXPECT_EQ(settings.find("WindowsPos"), std::string::npos);
    EXPECT_EQ(settings.find("Already Launched"), std::string::npos);
}

TEST(AutomationScriptTest, ExitStatusesAndTracebacks) {
    TempSettings folder;
    const std::string openFailed = "pendula3d.DispatchError: 1002: " + LoadStringResource(1841).value_or("?");
    struct Case {
        const char* name;
        std::string script;
        int code;
        std::string errContains;  // also: the last line of standard error
        bool lastLine;
    };
    const Case cases[] = {
        {"open fails on line 3",
         "import pendula3d\nprint('before', flush=True)\ndoc = Application.Documents.Open('missing.pd3')\n"
         "print('after')\n",
         1, "script.py\", line 3", false},
        {"sys.exit(3)", "import sys\nsys.exit(3)\nprint('after')\n", 3, "", false},
        {"sys.exit()", "import sys\nsys.exit()\n", 0, "", false},
        {"sys.exit with text", "import sys\nsys.exit('no document')\n", 1, "no document", false},
        {"syntax error", "x = (1,\n", 1, "SyntaxError", false},
        {"uncaught error", "raise ValueError('broken')\n", 1, "ValueError: broken", true},
        {"ends", "x = 1\n", 0, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScriptRun run = RunScriptText(folder, c.script);
        EXPECT_EQ(run.code, c.code) << run.err;
        EXPECT_NE(run.err.find(c.errContains), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("after"), std::string::npos);
    }

    // The failed open: a traceback naming the line, ending with the error,
    // its text and the reason; nothing after it ran.
    const ScriptRun failed = RunScriptText(folder, cases[0].script);
    EXPECT_EQ(failed.out, "before\n");
    EXPECT_NE(failed.err.find("Traceback"), std::string::npos) << failed.err;
    std::string err = failed.err;
    while (!err.empty() && err.back() == '\n') err.pop_back();
    const std::string reason = "\nCould not find \"" + folder.Folder() + "/missing.pd3\".";
    ASSERT_GE(err.size(), openFailed.size() + reason.size()) << failed.err;
    EXPECT_EQ(err.substr(err.size() - openFailed.size() - reason.size()), openFailed + reason) << failed.err;

    // No script, one that is not there, a folder or a FIFO: refused before
    // any window, saying which.
    fs::create_directory(fs::path(folder.Folder()) / "scripts");
    ASSERT_EQ(::mkfifo((fs::path(folder.Folder()) / "pipe.py").c_str(), 0600), 0);
    const struct {
        const char* args;
        const char* says;
    } refusals[] = {
        {"--automation", "pendula3d: --automation needs a script"},
        {"--automation nothing-here.py", "pendula3d: no such file: nothing-here.py"},
        {"--automation scripts", "pendula3d: scripts is a folder, not a script"},
        {"--automation pipe.py", "pendula3d: pipe.py is not a regular file (a FIFO, a device or a socket)"},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.args);
        const ScriptRun refused = RunProgram(folder, refusal.args, 10);
        EXPECT_EQ(refused.code, 2);
        EXPECT_EQ(refused.err.rfind(refusal.says, 0), 0u) << refused.err;
    }
}

TEST(AutomationScriptTest, QuestionsAreAnsweredWithTheLeastChangingAnswer) {
    TempSettings folder;
    const fs::path copy = CopyPendulum(folder);
    const std::string before = ReadFile(copy);
    const ScriptRun run = RunScriptText(folder,
                                        "import sys\n"
                                        "doc = Application.Documents.Open(sys.argv[1])\n"
                                        "doc.Bodies.Add('Sphere')\n"
                                        "Application.Quit()\n"
                                        "Application.DoAbout()\n"
                                        "print('still here', Application.Documents.Count)\n",
                                        "'" + copy.string() + "'");
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "still here 1\n");
    // The save question went to standard error, answered Cancel (its
    // default, Yes, would have written the file).
    EXPECT_NE(run.err.find("Save changes to"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("[answered Cancel]"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(copy), before);
}

// The user's settings file, which the program reads as its own.
fs::path UserSettingsFile(const TempSettings& folder) {
    return fs::path(folder.Folder()) / "config" / "Pendula 3D" / "settings.json";
}

// A batch run hidden leaves the user's settings as they were: no window
// placement or toolbar layout of the hidden window (not even after Quit,
// which closes that window), and no recent files from its saves (files it
// saves with the window shown join the list: automation_window_test).
TEST(AutomationScriptTest, AHiddenScriptLeavesTheUsersLayoutAndRecentFiles) {
    TempSettings folder;
    const fs::path copy = CopyPendulum(folder);
    fs::create_directories(UserSettingsFile(folder).parent_path());
    const std::string users = R"({
  "Recent File List": {"File1": "/home/user/one.pd3", "File2": "/home/user/two.pd3"},
  "Settings": {"WindowsPos": "the user's placement"},
  "Toolbars3.0\\TB": {"State": "the user's toolbars"}
}
)";
    WriteFile(UserSettingsFile(folder), users);
    const ScriptRun hidden = RunScriptText(folder, R"(import sys
doc = Application.Documents.Open(sys.argv[1])
for i in range(9):
    doc.SaveAs("sweep %d.pd3" % i)
Application.Quit()
print("saved")
)",
                                           "'" + copy.string() + "'");
    ASSERT_EQ(hidden.code, 0) << hidden.err;
    ASSERT_EQ(hidden.out, "saved\n") << hidden.err;
    ASSERT_TRUE(fs::exists(fs::path(folder.Folder()) / "sweep 8.pd3"));
    EXPECT_EQ(ReadFile(UserSettingsFile(folder)), users);
}

TEST(AutomationScriptTest, ApplicationAndDocumentsAsAScriptSeesThem) {
    TempSettings folder;
    const fs::path copy = CopyPendulum(folder);
    const ScriptRun run = RunScriptText(folder, R"(import os, sys
import pendula3d
app = Application
assert pendula3d.Application == app.Application
assert app.Name == "Pendula 3D", app.Name
assert os.path.basename(app.FullName) == "pendula3d", app.FullName
assert app.Visible is False
assert app.ActiveDocument is None
assert app.GetVersion() != "" and app.GetVersion() == app.GetVersion(None)
assert app.GetVersion("pdeng3d.dll") != ""
assert app.GetVersion("x.dll") == ""
assert app.SelectTool(32772) == 32903
assert app.SelectTool(32772) == 32772
docs = app.Documents
count = docs.Count
doc = docs.Open(sys.argv[1])
assert docs.Count == count + 1
assert docs.Item(count + 1) == doc
assert docs.Item(count + 2) is None
assert docs.Item(doc.Name.upper()) == doc
assert docs.Item("no such title") is None
assert docs.Open(sys.argv[1]) == doc and docs.Count == count + 1
second = docs.Open(sys.argv[2])
assert docs.Item(2.0) == docs[1]
assert docs.Open(3) is None and docs.Count == count + 2
assert doc.Windows.Count == 1
assert doc.Windows.Item(1).View is None  # hidden: the window record has no window
cwd = app.CurrentDirectory
app.CurrentDirectory = "/"
assert app.CurrentDirectory == "/"
try:
    app.CurrentDirectory = "/no/such/folder"
    raise AssertionError("a folder that does not exist became the current one")
except pendula3d.DispatchError as e:
    assert e.code == 1013, e
assert app.CurrentDirectory == "/"
app.CurrentDirectory = cwd
print("ok")
)",
                                        "'" + copy.string() + "' '" +
                                            (fs::path(PD3_EXAMPLES_DIR) / "pendulum.pd3").string() + "'");
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "ok\n") << run.err;
}

// A document a script opens by a relative path keeps the full one, as Save
// As gives it: a later change of the current directory does not send its
// saves, or the name it reports, elsewhere.
TEST(AutomationScriptTest, ADocumentOpenedByARelativePathKeepsItsFullPath) {
    TempSettings folder;
    const fs::path copy = CopyPendulum(folder);
    fs::create_directories(fs::path(folder.Folder()) / "elsewhere");
    const ScriptRun run = RunScriptText(folder, R"(import os, sys
doc = Application.Documents.Open(os.path.basename(sys.argv[1]))
assert doc.FullName == sys.argv[1], doc.FullName
Application.CurrentDirectory = "elsewhere"
doc.Bodies.Add("Sphere")
doc.Save()
assert doc.FullName == sys.argv[1], doc.FullName
doc.Close()
again = Application.Documents.Open(sys.argv[1])
print(len(again.Bodies), os.listdir("."))
)",
                                        "'" + copy.string() + "'");
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "2 []\n") << run.err;
}

// A body removed by a script takes along the meter that measured only it;
// a meter that measures nothing of it stays, and the run goes on with no
// question.
TEST(AutomationScriptTest, ARemovedBodyTakesItsMeterAndTheRunGoesOn) {
    TempSettings folder;
    const fs::path copy = CopyPendulum(folder);
    const ScriptRun run = RunScriptText(folder, R"(import sys
doc = Application.Documents.Open(sys.argv[1])
ball = doc.Bodies.Add("Sphere")
ball.Name = "ball"
measured = doc.Meters.Add()
measured.Column(1).Formula = "Body[%d].p.z" % ball.ID
clock = doc.Meters.Add()
clock.Column(1).Formula = "time * 2"
print("before", doc.RunTo(10), len(doc.Meters))
doc.Bodies.Remove("ball")
print("after", len(doc.Bodies), len(doc.Meters), doc.Meters[0].Column(1).Formula)
print("run", doc.RunTo(10), doc.NumFrames)
)",
                                        "'" + copy.string() + "'");
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "before True 2\nafter 1 1 time * 2\nrun True 11\n") << run.err;
    EXPECT_EQ(run.err.find("answered"), std::string::npos) << run.err;
}

TEST(AutomationScriptTest, ScriptEndsWhileARunGoes) {
    TempSettings folder;
    const fs::path copy = CopyPendulum(folder);
    const ScriptRun run = RunScriptText(folder, R"(import sys
doc = Application.Documents.Open(sys.argv[1])
assert doc.RunTo(400, False)
while doc.NumFrames <= 100:
    pass
bar = doc.Bodies[0]
x, y, z, rx, ry, rz = bar.GetConfig()
assert doc.IsRunning
print("frames", doc.NumFrames > 100, abs(x) < 0.06)
)",
                                        "'" + copy.string() + "'");
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "frames True True\n") << run.err;
}

// A script's atexit handlers and its objects' finalizers run at its end as
// under python itself: after its other threads ended, with Application and
// the documents still there, before the program closes them; a sys.exit
// status stands.
TEST(AutomationScriptTest, AtExitHandlersAndFinalizersReachTheProgram) {
    TempSettings folder;
    const fs::path copy = CopyPendulum(folder);
    const ScriptRun run = RunScriptText(folder, R"(import atexit, sys, threading, time
doc = Application.Documents.Open(sys.argv[1])
class Report:
    def __del__(self):
        print("finalizer", len(Application.Documents), doc.Bodies[0].Name, flush=True)
report = Report()
done = []
threading.Thread(target=lambda: (time.sleep(0.3), done.append("thread"))).start()
atexit.register(lambda: print("atexit", Application.Documents.Count, doc.NumFrames, done, flush=True))
doc.RunTo(5)
print("end", flush=True)
sys.exit(3)
)",
                                        "'" + copy.string() + "'");
    EXPECT_EQ(run.code, 3) << run.err;
    EXPECT_EQ(run.out, "end\natexit 1 6 ['thread']\nfinalizer 1 pendulum\n") << run.err;
    EXPECT_EQ(run.err.find("Exception"), std::string::npos) << run.err;
}

// The time a script of the batch below may take: a hang is stopped there. A
// sanitized program starts several times slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kBatchSeconds = 40;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int kBatchSeconds = 40;
#else
constexpr int kBatchSeconds = 10;
#endif
#else
constexpr int kBatchSeconds = 10;
#endif

// What a batch script hits at its edges: exit statuses that no C int holds
// or that are no number, bad indices and values, names that are not UTF-8.
// Each script ends in time with its own status, and the binding's internals
// never show (no RuntimeError).
TEST(AutomationScriptTest, ABatchOfEdgeCasesEndsInTimeWithPythonsOwnErrors) {
    TempSettings folder;
    const fs::path copy = CopyPendulum(folder);
    struct Case {
        const char* name;
        std::string script;
        int code;
        std::string out;
        std::string errContains;
    };
    const Case cases[] = {
        {"status beyond a C int", "import sys\nsys.exit(2**31)\n", 1, "", "2147483648\n"},
        {"status below a C int", "import sys\nsys.exit(-2**31 - 1)\n", 1, "", "-2147483649\n"},
        {"status beyond 64 bits", "import sys\nsys.exit(2**70)\n", 1, "", "1180591620717411303424\n"},
        {"status a list", "import sys\nsys.exit([1])\n", 1, "", "[1]\n"},
        {"status an object without text",
         "import sys\nclass Odd:\n    def __str__(self):\n        raise ValueError('no text')\nsys.exit(Odd())\n", 1,
         "", ""},
        {"status 255", "import sys\nsys.exit(255)\n", 255, "", ""},
        // The system hands on only the lowest 8 bits: these would read as a
        // success (or as another status).
        {"status 256", "import sys\nsys.exit(256)\n", 1, "", "256\n"},
        {"status 512", "import sys\nsys.exit(512)\n", 1, "", "512\n"},
        {"status -2**31", "import sys\nsys.exit(-2**31)\n", 1, "", "-2147483648\n"},
        {"status -1", "import sys\nsys.exit(-1)\n", 1, "", "-1\n"},
        {"status a one-element tuple, as python3 prints it", "import sys\nsys.exit((3,))\n", 1, "", "(3,)\n"},
        {"exit while a run goes",
         "import sys\ndoc = Application.Documents.Open(sys.argv[1])\ndoc.RunTo(100000, False)\nsys.exit(2**31)\n", 1,
         "", "2147483648\n"},
        {"indices, types and numbers", R"(import sys, pendula3d
doc = Application.Documents.Open(sys.argv[1])
def outcome(call):
    try:
        call()
        return "none"
    except Exception as e:
        return type(e).__name__ + (" naming " + e.description if isinstance(e, pendula3d.DispatchError) else "")
print(outcome(lambda: doc.Bodies[2**70]), outcome(lambda: doc.Bodies[-2**70]), outcome(lambda: doc.Bodies[2**31]))
bar = doc.Bodies[0]
print(outcome(lambda: setattr(bar, "Name", {})))
print(outcome(lambda: doc.RunTo([1, "x"])))
print(outcome(lambda: bar.ShowVector.__setitem__(1414, object())))
def kind(call):
    try:
        call()
        return "none"
    except Exception as e:
        return type(e).__name__
print(kind(lambda: doc.RunTo(2**2000)), kind(lambda: getattr(bar, "\udcff")), kind(lambda: bar.Name.encode()))
print(bar.Name, doc.NumFrames)
)",
         0,
         "IndexError IndexError IndexError\n"
         "DispatchTypeError naming Argument 1 of DBody.Name must be a String; it was given a value of type dict.\n"
         "DispatchTypeError naming Argument 1 of DDocument.RunTo must be a Long; it was given a list with a value of type str.\n"
         "DispatchTypeError naming Argument 2 of DBody.ShowVector must be a Boolean; it was given a value of type object.\n"
         "OverflowError DispatchAttributeError none\n"
         "pendulum 0\n",
         ""},
        {"names that are not UTF-8", R"(import os, sys
doc = Application.Documents.Open(sys.argv[1])
name = os.fsdecode(b"caf\xe9.pd3")
doc.SaveAs(name)
assert doc.FullName == os.path.join(os.getcwd(), name), ascii(doc.FullName)
assert name in os.listdir("."), ascii(os.listdir("."))
doc.Close()
again = Application.Documents.Open(name)
assert again.FullName == os.path.join(os.getcwd(), name), ascii(again.FullName)
again.SaveAs(b"bytes \xff.pd3")
assert again.FullName == os.path.join(os.getcwd(), os.fsdecode(b"bytes \xff.pd3")), ascii(again.FullName)
again.Close()
third = Application.Documents.Open(os.fsencode(name))
print(len(third.Bodies), third.Name == name)
)",
         0, "1 True\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScriptRun run = RunScriptText(folder, c.script, "'" + copy.string() + "'", kBatchSeconds);
        EXPECT_EQ(run.code, c.code) << run.err;
        EXPECT_EQ(run.out, c.out) << run.err;
        EXPECT_NE(run.err.find(c.errContains), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("RuntimeError"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("Traceback"), std::string::npos) << run.err;
    }
    // The files the names stand for, byte for byte.
    EXPECT_TRUE(fs::is_regular_file(fs::path(folder.Folder()) / std::string("caf\xe9.pd3")));
    EXPECT_TRUE(fs::is_regular_file(fs::path(folder.Folder()) / std::string("bytes \xff.pd3")));
}

// Hidden, the program answers for itself: the document in front is the one
// opened or brought up last of those still open, a tool is one of the
// views' tools, and the
// current folder is one that can be entered, or the setter says why not
// (a NUL is refused as in every path). The getters give whole paths.
TEST(AutomationScriptTest, WhileHiddenTheApplicationAnswersAndRefusesWithItsReasons) {
    TempSettings folder;
    const fs::path copy = CopyPendulum(folder);
    fs::create_directories(fs::path(folder.Folder()) / "locked");
    fs::permissions(fs::path(folder.Folder()) / "locked", fs::perms::none);
    fs::create_symlink("loop", fs::path(folder.Folder()) / "loop");
    const ScriptRun run = RunScriptText(folder, R"(import os, sys, pendula3d
app = Application
first = app.Documents.Open(sys.argv[1])
print(app.ActiveDocument == first)
second = app.Documents.Open(sys.argv[2])
print(app.ActiveDocument == second)
third = app.Documents.Open(sys.argv[3])
app.Documents.Open(sys.argv[1])
print(app.ActiveDocument == first)
app.Documents.Open(sys.argv[2])
second.Close()
print(app.ActiveDocument == first)
first.Close()
print(app.ActiveDocument == third)
third.Close()
print(app.ActiveDocument)

def outcome(call):
    try:
        return repr(call())
    except pendula3d.DispatchError as e:
        return "%d %s" % (e.code, e.description)
print(outcome(lambda: app.SelectTool(32772)), outcome(lambda: app.SelectTool(12345)),
      outcome(lambda: app.SelectTool(-1)), outcome(lambda: app.SelectTool(32903)))
start = app.CurrentDirectory
for folder in ("no such folder", "", 5, sys.argv[1], "a\0b", "locked/inside", "loop"):
    print(outcome(lambda: setattr(app, "CurrentDirectory", folder)))
print(app.CurrentDirectory == start == os.getcwd())
deep = start
while len(deep) < 1500:
    deep = os.path.join(deep, "folder-" * 20)
    os.mkdir(deep)
app.CurrentDirectory = deep
print(app.CurrentDirectory == deep == os.getcwd())
)",
                                        "'" + copy.string() + "' '" +
                                            (fs::path(PD3_EXAMPLES_DIR) / "fourbar.pd3").string() + "' '" +
                                            (fs::path(PD3_EXAMPLES_DIR) / "spring-mass.pd3").string() + "'",
                                        kBatchSeconds);
    fs::permissions(fs::path(folder.Folder()) / "locked", fs::perms::owner_all);
    EXPECT_EQ(run.code, 0) << run.err;
    const std::string place = "Could not make \"";
    // Root enters any folder: the locked one then only does not exist inside.
    const std::string locked = ::geteuid() == 0 ? "it does not exist" : "access denied";
    EXPECT_EQ(run.out, "True\nTrue\nTrue\nTrue\nTrue\nNone\n"
                       "32903 1009 Parameter 1 is invalid. 1009 Parameter 1 is invalid. 32772\n"
                       "1013 " + place + "no such folder\" the current folder: it does not exist.\n"
                       "1013 " + place + "\" the current folder: no folder was given.\n"
                       "1013 " + place + "5\" the current folder: it does not exist.\n"
                       "1013 " + place + copy.string() + "\" the current folder: a part of the path is a file, not a folder.\n"
                       "1013 Could not use \"a\\0b\": a file name cannot hold a NUL character.\n"
                       "1013 " + place + "locked/inside\" the current folder: " + locked + ".\n"
                       "1013 " + place + "loop\" the current folder: too many symbolic links (a link may point "
                       "back at itself).\n"
                       "True\nTrue\n")
        << run.err;
}

// A script needs no display: with none named, or one that cannot be opened
// (a stopped server, a closed forward), it runs off-screen. There nobody
// can see the program, so it cannot be shown (the error says so and it
// stays hidden), its questions still go to standard error with their
// answers, and a GL context says that there is no OpenGL here.
TEST(AutomationScriptTest, AScriptRunsWithoutADisplayAndIsNeverShownWhereNobodySees) {
    TempSettings folder;
    const fs::path copy = CopyPendulum(folder);
    for (const std::string display : {"", ":99999", "localhost:99.0"}) {
        SCOPED_TRACE("DISPLAY " + display);
        const ScriptRun run = RunScriptText(folder, R"(import sys, pendula3d
doc = Application.Documents.Open(sys.argv[1])
def outcome(call):
    try:
        call()
        return "none"
    except pendula3d.DispatchError as e:
        return "%d %s" % (e.code, e.description)
print(outcome(lambda: setattr(Application, "Visible", True)), Application.Visible)
print(outcome(Application.Maximize), Application.Visible, Application.ActiveDocument == doc)
print(outcome(lambda: doc.GLContextAdd(64, 64).Render(0)))
doc.Bodies.Add("Sphere")
Application.Quit()
print(doc.RunTo(3), doc.NumFrames, flush=True)
)",
                                            "'" + copy.string() + "'", kBatchSeconds, display);
        EXPECT_EQ(run.code, 0) << run.err;
        const std::string noDisplay = "1012 " + LoadStringResource(61790).value_or("?") + " False";
        EXPECT_EQ(run.out, noDisplay + "\n" + noDisplay + " True\n1008 " + LoadStringResource(61799).value_or("?") +
                               "\nTrue 4\n")
            << run.err;
        EXPECT_NE(run.err.find("Save changes to"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("[answered Cancel]"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("qt.qpa"), std::string::npos) << run.err;
    }
}

// Starts the program on the script as a terminal starts a command (Ctrl+C
// not ignored, as a shell's background job would have it), sends it the
// signal once the script has written the file "started" (and a moment
// more), and waits for its end: a program that has not ended well after is
// killed (status 137).
ScriptRun RunAndSignal(const TempSettings& folder, const std::string& script, const std::string& args, int signal) {
    const fs::path dir(folder.Folder());
    WriteFile(dir / "script.py", script);
    fs::remove(dir / "started");
    const std::string command = "cd '" + folder.Folder() + "' && exec " + ProgramEnvironment(folder) + " " +
                                ProgramPath() + " --automation script.py " + args + " >out.txt 2>err.txt";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGINT, SIG_DFL);
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ScriptRun run;
    if (pid < 0) return run;
    auto ended = [pid, &run](int tenths) {
        for (int i = 0; i < tenths; ++i) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return true;
            }
            ::usleep(100000);
        }
        return false;
    };
    for (int i = 0; i < 600 && !fs::exists(dir / "started"); ++i) ::usleep(50000);
    if (!ended(3)) {
        ::kill(pid, signal);
        if (!ended(kBatchSeconds * 10)) {
            ::kill(pid, SIGKILL);
            ended(100);
        }
    }
    run.out = ReadFile(dir / "out.txt");
    run.err = ReadFile(dir / "err.txt");
    return run;
}

// Ctrl+C (or SIGTERM) in the middle of a run the script waits for, which
// would take hours: once the script took the signal (importing signal gives
// Ctrl+C to Python), it acts at once. Uncaught, KeyboardInterrupt ends the
// program with its traceback and 130; caught, the run has stopped with its
// frames, and the document saves and opens whole. A SIGTERM handler runs
// at once too.
TEST(AutomationScriptTest, CtrlCAndSignalHandlersStopARunTheScriptWaitsFor) {
    TempSettings folder;
    const fs::path copy = CopyPendulum(folder);
    const std::string start = "import os, signal, sys\ndoc = Application.Documents.Open(sys.argv[1])\n";
    const std::string run = "open('started', 'w').close()\ndoc.RunTo(10**7)\n";
    const ScriptRun uncaught = RunAndSignal(folder, start + run, "'" + copy.string() + "'", SIGINT);
    EXPECT_EQ(uncaught.code, 130) << uncaught.err;
    EXPECT_NE(uncaught.err.find("Traceback"), std::string::npos) << uncaught.err;
    EXPECT_NE(uncaught.err.find("\nKeyboardInterrupt\n"), std::string::npos) << uncaught.err;

    const ScriptRun caught = RunAndSignal(folder, start + R"(try:
    open('started', 'w').close()
    doc.RunTo(10**7)
except KeyboardInterrupt:
    frames = doc.NumFrames
    print(frames > 1, doc.CurrentFrame == frames - 1, doc.IsRunning, flush=True)
doc.SaveAs(os.path.abspath("stopped.pd3"))
doc.Close()
print(Application.Documents.Open(os.path.abspath("stopped.pd3")).NumFrames == frames)
)",
                                          "'" + copy.string() + "'", SIGINT);
    EXPECT_EQ(caught.code, 0) << caught.err;
    EXPECT_EQ(caught.out, "True True False\nTrue\n") << caught.err;

    const ScriptRun handled = RunAndSignal(folder, start + R"(def on_term(number, frame):
    print("terminated", flush=True)
    sys.exit(5)
signal.signal(signal.SIGTERM, on_term)
)" + run,
                                           "'" + copy.string() + "'", SIGTERM);
    EXPECT_EQ(handled.code, 5) << handled.err;
    EXPECT_EQ(handled.out, "terminated\n") << handled.err;
}

// Out of memory in the middle of a run: the run stops with the program's
// own error (not the library's "std::bad_alloc"), the frames recorded so far
// stay whole, and the document saves while memory is still short (a save
// holds no copy of the document), then opens and runs on. The script gives
// itself a memory limit a little above what it uses, and lifts it after the
// save. A sanitizer reserves far more address space than any such limit
// leaves: there the case is skipped.
TEST(AutomationScriptTest, RunningOutOfMemoryStopsTheRunAndLeavesTheDocumentWhole) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitized program cannot live under an address-space limit";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "a sanitized program cannot live under an address-space limit";
#endif
#endif
    TempSettings folder;
    const fs::path copy = CopyPendulum(folder);
    const ScriptRun run = RunScriptText(folder, R"(import os, resource, sys, pendula3d
doc = Application.Documents.Open(sys.argv[1])
size = int(open("/proc/self/status").read().split("VmSize:")[1].split()[0]) * 1024
soft, hard = resource.getrlimit(resource.RLIMIT_AS)
resource.setrlimit(resource.RLIMIT_AS, (size + 24 * 2**20, hard))
try:
    doc.RunTo(10**7)
    failure = "the run ended"
except pendula3d.DispatchError as e:
    failure = e
print("%x %s" % (failure.code & 0xFFFFFFFF, failure.description))
frames = doc.NumFrames
print(frames > 1, doc.CurrentFrame == frames - 1, doc.IsRunning)
doc.SaveAs(os.path.abspath("full.pd3"))
resource.setrlimit(resource.RLIMIT_AS, (soft, hard))
doc.Close()
again = Application.Documents.Open(os.path.abspath("full.pd3"))
print(again.NumFrames == frames, again.RunTo(frames + 10), again.NumFrames == frames + 11)
)",
                                        "'" + copy.string() + "'", kBatchSeconds);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "8007000e " + LoadStringResource(64116).value_or("?") + "\nTrue True False\nTrue True True\n")
        << run.err;
}

}  // namespace
}  // namespace app_test::automation_script_test_cpp
