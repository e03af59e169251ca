// Resizing a selected body by dragging one of its handles: the box keeps the
// face opposite the handle, the sphere grows about its centre, a size that
// would not stay positive is not applied, the drag is one undo step that
// also brings back the goal flags of the constraints on the body's coords,
// a click leaves nothing to undo, a resize at a later frame of a run works
// on frame 0, and hovering over a handle says what a drag would do.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/CoordinateFrame.h"
#include "document/TActionMgr.h"
#include "document/run/KHistory.h"
#include "interaction/ResizeTracker.h"
#include "interaction/TSpaceMgr.h"
#include "model/ConstraintTypeTable.h"
#include "model/TBoxBody.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TPlaneObject.h"
#include "model/TSphereBody.h"
#include "model/TWorld.h"
#include "support/tool_harness.h"

namespace resize_tracker_test_cpp {
namespace {

using namespace tool_test;

::testing::AssertionResult Near(const Vector3& actual, const Vector3& expected, double tolerance = 1e-9) {
    if ((actual - expected).Length() < tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") instead of ("
                                         << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

Vector3 Extents(const TMassBody& body) {
    double e[3];
    body.GetBoundingBoxExtents(e);
    return Vector3(e[0], e[1], e[2]);
}

Vector3 Outward(int face) {
    double d[3] = {0, 0, 0};
    DirectionVector(face, d);
    return Vector3(d[0], d[1], d[2]);
}

// A resize seen from the top with a grid of 0.1 and snapping on; the
// "Select and Resize objects" tool is chosen.
class ResizeTrackerTest : public ToolFixture {
protected:
    ResizeTrackerTest() {
        UseTopOrthographic();
        auto* space = dynamic_cast<TSpaceMgr*>(FindSpaceManager(&World()));
        EXPECT_NE(space, nullptr);
        if (space) {
            EXPECT_TRUE(space->SetRealAttr(space_attributes::kGridSpacing, 0.1));
            space->SetSnap(true);
        }
        C3DOpenGLView::SetToolMode(ResizeTracker::kCommandId, true);
    }

    // Where the top view shows a world point (also off the window).
    static ScreenPoint Pixel(const Vector3& world) {
        return ScreenPoint{int(std::lround(kWidth / 2 + 75 * world.x)), int(std::lround(kHeight / 2 - 75 * world.y))};
    }

    // The body answers picks over a wide square around its centre (listed
    // first, as nearer), and the handle of `face` 0.3 beyond the face
    // centre. Returns the handle's world point.
    Vector3 ScriptHandles(TMassBody* body, int face) {
        const CoordinateFrame& frame = body->GetWorldFrame();
        const Vector3 centre = frame.GetOrigin();
        const int axis = AxisOfDirection(face);
        const double half = 0.5 * Extents(*body)[axis];
        const Vector3 handle = frame.TransformPoint(Outward(face) * (half + 0.3));
        const ScreenPoint c = Pixel(centre), h = Pixel(handle);
        view->hits.clear();
        view->hits.push_back(ScriptedHit::At(body, c.x - 120, c.y - 120, c.x + 120, c.y + 120,
                                             view->WorldToCamera(centre), 0, 4));
        view->hits.push_back(ScriptedHit::At(body, h.x - 4, h.y - 4, h.x + 4, h.y + 4, view->WorldToCamera(handle),
                                             ResizeTracker::kHandleName, face));
        return handle;
    }

    // A drag of the handle to the points, in order.
    void DragHandle(const Vector3& handle, std::initializer_list<Vector3> to) {
        const ScreenPoint from = Pixel(handle);
        Press(from.x, from.y);
        Tick(200);
        ScreenPoint last = from;
        for (const Vector3& p : to) {
            last = Pixel(p);
            Move(last.x, last.y);
        }
        Release(last.x, last.y);
    }

    TSphereBody* AddSphere(double radius) {
        auto* sphere = new TSphereBody();
        sphere->SetId(World().NewObjectId());
        sphere->SetRadius(radius);
        World().AddChild(sphere);
        WorldBlocks();
        return sphere;
    }
    long UndoCount() { return Actions() ? Actions()->GetCount() : 0; }
};

TEST_F(ResizeTrackerTest, ABoxKeepsTheFaceOppositeTheHandleAndASphereGrowsAboutItsCentre) {
    const struct {
        const char* what;
        int face;
        double travel;
        bool sphere;
        Vector3 extents, centre;
    } cases[] = {
        {"box, +x handle out", 0, 1.0, false, {3, 2, 2}, {0.5, 0, 0}},
        {"box, -x handle out", 1, 1.0, false, {3, 2, 2}, {-0.5, 0, 0}},
        {"box, +y handle in", 3, -0.5, false, {2, 1.5, 2}, {0, -0.25, 0}},
        {"sphere, +x handle out", 0, 1.0, true, {4, 4, 4}, {0, 0, 0}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        TMassBody* body = k.sphere ? static_cast<TMassBody*>(AddSphere(1.0)) : AddBox(0, 0, 0, 2);
        body->SetSelected(true);
        const Vector3 handle = ScriptHandles(body, k.face);
        DragHandle(handle, {handle + Outward(k.face) * k.travel});
        EXPECT_TRUE(Near(Extents(*body), k.extents));
        EXPECT_TRUE(Near(body->GetWorldFrame().GetOrigin(), k.centre));
        if (k.sphere) {
            EXPECT_DOUBLE_EQ(static_cast<TSphereBody*>(body)->GetRadius(), 2.0);
        }
        EXPECT_TRUE(body->IsSelected());
        body->Destroy();
    }
}

TEST_F(ResizeTrackerTest, ASizeThatWouldNotStayPositiveKeepsTheLastOne) {
    TBoxBody* box = AddBox(0, 0, 0, 2);
    box->SetSelected(true);
    const Vector3 handle = ScriptHandles(box, 0);
    // In by 1 (width 1), then past the opposite face.
    DragHandle(handle, {handle + Vector3(-1.0, 0, 0), handle + Vector3(-2.5, 0, 0)});
    EXPECT_TRUE(Near(Extents(*box), Vector3(1, 2, 2)));
    EXPECT_TRUE(Near(box->GetWorldFrame().GetOrigin(), Vector3(-0.5, 0, 0)));
}

TEST_F(ResizeTrackerTest, ADragIsOneUndoStepAndAClickLeavesNone) {
    TBoxBody* box = AddBox(0, 0, 0, 2);
    box->SetSelected(true);
    const Vector3 handle = ScriptHandles(box, 0);
    document->SetModifiedFlag(false);
    const Blocks before = WorldBlocks();
    const long steps = UndoCount();
    const CoordinateFrame editPlane = view->GetPlaneObject()->GetWorldFrame();

    const ScreenPoint p = Pixel(handle);
    Click(p.x, p.y);
    EXPECT_EQ(UndoCount(), steps);
    EXPECT_FALSE(document->IsModified());
    EXPECT_TRUE(SameWorld(before));

    DragHandle(handle, {handle + Vector3(0.5, 0, 0), handle + Vector3(1.0, 0, 0)});
    EXPECT_TRUE(Near(Extents(*box), Vector3(3, 2, 2)));
    const Blocks after = WorldBlocks();
    ASSERT_EQ(UndoCount(), steps + 1);
    EXPECT_TRUE(document->IsModified());
    EXPECT_TRUE(Actions()->CanUndo());

    Actions()->Undo();
    EXPECT_TRUE(SameWorld(before));
    EXPECT_TRUE(Near(Extents(*box), Vector3(2, 2, 2)));
    EXPECT_TRUE(Near(box->GetWorldFrame().GetOrigin(), Vector3(0, 0, 0)));
    Actions()->Redo();
    EXPECT_TRUE(SameWorld(after));
    EXPECT_TRUE(Near(box->GetWorldFrame().GetOrigin(), Vector3(0.5, 0, 0)));
    // The plane is back on the edit plane.
    EXPECT_EQ(view->GetPlaneObject()->GetWorldFrame(), editPlane);
}

TEST_F(ResizeTrackerTest, UndoBringsBackTheGoalFlagOfAConstraintOnTheBodysCoord) {
    TBoxBody* box = AddBox(0, 0, 0, 2);
    TCoord* onBox = AddCoord(1, 0, 0);
    onBox->SetBody(box, true);
    TCoord* ground = AddCoord(1, 0, 0);
    auto* joint = new TConstraint(constraint_codes::kSpherical);
    joint->SetId(World().NewObjectId());
    World().AddChild(joint);
    joint->AddAttachment(onBox);
    joint->AddAttachment(ground);
    joint->SetActive(true);
    ASSERT_TRUE(joint->IsActive());
    box->SetSelected(true);
    const Vector3 handle = ScriptHandles(box, 0);
    const Blocks before = WorldBlocks();

    DragHandle(handle, {handle + Vector3(1.0, 0, 0)});
    // The coord on the face went with it: the joint's ends lie apart.
    EXPECT_TRUE(Near(onBox->GetWorldFrame().GetOrigin(), Vector3(2, 0, 0)));
    EXPECT_FALSE(joint->IsActive());
    Actions()->Undo();
    EXPECT_TRUE(joint->IsActive());
    EXPECT_TRUE(SameWorld(before));
}

TEST_F(ResizeTrackerTest, AResizeAtALaterFrameOfARunWorksOnFrameZero) {
    TBoxBody* box = AddBox(0, 0, 0, 2);
    box->SetSelected(true);
    auto* history = dynamic_cast<KHistory*>(World().FindObjectByTag(FourCC("Hist")));
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(history->RunTo(3, false));
    // The scripted engine's records are no placements: frame 0 has the box
    // where it was made, frame 3 moved and turned 30 degrees about z.
    const double movedTo[3] = {1.0, 0.5, 0.0};
    const CoordinateFrame moved(Orientation(0.0, 0.0, 30.0 * std::acos(-1.0) / 180.0), movedTo);
    box->StoreFrameMotion(0, CoordinateFrame(), TVelocity());
    box->StoreFrameMotion(3, moved, TVelocity());
    history->GoToFrame(0);
    history->GoToFrame(3);
    ASSERT_EQ(history->GetCurrentFrame(), 3);
    const CoordinateFrame shown = box->GetWorldFrame();
    ASSERT_TRUE(Near(shown.GetOrigin(), Vector3(1.0, 0.5, 0.0)));

    // The face whose handle the top view shows best moving along its normal.
    int face = 0;
    double best = -1;
    for (int f = 0; f < 6; ++f) {
        const Vector3 n = shown.TransformPoint(Outward(f)) - shown.GetOrigin();
        if (std::hypot(n.x, n.y) > best) {
            best = std::hypot(n.x, n.y);
            face = f;
        }
    }
    const Vector3 normal = shown.TransformPoint(Outward(face)) - shown.GetOrigin();
    const Vector3 handle = ScriptHandles(box, face);
    DragHandle(handle, {handle + normal});

    Vector3 expected(2, 2, 2);
    const int axis = AxisOfDirection(face);
    (axis == 0 ? expected.x : axis == 1 ? expected.y : expected.z) = 3;
    EXPECT_TRUE(Near(Extents(*box), expected));
    // Frame 0 had the box at the origin, unturned.
    EXPECT_TRUE(Near(box->GetWorldFrame().GetOrigin(), Outward(face) * 0.5));
}

TEST_F(ResizeTrackerTest, HoveringOverAHandleOffersTheResize) {
    TBoxBody* box = AddBox(0, 0, 0, 2);
    box->SetName("Crate");
    box->SetSelected(true);
    const Vector3 handle = ScriptHandles(box, 4);
    const ScreenPoint overHandle = Pixel(handle);
    view->OnMouseMove(overHandle.x, overHandle.y);
    EXPECT_EQ(host.shownCursor, RecordedSystemCursor(SystemCursor::SizeAll));
    ASSERT_FALSE(host.statusTexts.empty());
    EXPECT_EQ(host.statusTexts.back(), "Resize Crate");

    // Over the body itself, and over empty space: the arrow.
    for (const ScreenPoint& p : {ScreenPoint{300, 150}, ScreenPoint{20, 20}}) {
        view->OnMouseMove(p.x, p.y);
        EXPECT_EQ(host.shownCursor, nullptr);
        ASSERT_FALSE(host.statusTexts.empty());
        EXPECT_NE(host.statusTexts.back(), "Resize Crate");
    }
}

}  // namespace
}  // namespace resize_tracker_test_cpp
