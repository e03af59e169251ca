// "Export Video..." from a shown 3D view: a red box falling in front of the
// view's background, run in our engine, exported frame by frame and read back
// from the AVI file. The frames have the view's size, the box sits at its
// computed place in the first and last frames, and covering the window with
// a larger size meanwhile changes nothing.

#include <gtest/gtest.h>

#include <QTest>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/CoordinateFrame.h"
#include "core/EngineApi.h"
#include "core/linked/LinkedEngine.h"
#include "document/export/TVideoExporter.h"
#include "document/run/KHistory.h"
#include "document/run/TEngineSettings.h"
#include "model/TGravity.h"
#include "model/TMassBody.h"
#include "platform/CommandTarget.h"
#include "platform/Dib24.h"
#include "platform/FilePicker.h"
#include "support/scene_view.h"
#include "support/video_probe.h"

namespace video_export_test_cpp {
namespace {

namespace {

namespace fs = std::filesystem;

constexpr int kW = SceneView::kWidth;
constexpr int kH = SceneView::kHeight;
constexpr double kDepthAngle = 0.6981317007977318;
constexpr double kFrameTime = 0.02;
const ColorRGB kBackground(0.2, 0.4, 0.8);
const ColorRef kBackgroundRef = MakeColorRef(51, 102, 204);

bool IsRedDominant(ColorRef c) {
    const int r = static_cast<int>(c & 0xFF), g = static_cast<int>((c >> 8) & 0xFF),
              b = static_cast<int>((c >> 16) & 0xFF);
    return r > 180 && g < 80 && b < 80;
}

// Where the box's centre shows at a frame: let go at the origin, falling
// along -y.
ClientPoint BoxCentreAt(long frame) {
    const double t = static_cast<double>(frame) * kFrameTime;
    const double origin[3] = {0.0, 0.0, 5.0};
    return ProjectPerspective(CoordinateFrame(origin), kDepthAngle,
                              Vector3(0.0, -0.5 * TGravity::kStandardGravity * t * t, 0.0));
}

// Calls back with each frame the history shows.
class FrameWatcher : public Observable {
public:
    FrameWatcher(KHistory* history, std::function<void(long)> shown) : history_(history), shown_(std::move(shown)) {
        history_->AddObserver(this, true);
    }
    ~FrameWatcher() override { history_->RemoveObserver(this, true); }
    void Notify(const FourCC& tag, const ChangeNotice&, Observable*) override {
        if (tag == FourCC("dFRM")) shown_(history_->GetCurrentFrame());
    }

private:
    KHistory* history_;
    std::function<void(long)> shown_;
};

class ViewVideoExportTest : public ::testing::Test {
protected:
    ViewVideoExportTest() {
        TVideoExporter::Compression() = VideoCompressionState{};
        scene.View().SetBackgroundColor(kBackground);
        TWorld& world = scene.World();
        auto* gravity = dynamic_cast<TGravity*>(world.GetObjectByTag(FourCC("Grav")));
        EXPECT_NE(gravity, nullptr);
        if (gravity) {
            gravity->SetGravityType(TGravity::kUniform);
            gravity->SetGravityVector(0.0, -TGravity::kStandardGravity, 0.0);
        }
        auto* settings = dynamic_cast<TEngineSettings*>(world.GetObjectByTag(FourCC("KEng")));
        EXPECT_NE(settings, nullptr);
        if (settings) {
            EXPECT_TRUE(settings->SetBoolAttr(FourCC(1154u), true));
            EXPECT_TRUE(settings->SetRealAttr(FourCC(201u), kFrameTime));
            EXPECT_TRUE(settings->SetLongAttr(FourCC(1327u), 20));
        }
        history = dynamic_cast<KHistory*>(world.GetObjectByTag(FourCC("Hist")));
        folder = fs::temp_directory_path() / ("pd3-view-video-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        ui::SetFilePicker(&picker);
    }
    ~ViewVideoExportTest() override {
        ui::SetFilePicker(nullptr);
        fs::remove_all(folder);
        TVideoExporter::Compression() = VideoCompressionState{};
    }

    bool CommandEnabled() {
        ui::CmdUI state(32896);
        scene.View().OnCmdMsg(32896, ui::kUpdateCode, &state);
        return state.enabled.value_or(true);
    }

    EngineApi api_ = LinkedEngineApi();
    SceneView scene{&api_};
    KHistory* history = nullptr;
    fs::path folder;
    ui::ScriptedFilePicker picker;
    bool resized = false;
};

TEST_F(ViewVideoExportTest, TheFallingBoxIsInEveryFrameAtItsPlaceAndTheWindowSizeStaysOut) {
    ASSERT_NE(history, nullptr);
    EXPECT_FALSE(CommandEnabled());  // nothing computed yet
    ASSERT_TRUE(history->RunTo(19, false));
    EXPECT_TRUE(CommandEnabled());
    const std::string target = (folder / "falling.avi").string();
    picker.Answer(target);
    // Halfway through, the window is made larger: the video keeps the size
    // the export started with.
    FrameWatcher watcher(history, [&](long frame) {
        if (frame != 10 || resized) return;
        resized = true;
        scene.Widget().resize(kW + 100, kH + 60);
        QTest::qWait(20);
    });
    scene.View().OnCmdMsg(32896, ui::kCommandCode, nullptr);
    EXPECT_TRUE(resized);
    EXPECT_TRUE(scene.messages.messages.empty());

    const video_probe::StreamReport report = video_probe::Probe(target);
    EXPECT_EQ(report.codecName, "rawvideo");
    EXPECT_EQ(report.width, kW);
    EXPECT_EQ(report.height, kH);
    EXPECT_EQ(report.frameCount, 20);
    const std::vector<video_probe::Picture> pictures = video_probe::Decode(target);
    ASSERT_EQ(pictures.size(), 20u);

    const ClientPoint first = BoxCentreAt(0), last = BoxCentreAt(19);
    ASSERT_GT(last.y - first.y, 20.0);  // the box fell by more than 20 pixels
    for (auto [index, centre] : {std::pair{0, first}, std::pair{19, last}}) {
        const video_probe::Picture& p = pictures[static_cast<size_t>(index)];
        EXPECT_TRUE(IsRedDominant(p.At(static_cast<int>(centre.x), static_cast<int>(centre.y))))
            << "frame " << index << " at " << centre.x << "," << centre.y;
        EXPECT_EQ(p.At(2, 2), kBackgroundRef) << "frame " << index;
        EXPECT_EQ(p.At(kW - 3, kH - 3), kBackgroundRef) << "frame " << index;
    }
    // A point near the top of the box at the start lies above it at the end.
    const double origin[3] = {0.0, 0.0, 5.0};
    const ClientPoint high = ProjectPerspective(CoordinateFrame(origin), kDepthAngle, Vector3(0.0, 0.4, 0.0));
    EXPECT_TRUE(IsRedDominant(pictures[0].At(static_cast<int>(high.x), static_cast<int>(high.y))));
    EXPECT_EQ(pictures[19].At(static_cast<int>(high.x), static_cast<int>(high.y)), kBackgroundRef);
}

}  // namespace

}  // namespace
}  // namespace video_export_test_cpp
