// The ground: laid under the workspace, toggled off and on, replaced after a
// deletion, kept across saving and loading, gone with its manager whichever
// of the two goes first, its command and handler, and a ball resting on it
// in our engine.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/ClassRegistry.h"
#include "core/EngineApi.h"
#include "core/MemoryBlock.h"
#include "core/TObjectStreamWriter.h"
#include "core/linked/LinkedEngine.h"
#include "model/TBoxBody.h"
#include "model/TCoord.h"
#include "model/TFloorMgr.h"
#include "model/TSphereBody.h"
#include "model/TWorld.h"
#include "support/engine_world_runner.h"
#include "support/manager_test_objects.h"
#include "support/model_test_objects.h"

namespace floor_test_cpp {
namespace {

using namespace manager_test;
using model_test::Bytes;
using model_test::operator+;

namespace {

// Toggling a TFloorMgr adds a box body to its world or takes it out again, and the tests follow
// that body through the manager, the world's children and names, and the bytes the world writes.
// The manager measures the ground from the workspace of a space manager, so the fixture puts that
// into the world before any toggle. Observers count deletions, which shows that a ground ends once
// and that the manager lets go of it. The last test hands a world with a ground and a ball to the
// engine and reads back motion and contact force.
const FourCC kFloorTag("tile");
constexpr FourCC kProbeTag("tFPr");  // under "_CV_"

TBoundingBox Box(double x0, double y0, double z0, double x1, double y1, double z1) {
    const double a[3] = {x0, y0, z0};
    const double b[3] = {x1, y1, z1};
    return TBoundingBox(a, b);
}

// Writes the world's objects into a memory buffer and returns the bytes, which tests compare,
// search or load into a second world.
Bytes WorldBytes(TWorld& world) {
    TObjectStreamWriter writer(nullptr, 0);
    world.WriteObjects(writer);
    return model_test::BytesOf(*writer.GetBuffer());
}

// std::search returns the end when the part is not found. An empty part counts as contained in any
// non-empty sequence.
bool Contains(const Bytes& bytes, const Bytes& part) {
    return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
}

// Counts how often what it watches goes away.
class DeathWatch : public Observable {
public:
    // Counts first, then passes the call on so that the base class still handles the end of the
    // object.
    void OnObjectDeleted(Observable* object, bool flag) override {
        ++deaths;
        Observable::OnObjectDeleted(object, flag);
    }
    int deaths = 0;
};

class FloorTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterManagerTestClasses();
        space = new ExtentSpaceManager();
        // x runs from 1 to 11, y from -1 to 3 and z from -3 to 7. The box is off centre so that a
        // ground laid at the origin would fail.
        space->workspace = Box(1, -1, -3, 11, 3, 7);  // 10 by 4
        world.AddChild(space);
        // The tag lookup yields a manager although no test code added one to the world.
        manager = dynamic_cast<TFloorMgr*>(world.GetObjectByTag(kFloorTag));
        ASSERT_NE(manager, nullptr);
    }
    bool HasFloor(TFloorMgr* floor) const {
        // Starts as the opposite of what GetFloor implies. If the call left it untouched, the
        // result would contradict the pointer and the caller's check would fail.
        bool has = !floor->GetFloor();
        EXPECT_TRUE(floor->HasFloor(&has));
        return has;
    }

    TWorld world;
    ExtentSpaceManager* space = nullptr;
    TFloorMgr* manager = nullptr;
};

TEST_F(FloorTest, GroundIsTheWorkspaceGrownByAFifthOfItsNarrowSideWithItsTopAtZeroHeight) {
    EXPECT_FALSE(HasFloor(manager));
    manager->ToggleFloor();
    ASSERT_TRUE(HasFloor(manager));
    TBoxBody* ground = manager->GetFloor();
    EXPECT_TRUE(world.HasChild(ground));
    // m = 0.2 * 4 = 0.8 on every side and as the thickness.
    EXPECT_DOUBLE_EQ(ground->GetWidth(), 11.6);
    // The margin counts on both sides: 10 + 2 * 0.8 = 11.6 for the width and 4 + 2 * 0.8 = 5.6 for
    // the length.
    EXPECT_DOUBLE_EQ(ground->GetLength(), 5.6);
    EXPECT_DOUBLE_EQ(ground->GetHeight(), 0.8);
    const CoordinateFrame& frame = ground->GetWorldFrame();
    // The centre of the workspace seen from above: (1 + 11) / 2 = 6 and (-1 + 3) / 2 = 1. Its z
    // range plays no part, as the box centre lies at -0.4 to bring the top to 0.
    EXPECT_DOUBLE_EQ(frame.GetOrigin().x, 6.0);
    EXPECT_DOUBLE_EQ(frame.GetOrigin().y, 1.0);
    EXPECT_DOUBLE_EQ(frame.GetOrigin().z + ground->GetHeight() / 2, 0.0);
    EXPECT_TRUE(frame.GetOrientation().HasZeroAngles());
    ColorRGB colour;
    ground->GetColor(colour);
    EXPECT_EQ(colour.r, 0.6);
    EXPECT_EQ(colour.g, 0.6);
    EXPECT_EQ(colour.b, 1.0);
    EXPECT_TRUE(ground->IsAnchored());
    EXPECT_EQ(ground->GetName(), "Ground");
}

TEST_F(FloorTest, TogglingTwiceLeavesTheWorldAsItWas) {
    // Comparing the saved bytes also catches leftovers that the child count and the name lookup
    // miss, such as a floor reference still held by the manager.
    const Bytes before = WorldBytes(world);
    const long children = world.GetChildCount();
    manager->ToggleFloor();
    DeathWatch watch;
    // The watch has to be attached while the ground exists, since the next toggle deletes it.
    manager->GetFloor()->AddObserver(&watch, false);
    manager->ToggleFloor();
    EXPECT_EQ(watch.deaths, 1);
    EXPECT_FALSE(HasFloor(manager));
    EXPECT_EQ(world.GetChildCount(), children);
    EXPECT_EQ(world.FindObjectByName("Ground"), nullptr);
    EXPECT_EQ(WorldBytes(world), before);
}

TEST_F(FloorTest, AGroundDeletedByOtherMeansIsReplacedByTheNextToggle) {
    manager->ToggleFloor();
    DeathWatch watch;
    manager->GetFloor()->AddObserver(&watch, false);
    // Deletes the ground without going through the manager. The manager must drop its pointer, or
    // the next toggle would take the dead ground for a present one and try to remove it instead of
    // laying a new one.
    manager->GetFloor()->Destroy();
    EXPECT_EQ(watch.deaths, 1);
    EXPECT_FALSE(HasFloor(manager));
    manager->ToggleFloor();
    ASSERT_TRUE(HasFloor(manager));
    EXPECT_TRUE(world.HasChild(manager->GetFloor()));
    EXPECT_EQ(manager->GetFloor()->GetName(), "Ground");

    // A name already taken stays with its owner.
    manager->ToggleFloor();
    auto* coord = new TCoord();
    world.AddChild(coord);
    coord->SetName("Ground");
    // The ground is still laid when a coord holds the name. It just goes without a custom name,
    // and the lookup keeps finding the coord.
    manager->ToggleFloor();
    ASSERT_TRUE(HasFloor(manager));
    EXPECT_FALSE(manager->GetFloor()->HasCustomName());
    EXPECT_EQ(world.FindObjectByName("Ground"), coord);
}

TEST_F(FloorTest, NoGroundWithoutASpaceManagerOrAWorkspace) {
    // The space manager stays in the world but has no extent to measure, so the toggle leaves
    // things as they are.
    space->workspace.Reset();
    manager->ToggleFloor();
    EXPECT_FALSE(HasFloor(manager));

    TWorld bare;
    auto* floor = dynamic_cast<TFloorMgr*>(bare.GetObjectByTag(kFloorTag));
    ASSERT_NE(floor, nullptr);
    // Counted after the manager was fetched, so that a manager added by that lookup does not pass
    // for a change made by the toggle.
    const long children = bare.GetChildCount();
    floor->ToggleFloor();
    EXPECT_FALSE(HasFloor(floor));
    EXPECT_EQ(bare.GetChildCount(), children);
}

TEST_F(FloorTest, SavedAndReloadedTheGroundIsTheSameBodyAndTogglingRemovesIt) {
    manager->ToggleFloor();
    const int32_t groundId = manager->GetFloor()->GetId();
    const Bytes bytes = WorldBytes(world);
    // The floor reference comes first in the manager's block.
    const Bytes block = model_test::BlockStart(manager->GetId(), kFloorTag) +
                        model_test::Record(TFloorMgr::kFloorRecord, model_test::Int32(groundId)) +
                        model_test::Record(10001, model_test::Int32(0));
    // The search covers the beginning of the manager's block, up to record 10001. Records after
    // that are not compared.
    EXPECT_TRUE(Contains(bytes, block));

    TWorld loaded;
    model_test::ReadInto(loaded, bytes);
    auto* floor = dynamic_cast<TFloorMgr*>(loaded.FindObjectByTag(kFloorTag));
    ASSERT_NE(floor, nullptr);
    auto* ground = dynamic_cast<TBoxBody*>(loaded.FindObjectById(groundId));
    ASSERT_NE(ground, nullptr);
    // The saved id must have become a pointer to the very body in the loaded world, not to a
    // second box.
    EXPECT_EQ(floor->GetFloor(), ground);
    // The restored reference must also work for removal, so the toggle takes the loaded ground out
    // instead of adding another.
    floor->ToggleFloor();
    EXPECT_FALSE(HasFloor(floor));
    EXPECT_EQ(loaded.FindObjectById(groundId), nullptr);
}

TEST_F(FloorTest, AFloorReferenceToAnythingButABoxIsIgnored) {
    using namespace model_test;
    TWorld loaded;
    ReadInto(loaded, StreamHeader() + PlainBlock(100001, FourCC("Poit")) + BlockStart(100002, kFloorTag) +
                         Record(TFloorMgr::kFloorRecord, Int32(100001)) + kEnd + kEnd);
    auto* floor = dynamic_cast<TFloorMgr*>(loaded.FindObjectByTag(kFloorTag));
    ASSERT_NE(floor, nullptr);
    // The object named by the reference did load, so the missing floor comes from its type and not
    // from a failed lookup.
    ASSERT_NE(loaded.FindObjectById(100001), nullptr);
    EXPECT_FALSE(HasFloor(floor));

    manager->ToggleFloor();
    TBoxBody* ground = manager->GetFloor();
    auto* coord = new TCoord();
    world.AddChild(coord);
    // A coord is refused and the present ground stays. Null, by contrast, clears the reference.
    manager->SetFloorReference(coord);
    EXPECT_EQ(manager->GetFloor(), ground);
    manager->SetFloorReference(nullptr);
    EXPECT_FALSE(HasFloor(manager));
    // Clearing the reference left the body alive, so the test removes it itself.
    ground->Destroy();
}

TEST(FloorLifetimeTest, TheGroundGoesOnceWhicheverOfGroundAndManagerGoesFirst) {
    RegisterManagerTestClasses();
    for (bool managerFirst : {false, true}) {
        SCOPED_TRACE(managerFirst);
        // Declared before the world so that it is still there when the world's end reports the
        // deletion.
        DeathWatch watch;
        auto world = std::make_unique<TWorld>();
        auto* space = new ExtentSpaceManager();
        space->workspace = Box(-5, -2, 0, 5, 2, 4);
        world->AddChild(space);
        dynamic_cast<TFloorMgr*>(world->GetObjectByTag(kFloorTag))->ToggleFloor();
        if (managerFirst) {
            // Loaded from a document the ground comes before its manager, so
            // the world ends the manager first.
            const Bytes bytes = WorldBytes(*world);
            // The assignment ends the first world and its ground. The watch is attached further
            // down, so that deletion is not counted.
            world = std::make_unique<TWorld>();
            model_test::ReadInto(*world, bytes);
        }
        auto* floor = dynamic_cast<TFloorMgr*>(world->FindObjectByTag(kFloorTag));
        ASSERT_NE(floor, nullptr);
        TBoxBody* ground = floor->GetFloor();
        ASSERT_NE(ground, nullptr);
        const ObservableList& children = world->GetChildren();
        // In the world built here the manager was there before its toggle added the ground, so its
        // position is lower. After loading, the order is reversed. This check confirms that both
        // orders are really tried.
        EXPECT_EQ(children.Find(floor) > children.Find(ground), managerFirst);
        ground->AddObserver(&watch, false);
        world.reset();
        // Zero would mean the ground outlived its world, two that both the manager and the world
        // ended it.
        EXPECT_EQ(watch.deaths, 1);
    }
}

TEST_F(FloorTest, CommandActionAndHandlerComeFromTheLayersAbove) {
    // Without installed makers the model has nothing to build an action with and returns null even
    // for its own command.
    EXPECT_EQ(manager->CreateCommandAction(TFloorMgr::kToggleCommand), nullptr);
    {
        // The makers are in place until the end of this block.
        ScopedActionMakers makers;
        const auto action = manager->CreateCommandAction(TFloorMgr::kToggleCommand);
        if (const MadeAction* made = AsMade(action)) {
            EXPECT_EQ(made->kind, "floor");
            EXPECT_EQ(made->GetCommandId(), 9073u);
            EXPECT_EQ(made->target, manager);
        }
        EXPECT_EQ(manager->CreateCommandAction(9074), nullptr);
    }
    EXPECT_FALSE(HasFloor(manager));  // making the action toggles nothing

    RecordingHandlerFactory handlers;
    // The factory must be set before the new world hands out its manager, which is when the
    // handler gets made. It is taken away straight afterwards because it is a local object, and
    // the handler remains with the manager.
    SetGroundPlaneHandlerFactory(&handlers);
    TWorld other;
    auto* floor = dynamic_cast<TFloorMgr*>(other.GetObjectByTag(kFloorTag));
    SetGroundPlaneHandlerFactory(nullptr);
    ASSERT_EQ(handlers.owners.size(), 1u);
    EXPECT_EQ(handlers.owners[0], floor);
    EXPECT_NE(floor->GetCommandHandler(), nullptr);
}

// Asks the engine for the normal force on one body from another.
class ContactProbe : public model_test::TestObject {
public:
    ContactProbe(int32_t on, int32_t from) : TestObject(kProbeTag), on_(on), from_(from) {}
    long GetStateValueCount() override { return 3; }
    // The number of formulas added, the returned 3 and GetStateValueCount must agree. For bodies 7
    // and 3 the first formula is "normalforce(7,3).x".
    long RequestStateVariables(StateRequestList* list) override {
        for (const char* axis : {"x", "y", "z"})
            list->AddStateVariable("normalforce(" + std::to_string(on_) + "," + std::to_string(from_) + ")." + axis);
        return 3;
    }

private:
    int32_t on_, from_;
};

TEST(FloorEngineTest, BallSetToCollideWithTheGroundComesToRestOnItCarryingItsWeight) {
    RegisterManagerTestClasses();
    integration::RegisterIntegrationClasses();
    ClassRegistry::Global().Register(kProbeTag, FourCC("_CV_"));
    EngineApi api = LinkedEngineApi();
    ScopedEngineApi useEngine(&api);
    constexpr double kG = 9.80665, kRadius = 0.1, kMass = 1.0;

    TWorld world;
    auto* space = new ExtentSpaceManager();
    space->workspace = Box(-5, -2, 0, 5, 2, 4);
    world.AddChild(space);
    auto* floor = dynamic_cast<TFloorMgr*>(world.GetObjectByTag(kFloorTag));
    floor->ToggleFloor();
    TBoxBody* ground = floor->GetFloor();
    ASSERT_NE(ground, nullptr);

    auto* ball = new TSphereBody();
    // The ids come from the world because the probe names both bodies by id in its formulas.
    ball->SetId(world.NewObjectId());
    world.AddChild(ball);
    ASSERT_TRUE(ball->SetBoolAttr(FourCC(1018u), true));  // mass given
    ball->SetMass(TFormulaField(kMass));
    ball->SetRadius(kRadius);
    // The centre starts at 0.15, so the ball falls 0.05 before it touches. That takes about sqrt(2
    // * 0.05 / 9.80665) = 0.10 s and leaves most of the run for settling.
    const double start[3] = {0.5, -0.3, kRadius + 0.05};
    ball->SetWorldFrame(CoordinateFrame(start));
    ball->SetCollidesWith(ground, true);
    // Zero on both bodies, so that the ball does not bounce and is at rest when measured.
    for (TMassBody* body : {static_cast<TMassBody*>(ball), static_cast<TMassBody*>(ground)})
        body->SetRestitution(TFormulaField(0.0));
    auto* probe = new ContactProbe(ball->GetId(), ground->GetId());
    probe->SetId(world.NewObjectId());
    world.AddChild(probe);

    integration::EngineSettings settings;
    settings.gravity = Vector3(0, 0, -kG);
    integration::EngineWorldRun run(world, settings);
    ASSERT_EQ(run.ReadResult(), 0);
    for (int f = 0; f <= 100; ++f) ASSERT_EQ(run.Step(), 0) << f;  // 1 s
    const std::vector<double> motion = run.Motion(ball);
    // At rest the centre is one radius above the ground's top, which lies at height 0. Entry 9 is
    // the vertical velocity.
    EXPECT_NEAR(motion[2], kRadius, 1e-3);
    EXPECT_NEAR(motion[9], 0.0, 1e-6);
    const std::vector<double> force = run.State(probe);
    ASSERT_EQ(force.size(), 3u);
    EXPECT_NEAR(force[0], 0.0, 1e-6);
    EXPECT_NEAR(force[1], 0.0, 1e-6);
    // The ground pushes up with 1.0 * 9.80665, and the sideways parts vanish on a level surface.
    EXPECT_NEAR(force[2], kMass * kG, 1e-6);
}

}  // namespace

}  // namespace
}  // namespace floor_test_cpp
