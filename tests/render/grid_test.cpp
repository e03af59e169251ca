// The edit grid: the plane each mode gives, following the camera, its
// commands and keys, and that documents never hold it.

#include <gtest/gtest.h>

#include <algorithm>

#include "core/TObjectStreamWriter.h"
#include "document/TEditAction.h"
#include "render/camera/TCameraBase.h"
#include "render/camera/TGrid.h"
#include "support/camera_test_support.h"

namespace grid_test_cpp {
namespace {

using namespace camera_test;

namespace {

constexpr double kPi = 3.141592653589793;

// Expected values of GetAngle(0), GetAngle(1) and GetAngle(2), in radians.
struct Angles {
    double a, b, c;
};

// The origin is compared exactly and the angles to within 1e-15, so a grid that follows a camera
// may take over its turn but never its position.
void ExpectAngles(const CoordinateFrame& frame, Angles expected) {
    EXPECT_TRUE(frame.GetOrigin() == Vector3(0, 0, 0));
    EXPECT_NEAR(frame.GetOrientation().GetAngle(0), expected.a, 1e-15);
    EXPECT_NEAR(frame.GetOrientation().GetAngle(1), expected.b, 1e-15);
    EXPECT_NEAR(frame.GetOrientation().GetAngle(2), expected.c, 1e-15);
}

// The three frames automatic mode chooses between, named for the axis the camera mainly looks
// along. The fixed mode 0 has angles of its own, (0, -pi/2, 0), and not those of kXPlane.
const Angles kXPlane{kPi / 2, kPi / 2, 0};
const Angles kYPlane{kPi / 2, 0, 0};
const Angles kZPlane{0, 0, 0};

// Puts one camera and one grid in a world, with a recorder listening to the grid. The grid starts
// without a camera, so a test of following must call SetCamera first.
class GridTest : public ::testing::Test {
protected:
    void SetUp() override {
        camera = w.AddCamera();
        grid = new TGrid();
        // A fixed id instead of NewObjectId makes the name "grid[12]" predictable.
        grid->SetId(12);
        w.world->AddChild(grid);
        grid->AddObserver(&notices, true);
    }
    void TearDown() override {
        // Members are destroyed in reverse order, so notices goes before w, whose world still
        // holds the grid. Detaching here keeps the grid from notifying a recorder that is gone.
        if (grid) grid->RemoveObserver(&notices, true);
    }
    // Turns the camera so that its viewing axis (its z) is along v.
    void LookAlong(Vector3 v) { camera->SetLocalFrame(FrameAt(1, 2, 3, RotationWithZAlong(v))); }

    CameraWorld w;
    TCameraBase* camera = nullptr;
    TGrid* grid = nullptr;
    NoticeRecorder notices;
};

TEST_F(GridTest, NewGridIsAutomaticNotPersistentAndNamedByItsId) {
    EXPECT_EQ(grid->GetPlaneMode(), TGrid::kAutomatic);
    EXPECT_FALSE(grid->IsFixedPlane());
    EXPECT_FALSE(grid->IsCameraAligned());
    EXPECT_FALSE(grid->IsPersistent());
    EXPECT_EQ(grid->GetCamera(), nullptr);
    ColorRGB color;
    grid->GetColor(color);
    EXPECT_EQ(color, ColorRGB(0.0078, 0.6992, 0.9922));
    EXPECT_EQ(grid->GetName(), "grid[12]");

    // Saving the world writes no grid block.
    TObjectStreamWriter writer(nullptr, kPurposeDocument);
    w.world->WriteObjects(writer);
    const MemoryBlock& block = *writer.GetBuffer();
    const std::string bytes(reinterpret_cast<const char*>(block.Data()), static_cast<size_t>(block.GetSize()));
    // Finding the space manager's tag proves that the world's children were written at all;
    // without it the missing grid tag would prove nothing.
    EXPECT_NE(bytes.find("SMgr"), std::string::npos);
    EXPECT_EQ(bytes.find("gRID"), std::string::npos);
}

// The z plane wins as soon as the axis has a z share of about 0.2, even when x or y is far larger:
// (1, 0, 0.21) gives z and (1, 0, 0.19) gives x. Below that the larger of x and y decides, and the
// tie (1, 1, 0.1) goes to y. The sign of the axis does not matter.
TEST_F(GridTest, AutomaticModeTakesThePlaneFacingTheCameraFavouringZ) {
    const struct {
        Vector3 axis;
        Angles plane;
    } cases[] = {{{0, 0, 1}, kZPlane},     {{0, 0, -1}, kZPlane},     {{1, 0, 0.21}, kZPlane},
                 {{1, 0, 0.19}, kXPlane},  {{-1, 0, -0.19}, kXPlane}, {{1, 1, 0.1}, kYPlane},
                 {{0.2, -1, 0.1}, kYPlane}, {{0.1, 1, 0.25}, kZPlane}, {{0.1, 1, 0.19}, kYPlane}};
    grid->SetCamera(camera);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.axis.x << " " << c.axis.y << " " << c.axis.z);
        LookAlong(c.axis);
        // Only the camera was moved, so the grid has to have followed without being called.
        ExpectAngles(grid->GetLocalFrame(), c.plane);
    }
}

TEST_F(GridTest, FixedModesIgnoreTheCameraAndTheFollowingModesTrackEveryMove) {
    grid->SetCamera(camera);
    const struct {
        long mode;
        Angles plane;
    } fixed[] = {{0, {0, -kPi / 2, 0}}, {1, {kPi / 2, 0, 0}}, {2, {0, 0, 0}}};
    for (const auto& f : fixed) {
        SCOPED_TRACE(f.mode);
        // Through the interface the edit planes use.
        static_cast<GridPlaneControl*>(grid)->SetPlaneMode(f.mode);
        EXPECT_TRUE(grid->IsFixedPlane());
        ExpectAngles(grid->GetLocalFrame(), f.plane);
        // Counted after the mode is set, so that a move caused by the mode change itself is left
        // out. The two camera turns below would give the x and y planes in automatic mode, and
        // here must add no notice.
        const long moves = notices.Count("Move");
        LookAlong(Vector3(1, 0, 0.1));
        LookAlong(Vector3(0, 1, 0.1));
        ExpectAngles(grid->GetLocalFrame(), f.plane);
        EXPECT_EQ(notices.Count("Move"), moves);
    }

    grid->SetPlaneMode(TGrid::kAutomatic);
    LookAlong(Vector3(1, 0, 0.1));
    ExpectAngles(grid->GetLocalFrame(), kXPlane);
    LookAlong(Vector3(0, 0, 1));
    ExpectAngles(grid->GetLocalFrame(), kZPlane);

    // Camera-aligned under a turned parent: the grid's world orientation is
    // the camera's.
    auto* carrier = new T3DObject();
    w.world->AddChild(carrier);
    // The quarter turn makes local and world orientation differ, so a grid that merely copied the
    // camera's angles into its local frame would fail below.
    carrier->SetLocalFrame(FrameAt(5, 0, 0, Orientation(0, 0, kPi / 2)));
    grid->SetParent(carrier, false);
    grid->SetPlaneMode(TGrid::kCameraAligned);
    EXPECT_TRUE(grid->IsCameraAligned());
    for (const Vector3& axis : {Vector3(1, 2, 3), Vector3(-1, 0.5, 0)}) {
        LookAlong(axis);
        Vector3 normal(0, 0, 1);
        grid->GetWorldFrame().GetOrientation().RotateVector(normal);
        // The axis is scaled to length 1 because the rotated normal has that length. The grid's
        // origin stays at the carrier's (5, 0, 0), although the camera stands at (1, 2, 3).
        EXPECT_LT((normal - axis * (1 / axis.Length())).Length(), 1e-12);
        EXPECT_LT((grid->GetWorldFrame().GetOrigin() - Vector3(5, 0, 0)).Length(), 1e-12);
    }
}

TEST_F(GridTest, ADeletedCameraLeavesTheLastFrame) {
    grid->SetCamera(camera);
    LookAlong(Vector3(1, 0, 0));
    ExpectAngles(grid->GetLocalFrame(), kXPlane);
    camera->Destroy();
    EXPECT_EQ(grid->GetCamera(), nullptr);
    ExpectAngles(grid->GetLocalFrame(), kXPlane);
    // With no camera left, switching between the two following modes has nothing to compute from
    // and must keep the last frame.
    grid->SetPlaneMode(TGrid::kCameraAligned);
    grid->SetPlaneMode(TGrid::kAutomatic);
    ExpectAngles(grid->GetLocalFrame(), kXPlane);

    // Following another camera, and then none, stops following the first.
    TCameraBase* second = w.AddCamera();
    TCameraBase* third = w.AddCamera();
    grid->SetCamera(second);
    // The second camera is unturned, so its axis is (0, 0, 1), and attaching it replaces the x
    // plane at once, before it ever moves.
    ExpectAngles(grid->GetLocalFrame(), kZPlane);
    grid->SetCamera(third);
    // This turn would give the y plane if the grid still listened to the second camera.
    second->SetLocalFrame(FrameAt(0, 0, 0, RotationWithZAlong(Vector3(0, 1, 0))));
    ExpectAngles(grid->GetLocalFrame(), kZPlane);
    EXPECT_EQ(second->FindObserver(grid), nullptr);
}

// Modes 3 and 4 share the fourth command, so exactly one of the four is checked in every mode.
TEST_F(GridTest, CommandStatesMarkTheCurrentPlane) {
    const struct {
        long mode;
        int checks[4];
    } cases[] = {{0, {1, 0, 0, 0}}, {1, {0, 1, 0, 0}}, {2, {0, 0, 1, 0}}, {3, {0, 0, 0, 1}}, {4, {0, 0, 0, 1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        grid->SetPlaneMode(c.mode);
        std::vector<ui::CmdUI> states;
        grid->MarkActions(states);
        ASSERT_EQ(states.size(), 4u);
        for (unsigned i = 0; i < 4; ++i) {
            EXPECT_EQ(states[i].id, 9030 + i);
            EXPECT_TRUE(states[i].IsEnabled());
            // A check state that was never set reads as -1 and matches neither 0 nor 1, so each
            // command must state its check explicitly.
            EXPECT_EQ(states[i].check.value_or(-1), c.checks[i]) << states[i].id;
        }
    }
}

// The action is the empty one that neither enters the undo history nor
// marks the document.
void ExpectEmptyAction(const std::unique_ptr<TEditAction>& action, TWorld* world) {
    // A null action ends only this helper, not the calling test, and keeps the lines below from
    // dereferencing it.
    ASSERT_NE(action, nullptr);
    EXPECT_NE(dynamic_cast<TObjectListAction*>(action.get()), nullptr);
    EXPECT_EQ(action->GetWorld(), world);
    EXPECT_FALSE(action->IsUndoable());
    EXPECT_FALSE(action->GetModifies());
    EXPECT_FALSE(action->RewindsRun());
}

TEST_F(GridTest, CommandsAndKeysSetTheModeAndYieldAnEmptyAction) {
    const struct {
        unsigned id;
        long mode;
    } commands[] = {{9030, 0}, {9031, 1}, {9032, 2}, {9033, 3}};
    for (const auto& c : commands) {
        SCOPED_TRACE(c.id);
        // Resetting before each case keeps the mode left by the previous one from passing for the
        // new one.
        grid->SetPlaneMode(TGrid::kCameraAligned);
        ExpectEmptyAction(grid->GetActionFor(c.id), w.world.get());
        EXPECT_EQ(grid->GetPlaneMode(), c.mode);
    }
    grid->SetPlaneMode(TGrid::kCameraAligned);
    // An id past the four commands still yields the empty action, but leaves the mode alone.
    ExpectEmptyAction(grid->GetActionFor(9034), w.world.get());
    EXPECT_EQ(grid->GetPlaneMode(), TGrid::kCameraAligned);

    // Upper and lower case stand next to each other, so without the reset in the loop an ignored
    // 'x' would pass on the mode that 'X' had set.
    const struct {
        int key;
        long mode;
    } keys[] = {{'X', 0}, {'x', 0}, {'Y', 1}, {'y', 1}, {'Z', 2}, {'z', 2}, {'A', 4}, {' ', 4}};
    for (const auto& k : keys) {
        SCOPED_TRACE(static_cast<char>(k.key));
        grid->SetPlaneMode(TGrid::kCameraAligned);
        ExpectEmptyAction(grid->GetActionForKey(k.key), w.world.get());
        EXPECT_EQ(grid->GetPlaneMode(), k.mode);
    }
}

}  // namespace

}  // namespace
}  // namespace grid_test_cpp
