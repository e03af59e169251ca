// The video export: frames of a document as a view draws them, read back
// from the written AVI; the range, the skip count and the strip's texts; the
// compression of the program run; the meter painted over the frames; and
// files that are only ever replaced whole.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/FileLayer.h"
#include "core/MemoryBlock.h"
#include "core/TFormulaField.h"
#include "core/TMemoryStream.h"
#include "core/linked/LinkedEngine.h"
#include "document/C3DDoc.h"
#include "document/DocumentWindows.h"
#include "document/MainWindow.h"
#include "document/export/MeterOverlay.h"
#include "document/export/TVideoExporter.h"
#include "document/export/VideoCaptureView.h"
#include "document/meters/CMeterView.h"
#include "document/meters/TMeter.h"
#include "document/run/KHistory.h"
#include "document/run/TEngineSettings.h"
#include "model/TSphereBody.h"
#include "model/TWorld.h"
#include "platform/DialogDriver.h"
#include "platform/Dib24.h"
#include "platform/FilePicker.h"
#include "platform/HeadlessLoop.h"
#include "support/document_fixture.h"
#include "support/video_probe.h"

namespace video_export_test_cpp {
namespace {

namespace {

namespace fs = std::filesystem;

// Pure blue, while the frame colours all have a blue part of 100, so padding painted in the
// background can be told from the picture.
constexpr ColorRef kBackground = MakeColorRef(0, 0, 255);

// The colour the fake view draws for a frame.
ColorRef ColorOfFrame(long frame) {
    // Red rises and green falls by 10 a frame, so no two frames look alike: frame 0 is (0, 250,
    // 100), frame 5 is (50, 200, 100) and frame 19 is (190, 60, 100). Both stay within 0..255 up
    // to frame 25.
    return MakeColorRef(static_cast<unsigned>(10 * frame), static_cast<unsigned>(250 - 10 * frame), 100);
}

// A view whose picture is one colour per frame of the history it shows.
class FakeCaptureView : public DocumentView, public VideoCaptureView {
public:
    FakeCaptureView(TWorld* world, KHistory* history) : world_(world), history_(history) {}
    DocumentFrame* GetParentFrame() const override { return nullptr; }
    bool IsVisible() const override { return true; }

    CanvasSize GetCaptureSize() override { return size; }
    TWorld* GetCaptureWorld() override { return world_; }
    std::unique_ptr<Dib24> CaptureFrame(int width, int height) override {
        // The size is noted before the failure check, so a capture that fails is recorded too.
        sizes.push_back({width, height});
        // The frame comes from the history and not from an argument. The colours in the file
        // therefore also prove that the exporter moved the history before it asked for the
        // picture.
        const long frame = history_->GetCurrentFrame();
        if (frame == failAt) return nullptr;
        auto image = std::make_unique<Dib24>(width, height);
        image->Fill(ColorOfFrame(frame));
        return image;
    }
    ColorRef GetCaptureBackground() override { return kBackground; }

    CanvasSize size{80, 64};
    // No frame has the number -1, so by default no capture fails.
    long failAt = -1;
    std::vector<CanvasSize> sizes;

private:
    TWorld* world_;
    KHistory* history_;
};

// Keeps the order of the start and stop notices of one subject and drops the other tags. It takes
// itself off the subject's list when it is destroyed, so the subject must outlive it.
class TagRecorder : public Observable {
public:
    explicit TagRecorder(Observable* subject) : subject_(subject) { subject_->AddObserver(this, true); }
    ~TagRecorder() override { subject_->RemoveObserver(this, true); }
    void Notify(const FourCC& tag, const ChangeNotice&, Observable*) override {
        const std::string text = tag.ToString();
        if (text == "sTRT" || text == "sTOP") tags.push_back(text);
    }
    std::vector<std::string> tags;

private:
    Observable* subject_;
};

// Holds the enabled state in a plain flag and notes the template id of each strip placed, so a
// test can see that the window is usable again after an export.
class RecordingMainWindow : public MainWindow {
public:
    bool IsEnabled() const override { return enabled; }
    void Enable(bool on) override { enabled = on; }
    void PlaceOverActiveFrame(ui::Dialog& strip) override { placed.push_back(strip.GetTemplate().id); }
    bool enabled = true;
    std::vector<uint32_t> placed;
};

// A document with one falling ball and 20 frames (0..19) from our engine.
class VideoExportTest : public doc_test::DocumentTest {
protected:
    VideoExportTest() {
        // The compression choice is static and outlives any document. It is reset here and again
        // in the destructor, so that a codec picked in one test can't reach the next.
        TVideoExporter::Compression() = VideoCompressionState{};
        world = &doc.GetWorld();
        history = dynamic_cast<KHistory*>(world->FindObjectByTag(FourCC("Hist")));
        exporter = dynamic_cast<TVideoExporter*>(world->FindObjectByTag(FourCC(".AVI")));
        auto* settings = dynamic_cast<TEngineSettings*>(world->FindObjectByTag(FourCC("KEng")));
        EXPECT_NE(settings, nullptr);
        if (settings) {
            EXPECT_TRUE(settings->SetBoolAttr(FourCC(1154u), true));
            EXPECT_TRUE(settings->SetRealAttr(FourCC(201u), 0.02));
            EXPECT_TRUE(settings->SetLongAttr(FourCC(1327u), 20));
        }
        auto* ball = new TSphereBody();
        // The id is fixed because AddMeter names this body in its formula, Body[100001].
        ball->SetId(100001);
        world->AddChild(ball);
        EXPECT_TRUE(ball->SetBoolAttr(FourCC(1018u), true));
        ball->SetMass(TFormulaField(1.0));
        ball->SetRadius(0.05);
        // This gives the document a path without saving it, so the test folder stays empty. The
        // name proposed for the video is derived from this path.
        doc.SetPathName(folder_.File("falling.pd3"), false);
        EXPECT_TRUE(history->RunTo(19, false));
        view = std::make_unique<FakeCaptureView>(world, history);
        ui::SetFilePicker(&picker);
        // The strip's texts and bar after each frame.
        idleHook = loop.AddIdleHook([this](int) {
            // The hook also runs when no export is under way; then there is no strip to read.
            if (CExportProgressDlg* strip = exporter->GetProgressDialog()) {
                EXPECT_EQ(strip->GetTemplate().id, TVideoExporter::kStripTemplate);
                const std::string text = strip->GetControl(CExportProgressDlg::kFrameText).GetText();
                // Idle passes can outnumber frames, so a text is stored only when it differs from
                // the last one. The bar's positions below are treated alike.
                if (texts.empty() || texts.back() != text) texts.push_back(text);
                const int position = strip->GetControl(CExportProgressDlg::kProgressBar).GetPosition();
                if (positions.empty() || positions.back() != position) positions.push_back(position);
                // Clicks the strip's button 1 once the given number of frames is out. The initial
                // stopAfter of 0 turns this off.
                if (stopAfter > 0 && exporter->GetExportedFrameCount() == stopAfter) strip->GetModel().UserClick(1);
            }
            return false;
        });
    }
    ~VideoExportTest() override {
        // The hook captures this fixture and the picker is a member of it, so both are unhooked
        // before the members go.
        loop.RemoveIdleHook(idleHook);
        ui::SetFilePicker(nullptr);
        TVideoExporter::Compression() = VideoCompressionState{};
    }

    // The picker answers with the path after the script set the panel.
    void Answer(const std::string& path, std::function<void(ui::Dialog&)> set = nullptr) {
        // The path and the script are captured by value, because the picker calls this during the
        // export, when Answer has long returned.
        picker.Answer([path, set](const ui::FileRequest& request) -> std::optional<std::string> {
            if (set && request.panel) set(*request.panel);
            return path;
        });
    }
    // Adds a meter that plots the height of the fixture's ball over time: column 0 holds the time,
    // column 1 the z position.
    TMeter* AddMeter(const std::string& name) {
        auto* meter = new TMeter();
        meter->SetId(world->NewObjectId());
        world->AddChild(meter);
        meter->SetName(name);
        TFormulaField t, z;
        t.SetFormula("time");
        z.SetFormula("Body[100001].p.z");
        meter->SetColumnFormula(0, t);
        meter->SetColumnFormula(1, z);
        return meter;
    }

    // The order of these members matters. The engine table and its scope come before the document,
    // so the engine is in place when the document is built and still there when it is destroyed,
    // as members go in reverse order. The view stands after the document whose world and history
    // it points to.
    EngineApi api_ = LinkedEngineApi();
    ScopedEngineApi scope_{&api_};
    C3DDoc doc;
    TWorld* world = nullptr;
    KHistory* history = nullptr;
    TVideoExporter* exporter = nullptr;
    std::unique_ptr<FakeCaptureView> view;
    ui::HeadlessLoop loop;
    int idleHook = 0;
    long stopAfter = 0;
    std::vector<std::string> texts;
    std::vector<int> positions;
    ui::ScriptedFilePicker picker;
    // Trouble with a scripted dialog is reported as a failure of the running test, without
    // stopping it.
    ui::DialogDriver dialogs{[](const std::string& why) { ADD_FAILURE() << why; }};
    RecordingMainWindow window;
    ScopedMainWindow windowScope{window};
};

// The plain case from end to end: picker, strip, file contents, notices, and the state left
// behind.
TEST_F(VideoExportTest, WritesEveryFrameOfTheViewUncompressedAndPutsTheShownFrameBack) {
    ASSERT_NE(exporter, nullptr);
    // Frame 7 is neither the first nor the last, so the check after the export can tell a restored
    // position from one where the export happened to stop.
    history->GoToFrame(7);
    TagRecorder notices(history);
    const std::string target = folder_.File("falling.avi");
    Answer(target, [](ui::Dialog& panel) {
        // No meter yet: the list is empty and off; Options is on.
        EXPECT_FALSE(panel.GetControl(CAviOptionsDialog::kMeterList).IsEnabled());
        EXPECT_TRUE(panel.GetControl(CAviOptionsDialog::kOptions).IsEnabled());
    });
    // The fake has two base classes, and the cast picks the one that is passed on. The export runs
    // inside this call: the lines after it already read the finished file.
    exporter->AttachView(static_cast<DocumentView*>(view.get()));

    ASSERT_EQ(picker.requests.size(), 1u);
    EXPECT_EQ(picker.requests[0].title, "Export Video");
    EXPECT_EQ(picker.requests[0].defaultExtension, ".avi");
    // The document's path, falling.pd3, without its extension.
    EXPECT_EQ(picker.requests[0].initialName, folder_.File("falling"));

    const video_probe::StreamReport report = video_probe::Probe(target);
    EXPECT_EQ(report.codecName, "rawvideo");
    EXPECT_EQ(report.width, 80);
    EXPECT_EQ(report.height, 64);
    EXPECT_EQ(report.frameRate, "15/1");
    EXPECT_EQ(report.frameCount, 20);
    const std::vector<video_probe::Picture> pictures = video_probe::Decode(target);
    ASSERT_EQ(pictures.size(), 20u);
    // Uncompressed video loses nothing, so the colours must match exactly. A frame left out,
    // repeated or swapped would show up here with its number.
    for (long f = 0; f < 20; ++f) EXPECT_EQ(pictures[static_cast<size_t>(f)].At(5, 5), ColorOfFrame(f)) << f;

    EXPECT_EQ(notices.tags, (std::vector<std::string>{"sTRT", "sTOP"}));
    EXPECT_EQ(history->GetCurrentFrame(), 7);
    EXPECT_TRUE(window.enabled);
    EXPECT_EQ(window.placed, (std::vector<uint32_t>{TVideoExporter::kStripTemplate}));
    EXPECT_TRUE(Messages().empty());
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts.front(), "1 of 20 frames");
    EXPECT_EQ(texts.back(), "20 of 20 frames");
    ASSERT_GE(positions.size(), 2u);
    // The bar counts from 0 and the text from 1, so the twentieth frame is position 19 beside "20
    // of 20 frames".
    EXPECT_EQ(positions.back(), 19);
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
}

TEST_F(VideoExportTest, FramesGoToTheirPlaceFromTheFirstFrameAndTheSizeIsTakenOnce) {
    history->SetSkipCount(3);
    const std::string target = folder_.File("range.avi");
    // Frames 2, 5, 8 at positions 0, 3, 6.
    Answer(target, [](ui::Dialog& panel) {
        panel.GetModel().UserSetText(CExportFileDialog::kFirstFrame, "2");
        panel.GetModel().UserSetText(CExportFileDialog::kLastFrame, "8");
    });
    // The window changes size during the export: the frames keep the first.
    const int resize = loop.AddIdleHook([this](int) {
        // Runs on each idle pass, so from the first pass on the view reports a size other than the
        // one the export began with.
        view->size = {200, 100};
        return false;
    });
    exporter->AttachView(static_cast<DocumentView*>(view.get()));
    loop.RemoveIdleHook(resize);
    const video_probe::StreamReport report = video_probe::Probe(target);
    // The length covers the whole range, 8 - 2 + 1 = 7 places, though just three of them hold a
    // picture. The gaps keep each picture at its own time.
    EXPECT_EQ(report.frameCount, 7);
    EXPECT_EQ(report.packetPts, (std::vector<int64_t>{0, 3, 6}));
    const std::vector<video_probe::Picture> pictures = video_probe::Decode(target);
    ASSERT_EQ(pictures.size(), 3u);
    EXPECT_EQ(pictures[1].At(0, 0), ColorOfFrame(5));
    EXPECT_EQ(pictures[2].width, 80);
    // Looks at what was asked of the view, not merely at what reached the file: a picture captured
    // at 200 x 100 and then scaled down would fail here.
    for (const CanvasSize& size : view->sizes) EXPECT_EQ(size, (CanvasSize{80, 64}));
}

TEST_F(VideoExportTest, StopKeepsAValidShorterVideoInPlaceOfTheOldFile) {
    const std::string target = folder_.File("stopped.avi");
    // The old text is no video, so a successful probe below shows that the file was replaced.
    doc_test::WriteFileText(target, "old video\n");
    history->GoToFrame(3);
    TagRecorder notices(history);
    stopAfter = 5;
    Answer(target);
    exporter->AttachView(static_cast<DocumentView*>(view.get()));
    EXPECT_EQ(video_probe::Probe(target).frameCount, 5);
    const std::vector<video_probe::Picture> pictures = video_probe::Decode(target);
    ASSERT_EQ(pictures.size(), 5u);
    // Five frames are 0 to 4, so the last picture kept has the colour of frame 4.
    EXPECT_EQ(pictures[4].At(1, 1), ColorOfFrame(4));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages()[0].find(target), std::string::npos) << Messages()[0];
    // The space before the 5 keeps a count such as 15 from matching.
    EXPECT_NE(Messages()[0].find(" 5 frames"), std::string::npos) << Messages()[0];
    EXPECT_EQ(notices.tags.back(), "sTOP");
    EXPECT_EQ(history->GetCurrentFrame(), 3);
}

TEST_F(VideoExportTest, AFailedCaptureOrQuittingLeavesTheOldFileAsItWas) {
    const std::string target = folder_.File("kept.avi");
    const doc_test::Bytes old = {'o', 'l', 'd'};
    // Checks the old bytes and also that the folder has a single entry, since a part-written file
    // under another name would leave the target itself intact.
    auto onlyTheTargetIsThere = [&] {
        EXPECT_EQ(doc_test::ReadFileBytes(target), old);
        EXPECT_EQ(std::distance(fs::directory_iterator(folder_.Path()), fs::directory_iterator()), 1)
            << "a temporary file was left behind";
    };

    doc_test::WriteFileBytes(target, old);
    // Frames 0 to 7 are captured before the failure, so the export breaks off when it is well
    // under way and not at its start.
    view->failAt = 8;
    Answer(target);
    exporter->AttachView(static_cast<DocumentView*>(view.get()));
    onlyTheTargetIsThere();
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages()[0].find(target), std::string::npos) << Messages()[0];
    EXPECT_TRUE(window.enabled);

    // A missing target stays missing.
    fs::remove(target);
    // failAt is still 8, so this export fails as well, now with no earlier file to keep.
    Answer(target);
    exporter->AttachView(static_cast<DocumentView*>(view.get()));
    EXPECT_FALSE(fs::exists(target));

    doc_test::WriteFileBytes(target, old);
    view->failAt = -1;
    ui::MessageTarget quitter([this](const ui::Message&) { loop.Quit(); });
    // Posted ahead of the export because AttachView doesn't return until it is over. The message
    // waits in the queue and makes the loop quit while the export is running.
    loop.Post(quitter.GetId(), ui::kUserMessage);
    Answer(target);
    exporter->AttachView(static_cast<DocumentView*>(view.get()));
    onlyTheTargetIsThere();
}

TEST_F(VideoExportTest, CancelMissingFoldersAndViewsWithoutAPictureStartNothing) {
    // Lives through all three cases below, so the last check covers each of them: none may send a
    // start notice.
    TagRecorder notices(history);
    // Cancel: nothing written, nothing said.
    picker.Answer([](const ui::FileRequest&) -> std::optional<std::string> { return std::nullopt; });
    exporter->AttachView(static_cast<DocumentView*>(view.get()));
    EXPECT_TRUE(fs::is_empty(folder_.Path()));
    EXPECT_TRUE(Messages().empty());

    // A folder that does not exist: a message naming the file.
    const std::string missing = folder_.File("no-such-folder/out.avi");
    Answer(missing);
    exporter->AttachView(static_cast<DocumentView*>(view.get()));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages()[0].find(missing), std::string::npos) << Messages()[0];
    EXPECT_FALSE(fs::exists(folder_.File("no-such-folder")));

    // A view that cannot give its picture does not even ask for a file.
    doc_test::FakeView plain(nullptr, true);
    exporter->AttachView(static_cast<DocumentView*>(&plain));
    // The two requests are those of the cancelled export and of the missing folder; the plain view
    // added none.
    EXPECT_EQ(picker.requests.size(), 2u);
    EXPECT_TRUE(notices.tags.empty());
}

TEST_F(VideoExportTest, AViewSmallerThan64PixelsAcrossOrDownIsRefusedWithItsSize) {
    TagRecorder notices(history);
    // One case is too narrow, one is a single pixel too low, and one has no area at all. Either
    // side alone is enough for a refusal.
    const struct {
        CanvasSize size;
        const char* message;
    } cases[] = {
        {{28, 668}, "The view is only 28 x 668 pixels, too small for a video (at least 64 x 64).  "
                    "Enlarge the window and export again."},
        {{64, 63}, "The view is only 64 x 63 pixels, too small for a video (at least 64 x 64).  "
                   "Enlarge the window and export again."},
        {{0, 0}, "The view is only 0 x 0 pixels, too small for a video (at least 64 x 64).  "
                 "Enlarge the window and export again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        sink_.messages.clear();
        view->size = c.size;
        exporter->AttachView(static_cast<DocumentView*>(view.get()));
        // Comparing the whole list also proves that there was exactly one message, which is why
        // the sink is cleared in each round.
        EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
        // Refused before the file is asked for: nothing runs, nothing is written.
        EXPECT_TRUE(picker.requests.empty());
        EXPECT_TRUE(notices.tags.empty());
        EXPECT_TRUE(fs::is_empty(folder_.Path()));
    }

    // The smallest view taken is 64 x 64.
    sink_.messages.clear();
    // The limit itself is allowed: 64 passes where 63 was refused above.
    view->size = {64, 64};
    Answer(folder_.File("small.avi"));
    exporter->AttachView(static_cast<DocumentView*>(view.get()));
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(video_probe::Probe(folder_.File("small.avi")).width, 64);
}

TEST_F(VideoExportTest, TheChosenCodecServesEveryDocumentOfTheRunUntilUncompressedIsChosen) {
    // Options never confirmed: uncompressed, whatever was remembered.
    TVideoExporter::Compression().rememberedHandler = "mjpg";
    const std::string first = folder_.File("first.avi");
    Answer(first);
    exporter->AttachView(static_cast<DocumentView*>(view.get()));
    EXPECT_EQ(video_probe::Probe(first).codecName, "rawvideo");

    // "Options...": the chooser opens on Microsoft Video 1, and OK keeps it.
    dialogs.AddScript(CVideoCompressionDialog::kTemplate, [](ui::Dialog& chooser) {
        const ui::Control& list = chooser.GetControl(CVideoCompressionDialog::kCompressor);
        // Entry 0 is the uncompressed choice, so a selection above 0 means a real codec. It also
        // rules out a negative index before the cast in the next line.
        ASSERT_GT(list.GetSelection(), 0);
        EXPECT_NE(list.GetItems()[static_cast<size_t>(list.GetSelection())].find("msvideo1"), std::string::npos);
        EXPECT_EQ(list.GetItems()[0], UncompressedVideoDescription());
        // The slider's 80 is kept as 8000, a hundred times as much; the settings are compared
        // further down.
        chooser.GetModel().UserScroll(CVideoCompressionDialog::kQuality, 80);
        chooser.GetModel().UserClick(CVideoCompressionDialog::kKeyFrameCheck);
        chooser.GetModel().UserSetText(CVideoCompressionDialog::kKeyFrameRate, "5");
        chooser.GetModel().UserPressEnter();
    });
    const std::string second = folder_.File("second.avi");
    // The chooser opens from inside the file panel, so its script had to be queued before this
    // export began.
    Answer(second, [](ui::Dialog& panel) { panel.GetModel().UserClick(CAviOptionsDialog::kOptions); });
    exporter->AttachView(static_cast<DocumentView*>(view.get()));
    EXPECT_EQ(video_probe::Probe(second).codecName, "msvideo1");
    EXPECT_TRUE(TVideoExporter::Compression().compressorChosen);

    // Another document of the same run uses it too, at a size the codec
    // must pad (Video 1 takes multiples of 4).
    C3DDoc other;
    auto* otherExporter = dynamic_cast<TVideoExporter*>(other.GetWorld().FindObjectByTag(FourCC(".AVI")));
    auto* otherHistory = dynamic_cast<KHistory*>(other.GetWorld().FindObjectByTag(FourCC("Hist")));
    ASSERT_NE(otherExporter, nullptr);
    // Frames 0 to 2, hence the three frames expected in this video.
    ASSERT_TRUE(otherHistory->RunTo(2, false));
    FakeCaptureView otherView(&other.GetWorld(), otherHistory);
    // Neither side is a multiple of 4; the next ones up are 84 and 68. The added columns and rows
    // lie to the right and below.
    otherView.size = {81, 65};
    const std::string third = folder_.File("third.avi");
    Answer(third);
    otherExporter->AttachView(static_cast<DocumentView*>(&otherView));
    const video_probe::StreamReport report = video_probe::Probe(third);
    EXPECT_EQ(report.codecName, "msvideo1");
    EXPECT_EQ(report.frameCount, 3);
    // With what was chosen for it, not only its name.
    const VideoCompressionSettings kept = TVideoExporter::Compression().settings;
    EXPECT_EQ(kept.handler, "msvideo1");
    EXPECT_EQ(kept.quality, 8000);
    EXPECT_EQ(kept.keyFrameRate, 5);
    // The script never touched the data rate, so it is still 0.
    EXPECT_EQ(kept.dataRate, 0);
    const std::vector<video_probe::Picture> pictures = video_probe::Decode(third);
    ASSERT_EQ(pictures.size(), 3u);
    // Video 1 keeps 5 bits a channel; the padding has the view's background.
    EXPECT_LE(video_probe::ChannelDistance(pictures[2].At(30, 20), ColorOfFrame(2)), 8);
    // The last column belongs to the padding. It must be near the blue background and not near
    // frame 2's (20, 230, 100).
    EXPECT_LE(video_probe::ChannelDistance(pictures[2].At(pictures[2].width - 1, 2), kBackground), 8);

    // Choosing uncompressed exports uncompressed again.
    dialogs.AddScript(CVideoCompressionDialog::kTemplate, [](ui::Dialog& chooser) {
        chooser.GetModel().UserSelect(CVideoCompressionDialog::kCompressor, 0);
        chooser.GetModel().UserPressEnter();
    });
    const std::string fourth = folder_.File("fourth.avi");
    Answer(fourth, [](ui::Dialog& panel) { panel.GetModel().UserClick(CAviOptionsDialog::kOptions); });
    exporter->AttachView(static_cast<DocumentView*>(view.get()));
    EXPECT_EQ(video_probe::Probe(fourth).codecName, "rawvideo");
    EXPECT_TRUE(dialogs.failures.empty());
}

TEST_F(VideoExportTest, TheIncludedMeterIsSavedPreselectedAndForgottenWhenDeleted) {
    TMeter* first = AddMeter("Height");
    TMeter* second = AddMeter("Speed");
    ASSERT_TRUE(history->RunTo(19, false));
    const std::string target = folder_.File("meter.avi");
    Answer(target, [](ui::Dialog& panel) {
        const ui::Control& list = panel.GetControl(CAviOptionsDialog::kMeterList);
        // "None" takes entry 0, so the meters follow from 1 on and "Speed" is entry 2.
        EXPECT_EQ(list.GetItems(), (std::vector<std::string>{"None", "Height", "Speed"}));
        EXPECT_EQ(list.GetSelection(), 0);
        panel.GetModel().UserSelect(CAviOptionsDialog::kMeterList, 2);
    });
    // Large enough to leave frame pixels that the meter doesn't cover, such as (630, 470) below.
    view->size = {640, 480};
    exporter->AttachView(static_cast<DocumentView*>(view.get()));
    EXPECT_EQ(exporter->GetIncludedMeter(), second);
    (void)first;
    // The meter's white background over the top-left corner of each frame,
    // the frame alone far from it.
    const std::vector<video_probe::Picture> pictures = video_probe::Decode(target);
    ASSERT_EQ(pictures.size(), 20u);
    const ColorRef frame0 = ColorOfFrame(0);
    // The mean of the frame and white, channel by channel and rounded down: frame 0's (0, 250,
    // 100) becomes (127, 252, 177).
    const ColorRef half = MakeColorRef(((frame0 & 0xFF) + 255) / 2, (((frame0 >> 8) & 0xFF) + 255) / 2,
                                       (((frame0 >> 16) & 0xFF) + 255) / 2);
    EXPECT_EQ(pictures[0].At(1, 1), half);
    EXPECT_EQ(pictures[0].At(630, 470), frame0);

    C3DDoc reopened;
    {
        MemoryBlock block;
        TMemoryStream saved(block);
        doc.Serialize(saved, C3DDoc::ArchiveDirection::Store);
        // The loading stream takes over the handle it is given, so the saved bytes are copied into
        // one of their own, cut to the length actually written.
        MemoryHandle copy = NewMemoryHandle(saved.GetLength());
        std::memcpy(copy->Data(), block.Data(), static_cast<size_t>(saved.GetLength()));
        TMemoryStream input(std::move(copy));
        reopened.Serialize(input, C3DDoc::ArchiveDirection::Load);
    }
    auto* copy = dynamic_cast<TVideoExporter*>(reopened.GetWorld().FindObjectByTag(FourCC(".AVI")));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->GetIncludedMeter(), nullptr);
    EXPECT_EQ(copy->GetIncludedMeter()->GetName(), "Speed");
    // The meter found must be the reopened document's own, so it is matched by name and id and not
    // by its address.
    EXPECT_EQ(copy->GetIncludedMeter()->GetId(), second->GetId());

    // The next export's dialog opens on it.
    Answer(folder_.File("again.avi"), [](ui::Dialog& panel) {
        EXPECT_EQ(panel.GetControl(CAviOptionsDialog::kMeterList).GetSelection(), 2);
    });
    exporter->AttachView(static_cast<DocumentView*>(view.get()));
    EXPECT_EQ(exporter->GetIncludedMeter(), second);

    // The exporter must drop its reference along with the meter, or it would point at an object
    // that is gone. The pointer second isn't used after this.
    second->Destroy();
    EXPECT_EQ(exporter->GetIncludedMeter(), nullptr);
}

// --- The meter over the frames

class MeterOverlayTest : public VideoExportTest {
protected:
    CMeterView& ViewOf(TMeter* meter) {
        auto* meterView = dynamic_cast<CMeterView*>(meter->GetView());
        EXPECT_NE(meterView, nullptr);
        return *meterView;
    }
};

TEST_F(MeterOverlayTest, TheMetersBackgroundShowsTheFrameAtHalfStrengthAndTheRestCoversIt) {
    TMeter* meter = AddMeter("Height");
    MeterOverlay overlay(ViewOf(meter), "Height", MakeColorRef(255, 255, 255), {640, 480});
    overlay.Draw();
    Dib24 frame(640, 480);
    frame.Fill(MakeColorRef(0, 0, 200));  // blue, green, red = 200, 0, 0
    overlay.BlendOnto(frame);
    const CanvasRect r = overlay.GetRect();
    ASSERT_FALSE(r.IsEmpty());
    int averaged = 0, covered = 0;
    for (int y = 0; y < r.bottom; ++y) {
        for (int x = 0; x < r.right; ++x) {
            // A pixel of the overlay that equals the background is mixed with the frame; any other
            // replaces it. For the background that gives (0 + 255) / 2 = 127 for red and green,
            // and (200 + 255) / 2 = 227 for blue.
            const ColorRef over = overlay.GetImage().PixelAt(x, y);
            const ColorRef result = frame.PixelAt(x, y);
            if (over == MakeColorRef(255, 255, 255)) {
                ASSERT_EQ(result, MakeColorRef(127, 127, 227)) << x << "," << y;
                ++averaged;
            } else {
                ASSERT_EQ(result, over) << x << "," << y;
                ++covered;
            }
        }
    }
    // Without these two counts the loop would also pass if the overlay were all background or had
    // none.
    EXPECT_GT(averaged, 0);
    EXPECT_GT(covered, 0);  // the name and the axes
    // Outside the rectangle the frame is untouched.
    EXPECT_EQ(frame.PixelAt(r.right, 0), MakeColorRef(0, 0, 200));
    EXPECT_EQ(frame.PixelAt(0, r.bottom), MakeColorRef(0, 0, 200));
    // The name is black on white, from (2, 2).
    bool black = false;
    // Looks for a single black pixel near the corner and stops at the first, so the test doesn't
    // depend on the exact shapes of the letters.
    for (int y = 2; y < 16 && !black; ++y)
        for (int x = 2; x < 40 && !black; ++x) black = overlay.GetImage().PixelAt(x, y) == MakeColorRef(0, 0, 0);
    EXPECT_TRUE(black);
}

TEST_F(MeterOverlayTest, TheCaptionColourFollowsTheBackgroundAndTheRectangleIsCutToTheFrame) {
    struct Row {
        ColorRef background;
        ColorRef caption;
    };
    // The rows fit a limit on the sum of the three channels: 255 + 128 + 0 = 383 still gets a
    // white caption, while 255 + 129 + 0 = 384 gets a black one, as does 3 x 128 = 384.
    for (const Row& row : {Row{MakeColorRef(100, 100, 100), MakeColorRef(255, 255, 255)},
                           Row{MakeColorRef(128, 128, 128), MakeColorRef(0, 0, 0)},
                           Row{MakeColorRef(255, 128, 0), MakeColorRef(255, 255, 255)},
                           Row{MakeColorRef(255, 129, 0), MakeColorRef(0, 0, 0)},
                           Row{MakeColorRef(255, 0, 0), MakeColorRef(255, 255, 255)}})
        EXPECT_EQ(MeterOverlay::CaptionColorFor(row.background), row.caption);

    TMeter* meter = AddMeter("Height");
    CMeterView& meterView = ViewOf(meter);
    // The meter window's plot area without labels, plus the name's line.
    const CanvasRect plot = meterView.GetPlotRect(true);
    MeterOverlay large(meterView, "Height", MakeColorRef(100, 100, 100), {1000, 1000});
    EXPECT_EQ(large.GetRect().left, 0);
    EXPECT_EQ(large.GetRect().top, 0);
    // A frame of 1000 x 1000 cuts nothing off, so the full width of the plot remains.
    EXPECT_EQ(large.GetRect().right, plot.Width());
    EXPECT_GT(large.GetRect().bottom, plot.Height() + 4);
    EXPECT_EQ(large.GetTextColor(), MakeColorRef(255, 255, 255));

    MeterOverlay cut(meterView, "Height", MakeColorRef(255, 255, 255), {50, 40});
    // Here the frame is smaller than the meter, and the rectangle ends at the frame's edges.
    EXPECT_EQ(cut.GetRect(), (CanvasRect{0, 0, 50, 40}));
    cut.Draw();
    Dib24 small(50, 40);
    cut.BlendOnto(small);  // no pixel outside the frame is touched
    EXPECT_EQ(cut.GetImage().Width(), 50);
    // The graph is drawn with the window's own layout left as it was.
    EXPECT_EQ(meterView.GetPlotRect(true), plot);
}

}  // namespace

}  // namespace
}  // namespace video_export_test_cpp
