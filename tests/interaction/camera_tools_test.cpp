// The camera navigation tools: what each gesture does to the camera, worked
// out from the geometry of the view (iso zoom = the view's height in world
// units, perspective through the view's depth angle), and that no gesture
// touches the model, the undo history or the modified flag.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/CoordinateFrame.h"
#include "core/Orientation.h"
#include "document/TActionMgr.h"
#include "document/TEditAction.h"
#include "interaction/TBoxZoomTool.h"
#include "interaction/TCameraTool.h"
#include "interaction/TRotateAroundTool.h"
#include "model/TBoxBody.h"
#include "model/TGravity.h"
#include "model/TWorld.h"
#include "render/camera/TCameraBase.h"
#include "render/views/ViewPixelFormat.h"
#include "resources/CommandIds.h"
#include "support/tool_harness.h"

namespace camera_tools_test_cpp {
namespace {

using namespace tool_test;

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180.0;

CoordinateFrame FrameAt(double x, double y, double z, const Orientation& rotation = Orientation()) {
    const double origin[3] = {x, y, z};
    return CoordinateFrame(rotation, origin);
}

Vector3 Axis(const CoordinateFrame& frame, int axis) {
    const Matrix3& m = frame.GetOrientation().GetMatrix();
    return Vector3(m.m[0][axis], m.m[1][axis], m.m[2][axis]);
}

// The rotation from frame a to frame b, in a's axes: aᵀ b.
Matrix3 Relative(const CoordinateFrame& a, const CoordinateFrame& b) {
    const Matrix3& ma = a.GetOrientation().GetMatrix();
    const Matrix3& mb = b.GetOrientation().GetMatrix();
    Matrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            r.m[i][j] = 0.0;
            for (int k = 0; k < 3; ++k) r.m[i][j] += ma.m[k][i] * mb.m[k][j];
        }
    return r;
}

// The angle of a rotation about one axis of the frame (0 x, 1 y, 2 z).
double AngleAbout(const Matrix3& r, int axis) {
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    return std::atan2(r.m[j][i], r.m[i][i]);
}

class CameraToolTest : public ToolFixture {
protected:
    CameraToolTest() {
        // A camera with a view in its history: a gesture that moves it adds
        // exactly one.
        camera->UpdateView();
        host.cursorIds = {TBoxZoomTool::kCursorId,
                          TRotateAroundTool::kCursorUpRight,
                          TRotateAroundTool::kCursorRightUp,
                          TRotateAroundTool::kCursorRightDown,
                          TRotateAroundTool::kCursorDownRight,
                          TRotateAroundTool::kCursorDownLeft,
                          TRotateAroundTool::kCursorLeftDown,
                          TRotateAroundTool::kCursorLeftUp,
                          TRotateAroundTool::kCursorUpLeft};
    }
    ~CameraToolTest() override { SetWorkaroundFlags(0); }

    Vector3 Origin() const { return camera->GetLocalFrame().GetOrigin(); }

    // Where the view shows a world point, in unrounded client pixels.
    void ScreenOf(const Vector3& world, double& x, double& y) const {
        const Vector3 c = view->WorldToCamera(world);
        if (view->IsPerspective()) {
            const double scale = (kHeight / 2.0) / std::tan(view->GetDepthAngle() / 2.0);
            x = kWidth / 2.0 + c.x / -c.z * scale;
            y = kHeight / 2.0 - c.y / -c.z * scale;
        } else {
            const double scale = kHeight / view->GetIsoZoom();
            x = kWidth / 2.0 + c.x * scale;
            y = kHeight / 2.0 - c.y * scale;
        }
    }

    TToolBase* Tracking() const { return dynamic_cast<TToolBase*>(view->GetTrackingTool()); }

    // The handle the host gives for a cursor image.
    CursorHandle CursorImage(int id) const {
        for (const int& known : host.cursorIds)
            if (known == id) return &known;
        return nullptr;
    }

    // A box at the world origin, hit at the view's centre.
    TBoxBody* BoxUnderCentre(int halfSize = 3) {
        TBoxBody* box = AddBox(0, 0, 0, 1);
        view->hits.push_back(HitAt(box, Vector3(0, 0, 0), -1, -1, halfSize));
        return box;
    }
};

// --- Zoom

TEST_F(CameraToolTest, ZoomScalesByEPerHundredPixelsAndKeepsThePressedPointPut) {
    UseTopOrthographic();
    camera->SetIsoZoom(2.0);
    C3DOpenGLView::SetToolMode(tool_modes::kZoom, false);
    const CoordinateFrame start = camera->GetLocalFrame();
    const double e = std::exp(1.0);
    Press(50, 150);
    struct Row {
        int y;
        double zoom;
        double shiftX;
    };
    // The press is half a view height left of the centre: the eye moves by
    // u z (1 - 1/f) with u = 0.5.
    for (const Row& row : {Row{50, 5.436563657, 1.718281828}, Row{250, 2 / e, 0.5 * (2 / e) * (1 - e)}}) {
        SCOPED_TRACE(row.y);
        Move(50, row.y);
        EXPECT_NEAR(camera->GetIsoZoom(), row.zoom, 1e-9);
        EXPECT_NEAR(Origin().x, row.shiftX, 1e-9);
        EXPECT_EQ(Origin().y, 0.0);
        EXPECT_EQ(Origin().z, 5.0);
    }
    Move(50, 150);
    EXPECT_EQ(camera->GetIsoZoom(), 2.0);
    EXPECT_TRUE(camera->GetLocalFrame() == start);
    Release(50, 150);
}

// --- Walk and pivot

TEST_F(CameraToolTest, WalkMovesOutsideTheDeadZoneByTheTimeSinceTheLastStep) {
    UsePerspective();
    // Ten units in front of the eye.
    TBoxBody* box = AddBox(0, 0, -5, 1);
    view->hits.push_back(HitAt(box, Vector3(0, 0, -5)));
    C3DOpenGLView::SetToolMode(cmd::kWalk, false);
    const CoordinateFrame start = camera->GetLocalFrame();
    Press(200, 150);
    auto* tool = dynamic_cast<TRepeatCameraTool*>(view->GetTrackingTool());
    ASSERT_NE(tool, nullptr);
    EXPECT_DOUBLE_EQ(tool->GetAimDistance(), 10.0);
    EXPECT_TRUE(camera->GetLocalFrame() == start);

    Move(200, 170);
    EXPECT_TRUE(camera->GetLocalFrame() == start) << "20 pixels is still inside the dead zone";
    Move(200, 171);
    EXPECT_GT(Origin().z, 5.0);
    // A step at the tick of the last one counts as 1 ms x 3, clamped to 1.
    double z = Origin().z;
    Move(200, 190);
    EXPECT_NEAR(Origin().z - z, 1 * 2.0 * 10 * 1e-5, 1e-15);
    // The repeat timer 50 ms on: t = 150.
    z = Origin().z;
    Tick(50);
    EXPECT_NEAR(Origin().z - z, 0.03, 1e-12);
    EXPECT_EQ(Origin().x, 0.0);
    EXPECT_EQ(Origin().y, 0.0);
    // 400 ms without a step: t = 1200, clamped to 1000.
    z = Origin().z;
    clock.Advance(400);
    Move(200, 190);
    EXPECT_NEAR(Origin().z - z, 1000 * 2.0 * 10 * 1e-5, 1e-12);
    // The orientation never changed: the pointer stayed on the vertical.
    EXPECT_TRUE(Relative(start, camera->GetLocalFrame()).m[0][0] == 1.0);

    Release(200, 190);
    const CoordinateFrame after = camera->GetLocalFrame();
    Tick(500);
    EXPECT_TRUE(camera->GetLocalFrame() == after) << "no tick after the gesture";
}

TEST_F(CameraToolTest, WalkAndPivotTurnAboutTheCameraAxesTheyName) {
    struct Row {
        unsigned mode;
        ScreenPoint point;
        int axis;
    };
    const Row rows[] = {
        {cmd::kWalk, {160, 150}, 1},
        {cmd::kPivot, {200, 110}, 0},
        {cmd::kPivot, {160, 150}, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode);
        SCOPED_TRACE(row.axis);
        UsePerspective();
        C3DOpenGLView::SetToolMode(row.mode, true);
        Press(200, 150);
        Move(row.point.x, row.point.y);
        const CoordinateFrame before = camera->GetLocalFrame();
        Tick(50);
        const Matrix3 turn = Relative(before, camera->GetLocalFrame());
        // t = 150, two dead zones out: 150 x 2 x pi x 5e-6.
        EXPECT_NEAR(AngleAbout(turn, row.axis), 0.004712389, 1e-9);
        EXPECT_NEAR(turn.m[row.axis][row.axis], 1.0, 1e-15);
        EXPECT_TRUE(camera->GetLocalFrame().GetOrigin() == before.GetOrigin());
        Release(row.point.x, row.point.y);
    }
}

TEST_F(CameraToolTest, WalkMarksTheCornersOfTheDeadZoneInASolidPenUntilTheRelease) {
    UsePerspective();
    C3DOpenGLView::SetToolMode(cmd::kWalk, false);
    Press(200, 150);
    for (int step = 0; step < 2; ++step) {
        TToolBase* tool = Tracking();
        ASSERT_NE(tool, nullptr);
        EXPECT_FALSE(tool->GetFeedbackStyle().dotted);
        EXPECT_FALSE(tool->GetFeedbackStyle().inverting);
        const std::vector<OverlayLine>& lines = tool->GetFeedbackLines().Lines();
        ASSERT_EQ(lines.size(), 8u);
        // Lower right corner: one arm inwards along x, one along y.
        const OverlayLine alongX{CanvasPoint{220, 170}, CanvasPoint{212, 170}};
        const OverlayLine alongY{CanvasPoint{220, 170}, CanvasPoint{220, 162}};
        int found = 0;
        for (const OverlayLine& line : lines) found += line.SameLine(alongX) || line.SameLine(alongY);
        EXPECT_EQ(found, 2);
        Move(260, 200);
    }
    Release(260, 200);
    EXPECT_EQ(view->GetTrackingTool(), nullptr);
}

// --- Box zoom

TEST_F(CameraToolTest, OrthographicBoxZoomCentresTheBoxAndFitsItOrZoomsInOnAClick) {
    struct Row {
        ScreenPoint from;
        ScreenPoint to;
        Vector3 shift;
        double zoom;
    };
    const Row rows[] = {
        {{100, 50}, {300, 200}, Vector3(0, 1.0 / 6.0, 0), 1.0},
        // Dragged the other way, the same box.
        {{300, 200}, {100, 50}, Vector3(0, 1.0 / 6.0, 0), 1.0},
        // A box 10 pixels high counts as a click.
        {{300, 150}, {300, 150}, Vector3(2.0 / 3.0, 0, 0), 4.0 / 3.0},
        {{290, 145}, {310, 155}, Vector3(2.0 / 3.0, 0, 0), 4.0 / 3.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.to.x);
        UseTopOrthographic();
        camera->SetIsoZoom(2.0);
        C3DOpenGLView::SetToolMode(cmd::kBoxZoom, false);
        Press(row.from.x, row.from.y);
        if (row.from.x != row.to.x) {
            Move(row.to.x, row.to.y);
            TToolBase* tool = Tracking();
            ASSERT_NE(tool, nullptr);
            EXPECT_EQ(tool->GetFeedbackLines().Lines().size(), 4u);
            EXPECT_TRUE(tool->GetFeedbackStyle().dotted);
            EXPECT_TRUE(tool->GetFeedbackStyle().inverting);
        }
        Release(row.to.x, row.to.y);
        EXPECT_NEAR(Origin().x, row.shift.x, 1e-12);
        EXPECT_NEAR(Origin().y, row.shift.y, 1e-12);
        EXPECT_EQ(Origin().z, 5.0);
        EXPECT_NEAR(camera->GetIsoZoom(), row.zoom, 1e-12);
    }
}

TEST_F(CameraToolTest, PerspectiveBoxZoomFramesWhatIsInsideAndLeavesTheCameraWithoutAHitInFront) {
    UsePerspective();
    const CameraView start = camera->CaptureView();
    auto boxZoom = [this] {
        C3DOpenGLView::SetToolMode(cmd::kBoxZoom, false);
        Press(100, 50);
        Move(300, 250);
        Release(300, 250);
    };
    // Empty space, with and without the workaround.
    for (int workaround : {0, 1}) {
        SetWorkaroundFlags(workaround);
        boxZoom();
        EXPECT_TRUE(camera->CaptureView() == start);
    }
    // With the workaround the hits carry the objects' own points: a body
    // behind the eye gives no depth.
    TBoxBody* behind = AddBox(0, 0, 10, 1);
    view->hits.push_back(ScriptedHit::At(behind, 190, 140, 210, 160, Vector3(0, 0, 5)));
    boxZoom();
    EXPECT_TRUE(camera->CaptureView() == start);

    // A body 5 in front: the box's corners at that depth span two thirds of
    // the view's height each way.
    view->hits.clear();
    BoxUnderCentre();
    boxZoom();
    const double expected = 2 * 5 * std::tan(view->GetDepthAngle() / 2) * 200.0 / 300.0;
    EXPECT_NEAR(camera->GetIsoZoom(), expected, 1e-9);
    EXPECT_NEAR(Origin().x, 0.0, 1e-12);
    EXPECT_NEAR(Origin().y, 0.0, 1e-12);
    EXPECT_LT(Origin().z, 5.0);
}

// --- Pan and move in or away

TEST_F(CameraToolTest, PanKeepsThePressedPointUnderThePointer) {
    for (bool perspective : {false, true}) {
        SCOPED_TRACE(perspective);
        if (perspective)
            UsePerspective();
        else
            UseTopOrthographic();
        view->hits.clear();
        BoxUnderCentre();
        C3DOpenGLView::SetToolMode(cmd::kPan, false);
        Press(200, 150);
        for (const ScreenPoint p : {ScreenPoint{224, 118}, ScreenPoint{176, 182}}) {
            Move(p.x, p.y);
            double x = 0, y = 0;
            ScreenOf(Vector3(0, 0, 0), x, y);
            EXPECT_NEAR(x, p.x, 0.5);
            EXPECT_NEAR(y, p.y, 0.5);
        }
        Release(176, 182);
        EXPECT_EQ(Origin().z, 5.0);
    }
}

TEST_F(CameraToolTest, MoveInOutMovesByTheAimVectorWithItsSidewaysPartDoubledPerHundredPixels) {
    UsePerspective();
    TBoxBody* box = AddBox(0.5, 0, 1, 1);
    view->hits.push_back(ScriptedHit::At(box, 190, 140, 210, 160, Vector3(0.5, 0, -4)));
    C3DOpenGLView::SetToolMode(cmd::kMoveOrZoom, false);
    Press(200, 150);
    ASSERT_NE(dynamic_cast<TMoveInOutTool*>(view->GetTrackingTool()), nullptr);
    Move(200, 250);
    EXPECT_NEAR(Origin().x, 1.0, 1e-12);
    EXPECT_NEAR(Origin().y, 0.0, 1e-12);
    EXPECT_NEAR(Origin().z, 1.0, 1e-12);
    Move(200, 100);
    EXPECT_NEAR(Origin().x, -0.5, 1e-12);
    EXPECT_NEAR(Origin().z, 7.0, 1e-12);
    Release(200, 100);
    EXPECT_EQ(C3DOpenGLView::GetToolMode(), cmd::kSelect);
}

// --- Rotate around

TEST_F(CameraToolTest, RotateAroundCursorShowsTheDirectionFromThePivotOutsideTheCircle) {
    C3DOpenGLView::SetToolMode(cmd::kRotateAround, true);
    // The first hover puts the pivot at the centre.
    Move(200, 150);
    auto* tool = dynamic_cast<TRotateAroundTool*>(view->GetHeldTool());
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(tool->HasPivot());
    EXPECT_EQ(tool->GetPivotPoint().x, 200);
    EXPECT_EQ(tool->GetPivotPoint().y, 150);
    EXPECT_EQ(tool->GetRadius(), 100);
    EXPECT_EQ(host.shownCursor, RecordedSystemCursor(SystemCursor::SizeAll));
    struct Row {
        int dx, dy, cursor;
    };
    const Row rows[] = {{10, 5, 9095},   {5, 10, 9096},   {10, -5, 9094},  {5, -10, 224},
                        {-10, -5, 9099}, {-5, -10, 9100}, {-5, 10, 9097},  {-10, 5, 9098}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.cursor);
        // Twelve times out: beyond the circle, inside the window.
        Move(200 + 12 * row.dx, 150 + 12 * row.dy);
        EXPECT_EQ(host.shownCursor, CursorImage(row.cursor));
        // Within the circle: the four arrows.
        Move(200 + row.dx, 150 + row.dy);
        EXPECT_EQ(host.shownCursor, RecordedSystemCursor(SystemCursor::SizeAll));
        // Dragging, the direction shows everywhere.
        EXPECT_EQ(tool->ChooseCursor(ScreenPoint{200 + row.dx, 150 + row.dy}, true), row.cursor);
    }
    // Over empty space without the workaround the pivot stayed.
    EXPECT_EQ(tool->GetPivotPoint().x, 200);
}

TEST_F(CameraToolTest, RollingEndsExactlyLevelWithinSevenDegreesAndKeepsLargerAngles) {
    // Looking along +y, x horizontal.
    struct Row {
        int y;
        double angle;
    };
    for (const Row& row : {Row{160, 0.0}, Row{167, std::atan(17.0 / 120.0)}, Row{133, -std::atan(17.0 / 120.0)}}) {
        SCOPED_TRACE(row.y);
        camera->SetLocalFrame(FrameAt(0, -5, 0, Orientation(kPi / 2, 0, 0)));
        view->hits.clear();
        BoxUnderCentre();
        C3DOpenGLView::SetToolMode(cmd::kRotateAround, true);
        Move(200, 150);
        Press(320, 150);
        auto* tool = dynamic_cast<TRotateAroundTool*>(view->GetTrackingTool());
        ASSERT_NE(tool, nullptr);
        EXPECT_TRUE(tool->IsViewPlaneMode());
        Move(320, row.y);
        const CoordinateFrame frame = camera->GetLocalFrame();
        const double up = Axis(frame, 0).Dot(Vector3(0, 0, 1));
        if (row.angle == 0.0) {
            EXPECT_LT(std::abs(up), 1e-12);
        } else {
            EXPECT_NEAR(std::asin(up), row.angle, 1e-12);
        }
        // The roll turns about the view axis through the pivot.
        const Vector3 pivot = view->WorldToCamera(Vector3(0, 0, 0));
        EXPECT_NEAR(pivot.x, 0.0, 1e-12);
        EXPECT_NEAR(pivot.y, 0.0, 1e-12);
        Release(320, row.y);
    }
}

TEST_F(CameraToolTest, LookingDownOrbitsAsATurntableAboutTheVerticalThroughThePivot) {
    struct Row {
        const char* name;
        bool roundedPastOne;
        bool zeroGravity;
    };
    const Row rows[] = {{"plain", false, false}, {"z axis 1 + 4e-16 long", true, false}, {"no gravity", false, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UsePerspective();
        CoordinateFrame above = FrameAt(3, 0, 5);
        if (row.roundedPastOne) {
            Matrix3 m;
            m.m[2][2] = 1.0 + 4.440892098500626e-16;
            const double angles[3] = {0, 0, 0};
            above.GetOrientation().SetAnglesAndMatrix(angles, m);
        }
        camera->SetLocalFrame(above);
        if (row.roundedPastOne) {
            ASSERT_GT(Axis(camera->GetLocalFrame(), 2).Dot(Vector3(0, 0, 1)), 1.0);
        }
        if (auto* gravity = dynamic_cast<TGravity*>(World().GetObjectByTag(FourCC("Grav"))))
            gravity->SetGravityVector(0, 0, row.zeroGravity ? 0.0 : -9.80665);
        view->hits.clear();
        TBoxBody* body = AddBox(3, 0, 0, 1);
        view->hits.push_back(HitAt(body, Vector3(3, 0, 0)));
        C3DOpenGLView::SetToolMode(cmd::kRotateAround, true);
        Move(200, 150);
        Press(200, 150);
        auto* tool = dynamic_cast<TRotateAroundTool*>(view->GetTrackingTool());
        ASSERT_NE(tool, nullptr);
        EXPECT_FALSE(tool->IsViewPlaneMode());
        EXPECT_TRUE(tool->IsTurntable());
        Move(230, 150);
        // Turned -30 degrees about the vertical, still looking straight down.
        const CoordinateFrame frame = camera->GetLocalFrame();
        const Vector3 z = Axis(frame, 2), x = Axis(frame, 0);
        EXPECT_NEAR(z.z, 1.0, 1e-12);
        EXPECT_NEAR(x.x, std::cos(-30 * kDegree), 1e-12);
        EXPECT_NEAR(x.y, std::sin(-30 * kDegree), 1e-12);
        // The body stays at the centre.
        double px = 0, py = 0;
        ScreenOf(Vector3(3, 0, 0), px, py);
        EXPECT_NEAR(px, 200.0, 0.5);
        EXPECT_NEAR(py, 150.0, 0.5);
        EXPECT_NEAR(frame.GetOrigin().x, 3.0, 1e-12);
        EXPECT_NEAR(frame.GetOrigin().y, 0.0, 1e-12);
        Release(230, 150);
        body->Destroy();
    }
}

TEST_F(CameraToolTest, LookingHorizontallyOrbitsFreelyOneDegreePerPixelAboutTheCameraAxes) {
    const Orientation level(kPi / 2, 0, 0);
    camera->SetLocalFrame(FrameAt(0, -5, 0, level));
    BoxUnderCentre();
    C3DOpenGLView::SetToolMode(cmd::kRotateAround, false);
    Move(200, 150);
    Press(200, 150);
    auto* tool = dynamic_cast<TRotateAroundTool*>(view->GetTrackingTool());
    ASSERT_NE(tool, nullptr);
    EXPECT_FALSE(tool->IsTurntable());
    Move(210, 155);
    // Post-rotated by the Euler angles (-5, -10, 0) degrees.
    const Orientation expected = level * Orientation(-5 * kDegree, -10 * kDegree, 0);
    const Matrix3& m = camera->GetLocalFrame().GetOrientation().GetMatrix();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(m.m[i][j], expected.GetMatrix().m[i][j], 1e-12);
    // About the pivot: the origin still 5 straight ahead.
    const Vector3 pivot = view->WorldToCamera(Vector3(0, 0, 0));
    EXPECT_NEAR(pivot.x, 0.0, 1e-12);
    EXPECT_NEAR(pivot.y, 0.0, 1e-12);
    EXPECT_NEAR(pivot.z, -5.0, 1e-12);
    Release(210, 155);
}

TEST_F(CameraToolTest, HoverPivotFollowsListedObjectsAndIsForgottenWithTheObject) {
    UseTopOrthographic();
    TBoxBody* box = AddBox(1, 0, 0, 1);
    // The hit lies off the body's origin, which shows at (275, 150).
    view->hits.push_back(ScriptedHit::At(box, 280, 130, 300, 150, Vector3(1.2, 0.1, -5)));
    C3DOpenGLView::SetToolMode(cmd::kRotateAround, true);
    Move(100, 100);
    auto* tool = dynamic_cast<TRotateAroundTool*>(view->GetHeldTool());
    ASSERT_NE(tool, nullptr);
    const std::vector<OverlayLine>& circle = tool->GetFeedbackLines().Lines();
    EXPECT_EQ(circle.size(), static_cast<size_t>(TRotateAroundTool::kCircleSegments));
    EXPECT_TRUE(tool->GetCrossLines().IsEmpty());

    struct Row {
        int workaround;
        ScreenPoint pivot;
        bool fromObject;
    };
    for (const Row& row : {Row{0, {290, 140}, false}, Row{1, {275, 150}, true}}) {
        SCOPED_TRACE(row.workaround);
        SetWorkaroundFlags(row.workaround);
        Move(290, 140);
        EXPECT_EQ(tool->GetPivotObject(), box);
        EXPECT_EQ(tool->GetPivotPoint().x, row.pivot.x);
        EXPECT_EQ(tool->GetPivotPoint().y, row.pivot.y);
        EXPECT_EQ(tool->IsPivotFromObject(), row.fromObject);
        // One circle, around the pivot, and a cross through it.
        ASSERT_EQ(circle.size(), static_cast<size_t>(TRotateAroundTool::kCircleSegments));
        for (const OverlayLine& line : circle) {
            const double r = std::hypot(line.from.x - row.pivot.x, line.from.y - row.pivot.y);
            EXPECT_NEAR(r, 100.0, 1.0);
        }
        EXPECT_EQ(tool->GetCrossLines().Lines().size(), 2u);
    }
    // With the workaround the pivot on the object stays while the pointer is
    // within sqrt(3) r of it, and follows the pointer farther out.
    view->hits.clear();
    Move(275 - 150, 150 + 80);
    EXPECT_EQ(tool->GetPivotPoint().x, 275);
    Move(275 - 150, 150 + 100);
    EXPECT_EQ(tool->GetPivotPoint().x, 125);
    EXPECT_FALSE(tool->IsPivotFromObject());
    SetWorkaroundFlags(0);

    // The object going takes the pivot and the circle along.
    box->Destroy();
    EXPECT_EQ(tool->GetPivotObject(), nullptr);
    EXPECT_FALSE(tool->HasPivot());
    EXPECT_TRUE(tool->GetFeedbackLines().IsEmpty());
    // The next hover starts again at the centre.
    Move(30, 30);
    EXPECT_EQ(tool->GetPivotPoint().x, 200);
    EXPECT_EQ(tool->GetPivotPoint().y, 150);
}

// --- What every camera gesture leaves alone

TEST_F(CameraToolTest, CameraGesturesChangeOnlyTheCameraAndRecordOneView) {
    BoxUnderCentre(40);
    // An undo step that must survive.
    (new TEditAction(32772, &World(), true))->Commit();
    ASSERT_NE(Actions(), nullptr);
    ASSERT_EQ(Actions()->GetCount(), 1);
    document->SetModifiedFlag(false);
    Blocks model = WorldBlocks();
    model.erase(camera->GetId());

    for (unsigned mode : {tool_modes::kZoom, cmd::kMoveOrZoom, cmd::kMoveInOut, cmd::kBoxZoom,
                          cmd::kRotateAround, cmd::kRotateViewPlane, cmd::kPan,
                          cmd::kWalk, cmd::kPivot}) {
        SCOPED_TRACE(mode);
        UsePerspective();
        camera->SetIsoZoom(2.0);
        camera->UpdateView();
        const long views = camera->GetViewCount();
        const CameraView before = camera->CaptureView();
        C3DOpenGLView::SetToolMode(mode, false);
        Press(200, 150);
        EXPECT_NE(dynamic_cast<TCameraTool*>(view->GetTrackingTool()), nullptr);
        Move(230, 120);
        Release(230, 120);
        EXPECT_FALSE(camera->CaptureView() == before);
        EXPECT_EQ(camera->GetViewCount(), views + 1);
        EXPECT_FALSE(document->IsModified());
        EXPECT_EQ(Actions()->GetCount(), 1);
        EXPECT_TRUE(Actions()->CanUndo());
        Blocks after = WorldBlocks();
        after.erase(camera->GetId());
        EXPECT_TRUE(SameBlocks(after, model, World()));
    }
}

TEST_F(CameraToolTest, AViewWithoutItsCameraMovesNothing) {
    BoxUnderCentre(40);
    const CameraView before = camera->CaptureView();
    const long views = camera->GetViewCount();
    // 32892 and 32922 are offered without a camera.
    view->AttachCamera(nullptr);
    for (unsigned mode : {cmd::kBoxZoom, cmd::kMoveOrZoom}) {
        SCOPED_TRACE(mode);
        C3DOpenGLView::SetToolMode(mode, false);
        Move(200, 150);
        EXPECT_NE(dynamic_cast<TCameraTool*>(view->GetHeldTool()), nullptr);
        Press(200, 150);
        Move(230, 120);
        Release(230, 120);
        EXPECT_TRUE(MessageTexts().empty());
    }
    // A tool made for a camera the view no longer shows.
    view->AttachCamera(camera);
    C3DOpenGLView::SetToolMode(cmd::kPan, false);
    Move(200, 150);
    auto* other = new TCameraBase();
    other->SetId(World().NewObjectId());
    World().AddChild(other);
    view->AttachCamera(other);
    const CameraView otherBefore = other->CaptureView();
    Press(200, 150);
    Move(230, 120);
    Release(230, 120);
    EXPECT_TRUE(other->CaptureView() == otherBefore);
    EXPECT_TRUE(camera->CaptureView() == before);
    EXPECT_EQ(camera->GetViewCount(), views);
}

}  // namespace
}  // namespace camera_tools_test_cpp
