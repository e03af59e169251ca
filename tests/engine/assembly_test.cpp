// Assembly mode through the C API: a description shaped as the assembler writes it
// (settings with record 42 only, constraints with constant terms, no state requests).
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "support/ConstraintWriter.h"

namespace enginetest::assembly_test_cpp {
namespace {

int g_calls = 0;
void StopAtOnce(pd_long* stop, double*, double*, double*) {
    ++g_calls;
    *stop = 1;
}

// A anchored at the origin, B free with its joint coord 0.05 off in x and turned 0.1 rad
// about x; a revolute about z between them given as constant terms.
class Assembly : public ::testing::Test {
protected:
    WorldWriter w;
    Harness h;
    void SetUp() override {
        StreamWriter& s = w.stream();
        s.Begin(900, {"KEng"});
        s.Record(42, s.NewRec().L(3).L(1).L(2).R(0.01).R(0.01).R(1e-5).R(0.001).R(0.0).L(1).L(1).L(0).L(1).L(0)
                          .L(2147483647).L(2147483647).L(2147483647));
        s.End();
        BodySpec a;
        a.id = 1;
        a.anchored = true;
        a.outputs = false;
        // B's coord sits 0.2 m along its y axis, so that the turn also moves it.
        BodySpec b;
        b.id = 2;
        b.pos[0] = 0.05;
        b.pos[1] = -0.2 * std::cos(0.1);
        b.pos[2] = -0.2 * std::sin(0.1);
        b.angles[0] = 0.1;
        b.outputs = false;
        w.AddBody(a);
        w.AddBody(b);
        const double origin[3] = {0, 0, 0}, onB[3] = {0, 0.2, 0}, identity[4] = {1, 0, 0, 0};
        AddCoordFrame(w, 10, 1, origin, identity, false);
        AddCoordFrame(w, 11, 2, onB, identity, false);
        ConstraintSpec c;
        c.id = 30;
        c.coords = {10, 11};
        c.writeTerms = false;
        c.assemblyTerms = Locks({0, 1, 2, 3, 4});
        c.assemblyTerms.push_back(Num(2, 5, 0, 0.0));
        AddConstraint(w, c);
        ASSERT_EQ(h.Read(w.Finish()), 0);
        h.Layout(2 * 104 + 2 * 56);
    }
    double Error() const { return h.errors.position_error + h.errors.angle_error; }
};

TEST_F(Assembly, ErrorsShrinkCallByCallUntilClosed) {
    double last = 1e9;
    int calls = 0;
    for (; calls < 50; ++calls) {
        ASSERT_EQ(h.Run(), 0);
        EXPECT_EQ(h.Count(), calls + 1);
        if (calls == 0) {
            EXPECT_EQ(h.errors.object1, 30);   // the joint with the largest position error
            EXPECT_EQ(h.errors.object2, 30);
        }
        EXPECT_LT(Error(), last) << calls;
        last = Error();
        if (last <= 0.001) break;
    }
    EXPECT_LE(last, 0.001);
    // A has not moved; B's coord sits on A's; nothing moves with a velocity.
    const double* r = h.Record(h.Count() - 1);
    EXPECT_EQ(r[0], 0.0);
    EXPECT_EQ(r[1], 0.0);
    EXPECT_EQ(r[2], 0.0);
    EXPECT_EQ(r[3], 1.0);
    const double* c10 = r + 2 * 13;
    const double* c11 = c10 + 7;
    EXPECT_NEAR(std::hypot(c11[0] - c10[0], c11[1] - c10[1], c11[2] - c10[2]), 0.0, 0.001);
    for (int k = 7; k < 13; ++k) EXPECT_EQ(r[13 + k], 0.0);
}

TEST_F(Assembly, StopKeepsTheReachedState) {
    g_calls = 0;
    EXPECT_EQ(h.Run(StopAtOnce), 0);
    EXPECT_GE(g_calls, 1);
    EXPECT_EQ(h.errors.stopped, 1);
    EXPECT_EQ(h.Count(), 1);
    const double* r = h.Record(0);
    // A state was written: B's record is a unit quaternion, its coord no further off than at the start.
    double q2 = r[13 + 3] * r[13 + 3] + r[13 + 4] * r[13 + 4] + r[13 + 5] * r[13 + 5] + r[13 + 6] * r[13 + 6];
    EXPECT_NEAR(q2, 1.0, 1e-9);
    EXPECT_LE(std::fabs(r[13 + 0]), 0.05 + 1e-12);
}

}  // namespace
}  // namespace enginetest::assembly_test_cpp
