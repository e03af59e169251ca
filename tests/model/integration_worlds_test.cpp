// Worlds built with the model's own classes, written as the engine's world
// description the way a run writes it, computed by our engine through the
// program's entry-point table and checked against analytic answers: a
// pendulum's period, a spring-mass oscillator, a rope catching a falling
// body, an input changing a force between frames and a motor-driven
// four-bar linkage.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "core/CoordinateFrame.h"
#include "core/Orientation.h"
#include "core/TFormulaField.h"
#include "core/linked/LinkedEngine.h"
#include "model/ForceTorqueRecord.h"
#include "model/TBoxBody.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TForce.h"
#include "model/TInput.h"
#include "model/TInputMgr.h"
#include "model/TSphereBody.h"
#include "model/TWorld.h"
#include "support/engine_world_runner.h"

namespace integration_worlds_test_cpp {
namespace {

using integration::EngineSettings;
using integration::EngineWorldRun;

namespace {

constexpr double kG = 9.80665;
constexpr double kPi = std::numbers::pi;

// The angle a - b brought into (-pi, pi].
double AngleDifference(double a, double b) { return std::remainder(a - b, 2 * kPi); }

class IntegrationTest : public ::testing::Test {
protected:
    void SetUp() override { integration::RegisterIntegrationClasses(); }

    TSphereBody* AddSphere(int32_t id, double mass, double radius, const Vector3& at,
                           const Orientation& rotation = Orientation()) {
        auto* sphere = new TSphereBody();
        sphere->SetId(id);
        world.AddChild(sphere);
        EXPECT_TRUE(sphere->SetBoolAttr(FourCC(1018u), true));  // mass given
        sphere->SetMass(TFormulaField(mass));
        sphere->SetRadius(radius);
        const double origin[3] = {at.x, at.y, at.z};
        sphere->SetWorldFrame(CoordinateFrame(rotation, origin));
        return sphere;
    }
    // A slender bar of the length along its own x axis, centred between the
    // points and turned to point from p to q.
    TBoxBody* AddBar(int32_t id, const Vector3& p, const Vector3& q) {
        auto* bar = new TBoxBody();
        bar->SetId(id);
        world.AddChild(bar);
        const double size[3] = {std::hypot(q.x - p.x, q.y - p.y), 0.1, 0.1};
        bar->SetDimensions(size);
        EXPECT_TRUE(bar->SetBoolAttr(FourCC(1018u), true));  // mass given
        bar->SetMass(TFormulaField(1.0));
        const double centre[3] = {(p.x + q.x) / 2, (p.y + q.y) / 2, 0.0};
        bar->SetWorldFrame(CoordinateFrame(Orientation(0, 0, std::atan2(q.y - p.y, q.x - p.x)), centre));
        return bar;
    }
    // A coord at the point with the world's axes, on the body (null: the
    // ground).
    TCoord* AddCoord(int32_t id, TBodyBase* body, const Vector3& at) {
        auto* coord = new TCoord();
        coord->SetId(id);
        world.AddChild(coord);
        coord->SetBody(body, false);
        const double origin[3] = {at.x, at.y, at.z};
        coord->SetWorldFrame(CoordinateFrame(origin));
        return coord;
    }
    TConstraint* AddConstraint(int32_t id, long code, std::initializer_list<TCoord*> coords) {
        auto* constraint = new TConstraint(code);
        constraint->SetId(id);
        world.AddChild(constraint);
        for (TCoord* coord : coords) constraint->AddAttachment(coord);
        return constraint;
    }
    static void SetFormula(TWorldObject* object, unsigned attribute, const TFormulaField& value) {
        ASSERT_TRUE(object->SetFormulaAttr(FourCC(attribute), &value)) << attribute;
    }

    EngineApi api_ = LinkedEngineApi();
    ScopedEngineApi scope_{&api_};
    TWorld world;
};

TEST_F(IntegrationTest, PendulumSwingsWithThePeriodOfAPhysicalPendulum) {
    // A 1 kg ball of radius 0.05 hanging 1 m below a revolute joint about y,
    // let go 0.02 rad from the vertical: T = 2 pi sqrt((I + m L^2) / (m g L))
    // with I = 2/5 m r^2, T = 2.007412 s (the amplitude adds 0.0025 %).
    const double tilt = 0.02;
    auto* ball = AddSphere(100001, 1.0, 0.05, {0, 0, -1});
    TCoord* pivot = AddCoord(100010, nullptr, {0, 0, 0});
    TCoord* hook = AddCoord(100011, ball, {0, 0, 0});
    AddConstraint(100020, 2002, {pivot, hook});
    const double start[3] = {-std::sin(tilt), 0, -std::cos(tilt)};
    ball->SetWorldFrame(CoordinateFrame(Orientation(0, tilt, 0), start));

    EngineSettings settings;
    settings.gravity = Vector3(0, 0, -kG);
    EngineWorldRun run(world, settings);
    ASSERT_EQ(run.ReadResult(), 0);

    std::vector<double> crossings;  // times x passes 0 upwards
    double previousX = 0, maxX = 0;
    for (int f = 0; f <= 620; ++f) {
        ASSERT_EQ(run.Step(), 0) << f;
        const std::vector<double> m = run.Motion(ball);
        const double x = m[0];
        EXPECT_NEAR(std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]), 1.0, 1e-5) << f;
        EXPECT_NEAR(m[1], 0.0, 1e-9);
        if (f > 0 && previousX < 0 && x >= 0)
            crossings.push_back(run.Time() - settings.FrameTime() * x / (x - previousX));
        maxX = std::max(maxX, x);
        previousX = x;
    }
    ASSERT_GE(crossings.size(), 3u);
    const double period = (crossings.back() - crossings.front()) / static_cast<double>(crossings.size() - 1);
    EXPECT_NEAR(period, 2.007412, 2.007412 * 0.005);
    EXPECT_NEAR(period, 2.007462, 1e-3);
    EXPECT_NEAR(maxX, std::sin(tilt), 1e-4);  // no energy gained or lost
}

TEST_F(IntegrationTest, SpringMassOscillatesAtItsNaturalFrequency) {
    // 1 kg on a spring-damper (k 100, natural length 1, c 2 or 0) to a ground
    // coord, let go 0.1 beyond the natural length without gravity:
    // x - 1 = 0.1 e^(-zeta w t) (cos wd t + zeta w / wd sin wd t), w = 10.
    struct Case {
        double damper;
    };
    for (const Case c : {Case{2.0}, Case{0.0}}) {
        SCOPED_TRACE(c.damper);
        TWorld& w = world;
        w.DestroyAllChildren();
        auto* mass = AddSphere(100001, 1.0, 0.05, {1.1, 0, 0});
        TCoord* anchor = AddCoord(100010, nullptr, {0, 0, 0});
        TCoord* end = AddCoord(100011, mass, {1.1, 0, 0});
        TConstraint* spring = AddConstraint(100020, 3200, {anchor, end});
        SetFormula(spring, 1119, TFormulaField(100.0));
        SetFormula(spring, 1115, TFormulaField(1.0));
        SetFormula(spring, 1120, TFormulaField(c.damper));

        EngineSettings settings;
        EngineWorldRun run(w, settings);
        ASSERT_EQ(run.ReadResult(), 0);
        const double decay = c.damper / 2.0, wd = std::sqrt(100.0 - decay * decay);
        for (int f = 0; f <= 300; ++f) {
            ASSERT_EQ(run.Step(), 0) << f;
            run.RecordFrame();
            const double t = run.Time();
            const double x = 1.0 + 0.1 * std::exp(-decay * t) * (std::cos(wd * t) + decay / wd * std::sin(wd * t));
            const double v = -0.1 * std::exp(-decay * t) * (decay * decay / wd + wd) * std::sin(wd * t);
            const std::vector<double> m = run.Motion(mass);
            ASSERT_NEAR(m[0], x, 1e-6) << "t = " << t;
            ASSERT_NEAR(m[7], v, 1e-5) << "t = " << t;
            // The load on the mass, in the anchor's axes: the spring and the
            // damper pulling it back.
            const Vector3 load = spring->GetLoadHistory()->GetForce(f);
            ASSERT_NEAR(load.x, -100.0 * (x - 1.0) - c.damper * v, 1e-4) << "t = " << t;
        }
    }
}

TEST_F(IntegrationTest, RopeCatchesAFallingBody) {
    // A 1 kg body 0.5 m below the anchor of a 1 m rope falls freely until the
    // rope goes taut at t = sqrt(2 * 0.5 / g) = 0.319330 s, then hangs at rest
    // 1 m below the anchor with the rope carrying its weight.
    auto* body = AddSphere(100001, 1.0, 0.05, {0, 0, 1.5});
    TCoord* anchor = AddCoord(100010, nullptr, {0, 0, 2});
    TCoord* end = AddCoord(100011, body, {0, 0, 1.5});
    TConstraint* rope = AddConstraint(100020, 3201, {anchor, end});
    SetFormula(rope, 1182, TFormulaField(1.0));

    EngineSettings settings;
    settings.gravity = Vector3(0, 0, -kG);
    EngineWorldRun run(world, settings);
    ASSERT_EQ(run.ReadResult(), 0);
    const double taut = std::sqrt(2 * 0.5 / kG);
    EXPECT_NEAR(taut, 0.319330, 1e-6);
    for (int f = 0; f <= 150; ++f) {
        ASSERT_EQ(run.Step(), 0) << f;
        run.RecordFrame();
        const double t = run.Time();
        const std::vector<double> m = run.Motion(body);
        const Vector3 load = rope->GetLoadHistory()->GetForce(f);
        if (t < taut - 0.01) {
            EXPECT_NEAR(m[2], 1.5 - kG * t * t / 2, 1e-7) << "t = " << t;
            EXPECT_NEAR(m[9], -kG * t, 1e-7) << "t = " << t;
            EXPECT_NEAR(load.z, 0.0, 1e-9) << "t = " << t;
        } else if (t > taut + 0.1) {
            EXPECT_NEAR(m[2], 1.0, 1e-5) << "t = " << t;
            EXPECT_NEAR(m[9], 0.0, 1e-4) << "t = " << t;
            EXPECT_NEAR(load.z, kG, 1e-4) << "t = " << t;
        }
    }
}

TEST_F(IntegrationTest, AnInputChangesAForceBetweenFramesAndReplaysAsItWas) {
    // A force "input[7]" upwards on 1 kg without gravity: the input reads 3
    // up to frame 4 and is set to 4 before frame 5, so the acceleration
    // follows and the input's recorded value says what the engine used.
    auto* body = AddSphere(100001, 1.0, 0.05, {0, 0, 0});
    TCoord* at = AddCoord(100010, body, {0, 0, 0});
    auto* input = new TInput();
    input->SetId(7);
    world.AddChild(input);
    input->SetValue(3.0);
    auto* force = new TForce();
    force->SetId(100020);
    world.AddChild(force);
    force->AddAttachment(at);
    SetFormula(force, 1189, TFormulaField("input[7]"));
    auto* manager = dynamic_cast<TInputMgr*>(world.FindObjectByTag(FourCC("InMg")));
    ASSERT_NE(manager, nullptr);

    EngineSettings settings;
    EngineWorldRun run(world, settings);
    ASSERT_EQ(run.ReadResult(), 0);
    double expectedV = 0;
    for (int f = 0; f < 10; ++f) {
        if (f == 5) input->SetValue(4.0);
        ASSERT_EQ(run.Step(manager->GetInputTable()), 0) << f;
        run.RecordFrame();
        const double a = f < 5 ? 3.0 : 4.0;
        if (f > 0) expectedV += a * settings.FrameTime();
        EXPECT_NEAR(run.State(body)[2], a, 1e-9) << f;
        EXPECT_NEAR(run.Motion(body)[9], expectedV, 1e-9) << f;
        EXPECT_EQ(run.State(input), std::vector<double>{a}) << f;
    }
    EXPECT_EQ(input->GetRecordedValues(), (std::vector<double>{3, 3, 3, 3, 3, 4, 4, 4, 4, 4}));

    // Replaying frame 2 shows the input, and gives the engine, its old value.
    input->RestoreFrame(2);
    EXPECT_EQ(input->GetValue(), 3.0);
    EXPECT_EQ(manager->GetInputTable()[0].value, 3.0);
}

TEST_F(IntegrationTest, MotorDrivenFourBarFollowsItsClosedLoop) {
    // Crank a = 1 from A (0, 0) driven at pi/2 rad/s, coupler b = 3, rocker
    // c = 2.5 to D (4, 0), all turning about z. The crank angle is
    // pi/2 + pi/2 t, and the rocker angle follows from C, where the circles
    // about B (radius b) and D (radius c) meet on the side the linkage was
    // built on.
    const double a = 1, b = 3, c = 2.5;
    const Vector3 A(0, 0, 0), D(4, 0, 0);
    auto jointC = [&](double theta, double side) {
        const Vector3 B(a * std::cos(theta), a * std::sin(theta), 0);
        const double dx = D.x - B.x, dy = D.y - B.y, d = std::hypot(dx, dy);
        const double along = (b * b - c * c + d * d) / (2 * d), h = std::sqrt(b * b - along * along);
        return Vector3(B.x + (along * dx - side * h * dy) / d, B.y + (along * dy + side * h * dx) / d, 0);
    };
    const double theta0 = kPi / 2, side = 1.0;
    const Vector3 B0(0, 1, 0), C0 = jointC(theta0, side);
    ASSERT_GT(C0.y, 0.0);

    TBoxBody* crank = AddBar(100001, A, B0);
    TBoxBody* coupler = AddBar(100002, B0, C0);
    TBoxBody* rocker = AddBar(100003, D, C0);
    TCoord* aGround = AddCoord(100010, nullptr, A);
    TCoord* aCrank = AddCoord(100011, crank, A);
    TCoord* bCrank = AddCoord(100012, crank, B0);
    TCoord* bCoupler = AddCoord(100013, coupler, B0);
    TCoord* cCoupler = AddCoord(100014, coupler, C0);
    TCoord* cRocker = AddCoord(100015, rocker, C0);
    TCoord* dGround = AddCoord(100016, nullptr, D);
    TCoord* dRocker = AddCoord(100017, rocker, D);
    AddConstraint(100020, 2192, {aGround, aCrank});  // motor about z, pi/2 rad/s
    AddConstraint(100021, 2004, {bCrank, bCoupler});
    AddConstraint(100022, 2004, {cCoupler, cRocker});
    AddConstraint(100023, 2004, {dGround, dRocker});

    EngineSettings settings;
    EngineWorldRun run(world, settings);
    ASSERT_EQ(run.ReadResult(), 0);
    for (int f = 0; f <= 400; ++f) {
        ASSERT_EQ(run.Step(), 0) << f;
        const double t = run.Time();
        const double theta = theta0 + kPi / 2 * t;
        const Vector3 C = jointC(theta, side);
        const double phi = std::atan2(C.y - D.y, C.x - D.x);
        const std::vector<double> mc = run.Motion(crank), mr = run.Motion(rocker);
        // Both bars turn about z only; each lies along its own x axis.
        const double crankAngle = 2 * std::atan2(mc[6], mc[3]);
        const double rockerAngle = 2 * std::atan2(mr[6], mr[3]);
        ASSERT_NEAR(AngleDifference(crankAngle, theta), 0.0, 1e-5) << "t = " << t;
        ASSERT_NEAR(AngleDifference(rockerAngle, phi), 0.0, 1e-4) << "t = " << t;
        ASSERT_NEAR(mc[12], kPi / 2, 1e-6) << "t = " << t;  // crank's angular velocity about z
    }
}

}  // namespace

}  // namespace
}  // namespace integration_worlds_test_cpp
