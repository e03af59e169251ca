// The frame export runner and the meter data export: the frames a range and
// skip count export, the progress window's texts and the time left, the
// range following longer runs, the shown frame and the main window put back;
// the meter file byte for byte (header, columns, all meters or one, under a
// comma locale), and files that are only ever replaced whole.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <clocale>
#include <cstring>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/ClassRegistry.h"
#include "core/CoordinateFrame.h"
#include "core/FileLayer.h"
#include "core/MemoryBlock.h"
#include "core/TMemoryStream.h"
#include "core/TFormulaField.h"
#include "core/linked/LinkedEngine.h"
#include "document/C3DDoc.h"
#include "document/MainWindow.h"
#include "document/export/TFrameExporter.h"
#include "document/export/TMeterExporter.h"
#include "document/meters/TMeter.h"
#include "document/run/KHistory.h"
#include "document/run/TEngineSettings.h"
#include "model/TSphereBody.h"
#include "platform/Clock.h"
#include "platform/DialogDriver.h"
#include "platform/FilePicker.h"
#include "platform/HeadlessLoop.h"
#include "support/document_fixture.h"
#include "support/run_fixture.h"

namespace meter_export_test_cpp {
namespace {

namespace {


// Sets the text through SetFormula, because the numeric TFormulaField constructor makes a
// constant, as the ball's mass of 1.0 below shows.
TFormulaField Formula(const std::string& text) {
    TFormulaField f;
    f.SetFormula(text);
    return f;
}

// Reads the file as raw bytes, so the comparisons see each tab and line end exactly as it was
// written.
std::string ReadText(const std::string& path) {
    const doc_test::Bytes bytes = doc_test::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// A main window that records its enabled state.
class RecordingMainWindow : public MainWindow {
public:
    bool IsEnabled() const override { return enabled; }
    // Records each call, even one that leaves the state as it was. An empty list therefore proves
    // that Enable was not called at all, which the state alone could not show.
    void Enable(bool on) override { enabled = on, changes.push_back(on); }
    bool enabled = true;
    std::vector<bool> changes;
};

// Switches the C library to a locale with a decimal comma, when the machine
// has or can make one.
class CommaLocale {
public:
    // First looks for an installed locale, then builds one in a temporary folder. Each way of
    // failing just leaves active() false, so a test has to ask active() before it relies on the
    // comma.
    CommaLocale() {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
            if (Try(name)) return;
        // mkdtemp writes the final name over the X's in place, so the pattern has to be a writable
        // string. folder_ is set only after it succeeds, so the destructor never removes a folder
        // that was not made here.
        std::string pattern = (std::filesystem::temp_directory_path() / "pd3-locale-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        folder_ = pattern;
        const std::string command = "localedef -i de_DE -f UTF-8 " + folder_ + "/de_DE.UTF-8 >/dev/null 2>&1";
        // localedef can return non-zero for mere warnings and still write the locale, so the
        // attempt is given up only when the output is missing as well.
        if (std::system(command.c_str()) != 0 && !std::filesystem::exists(folder_ + "/de_DE.UTF-8")) return;
        // The C library looks in LOCPATH for locales, so it must be set before the name is tried
        // again.
        setenv("LOCPATH", folder_.c_str(), 1);
        Try("de_DE.UTF-8");
    }
    ~CommaLocale() {
        // The locale is global to the process. It goes back to "C" first, so later tests format
        // numbers with a point again and nothing uses the built locale while its folder is
        // removed.
        std::setlocale(LC_ALL, "C");
        if (!folder_.empty()) {
            unsetenv("LOCPATH");
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
    }
    bool active() const { return active_; }

private:
    // A setlocale that fails returns null and changes nothing. One that works but has another
    // decimal point is undone, so after a false result the process is not left in a foreign
    // locale.
    bool Try(const char* name) {
        if (!std::setlocale(LC_ALL, name)) return false;
        active_ = std::string(std::localeconv()->decimal_point) == ",";
        if (!active_) std::setlocale(LC_ALL, "C");
        return active_;
    }
    bool active_ = false;
    std::string folder_;
};

// A document at <dir>/pendulum.pd3 with one ball, frames computed by our
// engine, and meters whose recorded values the tests set.
class MeterExportTest : public doc_test::DocumentTest {
protected:
    // Checks here are EXPECT, not ASSERT, since a fatal check returns from its function and cannot
    // be used in a constructor. That is why the settings pointer is tested again before use.
    MeterExportTest() {
        world = &doc.GetWorld();
        history = dynamic_cast<KHistory*>(world->FindObjectByTag(FourCC("Hist")));
        exporter = dynamic_cast<TMeterExporter*>(world->FindObjectByTag(FourCC(".DAT")));
        auto* settings = dynamic_cast<TEngineSettings*>(world->FindObjectByTag(FourCC("KEng")));
        EXPECT_NE(settings, nullptr);
        if (settings) {
            // Frames of 20 ms in fixed steps of 1 ms.
            EXPECT_TRUE(settings->SetBoolAttr(FourCC(1154u), true));
            EXPECT_TRUE(settings->SetRealAttr(FourCC(201u), 0.02));
            EXPECT_TRUE(settings->SetLongAttr(FourCC(1327u), 20));
        }
        ball = new TSphereBody();
        // AddMeter's formula names the ball by this id, so the two must change together.
        ball->SetId(100001);
        world->AddChild(ball);
        EXPECT_TRUE(ball->SetBoolAttr(FourCC(1018u), true));  // mass given
        ball->SetMass(TFormulaField(1.0));
        ball->SetRadius(0.05);
        // The default file name and the header's first line both come from this path, without its
        // extension. No document is saved there, so the folder stays empty until a test writes to
        // it.
        doc.SetPathName(folder_.File("pendulum.pd3"), false);
        ui::LocalDateTime date;
        date.year = 2026, date.month = 3, date.day = 5, date.hour = 14;
        // The header prints the current date. Fixing it at March 5, 2026 makes the line "on
        // Thursday, March 05, 2026" the same on each run.
        clock.SetLocalNow(date);
        ui::SetFilePicker(&picker);
    }
    // The picker is registered as a bare pointer to a member, so it has to be taken out before
    // that member is destroyed.
    ~MeterExportTest() override { ui::SetFilePicker(nullptr); }

    // "t" (time) and "x" (length) columns.
    TMeter* AddMeter(const std::string& name) {
        // Setting a formula makes its column, so the formulas come before the labels, which then
        // replace the default ones. The meter is handed to the world with AddChild and the tests
        // do not delete it.
        auto* meter = new TMeter();
        meter->SetId(world->NewObjectId());
        world->AddChild(meter);
        meter->SetName(name);
        meter->SetColumnFormula(0, Formula("time"));
        meter->SetColumnFormula(1, Formula("Body[100001].p.x"));
        meter->SetColumnLabel(0, "t");
        meter->SetColumnLabel(1, "x");
        return meter;
    }
    // Runs to the frame, then gives the meter its values per frame.
    void Record(TMeter* meter, const std::vector<std::vector<double>>& rows) {
        // Three rows run to frame 2, so frames 0, 1 and 2 exist before they are given values. A
        // failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(history->RunTo(static_cast<long>(rows.size()) - 1, false))
            << (Messages().empty() ? std::string() : Messages().front());
        // Overwrites what the run recorded with known numbers. StoreFrameState gets a bare pointer
        // and takes one value per column, so each row needs at least as many values as the meter
        // has columns.
        for (size_t f = 0; f < rows.size(); ++f) meter->StoreFrameState(static_cast<long>(f), rows[f].data());
    }
    void RecordPendulum(TMeter* meter) { Record(meter, {{0, 2}, {0.5, 1.25}, {1, 0.5}}); }

    // The dialog answers with the path after the test's script set its
    // controls.
    void AnswerDialog(const std::string& path, std::function<void(ui::Dialog&)> set = nullptr) {
        // Each call adds one answer, used in the order given, so a test can script a refused
        // attempt and then a good one. Path and script are captured by copy because they run
        // later, from within the export.
        picker.Answer([path, set](const ui::FileRequest& request) -> std::optional<std::string> {
            if (set && request.panel) set(*request.panel);
            return path;
        });
    }

    // The order of the members matters: the engine table and its scope come before the document,
    // so the engine is in place while the document is built and, as members are destroyed in
    // reverse, until it is gone. For the same reason the clock comes before its scope.
    EngineApi api_ = LinkedEngineApi();
    ScopedEngineApi scope_{&api_};
    C3DDoc doc;
    TWorld* world = nullptr;
    KHistory* history = nullptr;
    TMeterExporter* exporter = nullptr;
    TSphereBody* ball = nullptr;
    ui::ManualClock clock;
    ui::ScopedClock clockScope{clock};
    ui::ScriptedFilePicker picker;
};

// A tab follows each value, the last one too, and numbers are written without trailing zeros: 1
// and 0.5, not 1.0 or 0.50.
const std::string kPendulumData = "0\t2\t\n0.5\t1.25\t\n1\t0.5\t\n";

TEST_F(MeterExportTest, WritesTheHeaderAndOneLinePerFrameByteForByte) {
    ASSERT_NE(exporter, nullptr);
    RecordPendulum(AddMeter("Pendulum"));
    const std::string out = folder_.File("out.txt");
    AnswerDialog(out);
    exporter->ExportMeter(nullptr);

    // The meter's name is followed by one tab for each of its two columns, which keeps names above
    // their own columns. The labels were set as "t" and "x"; the units in brackets are added by
    // the export.
    EXPECT_EQ(ReadText(out), "Data from " + folder_.File("pendulum") +
                                 "\non Thursday, March 05, 2026\nPendulum\t\t\nt (s)\tx (m)\t\n" + kPendulumData);
    // The dialog was the meter export's own.
    ASSERT_EQ(picker.requests.size(), 1u);
    EXPECT_EQ(picker.requests[0].title, "Export Meters");
    EXPECT_EQ(picker.requests[0].initialName, folder_.File("pendulum"));
    EXPECT_EQ(picker.requests[0].mode, ui::FileRequest::Mode::Save);
    EXPECT_TRUE(picker.requests[0].promptOverwrite);
    EXPECT_EQ(picker.requests[0].filter, "Text Files (*.txt)|*.txt|All Files (*.*)|*.*||");
    EXPECT_TRUE(Messages().empty());
}

// The values come from the meters' records: no frame is shown on the way,
// so no view follows the export frame by frame.
TEST_F(MeterExportTest, TheExportShowsNoFrameOnTheWay) {
    // The run ends at frame 2, so going to frame 1 makes the shown frame differ from both ends of
    // the range, and a frame left standing at either end would be noticed.
    RecordPendulum(AddMeter("Pendulum"));
    history->GoToFrame(1);
    // Made after GoToFrame, so that the count covers the export alone and not this preparation.
    run_test::NoticeRecorder notices(history);
    const std::string out = folder_.File("out.txt");
    AnswerDialog(out);
    exporter->ExportMeter(nullptr);

    EXPECT_EQ(notices.Count("dFRM"), 0);
    EXPECT_EQ(history->GetCurrentFrame(), 1);
    EXPECT_EQ(ReadText(out), "Data from " + folder_.File("pendulum") +
                                 "\non Thursday, March 05, 2026\nPendulum\t\t\nt (s)\tx (m)\t\n" + kPendulumData);
}

TEST_F(MeterExportTest, TheDialogsChoicesShapeTheFile) {
    TMeter* first = AddMeter("Pendulum");
    TMeter* second = AddMeter("Second");
    Record(first, {{0, 2}, {0.5, 1.25}, {1, 0.5}});
    // The run in Record has already made frames 0 to 2. The second meter gets 7, 8, 9 in its
    // x-column and 8 throughout in the other, so each column can be told apart in the file.
    for (long f = 0; f <= 2; ++f) {
        const double row[2] = {7.0 + f, 8.0};
        second->StoreFrameState(f, row);
    }
    struct Case {
        const char* name;
        int header, xColumn, meter;
        std::string expected;
    };
    // The meter number is the row in the dialog's list: 0 for all meters, 1 and 2 for the meters
    // in the order they were added. With all meters, each one brings its own x-column, so frame 0
    // reads 0, 2, 7, 8.
    const std::vector<Case> cases = {
        {"header off", 0, 1, 1, kPendulumData},
        {"x-column off", 1, 0, 1,
         "Data from " + folder_.File("pendulum") + "\non Thursday, March 05, 2026\nPendulum\t\nx (m)\t\n2\t\n1.25\t\n0.5\t\n"},
        {"all meters", 0, 1, 0, "0\t2\t7\t8\t\n0.5\t1.25\t8\t8\t\n1\t0.5\t9\t8\t\n"},
        {"the second meter", 0, 0, 2, "8\t\n8\t\n8\t\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = folder_.File(std::string(c.name) + ".txt");
        // Capturing by reference holds because the export below opens the dialog within the same
        // pass of the loop, while c is still alive.
        AnswerDialog(out, [&](ui::Dialog& panel) {
            ui::DialogModel& model = panel.GetModel();
            EXPECT_EQ(model.Get(CExportMetersDialog::kMeterList).GetItems(),
                      (std::vector<std::string>{"All Meters", "Pendulum", "Second"}));
            // A click toggles the box, and each dialog opens with the choices of the case before.
            // The state is compared first, so the result does not depend on the order of the
            // cases: the header goes off, on, then off again, and stays off in the last case.
            if (model.Get(CExportMetersDialog::kIncludeHeader).GetCheck() != c.header)
                model.UserClick(CExportMetersDialog::kIncludeHeader);
            if (model.Get(CExportMetersDialog::kIncludeXColumn).GetCheck() != c.xColumn)
                model.UserClick(CExportMetersDialog::kIncludeXColumn);
            model.UserSelect(CExportMetersDialog::kMeterList, c.meter);
        });
        exporter->ExportMeter(nullptr);
        EXPECT_EQ(ReadText(out), c.expected);
        // "All Meters" is kept as a null meter, not as a list of them.
        EXPECT_EQ(exporter->GetMeter(), c.meter == 0 ? nullptr : c.meter == 1 ? first : second);
    }
    // The choices are kept with the document.
    EXPECT_FALSE(exporter->GetIncludeHeader());
    EXPECT_FALSE(exporter->GetIncludeXColumn());
}

TEST_F(MeterExportTest, AFrameOutsideTheRecordedOnesKeepsThePickerOpen) {
    RecordPendulum(AddMeter("Pendulum"));
    const std::string out = folder_.File("out.txt");
    // Frames 0..2 exist: 3 is refused, then 1..2 is taken.
    AnswerDialog(out, [](ui::Dialog& panel) {
        EXPECT_EQ(panel.GetModel().Get(CExportFileDialog::kFirstFrame).GetText(), "0");
        EXPECT_EQ(panel.GetModel().Get(CExportFileDialog::kLastFrame).GetText(), "2");
        panel.GetModel().UserSetText(CExportFileDialog::kLastFrame, "3");
    });
    // Used when the refusal of frame 3 asks the picker again. It sets both ends anew, so nothing
    // depends on what the field shows after the refused entry.
    AnswerDialog(out, [](ui::Dialog& panel) {
        panel.GetModel().UserSetText(CExportFileDialog::kFirstFrame, "1");
        panel.GetModel().UserSetText(CExportFileDialog::kLastFrame, "2");
        panel.GetModel().UserClick(CExportMetersDialog::kIncludeHeader);
    });
    exporter->ExportMeter(nullptr);
    // One message means one refusal: the second range went through without another.
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(ReadText(out), "0.5\t1.25\t\n1\t0.5\t\n");
    // Only the accepted range is kept by the exporter; the refused 3 leaves no trace.
    EXPECT_EQ(exporter->GetFirstFrame(), 1);
    EXPECT_EQ(exporter->GetLastFrame(), 2);
}

TEST_F(MeterExportTest, TheCommandNeedsAMeterAndFramesAndTheChoicesStayWithTheDocument) {
    // Asks the handler for the command's state as a menu would before showing it. A handler that
    // leaves the state unset counts as enabling the command, hence value_or(true).
    auto enabled = [this] {
        ui::CmdUI state(CExportMetersHandler::kCommand);
        EXPECT_TRUE(exporter->GetHandler()->OnCmdMsg(CExportMetersHandler::kCommand, ui::kUpdateCode, &state));
        return state.enabled.value_or(true);
    };
    EXPECT_FALSE(enabled());  // no meter, no frame
    TMeter* first = AddMeter("Pendulum");
    TMeter* second = AddMeter("Second");
    EXPECT_FALSE(enabled());  // no frame
    RecordPendulum(first);
    EXPECT_TRUE(enabled());

    // A meter window's command: its meter is chosen when the dialog opens.
    AnswerDialog(folder_.File("out.txt"), [](ui::Dialog& panel) {
        // Row 0 is "All Meters", so the second meter added is row 2. The dialog shows the meter
        // passed to ExportMeter, not an earlier choice.
        EXPECT_EQ(panel.GetModel().Get(CExportMetersDialog::kMeterList).GetSelection(), 2);
        panel.GetModel().UserClick(CExportMetersDialog::kIncludeHeader);
        panel.GetModel().UserSetText(CExportFileDialog::kFirstFrame, "1");
    });
    exporter->ExportMeter(second);
    EXPECT_EQ(exporter->GetMeter(), second);

    C3DDoc reopened;
    {
        // The stream writes into the block, so the block is declared first and outlives it.
        MemoryBlock block;
        TMemoryStream saved(block);
        doc.Serialize(saved, C3DDoc::ArchiveDirection::Store);
        // Loading gets its own copy, cut to the bytes really stored, so it shares no memory with
        // the stream that wrote them. The move then hands that copy to the input stream.
        MemoryHandle copy = NewMemoryHandle(saved.GetLength());
        std::memcpy(copy->Data(), block.Data(), static_cast<size_t>(saved.GetLength()));
        TMemoryStream input(std::move(copy));
        reopened.Serialize(input, C3DDoc::ArchiveDirection::Load);
    }
    auto* copy = dynamic_cast<TMeterExporter*>(reopened.GetWorld().FindObjectByTag(FourCC(".DAT")));
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->GetIncludeHeader());
    EXPECT_TRUE(copy->GetIncludeXColumn());
    // First was typed as 1, while last was left at the end of the run, frame 2. The known end is
    // stored as well, because the range is compared with it when a later run is longer.
    EXPECT_EQ(copy->GetFirstFrame(), 1);
    EXPECT_EQ(copy->GetLastFrame(), 2);
    EXPECT_EQ(copy->GetLastKnownEnd(), 2);

    // A deleted meter is no longer held.
    second->Destroy();
    // The exporter had this meter chosen. It reads as null after the meter is destroyed, so the
    // next export cannot reach a deleted object.
    EXPECT_EQ(exporter->GetMeter(), nullptr);
}

TEST_F(MeterExportTest, TheDefaultNameCutsTheExtensionOfTheFileNameOnly) {
    struct Case {
        std::string path, name;
    };
    // The first path has a dot in its folder but no extension. Cutting at the last dot of the
    // whole path would leave ".../v1"; the name must stay complete. With two dots in the file
    // name, only the last part goes.
    const Case cases[] = {
        {folder_.File("v1.2/model"), folder_.File("v1.2/model")},
        {folder_.File("v1.2/model.pd3"), folder_.File("v1.2/model")},
        {folder_.File("model.backup.pd3"), folder_.File("model.backup")},
    };
    for (const Case& c : cases) {
        doc.SetPathName(c.path, false);
        EXPECT_EQ(exporter->GetDefaultFileName(), c.name);
    }
    // A document named by a path relative to the program's folder (the
    // command line's) is proposed, and headed, by its whole path: the file
    // dialog opens in a folder of its own, where the relative one names
    // another file.
    doc.SetPathName("examples/../examples/pendulum.pd3", false);
    // The expected name is absolute and has the ".." folded away. It is built from the current
    // folder at run time, as tests may be started from anywhere.
    const std::string whole = (std::filesystem::current_path() / "examples" / "pendulum").string();
    EXPECT_EQ(doc.GetPathName(), whole + ".pd3");
    EXPECT_EQ(exporter->GetDefaultFileName(), whole);
}

TEST_F(MeterExportTest, AMeterShowingOnlyTheLeftOutXColumnIsLeftOutWhole) {
    TMeter* pendulum = AddMeter("Pendulum");
    TMeter* xOnly = AddMeter("OnlyX");
    // With column 1 hidden, only the x-column is left to show. When the export leaves that out
    // too, the meter has nothing to write, and its name must not appear in the header either.
    xOnly->SetColumnVisible(1, false);
    RecordPendulum(pendulum);
    const std::string out = folder_.File("out.txt");
    AnswerDialog(out, [](ui::Dialog& panel) { panel.GetModel().UserClick(CExportMetersDialog::kIncludeXColumn); });
    exporter->ExportMeter(nullptr);
    EXPECT_EQ(ReadText(out), "Data from " + folder_.File("pendulum") +
                                 "\non Thursday, March 05, 2026\nPendulum\t\nx (m)\t\n2\t\n1.25\t\n0.5\t\n");
}

TEST_F(MeterExportTest, AFrameBeyondAMetersValuesWritesAnEmptyField) {
    TMeter* meter = AddMeter("Pendulum");
    TMeter* late = AddMeter("Late");
    RecordPendulum(meter);
    // The second meter keeps a value of frame 0 only.
    late->EraseHistoryAfter(0);
    // EraseHistoryAfter drops all of the meter's values, frame 0 included, so that frame is stored
    // again by hand.
    const double first[2] = {0, 0};
    late->StoreFrameState(0, first);
    // Makes sure the meter really is short: with values in frames 1 and 2 the test would prove
    // nothing about empty fields.
    ASSERT_EQ(late->GetColumnSampleCount(0), 1);
    const std::string out = folder_.File("out.txt");
    AnswerDialog(out, [](ui::Dialog& panel) { panel.GetModel().UserClick(CExportMetersDialog::kIncludeHeader); });
    exporter->ExportMeter(nullptr);
    // A missing value still gets its tab, so frame 1 ends in two empty fields and the columns stay
    // in line. An empty field also differs from the true 0 that frame 0 shows.
    EXPECT_EQ(ReadText(out), "0\t2\t0\t0\t\n0.5\t1.25\t\t\t\n1\t0.5\t\t\t\n");
}

TEST_F(MeterExportTest, TheSameBytesUnderACommaLocale) {
    // Meter and run are prepared before the switch, so only the export itself works under the
    // comma locale.
    RecordPendulum(AddMeter("Pendulum"));
    CommaLocale locale;
    // Skipping returns from the test here, and the destructor of the locale object still puts "C"
    // back.
    if (!locale.active()) GTEST_SKIP() << "no locale with a decimal comma can be made on this machine";
    const std::string out = folder_.File("out.txt");
    AnswerDialog(out);
    exporter->ExportMeter(nullptr);
    // Under the comma locale printf would write 1,25; the file has to keep 1.25.
    EXPECT_EQ(ReadText(out), "Data from " + folder_.File("pendulum") +
                                 "\non Thursday, March 05, 2026\nPendulum\t\t\nt (s)\tx (m)\t\n" + kPendulumData);
}

// --- The runner, with an export of its own

class CountingExporter : public TFrameExporter {
public:
    // Answers with an entry that exists already, so this test class needs no tag of its own.
    const ClassTagEntry& GetClassEntry() const override { return ClassEntryFor(FourCC("Grup")); }
    // Returning false ends the export at once: no frame is written, EndExport is not called and
    // the main window is not touched.
    bool BeginExport(void*) override {
        ++begins;
        return acceptBegin;
    }
    void OnExportStarted() override { ++started; }
    // The frame is noted before the throw, so a failing frame still counts as attempted. Advancing
    // the clock stands for the time a frame takes, which lets the time left be tested without
    // waiting.
    void ExportFrame(long frame) override {
        frames.push_back(frame);
        windowEnabledWhileExporting = GetMainWindow().IsEnabled();
        if (msPerFrame) clock->Advance(msPerFrame);
        if (throwAt == frame) throw std::runtime_error("write failed");
    }
    void EndExport(ExportEnd how) override { ends.push_back(how); }

    bool acceptBegin = true;
    int begins = 0, started = 0;
    std::vector<long> frames;
    std::vector<ExportEnd> ends;
    bool windowEnabledWhileExporting = true;
    uint64_t msPerFrame = 0;
    // No frame has the number -1, so by default nothing fails.
    long throwAt = -1;
    ui::ManualClock* clock = nullptr;
};

class FrameRunnerTest : public MeterExportTest {
protected:
    FrameRunnerTest() {
        runner = new CountingExporter();
        runner->SetId(world->NewObjectId());
        world->AddChild(runner);
        // Needed before msPerFrame is set, as ExportFrame uses the pointer without a check once a
        // frame takes time.
        runner->clock = &clock;
        RecordPendulum(AddMeter("Pendulum"));
        // Extends the run from three frames to ten, 0 to 9, which is the "of 10" in the progress
        // texts.
        EXPECT_TRUE(history->RunTo(9, false));
        // The progress texts as the window shows them after each frame.
        idleHook = loop.AddIdleHook([this](int) {
            // The dialog exists only while an export runs. The hook may be called more than once
            // per frame, so a text equal to the last one is not added again.
            if (CExportProgressDlg* dialog = runner->GetProgressDialog()) {
                const std::string text = dialog->GetControl(CExportProgressDlg::kFrameText).GetText();
                if (texts.empty() || texts.back() != text) texts.push_back(text);
            }
            return false;
        });
    }
    // The hook captures this fixture, so it is removed before any member it reads is destroyed.
    ~FrameRunnerTest() override { loop.RemoveIdleHook(idleHook); }

    ui::HeadlessLoop loop;
    int idleHook = 0;
    CountingExporter* runner = nullptr;
    std::vector<std::string> texts;
    RecordingMainWindow window;
    ScopedMainWindow windowScope{window};
};

TEST_F(FrameRunnerTest, ExportsEveryFrameTheSkipCountReachesAndCountsThemInTheWindow) {
    // Frame 4 is neither the first nor the last one exported, so finding it shown afterwards means
    // it was put back.
    history->GoToFrame(4);
    history->SetSkipCount(2);
    runner->Export(nullptr);
    EXPECT_EQ(runner->frames, (std::vector<long>{0, 2, 4, 6, 8}));
    // The number shown is the frame's place in the range, not the count of files or frames
    // written: frame 2 is the second export but reads "3 of 10". Frame 9 is not reached by steps
    // of two.
    EXPECT_EQ(texts, (std::vector<std::string>{"1 of 10 frames", "3 of 10 frames", "5 of 10 frames", "7 of 10 frames",
                                               "9 of 10 frames"}));
    EXPECT_EQ(runner->ends, (std::vector<ExportEnd>{ExportEnd::Completed}));
    EXPECT_EQ(runner->started, 1);
    // The window was off while frames were written, and the shown frame
    // and the window are back.
    EXPECT_FALSE(runner->windowEnabledWhileExporting);
    EXPECT_TRUE(window.enabled);
    EXPECT_EQ(history->GetCurrentFrame(), 4);
    EXPECT_EQ(runner->GetProgressDialog(), nullptr);
}

TEST_F(FrameRunnerTest, TheTimeLeftShowsOnceThreeSecondsHavePassed) {
    runner->msPerFrame = 1000;
    runner->Export(nullptr);
    // Guards the indexing below. Text n appears after frame n, when (n + 1) * 1000 ms have passed.
    ASSERT_EQ(texts.size(), 10u);
    EXPECT_EQ(texts[2], "3 of 10 frames");  // 3000 ms: too soon to tell
    // 4000 ms over 3 frames: 6 frames to go at 1333 ms.
    EXPECT_EQ(texts[3], "4 of 10 frames ( Less than a minute to go )");
}

TEST(FrameExporterTimeLeft, CountsMinutesOfFiftySeconds) {
    // The texts come without the brackets that the progress window puts around them.
    struct Case {
        uint32_t elapsed;
        long first, frame, last;
        std::string text;
    };
    // Time per frame is the elapsed time over frame minus first, so the case with both at 5 also
    // guards a division by zero. Under 50 s the text is "Less than a minute"; from there the
    // seconds over 50 are rounded: 75 / 50 = 1.5 gives 2, while 74 / 50 = 1.48 gives one.
    const Case cases[] = {
        {3000, 0, 10, 209, ""},                            // not more than 3 s
        {9000, 5, 5, 209, ""},                             // no frame done yet
        {5000, 0, 10, 209, "About 2 minutes to go"},       // 0.5 s a frame, 200 left: 100 s
        {5000, 0, 10, 159, "About 2 minutes to go"},       // 75 s rounds to 2
        {5000, 0, 10, 157, "About one minute to go"},      // 74 s
        {5000, 0, 10, 109, "About one minute to go"},      // 50 s
        {5000, 0, 10, 107, "Less than a minute to go"},    // 49 s
        {5000, 0, 10, 1009, "About 10 minutes to go"},     // 500 s
    };
    for (const Case& c : cases)
        EXPECT_EQ(TFrameExporter::TimeLeftText(c.elapsed, c.first, c.frame, c.last), c.text) << c.last;
}

TEST_F(FrameRunnerTest, TheRangeFollowsLongerRunsAndAnEmptyRangeStillEnds) {
    runner->Export(nullptr);
    ASSERT_EQ(runner->frames.size(), 10u);
    // This mark is what a later run is measured against: 12 is past 9, so the range's last frame
    // moves to 12 while its first frame stays at 3.
    EXPECT_EQ(runner->GetLastKnownEnd(), 9);
    // A range set within the run stays...
    runner->SetRange(3, 5);
    // The exporter only ever appends to its lists, so they are emptied before each new export.
    runner->frames.clear();
    runner->Export(nullptr);
    EXPECT_EQ(runner->frames, (std::vector<long>{3, 4, 5}));
    // ...until a longer run reaches past it.
    ASSERT_TRUE(history->RunTo(12, false));
    runner->frames.clear();
    runner->Export(nullptr);
    EXPECT_EQ(runner->frames, (std::vector<long>{3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    // First after last: nothing written, the output closed as complete.
    runner->SetRange(7, 4);
    runner->frames.clear();
    runner->ends.clear();
    runner->Export(nullptr);
    EXPECT_TRUE(runner->frames.empty());
    EXPECT_EQ(runner->ends, (std::vector<ExportEnd>{ExportEnd::Completed}));
}

TEST_F(FrameRunnerTest, ACancelledBeginChangesNothingAndAFailureGivesTheWindowBack) {
    runner->acceptBegin = false;
    runner->Export(nullptr);
    EXPECT_EQ(runner->begins, 1);
    EXPECT_TRUE(runner->ends.empty());
    // No Enable call at all, not even one off and on again.
    EXPECT_TRUE(window.changes.empty());

    runner->acceptBegin = true;
    runner->throwAt = 2;
    // The exception reaches the caller, but only after the output was ended as failed, the window
    // was enabled and the progress dialog was gone.
    EXPECT_THROW(runner->Export(nullptr), std::runtime_error);
    EXPECT_EQ(runner->ends, (std::vector<ExportEnd>{ExportEnd::Failed}));
    EXPECT_TRUE(window.enabled);
    EXPECT_EQ(runner->GetProgressDialog(), nullptr);

    // A window that was off stays off.
    window.enabled = false;
    // The export puts back the state it found instead of simply enabling the window.
    runner->throwAt = -1;
    runner->Export(nullptr);
    EXPECT_FALSE(window.enabled);
}

TEST_F(FrameRunnerTest, StopInTheProgressWindowEndsAfterTheFrameBeingWritten) {
    const int stopHook = loop.AddIdleHook([this](int) {
        CExportProgressDlg* dialog = runner->GetProgressDialog();
        // The hook runs between frames, so with three frames written the click takes effect before
        // frame 3 begins.
        if (dialog && runner->frames.size() == 3) dialog->GetModel().UserClick(1);
        return false;
    });
    window.enabled = true;
    runner->Export(nullptr);
    loop.RemoveIdleHook(stopHook);
    EXPECT_EQ(runner->frames, (std::vector<long>{0, 1, 2}));
    EXPECT_EQ(runner->ends, (std::vector<ExportEnd>{ExportEnd::Stopped}));
    EXPECT_TRUE(window.enabled);
}

TEST_F(FrameRunnerTest, ClosingTheMainWindowDuringAnExportStopsItAndKeepsTheWindow) {
    bool kept = false;
    const int closeHook = loop.AddIdleHook([&](int) {
        // True tells the closing window that an export was running and has been asked to stop, so
        // the window must stay for now. Once that answer came, the hook does not ask again.
        if (runner->frames.size() == 2 && !kept) kept = MainWindowBusyScope::RequestStop();
        return false;
    });
    // With no export running there is nothing to stop, and the close is not held back.
    EXPECT_FALSE(MainWindowBusyScope::RequestStop());
    runner->Export(nullptr);
    loop.RemoveIdleHook(closeHook);
    EXPECT_TRUE(kept);
    EXPECT_EQ(runner->frames, (std::vector<long>{0, 1}));
    EXPECT_EQ(runner->ends, (std::vector<ExportEnd>{ExportEnd::Stopped}));
    EXPECT_TRUE(window.enabled);
    // Nothing runs any more: a close may go ahead.
    EXPECT_FALSE(MainWindowBusyScope::IsOpen());
    EXPECT_FALSE(MainWindowBusyScope::RequestStop());
}

// --- Files replaced only whole

class MeterFileSafetyTest : public FrameRunnerTest {
protected:
    // Puts a file in the way of the export, so each test can tell whether it was replaced or left
    // alone. The target's path is set by its member initializer before this body runs.
    MeterFileSafetyTest() { doc_test::WriteFileText(target, "old contents\n"); }
    void ExportWithoutHeader() {
        AnswerDialog(target, [](ui::Dialog& panel) { panel.GetModel().UserClick(CExportMetersDialog::kIncludeHeader); });
        // Goes through the command handler, where a failure ends as a message to the user and not
        // as an exception in the test.
        exporter->GetHandler()->OnCmdMsg(CExportMetersHandler::kCommand, 0, nullptr);
    }
    std::string target = folder_.File("meters.txt");
};

TEST_F(MeterFileSafetyTest, StopKeepsTheFramesWrittenAndSaysSo) {
    const int stopHook = loop.AddIdleHook([this](int) {
        CExportProgressDlg* dialog = exporter->GetProgressDialog();
        // Ten frames are there, but only 0 to 2 hold the pendulum's values, so the expected text
        // fits only if the export stops after exactly three.
        if (dialog && exporter->GetExportedFrameCount() == 3) dialog->GetModel().UserClick(1);
        return false;
    });
    AnswerDialog(target);
    exporter->ExportMeter(nullptr);
    loop.RemoveIdleHook(stopHook);
    const std::string text = ReadText(target);
    EXPECT_EQ(text, "Data from " + folder_.File("pendulum") +
                        "\non Thursday, March 05, 2026\nPendulum\t\t\nt (s)\tx (m)\t\n" + kPendulumData);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages()[0].find(target), std::string::npos) << Messages()[0];
    // The leading space keeps a number such as 13 from passing as 3.
    EXPECT_NE(Messages()[0].find(" 3 frames"), std::string::npos) << Messages()[0];
}

TEST_F(MeterFileSafetyTest, QuittingLeavesTheOldFileAsItWas) {
    // The quit request arrives while the export pumps messages.
    ui::MessageTarget quitter([this](const ui::Message&) { loop.Quit(); });
    // Posted before the export starts, so it is waiting when the export first pumps messages.
    // Unlike a stop, a quit discards what was written so far.
    loop.Post(quitter.GetId(), ui::kUserMessage);
    AnswerDialog(target);
    exporter->ExportMeter(nullptr);
    EXPECT_EQ(ReadText(target), "old contents\n");
    EXPECT_TRUE(loop.IsQuitRequested());
    // Only the target itself may be in the folder; a second entry would be the unfinished output.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.Path()), std::filesystem::directory_iterator()),
              1) << "a temporary file was left behind";
}

TEST_F(MeterFileSafetyTest, AMissingFolderIsReportedAndChangesNothing) {
    const std::string missing = folder_.File("no-such-folder/meters.txt");
    AnswerDialog(missing);
    exporter->GetHandler()->OnCmdMsg(CExportMetersHandler::kCommand, 0, nullptr);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages()[0].find(missing), std::string::npos) << Messages()[0];
    // The export must not create the folder in order to have somewhere to write.
    EXPECT_FALSE(std::filesystem::exists(folder_.File("no-such-folder")));
    EXPECT_TRUE(window.enabled);
}

TEST_F(MeterFileSafetyTest, AFailedWriteLeavesTheOldFileAsItWas) {
    // The file-size limit holds for the superuser too: writes past 12 bytes
    // fail with EFBIG.
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // By default this signal ends the process. Ignored, it lets the write return its error, which
    // is the case under test.
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = before;
    // Only the soft limit is lowered. A process may raise that again up to its hard limit, which
    // makes the reset below possible.
    limited.rlim_cur = 12;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The first two lines take 5 and 10 bytes, so the output passes the limit of 12 even without a
    // header.
    ExportWithoutHeader();
    // Undone before the checks, since a failed ASSERT returns early and would leave the whole test
    // program with the limit.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(ReadText(target), "old contents\n");
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages()[0].find(target), std::string::npos) << Messages()[0];
    EXPECT_TRUE(window.enabled);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.Path()), std::filesystem::directory_iterator()),
              1) << "a temporary file was left behind";
}

}  // namespace

}  // namespace
}  // namespace meter_export_test_cpp
