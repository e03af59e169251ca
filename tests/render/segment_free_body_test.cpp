// Which bodies the kinematic segment display counts as free: not anchored,
// and not tied by a chain of active rigid joints to an anchored body or to
// the ground.

#include <gtest/gtest.h>

#include <memory>

#include "model/ModelClasses.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TSphereBody.h"
#include "model/TWorld.h"
#include "render/drawables/TSymbolDrawables.h"

namespace segment_free_body_test_cpp {
namespace {

namespace {

// Builds small mechanisms in a world. Each helper gives its object an id before adding it to the
// world.
class FreeBodyTest : public ::testing::Test {
protected:
    FreeBodyTest() { RegisterModelClasses(); }

    TSphereBody* Body() {
        auto* body = new TSphereBody;
        body->SetId(world.NewObjectId());
        world.AddChild(body);
        return body;
    }
    // A null body leaves the coord on the ground, which is how a test joins something to the
    // ground.
    TCoord* CoordOn(TSphereBody* body) {
        auto* coord = new TCoord;
        coord->SetId(world.NewObjectId());
        world.AddChild(coord);
        coord->SetBody(body, false);
        return coord;
    }
    // Makes a new coord on each body, so two joints on one body never share a coord and a chain
    // has to be followed through the bodies. Code 2000 is the rigid joint, 2007 the spherical one.
    TConstraint* Join(long code, TSphereBody* a, TSphereBody* b) {
        auto* joint = new TConstraint(code);
        joint->SetId(world.NewObjectId());
        world.AddChild(joint);
        joint->AddAttachment(CoordOn(a));
        joint->AddAttachment(CoordOn(b));
        return joint;
    }

    TWorld world;
};

TEST_F(FreeBodyTest, AnAnchoredBodyIsNotFreeNorIsOneRigidlyJoinedToItThroughAChain) {
    TSphereBody* a = Body();
    TSphereBody* b = Body();
    TSphereBody* c = Body();
    Join(2000, a, b);
    Join(2000, b, c);
    // Rigid joints alone do not tie anything down; the chain is free until one end is anchored.
    EXPECT_TRUE(IsFreeBody(a));
    EXPECT_TRUE(IsFreeBody(c));
    c->SetAnchored(true);
    EXPECT_FALSE(IsFreeBody(c));
    EXPECT_FALSE(IsFreeBody(b));
    // The anchor is two joints away, reached through b.
    EXPECT_FALSE(IsFreeBody(a));
    EXPECT_FALSE(IsFreeBody(nullptr));
}

TEST_F(FreeBodyTest, OnlyActiveRigidJointsTieABodyDown) {
    TSphereBody* a = Body();
    TSphereBody* anchor = Body();
    anchor->SetAnchored(true);
    TConstraint* rigid = Join(2000, a, anchor);
    Join(2007, a, anchor);  // a spherical joint leaves it free
    EXPECT_FALSE(IsFreeBody(a));
    // The spherical joint to the anchor stays active, so this also shows that it does not count.
    rigid->SetActive(false);
    EXPECT_TRUE(IsFreeBody(a));
}

TEST_F(FreeBodyTest, ARigidJointToACoordOnTheGroundTiesTheBodyDown) {
    TSphereBody* a = Body();
    TSphereBody* b = Body();
    Join(2000, a, b);
    TConstraint* toGround = Join(2000, b, nullptr);
    // Here a has no joint to the ground itself and is tied only through b.
    EXPECT_FALSE(IsFreeBody(a));
    toGround->SetActive(false);
    EXPECT_TRUE(IsFreeBody(a));
}

TEST_F(FreeBodyTest, ALoopOfRigidJointsBetweenFreeBodiesEnds) {
    TSphereBody* a = Body();
    TSphereBody* b = Body();
    TSphereBody* c = Body();
    Join(2000, a, b);
    Join(2000, b, c);
    Join(2000, c, a);
    // The search from a comes back to a through b and c, so it must not follow bodies it has
    // already visited. With no anchor found, the answer is free.
    EXPECT_TRUE(IsFreeBody(a));
}

}  // namespace

}  // namespace
}  // namespace segment_free_body_test_cpp
