// The body sketching tools in a view: a box drawn by dragging or by
// clicking, then given its height; a sphere and a cylinder; an extruded
// polygon clicked corner by corner, closed and extruded, or abandoned; a
// press off the drawing plane that leaves the world and its run alone; and
// the sketching cursor while hovering.
//
// The view looks straight down at the grid, orthographic, 100 pixels per
// unit: client pixel (x, y) lies over the plane point ((x - 200) / 100,
// (150 - y) / 100). The grid spacing is 0.1 with snapping on.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/CoordinateFrame.h"
#include "core/TBoundingBox.h"
#include "document/CUndoRedoHandler.h"
#include "document/StatusPaneProvider.h"
#include "document/TActionMgr.h"
#include "document/run/KHistory.h"
#include "interaction/ExtrudedPolygonTool.h"
#include "interaction/TBodySketchTool.h"
#include "interaction/TSpaceMgr.h"
#include "model/DocumentServices.h"
#include "model/T3DObject.h"
#include "model/TBoxBody.h"
#include "model/TCylinderBody.h"
#include "model/TPolygonBody.h"
#include "model/TSphereBody.h"
#include "model/TWorld.h"
#include "platform/CommandTarget.h"
#include "render/camera/TCameraBase.h"
#include "render/camera/TGrid.h"
#include "support/tool_harness.h"

namespace body_sketch_tool_test_cpp {
namespace {

using namespace tool_test;

constexpr int kEscape = 27;
constexpr double kQuarterTurn = 1.5707963267948966;

CoordinateFrame FrameAt(double x, double y, double z, const Orientation& rotation = Orientation()) {
    const double origin[3] = {x, y, z};
    return CoordinateFrame(rotation, origin);
}

::testing::AssertionResult Near(const Vector3& actual, const Vector3& expected) {
    if ((actual - expected).Length() < 1e-9) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") instead of ("
                                         << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

Vector3 Extents(TMassBody* body) {
    double e[3];
    body->GetBoundingBoxExtents(e);
    return Vector3(e);
}

// Records the "Siz3" notices of one object.
class SizeNotices : public Observable {
public:
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable*) override {
        if (tag != FourCC("Siz3")) return;
        const auto* size = dynamic_cast<const SizeChangeNotice*>(&notice);
        afterBoxes.push_back(size ? size->GetAfter() : TBoundingBox());
    }
    std::vector<TBoundingBox> afterBoxes;
};

class BodySketchToolTest : public ToolFixture {
protected:
    BodySketchToolTest() {
        UseTopOrthographic();
        camera->SetIsoZoom(3.0);
        space = dynamic_cast<TSpaceMgr*>(FindSpaceManager(&World()));
        EXPECT_NE(space, nullptr);
        if (!space) return;
        EXPECT_TRUE(space->SetRealAttr(space_attributes::kGridSpacing, 0.1));
        space->SetSnap(true);
        start = ui::TickCount();
    }

    // The tool chosen once, as a button of the Sketch bar chooses it.
    void Choose(unsigned command) { ASSERT_TRUE(ui::RouteCommand(*view, command)); }
    // The clock at t ms after the test began.
    void At(uint32_t t) { Tick(start + t - ui::TickCount()); }
    TBodySketchTool* Tracking() { return dynamic_cast<TBodySketchTool*>(view->GetTrackingTool()); }

    std::vector<TMassBody*> Bodies() {
        std::vector<TMassBody*> bodies;
        const ObservableList& children = World().GetChildren();
        for (long i = 1; i <= children.GetCount(); ++i)
            if (auto* body = dynamic_cast<TMassBody*>(children[i])) bodies.push_back(body);
        return bodies;
    }
    // The world's one body, which must be the only selection.
    template <class Body>
    Body* OnlyBodySelected() {
        const std::vector<TMassBody*> bodies = Bodies();
        if (bodies.size() != 1) {
            ADD_FAILURE() << bodies.size() << " bodies";
            return nullptr;
        }
        ObservableList& selection = GetSelectionManager(&World())->GetSelection();
        EXPECT_EQ(selection.GetCount(), 1);
        EXPECT_TRUE(bodies[0]->IsSelected());
        auto* body = dynamic_cast<Body*>(bodies[0]);
        EXPECT_NE(body, nullptr);
        return body;
    }
    std::string UndoText() {
        ui::CmdUI undo(CUndoRedoHandler::kUndoCommand);
        ui::UpdateCommandState(*document, undo);
        return undo.text.value_or(std::string());
    }
    std::string LastPaneText() {
        const std::vector<std::string> texts = mainWindow.TextsOf(StatusPaneProvider::kPaneId);
        return texts.empty() ? std::string() : texts.back();
    }
    // A press away from the last one, past the drag delay.
    void ClickAfterDelay(uint32_t& t, int x, int y) {
        At(t += 200);
        Move(x, y);
        Press(x, y);
        Release(x, y);
    }

    TSpaceMgr* space = nullptr;
    uint32_t start = 0;
};

// The box of the drag from (100, 100) to (300, 250), at its default height.
void ExpectTheDraggedBox(TBoxBody* box) {
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(Near(Extents(box), Vector3(2.0, 1.5, 0.2)));
    EXPECT_TRUE(Near(box->GetWorldFrame().GetOrigin(), Vector3(0.0, -0.25, 0.0)));
}

TEST_F(BodySketchToolTest, ADraggedBoxTakesItsHeightAndIsOneUndoStep) {
    const Blocks before = WorldBlocks();
    Choose(TBoxTool::kCommand);
    At(0);
    Press(100, 100);
    ASSERT_NE(Tracking(), nullptr);
    // The body exists, flat, from the press on.
    EXPECT_EQ(Bodies().size(), 1u);
    At(200);
    Move(300, 250);
    EXPECT_EQ(LastPaneText(), "X=2\tY=1.5\tZ=0\t");
    At(400);
    Release(300, 250);
    // A slow release ends the rectangle; the height follows the pointer.
    ASSERT_NE(Tracking(), nullptr);
    EXPECT_TRUE(Tracking()->IsInHeightStage());
    EXPECT_TRUE(!Actions() || Actions()->GetCount() == 0);
    // Seen straight down the plane's normal, no height can be read: the box
    // is done with its default height.
    Move(300, 200);
    EXPECT_EQ(view->GetTrackingTool(), nullptr);
    EXPECT_FALSE(host.captured);
    ExpectTheDraggedBox(OnlyBodySelected<TBoxBody>());
    EXPECT_EQ(C3DOpenGLView::GetToolMode(), 32903u);
    EXPECT_EQ(LastPaneText(), "");

    ASSERT_NE(Actions(), nullptr);
    EXPECT_EQ(Actions()->GetCount(), 1);
    EXPECT_EQ(UndoText(), "Undo Box\tCtrl+Z");
    EXPECT_TRUE(document->IsModified());
    EXPECT_TRUE(MessageTexts().empty());
    const Blocks after = WorldBlocks();
    ASSERT_TRUE(ui::RouteCommand(*document, CUndoRedoHandler::kUndoCommand));
    EXPECT_TRUE(SameWorld(before));
    EXPECT_TRUE(Bodies().empty());
    ASSERT_TRUE(ui::RouteCommand(*document, CUndoRedoHandler::kRedoCommand));
    EXPECT_TRUE(SameWorld(after));
}

TEST_F(BodySketchToolTest, BoxChosenTwiceStaysChosenForTheNextBox) {
    Choose(TBoxTool::kCommand);
    Choose(TBoxTool::kCommand);
    for (int i = 0; i < 2; ++i) {
        At(1000 * i);
        Press(100 + 50 * i, 100);
        At(1000 * i + 200);
        Move(150 + 50 * i, 150);
        At(1000 * i + 400);
        Release(150 + 50 * i, 150);
        Move(150 + 50 * i, 140);
        EXPECT_EQ(view->GetTrackingTool(), nullptr);
        EXPECT_EQ(C3DOpenGLView::GetToolMode(), TBoxTool::kCommand);
    }
    EXPECT_EQ(Bodies().size(), 2u);
    ASSERT_NE(Actions(), nullptr);
    EXPECT_EQ(Actions()->GetCount(), 2);
}

TEST_F(BodySketchToolTest, ClickMoveClickDrawsTheSameBox) {
    const struct {
        const char* name;
        std::function<void()> gesture;
    } rows[] = {
        {"click, move, click, move",
         [this] {
             At(0);
             Press(100, 100);
             At(100);
             Release(100, 100);
             // Nothing drawn yet: the tool waits for the second corner.
             ASSERT_NE(Tracking(), nullptr);
             EXPECT_TRUE(Tracking()->IsInClickMode());
             At(300);
             Move(300, 250);
             Press(300, 250);
             Release(300, 250);
             ASSERT_NE(Tracking(), nullptr);
             EXPECT_TRUE(Tracking()->IsInHeightStage());
             Move(300, 200);
         }},
        {"a quick drag, then a click",
         [this] {
             At(0);
             Press(100, 100);
             At(190);
             Move(300, 250);
             At(250);
             Release(300, 250);
             ASSERT_NE(Tracking(), nullptr);
             EXPECT_FALSE(Tracking()->IsInHeightStage());
             At(600);
             Press(300, 250);
             Release(300, 250);
             Move(300, 200);
         }},
        {"click, move, key, move",
         [this] {
             At(0);
             Click(100, 100);
             At(300);
             Move(300, 250);
             EXPECT_TRUE(Key(kEscape));
             // The key takes effect at the next mouse message.
             ASSERT_NE(Tracking(), nullptr);
             Move(300, 250);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Blocks before = WorldBlocks();
        Choose(TBoxTool::kCommand);
        row.gesture();
        EXPECT_EQ(view->GetTrackingTool(), nullptr);
        ExpectTheDraggedBox(OnlyBodySelected<TBoxBody>());
        ASSERT_NE(Actions(), nullptr);
        EXPECT_EQ(UndoText(), "Undo Box\tCtrl+Z");
        ASSERT_TRUE(ui::RouteCommand(*document, CUndoRedoHandler::kUndoCommand));
        EXPECT_TRUE(SameWorld(before));
        start = ui::TickCount() + 1000;
    }
}

TEST_F(BodySketchToolTest, TheHeightIsReadAboveTheCornerAndSnapped) {
    // Orthographic, turned 45 degrees about x: a height h above a plane
    // point shows h / sqrt(2) units (h x 70.7 pixels) higher up.
    const double angle = kQuarterTurn / 2;
    camera->SetLocalFrame(FrameAt(0, -5 * std::sin(angle), 5 * std::cos(angle), Orientation(angle, 0, 0)));
    camera->SetIsoZoom(3.0);
    Choose(TBoxTool::kCommand);
    At(0);
    Press(150, 120);
    At(200);
    Move(250, 180);
    At(400);
    Release(250, 180);
    TBodySketchTool* tool = Tracking();
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(tool->IsInHeightStage());
    const Vector3 corner = tool->GetCurrentPoint();
    ScreenPoint shown;
    ASSERT_TRUE(view->ProjectToWindow(tool->GetPlaneFrame().TransformPoint(corner), shown));
    // 50 pixels up: 0.5 x sqrt(2) = 0.707, snapped to the grid.
    Move(shown.x, shown.y - 50);
    EXPECT_NEAR(tool->GetCurrentPoint().z, 0.7, 1e-12);
    EXPECT_DOUBLE_EQ(tool->GetCurrentPoint().x, corner.x);
    EXPECT_DOUBLE_EQ(tool->GetCurrentPoint().y, corner.y);
    // A click sets it.
    Press(shown.x, shown.y - 50);
    Release(shown.x, shown.y - 50);
    EXPECT_EQ(view->GetTrackingTool(), nullptr);
    TBoxBody* box = OnlyBodySelected<TBoxBody>();
    ASSERT_NE(box, nullptr);
    EXPECT_NEAR(Extents(box).z, 0.7, 1e-12);
    // The box stands on the plane.
    EXPECT_NEAR(box->GetWorldFrame().GetOrigin().z, 0.35, 1e-12);
}

TEST_F(BodySketchToolTest, ASphereWaitsAfterAClickAndEndsWithASlowRelease) {
    Choose(TSphereTool::kCommand);
    At(0);
    Press(100, 100);
    At(100);
    Release(100, 100);
    ASSERT_NE(Tracking(), nullptr);
    EXPECT_TRUE(Tracking()->IsInClickMode());
    EXPECT_TRUE(!Actions() || Actions()->GetCount() == 0);
    // A click on the spot again cannot finish a sphere without a radius.
    At(400);
    Click(100, 100);
    ASSERT_NE(Tracking(), nullptr);
    // Click, move, click: the second click sets the radius.
    At(600);
    Move(250, 140);
    Press(250, 140);
    EXPECT_EQ(view->GetTrackingTool(), nullptr);
    Release(250, 140);
    TSphereBody* clicked = OnlyBodySelected<TSphereBody>();
    ASSERT_NE(clicked, nullptr);
    EXPECT_DOUBLE_EQ(clicked->GetRadius(), 1.5);
    ASSERT_TRUE(ui::RouteCommand(*document, CUndoRedoHandler::kUndoCommand));
    ASSERT_TRUE(Bodies().empty());

    Choose(TSphereTool::kCommand);
    At(1000);
    Press(100, 100);
    At(1200);
    Move(250, 140);
    EXPECT_EQ(LastPaneText(), "Radius=1.5");
    At(1400);
    Release(250, 140);
    EXPECT_EQ(view->GetTrackingTool(), nullptr);
    TSphereBody* sphere = OnlyBodySelected<TSphereBody>();
    ASSERT_NE(sphere, nullptr);
    EXPECT_DOUBLE_EQ(sphere->GetRadius(), 1.5);
    EXPECT_TRUE(Near(sphere->GetWorldFrame().GetOrigin(), Vector3(-1.0, 0.5, 0.0)));
    EXPECT_EQ(UndoText(), "Undo Sphere\tCtrl+Z");
}

TEST_F(BodySketchToolTest, ACylinderTakesItsRadiusFromTheDragAndADefaultHeight) {
    Choose(32779);
    At(0);
    Press(100, 100);
    At(200);
    Move(250, 100);
    At(400);
    Release(250, 100);
    ASSERT_NE(Tracking(), nullptr);
    Move(250, 120);
    EXPECT_EQ(view->GetTrackingTool(), nullptr);
    TCylinderBody* cylinder = OnlyBodySelected<TCylinderBody>();
    ASSERT_NE(cylinder, nullptr);
    EXPECT_DOUBLE_EQ(cylinder->GetRadius(), 1.5);
    EXPECT_DOUBLE_EQ(cylinder->GetHeight(), space->GetSymbolSize());
    EXPECT_TRUE(Near(cylinder->GetWorldFrame().GetOrigin(), Vector3(-1.0, 0.5, 0.0)));
    EXPECT_EQ(UndoText(), "Undo Cylinder\tCtrl+Z");
}

TEST_F(BodySketchToolTest, APolygonClosedOnItsFirstCornerIsExtrudedAndFinished) {
    Choose(ExtrudedPolygonTool::kCommand);
    At(0);
    Press(100, 100);
    Release(100, 100);
    auto* tool = dynamic_cast<ExtrudedPolygonTool*>(Tracking());
    ASSERT_NE(tool, nullptr);
    TPolygonBody* polygon = tool->GetPolygon();
    ASSERT_NE(polygon, nullptr);
    SizeNotices notices;
    polygon->AddObserver(&notices, true);
    uint32_t t = 0;
    ClickAfterDelay(t, 200, 100);
    ClickAfterDelay(t, 200, 200);
    ClickAfterDelay(t, 100, 200);
    // 3 pixels from the first corner: it closes the outline.
    ClickAfterDelay(t, 103, 97);
    ASSERT_EQ(Tracking(), tool);
    EXPECT_TRUE(polygon->IsOutlineClosed());
    EXPECT_TRUE(tool->IsInHeightStage());
    EXPECT_EQ(polygon->GetVertices().GetCount(), 4);
    EXPECT_TRUE(Key('A'));
    ASSERT_EQ(Tracking(), tool);
    notices.afterBoxes.clear();
    Move(120, 120);
    EXPECT_EQ(view->GetTrackingTool(), nullptr);
    EXPECT_EQ(OnlyBodySelected<TPolygonBody>(), polygon);
    EXPECT_TRUE(Near(polygon->GetDimensions(), Vector3(1.0, 1.0, 0.1)));
    EXPECT_FALSE(polygon->IsDepthSketching());
    // The last size announced is the finished solid's, centred on its
    // origin.
    ASSERT_FALSE(notices.afterBoxes.empty());
    EXPECT_NEAR(notices.afterBoxes.back().Min()[2], -0.05, 1e-12);
    EXPECT_NEAR(notices.afterBoxes.back().Max()[2], 0.05, 1e-12);
    polygon->RemoveObserver(&notices, true);
    EXPECT_EQ(UndoText(), "Undo Extruded Polygon\tCtrl+Z");
    EXPECT_TRUE(MessageTexts().empty());
}

TEST_F(BodySketchToolTest, APolygonThatCannotCloseLeavesNoTrace) {
    const Blocks before = WorldBlocks();
    Choose(ExtrudedPolygonTool::kCommand);
    At(0);
    Click(100, 100);
    uint32_t t = 0;
    ClickAfterDelay(t, 200, 100);
    ASSERT_NE(Tracking(), nullptr);
    // Two corners cannot close: the key finishes the gesture and is left to
    // the view.
    EXPECT_FALSE(Key(kEscape));
    Move(150, 150);
    EXPECT_EQ(view->GetTrackingTool(), nullptr);
    EXPECT_TRUE(SameWorld(before));
    EXPECT_TRUE(Bodies().empty());
    EXPECT_TRUE(!Actions() || Actions()->GetCount() == 0);
    EXPECT_TRUE(MessageTexts().empty());
}

TEST_F(BodySketchToolTest, AFailedCloseKeepsTheCornerThatFollowsThePointer) {
    Choose(ExtrudedPolygonTool::kCommand);
    At(0);
    Click(100, 100);
    uint32_t t = 0;
    ClickAfterDelay(t, 200, 100);
    // A double click on the second corner cannot close two corners.
    DoubleClick(200, 100);
    Release(200, 100);
    auto* tool = dynamic_cast<ExtrudedPolygonTool*>(Tracking());
    ASSERT_NE(tool, nullptr);
    EXPECT_FALSE(tool->IsInHeightStage());
    At(t += 200);
    Move(200, 200);
    const TPolygonBody::Outline& outline = tool->GetPolygon()->GetVertices();
    ASSERT_EQ(outline.GetCount(), 3);
    // The fixed corners stay; the new one follows.
    EXPECT_EQ(outline[2], (TPolygonBody::OutlinePoint{1.0, 0.0}));
    EXPECT_EQ(outline[3], (TPolygonBody::OutlinePoint{1.0, -1.0}));
    LoseCapture();
}

TEST_F(BodySketchToolTest, APressOffThePlaneIsRefusedBeforeAnythingIsMade) {
    AddBox(3, 3, 0, 1);
    auto* history = dynamic_cast<KHistory*>(World().FindObjectByTag(FourCC("Hist")));
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(history->RunTo(2, false));
    ASSERT_EQ(history->GetLastFrame(), 2);
    // Looking along the plane from in front (the grid stays in the z plane
    // instead of turning to face the camera).
    view->GetGrid()->SetPlaneMode(TGrid::kZPlane);
    camera->SetLocalFrame(FrameAt(0, -5, 0, Orientation(kQuarterTurn, 0, 0)));
    const Blocks before = WorldBlocks();
    const long actions = Actions() ? Actions()->GetCount() : 0;
    for (unsigned command : {32772u, 32774u, 32775u, 32779u}) {
        SCOPED_TRACE(command);
        messages.messages.clear();
        Choose(command);
        Press(200, 150);
        EXPECT_EQ(view->GetTrackingTool(), nullptr);
        EXPECT_FALSE(host.captured);
        EXPECT_EQ(MessageTexts(), (std::vector<std::string>{
                                      "Could not complete your request because you have clicked outside of the "
                                      "edit plane."}));
        Release(200, 150);
        EXPECT_TRUE(SameWorld(before));
        EXPECT_EQ(Actions() ? Actions()->GetCount() : 0, actions);
        EXPECT_EQ(history->GetLastFrame(), 2);
    }
}

TEST_F(BodySketchToolTest, HoveringShowsTheSketchingCursorAndHighlightsNothing) {
    TBoxBody* box = AddBox(0, 0, 0, 1);
    view->hits.push_back(HitAt(box, Vector3(0, 0, 0.5)));
    host.cursorIds = {TDragSketchToolBase::kSketchCursor};
    for (unsigned command : {32903u, 32772u}) {
        SCOPED_TRACE(command);
        C3DOpenGLView::SetToolMode(command, true);
        view->OnMouseMove(200, 150);
        if (command == 32903u) {
            // The selection tool highlights what lies under the pointer.
            EXPECT_EQ(view->GetOverlayObject(), box);
            continue;
        }
        EXPECT_EQ(view->GetOverlayObject(), nullptr);
        // The host's handle of the one cursor image it has.
        EXPECT_EQ(host.shownCursor, &host.cursorIds[0]);
    }
}

}  // namespace
}  // namespace body_sketch_tool_test_cpp
