// Object sets: growing a set of bodies along the active joints that connect
// them.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "model/ObjectSet.h"
#include "support/constraint_test_objects.h"

namespace object_set_test_cpp {
namespace {

using placement_test::StandInBody;

namespace {

class BodyCollector : public ObjectSet {
public:
    using ObjectSet::ObjectSet;
    bool ContainsBody(TBodyBase* body) override { return std::find(bodies.begin(), bodies.end(), body) != bodies.end(); }
    void AddBody(TBodyBase* body) override { bodies.push_back(body); }
    void ProcessElement(TWorldObject* object) override { processed.push_back(object); }

    std::vector<TBodyBase*> bodies;
    std::vector<TWorldObject*> processed;
};

class ObjectSetTest : public ::testing::Test, public constraint_test::ConstraintWorld {};

TEST_F(ObjectSetTest, BodiesGrowAlongActiveJointsOnly) {
    StandInBody* b1 = AddBody(101);
    StandInBody* b2 = AddBody(102);
    StandInBody* b3 = AddBody(103);
    StandInBody* b4 = AddBody(104);
    StandInBody* b5 = AddBody(105);
    TCoord* ground = AddCoord(200, nullptr, 0, 0, 0);
    TCoord* c1 = AddCoord(201, b1, 0, 0, 0);
    TCoord* c2 = AddCoord(202, b2, 0, 0, 0);
    TCoord* c2b = AddCoord(203, b2, 1, 0, 0);
    TCoord* c3 = AddCoord(204, b3, 0, 0, 0);
    TCoord* c3b = AddCoord(205, b3, 1, 0, 0);
    TCoord* c4 = AddCoord(206, b4, 0, 0, 0);
    TCoord* c4b = AddCoord(207, b4, 1, 0, 0);
    TCoord* c5 = AddCoord(208, b5, 0, 0, 0);

    // Listed so that the chain is found out of order: the b2-b3 joint
    // comes before the b1-b2 joint that reaches it.
    TConstraint* j23 = AddConstraint(1, 2000, {c2b, c3});
    TConstraint* j12 = AddConstraint(2, 2004, {c1, c2});
    TConstraint* rope34 = AddConstraint(3, 3201, {c3b, c4});  // no activation condition
    TConstraint* j45 = AddConstraint(4, 2000, {c4b, c5});
    TConstraint* j0 = AddConstraint(5, 2000, {ground, c1});   // ground coords are passed over
    TConstraint* split = AddConstraint(6, 2000, {c1, c5});
    dynamic_cast<constraint_test::StandInJoint*>(split->GetElement())->conditionMet = false;
    split->UpdateActive(true);
    ASSERT_FALSE(split->IsActive());
    TConstraint* single = AddConstraint(7, 2000, {c1});

    ObjectArray source;
    for (TConstraint* c : {j23, j12, rope34, j45, j0, split, single}) source.Add(c);
    BodyCollector set(&source);
    EXPECT_EQ(set.GetCount(), 7);
    set.AddBody(b1);
    set.ProcessAll();

    EXPECT_EQ(set.bodies, (std::vector<TBodyBase*>{b1, b2, b3}));
    EXPECT_EQ(set.processed, (std::vector<TWorldObject*>{j12, j23, j0}));
    // What never touched the body set stays for another round; the rope,
    // the split joint and the one-coord joint left the set.
    ASSERT_EQ(set.GetCount(), 1);
    EXPECT_EQ(set[1], j45);
}

}  // namespace

}  // namespace
}  // namespace object_set_test_cpp
