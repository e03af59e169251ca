// Cylinders and extruded polygons built with the model's own classes, run in
// our engine the way a run hands them over, against elementary mechanics:
// free fall, compound pendulums whose periods need the closed-form moments
// (and the polygon's off-origin centre of mass), a bounce, sliding to a stop,
// sliding and rolling on a slope, lying still on a facet, and a sphere
// resting in the notch of an L rather than on its hull.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "core/CoordinateFrame.h"
#include "core/Orientation.h"
#include "core/Quaternion.h"
#include "core/TFormulaField.h"
#include "core/linked/LinkedEngine.h"
#include "model/TBoxBody.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TCylinderBody.h"
#include "model/TPolygonBody.h"
#include "model/TSphereBody.h"
#include "model/TWorld.h"
#include "support/engine_world_runner.h"

namespace cylinder_polygon_worlds_test_cpp {
namespace {

using integration::EngineSettings;
using integration::EngineWorldRun;
using integration::FormulaOutputs;

namespace {

constexpr double kG = 9.80665;
constexpr double kPi = std::numbers::pi;

// Indices in a body's motion: position, quaternion, velocity, angular
// velocity (body axes).
enum { X = 0, Y, Z, QW, QX, QY, QZ, VX, VY, VZ, WX, WY, WZ };

CoordinateFrame Frame(const Orientation& rotation, const Vector3& at) {
    double origin[3];
    at.Get(origin);
    return CoordinateFrame(rotation, origin);
}

// Times at which the value crosses zero upwards, interpolated in the frame.
class UpwardCrossings {
public:
    void Add(double t, double value, double frameTime) {
        if (started_ && previous_ < 0 && value >= 0) times.push_back(t - frameTime * value / (value - previous_));
        previous_ = value;
        started_ = true;
    }
    double Period() const {
        return times.size() < 2 ? 0.0 : (times.back() - times.front()) / static_cast<double>(times.size() - 1);
    }
    std::vector<double> times;

private:
    double previous_ = 0;
    bool started_ = false;
};

class PrismWorldsTest : public ::testing::Test {
protected:
    void SetUp() override {
        integration::RegisterIntegrationClasses();
        settings.gravity = Vector3(0, 0, -kG);
    }

    template <class T>
    T* Add(int32_t id, double mass, const CoordinateFrame& frame) {
        auto* body = new T();
        body->SetId(id);
        world.AddChild(body);
        EXPECT_TRUE(body->SetBoolAttr(FourCC(1018u), true));  // mass given
        body->SetMass(TFormulaField(mass));
        body->SetWorldFrame(frame);
        return body;
    }
    TCylinderBody* AddCylinder(int32_t id, double radius, double height, const CoordinateFrame& frame,
                               double mass = 1.0) {
        auto* cylinder = Add<TCylinderBody>(id, mass, frame);
        cylinder->SetRadiusAndHeight(radius, height);
        return cylinder;
    }
    // The L of arms [0, 2] x [0, 1] and [0, 1] x [1, 3], depth 1, drawn
    // point by point as the sketch tool does.
    TPolygonBody* AddL(int32_t id, const CoordinateFrame& frame, double mass = 4.0) {
        auto* l = Add<TPolygonBody>(id, mass, CoordinateFrame());
        const double anchor[3] = {0, 0, 0};
        const double corners[][2] = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 3}, {0, 3}};
        for (const auto& corner : corners) {
            const double pointer[3] = {corner[0], corner[1], 0};
            l->AddOutlinePoint(CoordinateFrame(), anchor, pointer);
        }
        EXPECT_TRUE(l->RemoveOutlinePoints(1));
        EXPECT_TRUE(l->SetRealAttr(FourCC(1264u), 1.0));
        l->SetWorldFrame(frame);
        return l;
    }
    TBoxBody* AddAnchoredBox(int32_t id, const Vector3& size, const CoordinateFrame& frame) {
        auto* box = Add<TBoxBody>(id, 100.0, frame);
        double s[3];
        size.Get(s);
        box->SetDimensions(s);
        box->SetAnchored(true);
        return box;
    }
    TCoord* AddCoord(int32_t id, TBodyBase* body, const Vector3& at) {
        auto* coord = new TCoord();
        coord->SetId(id);
        world.AddChild(coord);
        coord->SetBody(body, false);
        coord->SetWorldFrame(Frame(Orientation(), at));
        return coord;
    }
    // A revolute joint about the world's y axis through the point.
    void HingeAboutY(TBodyBase* body, const Vector3& at) {
        TCoord* ground = AddCoord(100010, nullptr, at);
        TCoord* onBody = AddCoord(100011, body, at);
        auto* hinge = new TConstraint(2002);
        hinge->SetId(100020);
        world.AddChild(hinge);
        hinge->AddAttachment(ground);
        hinge->AddAttachment(onBody);
    }
    FormulaOutputs* AddOutputs(std::vector<std::string> formulas) {
        auto* outputs = new FormulaOutputs(std::move(formulas));
        outputs->SetId(100030);
        world.AddChild(outputs);
        return outputs;
    }
    static void SetFriction(TMassBody* body, double friction) { body->SetFriction(TFormulaField(friction)); }

    // Swings the pendulum from its start and gives the period of the angular
    // velocity about the hinge (the body's own axis `axis`).
    double SwingPeriod(TMassBody* body, int axis, int frames) {
        EngineWorldRun run(world, settings);
        EXPECT_EQ(run.ReadResult(), 0);
        UpwardCrossings crossings;
        for (int f = 0; f <= frames; ++f) {
            EXPECT_EQ(run.Step(), 0) << f;
            crossings.Add(run.Time(), run.Motion(body)[size_t(WX + axis)], settings.FrameTime());
        }
        EXPECT_GE(crossings.times.size(), 3u);
        return crossings.Period();
    }

    EngineApi api_ = LinkedEngineApi();
    ScopedEngineApi scope_{&api_};
    EngineSettings settings;
    TWorld world;
};

TEST_F(PrismWorldsTest, BothKindsFallFreely) {
    TCylinderBody* cylinder = AddCylinder(1, 0.1, 0.4, Frame(Orientation(0.3, 0.2, 0.1), {0, 0, 10}));
    TPolygonBody* l = AddL(2, Frame(Orientation(), {5, 0, 10}));
    EngineWorldRun run(world, settings);
    ASSERT_EQ(run.ReadResult(), 0);
    for (int f = 0; f <= 60; ++f) {
        ASSERT_EQ(run.Step(), 0) << f;
        run.RecordFrame();
        const double t = run.Time();
        for (TMassBody* body : {static_cast<TMassBody*>(cylinder), static_cast<TMassBody*>(l)}) {
            const std::vector<double> m = run.Motion(body);
            EXPECT_NEAR(m[Z], 10.0 - kG * t * t / 2, 1e-7) << f;
            EXPECT_NEAR(m[VZ], -kG * t, 1e-7) << f;
            double a[3];
            body->GetFrameAcceleration(a, f);
            EXPECT_NEAR(a[2], -kG, 1e-9) << f;
            EXPECT_NEAR(a[0], 0.0, 1e-9) << f;
        }
    }
}

TEST_F(PrismWorldsTest, CylindersSwingWithTheirCompoundPendulumPeriods) {
    struct Case {
        const char* name;
        double radius, height;
        // The body's frame at rest below the hinge, and the tilt to start.
        Orientation rest;
        Vector3 centre;
        int hingeAxis;  // the body axis along the hinge
        double period;
    };
    // About a diameter of the top cap: I = m (h^2 + 3 r^2) / 12 + m (h/2)^2,
    // T = 2 pi sqrt(I / (m g h/2)). About a rim line parallel to the axis:
    // I = 3/2 m r^2, T = 2 pi sqrt(3 r / (2 g)).
    const Case cases[] = {
        {"diameter of a cap", 0.05, 0.4, Orientation(), {0, 0, -0.2}, 1, 1.042159},
        {"rim line", 0.1, 0.4, Orientation(-kPi / 2, 0, 0), {0, 0, -0.1}, 2, 0.777079},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.DestroyAllChildren();
        CoordinateFrame start = Frame(c.rest, c.centre);
        start.PreRotate(Orientation(0, 0.02, 0));  // tilted about the hinge
        TCylinderBody* cylinder = AddCylinder(1, c.radius, c.height, start);
        HingeAboutY(cylinder, {0, 0, 0});
        EXPECT_NEAR(SwingPeriod(cylinder, c.hingeAxis, 400), c.period, 0.005 * c.period);
    }
}

TEST_F(PrismWorldsTest, TheLSwingsAboutItsOriginWithItsCentreOfMassOffTheAxis) {
    // Its z axis along the hinge, turned so that the centre of mass (0.75,
    // 1.25) hangs straight below the origin, then tilted 0.02 rad:
    // I = (25/6) / 4 + 0.75^2 + 1.25^2 per kg, d = |(0.75, 1.25)|,
    // T = 2 pi sqrt(I / (g d)) = 2.957202 s.
    CoordinateFrame start = Frame(Orientation(-kPi / 2, 0, 0), {0, 0, 0});
    start.PreRotate(Orientation(0, std::atan2(0.75, 1.25) + 0.02, 0));
    TPolygonBody* l = AddL(1, start);
    const Vector3 below = start.TransformPoint(Vector3(0.75, 1.25, 0));
    EXPECT_NEAR(below.x, -std::hypot(0.75, 1.25) * std::sin(0.02), 1e-12);
    HingeAboutY(l, {0, 0, 0});
    EXPECT_NEAR(SwingPeriod(l, 2, 1000), 2.957202, 0.005 * 2.957202);
}

TEST_F(PrismWorldsTest, ACylinderBouncesOnItsCapAndComesToRest) {
    // Dropped from 0.5 m onto a block whose top is at z = 0.5, both with
    // restitution 0.5: it arrives at sqrt(2 g 0.5), leaves at half that and
    // ends up carrying its weight.
    settings.stepsPerFrame = 5;
    settings.positionError = 1e-6;
    TCylinderBody* cylinder = AddCylinder(1, 0.1, 0.4, Frame(Orientation(), {0, 0, 1.2}));
    TBoxBody* block = AddAnchoredBox(2, {2, 2, 1}, Frame(Orientation(), {0, 0, 0}));
    cylinder->SetCollidesWith(block, true);
    AddOutputs({"normalimpulse(1,2).z", "normalforce(1,2).z", "normalforce(1,2).x"});
    EngineWorldRun run(world, settings);
    ASSERT_EQ(run.ReadResult(), 0);

    const double T = settings.FrameTime(), vIn = std::sqrt(2 * kG * 0.5), t0 = vIn / kG;
    EXPECT_NEAR(vIn, 3.131557, 1e-6);
    EXPECT_NEAR(vIn / 2, 1.565779, 1e-6);
    int impact = -1;
    double apex = 0;
    for (int f = 0; f <= 500; ++f) {
        ASSERT_EQ(run.Step(), 0) << f;
        const double t = run.Time();
        const std::vector<double> m = run.Motion(cylinder), out = run.State(world.FindObjectById(100030));
        if (impact < 0 && out[0] != 0.0) {
            impact = f;
            ASSERT_EQ(f, static_cast<int>(std::ceil(t0 / T)));
            EXPECT_NEAR(out[0], 1.5 * vIn, 1e-5);
            EXPECT_NEAR(m[VZ], vIn / 2 - kG * (t - t0), 1e-5);
        }
        if (impact < 0) {
            EXPECT_NEAR(m[Z], 1.2 - kG * t * t / 2, 1e-7) << f;
        }
        if (impact >= 0 && f < impact + 60) apex = std::max(apex, m[Z]);
        EXPECT_NEAR(m[QW], 1.0, 1e-9) << f;
        if (f == 500) {
            // At rest after 2.5 s, a quarter of the height after the bounce.
            EXPECT_NEAR(out[1], kG, 1e-6);
            EXPECT_NEAR(out[2], 0.0, 1e-9);
            EXPECT_NEAR(m[VZ], 0.0, 1e-6);
            EXPECT_NEAR(m[Z], 0.7, 0.002);
        }
    }
    ASSERT_GE(impact, 0);
    EXPECT_NEAR(apex, 0.7 + 0.125, 1e-4);
}

TEST_F(PrismWorldsTest, ACylinderSlidesOnItsCapToAStop) {
    // 2 m/s along a block, friction 0.3 on both: 0.3 g deceleration, a stop
    // after 2 / (0.3 g) s and 2^2 / (2 0.3 g) m, upright throughout.
    settings.stepsPerFrame = 5;
    settings.positionError = 1e-6;
    TCylinderBody* cylinder = AddCylinder(1, 0.1, 0.4, Frame(Orientation(), {0, 0, 0.7}));
    cylinder->SetInitialVelocity(TVelocity(2, 0, 0, 0, 0, 0));
    TBoxBody* block = AddAnchoredBox(2, {6, 2, 1}, Frame(Orientation(), {0, 0, 0}));
    cylinder->SetCollidesWith(block, true);
    SetFriction(cylinder, 0.3);
    SetFriction(block, 0.3);
    AddOutputs({"frictionforce(1,2).x", "normalforce(1,2).z"});
    EngineWorldRun run(world, settings);
    ASSERT_EQ(run.ReadResult(), 0);

    const double T = settings.FrameTime(), dec = 0.3 * kG, tStop = 2 / dec, xStop = 4 / (2 * dec);
    EXPECT_NEAR(tStop, 0.679811, 1e-6);
    EXPECT_NEAR(xStop, 0.679811, 1e-6);
    for (int f = 0; f <= 200; ++f) {
        ASSERT_EQ(run.Step(), 0) << f;
        const double t = run.Time();
        const std::vector<double> m = run.Motion(cylinder), out = run.State(world.FindObjectById(100030));
        if (t < tStop - T) {
            EXPECT_NEAR(m[X], 2 * t - dec * t * t / 2, 1e-5) << f;
            EXPECT_NEAR(m[VX], 2 - dec * t, 1e-5) << f;
            EXPECT_NEAR(out[0], -dec, 1e-5) << f;
        } else if (t > tStop + T) {
            EXPECT_NEAR(m[X], xStop, 1e-4) << f;
            EXPECT_NEAR(m[VX], 0.0, 1e-6) << f;
            EXPECT_NEAR(out[0], 0.0, 1e-6) << f;
        }
        EXPECT_NEAR(out[1], kG, 1e-5) << f;
        EXPECT_NEAR(m[Z], 0.7, 1e-5) << f;
        EXPECT_NEAR(m[QW], 1.0, 1e-8) << f;
    }
}

TEST_F(PrismWorldsTest, ACylinderOnItsCapSlidesDownASlopeWithoutTipping) {
    // 30 degrees, friction 0.2: a = g (sin 30 - 0.2 cos 30) = 3.204763 down
    // the slope. Seen from the sliding body the load leans by atan 0.2, well
    // inside the base (r / (h/2) = 0.5), so it does not tip.
    settings.stepsPerFrame = 5;
    settings.positionError = 1e-6;
    const double th = kPi / 6;
    const Orientation tilt(0, th, 0);
    const Vector3 n(std::sin(th), 0, std::cos(th)), down(std::cos(th), 0, -std::sin(th));
    TCylinderBody* cylinder = AddCylinder(1, 0.1, 0.4, Frame(tilt, 0.7 * n));
    TBoxBody* slope = AddAnchoredBox(2, {8, 2, 1}, Frame(tilt, {0, 0, 0}));
    cylinder->SetCollidesWith(slope, true);
    SetFriction(cylinder, 0.2);
    SetFriction(slope, 0.2);
    EngineWorldRun run(world, settings);
    ASSERT_EQ(run.ReadResult(), 0);
    const double a = kG * (std::sin(th) - 0.2 * std::cos(th));
    EXPECT_NEAR(a, 3.204763, 1e-6);
    for (int f = 0; f <= 120; ++f) {
        ASSERT_EQ(run.Step(), 0) << f;
        run.RecordFrame();
        const double t = run.Time();
        const std::vector<double> m = run.Motion(cylinder);
        const Vector3 moved = Vector3(m[X], m[Y], m[Z]) - 0.7 * n;
        EXPECT_NEAR(moved.Dot(down), a * t * t / 2, 1e-5) << f;
        EXPECT_NEAR(moved.Dot(n), 0.0, 1e-5) << f;
        double acceleration[3];
        cylinder->GetFrameAcceleration(acceleration, f);
        EXPECT_NEAR(Vector3(acceleration).Dot(down), a, 1e-5) << f;
        for (int w : {WX, WY, WZ}) EXPECT_NEAR(m[size_t(w)], 0.0, 1e-6) << f;
    }
}

TEST_F(PrismWorldsTest, ACylinderLyingOnASideFacetStaysAtRest) {
    // Axis along y, turned about it so that facet 3 (normal at 11.25 degrees
    // from the x axis) faces down; its centre is r cos(pi/16) above the block.
    const double r = 0.1, lift = r * std::cos(kPi / 16);
    TCylinderBody* cylinder =
        AddCylinder(1, r, 0.4, Frame(Orientation(-kPi / 2, 0, kPi / 2 - kPi / 16), {0, 0, 0.5 + lift}));
    const Vector3 facetNormal = cylinder->GetWorldFrame().TransformPoint(Vector3(std::cos(kPi / 16), std::sin(kPi / 16), 0)) -
                                cylinder->GetWorldFrame().GetOrigin();
    ASSERT_NEAR(facetNormal.z, -1.0, 1e-12);
    TBoxBody* block = AddAnchoredBox(2, {2, 2, 1}, Frame(Orientation(), {0, 0, 0}));
    cylinder->SetCollidesWith(block, true);
    AddOutputs({"normalforce(1,2).z"});
    settings.stepsPerFrame = 10;
    settings.positionError = 1e-6;
    EngineWorldRun run(world, settings);
    ASSERT_EQ(run.ReadResult(), 0);
    for (int f = 0; f <= 200; ++f) {
        ASSERT_EQ(run.Step(), 0) << f;
        const std::vector<double> m = run.Motion(cylinder);
        EXPECT_NEAR(m[Z], 0.5 + lift, 1e-6) << f;
        EXPECT_NEAR(m[X], 0.0, 1e-9) << f;
        for (int v : {VX, VY, VZ, WX, WY, WZ}) EXPECT_NEAR(m[size_t(v)], 0.0, 1e-6) << f;
        EXPECT_NEAR(run.State(world.FindObjectById(100030))[0], kG, 1e-6) << f;
    }
}

TEST_F(PrismWorldsTest, AFacetedCylinderRollsDownASlopeAndNeverGainsEnergy) {
    // 200 facets on 30 degrees with friction 0.5 (rolling needs 0.19): it
    // rolls from edge to edge, so its speed is its spin times the radius
    // while it stays on the slope, that is until the weight pressing it on
    // can no longer bend its path over each edge (v^2 / r = g cos 30); every
    // facet it tips over costs energy, so the kinetic energy stays below the
    // potential energy it lost.
    settings.stepsPerFrame = 5;
    settings.positionError = 1e-6;
    const double th = kPi / 6, r = 0.1, h = 0.4;
    const Orientation tilt(0, th, 0);
    const Vector3 n(std::sin(th), 0, std::cos(th));
    // On a facet: the facet normal, at pi/200 from the x axis, turned to the
    // slope's -z; the axis along y.
    CoordinateFrame onSlope = Frame(tilt, (0.5 + r * std::cos(kPi / 200)) * n);
    onSlope.PostMultiply(Frame(Orientation(-kPi / 2, 0, kPi / 2 - kPi / 200), {0, 0, 0}));
    TCylinderBody* cylinder = AddCylinder(1, r, h, onSlope);
    cylinder->SetFacetCount(200);
    TBoxBody* slope = AddAnchoredBox(2, {8, 2, 1}, Frame(tilt, {0, 0, 0}));
    cylinder->SetCollidesWith(slope, true);
    SetFriction(cylinder, 0.5);
    SetFriction(slope, 0.5);
    EngineWorldRun run(world, settings);
    ASSERT_EQ(run.ReadResult(), 0);

    const double m = 1.0, iAxis = m * r * r / 2, iAcross = m * (h * h + 3 * r * r) / 12;
    const double z0 = onSlope.GetOrigin().z, liftOff = std::sqrt(kG * r * std::cos(th));
    double speed = 0;
    int rolled = 0;
    for (int f = 0; f <= 200; ++f) {
        ASSERT_EQ(run.Step(), 0) << f;
        const std::vector<double> q = run.Motion(cylinder);
        speed = std::sqrt(q[VX] * q[VX] + q[VY] * q[VY] + q[VZ] * q[VZ]);
        const double spin = std::sqrt(q[WX] * q[WX] + q[WY] * q[WY] + q[WZ] * q[WZ]);
        const double kinetic =
            m * speed * speed / 2 + (iAcross * (q[WX] * q[WX] + q[WY] * q[WY]) + iAxis * q[WZ] * q[WZ]) / 2;
        // Within what the position tolerance lets the body sit higher or lower.
        EXPECT_LE(kinetic, m * kG * (z0 - q[Z] + settings.positionError)) << f;
        if (speed > 0.01 && speed < liftOff) {
            EXPECT_NEAR(spin * r, speed, 0.01 * speed) << f;
            ++rolled;
        }
    }
    EXPECT_GT(rolled, 40);
    EXPECT_GT(speed, 2.0);  // it went on down the slope
}

TEST_F(PrismWorldsTest, ASphereRestsInTheNotchOfTheLNotOnItsHull) {
    // The L anchored with its notch up (its y axis up, its depth along y):
    // the lower arm's top is at z = 1 from x = 1 to 2, where the hull would
    // slant from (2, 1) up to (1, 3).
    settings.stepsPerFrame = 5;
    settings.positionError = 1e-6;
    TPolygonBody* l = AddL(2, Frame(Orientation(kPi / 2, 0, 0), {0, 0, 0}));
    l->SetAnchored(true);
    auto* ball = Add<TSphereBody>(1, 1.0, Frame(Orientation(), {1.5, 0, 2}));
    ball->SetRadius(0.2);
    ball->SetCollidesWith(l, true);
    AddOutputs({"normalforce(1,2).z"});
    EngineWorldRun run(world, settings);
    ASSERT_EQ(run.ReadResult(), 0);
    std::vector<double> m;
    for (int f = 0; f <= 400; ++f) {
        ASSERT_EQ(run.Step(), 0) << f;
        m = run.Motion(ball);
        EXPECT_GE(m[Z], 1.2 - 0.005) << f;
    }
    EXPECT_NEAR(m[Z], 1.2, 0.005);
    EXPECT_NEAR(m[X], 1.5, 1e-6);
    EXPECT_NEAR(m[VZ], 0.0, 1e-6);
    EXPECT_NEAR(run.State(world.FindObjectById(100030))[0], kG, 1e-6);
}

}  // namespace

}  // namespace
}  // namespace cylinder_polygon_worlds_test_cpp
