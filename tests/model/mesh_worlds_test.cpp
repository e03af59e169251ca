// Mesh bodies read from binary STL files, run in our engine the way a run
// hands them over, against elementary mechanics: a bounce and rest on a
// block, a recentred and stretched mesh resting at its scaled height, a cup
// holding a sphere on its floor rather than on its hull, and an open surface
// stopping the run only when it may collide.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/CoordinateFrame.h"
#include "core/TFormulaField.h"
#include "core/linked/LinkedEngine.h"
#include "model/TBoxBody.h"
#include "model/TMeshBody.h"
#include "model/TSphereBody.h"
#include "model/TWorld.h"
#include "support/engine_world_runner.h"
#include "support/mesh_test_objects.h"

namespace mesh_worlds_test_cpp {
namespace {

using integration::EngineSettings;
using integration::EngineWorldRun;
using integration::FormulaOutputs;

namespace {

constexpr double kG = 9.80665;
enum { X = 0, Y, Z, QW, QX, QY, QZ, VX, VY, VZ };

CoordinateFrame At(double x, double y, double z) {
    const double origin[3] = {x, y, z};
    return CoordinateFrame(origin);
}

class MeshWorldsTest : public ::testing::Test {
protected:
    void SetUp() override {
        integration::RegisterIntegrationClasses();
        settings.gravity = Vector3(0, 0, -kG);
        settings.stepsPerFrame = 5;
        settings.positionError = 1e-6;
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
    TMeshBody* AddMesh(int32_t id, const std::vector<mesh_test::Triangle>& triangles, const CoordinateFrame& frame) {
        auto* mesh = Add<TMeshBody>(id, 1.0, frame);
        mesh->ReadStlFile(files.Write("body" + std::to_string(id) + ".stl", mesh_test::BinaryStl(triangles)), false,
                          false);
        return mesh;
    }
    TBoxBody* AddBlock(int32_t id, const Vector3& size) {
        auto* block = Add<TBoxBody>(id, 100.0, At(0, 0, 0));
        double s[3];
        size.Get(s);
        block->SetDimensions(s);
        block->SetAnchored(true);
        return block;
    }
    FormulaOutputs* AddOutputs(std::vector<std::string> formulas) {
        auto* outputs = new FormulaOutputs(std::move(formulas));
        outputs->SetId(100030);
        world.AddChild(outputs);
        return outputs;
    }

    mesh_test::TempFolder files;
    EngineApi api_ = LinkedEngineApi();
    ScopedEngineApi scope_{&api_};
    EngineSettings settings;
    TWorld world;
};

TEST_F(MeshWorldsTest, ACubeMeshBouncesOnABlockAndComesToRest) {
    // The unit cube (its origin at a corner) 1 m above a block whose top is
    // at z = 0.5, both restitution 0.5: it arrives at sqrt(2 g), leaves at
    // half that and ends up carrying its weight.
    TMeshBody* cube = AddMesh(1, mesh_test::Box({0, 0, 0}, {1, 1, 1}), At(-0.5, -0.5, 1.5));
    TBoxBody* block = AddBlock(2, {4, 4, 1});
    cube->SetCollidesWith(block, true);
    AddOutputs({"normalimpulse(1,2).z", "normalforce(1,2).z"});
    EngineWorldRun run(world, settings);
    ASSERT_EQ(run.ReadResult(), 0);

    const double T = settings.FrameTime(), vIn = std::sqrt(2 * kG), t0 = vIn / kG;
    EXPECT_NEAR(vIn, 4.428691, 1e-6);
    EXPECT_NEAR(vIn / 2, 2.214345, 1e-6);
    int impact = -1;
    for (int f = 0; f <= 600; ++f) {
        ASSERT_EQ(run.Step(), 0) << f;
        const double t = run.Time();
        const std::vector<double> m = run.Motion(cube), out = run.State(world.FindObjectById(100030));
        if (impact < 0 && out[0] != 0.0) {
            impact = f;
            ASSERT_EQ(f, static_cast<int>(std::ceil(t0 / T)));
            EXPECT_NEAR(out[0], 1.5 * vIn, 1e-5);
            EXPECT_NEAR(m[VZ], vIn / 2 - kG * (t - t0), 1e-5);
        }
        if (impact < 0) {
            EXPECT_NEAR(m[Z], 1.5 - kG * t * t / 2, 1e-7) << f;
        }
        EXPECT_NEAR(m[QW], 1.0, 1e-9) << f;
    }
    ASSERT_GE(impact, 0);
    const std::vector<double> m = run.Motion(cube);
    EXPECT_NEAR(run.State(world.FindObjectById(100030))[1], kG, 1e-6);
    EXPECT_NEAR(m[VZ], 0.0, 1e-6);
    EXPECT_NEAR(m[Z], 0.5, 0.011);
}

TEST_F(MeshWorldsTest, ARecentredStretchedCubeRestsAtItsScaledHeight) {
    // Recentred and made 1 x 1 x 2, its origin rests 1 m above the block:
    // the engine gets the scaled points, not the file's.
    TMeshBody* cube = AddMesh(1, mesh_test::Box({0, 0, 0}, {1, 1, 1}), At(-0.5, -0.5, 0.5));
    cube->RecentreOnCentreOfMass();
    cube->SetExtents(Vector3(1, 1, 2));
    cube->SetWorldFrame(At(0, 0, 1.5));
    TBoxBody* block = AddBlock(2, {4, 4, 1});
    cube->SetCollidesWith(block, true);
    AddOutputs({"normalforce(1,2).z"});
    EngineWorldRun run(world, settings);
    ASSERT_EQ(run.ReadResult(), 0);
    for (int f = 0; f <= 100; ++f) {
        ASSERT_EQ(run.Step(), 0) << f;
        const std::vector<double> m = run.Motion(cube);
        EXPECT_NEAR(m[Z], 1.5, 1e-6) << f;
        EXPECT_NEAR(m[VZ], 0.0, 1e-6) << f;
        EXPECT_NEAR(run.State(world.FindObjectById(100030))[0], kG, 1e-6) << f;
    }
}

TEST_F(MeshWorldsTest, ACupHoldsASphereOnItsFloorNotOnItsHull) {
    // A closed cup 2 m wide and 1 m high with 0.2 m walls and floor: a
    // sphere of radius 0.2 let go inside rests on the floor at z = 0.4; its
    // hull's top would hold it at 1.2.
    TMeshBody* cup = AddMesh(2, mesh_test::Cup(1, 1, 0.2, true), At(0, 0, 0));
    cup->SetAnchored(true);
    auto* ball = Add<TSphereBody>(1, 1.0, At(0.1, 0, 0.8));
    ball->SetRadius(0.2);
    ball->SetCollidesWith(cup, true);
    AddOutputs({"normalforce(1,2).z"});
    EngineWorldRun run(world, settings);
    ASSERT_EQ(run.ReadResult(), 0);
    std::vector<double> m;
    for (int f = 0; f <= 300; ++f) {
        ASSERT_EQ(run.Step(), 0) << f;
        m = run.Motion(ball);
        EXPECT_LE(m[Z], 0.8 + 1e-9) << f;
        EXPECT_GE(m[Z], 0.4 - 0.005) << f;
    }
    EXPECT_NEAR(m[Z], 0.4, 0.005);
    EXPECT_NEAR(m[X], 0.1, 1e-6);
    EXPECT_NEAR(m[VZ], 0.0, 1e-6);
    EXPECT_NEAR(run.State(world.FindObjectById(100030))[0], kG, 1e-6);
}

TEST_F(MeshWorldsTest, AnOpenSurfaceStopsTheRunOnlyWhenItMayCollide) {
    // A cup without its rim beside a block: an open surface that may collide
    // stops the run at frame 0 (2401); set to collide with nothing it runs.
    for (bool collide : {true, false}) {
        SCOPED_TRACE(collide);
        world.DestroyAllChildren();
        TMeshBody* open = AddMesh(1, mesh_test::Cup(0.5, 0.5, 0.1, false), At(3, 0, 1));
        TBoxBody* block = AddBlock(2, {1, 1, 1});
        if (collide) {
            open->SetCollidesWithAll(true);
            block->SetCollidesWithAll(true);
        }
        EngineWorldRun run(world, settings);
        ASSERT_EQ(run.ReadResult(), 0);
        EXPECT_EQ(run.Step(), collide ? 2401 : 0);
    }
}

}  // namespace

}  // namespace
}  // namespace mesh_worlds_test_cpp
