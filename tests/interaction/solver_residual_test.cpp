// The residuals the geometric solver closes, against the joints' own test
// of whether they hold (every joinable kind), their gradients against
// finite differences, and the resolution taken from the engine settings.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>
#include <vector>

#include "document/run/TEngineSettings.h"
#include "interaction/TConstraintSolver.h"
#include "interaction/TDimensionMgr.h"
#include "interaction/solver/JointResidual.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TSphereBody.h"
#include "support/dimension_test_support.h"

namespace solver_residual_test_cpp {
namespace {

using namespace dimension_test;

// Every code a join can make: the twenty joints, the codes with one locked
// rotation, motors, the bushing and the rotational spring-dampers.
constexpr long kJoinableCodes[] = {2000, 2001, 2002, 2004, 2007, 2016, 2017, 2018, 2020, 2023, 2032, 2033,
                                   2034, 2036, 2039, 2048, 2049, 2050, 2052, 2055, 2003, 2005, 2006, 2064,
                                   2128, 2192, 3205, 3209, 3210, 3211};

// The joints' tolerances with the default engine settings.
constexpr double kAssemblyError = 0.001;
// In radians, about 0.001745. It is the bound for rotation rows, while kAssemblyError bounds
// translation rows, so the two must not be swapped.
constexpr double kAngleTolerance = 0.1 * kDegree;

// A relative frame: translation t and rotation Rx(r0) Ry(r1) Rz(r2).
CoordinateFrame Relative(const double t[3], const double r[3]) { return Placed(t[0], t[1], t[2], r[0], r[1], r[2]); }

// Builds one world per constraint code, with two bodies at unrelated poses and a joint between a
// coord on each. Both coords get the same world frame, so the joint starts closed and a test opens
// it by moving b alone.
class JointResidualTable : public ::testing::TestWithParam<long> {
protected:
    void SetUp() override {
        body1 = w.AddBody(Placed(0.3, -0.2, 0.1, 0.4, -0.3, 1.1));
        body2 = w.AddBody(Placed(-0.5, 0.6, 0.2, -0.2, 0.7, 0.3));
        base = Placed(0.1, 0.2, -0.3, 0.5, 0.2, -0.8);
        a = w.AddCoord(body1, base);
        b = w.AddCoord(body2, base);
        joint = w.AddJoint(GetParam(), a, b);
        // Turns the joint's mask of free freedoms into six adjacent bits where a set bit means
        // locked: bits 0 to 2 for translation along x, y and z, bits 3 to 5 for the rotations. The
        // loops below index it with 1u << i.
        locked = TSolverDimensionSet::LockedFreedoms(joint->GetFreeDofMask());
    }
    // Puts b at the relative frame from a.
    void PlaceB(const CoordinateFrame& relative) { b->SetWorldFrame(base * relative); }

    DimensionWorld w;
    TSphereBody* body1 = nullptr;
    TSphereBody* body2 = nullptr;
    CoordinateFrame base;
    TCoord* a = nullptr;
    TCoord* b = nullptr;
    TConstraint* joint = nullptr;
    unsigned locked = 0;
};

// Checks three placements of b in turn: closed, moved along the free freedoms, and pushed past the
// tolerance along one locked freedom at a time. At each one the residual rows and IsConditionMet
// have to agree.
TEST_P(JointResidualTable, OneRowPerLockedFreedomThatTracksTheJointsOwnTest) {
    const long free = joint->GetFreeDofMask();
    int lockedCount = 0;
    // The free mask has a gap at 8, so its six bits are listed instead of shifted through. If 64
    // alone is free, five bits are clear and five rows are expected.
    for (int bit : {1, 2, 4, 16, 32, 64}) lockedCount += (free & bit) ? 0 : 1;
    ASSERT_EQ(static_cast<int>(JointResiduals(joint).size()), lockedCount);
    EXPECT_LE(LargestMagnitude(JointResiduals(joint)), 1e-12);
    EXPECT_TRUE(joint->IsConditionMet());

    // Along every free freedom at once, rotations composed Rx Ry Rz.
    double t[3] = {0, 0, 0}, r[3] = {0, 0, 0};
    // Three lengths, then three angles in radians. All are over a hundred times the joint's
    // tolerances, so a row that picked up a free freedom would stand far above 1e-12.
    const double moves[6] = {0.3, -0.2, 0.25, 0.6, -0.4, 0.9};
    for (int i = 0; i < 6; ++i)
        if (!(locked & (1u << i))) (i < 3 ? t[i] : r[i - 3]) = moves[i];
    PlaceB(Relative(t, r));
    EXPECT_LE(LargestMagnitude(JointResiduals(joint)), 1e-12);
    EXPECT_TRUE(joint->IsConditionMet());

    // Twice the test's tolerance along each locked freedom alone.
    for (int i = 0; i < 6; ++i) {
        // A free freedom has no row and cannot break the joint, so there is nothing to push.
        if (!(locked & (1u << i))) continue;
        SCOPED_TRACE(i);
        double t2[3] = {0, 0, 0}, r2[3] = {0, 0, 0};
        const double tolerance = i < 3 ? kAssemblyError : kAngleTolerance;
        (i < 3 ? t2[i] : r2[i - 3]) = 2 * tolerance;
        // For i = 0 this is a shift of 0.002 against a bound of 0.001; for i = 3 it is a turn of
        // 0.2 degree against 0.1 degree. The remaining five components stay zero.
        PlaceB(Relative(t2, r2));
        const std::vector<double> rows = JointResiduals(joint);
        int beyond = 0;
        for (double v : rows)
            if (std::fabs(v) > tolerance) {
                ++beyond;
                // The sign is left open, but the size has to be the displacement itself to within
                // one percent of the tolerance. That shows rows are in plain lengths and radians,
                // without weights.
                EXPECT_NEAR(std::fabs(v), 2 * tolerance, 0.01 * tolerance);
            }
        // Exactly one row may react. A second one would mean that the rows mix freedoms, and none
        // would mean the solver accepts what the joint rejects.
        EXPECT_EQ(beyond, 1);
        EXPECT_FALSE(joint->IsConditionMet());
    }
}

TEST_P(JointResidualTable, ASolveClosesASplitJointOpenedAlongEveryLockedFreedom) {
    // The joint stays inactive for the whole test, yet IsConditionMet still judges the geometry:
    // false once b is moved, true after the solve.
    joint->SetActive(false);
    double t[3] = {0, 0, 0}, r[3] = {0, 0, 0};
    // Every entry is at least 15 times its tolerance (0.015 against 0.001), so whichever freedoms
    // a code locks, the joint starts out clearly open.
    const double opening[6] = {0.02, -0.03, 0.015, 3 * kDegree, -2 * kDegree, 4 * kDegree};
    for (int i = 0; i < 6; ++i)
        if (locked & (1u << i)) (i < 3 ? t[i] : r[i - 3]) = opening[i];
    PlaceB(Relative(t, r));
    ASSERT_FALSE(joint->IsConditionMet());

    TDimensionMgr& manager = w.Manager();
    std::vector<TConstraint*> joints = {joint};
    // The order matters: the model is built and reset before Evaluate, and ApplyResults has to run
    // before ClearModel.
    manager.BuildModel(joints, {body1, body2});
    manager.Reset();
    ASSERT_NE(manager.FindDimensionSet(joint), nullptr);
    EXPECT_EQ(manager.Evaluate(), 0);
    manager.ApplyResults();
    manager.ClearModel();
    // Read after the model is cleared, so the closed state must have been written back to the
    // world by ApplyResults.
    EXPECT_TRUE(joint->IsConditionMet());
}

INSTANTIATE_TEST_SUITE_P(EveryJoinableCode, JointResidualTable, ::testing::ValuesIn(kJoinableCodes));

// --- Gradients

// The frame moved by a twist (dp, dw) of its set, turned about `centre`.
solver::RigidPose Twisted(const solver::RigidPose& pose, const Eigen::Vector3d& centre, const Eigen::Matrix<double, 6, 1>& twist) {
    // The twist holds the translation in its first three entries and a rotation vector in its last
    // three. The turn acts on the arm from centre to origin, so a small dw moves the origin by
    // about dw x (origin - centre).
    const Eigen::Matrix3d turn = solver::RotationFromVector(twist.tail<3>());
    return solver::RigidPose(turn * pose.rotation, centre + turn * (pose.origin - centre) + twist.head<3>());
}

// The turn is by exactly `angle` about a random axis, and the origin lies in the cube from -1 to
// 1. Callers use the angle to bound how far two poses differ.
solver::RigidPose RandomPose(std::mt19937& random, double angle) {
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const Eigen::Vector3d w(unit(random), unit(random), unit(random));
    return solver::RigidPose(solver::RotationFromVector(angle * w.normalized()),
                             Eigen::Vector3d(unit(random), unit(random), unit(random)));
}

TEST(JointResidualGradient, MatchesFiniteDifferencesForEveryLockedMask) {
    std::mt19937 random(7);
    // A central difference with this step has a truncation error near h squared, 1e-12, and a
    // rounding error near 1e-10. Both are well under the 1e-6 allowed below.
    constexpr double h = 1e-6;
    for (unsigned mask = 1; mask <= solver::kLockAll; ++mask) {
        SCOPED_TRACE(mask);
        for (int trial = 0; trial < 4; ++trial) {
            const solver::RigidPose a = RandomPose(random, 2.0);
            // b within a turn of 0.8 rad of a: no Euler angle near its fold.
            solver::RigidPose b = a * RandomPose(random, 0.8);
            // The centres lie away from the frame origins, so the rotation columns include a lever
            // arm that a gradient taken about the origin would miss.
            const Eigen::Vector3d centreA(0.2, -0.1, 0.3), centreB(-0.4, 0.5, 0.1);
            std::vector<solver::ResidualRow> rows;
            solver::AppendRelationRows(a, b, centreA, centreB, mask, rows);
            ASSERT_EQ(static_cast<int>(rows.size()), std::popcount(mask));
            // Columns 0 to 5 twist a and 6 to 11 twist b. For k = 10, entry 4 of b's twist is set,
            // a turn about y through centreB.
            for (int k = 0; k < 12; ++k) {
                Eigen::Matrix<double, 6, 1> twist = Eigen::Matrix<double, 6, 1>::Zero();
                twist[k % 6] = h;
                const bool first = k < 6;
                auto moved = [&](double sign) {
                    return first ? solver::RelationResiduals(Twisted(a, centreA, sign * twist), b, mask)
                                 : solver::RelationResiduals(a, Twisted(b, centreB, sign * twist), mask);
                };
                const std::vector<double> plus = moved(1), minus = moved(-1);
                for (size_t i = 0; i < rows.size(); ++i) {
                    // Rows are paired by index, which relies on RelationResiduals and
                    // AppendRelationRows giving the same order for one mask.
                    const double numeric = (plus[i] - minus[i]) / (2 * h);
                    const double analytic = first ? rows[i].first[k % 6] : rows[i].second[k % 6];
                    EXPECT_NEAR(analytic, numeric, 1e-6) << "row " << i << " twist " << k;
                }
            }
        }
    }
}

TEST(JointResidualGradient, PointOnRayRowsMatchFiniteDifferences) {
    const Eigen::Vector3d centre(0.1, 0.2, 0.3), target(1, -2, 0.5);
    const Eigen::Vector3d point(0.7, 0.4, -0.2);
    for (const Eigen::Vector3d& direction :
         {Eigen::Vector3d(0, 0, -1), Eigen::Vector3d(0.3, -0.5, 0.8), Eigen::Vector3d(0, 0, 0)}) {
        std::vector<solver::ResidualRow> rows;
        solver::AppendPointOnRayRows(point, centre, target, direction, 1e-8, rows);
        // A zero direction leaves no line to slide along, so the point has to meet the target
        // itself, which takes three rows instead of two.
        ASSERT_EQ(rows.size(), direction.norm() > 0 ? 2u : 3u);
        constexpr double h = 1e-6;
        for (int k = 0; k < 6; ++k) {
            Eigen::Matrix<double, 6, 1> twist = Eigen::Matrix<double, 6, 1>::Zero();
            twist[k] = h;
            // The rotation is a filler: Twisted needs a pose, but just its origin is passed on.
            const solver::RigidPose at(Eigen::Matrix3d::Identity(), point);
            std::vector<solver::ResidualRow> plus, minus;
            solver::AppendPointOnRayRows(Twisted(at, centre, twist).origin, centre, target, direction, 1e-8, plus);
            solver::AppendPointOnRayRows(Twisted(at, centre, -twist).origin, centre, target, direction, 1e-8, minus);
            for (size_t i = 0; i < rows.size(); ++i)
                EXPECT_NEAR(rows[i].first[k], (plus[i].value - minus[i].value) / (2 * h), 1e-7);
        }
        // The rows vanish exactly when the point lies on the line.
        std::vector<solver::ResidualRow> on;
        // For direction (0, 0, -1) this is the point (1, -2, -2). For the zero direction it is the
        // target itself, which covers the three-row case.
        solver::AppendPointOnRayRows(target + 2.5 * direction, centre, target, direction, 1e-8, on);
        for (const solver::ResidualRow& row : on) EXPECT_NEAR(row.value, 0.0, 1e-15);
    }
}

// --- Resolution

// a = 0.1 x 0.001 and b = (a / (0.1 x 1 degree)) x 0.1 = 1e-4 x 180 / pi.
TEST(DimensionResolution, ComesFromTheEngineSettings) {
    DimensionWorld w;
    TDimensionMgr& manager = w.Manager();
    // The settings are read here, so SetResolution has to be called again after each change below
    // before the solver shows it.
    manager.SetResolution();
    const TConstraintSolver& solver = manager.GetSolver();
    EXPECT_NEAR(solver.GetResolutionA(), 1e-4, 1e-16);
    EXPECT_NEAR(solver.GetResolutionB(), 1e-4 * 180 / kPi, 1e-12 * 0.0057295779513);
    EXPECT_NEAR(solver.GetResolutionB(), 0.0057295779513, 1e-11 * 0.0057295779513);
    // Lengths within a, angles within a tenth of what the joints' test allows.
    EXPECT_NEAR(solver.GetLengthResolution(), 1e-4, 1e-16);
    EXPECT_NEAR(solver.GetAngleResolution(), 0.01 * kDegree, 1e-15);

    ASSERT_TRUE(w.settings->SetRealAttr(FourCC(231u), 2 * kDegree));  // orientation error
    manager.SetResolution();
    // Doubling the orientation error from 1 to 2 degrees halves b, since it divides by that angle,
    // and doubles the angle resolution.
    EXPECT_NEAR(solver.GetResolutionB(), 1e-4 * 90 / kPi, 1e-12 * 0.00286478897565);
    EXPECT_NEAR(solver.GetResolutionB(), 0.00286478897565, 1e-11 * 0.00286478897565);
    EXPECT_NEAR(solver.GetAngleResolution(), 0.02 * kDegree, 1e-15);

    ASSERT_TRUE(w.settings->SetRealAttr(FourCC(1163u), 0.004));  // assembly error
    manager.SetResolution();
    // 0.1 x 0.004. The angle resolution stays at 0.02 degree because it follows the orientation
    // error, which is still 2 degrees.
    EXPECT_NEAR(solver.GetLengthResolution(), 4e-4, 1e-16);
    EXPECT_NEAR(solver.GetAngleResolution(), 0.02 * kDegree, 1e-15);
}

TEST(DimensionResolution, WithoutEngineSettingsTakesTheirDefaults) {
    // The classes are registered before the bare world is made; this test does not go through
    // DimensionWorld.
    RegisterDimensionTestClasses();
    TWorld world;
    TDimensionMgr* manager = TDimensionMgr::Of(world);
    manager->SetResolution();
    EXPECT_NEAR(manager->GetSolver().GetResolutionA(), 1e-4, 1e-16);
    EXPECT_NEAR(manager->GetSolver().GetResolutionB(), 1e-4 * 180 / kPi, 1e-12 * 0.0057295779513);
}

}  // namespace
}  // namespace solver_residual_test_cpp
