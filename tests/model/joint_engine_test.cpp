// Joints built in code, described to the real engine the way a run does it
// and stepped frame by frame: a box on a revolute joint swings as a
// compound pendulum, and a motor turns its body at the speed it is given.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/CoordinateFrame.h"
#include "core/TFormulaField.h"
#include "model/TBoxBody.h"
#include "model/TMotor.h"
#include "support/joint_test_objects.h"

namespace joint_engine_test_cpp {
namespace {

using joint_test::EngineRun;
using joint_test::JointWorld;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kG = 9.80665;
constexpr double kDegree = kPi / 180.0;
// Room for one body, two coords and the state values of every object.
constexpr long kFrameValues = 160;

class JointEngineTest : public ::testing::Test, public JointWorld {
protected:
    // A box of 1 kg with its mass given, placed at the frame.
    TBoxBody* AddBox(int32_t id, double sx, double sy, double sz, const CoordinateFrame& frame) {
        auto* box = new TBoxBody();
        box->SetId(id);
        world.AddChild(box);
        EXPECT_TRUE(box->SetBoolAttr(FourCC(1018u), true));  // mass given
        box->SetMass(TFormulaField(1.0));
        const double size[3] = {sx, sy, sz};
        box->SetDimensions(size);
        box->UpdateMassProperties();
        box->SetWorldFrame(frame);
        return box;
    }
};

CoordinateFrame Frame(double x, double y, double z, double a1 = 0, double a2 = 0, double a3 = 0) {
    const double origin[3] = {x, y, z};
    return CoordinateFrame(Orientation(a1, a2, a3), origin);
}

TEST_F(JointEngineTest, BoxOnARevoluteJointSwingsWithTheCompoundPendulumPeriod) {
    // Pivot at the origin, the box's centre 1 m below it, tilted by 0.02 rad
    // about the joint's axis (y).
    const double d = 1.0, tilt = 0.02;
    const double a = 0.1, b = 0.1, c = 0.2;
    joint_test::EngineSettings* settings = AddEngineSettings(0.001, kDegree);
    TBoxBody* box = AddBox(3, a, b, c, Frame(-d * std::sin(tilt), 0, -d * std::cos(tilt), 0, tilt, 0));
    TCoord* pivot = AddCoord(20, nullptr, 0, 0, 0);
    TCoord* onBox = AddCoord(21, box, Frame(0, 0, 0, 0, tilt, 0));
    TConstraint* revolute = AddConstraint(10, 2002, {pivot, onBox});
    ASSERT_NE(joint_test::ElementOf<TJointBase>(revolute), nullptr);

    const double iyy = (a * a + c * c) / 12.0;  // about the centre, m = 1
    ASSERT_NEAR(box->GetMomentsOfInertia()[TInertiaTensor::kYY].GetValue(), iyy, 1e-12);
    const double iPivot = iyy + d * d;
    const double period = 2 * kPi * std::sqrt(iPivot / (kG * d));

    EngineRun run(joint_test::Describe({box, pivot, onBox, revolute, settings}), kFrameValues);
    ASSERT_EQ(run.ReadResult(), 0);
    const double frameTime = 2 * settings->step;
    std::vector<double> upCrossings;
    double previousX = 0.0;
    double largestX = 0.0;
    for (int f = 0; f * frameTime < 2.6 * period; ++f) {
        ASSERT_EQ(run.Run(), 0) << f;
        const std::vector<double> r = run.Frame(f);
        const double x = r[joint_test::kPX];
        // The centre stays on the circle about the pivot, in the xz plane.
        ASSERT_NEAR(std::hypot(x, r[joint_test::kPZ]), d, 1e-5) << f;
        ASSERT_NEAR(r[joint_test::kPY], 0.0, 1e-9) << f;
        largestX = std::max(largestX, std::abs(x));
        if (f > 0 && previousX < 0.0 && x >= 0.0)
            upCrossings.push_back((f - 1 + previousX / (previousX - x)) * frameTime);
        previousX = x;
    }
    ASSERT_GE(upCrossings.size(), 2u);
    for (size_t i = 1; i < upCrossings.size(); ++i)
        EXPECT_NEAR(upCrossings[i] - upCrossings[i - 1], period, 0.005 * period);
    EXPECT_NEAR(largestX, d * std::sin(tilt), 0.01 * d * std::sin(tilt));
}

TEST_F(JointEngineTest, MotorTurnsItsBodyAtTheGivenSpeed) {
    joint_test::EngineSettings* settings = AddEngineSettings(0.001, kDegree);
    settings->gravityZ = 0.0;
    TBoxBody* box = AddBox(3, 0.2, 0.2, 0.2, Frame(0, 0, 0));
    TCoord* ground = AddCoord(20, nullptr, 0, 0, 0);
    TCoord* onBox = AddCoord(21, box, 0, 0, 0);
    TConstraint* motor = AddConstraint(10, 2192, {ground, onBox});
    ASSERT_NE(joint_test::ElementOf<TMotor>(motor), nullptr);

    const double speed = kPi / 2;
    EngineRun run(joint_test::Describe({box, ground, onBox, motor, settings}), kFrameValues);
    ASSERT_EQ(run.ReadResult(), 0);
    const double frameTime = 2 * settings->step;
    for (int f = 0; f <= 100; ++f) {
        SCOPED_TRACE(f);
        ASSERT_EQ(run.Run(), 0);
        const std::vector<double> r = run.Frame(f);
        const double t = f * frameTime;
        // A turn about z only: q = (cos(angle / 2), 0, 0, sin(angle / 2)).
        EXPECT_NEAR(r[joint_test::kQX], 0.0, 1e-9);
        EXPECT_NEAR(r[joint_test::kQY], 0.0, 1e-9);
        EXPECT_NEAR(2 * std::atan2(r[joint_test::kQZ], r[joint_test::kQW]), speed * t, 1e-6);
        EXPECT_NEAR(r[joint_test::kWZ], speed, 1e-9);
        for (int i : {joint_test::kPX, joint_test::kPY, joint_test::kPZ}) EXPECT_NEAR(r[i], 0.0, 1e-9);
    }
}

}  // namespace

}  // namespace
}  // namespace joint_engine_test_cpp
