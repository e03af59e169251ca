// Symbols in a shown view with the test space manager's world size 11, so
// the symbol size S is 0.55: a coord's 12-sided outline and selection box,
// a force's ball and arrow, a torque's ball, rod, band and closed arrowhead,
// their picks and list compilations, and a free body's segments in the
// kinematic mode.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "core/TFormulaField.h"
#include "model/ForceElement.h"
#include "model/ForceTorqueRecord.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TForce.h"
#include "model/TSphereBody.h"
#include "render/drawables/TConstraintDrawable.h"
#include "render/drawables/TSymbolDrawables.h"
#include "support/body_scene.h"

namespace symbol_drawables_test_cpp {
namespace {

namespace {

constexpr int kSize = 300;
constexpr double kS = 0.55;

class SymbolTest : public ::testing::Test {
protected:
    // 200 pixels per unit, looking down at the origin.
    SymbolTest() : scene(kSize, kSize, 1.5) {}

    TCoord* Coord(const Vector3& at, TSphereBody* body = nullptr, const ColorRGB& color = kBlue) {
        auto* coord = new TCoord;
        coord->SetId(scene.World().NewObjectId());
        coord->SetColor(color);
        scene.World().AddChild(coord);
        coord->SetBody(body, false);
        const double origin[3] = {at.x, at.y, at.z};
        coord->SetWorldFrame(CoordinateFrame(origin));
        return coord;
    }
    template <class Load>
    Load* AddLoad(TCoord* coord) {
        auto* load = new Load;
        load->SetId(scene.World().NewObjectId());
        scene.World().AddChild(load);
        load->AddAttachment(coord);
        return load;
    }
    TSphereBody* Body(const Vector3& at) { return scene.AddSphere(0.05, at, kRed); }
    TConstraint* Join(long code, TCoord* a, TCoord* b) {
        auto* joint = new TConstraint(code);
        joint->SetId(scene.World().NewObjectId());
        scene.World().AddChild(joint);
        joint->AddAttachment(a);
        joint->AddAttachment(b);
        return joint;
    }
    template <class T>
    T* Drawable(TWorldObject* object) {
        DrawableList& list = scene.View().GetDrawables();
        for (long i = 1; i <= list.GetCount(); ++i)
            if (auto* d = dynamic_cast<T*>(list[i]); d && d->GetObject() == object) return d;
        return nullptr;
    }
    bool Blank(const QImage& image, double x, double y) {
        return WhiteAround(image, scene.Column(x), scene.Row(y), 0);
    }
    bool Inked(const QImage& image, double x, double y) { return !Blank(image, x, y); }
    static long InkedCount(const QImage& image) {
        long count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) count += !IsWhite(PixelAt(image, x, y));
        return count;
    }
    // The pick names hit in the 3 x 3 pixels around a point.
    std::vector<uint32_t> NamesAt(double x, double y) {
        static uint32_t buffer[4096];
        const int cx = scene.Column(x), cy = scene.Row(y);
        const int count = scene.View().Pick(cx - 1, cy - 1, cx + 2, cy + 2, buffer, 4096, false, nullptr);
        std::vector<uint32_t> names;
        if (count > 0)
            for (const SelectionRecord& r : ReadSelectionRecords(buffer, count))
                names.insert(names.end(), r.names.begin(), r.names.end());
        return names;
    }
    static bool Has(const std::vector<uint32_t>& names, uint32_t name) {
        for (uint32_t n : names)
            if (n == name) return true;
        return false;
    }
    // Pretends a run recorded these loads for frames 0, 1, ... and shows
    // the frame.
    static void RecordLoads(TConstraint* load, const std::vector<Vector3>& forces) {
        for (size_t f = 0; f < forces.size(); ++f) {
            double values[16] = {forces[f].x, forces[f].y, forces[f].z};
            load->GetLoadHistory()->StoreFrameState(long(f), values);
        }
    }

    BodyScene scene;
};

TEST_F(SymbolTest, ACoordIsATwelveSidedOutlineOfHalfTheSymbolSizeInItsColourNotInTheKinematicMode) {
    TCoord* coord = Coord(Vector3(0.1, 0.1, 0));
    const QImage image = scene.Grab();
    // Along a corner's direction the outline lies at S/2; halfway between
    // two corners, at S/2 cos 15 degrees.
    auto outlineRadius = [&](double degrees) {
        const double a = degrees * std::numbers::pi / 180.0;
        double first = -1.0, last = -1.0;
        for (double r = 0.2; r < 0.32; r += 0.001)
            if (IsExactly(PixelAt(image, scene.Column(0.1 + r * std::cos(a)), scene.Row(0.1 + r * std::sin(a))),
                          kBlue)) {
                if (first < 0) first = r;
                last = r;
            }
        // The middle of the line's pixels along the ray.
        return (first + last) / 2;
    };
    for (double corner : {0.0, 90.0, 210.0}) EXPECT_NEAR(outlineRadius(corner), kS / 2, 0.004) << corner;
    for (double edge : {15.0, 45.0, 195.0})
        EXPECT_NEAR(outlineRadius(edge), kS / 2 * std::cos(std::numbers::pi / 12), 0.004) << edge;
    EXPECT_TRUE(Blank(image, 0.1 + 0.15, 0.1 + 0.05));  // only the outline
    EXPECT_TRUE(Blank(image, 0.1 + 0.32, 0.1));

    auto* symbol = Drawable<TCoordSymbolDrawable>(coord);
    ASSERT_NE(symbol, nullptr);
    EXPECT_TRUE(Has(NamesAt(0.1 + 0.1, 0.1), symbol->GetPickName()));

    // Selected: the wire box at 0.5125 S round it.
    coord->SetSelected(true);
    const QImage selected = scene.Grab();
    const double h = 0.5125 * kS;
    EXPECT_TRUE(ExactNear(selected, scene.Column(0.1 + h), scene.Row(0.1 + h), kBlue, 1));
    EXPECT_TRUE(ExactNear(selected, scene.Column(0.1 - h), scene.Row(0.1), kBlue, 1));
    EXPECT_TRUE(WhiteAround(image, scene.Column(0.1 + h), scene.Row(0.1 + h), 1));

    coord->SetSelected(false);
    scene.View().SetShadingMode(2);
    EXPECT_EQ(InkedCount(scene.Grab()), 0);
}

TEST_F(SymbolTest, AForceIsABallWhileZeroThenAnArrowBehindItsCoordPointingAlongTheLoad) {
    TCoord* coord = Coord(Vector3(0, 0, 0));
    auto* force = AddLoad<TForce>(coord);
    force->GetLoadElement()->SetComponent(2, TFormulaField(0.0));
    auto* arrow = Drawable<TForceArrowDrawable>(force);
    ASSERT_NE(arrow, nullptr);

    QImage image = scene.Grab();
    EXPECT_TRUE(Inked(image, 0.0, 0.08));         // inside the ball of radius S/6
    EXPECT_TRUE(Blank(image, 0.0, kS / 6 + 0.02));
    EXPECT_EQ(arrow->GetList().GetCompileCount(), 1);
    EXPECT_TRUE(Has(NamesAt(0.0, 0.05), arrow->GetPickName()));

    // A load along +x: the point at the coord, the head 0.275 long and the
    // whole arrow 0.55 long behind it, nothing in front.
    force->GetLoadElement()->SetComponent(0, TFormulaField(2.0));
    image = scene.Grab();
    EXPECT_EQ(arrow->GetList().GetCompileCount(), 2);
    for (double x : {-0.02, -0.2, -0.35, -0.53}) EXPECT_TRUE(Inked(image, x, 0.0)) << x;
    EXPECT_TRUE(Blank(image, -0.57, 0.0));
    EXPECT_TRUE(Blank(image, 0.1, 0.0));
    EXPECT_TRUE(Inked(image, -0.26, 0.055));  // the head is wider than the shaft
    EXPECT_TRUE(Blank(image, -0.45, 0.055));
    EXPECT_TRUE(Blank(image, -0.29, 0.055));  // and ends at S/2
    EXPECT_TRUE(Has(NamesAt(-0.4, 0.0), arrow->GetPickName()));

    // Loads a run recorded: only their size changes, the shape stays.
    RecordLoads(force, {Vector3(2, 0, 0), Vector3(7, 0, 0)});
    force->RestoreFrame(0);
    scene.Grab();
    force->RestoreFrame(1);
    scene.Grab();
    EXPECT_EQ(arrow->GetList().GetCompileCount(), 2);

    scene.Space().SetWorldSize(11.0);  // "Grid"
    scene.Grab();
    EXPECT_EQ(arrow->GetList().GetCompileCount(), 3);
    force->SetSelected(true);
    scene.Grab();
    EXPECT_EQ(arrow->GetList().GetCompileCount(), 4);
}

TEST_F(SymbolTest, DestroyingOneForceSymbolLeavesAnotherDrawing) {
    auto* first = AddLoad<TForce>(Coord(Vector3(-0.4, 0.4, 0)));
    auto* second = AddLoad<TForce>(Coord(Vector3(0.4, -0.4, 0)));
    second->GetLoadElement()->SetComponent(2, TFormulaField(0.0));
    scene.Grab();
    EXPECT_TRUE(TForceArrowDrawable::HasSharedQuadric());
    first->Destroy();
    EXPECT_FALSE(TForceArrowDrawable::HasSharedQuadric());
    EXPECT_TRUE(Inked(scene.Grab(), 0.4, -0.4 + 0.06));
    // Built again, the other symbol makes the quadric anew.
    second->SetSelected(true);
    const QImage image = scene.Grab();
    EXPECT_TRUE(TForceArrowDrawable::HasSharedQuadric());
    EXPECT_TRUE(Inked(image, 0.4, -0.4 + 0.06));
    EXPECT_NE(Drawable<TForceArrowDrawable>(second), nullptr);
}

TEST_F(SymbolTest, ATorqueIsABallWhileZeroThenARodWithABandAndAClosedArrowhead) {
    TCoord* coord = Coord(Vector3(0, 0, 0));
    auto* torque = AddLoad<TTorque>(coord);
    torque->GetLoadElement()->SetComponent(2, TFormulaField(0.0));
    auto* symbol = Drawable<TTorqueSymbolDrawable>(torque);
    ASSERT_NE(symbol, nullptr);
    EXPECT_TRUE(Inked(scene.Grab(), 0.0, 0.08));

    // About +z, seen from +x: the rod runs from the coord down -z; the band
    // and arrowhead sit at its middle, the band on the +y side, the head
    // turning to its tip at -y.
    torque->GetLoadElement()->SetComponent(2, TFormulaField(1.0));
    const double eye[3] = {10, 0, 0};
    scene.View().SetCameraFrame(CoordinateFrame(Orientation(0, std::numbers::pi / 2, 0), eye));
    const QImage image = scene.Grab();
    // Screen x is world -z, screen y world y.
    auto at = [&](double y, double z) { return !WhiteAround(image, scene.Column(-z), scene.Row(y), 0); };
    const double h = 0.75 * kS, r = kS / 4;
    EXPECT_TRUE(at(0.0, -0.05));
    EXPECT_TRUE(at(0.0, -h + 0.02));
    EXPECT_FALSE(at(0.0, -h - 0.03));
    EXPECT_FALSE(at(0.1, 0.05));
    EXPECT_TRUE(at(r - 0.02, -h / 2));    // the band
    EXPECT_TRUE(at(-0.05, -h / 2));       // the head's quad
    EXPECT_TRUE(at(-0.115, -h / 2));      // the head's last triangle, up to its tip
    EXPECT_FALSE(at(-r - 0.03, -h / 2));
    EXPECT_TRUE(Has(NamesAt(-(-h / 2), 0.0), symbol->GetPickName()));
}

TEST_F(SymbolTest, AFreeBodyShowsSegmentsToItsJointCoordsInTheKinematicModeOnly) {
    TSphereBody* body = Body(Vector3(0, 0, 0));
    // The joints' own symbols are left out of this picture.
    for (TConstraint* joint : {Join(2007, Coord(Vector3(0.5, 0, 0), body), Coord(Vector3(0.5, 0, 0))),
                               Join(2007, Coord(Vector3(0, 0.5, 0), body), Coord(Vector3(0, 0.5, 0)))})
        Drawable<TConstraintDrawable>(joint)->Destroy();
    Coord(Vector3(-0.5, 0, 0), body);  // carries no constraint: no segment
    const QImage shaded = scene.Grab();
    EXPECT_TRUE(Blank(shaded, 0.25, 0.0));

    scene.View().SetShadingMode(2);
    const QImage image = scene.Grab();
    const double radius = 0.1 * kS;  // diameter 0.2 S
    for (double t : {0.1, 0.25, 0.45}) {
        EXPECT_TRUE(Inked(image, t, 0.0)) << t;
        EXPECT_TRUE(Inked(image, 0.0, t)) << t;
        EXPECT_TRUE(Inked(image, t, radius - 0.015)) << t;
        EXPECT_TRUE(Blank(image, t, radius + 0.015)) << t;
    }
    EXPECT_TRUE(Inked(image, 0.5 + radius - 0.015, 0.0));  // the ball at the coord
    EXPECT_TRUE(Blank(image, -0.25, 0.0));
    EXPECT_TRUE(Blank(image, 0.25, 0.25));
    auto* segments = Drawable<TSegmentDisplay>(body);
    ASSERT_NE(segments, nullptr);
    EXPECT_NEAR(segments->GetSegmentDiameter(), 0.2 * kS, 1e-12);

    body->SetAnchored(true);
    EXPECT_EQ(InkedCount(scene.Grab()), 0);
}

TEST_F(SymbolTest, ARigidJointTiesDownOrEndsTheSegmentHalfwayToTheOtherBody) {
    scene.View().SetShadingMode(2);
    TSphereBody* a = Body(Vector3(0, 0, 0));
    TSphereBody* b = Body(Vector3(0.6, 0, 0));
    // Coords off the line between the origins: the segments go to the
    // midpoint, not to them.
    TConstraint* rigid = Join(2000, Coord(Vector3(0.2, 0.3, 0), a), Coord(Vector3(0.4, 0.3, 0), b));
    QImage image = scene.Grab();
    EXPECT_TRUE(Inked(image, 0.1, 0.0));
    EXPECT_TRUE(Inked(image, 0.5, 0.0));
    EXPECT_TRUE(Blank(image, 0.2, 0.3));
    EXPECT_TRUE(Blank(image, 0.1, 0.15));

    // Joined rigidly to an anchored body, or to the ground, neither is free.
    b->SetAnchored(true);
    EXPECT_EQ(InkedCount(scene.Grab()), 0);
    b->SetAnchored(false);
    rigid->Destroy();
    Join(2000, Coord(Vector3(0.2, 0.3, 0), a), Coord(Vector3(0.2, 0.3, 0)));
    image = scene.Grab();
    EXPECT_TRUE(Blank(image, 0.1, 0.15));
    EXPECT_TRUE(Blank(image, 0.1, 0.0));
}

}  // namespace

}  // namespace
}  // namespace symbol_drawables_test_cpp
