// Python scripts over the dispatch layer, in this process: how an object
// reads (names in any case, outs returned, collections as Python sequences,
// properties with arguments, comparison), how its failures raise, and a run
// started without waiting that moves on while the script polls it (the real
// engine on the run thread, the message loop turned by the script's calls).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/automation/DDocument.h"
#include "app/scripting/ScriptRunner.h"
#include "core/EngineApi.h"
#include "core/StringTable.h"
#include "core/UserMessages.h"
#include "core/linked/LinkedEngine.h"
#include "document/C3DDoc.h"
#include "document/C3DDocTemplate.h"
#include "document/run/KHistory.h"
#include "document/run/RunThreadControl.h"
#include "platform/HeadlessLoop.h"
#include "support/automation_fixture.h"

namespace script_binding_test_cpp {
namespace {

namespace fs = std::filesystem;

// The run messages reach the histories and idle processing releases the
// run thread, as the application wires them.
class ScriptRunLoop {
public:
    ScriptRunLoop() {
        RegisterRunMessages();
        target_ = std::make_unique<ui::MessageTarget>([](const ui::Message& message) { HandleRunMessage(message); },
                                                      &loop);
        SetRunMessageTarget(target_->GetId());
        idleHook_ = loop.AddIdleHook([](int) {
            KHistory::ResumePendingRun();
            return false;
        });
    }
    ~ScriptRunLoop() {
        RunThreadControl::Global().Stop();
        SetRunMessageTarget(0);
        loop.RemoveIdleHook(idleHook_);
    }
    ScriptRunLoop(const ScriptRunLoop&) = delete;
    ScriptRunLoop& operator=(const ScriptRunLoop&) = delete;

    ui::HeadlessLoop loop;

private:
    std::unique_ptr<ui::MessageTarget> target_;
    int idleHook_ = 0;
};

// The pendulum example open, its document object bound as the script's
// `Application`.
class ScriptBindingTest : public ::testing::Test {
protected:
    void SetUp() override {
        C3DDoc* document =
            docTemplate.OpenDocumentFile((fs::path(PD3_EXAMPLES_DIR) / "pendulum.pd3").string());
        ASSERT_NE(document, nullptr);
        object = DDocument::ForDocument(document);
        folder = fs::temp_directory_path() /
                 ("pd3-script-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
    }
    void TearDown() override {
        std::error_code error;
        fs::remove_all(folder, error);
    }

    // Runs the script; its status, its standard error into `err` and its
    // output into `out`.
    int Run(const std::string& script, std::string* err = nullptr, std::string* out = nullptr) {
        const fs::path path = folder / "script.py";
        std::ofstream(path) << script;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const int status = RunScript(ScriptRequest{path.string(), {"one", "two"}, DispatchPtr(object)});
        const std::string written = ::testing::internal::GetCapturedStderr();
        const std::string printed = ::testing::internal::GetCapturedStdout();
        if (err) *err = written;
        if (out) *out = printed;
        return status;
    }

    RecordingMessageSink sink;
    ScopedUserMessageSink sinkScope{sink};
    EngineApi api{LinkedEngineApi()};
    ScopedEngineApi engineScope{&api};
    ScriptRunLoop run;
    C3DDocTemplate docTemplate;
    DispatchRef<DDocument> object;
    fs::path folder;
};

TEST_F(ScriptBindingTest, ObjectsReadAsPython) {
    std::string err, out;
    EXPECT_EQ(Run(R"(import sys
import pendula3d
doc = Application
assert sys.argv[1:] == ["one", "two"], sys.argv
assert doc.numframes == doc.NumFrames == 0
bar = doc.Bodies.Item("PENDULUM")
x, y, z, rx, ry, rz = bar.GetConfig()
assert abs(x - 0.3 * 0.17364817766693033) < 1e-9 and abs(y) < 1e-12, (x, y)

sphere = doc.Bodies.Add("Sphere")
bodies = doc.Bodies
assert len(bodies) == 2 == bodies.Count
assert list(bodies) == [bodies.Item(1), bodies.Item(2)]
assert bodies[0] == bodies.Item("PENDULUM") == bar
assert bodies[-1] == bodies.Item(2) == sphere
assert bodies[0] != sphere
assert bodies[-2] == bar
for bad in (2, -3):
    try:
        bodies[bad]
        raise AssertionError("no IndexError for %d" % bad)
    except IndexError:
        pass
try:
    bodies["PENDULUM"]
    raise AssertionError("a name as index")
except TypeError:
    pass
assert bodies.Item(9) is None and bodies.Item("nobody") is None

# A property with arguments: read by call or index, set by index.
bar.ShowVector[1414] = True
assert bar.ShowVector(1414) is True and bar.showvector[1414] is True
bar.ShowVector[1414] = False
assert bar.ShowVector(1414) is False

# Names: any case to read and write; read-only and unknown ones fail as
# attributes do.
bar.name = "arm"
assert bar.Name == "arm" and doc.Bodies.Item("ARM") == bar
try:
    bar.ID = 3
    raise AssertionError("ID was set")
except AttributeError as e:
    assert isinstance(e, pendula3d.DispatchError) and e.code & 0xFFFFFFFF == 0x800A017F, e.code
assert not hasattr(bar, "Nope")
try:
    doc.RunTo("soon")
    raise AssertionError("a text for a frame")
except TypeError as e:
    assert isinstance(e, pendula3d.DispatchError)

# The program's own failures keep their code and text.
try:
    doc.CurrentFrame = 999
    raise AssertionError("a frame beyond the history")
except pendula3d.DispatchError as e:
    assert e.code == 1007 and str(e) == "1007: " + e.description and e.source == "Pendula 3D", str(e)
print("ok")
)",
                  &err, &out),
              0)
        << err;
    EXPECT_EQ(out, "ok\n");
}

// `if item:` after an Item that may give None: an object tests true, a
// collection true while it holds something, as Python's own objects do.
TEST_F(ScriptBindingTest, ObjectsTestTrueAndCollectionsByTheirLength) {
    std::string err;
    EXPECT_EQ(Run(R"(doc = Application
bar = doc.Bodies.Item("pendulum")
assert bar and doc.Gravity and bool(bar) is True
joint = doc.Constraints.Item(1)
coord = joint.AttachedCoord(1)
assert coord and coord.GetConfig()
assert not joint.AttachedCoord(9)
assert doc.Bodies and not doc.Inputs and not doc.Meters
doc.Inputs.Add()
assert doc.Inputs
)",
                  &err),
              0)
        << err;
}

// A value cell needs the wrapper it came from: reached through objects the
// script never names, it still reads and writes its property.
TEST_F(ScriptBindingTest, CellsReachedThroughPassingObjectsKeepTheirOwners) {
    std::string err;
    EXPECT_EQ(Run(R"(doc = Application
doc.Meters.Add()
doc.Meters[0].Column(1).Formula = "time * 2"
assert doc.Meters.Item(1).Column(1).Formula == "time * 2"
doc.Bodies[0].Color(1).Value = 0.25
assert doc.Bodies.Item("pendulum").Color(1).Value == 0.25
red = doc.Bodies[0].Color(1)
red.Value = 0.5
assert doc.Bodies[0].Color(1).Value == 0.5
assert doc.Constraints[0].MotorValue.Formula == ""
)",
                  &err),
              0)
        << err;
    // The owners went with the cells that held them.
    EXPECT_EQ(object->GetRefCount(), 1u);
}

// The program's objects belong to the thread that runs the script: a
// thread of the script's own is refused before it reaches them.
TEST_F(ScriptBindingTest, OtherThreadsOfTheScriptAreRefused) {
    std::string err, out;
    EXPECT_EQ(Run(R"(import threading
doc = Application
seen = []
def work():
    for call in (lambda: doc.NumFrames, lambda: doc.Bodies.Add("Sphere"), lambda: len(doc.Bodies)):
        try:
            call()
            seen.append("reached")
        except RuntimeError as e:
            seen.append(str(e))
worker = threading.Thread(target=work)
worker.start()
worker.join()
print(seen[0])
assert len(set(seen)) == 1, seen
assert len(doc.Bodies) == 1
)",
                  &err, &out),
              0)
        << err;
    EXPECT_EQ(out, "Pendula 3D's objects can only be used from the thread that runs the script\n");
}

TEST_F(ScriptBindingTest, FailuresEndTheScriptWithATraceback) {
    std::string err;
    EXPECT_EQ(Run("doc = Application\n"
                  "doc.GoTo(0)\n"
                  "doc.CurrentFrame = 999\n"
                  "doc.Bodies.Add('Sphere')\n",
                  &err),
              1);
    const std::string last = "pendula3d.DispatchError: 1007: " + LoadStringResource(1933).value_or("?") + "\n";
    ASSERT_GE(err.size(), last.size()) << err;
    EXPECT_EQ(err.substr(err.size() - last.size()), last) << err;
    EXPECT_NE(err.find("line 3"), std::string::npos) << err;
    EXPECT_EQ(Run("assert len(Application.Bodies) == 1\n", &err), 0) << err;

    EXPECT_EQ(Run("import sys\nsys.exit(3)\n"), 3);
    EXPECT_EQ(Run("if True print(1)\n", &err), 1);
    EXPECT_NE(err.find("SyntaxError"), std::string::npos) << err;
    EXPECT_EQ(RunScript(ScriptRequest{(folder / "missing.py").string(), {}, DispatchPtr(object)}), 2);
    // Every reference the scripts took went with their interpreters.
    EXPECT_EQ(object->GetRefCount(), 1u);
}

// A script can only take objects from Application and what its members
// give: every way to make one of the module's classes itself is refused, so
// no object stands for nothing (one did, and touching it crashed).
TEST_F(ScriptBindingTest, TheModulesClassesMakeNoObjects) {
    std::string err, out;
    EXPECT_EQ(Run(R"(import copy, pendula3d
O, M = pendula3d.Object, pendula3d.Member
class Sub(O):
    pass
ways = [lambda: O(), lambda: O.__new__(O), lambda: M(), lambda: M.__new__(M), lambda: object.__new__(O),
        lambda: O.__base__.__new__(O), lambda: Sub(), lambda: Sub.__new__(Sub), lambda: object.__new__(M),
        lambda: M.__base__.__new__(M), lambda: copy.copy(Application), lambda: copy.copy(Application.RunTo)]
for number, way in enumerate(ways):
    try:
        made = way()
        raise AssertionError("way %d made %r" % (number, type(made)))
    except TypeError:
        pass
bar = Application.Bodies[0]
print(repr(Application), hash(bar) == hash(Application.Bodies.Item(1)), len(Application.Bodies))
)",
                  &err, &out),
              0)
        << err;
    EXPECT_EQ(out, "<pendula3d.Object DDocument> True 1\n");
}

// Arguments go by position; one given by name is refused naming the member
// (not with the binding's signatures), and a value of the wrong type is
// named as the script knows it (a list, not "Long(2)").
TEST_F(ScriptBindingTest, ArgumentsByNameAndValuesOfTheWrongTypeAreNamedAsTheScriptGaveThem) {
    std::string err, out;
    EXPECT_EQ(Run(R"(import pendula3d
doc = Application
bar = doc.Bodies[0]
def outcome(call):
    try:
        call()
        return "none"
    except TypeError as e:
        return str(e.description) if isinstance(e, pendula3d.DispatchError) else str(e)
for call in (lambda: doc.RunTo(frame=5), lambda: doc.Bodies(index=1), lambda: bar.ShowVector(id=1414),
             lambda: doc.RunTo([1, 2]), lambda: doc.GoTo("x"), lambda: setattr(bar, "Name", (1, 2)),
             lambda: bar.ShowVector.__setitem__("x", True), lambda: bar.SetBoundingBoxExtents(1, [2], 3)):
    print(outcome(call))
print(doc.NumFrames, bar.Name)
)",
                  &err, &out),
              0)
        << err;
    EXPECT_EQ(out,
              "DDocument.RunTo takes its arguments by position only; it was given frame by name\n"
              "DBodies.Item takes its arguments by position only; it was given index by name\n"
              "DBody.ShowVector takes its arguments by position only; it was given id by name\n"
              "Argument 1 of DDocument.RunTo must be a Long; it was given a value of type list.\n"
              "Argument 1 of DDocument.GoTo must be a Long; it was given a value of type str.\n"
              "Argument 1 of DBody.Name must be a String; it was given a value of type tuple.\n"
              "Argument 1 of DBody.ShowVector must be a Long; it was given a value of type str.\n"
              "Argument 2 of DBody.SetBoundingBoxExtents must be a Double; it was given a value of type list.\n"
              "0 pendulum\n");
}

// A number with a fraction where a member takes a whole number (a frame, a
// count, an index, an id) is refused with error 1009 naming the member, the
// parameter and the number, and changes nothing: converting it would round
// it to a neighbour without a word. A whole number given as a float is taken.
TEST_F(ScriptBindingTest, NumbersWithAFractionAreNoFramesCountsOrIndices) {
    std::string err, out;
    EXPECT_EQ(Run(R"(import pendula3d
doc = Application
bar = doc.Bodies[0]
joint = doc.Constraints[0]
meter = doc.Meters.Add()
slider = doc.Inputs.Add()
assert doc.RunTo(4)
for name, call in (("GoTo", lambda: doc.GoTo(1.5)), ("RunTo", lambda: doc.RunTo(2.5)),
                   ("CurrentFrame", lambda: setattr(doc, "CurrentFrame", 2.5)),
                   ("Steps", lambda: setattr(slider, "Steps", 10.5)),
                   ("AllocateColumns", lambda: meter.AllocateColumns(3.5)),
                   ("DeleteColumn", lambda: meter.DeleteColumn(0.5)), ("Column", lambda: meter.Column(1.5)),
                   ("Color", lambda: bar.Color(1.5)), ("ShowVector", lambda: bar.ShowVector.__setitem__(1414.5, True)),
                   ("AttachedBody", lambda: joint.AttachedBody(-0.5)), ("Units", lambda: doc.UnitSettings.Units("1.5")),
                   ("GravityType", lambda: setattr(doc.Gravity, "GravityType", 1.5))):
    try:
        call()
        print(name, "taken")
    except pendula3d.DispatchError as e:
        print(e.code, e.description)
print(doc.CurrentFrame, doc.NumFrames, slider.Steps, meter.NumColumns, doc.Gravity.GravityType)
print(doc.GoTo(2.0), doc.CurrentFrame)
)",
                  &err, &out),
              0)
        << err;
    EXPECT_EQ(out,
              "1009 GoTo takes a whole number as parameter 1; it was given 1.5.\n"
              "1009 RunTo takes a whole number as parameter 1; it was given 2.5.\n"
              "1009 CurrentFrame takes a whole number as parameter 1; it was given 2.5.\n"
              "1009 Steps takes a whole number as parameter 1; it was given 10.5.\n"
              "1009 AllocateColumns takes a whole number as parameter 1; it was given 3.5.\n"
              "1009 DeleteColumn takes a whole number as parameter 1; it was given 0.5.\n"
              "1009 Column takes a whole number as parameter 1; it was given 1.5.\n"
              "1009 Color takes a whole number as parameter 1; it was given 1.5.\n"
              "1009 ShowVector takes a whole number as parameter 1; it was given 1414.5.\n"
              "1009 AttachedBody takes a whole number as parameter 1; it was given -0.5.\n"
              "1009 Units takes a whole number as parameter 1; it was given \"1.5\".\n"
              "1009 GravityType takes a whole number as parameter 1; it was given 1.5.\n"
              "4 5 100 2 2\n"
              "True 2\n");
}

// True and False where a member takes a number are 1 and 0, as Python
// counts them, not the -1 a dispatch boolean converts to; where it takes
// any value (RunTo's wait) they stay a boolean.
TEST_F(ScriptBindingTest, TrueAndFalseAreOneAndZeroWhereANumberIsWanted) {
    std::string err, out;
    EXPECT_EQ(Run(R"(doc = Application
bar = doc.Bodies[0]
red = bar.Color(1)
red.Value = True
print(red.Value, red.Formula)
red.Value = False
print(red.Value)
slider = doc.Inputs.Add()
slider.Min = -5
slider.Value = True
print(slider.Value)
assert doc.RunTo(3, True)
print(doc.GoTo(True), doc.CurrentFrame)
)",
                  &err, &out),
              0)
        << err;
    EXPECT_EQ(out, "1.0 1\n0.0\n1.0\nTrue 1\n");
}

// An error that quotes a text the script gave (a body kind, a formula, a
// name) quotes its start when it is long, with its length: the reason
// stays readable, however long the text.
TEST_F(ScriptBindingTest, ErrorsQuoteTheStartOfALongText) {
    std::string err, out;
    EXPECT_EQ(Run(R"py(import pendula3d
doc = Application
bar = doc.Bodies[0]
long = "y" * 40000
def description(call):
    try:
        call()
        return "none"
    except pendula3d.DispatchError as e:
        return e.description
bar.Name = "n" * 32000
sphere = doc.Bodies.Add("sphere")
for call in (lambda: doc.Bodies.Add(long), lambda: setattr(bar.Color(1), "Formula", long),
             lambda: setattr(bar.Color(1), "Formula", "(" + long), lambda: setattr(bar.Color(1), "Formula", long + "\0"),
             lambda: setattr(bar, "Name", sphere.Name), lambda: setattr(bar, "Name", long),
             lambda: doc.SaveAs("/" + long)):
    text = description(call)
    print(len(text) < 9000, text.count("y") + text.count("n") <= 8200, "(40000 characters)" in text or
          "(32000 characters)" in text or "(40001 characters)" in text)
print(len(bar.Name))
)py",
                  &err, &out),
              0)
        << err;
    EXPECT_EQ(out, "True True True\nTrue True True\nTrue True True\nTrue True True\nTrue True True\nTrue True True\n"
                   "True True True\n32000\n");
}

// A run the script waits for lets the script's other threads run, and a
// signal handler that raises stops it within a fraction of a second: the
// exception is what the call raises, the frames so far stay, and the
// document goes on from them. Python code that runs in the middle of the
// call (the handler) cannot call the program meanwhile.
TEST_F(ScriptBindingTest, ABlockingRunLetsThreadsRunAndStopsForASignalHandler) {
    std::string err, out;
    EXPECT_EQ(Run(R"(import signal, threading, time, _thread, pendula3d
doc = Application
ticks = []
def watchdog():
    while len(ticks) < 20:
        ticks.append(time.monotonic())
        time.sleep(0.01)
    _thread.interrupt_main()
threading.Thread(target=watchdog).start()
# Some seconds of frames: the interruption ends it long before.
try:
    doc.RunTo(200000)
    raise AssertionError("the run was not interrupted")
except KeyboardInterrupt:
    pass
stopped = doc.NumFrames
print("watchdog ran", len(ticks) == 20, "frames kept", stopped > 1 and doc.CurrentFrame == stopped - 1,
      "running", doc.IsRunning)

class Alarm(Exception):
    pass
seen = []
def on_alarm(number, frame):
    try:
        doc.NumFrames
    except RuntimeError:
        seen.append("refused")
    raise Alarm()
signal.signal(signal.SIGALRM, on_alarm)
signal.setitimer(signal.ITIMER_REAL, 0.2)
try:
    doc.RunTo(stopped + 200000)
    raise AssertionError("the alarm did not stop the run")
except Alarm:
    pass
print(seen, doc.NumFrames > stopped)
assert doc.RunTo(doc.NumFrames + 5) and doc.GoTo(1)
)",
                  &err, &out),
              0)
        << err;
    EXPECT_EQ(out, "watchdog ran True frames kept True running False\n['refused'] True\n");
}

// The finalizer of an object held outside __main__ (by sys, by a module)
// runs as the interpreter ends, after the module went: the objects it holds
// still answer, members and errors included.
TEST_F(ScriptBindingTest, FinalizersRunAtTheEndStillReachTheProgram) {
    std::string err, out;
    EXPECT_EQ(Run(R"(import os, sys, json, pendula3d
class Report:
    def __init__(self, tag, doc):
        self.tag, self.doc = tag, doc
    def __del__(self, write=os.write, error=pendula3d.DispatchError):
        try:
            x = self.doc.Bodies[0].GetConfig()[0]
            self.doc.CurrentFrame = 999
        except error as e:
            write(1, ("%s %s %d\n" % (self.tag, x > 0, e.code)).encode())
sys.keeper = Report("sys", Application)
json.keeper = Report("json", Application)
)",
                  &err, &out),
              0)
        << err;
    EXPECT_EQ(out, "json True 1007\nsys True 1007\n") << err;
    EXPECT_EQ(object->GetRefCount(), 1u);
}

// A script whose own name is not UTF-8 runs, as python3 runs it, and finds
// its name in sys.argv as os.listdir gives it.
TEST_F(ScriptBindingTest, AScriptWhoseNameIsNotUtf8Runs) {
    const fs::path path = folder / std::string("caf\xe9 \xff.py");
    std::ofstream(path) << "import os, sys\nprint(os.fsencode(sys.argv[0]) == os.fsencode(__file__), "
                           "os.path.basename(sys.argv[0]) in os.listdir(os.path.dirname(sys.argv[0])))\n";
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = RunScript(ScriptRequest{path.string(), {}, DispatchPtr(object)});
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "True True\n");
    EXPECT_EQ(status, 0) << err;
}

// The run goes on the run thread while the script polls: each call lets
// the loop deliver the frames and release the thread.
TEST_F(ScriptBindingTest, RunNotWaitedForMovesOnWhileTheScriptPolls) {
    std::string err;
    EXPECT_EQ(Run(R"(doc = Application
assert doc.RunTo(400, False)
polls = 0
while doc.NumFrames <= 100:
    polls += 1
bar = doc.Bodies[0]
x, y, z, rx, ry, rz = bar.GetConfig()
assert abs(x) < 0.06 and doc.IsRunning
)",
                  &err),
              0)
        << err;
    EXPECT_TRUE(object->GetIsRunning());
    RunThreadControl::Global().Stop();
    EXPECT_FALSE(object->GetIsRunning());
    EXPECT_GT(object->GetNumFrames(), 100);
}

// A call on a still document costs its own work: the loop, which has
// nothing to deliver, turns only for the toolkit's sake every few
// milliseconds, not for every call.
TEST_F(ScriptBindingTest, CallsOnAStillDocumentLeaveTheLoopAlone) {
    int rounds = 0;
    const int hook = run.loop.AddIdleHook([&rounds](int) {
        ++rounds;
        return false;
    });
    std::string err, out;
    const int status = Run(R"(import time
bar = Application.Bodies[0]
start = time.perf_counter()
for i in range(2000):
    bar.GetConfig()
print(int((time.perf_counter() - start) * 1000))
)",
                           &err, &out);
    run.loop.RemoveIdleHook(hook);
    ASSERT_EQ(status, 0) << err;
    const int milliseconds = std::stoi(out);
    // Once every 10 ms at most, and a round each for the few calls before.
    EXPECT_LE(rounds, milliseconds / 10 + 4) << milliseconds << " ms";
    EXPECT_LT(rounds, 500) << milliseconds << " ms";
}

}  // namespace
}  // namespace script_binding_test_cpp
