// A box and a sphere described to the real engine the way a run does it: the
// body's engine block and an engine-settings block in one description. The
// body must fall freely, z = z0 - g t^2 / 2, with its accelerations arriving
// as the six state values it asked for; the frames, fed back into the body's
// history, show it where the engine put it.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/CoordinateFrame.h"
#include "core/Quaternion.h"
#include "core/TFormulaField.h"
#include "core/TWorldObject.h"
#include "model/TBoxBody.h"
#include "model/TSphereBody.h"
#include "model/TWorld.h"
#include "support/engine_harness.h"
#include "support/primitive_body_test_objects.h"

namespace body_free_fall_test_cpp {
namespace {

namespace {

constexpr double kG = 9.80665;
using engine_harness::EngineRun;

// Indices in a frame record of one body: position, quaternion, velocity,
// angular velocity, then the body's state values.
enum { PZ = 2, QW = 3, QX, QY, QZ, VX, VY, VZ, WX, WY, WZ, AX, AY, AZ, ALFX, ALFY, ALFZ };

class BodyFreeFallTest : public ::testing::Test {
protected:
    void SetUp() override { primitive_test::RegisterPrimitiveTestClasses(); }

    // A 1 kg body at (0, 0, 10).
    template <class T>
    T* AddBody() {
        auto* body = new T();
        body->SetId(3);
        world.AddChild(body);
        EXPECT_TRUE(body->SetBoolAttr(FourCC(1018u), true));  // mass given
        body->SetMass(TFormulaField(1.0));
        const double at[3] = {0, 0, 10};
        body->SetWorldFrame(CoordinateFrame(at));
        return body;
    }

    static std::vector<unsigned char> Describe(TWorldObject* settings, TMassBody* body) {
        std::vector<TWorldObject*> written;
        std::vector<unsigned char> description = engine_harness::Describe({body, settings}, &written);
        EXPECT_EQ(written, (std::vector<TWorldObject*>{body, settings}));
        return description;
    }

    // Runs the frames, checks each against the parabola within tol (plus
    // tolPerTime * t for a first-order integrator) and records it in the
    // body's history.
    static void Fall(TMassBody* body, int32_t integrator, double tol, double tolPerTime) {
        const double h = 0.002, frameTime = 2 * h;
        engine_harness::Integration integration;
        integration.integrator = integrator;
        integration.step = h;
        integration.gravity = Vector3(0.0, 0.0, -kG);
        engine_harness::FixedEngineSettings settings(integration);
        // The body's 13 motion values, then its state values.
        EngineRun run(Describe(&settings, body), 13 + body->GetStateValueCount());
        ASSERT_EQ(run.ReadResult(), 0);
        const int frames = 40;
        for (int f = 0; f <= frames; ++f) {
            SCOPED_TRACE(f);
            ASSERT_EQ(run.Run(), 0);
            ASSERT_EQ(run.Count(), f + 1);
            const std::vector<double> r = run.Frame(f);
            const double t = f * frameTime;
            EXPECT_NEAR(r[PZ], 10.0 - 4.903325 * t * t, tol + tolPerTime * t);
            EXPECT_NEAR(r[VZ], -kG * t, tol + tolPerTime * t);
            EXPECT_NEAR(r[AZ], -kG, 1e-9);
            EXPECT_EQ(r[AX], 0.0);
            for (int i : {ALFX, ALFY, ALFZ}) EXPECT_EQ(r[i], 0.0);
            EXPECT_EQ(r[QW], 1.0);
            for (int i : {QX, QY, QZ, WX, WY, WZ}) EXPECT_EQ(r[i], 0.0);

            // As the run records a frame: motion first, then the state values.
            const double origin[3] = {r[0], r[1], r[2]};
            body->StoreFrameMotion(f, CoordinateFrame(Quaternion(r[QW], Vector3(r[QX], r[QY], r[QZ])), origin),
                                   TVelocity(r[VX], r[VY], r[VZ], r[WX], r[WY], r[WZ]));
            body->StoreFrameState(f, &r[AX]);
        }
        double a[3];
        body->GetFrameAcceleration(a, frames / 2);
        EXPECT_NEAR(a[2], -kG, 1e-9);
        body->RestoreFrame(frames / 2);
        const double t = frames / 2 * frameTime;
        EXPECT_NEAR(body->GetWorldFrame().GetOrigin().z, 10.0 - 4.903325 * t * t, tol + tolPerTime * t);
        TVelocity v;
        body->GetVelocity(v);
        EXPECT_NEAR(v.linear.z, -kG * t, tol + tolPerTime * t);
    }

    TWorld world;
};

TEST_F(BodyFreeFallTest, ASphereFallsFreely) {
    auto* sphere = AddBody<TSphereBody>();
    sphere->SetRadius(0.1);
    sphere->UpdateMassProperties();
    EXPECT_DOUBLE_EQ(sphere->GetMomentsOfInertia()[TInertiaTensor::kXX].GetValue(), 0.004);
    Fall(sphere, 3, 1e-6 * 10.0, 0.0);
}

TEST_F(BodyFreeFallTest, ABoxFallsFreely) {
    auto* box = AddBody<TBoxBody>();
    const double size[3] = {0.1, 0.2, 0.3};
    box->SetDimensions(size);
    Fall(box, 3, 1e-6 * 10.0, 0.0);
}

TEST_F(BodyFreeFallTest, EulerFollowsTheParabolaToFirstOrder) {
    auto* sphere = AddBody<TSphereBody>();
    sphere->SetRadius(0.1);
    // Semi-implicit Euler with step h lags the parabola by about g h t / 2.
    Fall(sphere, 0, 1e-12, kG * 0.002);
}

}  // namespace

}  // namespace
}  // namespace body_free_fall_test_cpp
