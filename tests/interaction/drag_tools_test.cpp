// Dragging and turning the selection with the mouse: the parallel and
// perpendicular drags move what is selected, with what is joined to it, by
// the snapped travel of the pointer from the picked point, as one undo step
// named by the tool; a click, a wobble inside the threshold or a band leave
// nothing to undo; a coord is dragged alone over the bodies' surfaces; the
// rotate tool turns by the pointer's angle about the picked face's normal,
// in 5-degree steps while snapping is on; and a drag begun while a later
// frame of a run is shown starts from frame 0.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "core/CoordinateFrame.h"
#include "document/StatusPaneProvider.h"
#include "document/TActionMgr.h"
#include "document/run/KHistory.h"
#include "interaction/TDragToolBase.h"
#include "interaction/TRotateTool.h"
#include "interaction/TSpaceMgr.h"
#include "model/TBodyBase.h"
#include "model/TBoxBody.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TPlaneObject.h"
#include "model/TWorld.h"
#include "render/camera/TCameraBase.h"
#include "render/camera/TGrid.h"
#include "support/tool_harness.h"

namespace drag_tools_test_cpp {
namespace {

using namespace tool_test;

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180.0;
constexpr long kRevolute = 2004;
// The box's shape faces as picks name them.
constexpr int kTopFace = 3;
constexpr int kFrontFace = 6;

CoordinateFrame FrameAt(double x, double y, double z, const Orientation& rotation = Orientation()) {
    const double origin[3] = {x, y, z};
    return CoordinateFrame(rotation, origin);
}

::testing::AssertionResult Near(const Vector3& actual, const Vector3& expected, double tolerance = 1e-9) {
    if ((actual - expected).Length() < tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") instead of ("
                                         << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

::testing::AssertionResult Exactly(const Vector3& actual, const Vector3& expected) {
    const ::testing::internal::Double x(actual.x), y(actual.y), z(actual.z);
    if (x.AlmostEquals(::testing::internal::Double(expected.x)) &&
        y.AlmostEquals(::testing::internal::Double(expected.y)) &&
        z.AlmostEquals(::testing::internal::Double(expected.z)))
        return ::testing::AssertionSuccess();
    return Near(actual, expected, 0.0);
}

Vector3 Origin(const T3DObject& object) { return object.GetWorldFrame().GetOrigin(); }

// The angle of the object's x axis about world z.
double TurnAboutZ(const T3DObject& object) {
    Vector3 x(1, 0, 0);
    object.GetWorldFrame().GetOrientation().RotateVector(x);
    return std::atan2(x.y, x.x);
}

// Seen from the top, orthographic, 100 pixels to the unit: a world point
// (x, y, z) shows at pixel (200 + 100 x, 150 - 100 y). Grid 0.1, snapping on.
class DragToolsTest : public ToolFixture {
protected:
    DragToolsTest() {
        UseTopOrthographic();
        camera->SetIsoZoom(3.0);
        space = dynamic_cast<TSpaceMgr*>(FindSpaceManager(&World()));
        EXPECT_NE(space, nullptr);
        if (space) {
            EXPECT_TRUE(space->SetRealAttr(space_attributes::kGridSpacing, 0.1));
            space->SetSnap(true);
        }
        C3DOpenGLView::SetToolMode(TDragToolBase::kParallelCommand, true);
    }

    static ScreenPoint Pixel(const Vector3& world) {
        return ScreenPoint{int(std::lround(200 + 100 * world.x)), int(std::lround(150 - 100 * world.y))};
    }

    // Looking along +y from the front: world (x, y, z) shows at pixel
    // (200 + 100 x, 150 - 100 z). The grid stays in the z plane (it would
    // turn to face this camera by itself).
    void UseFront() {
        camera->SetLocalFrame(FrameAt(0, -5, 0, Orientation(kPi / 2, 0, 0)));
        camera->SetPerspective(false, false);
        camera->SetIsoZoom(3.0);
        auto* grid = dynamic_cast<TGrid*>(view->GetPlaneObject()->GetAttachment());
        ASSERT_NE(grid, nullptr);
        grid->SetPlaneMode(TGrid::kZPlane);
    }

    // The box answers picks over its square seen from the top, its hit at
    // `picked` (by default the middle of its top face).
    void ScriptBox(TBoxBody* box, double side, const Vector3* picked = nullptr) {
        const Vector3 centre = Origin(*box);
        const ScreenPoint c = Pixel(centre);
        const int half = int(std::lround(50 * side));
        const Vector3 at = picked ? *picked : centre + Vector3(0, 0, 0.5 * side);
        view->hits.push_back(ScriptedHit::At(box, c.x - half, c.y - half, c.x + half, c.y + half,
                                             view->WorldToCamera(at), 0, kTopFace));
    }

    // A press at `from`, past the drag delay, the moves, a release at the
    // last.
    void DragThrough(ScreenPoint from, std::initializer_list<ScreenPoint> to) {
        Press(from.x, from.y);
        Tick(200);
        ScreenPoint last = from;
        for (const ScreenPoint& p : to) {
            last = p;
            Move(p.x, p.y);
        }
        Release(last.x, last.y);
    }

    TConstraint* Join(TCoord* a, TCoord* b) {
        auto* joint = new TConstraint(kRevolute);
        joint->SetId(World().NewObjectId());
        World().AddChild(joint);
        joint->AddAttachment(a);
        joint->AddAttachment(b);
        joint->SetActive(true);
        return joint;
    }

    TCoord* CoordOn(TBoxBody* body, double x, double y, double z) {
        TCoord* coord = AddCoord(x, y, z);
        if (body) coord->SetBody(body, true);
        return coord;
    }

    long UndoCount() { return Actions() ? Actions()->GetCount() : 0; }

    TSpaceMgr* space = nullptr;
};

// --- Parallel and perpendicular drags

TEST_F(DragToolsTest, TwoSelectedBoxesMoveByTheSnappedTravelFromThePickedPointAndUndoRestoresThem) {
    TBoxBody* a = AddBox(0, 0, 0, 1);
    TBoxBody* b = AddBox(2, 0, 0, 1);
    a->SetSelected(true);
    b->SetSelected(true);
    // Off the grid: the travel, not the place, is snapped.
    const Vector3 picked(0.13, 0.07, 0.5);
    ScriptBox(a, 1, &picked);
    const Blocks before = WorldBlocks();
    const long steps = UndoCount();

    const ScreenPoint from = Pixel(picked);
    DragThrough(from, {{from.x + 80, from.y}, {from.x + 150, from.y}});
    EXPECT_TRUE(Exactly(Origin(*a), Vector3(1.5, 0, 0)));
    EXPECT_TRUE(Exactly(Origin(*b), Vector3(3.5, 0, 0)));
    EXPECT_TRUE(a->IsSelected() && b->IsSelected());
    // The read-out of the drag is in the coordinate pane.
    const std::vector<std::string> pane = mainWindow.TextsOf(StatusPaneProvider::kPaneId);
    ASSERT_FALSE(pane.empty());
    EXPECT_EQ(pane.front().rfind("X=", 0), 0u) << pane.front();

    ASSERT_EQ(UndoCount(), steps + 1);
    EXPECT_EQ(Actions()->GetUndoCommandId(), TDragToolBase::kParallelCommand);
    EXPECT_TRUE(document->IsModified());
    Actions()->Undo();
    EXPECT_TRUE(SameWorld(before));
}

TEST_F(DragToolsTest, ABodySelectedWithItsChildMovesOnceWhicheverWasSelectedFirst) {
    for (bool childFirst : {true, false}) {
        SCOPED_TRACE(childFirst ? "child first" : "parent first");
        view->hits.clear();
        TBoxBody* parent = AddBox(0, 0, 0, 1);
        TBoxBody* child = AddBox(0.5, 0.5, 0, 0.2);
        child->SetParent(parent, true);
        if (childFirst) child->SetSelected(true);
        parent->SetSelected(true);
        if (!childFirst) child->SetSelected(true);
        ScriptBox(parent, 1);

        auto* tool = dynamic_cast<TDragToolBase*>(view->GetTool());
        ASSERT_NE(tool, nullptr);
        const ScreenPoint from = Pixel(Vector3(0, 0, 0));
        Press(from.x, from.y);
        ASSERT_EQ(tool->GetDragRecords().size(), 1u);
        EXPECT_EQ(tool->GetDragRecords()[0].object, parent);
        Tick(200);
        Move(from.x + 100, from.y);
        Release(from.x + 100, from.y);
        EXPECT_TRUE(Exactly(Origin(*parent), Vector3(1, 0, 0)));
        EXPECT_TRUE(Near(Origin(*child), Vector3(1.5, 0.5, 0)));
        child->Destroy();
        parent->Destroy();
    }
}

TEST_F(DragToolsTest, AClickAWobbleInsideTheThresholdAndABandLeaveNothingToUndo) {
    TBoxBody* box = AddBox(0, 0, 0, 1);
    box->SetSelected(true);
    ScriptBox(box, 1);
    document->SetModifiedFlag(false);
    const Blocks before = WorldBlocks();
    const long steps = UndoCount();
    const ScreenPoint on = Pixel(Vector3(0, 0, 0));

    struct Gesture {
        const char* what;
        ScreenPoint from;
        std::initializer_list<ScreenPoint> to;
    };
    const Gesture gestures[] = {
        {"click", on, {}},
        {"wobble", on, {{on.x + 4, on.y - 3}, {on.x - 5, on.y + 5}}},
        {"band from empty space", {20, 20}, {{390, 290}, {300, 250}}},
    };
    for (const Gesture& g : gestures) {
        SCOPED_TRACE(g.what);
        DragThrough(g.from, g.to);
        EXPECT_EQ(UndoCount(), steps);
        EXPECT_FALSE(document->IsModified());
        EXPECT_TRUE(SameWorld(before));
    }
    // The band selected what it went over.
    EXPECT_TRUE(box->IsSelected());
}

TEST_F(DragToolsTest, APointerWhoseRayMissesThePlaneMovesNothing) {
    // Seen edge-on, the edit plane is met by no ray.
    UseFront();
    TBoxBody* box = AddBox(0, 0, 0, 1);
    box->SetSelected(true);
    view->hits.push_back(ScriptedHit::At(box, 150, 100, 250, 200, view->WorldToCamera(Vector3(0, -0.5, 0)), 0, kFrontFace));
    const Blocks before = WorldBlocks();
    DragThrough({200, 150}, {{260, 150}, {300, 100}});
    EXPECT_TRUE(SameWorld(before));
}

TEST_F(DragToolsTest, ThePerpendicularDragMovesAlongTheEditPlanesNormal) {
    UseFront();
    C3DOpenGLView::SetToolMode(TDragToolBase::kPerpendicularCommand, true);
    TBoxBody* box = AddBox(0, 0, 0, 1);
    box->SetSelected(true);
    view->hits.push_back(ScriptedHit::At(box, 150, 100, 250, 200, view->WorldToCamera(Vector3(0, -0.5, 0)), 0, kFrontFace));
    const long steps = UndoCount();
    DragThrough({200, 150}, {{203, 120}, {200, 100}});
    EXPECT_TRUE(Exactly(Origin(*box), Vector3(0, 0, 0.5)));
    ASSERT_EQ(UndoCount(), steps + 1);
    EXPECT_EQ(Actions()->GetUndoCommandId(), TDragToolBase::kPerpendicularCommand);
}

// --- What moves with the selection

TEST_F(DragToolsTest, BodiesJoinedToTheSelectionMoveAlongAndTheirJointsStayJoined) {
    for (bool split : {false, true}) {
        SCOPED_TRACE(split ? "split" : "joined");
        view->hits.clear();
        // A and B side by side, pinned at x = 1; A pinned to the ground at
        // x = -1; a third box C joined to B (so to A through B).
        TBoxBody* a = AddBox(0, 0, 0, 1);
        TBoxBody* b = AddBox(2, 0, 0, 1);
        TBoxBody* c = AddBox(4, 0, 0, 1);
        TConstraint* ab = Join(CoordOn(a, 1, 0, 0), CoordOn(b, 1, 0, 0));
        TCoord* ground = CoordOn(nullptr, -1, 0, 0);
        TConstraint* groundA = Join(ground, CoordOn(a, -1, 0, 0));
        TConstraint* bc = Join(CoordOn(b, 3, 0, 0), CoordOn(c, 3, 0, 0));
        if (split) ab->SetActive(false);
        a->SetSelected(true);
        ScriptBox(a, 1);
        const Blocks before = WorldBlocks();

        const ScreenPoint from = Pixel(Vector3(0, 0, 0));
        DragThrough(from, {{from.x + 100, from.y + 100}});
        EXPECT_TRUE(Near(Origin(*a), Vector3(1, -1, 0)));
        EXPECT_TRUE(Near(Origin(*ground), Vector3(0, -1, 0)));
        EXPECT_TRUE(groundA->IsActive());
        if (split) {
            EXPECT_TRUE(Near(Origin(*b), Vector3(2, 0, 0)));
            EXPECT_TRUE(Near(Origin(*c), Vector3(4, 0, 0)));
            EXPECT_FALSE(ab->IsActive());
        } else {
            EXPECT_TRUE(Near(Origin(*b), Vector3(3, -1, 0)));
            EXPECT_TRUE(Near(Origin(*c), Vector3(5, -1, 0)));
            EXPECT_TRUE(ab->IsActive());
            EXPECT_TRUE(bc->IsActive());
        }
        Actions()->Undo();
        EXPECT_TRUE(SameWorld(before));
        for (TWorldObject* o : std::initializer_list<TWorldObject*>{ab, groundA, bc, ground, a, b, c}) o->Destroy();
    }
}

TEST_F(DragToolsTest, ASelectedCoordOnADraggedBodyMovesOnlyWithTheBodyAndAGroundCoordMovesWithIt) {
    TBoxBody* box = AddBox(0, 0, 0, 1);
    TCoord* onBox = CoordOn(box, 0.5, 0, 0);
    TCoord* free = CoordOn(nullptr, -2, 0, 0);
    box->SetSelected(true);
    onBox->SetSelected(true);
    free->SetSelected(true);
    ScriptBox(box, 1);
    const ScreenPoint from = Pixel(Vector3(0, 0, 0));
    DragThrough(from, {{from.x + 100, from.y}});
    EXPECT_TRUE(Near(Origin(*box), Vector3(1, 0, 0)));
    EXPECT_TRUE(Near(Origin(*onBox), Vector3(1.5, 0, 0)));
    EXPECT_TRUE(Near(Origin(*free), Vector3(-1, 0, 0)));
}

// --- A dragged coord

TEST_F(DragToolsTest, ACoordDraggedFromOneBoxOntoAnotherGoesOntoItsSurfaceAndUndoPutsItBack) {
    TBoxBody* a = AddBox(0, 0, 0, 1);
    TBoxBody* b = AddBox(2, 0, 0, 1);
    TCoord* coord = CoordOn(a, 0.2, 0.1, 0.5);
    const ScreenPoint over = Pixel(Vector3(0.2, 0.1, 0));
    // The coord in front of its box; B's top face where the pointer ends.
    view->hits.push_back(ScriptedHit::At(coord, over.x - 3, over.y - 3, over.x + 3, over.y + 3,
                                         view->WorldToCamera(Vector3(0.2, 0.1, 0.5))));
    const Vector3 onA(0.2, 0.1, 0.5);
    ScriptBox(a, 1, &onA);
    const Vector3 onB(2.3, -0.2, 0.5);
    ScriptBox(b, 1, &onB);
    coord->SetSelected(true);
    const Blocks before = WorldBlocks();

    DragThrough(over, {Pixel(Vector3(1, 0, 0)), Pixel(onB)});
    EXPECT_EQ(coord->GetBody(), b);
    EXPECT_EQ(coord->GetParent(), b);
    EXPECT_TRUE(Near(Origin(*coord), onB));
    // Still facing out of the top face.
    Vector3 z(0, 0, 1);
    coord->GetWorldFrame().GetOrientation().RotateVector(z);
    EXPECT_TRUE(Near(z, Vector3(0, 0, 1)));
    EXPECT_TRUE(Near(Origin(*a), Vector3(0, 0, 0)));
    EXPECT_TRUE(Near(Origin(*b), Vector3(2, 0, 0)));

    Actions()->Undo();
    EXPECT_EQ(coord->GetBody(), a);
    EXPECT_TRUE(SameWorld(before));
}

// --- Rotating

class RotateToolTest : public DragToolsTest {
protected:
    RotateToolTest() { C3DOpenGLView::SetToolMode(TRotateTool::kCommandId, true); }

    // A drag from (0.4, 0) on the top face of a box of side 1 at the origin
    // to the point `degrees` further round about its middle, far out so that
    // whole pixels give the angle closely. Returns the angle the pointer
    // really turned by.
    double TurnBy(TBoxBody* box, double degrees) {
        view->hits.clear();
        ScriptBox(box, 1);
        const double radius = 20.0;
        const ScreenPoint to = Pixel(Vector3(radius * std::cos(degrees * kDegree), radius * std::sin(degrees * kDegree), 0));
        DragThrough(Pixel(Vector3(0.4, 0, 0)), {Pixel(Vector3(0.4, 0.1, 0)), to});
        return std::atan2(150.0 - to.y, to.x - 200.0);
    }
};

TEST_F(RotateToolTest, TheTurnGoesInFiveDegreeStepsWhileSnappingIsOn) {
    const struct {
        double degrees;
        bool snap;
        double expected;  // degrees; NAN: the pointer's own angle
    } cases[] = {
        {7.0, true, 5.0}, {2.49, true, 0.0}, {7.6, true, 10.0}, {-7.0, true, -5.0}, {7.0, false, NAN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.degrees << (c.snap ? " snapped" : ""));
        space->SetSnap(c.snap);
        TBoxBody* box = AddBox(0, 0, 0, 1);
        box->SetSelected(true);
        const Blocks before = WorldBlocks();
        // Each turn before was undone.
        ASSERT_FALSE(Actions() && Actions()->CanUndo());
        const double pointer = TurnBy(box, c.degrees);
        ASSERT_LT(std::fabs(pointer - c.degrees * kDegree), 0.02 * kDegree);
        const double expected = std::isnan(c.expected) ? pointer : c.expected * kDegree;
        EXPECT_NEAR(TurnAboutZ(*box), expected, 1e-9);
        // About the middle of the top face: the box stays where it was.
        EXPECT_TRUE(Near(Origin(*box), Vector3(0, 0, 0)));
        // Not turned at all: not a bit changed.
        if (expected == 0.0) {
            EXPECT_TRUE(SameWorld(before));
        }
        ASSERT_TRUE(Actions() && Actions()->CanUndo());
        EXPECT_EQ(Actions()->GetUndoCommandId(), TRotateTool::kCommandId);
        Actions()->Undo();
        EXPECT_TRUE(SameWorld(before));
        box->Destroy();
    }
}

TEST_F(RotateToolTest, ThePressAngleIsThePointsAngleInThePlane) {
    // A coord at the origin turns about its own z axis: the plane's axes are
    // the world's.
    TCoord* coord = CoordOn(nullptr, 0, 0, 0);
    view->hits.push_back(ScriptedHit::At(coord, 0, 0, 400, 300, view->WorldToCamera(Vector3())));
    const struct {
        double x, y, angle;
    } cases[] = {
        {1, 0, 0}, {0, 1, kPi / 2}, {-1, 0, kPi}, {0, -1, -kPi / 2}, {-1, -1, 5 * kPi / 4}, {0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "(" << c.x << ", " << c.y << ")");
        auto* tool = dynamic_cast<TRotateTool*>(view->GetTool());
        ASSERT_NE(tool, nullptr);
        const ScreenPoint at = Pixel(Vector3(0.5 * c.x, 0.5 * c.y, 0));
        Press(at.x, at.y);
        EXPECT_EQ(tool->GetTarget(), coord);
        EXPECT_NEAR(tool->GetStartAngle(), c.angle, 1e-12);
        Release(at.x, at.y);
    }
}

TEST_F(RotateToolTest, TheCoordinatePaneShowsTheAnglesOfTheTurnedBody) {
    TBoxBody* box = AddBox(0, 0, 0, 1);
    box->SetSelected(true);
    mainWindow.paneTexts.clear();
    TurnBy(box, 30);
    const std::vector<std::string> pane = mainWindow.TextsOf(StatusPaneProvider::kPaneId);
    ASSERT_GE(pane.size(), 2u);
    // A read-out while turning (the pane is cleared at the end).
    const std::string& shown = pane[pane.size() - 2];
    EXPECT_EQ(shown.rfind("Rx=", 0), 0u) << shown;
    EXPECT_NE(shown.find("\tRy="), std::string::npos) << shown;
    EXPECT_NE(shown.find("\tRz=30"), std::string::npos) << shown;
}

// --- A later frame shown

TEST_F(DragToolsTest, ADragBegunAtALaterFrameOfARunWorksOnFrameZero) {
    TBoxBody* box = AddBox(0, 0, 0, 1);
    box->SetSelected(true);
    auto* history = dynamic_cast<KHistory*>(World().FindObjectByTag(FourCC("Hist")));
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(history->RunTo(50, false));
    // Frame 0 has the box where it was made; frame 50 moved and turned.
    box->StoreFrameMotion(0, CoordinateFrame(), TVelocity());
    box->StoreFrameMotion(50, FrameAt(1.0, 0.5, 0.0, Orientation(0, 0, 30 * kDegree)), TVelocity());
    history->GoToFrame(0);
    const CoordinateFrame frameZero = box->GetLocalFrame();
    history->GoToFrame(50);
    ASSERT_EQ(history->GetCurrentFrame(), 50);
    ASSERT_TRUE(Near(Origin(*box), Vector3(1.0, 0.5, 0.0)));
    // Picked on the shown box, 0.2 right of its middle along its own x axis.
    const Vector3 picked = box->GetWorldFrame().TransformPoint(Vector3(0.2, 0, 0.5));
    ScriptBox(box, 1, &picked);
    view->hits.back().left = 0;
    view->hits.back().top = 0;
    view->hits.back().right = 400;
    view->hits.back().bottom = 300;

    const ScreenPoint from = Pixel(picked);
    DragThrough(from, {{from.x + 100, from.y}});
    EXPECT_TRUE(Near(Origin(*box), Vector3(1, 0, 0), 1e-9));
    EXPECT_NEAR(TurnAboutZ(*box), 0.0, 1e-12);
    // Undone, the box is where frame 0 has it (the run's frames went with
    // the rewind).
    Actions()->Undo();
    EXPECT_EQ(box->GetLocalFrame(), frameZero);
}

// A drag that fails half-way is put back (the view ends the tool with
// abort and revert): the run keeps its frames and shows the frame it
// showed, and nothing is left to undo.
TEST_F(DragToolsTest, ADragEndedByAFailureKeepsTheRun) {
    TBoxBody* box = AddBox(0, 0, 0, 1);
    box->SetSelected(true);
    auto* history = dynamic_cast<KHistory*>(World().FindObjectByTag(FourCC("Hist")));
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(history->RunTo(50, false));
    box->StoreFrameMotion(50, FrameAt(1.0, 0.5, 0.0), TVelocity());
    history->GoToFrame(0);
    history->GoToFrame(50);
    document->SetModifiedFlag(false);
    const CoordinateFrame shown = box->GetLocalFrame();
    ScriptBox(box, 1);
    view->hits.back().left = 0;
    view->hits.back().top = 0;
    view->hits.back().right = 400;
    view->hits.back().bottom = 300;

    auto tool = std::make_unique<TDragToolBase>(view.get(), false);
    const ScreenPoint from = Pixel(Origin(*box));
    tool->HandleMouse(0, from, 1);
    Tick(200);
    tool->HandleMouse(1, ScreenPoint{from.x + 100, from.y}, 0);
    ASSERT_FALSE(box->GetLocalFrame() == shown);
    tool->EndTracking(true, true);
    tool.reset();

    EXPECT_EQ(history->GetLastFrame(), 50);
    EXPECT_EQ(history->GetCurrentFrame(), 50);
    EXPECT_EQ(box->GetLocalFrame(), shown);
    EXPECT_TRUE(Actions() == nullptr || Actions()->GetCount() == 0);
    EXPECT_FALSE(document->IsModified());
}

// --- Tools by mode

TEST_F(DragToolsTest, TheModesMakeTheirToolsAndHoveringShowsTheFourArrows) {
    const struct {
        unsigned mode;
        bool rotate, perpendicular;
    } cases[] = {
        {TDragToolBase::kParallelCommand, false, false},
        {TDragToolBase::kPerpendicularCommand, false, true},
        {TRotateTool::kCommandId, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        C3DOpenGLView::SetToolMode(c.mode, true);
        ViewTool* tool = view->GetTool();
        if (c.rotate) {
            EXPECT_NE(dynamic_cast<TRotateTool*>(tool), nullptr);
        } else {
            auto* drag = dynamic_cast<TDragToolBase*>(tool);
            ASSERT_NE(drag, nullptr);
            EXPECT_EQ(drag->IsPerpendicular(), c.perpendicular);
            EXPECT_EQ(drag->GetCommandId(), c.mode);
        }
        host.shownCursor = nullptr;
        view->OnMouseMove(30, 40);
        EXPECT_EQ(host.shownCursor, RecordedSystemCursor(SystemCursor::SizeAll));
    }
}

}  // namespace
}  // namespace drag_tools_test_cpp
