// "Select and move object without breaking constraints" on a four-bar
// linkage seen from the top (orthographic, 1000 pixels to the unit): the
// crank turned by its middle follows the pointer while the loop stays closed
// on its branch, as the linkage's closed positions say; Ctrl asks one step to
// reach the pointer exactly; a loop that cannot close never moves; the
// solver's model is gone whenever the gesture ends, also by an exception;
// bodies that nothing holds are dragged as the parallel drag drags them; and
// a drag begun at a later frame of a run starts from frame 0.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include "core/CoordinateFrame.h"
#include "core/Observable.h"
#include "document/TActionMgr.h"
#include "document/run/KHistory.h"
#include "interaction/DimensionNodes.h"
#include "interaction/TDimensionMgr.h"
#include "interaction/TDragTool.h"
#include "interaction/TDragToolBase.h"
#include "model/TBoxBody.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TSphereBody.h"
#include "model/TWorld.h"
#include "render/camera/TCameraBase.h"
#include "support/dimension_test_support.h"
#include "support/tool_harness.h"

namespace constrained_drag_test_cpp {
namespace {

using namespace tool_test;
using dimension_test::DimensionWorld;
using dimension_test::FourBar;
using dimension_test::FourBarPose;
using dimension_test::kCoupler;
using dimension_test::kDegree;
using dimension_test::kPi;

// Throws once from the next move of the body it watches, when armed.
class ThrowingObserver : public Observable {
public:
    explicit ThrowingObserver(T3DObject* subject) : subject_(subject) { subject_->AddObserver(this, true); }
    ~ThrowingObserver() override {
        if (subject_) subject_->RemoveObserver(this, true);
    }
    void OnObjectDeleted(Observable* object, bool flag) override {
        if (object == static_cast<Observable*>(subject_)) subject_ = nullptr;
        Observable::OnObjectDeleted(object, flag);
    }
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override {
        if (armed && tag == FourCC("Move")) {
            armed = false;
            throw std::runtime_error("the coupler refused to move");
        }
        Observable::Notify(tag, notice, sender);
    }

    bool armed = false;

private:
    T3DObject* subject_;
};

class ConstrainedDragTest : public ToolFixture {
protected:
    // World (x, y) shows at pixel (200 + 1000 x, 150 - 1000 y).
    ConstrainedDragTest() {
        UseTopOrthographic();
        camera->SetIsoZoom(0.3);
        C3DOpenGLView::SetToolMode(TDragTool::kCommandId, true);
    }

    static ScreenPoint Pixel(double x, double y) {
        return ScreenPoint{int(std::lround(200 + 1000 * x)), int(std::lround(150 - 1000 * y))};
    }
    // The pointer over the point `radius` from A in the direction `angle`.
    static ScreenPoint FromA(double angle, double radius = 0.05) {
        return Pixel(radius * std::cos(angle), radius * std::sin(angle));
    }
    // The direction from A of the world point under the pixel.
    static double AngleOf(ScreenPoint p) { return std::atan2(150.0 - p.y, p.x - 200.0); }

    // The four-bar with its crank at 90 degrees and selected, the crank
    // answering picks everywhere with its middle.
    void MakeFourBar(double coupler = kCoupler) {
        parts = std::make_unique<DimensionWorld>(World());
        bar = std::make_unique<FourBar>(*parts, 90 * kDegree, coupler);
        bar->crank->SetSelected(true);
        WorldBlocks();
        ScriptCrank();
    }
    void ScriptCrank() {
        view->hits.clear();
        const Vector3 middle = bar->crank->GetWorldFrame().GetOrigin();
        view->hits.push_back(ScriptedHit::At(bar->crank, 0, 0, kWidth, kHeight, view->WorldToCamera(middle)));
    }
    // A press on the crank's middle, past the drag delay.
    void PressCrank() {
        const ScreenPoint p = FromA(bar->CrankAngle());
        Press(p.x, p.y);
        Tick(200);
    }

    TDragTool* Tool() { return dynamic_cast<TDragTool*>(view->GetTrackingTool()); }
    TDimensionMgr& Manager() { return *TDimensionMgr::Of(World()); }
    ::testing::AssertionResult ModelCleared() {
        TDimensionMgr& manager = Manager();
        if (manager.IsBuilt() || !manager.GetDimensionSets().empty() || manager.GetSolver().GetCore().HasSet(0))
            return ::testing::AssertionFailure() << "the dimension manager still holds a model";
        return ::testing::AssertionSuccess();
    }
    long UndoCount() { return Actions() ? Actions()->GetCount() : 0; }

    // The blocks of the given objects only.
    Blocks BlocksOf(std::initializer_list<const TWorldObject*> objects) {
        const Blocks all = WorldBlocks();
        Blocks some;
        for (const TWorldObject* object : objects) {
            auto found = all.find(object->GetId());
            if (found != all.end()) some.insert(*found);
        }
        return some;
    }
    Blocks GroundBlocks() { return BlocksOf({bar->groundACoord, bar->groundDCoord}); }

    // The loop after a step towards the pointer's direction (the crank's
    // middle within twice the solver's length resolution, 1e-4, of the ray):
    // every joint
    // joined and holding, its two coords together, the coupler-rocker pin
    // where the linkage puts it for the crank angle reached (on the branch
    // it started on), the ground pivots not touched.
    void ExpectClosedAt(double pointerAngle, const Blocks& ground) {
        const double crank = bar->CrankAngle();
        EXPECT_NEAR(std::remainder(crank - pointerAngle, 2 * kPi), 0.0, 2e-4 / 0.05);
        for (TConstraint* joint : bar->Joints()) {
            EXPECT_TRUE(joint->IsActive());
            EXPECT_TRUE(joint->IsConditionMet());
            const Vector3 gap =
                joint->GetAttachment(1)->GetWorldFrame().GetOrigin() - joint->GetAttachment(2)->GetWorldFrame().GetOrigin();
            EXPECT_LE(gap.Length(), 1e-4);
        }
        const FourBarPose expected(crank);
        EXPECT_LE((bar->PinC() - expected.c).Length(), 2e-4)
            << "C (" << bar->PinC().x << ", " << bar->PinC().y << ") instead of (" << expected.c.x << ", "
            << expected.c.y << ")";
        EXPECT_TRUE(SameBlocks(GroundBlocks(), ground, World()));
    }

    std::unique_ptr<DimensionWorld> parts;
    std::unique_ptr<FourBar> bar;
};

TEST_F(ConstrainedDragTest, TheCrankTurnedRoundKeepsTheLoopClosedAndOneUndoPutsEveryBodyBack) {
    // The closed positions the checks below measure against.
    const struct {
        double crank, cx, cy, rocker;
    } closed[] = {{60, 0.333074336, 0.292439661, 102.890326931}, {45, 0.340242120, 0.293988088, 101.489767899}};
    for (const auto& c : closed) {
        const FourBarPose pose(c.crank * kDegree);
        EXPECT_NEAR(pose.c.x, c.cx, 1e-9);
        EXPECT_NEAR(pose.c.y, c.cy, 1e-9);
        EXPECT_NEAR(pose.rocker / kDegree, c.rocker, 1e-9);
    }

    MakeFourBar();
    const Blocks before = WorldBlocks();
    const Blocks ground = GroundBlocks();
    const long steps = UndoCount();
    PressCrank();
    TDragTool* tool = Tool();
    ASSERT_NE(tool, nullptr);
    EXPECT_TRUE(tool->IsConstrained());
    // No model until the drag has begun.
    EXPECT_TRUE(ModelCleared());

    std::vector<double> degrees = {60, 45};
    for (int k = 1; k <= 72; ++k) degrees.push_back(45 + 5 * k);
    ScreenPoint last{};
    for (double d : degrees) {
        SCOPED_TRACE(::testing::Message() << d << " degrees");
        last = FromA(d * kDegree);
        Move(last.x, last.y);
        ASSERT_NE(tool->GetGrabNode(), nullptr);
        EXPECT_TRUE(Manager().IsBuilt());
        ExpectClosedAt(AngleOf(last), ground);
        if (HasFailure()) break;
    }
    Release(last.x, last.y);
    EXPECT_TRUE(ModelCleared());

    ASSERT_EQ(UndoCount(), steps + 1);
    EXPECT_EQ(Actions()->GetUndoCommandId(), TDragTool::kCommandId);
    Actions()->Undo();
    EXPECT_TRUE(SameWorld(before));
}

TEST_F(ConstrainedDragTest, CtrlMakesOneStepReachThePointerAndAStepThatCannotMovesNothing) {
    MakeFourBar();
    const Blocks ground = GroundBlocks();
    PressCrank();
    const ScreenPoint at60 = FromA(60 * kDegree);
    Move(at60.x, at60.y);
    ExpectClosedAt(AngleOf(at60), ground);
    const Blocks afterStep = WorldBlocks();
    TDragTool* tool = Tool();
    ASSERT_NE(tool, nullptr);
    ASSERT_NE(tool->GetGrabNode(), nullptr);
    const solver::GeometricSolver& core = Manager().GetSolver().GetCore();
    const int grab = tool->GetGrabNode()->GetNode();

    // 0.3 from A, where the crank's middle can never be.
    const ScreenPoint far = FromA(30 * kDegree, 0.3);
    host.ctrl = true;
    Move(far.x, far.y);
    EXPECT_TRUE(SameWorld(afterStep));
    // The grab point is still the crank's middle, where the crank is.
    const Eigen::Vector3d grabbed = core.GetGrabPoint(grab);
    const Vector3 middle = bar->crank->GetWorldFrame().GetOrigin();
    EXPECT_LT((Vector3(grabbed.x(), grabbed.y(), grabbed.z()) - middle).Length(), 1e-12);

    // Without Ctrl the same pointer turns the crank towards it.
    host.ctrl = false;
    Move(far.x - 1, far.y);
    Move(far.x, far.y);
    ExpectClosedAt(AngleOf(far), ground);

    // A lost capture ends the gesture too: the model goes, the step stays.
    LoseCapture();
    EXPECT_EQ(view->GetTrackingTool(), nullptr);
    EXPECT_TRUE(ModelCleared());
    EXPECT_NEAR(bar->CrankAngle(), AngleOf(far), 2e-4 / 0.05);
}

TEST_F(ConstrainedDragTest, ALoopThatCannotCloseNeverMovesAndItsModelGoesAtTheRelease) {
    // The coupler 0.05 short, its pin open but joined.
    MakeFourBar(kCoupler - 0.05);
    const Blocks before = WorldBlocks();
    PressCrank();
    for (double d : {80.0, 60.0, 45.0, 120.0}) {
        SCOPED_TRACE(d);
        const ScreenPoint p = FromA(d * kDegree);
        Move(p.x, p.y);
        ASSERT_NE(Tool(), nullptr);
        EXPECT_TRUE(Manager().IsBuilt());
        // Not even the open joint's state changed.
        EXPECT_TRUE(SameWorld(before));
    }
    Release(200, 150);
    EXPECT_TRUE(ModelCleared());
    EXPECT_TRUE(SameWorld(before));
}

TEST_F(ConstrainedDragTest, AnExceptionInAStepPutsTheWorldBackAndClearsTheModel) {
    MakeFourBar();
    const Blocks before = WorldBlocks();
    const long steps = UndoCount();
    ThrowingObserver thrower(bar->coupler);
    PressCrank();
    const ScreenPoint at60 = FromA(60 * kDegree);
    Move(at60.x, at60.y);
    ASSERT_TRUE(Manager().IsBuilt());
    ASSERT_FALSE(SameWorld(before));

    thrower.armed = true;
    const ScreenPoint at45 = FromA(45 * kDegree);
    Move(at45.x, at45.y);
    EXPECT_FALSE(thrower.armed);
    EXPECT_EQ(view->GetTrackingTool(), nullptr);
    EXPECT_TRUE(ModelCleared());
    EXPECT_TRUE(SameWorld(before));
    EXPECT_EQ(UndoCount(), steps);
    EXPECT_FALSE(MessageTexts().empty());
}

TEST_F(ConstrainedDragTest, BodiesHeldByNothingThatStaysAreDraggedAsTheParallelDragDragsThem) {
    // Box A at the origin joined to box B at (0.2, 0) by a revolute about z
    // at (0.1, 0). The drag starts on A's middle and ends 60 px right and
    // 30 px up.
    const struct {
        const char* what;
        bool anchorA, anchorB;
        bool solved;
    } cases[] = {
        {"neither anchored", false, false, false},
        {"the target anchored", true, false, false},
        {"the other body anchored", false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each command on the same world, put back between them.
        Blocks moved[2];
        const unsigned commands[2] = {TDragTool::kCommandId, TDragToolBase::kParallelCommand};
        TBoxBody* a = AddBox(0, 0, 0, 0.1);
        TBoxBody* b = AddBox(0.2, 0, 0, 0.1);
        a->SetAnchored(c.anchorA);
        b->SetAnchored(c.anchorB);
        parts = std::make_unique<DimensionWorld>(World());
        TCoord* onA = parts->AddCoord(nullptr, dimension_test::Placed(0.1, 0, 0));
        onA->SetBody(a, true);
        TCoord* onB = parts->AddCoord(nullptr, dimension_test::Placed(0.1, 0, 0));
        onB->SetBody(b, true);
        TConstraint* pin = parts->AddJoint(2004, onA, onB);
        view->hits.clear();
        view->hits.push_back(ScriptedHit::At(a, 0, 0, kWidth, kHeight, view->WorldToCamera(Vector3(0, 0, 0.05))));
        a->SetSelected(true);
        const Blocks before = WorldBlocks();
        const Blocks bBefore = BlocksOf({b});

        for (int i = 0; i < (c.solved ? 1 : 2); ++i) {
            C3DOpenGLView::SetToolMode(commands[i], true);
            Press(200, 150);
            Tick(200);
            Move(230, 140);
            Move(260, 120);
            auto* tool = dynamic_cast<TDragToolBase*>(view->GetTrackingTool());
            ASSERT_NE(tool, nullptr);
            if (auto* constrained = dynamic_cast<TDragTool*>(tool)) {
                EXPECT_EQ(constrained->IsConstrained(), c.solved);
                EXPECT_EQ(Manager().IsBuilt(), c.solved);
            }
            Release(260, 120);
            moved[i] = WorldBlocks();
            EXPECT_FALSE(SameBlocks(moved[i], before, World()));
            Actions()->Undo();
            EXPECT_TRUE(SameWorld(before));
        }
        if (c.solved) {
            // Redone to look at it: A turned about the pin until its middle
            // lies towards the pointer, B where it was.
            Actions()->Redo();
            const Vector3 middle = a->GetWorldFrame().GetOrigin();
            const Vector3 pointer(0.06, 0.03, 0);
            const Vector3 toPointer = pointer - Vector3(0.1, 0, 0);
            const Vector3 expected = Vector3(0.1, 0, 0) + toPointer * (0.1 / toPointer.Length());
            EXPECT_LT((middle - expected).Length(), 1e-3);
            EXPECT_TRUE(pin->IsActive());
            EXPECT_TRUE(SameBlocks(BlocksOf({b}), bBefore, World()));
            Actions()->Undo();
        } else {
            EXPECT_TRUE(SameBlocks(moved[0], moved[1], World()));
        }
        for (TWorldObject* o : std::initializer_list<TWorldObject*>{pin, onA, onB, a, b}) o->Destroy();
        C3DOpenGLView::SetToolMode(TDragTool::kCommandId, true);
    }
}

TEST_F(ConstrainedDragTest, ADragBegunAtALaterFrameStartsFromFrameZero) {
    MakeFourBar();
    auto* history = dynamic_cast<KHistory*>(World().FindObjectByTag(FourCC("Hist")));
    ASSERT_NE(history, nullptr);
    const std::vector<TSphereBody*> bodies = bar->Bodies();
    std::vector<CoordinateFrame> at0;
    for (TSphereBody* body : bodies) at0.push_back(body->GetWorldFrame());
    ASSERT_TRUE(history->RunTo(40, false));
    // Frame 40 has the crank at 120 degrees and the loop on its other
    // branch: the pin C mirrored in the line from B to D.
    const double crank40 = 120 * kDegree;
    const FourBarPose upper(crank40);
    const Vector3 d = dimension_test::kPivotD, b = upper.b;
    const Vector3 bd = (d - b) * (1.0 / (d - b).Length());
    const Vector3 foot = b + bd * (upper.c - b).Dot(bd);
    const Vector3 c = foot * 2.0 - upper.c;
    const auto link = [](const Vector3& from, const Vector3& to) {
        const double angle = std::atan2(to.y - from.y, to.x - from.x);
        return dimension_test::Placed(0.5 * (from.x + to.x), 0.5 * (from.y + to.y), 0, 0, 0, angle);
    };
    const CoordinateFrame at40[3] = {link(dimension_test::kPivotA, b), link(b, c), link(d, c)};
    for (size_t i = 0; i < bodies.size(); ++i) {
        bodies[i]->StoreFrameMotion(0, at0[i], TVelocity());
        bodies[i]->StoreFrameMotion(40, at40[i], TVelocity());
    }
    const Blocks ground = GroundBlocks();
    history->GoToFrame(0);
    history->GoToFrame(40);
    ASSERT_NEAR(bar->CrankAngle(), crank40, 1e-9);
    ASSERT_LT((bar->PinC() - c).Length(), 1e-9);
    ScriptCrank();

    PressCrank();
    const ScreenPoint at60 = FromA(60 * kDegree);
    Move(at60.x, at60.y);
    // On frame 0's branch, turned from frame 0's place.
    ExpectClosedAt(AngleOf(at60), ground);
    Release(at60.x, at60.y);
    // Undone, every body is exactly where frame 0 has it. (Its bytes differ
    // from those at frame 0 by the run's frames, which went with the
    // rewind, and by its mass properties, which a run works out.)
    Actions()->Undo();
    for (size_t i = 0; i < bodies.size(); ++i) EXPECT_EQ(bodies[i]->GetWorldFrame(), at0[i]);
}

TEST_F(ConstrainedDragTest, TheModeMakesTheToolWithTheFourArrows) {
    auto* tool = dynamic_cast<TDragTool*>(view->GetTool());
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->GetCommandId(), TDragTool::kCommandId);
    EXPECT_FALSE(tool->IsPerpendicular());
    host.shownCursor = nullptr;
    view->OnMouseMove(30, 40);
    EXPECT_EQ(host.shownCursor, RecordedSystemCursor(SystemCursor::SizeAll));
}

}  // namespace
}  // namespace constrained_drag_test_cpp
