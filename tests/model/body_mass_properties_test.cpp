// Mass properties of bodies: the closed forms of the box and the sphere, the
// generic integration over a shape's faces, which value is derived from
// which, and solids without volume.

#include <gtest/gtest.h>

#include <cmath>

#include "core/AttributeHandler.h"
#include "core/TFormulaField.h"
#include "model/TBoxBody.h"
#include "model/TSphereBody.h"
#include "model/TWorld.h"
#include "support/model_test_objects.h"
#include "support/primitive_body_test_objects.h"

namespace body_mass_properties_test_cpp {
namespace {

using model_test::NoticeRecorder;
using primitive_test::MakeCube;
using primitive_test::MeshTestBody;

namespace {

// With this flag set on a body, its mass is the input and the density follows from it; without it,
// the mass is density times volume.
const FourCC kMassGiven(1018u);

// Bodies under test sit in a fresh world for each test. The box and the sphere take their values
// from closed forms, while MeshTestBody has only faces and so goes through the generic
// integration. The tests lean on the default density of 1000.
class BodyMassPropertiesTest : public ::testing::Test {
protected:
    void SetUp() override { primitive_test::RegisterPrimitiveTestClasses(); }

    // The id is drawn from the world before the body joins it, so several bodies can share one
    // world within a test, as the cube cases do.
    template <class T>
    T* Add() {
        auto* body = new T();
        body->SetId(world.NewObjectId());
        world.AddChild(body);
        return body;
    }

    TBoxBody* AddBox(double w, double l, double h) {
        auto* box = Add<TBoxBody>();
        const double size[3] = {w, l, h};
        box->SetDimensions(size);
        return box;
    }

    // Reads one moment by its cell index. It does not call UpdateMassProperties itself, so a test
    // that changes size, mass or density makes that call before reading.
    static double Cell(const TMassBody& body, int cell) { return body.GetMomentsOfInertia()[cell].GetValue(); }

    TWorld world;
};

// Volume 1 * 2 * 3 = 6 at density 1000 gives 6000. Each moment takes the two edges across its
// axis: Ixx = 6000 (4 + 9) / 12 = 6500, Iyy = 6000 (1 + 9) / 12 = 5000, Izz = 6000 (1 + 4) / 12 =
// 2500.
TEST_F(BodyMassPropertiesTest, BoxHasTheClosedFormOfASolidBlock) {
    TBoxBody* box = AddBox(1, 2, 3);
    // The mass is right before UpdateMassProperties has been called.
    EXPECT_EQ(box->GetMass(), 6000.0);
    box->UpdateMassProperties();
    EXPECT_EQ(Cell(*box, TInertiaTensor::kXX), 6500.0);
    EXPECT_EQ(Cell(*box, TInertiaTensor::kYY), 5000.0);
    EXPECT_EQ(Cell(*box, TInertiaTensor::kZZ), 2500.0);
    for (int cell : {TInertiaTensor::kXY, TInertiaTensor::kXZ, TInertiaTensor::kYZ}) EXPECT_EQ(Cell(*box, cell), 0.0);
    // Starts away from zero, so the zeros checked below must have been written by GetCentreOfMass.
    double centre[3] = {1, 1, 1};
    box->GetCentreOfMass(centre);
    EXPECT_EQ(centre[0], 0.0);
    EXPECT_EQ(centre[1], 0.0);
    EXPECT_EQ(centre[2], 0.0);
}

TEST_F(BodyMassPropertiesTest, SphereHasTheClosedFormOfASolidBall) {
    auto* sphere = Add<TSphereBody>();
    sphere->SetRadius(0.1);
    // 1000 * 4/3 pi r^3 with r = 0.1; the moments below are 2/5 m r^2 = 0.4 * 4.18879 * 0.01.
    // Rounding enters here, hence the comparison within a few units in the last place.
    EXPECT_DOUBLE_EQ(sphere->GetMass(), 4.188790204786391);
    sphere->UpdateMassProperties();
    for (int cell : {TInertiaTensor::kXX, TInertiaTensor::kYY, TInertiaTensor::kZZ})
        EXPECT_DOUBLE_EQ(Cell(*sphere, cell), 0.01675516081914557);
    EXPECT_EQ(Cell(*sphere, TInertiaTensor::kXY), 0.0);
}

TEST_F(BodyMassPropertiesTest, ASizeChangeMakesTheMomentsFollow) {
    TBoxBody* box = AddBox(1, 2, 3);
    // Computes the moments for the old size first, so that the second call has something stale to
    // replace.
    box->UpdateMassProperties();
    const double size[3] = {2, 2, 2};
    box->SetDimensions(size);
    box->UpdateMassProperties();
    // m = 8000, Ixx = m (4 + 4) / 12.
    EXPECT_EQ(box->GetMass(), 8000.0);
    EXPECT_NEAR(Cell(*box, TInertiaTensor::kXX), 8000.0 * 8 / 12, 1e-9);
}

TEST_F(BodyMassPropertiesTest, ClosedFormsServeTheShapeModeButLeaveCustomValues) {
    TBoxBody* box = AddBox(1, 2, 3);
    box->SetInertiaMode(TMassBody::kInertiaShape);
    box->UpdateMassProperties();
    EXPECT_EQ(Cell(*box, TInertiaTensor::kXX), 6500.0);

    // Typing Ixx keeps the other moments shown so far; none follows a later
    // change of size or mass.
    TBoxBody* custom = AddBox(1, 2, 3);
    // This attribute is Ixx, and writing it switches the body to custom inertia. No
    // UpdateMassProperties precedes it, yet the other moments must already be those of the 1 x 2 x
    // 3 block.
    ASSERT_TRUE(custom->SetRealAttr(FourCC(1275u), 7.0));
    ASSERT_EQ(custom->GetInertiaMode(), TMassBody::kInertiaCustom);
    const double size[3] = {2, 2, 2};
    custom->SetDimensions(size);
    custom->UpdateMassProperties();
    // Only the moments are frozen: the mass still follows the new size.
    EXPECT_EQ(custom->GetMass(), 8000.0);
    EXPECT_EQ(Cell(*custom, TInertiaTensor::kXX), 7.0);
    // Still the value of the old block; a 2 x 2 x 2 block would give 8000 * 8 / 12 = 5333.3.
    EXPECT_EQ(Cell(*custom, TInertiaTensor::kYY), 5000.0);
}

// The generic path: a shape handed over as faces, integrated for the density.
TEST_F(BodyMassPropertiesTest, AUnitCubeMeshGivesVolumeCentroidAndMomentsAboutTheCentroid) {
    // Imported meshes may be wound inside out: the result must not change.
    struct Case {
        // A cube away from the origin shows whether the moments are taken about the centroid. With
        // origin (10, 20, 30) and density 1, Ixx about the world origin would be larger by 20.5^2
        // + 30.5^2 = 1350.5.
        Vector3 origin;
        double density;
        bool reversed;
    } cases[] = {{{0, 0, 0}, 1.0, false}, {{10, 20, 30}, 1.0, false}, {{0, 0, 0}, 3.0, false},
                 {{0, 0, 0}, 1.0, true}, {{10, 20, 30}, 2.0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reversed ? "inside out" : "outward");
        auto* body = Add<MeshTestBody>();
        // Reversed faces turn the sign of a volume summed over them, so the integration has to
        // undo that sign for volume, centroid and moments alike.
        MakeCube(*body, c.origin, 1.0, c.reversed);
        body->SetDensity(c.density);
        double centroid[3], diagonal[3], products[3], volume = 0;
        // Called directly for the volume alone, which must stay 1 whatever the density; centroid
        // and moments are checked below through the body's own getters.
        body->ComputeMassProperties(centroid, diagonal, products, &volume);
        EXPECT_NEAR(volume, 1.0, 1e-12);
        body->UpdateMassProperties();
        EXPECT_NEAR(body->GetMass(), c.density, 1e-12);
        double centre[3];
        body->GetCentreOfMass(centre);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(centre[k], c.origin[k] + 0.5, 1e-9);
        // A unit cube has m (1 + 1) / 12 = m / 6 about each axis through its centroid, and m
        // equals the density here.
        for (int cell : {TInertiaTensor::kXX, TInertiaTensor::kYY, TInertiaTensor::kZZ})
            EXPECT_NEAR(Cell(*body, cell), c.density / 6.0, 1e-9) << cell;
        for (int cell : {TInertiaTensor::kXY, TInertiaTensor::kXZ, TInertiaTensor::kYZ})
            EXPECT_NEAR(Cell(*body, cell), 0.0, 1e-9) << cell;
    }
}

TEST_F(BodyMassPropertiesTest, AGivenMassScalesTheGenericMomentsByMassOverVolume) {
    auto* body = Add<MeshTestBody>();
    MakeCube(*body, Vector3(0, 0, 0), 2.0);  // volume 8
    // From here the mass of 4 holds, in place of the 8000 that density 1000 would give for volume
    // 8.
    ASSERT_TRUE(body->SetBoolAttr(kMassGiven, true));
    body->SetMass(TFormulaField(4.0));
    body->UpdateMassProperties();
    // Ixx = m (a^2 + a^2) / 12 with a = 2.
    EXPECT_NEAR(Cell(*body, TInertiaTensor::kXX), 4.0 * 8 / 12, 1e-9);
    // The density now follows as 4 / 8.
    EXPECT_NEAR(body->GetDensity(), 0.5, 1e-15);
}

TEST_F(BodyMassPropertiesTest, AGivenMassMakesTheDensityFollow) {
    TBoxBody* box = AddBox(1, 2, 3);
    ASSERT_TRUE(box->SetBoolAttr(kMassGiven, true));
    box->SetMass(TFormulaField(5.0));
    // The volume comes from the box's dimensions, 1 * 2 * 3 = 6, and no UpdateMassProperties call
    // is needed before the density is read.
    EXPECT_EQ(box->GetDensity(), 5.0 / 6.0);
    EXPECT_EQ(box->GetMass(), 5.0);
}

// Shape mode relies on a closed form, which a body made of faces lacks. Its stored centre and
// moments therefore stay as they are.
TEST_F(BodyMassPropertiesTest, ShapeModeComputesNothingForTheGenericShape) {
    auto* body = Add<MeshTestBody>();
    MakeCube(*body, Vector3(0, 0, 0), 1.0);
    // Differs from the cube's true centroid (0.5, 0.5, 0.5), so an integration that ran anyway
    // would show.
    const double stored[3] = {0.1, 0.2, 0.3};
    body->SetCentreOfMass(stored);
    body->SetInertiaMode(TMassBody::kInertiaShape);
    double centre[3];
    body->GetCentreOfMass(centre);
    EXPECT_EQ(centre[0], 0.1);
    EXPECT_EQ(centre[1], 0.2);
    EXPECT_EQ(centre[2], 0.3);
    // An integrated unit cube of density 1000 would have 1000 / 6 here.
    EXPECT_EQ(Cell(*body, TInertiaTensor::kXX), 0.0);
}

TEST_F(BodyMassPropertiesTest, NonPositiveDensityIsIgnoredSilently) {
    TBoxBody* box = AddBox(1, 2, 3);
    NoticeRecorder recorder;
    box->AddObserver(&recorder, true);
    // Both the negative value and the limit zero are refused, with neither a changed density nor a
    // notice to the observer.
    box->SetDensity(-1.0);
    box->SetDensity(0.0);
    EXPECT_EQ(box->GetDensity(), 1000.0);
    EXPECT_TRUE(recorder.tags.empty());
    // The recorder is a local of this test while the box lives on in the fixture's world, so it is
    // taken off before it goes out of scope.
    box->RemoveObserver(&recorder, true);
}

// A solid without volume must not poison the body with infinities.
TEST_F(BodyMassPropertiesTest, AFlatSolidKeepsFiniteZerosAndTheLastDensity) {
    // Face corners count from 1, so the four vertices are 1 to 4.
    auto* body = Add<MeshTestBody>();
    // One square listed both ways: a closed surface of zero volume.
    body->SetMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{1, 2, 3, 4}, {4, 3, 2, 1}});
    body->UpdateMassProperties();
    for (int cell = 0; cell < TInertiaTensor::kCellCount; ++cell) {
        EXPECT_TRUE(std::isfinite(Cell(*body, cell))) << cell;
        EXPECT_EQ(Cell(*body, cell), 0.0) << cell;
    }
    double centre[3];
    body->GetCentreOfMass(centre);
    // Dividing by the zero volume would give NaN here. Only finiteness is asked for, not a
    // particular point.
    for (double c : centre) EXPECT_TRUE(std::isfinite(c));

    ASSERT_TRUE(body->SetBoolAttr(kMassGiven, true));
    body->SetMass(TFormulaField(2.0));
    // Mass 2 over volume 0 has no finite density, so the last usable one, the default, remains.
    EXPECT_EQ(body->GetDensity(), 1000.0);
    body->UpdateMassProperties();
    // A given mass scales the moments by mass over volume, which is the second place where the
    // zero volume could turn up as a divisor.
    for (int cell = 0; cell < TInertiaTensor::kCellCount; ++cell) EXPECT_TRUE(std::isfinite(Cell(*body, cell)));
}

}  // namespace

}  // namespace
}  // namespace body_mass_properties_test_cpp
