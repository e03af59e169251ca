// What scripts reach through the program run by `pendula3d --automation`:
// the files a save writes (symbolic links followed, a hard link's other
// names left on the old document, what is no file left alone),
// texts holding NUL, values that are no numbers or out of range, names, the
// modified state Close(True) keeps, resizing a jointed body, runs without a
// history, failures that say why, and the merge (refused, or with nothing to
// bring in).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "core/StringTable.h"
#include "support/app_fixture.h"
#include "support/script_run.h"

namespace app_test::automation_script_files_test_cpp {
namespace {

namespace fs = std::filesystem;
using namespace script_run;

// Runs the script in the folder; a program that hung would be stopped
// (status 124).
ScriptRun RunScript(const TempSettings& folder, const std::string& script, const std::string& args = {}) {
    return RunScriptText(folder, script, args, 60);
}

// Gives a test its own copy, so that saving never touches the shipped example. Missing parent
// folders are created, which lets a name such as "real/pendulum.pd3" work, and an existing file of
// that name is replaced.
fs::path CopyExample(const TempSettings& folder, const std::string& example, const std::string& name) {
    const fs::path copy = fs::path(folder.Folder()) / name;
    fs::create_directories(copy.parent_path());
    fs::copy_file(fs::path(PD3_EXAMPLES_DIR) / example, copy, fs::copy_options::overwrite_existing);
    return copy;
}

// The quotes keep a path with spaces together as one script argument. The path itself must not
// contain a single quote.
std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// The lines "label: text" a script printed, by label.
std::map<std::string, std::string> Lines(const std::string& out) {
    // Splits at the first colon and space only, so a message with colons of its own stays whole:
    // "fifo: 1011 Could not save: reason" is stored under "fifo". Lines without the separator are
    // skipped, and a repeated label keeps its last text.
    std::map<std::string, std::string> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        const size_t colon = line.find(": ");
        if (colon != std::string::npos) lines[line.substr(0, colon)] = line.substr(colon + 2);
    }
    return lines;
}

// Builds the expected message from the program's own string table, so the tests follow its
// wording. It suits messages that take one argument or none; those with two call
// FormatStringResource directly.
std::string Text(uint32_t id, const std::string& argument = {}) { return FormatStringResource(id, {argument}); }

// "Parameter n is invalid." (1938, its "%d" filled).
std::string InvalidParameter(int position) {
    // A missing resource becomes "?", which makes the comparison fail with a readable text and
    // does not throw here.
    std::string text = LoadStringResource(1938).value_or("?");
    const size_t at = text.find("%d");
    if (at != std::string::npos) text.replace(at, 2, std::to_string(position));
    return text;
}

// Calls each lambda and prints "label: accepted" or "label: code description"
// (the description's lines joined with " | ").
const char kExpect[] =
    "import sys, math, pendula3d\n"
    "def expect(label, call):\n"
    "    try:\n"
    "        call()\n"
    "        print(label + ': accepted')\n"
    "    except pendula3d.DispatchError as e:\n"
    "        print(label + ': ' + str(e.code) + ' ' + e.description.replace('\\n', ' | '))\n";

// One script does all the saves, since each step depends on the document's current name: Save
// writes through the link it was opened by, SaveAs moves the document to one.pd3, and the two
// refused saves must leave it there.
TEST(AutomationScriptFilesTest, SavesWriteTheFileThePathNamesAndLeaveOtherKindsAlone) {
    TempSettings folder;
    const fs::path base = folder.Folder();
    const fs::path real = CopyExample(folder, "pendulum.pd3", "real/pendulum.pd3");
    // An unusual mode, so that a save which created the target anew with default permissions would
    // be noticed.
    fs::permissions(real, fs::perms(0640));
    // The relative target is resolved from the link's own folder, so it names real/pendulum.pd3
    // below the test folder.
    fs::create_symlink("real/pendulum.pd3", base / "link.pd3");
    const fs::path one = CopyExample(folder, "pendulum.pd3", "one.pd3");
    // From here one.pd3 and two.pd3 are two names for the same file. Writing in place would change
    // both.
    fs::create_hard_link(one, base / "two.pd3");
    // Nothing reads from this FIFO. Opening it for writing would normally wait for a reader, so a
    // save that tried would hang until the script is stopped, and the status check below would
    // fail.
    ASSERT_EQ(::mkfifo((base / "fifo").c_str(), 0644), 0);
    fs::create_directory(base / "folder");

    // Saved through the link (Save, as the File menu's), as a hard link's
    // other name, then over a FIFO and a folder.
    const ScriptRun run = RunScript(folder,
                                    std::string(kExpect) +
                                        "doc = Application.Documents.Open(sys.argv[1])\n"
                                        "doc.Bodies.Item('pendulum').Name = 'through link'\n"
                                        "doc.Save()\n"
                                        "doc.Bodies.Item('through link').Name = 'hard linked'\n"
                                        "doc.SaveAs(sys.argv[2])\n"
                                        "expect('fifo', lambda: doc.SaveAs(sys.argv[3]))\n"
                                        "expect('folder', lambda: doc.SaveAs(sys.argv[4]))\n"
                                        "print('name: ' + doc.FullName)\n",
                                    Quoted(base / "link.pd3") + " " + Quoted(one) + " " + Quoted(base / "fifo") +
                                        " " + Quoted(base / "folder"));
    // Checked before the lines are read: a script that stopped early leaves labels out, and
    // looking those up with at() would throw without showing the script's error output.
    ASSERT_EQ(run.code, 0) << run.err;
    const auto lines = Lines(run.out);

    // Both halves matter: the link is still a link, and the new name is found in the file it
    // points to. A save that replaced the link with a regular file would fail the first check.
    EXPECT_TRUE(fs::is_symlink(base / "link.pd3"));
    EXPECT_NE(ReadFile(real).find("through link"), std::string::npos);
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all, fs::perms(0640));
    // The hard link's name saved gets the new document; its other name
    // keeps the old one.
    EXPECT_EQ(fs::hard_link_count(one), 1u);
    // The save put a new file under the name one.pd3, so the link count falls from 2 to 1 and the
    // two names no longer lead to the same file.
    EXPECT_FALSE(fs::equivalent(one, base / "two.pd3"));
    EXPECT_NE(ReadFile(one).find("hard linked"), std::string::npos);
    // two.pd3 began as a copy of the example, so comparing it with the example byte for byte
    // proves that the old document was not touched.
    EXPECT_EQ(ReadFile(base / "two.pd3"), ReadFile(fs::path(PD3_EXAMPLES_DIR) / "pendulum.pd3"));

    // symlink_status looks at the entry itself without following links, so replacing the FIFO or
    // the folder by a link would show too.
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(base / "fifo")));
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(base / "folder")));
    EXPECT_TRUE(fs::is_empty(base / "folder"));
    // In these tests 1011 is the code of a refused save, 1002 that of a refused open or merge, and
    // 1009 that of a refused value.
    EXPECT_EQ(lines.at("fifo"), "1011 " + Text(61714, (base / "fifo").string()));
    EXPECT_EQ(lines.at("folder"), "1011 " + Text(61714, (base / "folder").string()));
    EXPECT_EQ(lines.at("name"), one.string()) << "a refused save keeps the document's name";
    // No temporary file stays behind anywhere.
    for (const auto& entry : fs::recursive_directory_iterator(base))
        EXPECT_EQ(entry.path().string().find(".saving-"), std::string::npos) << entry.path();
}

// The inputs are chosen so that cutting at the NUL would give something usable: the opened and
// merged paths would name the existing copy, the save would write a file called n, and the formula
// would read 0.5. A cut therefore shows up as "accepted" or as a stray file.
TEST(AutomationScriptFilesTest, TextsHoldingNulAreRefusedNotCut) {
    TempSettings folder;
    const fs::path base = folder.Folder();
    const fs::path copy = CopyExample(folder, "pendulum.pd3", "pendulum.pd3");
    // The doubled backslash in C++ hands Python the two characters of its NUL escape, so the real
    // NUL first exists inside the script. A raw one here would end the C string early.
    const ScriptRun run = RunScript(folder,
                                    std::string(kExpect) +
                                        "doc = Application.Documents.Open(sys.argv[1])\n"
                                        "bar = doc.Bodies.Item('pendulum')\n"
                                        "expect('open', lambda: Application.Documents.Open(sys.argv[1] + '\\0x'))\n"
                                        "expect('save', lambda: doc.SaveAs('n\\0evil.pd3'))\n"
                                        "expect('merge', lambda: doc.Merge(sys.argv[1] + '\\0x'))\n"
                                        "expect('name', lambda: setattr(bar, 'Name', 'a\\0b'))\n"
                                        "red = bar.Color(1)\n"
                                        "expect('formula', lambda: setattr(red, 'Formula', '0.5\\0+9'))\n"
                                        "print('state: ' + str(doc.FullName == sys.argv[1]) + ' ' + bar.Name + ' ' + "
                                        "str(Application.Documents.Count))\n",
                                    Quoted(copy));
    ASSERT_EQ(run.code, 0) << run.err;
    const auto lines = Lines(run.out);
    const std::string openFailed = LoadStringResource(1841).value_or("?");
    // The message must show the NUL as a visible backslash and zero. The text after it has to
    // appear as well, which proves that the whole path reached the message.
    EXPECT_EQ(lines.at("open"), "1002 " + Text(61716, copy.string() + "\\0x")) << run.out;
    // The script gave a bare name; the message carries it completed with the folder the script
    // runs in.
    EXPECT_EQ(lines.at("save"), "1011 " + Text(61716, (base / "n").string() + "\\0evil.pd3")) << run.out;
    EXPECT_EQ(lines.at("merge"), "1002 " + Text(61716, copy.string() + "\\0x")) << run.out;
    // Only the code and the space behind it are compared here, which leaves the wording of the
    // description open.
    EXPECT_EQ(lines.at("name").substr(0, 5), "1009 ") << run.out;
    EXPECT_EQ(lines.at("formula"), "1005 " + Text(1922, "0.5\\0+9")) << run.out;
    // The document still has its path, the body still has its name, and the refused open has not
    // left a second document behind.
    EXPECT_EQ(lines.at("state"), "True pendulum 1");
    // This is the file that a name cut at the NUL would have created.
    EXPECT_FALSE(fs::exists(base / "n"));
}

// Good values are stored first, then each refused call is tried, and a last line reads the values
// back. The refused calls mix valid arguments with the bad one, so a setter that stored the good
// parts before checking the rest would be caught.
TEST(AutomationScriptFilesTest, NumbersThatAreNoneOrOutOfRangeAreRefusedAndNothingIsStored) {
    TempSettings folder;
    const fs::path copy = CopyExample(folder, "pendulum.pd3", "pendulum.pd3");
    // The input is given the range 0 to 10 with value 5, so 10.5 and -1 each miss by one side
    // only, and 1.5 does the same for a colour, whose upper limit is 1.
    const ScriptRun run = RunScript(
        folder,
        std::string(kExpect) +
            "doc = Application.Documents.Open(sys.argv[1])\n"
            "bar = doc.Bodies.Item('pendulum')\n"
            "grav = doc.Gravity\n"
            "doc.Inputs.Add()\n"
            "inp = doc.Inputs.Item(1)\n"
            "inp.Min, inp.Max, inp.Value, inp.Steps = 0.0, 10.0, 5.0, 20\n"
            "red = bar.Color(1)\n"
            "red.Value = 0.25\n"
            "nan, inf = float('nan'), float('inf')\n"
            "cases = [\n"
            "    ('gravity nan', lambda: grav.SetGravityVector(nan, 0, -9)),\n"
            "    ('gravity inf', lambda: grav.SetGravityVector(0, -inf, -9)),\n"
            "    ('gravity z', lambda: grav.SetGravityVector(0, 0, inf)),\n"
            "    ('input nan', lambda: setattr(inp, 'Value', nan)),\n"
            "    ('input above max', lambda: setattr(inp, 'Value', 10.5)),\n"
            "    ('input below min', lambda: setattr(inp, 'Value', -1.0)),\n"
            "    ('input max inf', lambda: setattr(inp, 'Max', inf)),\n"
            "    ('steps', lambda: setattr(inp, 'Steps', -100)),\n"
            "    ('colour nan', lambda: setattr(red, 'Value', nan)),\n"
            "    ('colour inf', lambda: setattr(red, 'Value', -inf)),\n"
            "    ('colour above one', lambda: setattr(red, 'Value', 1.5)),\n"
            "    ('transparency', lambda: setattr(bar, 'Transparency', nan)),\n"
            "    ('extent zero', lambda: bar.SetBoundingBoxExtents(0.04, 0, 0.6)),\n"
            "    ('extent nan', lambda: bar.SetBoundingBoxExtents(nan, 0.04, 0.6)),\n"
            "    ('run to', lambda: doc.RunTo(-3)),\n"
            "]\n"
            "for label, call in cases:\n"
            "    expect(label, call)\n"
            "gx, gy, gz = grav.GetGravityVector()\n"
            "print('kept: %g %g %g %g %d %g %g' % (gx, gy, gz, inp.Value, inp.Steps, red.Value, inp.Max))\n",
        Quoted(copy));
    ASSERT_EQ(run.code, 0) << run.err;
    const auto lines = Lines(run.out);
    // The position, counted from 1, that the error must name. It is the place of the bad argument
    // in the call: the infinite y of the gravity vector gives 2, and so does the zero in the
    // second extent. A property has a single value, so it always gives 1.
    const std::map<std::string, int> positions = {
        {"gravity nan", 1},      {"gravity inf", 2},      {"gravity z", 3},      {"input nan", 1},
        {"input above max", 1},  {"input below min", 1},  {"input max inf", 1},  {"steps", 1},
        {"colour nan", 1},       {"colour inf", 1},       {"colour above one", 1}, {"transparency", 1},
        {"extent zero", 2},      {"extent nan", 1},       {"run to", 1},
    };
    for (const auto& [label, position] : positions) {
        SCOPED_TRACE(label);
        // Stops with the whole output when a label is missing, where at() would only throw.
        ASSERT_TRUE(lines.count(label)) << run.out;
        EXPECT_EQ(lines.at(label), "1009 " + InvalidParameter(position));
    }
    // The z value is the one the document had when opened. The refused gravity calls with a bad x
    // or y passed -9 for z, so -9 here would mean that a part of a refused vector was stored.
    EXPECT_EQ(lines.at("kept"), "0 0 -9.80665 5 20 0.25 10") << run.out;
}

// Two bodies are needed for a clash of names, hence the four-bar example. Names differing only in
// letter case count as the same, both when a name is set and when a body is looked up.
TEST(AutomationScriptFilesTest, NamesAreUniqueInAnyLetterCaseAndFitTheFile) {
    TempSettings folder;
    const fs::path copy = CopyExample(folder, "fourbar.pd3", "fourbar.pd3");
    // The first body may change the case of its own name, because the clash check must not count
    // the body being renamed. Saving at the end shows that the accepted names can be written.
    const ScriptRun run = RunScript(folder,
                                    std::string(kExpect) +
                                        "doc = Application.Documents.Open(sys.argv[1])\n"
                                        "first, second = doc.Bodies[0], doc.Bodies[1]\n"
                                        "first.Name = 'crank'\n"
                                        "expect('case', lambda: setattr(second, 'Name', 'CRANK'))\n"
                                        "expect('long', lambda: setattr(second, 'Name', 'x' * 40000))\n"
                                        "expect('own case', lambda: setattr(first, 'Name', 'Crank'))\n"
                                        "print('found: ' + str(doc.Bodies.Item('CRANK').ID == first.ID) + ' ' + "
                                        "str(len(second.Name) < 100))\n"
                                        "doc.SaveAs(sys.argv[1])\n"
                                        "print('saved: ' + first.Name)\n",
                                    Quoted(copy));
    ASSERT_EQ(run.code, 0) << run.err;
    const auto lines = Lines(run.out);
    EXPECT_EQ(lines.at("case").substr(0, 5), "1009 ") << run.out;
    // The message quotes the name as it was asked for, not the "crank" it collides with.
    EXPECT_NE(lines.at("case").find("\"CRANK\""), std::string::npos) << run.out;
    EXPECT_EQ(lines.at("long").substr(0, 5), "1009 ") << run.out;
    EXPECT_EQ(lines.at("own case"), "accepted");
    // The first value shows that looking up CRANK finds the body then called Crank. The second
    // shows that the overlong name was refused and not stored, since the other body's name is
    // still short.
    EXPECT_EQ(lines.at("found"), "True True");
    // The new letter case is kept as typed; case is ignored only when names are compared.
    EXPECT_EQ(lines.at("saved"), "Crank");
}

// Each round opens the file, makes a single change and closes with saving, so no change can rely
// on another to get the document written. A kind of change that Close(True) overlooked would be
// missing when the file is opened again.
TEST(AutomationScriptFilesTest, CloseWithSaveKeepsEveryChangeTheDocumentHolds) {
    TempSettings folder;
    const fs::path copy = CopyExample(folder, "pendulum.pd3", "pendulum.pd3");
    const ScriptRun run = RunScript(folder,
                                    "import sys\n"
                                    "doc = Application.Documents.Open(sys.argv[1])\n"
                                    "bar = doc.Bodies.Item('pendulum')\n"
                                    "bar.Name = 'arm'\n"
                                    "doc.Close(True)\n"
                                    "doc = Application.Documents.Open(sys.argv[1])\n"
                                    "doc.Bodies.Item('arm').Transparency = 1\n"
                                    "doc.Close(True)\n"
                                    "doc = Application.Documents.Open(sys.argv[1])\n"
                                    "doc.Bodies.Item('arm').ShowVector[1414] = True\n"
                                    "doc.Close(True)\n"
                                    "doc = Application.Documents.Open(sys.argv[1])\n"
                                    "doc.Gravity.SetGravityVector(0, 0, -1.5)\n"
                                    "doc.Close(True)\n"
                                    "doc = Application.Documents.Open(sys.argv[1])\n"
                                    "arm = doc.Bodies.Item('arm')\n"
                                    "print('kept:', arm is not None and arm.Transparency, arm.ShowVector[1414], "
                                    "doc.Gravity.GetGravityVector()[2])\n",
                                    Quoted(copy));
    ASSERT_EQ(run.code, 0) << run.err;
    // If the body were not found under its new name, the first value would print as False;
    // otherwise it is the transparency itself. A transparency set to 1 is expected back as 0.5,
    // while the vector flag and the gravity return as they were set.
    EXPECT_EQ(run.out, "kept: 0.5 True -1.5\n") << run.err;
}

// The document is run to frame 10 first, so that the accepted resize has a run to throw away and
// the refused one has a state to preserve.
TEST(AutomationScriptFilesTest, AResizeThatWouldPullAJointApartIsRefusedAndOneThatIsDoneRewinds) {
    TempSettings folder;
    const fs::path copy = CopyExample(folder, "pendulum.pd3", "pendulum.pd3");
    // The bar (along its own x axis) hangs from a joint at one end: making
    // it longer would take the coord at that end away from its partner on
    // the ground; making it thicker keeps the coord where it is.
    const ScriptRun run = RunScript(folder,
                                    std::string(kExpect) +
                                        "doc = Application.Documents.Open(sys.argv[1])\n"
                                        "bar = doc.Bodies.Item('pendulum')\n"
                                        "joint = doc.Constraints[0].Name\n"
                                        "print('joint: ' + joint)\n"
                                        "assert doc.RunTo(10)\n"
                                        "before = bar.GetBoundingBoxExtents()\n"
                                        "print('before: %g %g %g' % before)\n"
                                        "expect('longer', lambda: bar.SetBoundingBoxExtents(2 * before[0], before[1], "
                                        "before[2]))\n"
                                        "print('after refusal: %g %g %g' % bar.GetBoundingBoxExtents())\n"
                                        "expect('wider', lambda: bar.SetBoundingBoxExtents(before[0], before[1], "
                                        "2 * before[2]))\n"
                                        "print('rewound: %d %g %g %g' % ((doc.CurrentFrame,) + "
                                        "bar.GetBoundingBoxExtents()))\n"
                                        "assert doc.RunTo(25)\n"
                                        "x, y, z = bar.GetConfig()[:3]\n"
                                        "print('swinging: %d %.3f' % (doc.CurrentFrame, (x * x + (z - 0.3) ** 2) ** 0.5))\n",
                                    Quoted(copy));
    ASSERT_EQ(run.code, 0) << run.err;
    const auto lines = Lines(run.out);
    // The message names the body and the joint. The joint's name comes from the script's own
    // output, so the test does not depend on what the example calls it.
    EXPECT_EQ(lines.at("longer"), "1009 " + FormatStringResource(61771, {"pendulum", lines.at("joint")})) << run.out;
    // Both sides are text printed with the same format, so equal strings mean equal extents to the
    // digits shown.
    EXPECT_EQ(lines.at("after refusal"), lines.at("before"));
    EXPECT_EQ(lines.at("wider"), "accepted");
    // The accepted resize takes the document from frame 10 back to 0. Only the third extent was
    // doubled, from 0.04 to 0.08; the length of 0.6 also shows that nothing of the refused call
    // remained.
    EXPECT_EQ(lines.at("rewound"), "0 0.6 0.04 0.08");
    // Still hanging from its pivot 0.3 m above the origin: half a second
    // later the centre is 0.3 m from the pivot, where a free fall would
    // have taken it 1.2 m down.
    EXPECT_EQ(lines.at("swinging").substr(0, 3), "25 ") << run.out;
    // The script measures the distance from the bar's centre to the pivot in the x-z plane. Half
    // of the 0.6 length is 0.3, so that distance must hold while the joint does. The tolerance
    // leaves room for the small drift of a numerical simulation.
    EXPECT_NEAR(std::stod(lines.at("swinging").substr(3)), 0.3, 0.01) << run.out;
}

// The function runs twice on the same file and closes without saving, so the second run starts
// from the same document as the first. Frames 10 and 20 are reached with RunTo and frame 21 with
// Step, which covers both ways of advancing.
TEST(AutomationScriptFilesTest, WithoutAHistoryTheDocumentKnowsItsFrameAndRunsToTheOneAsked) {
    TempSettings folder;
    const fs::path copy = CopyExample(folder, "pendulum.pd3", "pendulum.pd3");
    // The same runs with and without a history, each from the document as
    // saved: the frames reached, their times and the bar's place agree.
    const ScriptRun run = RunScript(folder,
                                    std::string(kExpect) +
                                        "def runs(keep):\n"
                                        "    doc = Application.Documents.Open(sys.argv[1])\n"
                                        "    doc.MaintainHistory = keep\n"
                                        "    bar = doc.Bodies.Item('pendulum')\n"
                                        "    seen = []\n"
                                        "    for frame in (10, 20, 21):\n"
                                        "        assert doc.RunTo(frame) if frame != 21 else doc.Step()\n"
                                        "        seen.append((doc.CurrentFrame, doc.Time, bar.GetConfig()))\n"
                                        "    if not keep:\n"
                                        "        expect('back', lambda: doc.RunTo(5))\n"
                                        "        print('stays: %d' % doc.CurrentFrame)\n"
                                        "    doc.Close(False)\n"
                                        "    return seen\n"
                                        "kept, newest = runs(True), runs(False)\n"
                                        "for (frame, time, config), (frame2, time2, config2) in zip(kept, newest):\n"
                                        "    same = max(abs(a - b) for a, b in zip(config, config2))\n"
                                        "    print('frame %d: %d %.4f %.4f %s' % (frame, frame2, time, time2, same < 1e-12))\n",
                                    Quoted(copy));
    // The asserts inside the script also count here: a RunTo or Step that reports failure ends the
    // script with a nonzero status.
    ASSERT_EQ(run.code, 0) << run.err;
    const auto lines = Lines(run.out);
    // 0.02 s a frame.
    EXPECT_EQ(lines.at("frame 10"), "10 0.2000 0.2000 True") << run.out;
    // 20 frames of 0.02 s make 0.4 s. The final True says that no component of the bar's
    // configuration differs by 1e-12 or more between the two runs.
    EXPECT_EQ(lines.at("frame 20"), "20 0.4000 0.4000 True") << run.out;
    EXPECT_EQ(lines.at("frame 21"), "21 0.4200 0.4200 True") << run.out;
    // Frame 5 lies behind the current frame 21, and without a history there is nothing to go back
    // to, so the run is refused with a code of its own.
    EXPECT_EQ(lines.at("back"), "1007 " + Text(1933)) << run.out;
    // The refusal must not rewind or restart the document on the way.
    EXPECT_EQ(lines.at("stays"), "21") << run.out;
}

// Each case fails for a different cause, and the exact text is compared, so falling back to one
// general message for several causes would be noticed.
TEST(AutomationScriptFilesTest, FailuresSayWhy) {
    TempSettings folder;
    const fs::path base = folder.Folder();
    const fs::path copy = CopyExample(folder, "pendulum.pd3", "pendulum.pd3");
    // Starts with the same four letters as the readable model in the last test, and then goes
    // wrong.
    WriteFile(base / "damaged.pd3", "FZZX not a document");
    // The folder carries the document extension, so its name alone cannot be the reason for the
    // refusal.
    fs::create_directory(base / "folder.pd3");
    // The two links point at each other, so following either never reaches a file. The first can
    // be made before the second because a link's target need not exist.
    fs::create_symlink("loop2.pd3", base / "loop1.pd3");
    fs::create_symlink("loop1.pd3", base / "loop2.pd3");
    // The script binds its socket by a bare name, which lands in the test folder because the
    // script runs there. Short names also matter because the system allows socket paths of only
    // about a hundred characters.
    const ScriptRun run = RunScript(folder,
                                    std::string(kExpect) +
                                        "import socket\n"
                                        "listener = socket.socket(socket.AF_UNIX)\n"
                                        "listener.bind('socket.pd3')\n"
                                        "expect('missing', lambda: Application.Documents.Open('missing.pd3'))\n"
                                        "expect('damaged', lambda: Application.Documents.Open('damaged.pd3'))\n"
                                        "expect('folder', lambda: Application.Documents.Open('folder.pd3'))\n"
                                        "expect('loop', lambda: Application.Documents.Open('loop1.pd3'))\n"
                                        "expect('socket', lambda: Application.Documents.Open('socket.pd3'))\n"
                                        "doc = Application.Documents.Open(sys.argv[1])\n"
                                        "expect('no folder', lambda: doc.SaveAs('nowhere/x.pd3'))\n"
                                        "expect('long name', lambda: doc.SaveAs('n' * 300 + '.pd3'))\n"
                                        "expect('merge', lambda: doc.Merge('missing.pd3'))\n",
                                    Quoted(copy));
    ASSERT_EQ(run.code, 0) << run.err;
    const auto lines = Lines(run.out);
    // A failed open gives two lines: a general one, then the reason. The expect helper turns the
    // line break into the bar, so the prefix built here is followed by the text of the individual
    // cause.
    const std::string openFailed = "1002 " + LoadStringResource(1841).value_or("?") + " | ";
    // The script asked for the bare name; the message gives the full path, so the reader can see
    // where the program looked.
    EXPECT_EQ(lines.at("missing"), openFailed + Text(61707, (base / "missing.pd3").string()));
    // This message takes two arguments, the path and the reason found while reading, so the
    // one-argument helper does not fit.
    EXPECT_EQ(lines.at("damaged"), openFailed + FormatStringResource(61711, {(base / "damaged.pd3").string(),
                                                                              LoadStringResource(1930).value_or("?")}));
    EXPECT_EQ(lines.at("folder"), openFailed + Text(61713, (base / "folder.pd3").string()));
    // A failed save has no general first line: the code is followed directly by the reason.
    EXPECT_EQ(lines.at("no folder"), "1011 " + Text(61715, (base / "nowhere/x.pd3").string()));
    // The system's own refusals, in words: a loop of links, a socket, a
    // name longer than the file system takes.
    EXPECT_EQ(lines.at("loop"),
              openFailed + "Could not open \"" + (base / "loop1.pd3").string() +
                  "\": too many symbolic links (a link may point back at itself).");
    EXPECT_EQ(lines.at("socket"), openFailed + "Could not open \"" + (base / "socket.pd3").string() +
                                      "\": it is a socket, not a document file.");
    // 300 letters and the extension make 304 characters, more than the 255 bytes that common file
    // systems allow for one name.
    EXPECT_EQ(lines.at("long name"), "1011 Could not save \"" + (base / (std::string(300, 'n') + ".pd3")).string() +
                                         "\": the file name is too long.");
    // Merging a missing file reports the same code and both lines of a failed open, since the file
    // fails before any merging starts.
    EXPECT_EQ(lines.at("merge"), openFailed + Text(61707, (base / "missing.pd3").string()));
}

// The document is run to frame 5 first, so that a merge which reset the run before being refused
// would show in the frame number as well as in the counts of bodies and constraints.
TEST(AutomationScriptFilesTest, AMergeThatWouldLeaveConstraintsOnNothingIsRefusedAndChangesNothing) {
    TempSettings folder;
    // The pendulum is the open document and the four-bar the file merged into it, in the order of
    // the script's arguments.
    const fs::path pendulum = CopyExample(folder, "pendulum.pd3", "pendulum.pd3");
    const fs::path fourbar = CopyExample(folder, "fourbar.pd3", "fourbar.pd3");
    const ScriptRun run = RunScript(folder,
                                    std::string(kExpect) +
                                        "doc = Application.Documents.Open(sys.argv[1])\n"
                                        "assert doc.RunTo(5)\n"
                                        "counts = lambda: '%d %d %d' % (len(doc.Bodies), len(doc.Constraints), "
                                        "doc.CurrentFrame)\n"
                                        "print('before: ' + counts())\n"
                                        "expect('merge', lambda: doc.Merge(sys.argv[2]))\n"
                                        "print('after: ' + counts())\n"
                                        "print('runs: ' + str(doc.RunTo(10)))\n",
                                    Quoted(pendulum) + " " + Quoted(fourbar));
    ASSERT_EQ(run.code, 0) << run.err;
    const auto lines = Lines(run.out);
    // The file was read: the model's reason, not the file's.
    EXPECT_EQ(lines.at("merge"), "1002 Could not merge \"" + fourbar.string() +
                                     "\": " + LoadStringResource(61780).value_or("?") + ".");
    // The lines hold the number of bodies, the number of constraints and the current frame, so one
    // comparison covers them together.
    EXPECT_EQ(lines.at("after"), lines.at("before"));
    // Running on to frame 10 proves that the model still works after the refusal, which the counts
    // alone could not show.
    EXPECT_EQ(lines.at("runs"), "True");
}

TEST(AutomationScriptFilesTest, AMergeThatBringsNothingInChangesNothing) {
    TempSettings folder;
    const fs::path pendulum = CopyExample(folder, "pendulum.pd3", "pendulum.pd3");
    // A model file as a CAD exporter writes one with no part in it: only its origin.
    const fs::path empty = fs::path(folder.Folder()) / "empty.pd3";
    WriteFile(empty, "FZZX\n\"*3D*\"\t\"2\"\t\"IE80\"\t\"Wind\"\t\"\"\t\"\"\t\"\"\t\"\"\n"
                     "{ 100 \"CADi\"; \"    \"; { 200222; 0;1 4 } -1 }\n-1\n");
    // The state is compared exactly, without a tolerance, because nothing is simulated between the
    // two readings. It holds the number of bodies, the frames kept, the current frame and the
    // place of the first body. Unlike the refused merge, this one must return without an error.
    const ScriptRun run = RunScript(folder,
                                    "import sys\n"
                                    "doc = Application.Documents.Open(sys.argv[1])\n"
                                    "assert doc.RunTo(5)\n"
                                    "state = lambda: (len(doc.Bodies), doc.NumFrames, doc.CurrentFrame, doc.Bodies[0].GetConfig())\n"
                                    "before = state()\n"
                                    "doc.Merge(sys.argv[2])\n"
                                    "print('same:', state() == before, doc.NumFrames)\n",
                                    Quoted(pendulum) + " " + Quoted(empty));
    ASSERT_EQ(run.code, 0) << run.err;
    // Running to frame 5 keeps frames 0 to 5, which makes 6. The count is printed separately, so
    // the test also fails if the history had already been empty before the merge.
    EXPECT_EQ(Lines(run.out).at("same"), "True 6") << run.out;
    // No dialog was asked for: nothing was merged to list.
    EXPECT_EQ(run.err.find("template"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace app_test::automation_script_files_test_cpp
