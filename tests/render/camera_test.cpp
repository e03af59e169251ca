// Cameras: the lens setters and their notices, the view history, aiming at a
// target, framing a box or the selection, the standard views the space
// manager fits, the turn notice and the camera manager.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/TBoundingBox.h"
#include "core/TDimensionCode.h"
#include "model/TBoxBody.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "render/camera/TCameraBase.h"
#include "render/camera/TCameraMgr.h"
#include "support/camera_test_support.h"

namespace camera_test_cpp {
namespace {

using namespace camera_test;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
const double kHalfSqrt2 = std::sqrt(0.5);

// A camera on its own, outside a world. The classes are registered first, before the object is
// constructed.
Owned<TCameraBase> NewCamera() {
    RegisterCameraTestClasses();
    return Owned<TCameraBase>(new TCameraBase());
}

// Moves the camera to a distinct place.
void MoveTo(TCameraBase& camera, double x) { camera.SetLocalFrame(FrameAt(x, 0, 3)); }

TEST(CameraTest, NewCameraLooksDownMinusZFromThreeUnitsUp) {
    Owned<TCameraBase> camera = NewCamera();
    EXPECT_EQ(camera->GetWorldFrame(), FrameAt(0, 0, 3));
    // 40 degrees in radians, about 0.698.
    EXPECT_EQ(camera->GetDepthAngle(), 40 * 3.141592653589793 / 180);
    EXPECT_EQ(camera->GetIsoZoom(), 0.5);
    EXPECT_TRUE(camera->IsPerspective());
    EXPECT_EQ(camera->GetHome().isoZoom, 1.0);
    EXPECT_EQ(camera->GetHome().depthAngle, 0.5);
    EXPECT_TRUE(camera->GetHome().frame.IsIdentity());
    // A new camera is its own target, aiming at the point one unit ahead of its eye.
    EXPECT_EQ(camera->GetTrackedObject(), camera.get());
    EXPECT_EQ(camera->GetTargetOffset(), Vector3(0, 0, -1));
    camera->SetId(7);
    std::string name;
    camera->GetBaseName(name);
    EXPECT_EQ(name, "camera[7]");
}

TEST(CameraTest, LensSettersIgnoreValuesNotAboveZeroAndUnchangedOnes) {
    struct Case {
        const char* name;
        double value;
        bool changes;
    } cases[] = {{"zero", 0.0, false},          {"negative", -0.1, false}, {"NaN", kNaN, false},
                 {"infinite", kInf, false},     {"unchanged", 0.25, false}, {"new value", 0.75, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each value is tried on both setters, with a new camera each time so that one setter's
        // result cannot hide the other's.
        for (const bool zoom : {true, false}) {
            Owned<TCameraBase> camera = NewCamera();
            // Set before the recorder is attached, so only the second call is counted. It also
            // gives the unchanged case its starting value of 0.25.
            zoom ? camera->SetIsoZoom(0.25) : camera->SetDepthAngle(0.25);
            NoticeRecorder notices;
            camera->AddObserver(&notices, true);
            zoom ? camera->SetIsoZoom(c.value) : camera->SetDepthAngle(c.value);
            const double now = zoom ? camera->GetIsoZoom() : camera->GetDepthAngle();
            EXPECT_EQ(now, c.changes ? c.value : 0.25) << (zoom ? "iso zoom" : "depth angle");
            EXPECT_EQ(notices.Count("Lens"), c.changes ? 1 : 0);
            // The recorder is declared after the camera and so is destroyed before it; taken off
            // here, it can get no notice after its own end.
            camera->RemoveObserver(&notices, true);
        }
    }
}

TEST(CameraTest, PerspectiveSwitchAnnouncesLensOnlyOnAChange) {
    CameraWorld w;
    TCameraBase* camera = w.AddCamera();
    NoticeRecorder notices;
    camera->AddObserver(&notices, true);
    // The camera is in perspective already. Asking for it again does nothing, and the reset view
    // argument is ignored along with it.
    camera->SetPerspective(true, true);
    EXPECT_EQ(notices.Count("Lens"), 0);
    EXPECT_TRUE(w.space->calls.empty());

    camera->SetPerspective(false, false);
    EXPECT_FALSE(camera->IsPerspective());
    EXPECT_EQ(notices.Count("Lens"), 1);
    EXPECT_TRUE(w.space->calls.empty());

    // With reset view the camera frames the world first.
    w.space->viewAllFrame = FrameAt(0, 0, 20);
    camera->SetPerspective(true, true);
    EXPECT_EQ(w.space->calls, (std::vector<std::string>{"invalidate", "all"}));
    EXPECT_EQ(camera->GetWorldFrame(), FrameAt(0, 0, 20));
    // The notice comes last, so an observer that reacts to it finds the camera already framed.
    EXPECT_EQ(notices.tags.back(), FourCC("Lens"));
    camera->RemoveObserver(&notices, true);
}

TEST(CameraTest, HistoryKeepsTheLastFiftyDistinctViews) {
    Owned<TCameraBase> camera = NewCamera();
    EXPECT_FALSE(camera->CanGoBack());
    EXPECT_FALSE(camera->CanGoForward());
    // One view more than the history holds. The oldest, at x = 1, is dropped, so view 1 is the one
    // at x = 2 and view 50 the one at x = 51. Indices start at 1.
    for (int i = 1; i <= 51; ++i) {
        MoveTo(*camera, i);
        camera->UpdateView();
    }
    ASSERT_EQ(camera->GetViewCount(), 50);
    EXPECT_EQ(camera->GetCurrentViewIndex(), 50);
    EXPECT_EQ(camera->GetStoredView(1).frame, FrameAt(2, 0, 3));
    EXPECT_EQ(camera->GetStoredView(50).frame, FrameAt(51, 0, 3));
    EXPECT_TRUE(camera->CanGoBack());
    EXPECT_FALSE(camera->CanGoForward());

    // Walk to the first view and back to the last; the ends do nothing.
    for (int i = 0; i < 49; ++i) camera->PreviousView();
    // 49 steps back from view 50 end at view 1.
    EXPECT_EQ(camera->GetCurrentViewIndex(), 1);
    EXPECT_EQ(camera->GetLocalFrame(), FrameAt(2, 0, 3));
    EXPECT_FALSE(camera->CanGoBack());
    EXPECT_TRUE(camera->CanGoForward());
    camera->PreviousView();
    EXPECT_EQ(camera->GetCurrentViewIndex(), 1);
    // 49 steps would be enough; the other eleven must stop at the last view instead of running
    // past it.
    for (int i = 0; i < 60; ++i) camera->NextView();
    EXPECT_EQ(camera->GetCurrentViewIndex(), 50);
    EXPECT_EQ(camera->GetLocalFrame(), FrameAt(51, 0, 3));
    EXPECT_EQ(camera->GetViewCount(), 50);
}

TEST(CameraTest, AMoveAfterPreviousDropsTheViewsAheadAndTheSameViewIsStoredOnce) {
    Owned<TCameraBase> camera = NewCamera();
    for (int i = 1; i <= 3; ++i) {
        MoveTo(*camera, i);
        camera->UpdateView();
        // The second call finds the camera unmoved and must store nothing, which is why three
        // rounds give three views and not six.
        camera->UpdateView();
    }
    ASSERT_EQ(camera->GetViewCount(), 3);
    camera->PreviousView();
    camera->PreviousView();
    EXPECT_EQ(camera->GetCurrentViewIndex(), 1);
    // Going back drops nothing by itself. The views ahead go when a new view is stored.
    EXPECT_EQ(camera->GetViewCount(), 3);

    MoveTo(*camera, 9);
    camera->UpdateView();
    // From view 1 the new view becomes view 2, and the old views at x = 2 and x = 3 are gone.
    ASSERT_EQ(camera->GetViewCount(), 2);
    EXPECT_EQ(camera->GetStoredView(1).frame, FrameAt(1, 0, 3));
    EXPECT_EQ(camera->GetStoredView(2).frame, FrameAt(9, 0, 3));
    EXPECT_FALSE(camera->CanGoForward());
}

TEST(CameraTest, NavigationAppliesTheStoredLensThroughTheSetters) {
    Owned<TCameraBase> camera = NewCamera();
    camera->UpdateView();
    camera->SetIsoZoom(3.0);
    camera->SetDepthAngle(0.2);
    // The camera has not moved since the first view, so the lens alone has to make this one
    // distinct.
    camera->UpdateView();
    NoticeRecorder notices;
    camera->AddObserver(&notices, true);
    camera->PreviousView();
    EXPECT_EQ(camera->GetIsoZoom(), 0.5);
    EXPECT_EQ(camera->GetDepthAngle(), TCameraBase::kDefaultDepthAngle);
    // One notice for each setter: the zoom goes from 3.0 back to 0.5 and the depth angle from 0.2
    // back to its default.
    EXPECT_EQ(notices.Count("Lens"), 2);
    camera->RemoveObserver(&notices, true);
}

TEST(CameraTest, HomeIsSetFromTheCurrentViewAndApplied) {
    Owned<TCameraBase> camera = NewCamera();
    camera->SetLocalFrame(FrameAt(1, 2, 3, Orientation(0.1, 0.2, 0.3)));
    camera->SetIsoZoom(2.0);
    // The home takes the whole view, which is the frame together with both lens values, so the
    // comparison is made on complete views.
    camera->SetHomeToCurrent();
    EXPECT_EQ(camera->GetHome(), camera->CaptureView());

    MoveTo(*camera, 8);
    camera->SetIsoZoom(5.0);
    camera->ApplyHome();
    EXPECT_EQ(camera->CaptureView(), camera->GetHome());
    // Going home also records the home as the newest view in the history.
    EXPECT_EQ(camera->GetStoredView(camera->GetViewCount()), camera->GetHome());
}

TEST(CameraTest, AimPointsMinusZThroughTheTarget) {
    CameraWorld w;
    TCameraBase* camera = w.AddCamera();
    auto* object = new TBoxBody();
    w.world->AddChild(object);
    // The offsets cover the axes, both signs and slanted directions. With the eye at (0, 0, 5),
    // the offset (0, 0, 10) puts the target at (0.5, 0, 10), almost directly behind the camera, so
    // it has to turn nearly all the way round.
    const Vector3 offsets[] = {{1, 1, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-2, 0, 0},
                               {0, -3, 0}, {0, 0, 10}, {-1, 2, 7}, {3, -1, -4}};
    for (const CoordinateFrame& place : {FrameAt(0, 0, 5), FrameAt(1, -2, 5, Orientation(0.4, -0.3, 1.1))}) {
        for (const Vector3& offset : offsets) {
            SCOPED_TRACE(::testing::Message() << "offset " << offset.x << " " << offset.y << " " << offset.z);
            camera->SetLocalFrame(place);
            // The object somewhere turned, so the offset is in its axes.
            object->SetLocalFrame(FrameAt(0.5, 0, 0, Orientation(0, 0, 0.7)));
            camera->SetTrackedObject(object, offset.x, offset.y, offset.z);
            // Worked out apart from the camera. For the offset (1, 0, 0) the object's turn of 0.7
            // gives about (0.5 + 0.765, 0.644, 0).
            const Vector3 target = object->GetWorldFrame().TransformPoint(offset);
            const CoordinateFrame& frame = camera->GetWorldFrame();
            // Aiming turns the camera but never shifts its eye.
            EXPECT_EQ(frame.GetOrigin(), place.GetOrigin());
            EXPECT_LT(DistanceFromViewAxis(frame, target), 1e-9);
            // In front, not behind.
            EXPECT_GT((target - frame.GetOrigin()).Dot(ViewDirection(frame)), 0.0);
            EXPECT_EQ(camera->GetTargetOffset(), offset);
        }
    }
    EXPECT_EQ(camera->GetTrackedObject(), object);
    // The target going away leaves the camera aiming at itself.
    object->Destroy();
    // The camera falls back to itself as its target, so it holds no pointer to the destroyed body.
    EXPECT_EQ(camera->GetTrackedObject(), camera);
}

TEST(CameraTest, ACameraTargetingItselfTurnsToThePointAndThenAimsStraightAhead) {
    Owned<TCameraBase> camera = NewCamera();
    const CoordinateFrame place = FrameAt(2, 0, 1, Orientation(0.3, 0.2, 0.1));
    camera->SetLocalFrame(place);
    // Computed from the frame before the turn, because the offset is in the camera's own axes and
    // those change as it aims.
    const Vector3 point = place.TransformPoint(Vector3(1, 1, 0));
    camera->SetTrackedObject(nullptr, 1, 1, 0);
    EXPECT_LT(DistanceFromViewAxis(camera->GetWorldFrame(), point), 1e-9);
    // A null target means the camera itself.
    EXPECT_EQ(camera->GetTrackedObject(), camera.get());
    const Vector3 ahead = camera->GetTargetOffset();
    EXPECT_EQ(ahead.x, 0.0);
    EXPECT_EQ(ahead.y, 0.0);
    // The aim point stays where it is in the world, at sqrt(1 + 1) = 1.414 from the eye. After the
    // turn it lies straight ahead, so the offset is rewritten as (0, 0, -1.414); keeping (1, 1, 0)
    // would turn the camera again at the next aiming.
    EXPECT_NEAR(ahead.z, -std::sqrt(2.0), 1e-15);

    // Aiming straight ahead, or at the eye itself, turns nothing.
    const CoordinateFrame turned = camera->GetLocalFrame();
    NoticeRecorder notices;
    camera->AddObserver(&notices, true);
    camera->SetTrackedObject(camera.get(), 0, 0, -4);
    camera->SetTrackedObject(nullptr, 0, 0, 0);
    EXPECT_EQ(camera->GetLocalFrame(), turned);
    EXPECT_EQ(notices.Count("Move"), 0);
    camera->RemoveObserver(&notices, true);
}

TEST(CameraTest, TargetAttributesAreLengthsThatReAim) {
    Owned<TCameraBase> camera = NewCamera();
    const FourCC tags[] = {camera_attributes::kTargetX, camera_attributes::kTargetY, camera_attributes::kTargetZ};
    for (int axis = 0; axis < 3; ++axis) {
        double value = 0, min = 0, max = 0;
        TDimensionCode dimension = kDimNone;
        bool editable = false;
        ASSERT_TRUE(camera->GetRealAttr(tags[axis], &value, &min, &max, &dimension, &editable));
        // The starting offset is (0, 0, -1), so only the third attribute differs from zero.
        EXPECT_EQ(value, axis == 2 ? -1.0 : 0.0);
        EXPECT_EQ(dimension, kDimLength);
    }
    // x = 1 with z = -1: a turn of 45 degrees to the right.
    ASSERT_TRUE(camera->SetRealAttr(camera_attributes::kTargetX, 1.0));
    // The direction (1, 0, -1) scaled to length one is (0.7071, 0, -0.7071).
    const Vector3 view = ViewDirection(camera->GetWorldFrame());
    EXPECT_NEAR(view.x, kHalfSqrt2, 1e-12);
    EXPECT_NEAR(view.y, 0.0, 1e-12);
    EXPECT_NEAR(view.z, -kHalfSqrt2, 1e-12);
}

TEST(CameraTest, TurningAnnouncesCPreWithZeroAndMovingAloneDoesNot) {
    Owned<TCameraBase> camera = NewCamera();
    NoticeRecorder notices;
    camera->AddObserver(&notices, true);
    camera->SetLocalFrame(FrameAt(4, 4, 4));
    EXPECT_EQ(notices.Count("CPre"), 0);
    camera->SetLocalFrame(FrameAt(4, 4, 4, Orientation(0, 0.5, 0)));
    camera->SetLocalFrame(FrameAt(5, 5, 5, Orientation(0, 0.5, 0)));
    // One notice from three moves. The second changes the orientation; the third keeps that
    // orientation and changes the place alone.
    EXPECT_EQ(notices.presetValues, std::vector<long>{0});
    camera->RemoveObserver(&notices, true);
}

TEST(CameraTest, StandardViewsTakeTheFitsOfTheSpaceManager) {
    // Each command with the direction number passed to the space manager and the world axis the
    // camera then looks along. The front view looks along minus x, so its eye is on the plus x
    // side.
    const struct {
        unsigned command;
        int direction;
        Vector3 looksAlong;
    } cases[] = {{camera_commands::kFrontView, 0, {-1, 0, 0}},  {camera_commands::kBackView, 1, {1, 0, 0}},
                 {camera_commands::kLeftView, 2, {0, 1, 0}},    {camera_commands::kRightView, 3, {0, -1, 0}},
                 {camera_commands::kTopView, 4, {0, 0, -1}},    {camera_commands::kBottomView, 5, {0, 0, 1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        CameraWorld w;
        TCameraBase* camera = w.AddCamera();
        // Differs from the default, so the angle logged below shows that the camera passes on its
        // own.
        camera->SetDepthAngle(0.3);
        NoticeRecorder notices;
        camera->AddObserver(&notices, true);
        camera->ShowStandardView(c.command);
        EXPECT_EQ(w.space->calls, (std::vector<std::string>{"invalidate", "standard " + std::to_string(c.direction)}));
        EXPECT_EQ(w.space->anglesAsked, std::vector<double>{0.3});
        EXPECT_EQ(camera->GetWorldFrame(), FakeSpaceMgr::StandardFrame(c.direction));
        // The expected zoom is different for each direction, for example 5.0 for direction 4, so a
        // mixed-up fit would show here too.
        EXPECT_EQ(camera->GetIsoZoom(), 1.0 + c.direction);
        const Vector3 view = ViewDirection(camera->GetWorldFrame());
        EXPECT_LT((view - c.looksAlong).Length(), 1e-12);
        EXPECT_EQ(camera->GetStoredView(camera->GetViewCount()), camera->CaptureView());
        EXPECT_EQ(camera->GetCurrentViewIndex(), camera->GetViewCount());
        ASSERT_FALSE(notices.presetValues.empty());
        // Turning the camera announces a preset of zero. The command's own id must come after
        // that, or an observer would be left with zero as the last word.
        EXPECT_EQ(notices.presetValues.back(), static_cast<long>(c.command));
        camera->RemoveObserver(&notices, true);
    }
}

TEST(CameraTest, ViewAllFitsAlongTheCamerasOwnAxisAndOtherIdsDoNothing) {
    CameraWorld w;
    TCameraBase* camera = w.AddCamera();
    const CoordinateFrame start = FrameAt(1, 2, 3, Orientation(0.2, 0.1, 0));
    camera->SetLocalFrame(start);
    camera->ShowStandardView(9036);
    camera->ShowStandardView(9043);
    // Neither id is a standard view, so the space manager is not even told to invalidate.
    EXPECT_TRUE(w.space->calls.empty());

    w.space->viewAllFrame = FrameAt(7, 8, 9, Orientation(0.2, 0.1, 0));
    w.space->viewAllExtent = 6.5;
    NoticeRecorder notices;
    camera->AddObserver(&notices, true);
    camera->ShowStandardView(camera_commands::kViewAll);
    EXPECT_EQ(w.space->calls, (std::vector<std::string>{"invalidate", "all"}));
    ASSERT_EQ(w.space->camerasAsked.size(), 1u);
    // The fit is asked for with the frame the camera had before it moved, and with its current
    // depth angle.
    EXPECT_EQ(w.space->camerasAsked[0], start);
    EXPECT_EQ(w.space->anglesAsked[0], TCameraBase::kDefaultDepthAngle);
    EXPECT_EQ(camera->GetWorldFrame(), w.space->viewAllFrame);
    EXPECT_EQ(camera->GetIsoZoom(), 6.5);
    EXPECT_EQ(camera->GetStoredView(camera->GetViewCount()), camera->CaptureView());
    // The fitted frame has the same orientation as the start, so nothing turned, and View All
    // announces no preset of its own.
    EXPECT_EQ(notices.Count("CPre"), 0);
    camera->RemoveObserver(&notices, true);
}

// The template camera's place and turn: looking at the origin from above
// one corner.
CoordinateFrame TurnedCameraFrame() {
    CoordinateFrame frame = FrameAt(1.1653340730179186, 1.1646994629305128, 0.28119674987605336,
                                    Orientation(1.8266768100789290, -0.78504580706201724, 0.18285629560695645));
    // Half a turn about the camera's own y axis. The angles above face away from the origin; after
    // this, minus z points towards it.
    frame.PostRotate(Orientation(0, -3.141592653589793, 0));
    return frame;
}

TEST(CameraTest, LookAtSelectionWithNothingSelectedPerformsViewAll) {
    // Nothing selected comes in two forms, a world without a selection object and one whose
    // selection is empty. Both must end in View All.
    for (const bool withSelection : {false, true}) {
        SCOPED_TRACE(withSelection);
        CameraWorld w;
        if (withSelection) w.AddSelection();
        TCameraBase* camera = w.AddCamera();
        w.space->viewAllFrame = FrameAt(0, 0, 12);
        camera->LookAtSelection();
        EXPECT_EQ(w.space->calls, (std::vector<std::string>{"invalidate", "all"}));
        EXPECT_EQ(camera->GetWorldFrame(), FrameAt(0, 0, 12));
    }
}

TEST(CameraTest, LookAtSelectionFramesTheBoxInTheCamerasAxes) {
    CameraWorld w;
    FakeSelection* selection = w.AddSelection();
    TCameraBase* camera = w.AddCamera();
    const CoordinateFrame start = TurnedCameraFrame();
    camera->SetLocalFrame(start);
    auto* box = new TBoxBody();
    const double size[3] = {0.4, 0.2, 0.6};
    box->SetSize(size);
    // Turned against both the world and the camera, so a box measured in the wrong axes would give
    // a different size and centre.
    box->SetLocalFrame(FrameAt(0.3, -0.2, 0.1, Orientation(0.1, 0.2, 0.3)));
    w.world->AddChild(box);
    selection->selection.Add(box);

    // The expected box: the body's corners in the camera's axes.
    TBoundingBox own;
    box->GetBoundingBox(own);
    TBoundingBox inCamera;
    // Takes a point from the body's axes to the world and from there into the camera's axes as
    // they were at the start.
    const CoordinateFrame toCamera = start.Inverse() * box->GetWorldFrame();
    for (int corner = 0; corner < 8; ++corner) {
        // Bits 0, 1 and 2 of the counter choose the maximum or the minimum in x, y and z. Corner
        // 5, for example, is (max, min, max).
        Vector3 p((corner & 1) ? own.Max()[0] : own.Min()[0], (corner & 2) ? own.Max()[1] : own.Min()[1],
                  (corner & 4) ? own.Max()[2] : own.Min()[2]);
        const Vector3 q = toCamera.TransformPoint(p);
        const double at[3] = {q.x, q.y, q.z};
        inCamera.AddPoint(at);
    }
    double extent[3], centre[3];
    inCamera.GetSize(extent);
    inCamera.GetCenter(centre);

    camera->LookAtSelection();
    const CoordinateFrame& frame = camera->GetWorldFrame();
    // Framing shifts the eye and leaves the orientation untouched, so the angles must match
    // exactly.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(frame.GetOrientation().GetAngle(i), start.GetOrientation().GetAngle(i));
    // The zoom is the larger of the box's width and height as the camera sees them. Its depth
    // plays no part in the zoom, only in the distance.
    EXPECT_NEAR(camera->GetIsoZoom(), std::max(extent[0], extent[1]), 1e-12);
    const Vector3 boxCentre = start.TransformPoint(Vector3(centre[0], centre[1], centre[2]));
    EXPECT_LT(DistanceFromViewAxis(frame, boxCentre), 1e-9);
    // The near face lies the framing distance in front of the eye.
    const double distance = camera->GetIsoZoom() / std::atan(2 * camera->GetDepthAngle());
    // The camera looks along minus z, so the near face is the one with the greatest z. Half the
    // box's depth therefore comes on top of the framing distance to reach the centre.
    EXPECT_NEAR((boxCentre - frame.GetOrigin()).Dot(ViewDirection(frame)),
                distance + (inCamera.Max()[2] - centre[2]), 1e-9);
    EXPECT_EQ(camera->GetStoredView(camera->GetViewCount()), camera->CaptureView());
    EXPECT_TRUE(w.space->calls.empty());
}

TEST(CameraTest, LookAtSelectionGrowsAPointByTheSymbolSizeAndTakesAConstraintsCoords) {
    CameraWorld w;
    w.space->symbolSize = 0.25;
    FakeSelection* selection = w.AddSelection();
    TCameraBase* camera = w.AddCamera();
    auto* coord = new TCoord();
    coord->SetLocalFrame(FrameAt(1, 2, 0));
    w.world->AddChild(coord);
    selection->selection.Add(coord);
    camera->LookAtSelection();
    // A point has no extent of its own. Grown by 0.25 to either side it is 0.5 across, which gives
    // the zoom something above zero to work with.
    EXPECT_DOUBLE_EQ(camera->GetIsoZoom(), 0.5);
    EXPECT_LT(DistanceFromViewAxis(camera->GetWorldFrame(), Vector3(1, 2, 0)), 1e-12);

    // A constraint adds the boxes of the coords it joins; other objects
    // add nothing.
    selection->DeselectAll();
    auto* other = new TCoord();
    other->SetLocalFrame(FrameAt(-1, 4, 0));
    w.world->AddChild(other);
    auto* constraint = new TConstraint();
    w.world->AddChild(constraint);
    constraint->AddAttachment(coord);
    constraint->AddAttachment(other);
    selection->selection.Add(constraint);
    selection->selection.Add(w.space);
    // Back to the starting place, so the second framing does not depend on where the first one
    // left the camera.
    camera->SetLocalFrame(FrameAt(0, 0, 3));
    camera->LookAtSelection();
    // The coords at (1, 2, 0) and (-1, 4, 0) span 2 by 2 around (0, 3, 0). The zoom is exactly
    // 2.0, so this box was not grown by the symbol size.
    EXPECT_DOUBLE_EQ(camera->GetIsoZoom(), 2.0);
    EXPECT_LT(DistanceFromViewAxis(camera->GetWorldFrame(), Vector3(0, 3, 0)), 1e-12);
    EXPECT_TRUE(w.space->calls.empty());
}

TEST(CameraTest, LookAtIgnoresEmptyAndInfiniteBoxes) {
    Owned<TCameraBase> camera = NewCamera();
    const double a[3] = {1, 1, 1}, b[3] = {kInf, 2, 2};
    // A box without points, one shrunk to a single point and one that is endless in x. LookAt
    // leaves the camera alone for all three; the growing of a point seen in the selection test is
    // not done here.
    for (const TBoundingBox& box : {TBoundingBox(), TBoundingBox(a, a), TBoundingBox(a, b)}) {
        camera->LookAt(box);
        EXPECT_EQ(camera->GetLocalFrame(), FrameAt(0, 0, 3));
        EXPECT_EQ(camera->GetIsoZoom(), 0.5);
    }
}

TEST(CameraTest, ManagerWorksOnTheWorldsFirstCameraAndIsWhatTheDocumentFinds) {
    CameraWorld w;
    EXPECT_EQ(FindCameraManager(w.world.get()), nullptr);
    auto* manager = new TCameraMgr();
    w.world->AddChild(manager);
    // The document's edits reach the manager only through this lookup.
    CameraManagerServices* found = FindCameraManager(w.world.get());
    // The lookup returns the services interface, so the manager is cast to that base before the
    // pointers are compared.
    ASSERT_EQ(found, static_cast<CameraManagerServices*>(manager));
    EXPECT_EQ(manager->GetFirstCamera(), nullptr);
    // Without a camera both calls report false, and the space manager is not asked for anything.
    EXPECT_FALSE(found->ResetFirstCameraView());
    EXPECT_FALSE(found->RehomeFirstCamera());
    EXPECT_TRUE(w.space->calls.empty());

    TCameraBase* first = w.AddCamera();
    TCameraBase* second = w.AddCamera();
    // The camera added first, not the one added last.
    EXPECT_EQ(manager->GetFirstCamera(), first);
    w.space->viewAllFrame = FrameAt(3, 3, 3);
    EXPECT_TRUE(found->ResetFirstCameraView());
    EXPECT_EQ(first->GetWorldFrame(), FrameAt(3, 3, 3));
    EXPECT_EQ(second->GetWorldFrame(), FrameAt(0, 0, 3));
    // Takes the view that the reset above has just produced as the home of the first camera.
    EXPECT_TRUE(found->RehomeFirstCamera());
    EXPECT_EQ(first->GetHome(), first->CaptureView());
    // The second camera was left alone: its home is still the default, which differs from its
    // view.
    EXPECT_NE(second->GetHome(), second->CaptureView());
}

TEST(CameraTest, ManagerFramesEveryCameraAndHasEachRecordItsView) {
    CameraWorld w;
    auto* manager = new TCameraMgr();
    w.world->AddChild(manager);
    CameraManagerServices* found = FindCameraManager(w.world.get());
    ASSERT_NE(found, nullptr);
    found->ApplyViewCommandToAll();  // no camera: nothing to do
    found->UpdateAllCameras();
    EXPECT_TRUE(w.space->calls.empty());

    TCameraBase* first = w.AddCamera();
    TCameraBase* second = w.AddCamera();
    // Each camera fits the view along its own axis.
    second->SetLocalFrame(FrameAt(0, 5, 0, RotationWithZAlong(Vector3(0, 1, 0))));
    w.space->viewAllFrame = FrameAt(3, 3, 3);
    w.space->viewAllExtent = 7.0;
    found->ApplyViewCommandToAll();
    ASSERT_EQ(w.space->camerasAsked.size(), 2u);
    // The cameras are served in the order they were added, and each request carries the frame that
    // camera had before it was moved.
    EXPECT_EQ(w.space->camerasAsked[0], FrameAt(0, 0, 3));
    EXPECT_EQ(w.space->camerasAsked[1], FrameAt(0, 5, 0, RotationWithZAlong(Vector3(0, 1, 0))));
    for (TCameraBase* camera : {first, second}) {
        EXPECT_EQ(camera->GetWorldFrame(), FrameAt(3, 3, 3));
        EXPECT_EQ(camera->GetIsoZoom(), 7.0);
    }

    // A camera moved since its last recorded view records the new one; one
    // showing its last view records nothing twice.
    const long views = first->GetViewCount();
    second->SetLocalFrame(FrameAt(1, 2, 3));
    // Counted after the move, since SetLocalFrame by itself records no view; the one added below
    // comes from UpdateAllCameras.
    const long secondViews = second->GetViewCount();
    found->UpdateAllCameras();
    // The first camera still shows the view that framing recorded, so its count stays the same.
    EXPECT_EQ(first->GetViewCount(), views);
    ASSERT_EQ(second->GetViewCount(), secondViews + 1);
    EXPECT_EQ(second->GetStoredView(second->GetViewCount()), second->CaptureView());
    EXPECT_EQ(second->GetCurrentViewIndex(), second->GetViewCount());
}

}  // namespace

}  // namespace
}  // namespace camera_test_cpp
