// Collide, Penetrate, Collide All and Penetrate All on the selected bodies:
// the joint warning (its text, No changing nothing, the joints that never
// warn), the menus' enable and check states (mixed when the selected bodies
// disagree), the pairs each command sets and the bodies it leaves, Undo
// bringing back every body's setting, the selected-bodies list following
// the selection, and two spheres in our engine that pass through each other
// until they are made to collide.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/CoordinateFrame.h"
#include "core/EngineApi.h"
#include "core/ObservableList.h"
#include "core/UserMessages.h"
#include "core/linked/LinkedEngine.h"
#include "document/CUndoRedoHandler.h"
#include "document/TActionMgr.h"
#include "document/TSelectMgr.h"
#include "document/run/KHistory.h"
#include "document/run/TEngineSettings.h"
#include "interaction/TCollisionMgr.h"
#include "model/BodyFrameRecord.h"
#include "model/TBoxBody.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TGravity.h"
#include "model/TSphereBody.h"
#include "model/TWorld.h"
#include "platform/CommandTarget.h"
#include "platform/Guard.h"
#include "support/tool_harness.h"

namespace collision_commands_test_cpp {
namespace {

using tool_test::ToolFixture;

constexpr uint32_t kCollide = TCollisionMgr::kCollideCommand;
constexpr uint32_t kPenetrate = TCollisionMgr::kPenetrateCommand;
constexpr uint32_t kCollideAll = TCollisionMgr::kCollideAllCommand;
constexpr uint32_t kPenetrateAll = TCollisionMgr::kPenetrateAllCommand;

const char* const kWarning =
    "You are about to allow collisions between bodies that are connected with joint-type constraints.  The "
    "simulation may behave unexpectedly if the colliding bodies do not have sufficient clearance.\n\nDo you wish "
    "to continue?";

class CollisionCommandsTest : public ToolFixture {
protected:
    CollisionCommandsTest() {
        manager = dynamic_cast<TCollisionMgr*>(World().FindObjectByTag(TCollisionMgr::kTag));
        selection = dynamic_cast<TSelectMgr*>(World().FindObjectByTag(FourCC("Sele")));
        for (int i = 0; i < 4; ++i) bodies.push_back(AddBox(2.0 * i, 0, 0, 1));
        document->SetModifiedFlag(false);
    }

    void Select(std::initializer_list<TMassBody*> chosen) {
        selection->DeselectAll();
        for (TMassBody* body : chosen) body->SetSelected(true);
    }
    ui::CmdUI State(uint32_t id) {
        ui::CmdUI state(id);
        EXPECT_TRUE(document->OnCmdMsg(id, ui::kUpdateCode, &state)) << id;
        return state;
    }
    void Choose(uint32_t id) {
        ui::CallGuarded([&] { EXPECT_TRUE(document->OnCmdMsg(id, ui::kCommandCode, nullptr)) << id; });
    }
    std::string UndoText() { return State(CUndoRedoHandler::kUndoCommand).text.value_or("?"); }
    bool CanUndo() { return Actions() && Actions()->CanUndo(); }

    // A joint of the type between two bodies, each end on a coord at the
    // body's centre.
    TConstraint* Connect(long type, TMassBody* a, TMassBody* b) {
        auto* joint = new TConstraint(type);
        joint->SetId(World().NewObjectId());
        World().AddChild(joint);
        for (TMassBody* body : {a, b}) {
            const Vector3 at = body->GetWorldFrame().GetOrigin();
            TCoord* coord = AddCoord(at.x, at.y, at.z);
            coord->SetBody(body, true);
            joint->AddAttachment(coord);
        }
        return joint;
    }

    TCollisionMgr* manager = nullptr;
    TSelectMgr* selection = nullptr;
    std::vector<TMassBody*> bodies;
};

TEST_F(CollisionCommandsTest, TheManagerComesWithEveryDocumentAndListsTheSelectedBodies) {
    ASSERT_NE(manager, nullptr);
    EXPECT_NE(manager->GetCommandHandler(), nullptr);
    Select({bodies[2], bodies[0]});
    const ObservableList& listed = manager->GetSelectedBodies();
    ASSERT_EQ(listed.GetCount(), 2);
    EXPECT_EQ(listed[1], bodies[2]);
    EXPECT_EQ(listed[2], bodies[0]);

    bodies[2]->SetSelected(false);
    EXPECT_EQ(listed.GetCount(), 1);
    // Neither coords nor bodies that went away stay listed.
    TCoord* coord = AddCoord(0, 0, 0);
    coord->SetSelected(true);
    bodies[0]->Destroy();
    bodies.erase(bodies.begin());
    EXPECT_EQ(listed.GetCount(), 0);
    // A body already selected when it arrives is listed at once.
    auto* sphere = new TSphereBody();
    sphere->SetId(World().NewObjectId());
    sphere->SetSelected(true);
    World().AddChild(sphere);
    ASSERT_EQ(listed.GetCount(), 1);
    EXPECT_EQ(listed[1], sphere);
}

TEST_F(CollisionCommandsTest, CommandsAreEnabledByTheNumberOfSelectedBodies) {
    struct Case {
        std::vector<int> selected;
        bool collide, penetrate, collideAll, penetrateAll;
    };
    const Case cases[] = {
        {{}, false, false, false, false},
        {{1}, false, false, true, true},
        {{1, 3}, true, true, true, true},
    };
    for (const Case& c : cases) {
        selection->DeselectAll();
        for (int i : c.selected) bodies[static_cast<size_t>(i)]->SetSelected(true);
        EXPECT_EQ(State(kCollide).IsEnabled(), c.collide) << c.selected.size();
        EXPECT_EQ(State(kPenetrate).IsEnabled(), c.penetrate) << c.selected.size();
        EXPECT_EQ(State(kCollideAll).IsEnabled(), c.collideAll) << c.selected.size();
        EXPECT_EQ(State(kPenetrateAll).IsEnabled(), c.penetrateAll) << c.selected.size();
    }
    // A disabled command, given all the same, leaves no step behind.
    Select({bodies[0]});
    Choose(kCollide);
    EXPECT_FALSE(CanUndo());
    EXPECT_FALSE(document->IsModified());
}

TEST_F(CollisionCommandsTest, ChecksShowWhetherTheSelectedBodiesCollideAndMixedWhenTheyDisagree) {
    Select({bodies[0], bodies[1], bodies[2]});
    // New bodies collide with nothing.
    EXPECT_EQ(State(kCollide).check, 0);
    EXPECT_EQ(State(kPenetrate).check, 1);
    EXPECT_EQ(State(kCollideAll).check, 0);
    EXPECT_EQ(State(kPenetrateAll).check, 1);

    // One pair collides, the others do not.
    bodies[0]->SetCollidesWith(bodies[1], true);
    EXPECT_EQ(State(kCollide).check, 2);
    EXPECT_EQ(State(kPenetrate).check, 2);
    // None collides with every body, and none penetrates every body.
    EXPECT_EQ(State(kCollideAll).check, 0);
    EXPECT_EQ(State(kPenetrateAll).check, 2);

    bodies[0]->SetCollidesWith(bodies[2], true);
    bodies[1]->SetCollidesWith(bodies[2], true);
    EXPECT_EQ(State(kCollide).check, 1);
    EXPECT_EQ(State(kPenetrate).check, 0);
    for (TMassBody* body : bodies) body->SetCollidesWithAll(true);
    EXPECT_EQ(State(kCollideAll).check, 1);
    EXPECT_EQ(State(kPenetrateAll).check, 0);
    // With fewer than two the pair commands show clear.
    Select({bodies[0]});
    EXPECT_EQ(State(kCollide).check, 0);
    EXPECT_EQ(State(kPenetrate).check, 0);
}

TEST_F(CollisionCommandsTest, CollidingBodiesJoinedByARevoluteAsksFirstAndNoChangesNothing) {
    Connect(2004, bodies[0], bodies[1]);
    Select({bodies[0], bodies[1]});
    const tool_test::Blocks before = WorldBlocks();
    document->SetModifiedFlag(false);

    const MessageReply no = MessageReply::No;
    messages.replyOverride = &no;
    Choose(kCollide);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, kWarning);
    EXPECT_EQ(messages.messages[0].icon, MessageIcon::Warning);
    EXPECT_EQ(messages.messages[0].buttons, MessageButtons::YesNo);
    EXPECT_TRUE(SameWorld(before));
    EXPECT_FALSE(CanUndo());
    EXPECT_FALSE(document->IsModified());

    const MessageReply yes = MessageReply::Yes;
    messages.replyOverride = &yes;
    Choose(kCollide);
    EXPECT_EQ(messages.messages.size(), 2u);
    EXPECT_TRUE(bodies[0]->CollidesWith(bodies[1]));
    EXPECT_TRUE(document->IsModified());
    EXPECT_EQ(UndoText(), "Undo Collide\tCtrl+Z");
    messages.replyOverride = nullptr;
}

TEST_F(CollisionCommandsTest, OnlyJointsWithTheirEndsOnSelectedBodiesWarn) {
    struct Case {
        long type;
        std::vector<int> selected;
        uint32_t command;
        bool warns;
    };
    const Case cases[] = {
        {2004, {0, 1}, kCollide, true},
        {2004, {0, 2}, kCollide, false},       // one end selected
        {2004, {0}, kCollideAll, true},         // with everything, so with the other end too
        {2004, {2, 3}, kCollideAll, false},
        {2004, {0, 1}, kPenetrate, false},
        {2000, {0, 1}, kCollide, false},        // rigid
        {3201, {0, 1}, kCollide, false},        // rope
        {3200, {0, 1}, kCollide, false},        // linear spring
        {3200, {0}, kCollideAll, false},
    };
    const MessageReply no = MessageReply::No;
    messages.replyOverride = &no;
    for (const Case& c : cases) {
        TConstraint* joint = Connect(c.type, bodies[0], bodies[1]);
        selection->DeselectAll();
        for (int i : c.selected) bodies[static_cast<size_t>(i)]->SetSelected(true);
        messages.messages.clear();
        Choose(c.command);
        EXPECT_EQ(messages.messages.size(), c.warns ? 1u : 0u) << c.type << " " << c.command;
        // Declined: nothing happened; otherwise the command did its work.
        TMassBody* first = bodies[static_cast<size_t>(c.selected.front())];
        if (c.warns) {
            EXPECT_TRUE(first->CollidesWithNothing()) << c.type << " " << c.command;
        } else if (c.command == kCollide) {
            EXPECT_TRUE(first->CollidesWith(bodies[static_cast<size_t>(c.selected.back())])) << c.type;
        }
        for (TMassBody* body : bodies) body->SetCollidesWithAll(false);
        joint->Destroy();
    }
    messages.replyOverride = nullptr;
}

TEST_F(CollisionCommandsTest, PenetrateSetsEveryPairOfTheSelectionAndLeavesTheirOtherPairs) {
    for (TMassBody* body : bodies) body->SetCollidesWithAll(true);
    Select({bodies[0], bodies[1], bodies[2]});
    Choose(kPenetrate);
    for (size_t a = 0; a < 3; ++a)
        for (size_t b = 0; b < 3; ++b) {
            if (a != b) {
                EXPECT_FALSE(bodies[a]->CollidesWith(bodies[b])) << a << b;
            }
        }
    for (size_t a = 0; a < 3; ++a) EXPECT_TRUE(bodies[a]->CollidesWith(bodies[3])) << a;
    EXPECT_EQ(UndoText(), "Undo Penetrate\tCtrl+Z");

    // Collide brings the three back together, still leaving the fourth.
    bodies[3]->SetCollidesWithAll(false);
    Choose(kCollide);
    for (size_t a = 0; a < 3; ++a) {
        for (size_t b = 0; b < 3; ++b) {
            if (a != b) {
                EXPECT_TRUE(bodies[a]->CollidesWith(bodies[b])) << a << b;
            }
        }
        EXPECT_FALSE(bodies[a]->CollidesWith(bodies[3])) << a;
    }
}

TEST_F(CollisionCommandsTest, PenetrateAllThenUndoBringsBackEveryBodysSetting) {
    // A mix of defaults and pair exceptions, on selected bodies and others.
    bodies[0]->SetCollidesWithAll(true);
    bodies[1]->SetCollidesWith(bodies[2], true);
    bodies[3]->SetCollidesWith(bodies[2], true);
    Select({bodies[0], bodies[2]});
    const tool_test::Blocks before = WorldBlocks();

    Choose(kPenetrateAll);
    EXPECT_TRUE(bodies[0]->CollidesWithNothing());
    EXPECT_TRUE(bodies[2]->CollidesWithNothing());
    // The pairs with body 2 went from the other side too.
    EXPECT_FALSE(bodies[1]->CollidesWith(bodies[2]));
    EXPECT_FALSE(bodies[3]->CollidesWith(bodies[2]));
    EXPECT_FALSE(bodies[1]->CollidesWith(bodies[0]));
    EXPECT_EQ(UndoText(), "Undo Penetrate All\tCtrl+Z");
    const tool_test::Blocks after = WorldBlocks();

    Choose(CUndoRedoHandler::kUndoCommand);
    EXPECT_TRUE(SameWorld(before));
    EXPECT_TRUE(bodies[1]->CollidesWith(bodies[2]));
    EXPECT_TRUE(bodies[3]->CollidesWith(bodies[2]));
    EXPECT_TRUE(bodies[0]->CollidesWithAll());
    Choose(CUndoRedoHandler::kRedoCommand);
    EXPECT_TRUE(SameWorld(after));
}

TEST_F(CollisionCommandsTest, CollideAllMakesEachSelectedBodyCollideWithEveryBody) {
    bodies[1]->SetCollidesWith(bodies[3], true);
    Select({bodies[0], bodies[1]});
    Choose(kCollideAll);
    EXPECT_TRUE(bodies[0]->CollidesWithAll());
    EXPECT_TRUE(bodies[1]->CollidesWithAll());
    // A pair collides when both sides say so: the unselected bodies, which
    // collide with nothing, agree only for the pair they listed themselves.
    EXPECT_TRUE(bodies[0]->CollidesWith(bodies[1]));
    EXPECT_TRUE(bodies[1]->CollidesWith(bodies[3]));
    EXPECT_FALSE(bodies[0]->CollidesWith(bodies[3]));
}

// --- In our engine

struct LinkedEngineInUse {
    EngineApi linked = LinkedEngineApi();
};

class CollisionRunTest : private LinkedEngineInUse, public ToolFixture {
protected:
    CollisionRunTest() {
        EngineApi::SetCurrent(&linked);
        // The frame history takes the engine current when its document is
        // made: a document of its own, without a view.
        view.reset();
        camera = nullptr;
        document = std::make_unique<C3DDoc>();
        if (auto* gravity = dynamic_cast<TGravity*>(World().FindObjectByTag(FourCC("Grav"))))
            gravity->SetGravityType(TGravity::kNone);
        history = dynamic_cast<KHistory*>(World().FindObjectByTag(FourCC("Hist")));
        // Fixed steps of 1 ms in frames of 10 ms.
        auto* settings = dynamic_cast<TEngineSettings*>(World().FindObjectByTag(FourCC("KEng")));
        EXPECT_NE(settings, nullptr);
        if (settings) {
            EXPECT_TRUE(settings->SetBoolAttr(FourCC(1154u), true));
            EXPECT_TRUE(settings->SetRealAttr(FourCC(201u), 0.01));
            EXPECT_TRUE(settings->SetLongAttr(FourCC(1327u), 10));
        }
        // Two balls of radius 0.5, 4 m apart, each thrown at 2 m/s at the
        // other: they meet after 0.75 s.
        left = Ball(-2.0, 2.0);
        right = Ball(2.0, -2.0);
        left->SetSelected(true);
        right->SetSelected(true);
    }

    TSphereBody* Ball(double x, double vx) {
        auto* ball = new TSphereBody();
        ball->SetId(World().NewObjectId());
        ball->SetRadius(0.5);
        const double origin[3] = {x, 0, 0};
        ball->SetLocalFrame(CoordinateFrame(Orientation(), origin));
        ball->SetInitialVelocity(TVelocity(vx, 0, 0, 0, 0, 0));
        World().AddChild(ball);
        return ball;
    }
    void Choose(uint32_t id) {
        ui::CallGuarded([&] { EXPECT_TRUE(document->OnCmdMsg(id, ui::kCommandCode, nullptr)) << id; });
    }
    // The left ball's x at 1.5 s, computed afresh.
    double LeftBallAfterOneAndAHalfSeconds() {
        history->EraseHistory();
        EXPECT_TRUE(history->RunTo(150, false));
        const BodyFrameRecord* record = left->GetFrameRecord(150);
        EXPECT_NE(record, nullptr);
        return record ? record->frame.GetOrigin().x : 0.0;
    }

    KHistory* history = nullptr;
    TSphereBody* left = nullptr;
    TSphereBody* right = nullptr;
};

TEST_F(CollisionRunTest, BallsPassThroughUntilCollideAndAgainAfterItsUndo) {
    ASSERT_NE(history, nullptr);
    // Through each other: -2 + 2 x 1.5.
    EXPECT_NEAR(LeftBallAfterOneAndAHalfSeconds(), 1.0, 1e-6);

    Choose(kCollide);
    ASSERT_TRUE(left->CollidesWith(right));
    // They meet at x = -0.5 and +0.5 after 0.75 s; with restitution 0.5 on
    // both they part at 1 m/s each: -0.5 - 1 x 0.75.
    EXPECT_NEAR(LeftBallAfterOneAndAHalfSeconds(), -1.25, 5e-3);

    Choose(CUndoRedoHandler::kUndoCommand);
    EXPECT_FALSE(left->CollidesWith(right));
    EXPECT_NEAR(LeftBallAfterOneAndAHalfSeconds(), 1.0, 1e-6);
    EXPECT_TRUE(messages.messages.empty());
}

}  // namespace
}  // namespace collision_commands_test_cpp
