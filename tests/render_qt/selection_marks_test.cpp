// Marks drawn for selected and flagged objects in a shown view, 100 pixels
// per unit, the symbol size S = 0.5: resize handles, selection axes, the
// centre-of-mass ball, the plane cross and vector arrows; their picks and
// their redraw requests.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "core/ClassRegistry.h"
#include "core/CoreClasses.h"
#include "core/Orientation.h"
#include "core/TBoundingBox.h"
#include "core/TGroup.h"
#include "model/TBoxBody.h"
#include "model/TCoord.h"
#include "model/TPlaneObject.h"
#include "model/TPolygonBody.h"
#include "model/TSphereBody.h"
#include "render/camera/TVectorDisplay.h"
#include "render/drawables/TComMarkerDrawable.h"
#include "render/drawables/TGLMarkerDrawable.h"
#include "render/drawables/TPlaneCrossDrawable.h"
#include "render/drawables/TSelectionAxesDrawables.h"
#include "render/drawables/TVectorDrawable.h"
#include "render/views/C3DOpenGLView.h"
#include "resources/CommandIds.h"
#include "support/body_scene.h"
#include "support/scene_view.h"

namespace selection_marks_test_cpp {
namespace {

namespace {

constexpr int kSize = 300;
constexpr double kS = 0.5;
const ColorRGB kBlack(0.0, 0.0, 0.0);
const FourCC kRedraw("GLGL");

// The world's "Hist": announces run starts and stops.
class RunAnnouncer : public TGroup {
public:
    RunAnnouncer() : TGroup(true, false) {}
    const ClassTagEntry& GetClassEntry() const override {
        static const ClassTagEntry& entry = (RegisterCoreClasses(), ClassEntryFor(FourCC("Hist")));
        return entry;
    }
};

// Counts the redraw requests of what it observes.
class RedrawCounter : public virtual Observable {
public:
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override {
        if (tag == kRedraw) ++requests;
        Observable::Notify(tag, notice, sender);
    }
    int requests = 0;
};

class SelectionMarksTest : public ::testing::Test {
protected:
    SelectionMarksTest() : scene(kSize, kSize, 3.0) {
        history = new RunAnnouncer;
        scene.World().AddChild(history);
        scene.Space().SetSymbolSize(kS);
    }
    ~SelectionMarksTest() override { C3DOpenGLView::ResetSharedState(); }

    bool Blank(const QImage& image, double x, double y) {
        return WhiteAround(image, scene.Column(x), scene.Row(y), 0);
    }
    bool Inked(const QImage& image, double x, double y) { return !Blank(image, x, y); }
    bool Black(const QImage& image, double x, double y, int radius = 1) {
        return ExactNear(image, scene.Column(x), scene.Row(y), kBlack, radius);
    }
    // The selection records hit in the 3 x 3 pixels around a point.
    std::vector<SelectionRecord> HitsAt(double x, double y) {
        static uint32_t buffer[4096];
        const int cx = scene.Column(x), cy = scene.Row(y);
        const int count = scene.View().Pick(cx - 1, cy - 1, cx + 2, cy + 2, buffer, 4096, false, nullptr);
        if (count <= 0) return {};
        return ReadSelectionRecords(buffer, count);
    }
    bool Hits(double x, double y, const std::vector<uint32_t>& names) {
        for (const SelectionRecord& r : HitsAt(x, y))
            if (r.names == names) return true;
        return false;
    }
    bool HitsName(double x, double y, uint32_t name) {
        for (const SelectionRecord& r : HitsAt(x, y))
            for (uint32_t n : r.names)
                if (n == name) return true;
        return false;
    }
    TBoxBody* UnitCube(const Orientation& turn = Orientation()) {
        TBoxBody* box = scene.AddBox(Vector3(1, 1, 1), Vector3(0, 0, 0), kRed);
        Turn(box, turn);
        return box;
    }
    static void Turn(T3DObject* object, const Orientation& turn) {
        CoordinateFrame frame = object->GetLocalFrame();
        frame.GetOrientation() = turn;
        object->SetLocalFrame(frame);
    }
    // The view's drawable of that class for the object.
    template <class T>
    T* Find(TWorldObject* object) {
        DrawableList& list = scene.View().GetDrawables();
        for (long i = 1; i <= list.GetCount(); ++i)
            if (auto* d = dynamic_cast<T*>(list[i]); d && d->GetObject() == object) return d;
        return nullptr;
    }

    BodyScene scene;
    RunAnnouncer* history;
};

TEST_F(SelectionMarksTest, TheResizeToolShowsSixNamedHandlesOnASelectedBody) {
    TBoxBody* box = UnitCube();
    auto* handles = Find<TGLMarkerDrawable>(box);
    ASSERT_NE(handles, nullptr);
    const uint32_t name = handles->GetPickName();
    // Balls of radius 0.2 S = 0.1, S beyond the face centres.
    const double out = 0.5 + kS;

    // Not selected, or selected under another tool: nothing.
    C3DOpenGLView::SetToolMode(cmd::kResizeObjects, true);
    EXPECT_TRUE(Blank(scene.Grab(), out, 0.0));
    EXPECT_FALSE(HitsName(out, 0.0, name));
    C3DOpenGLView::SetToolMode(cmd::kSelect, true);
    box->SetSelected(true);
    EXPECT_TRUE(Blank(scene.Grab(), out, 0.0));
    EXPECT_FALSE(HitsName(out, 0.0, name));

    C3DOpenGLView::SetToolMode(cmd::kResizeObjects, true);
    const QImage image = scene.Grab();
    for (const Vector3& at : {Vector3(out, 0, 0), Vector3(-out, 0, 0), Vector3(0, out, 0), Vector3(0, -out, 0)}) {
        EXPECT_TRUE(Inked(image, at.x + 0.07 * (at.y != 0), at.y + 0.07 * (at.x != 0))) << at.x << " " << at.y;
        EXPECT_TRUE(Blank(image, at.x * 1.25, at.y * 1.25)) << at.x << " " << at.y;
    }
    // The stems: from 0.6 to 1.0 on the axis.
    EXPECT_TRUE(Inked(image, 0.7, 0.0));
    EXPECT_TRUE(Blank(image, 0.7, 0.03));
    EXPECT_TRUE(Hits(out, 0.0, {name, 1, 0}));
    EXPECT_TRUE(Hits(-out, 0.0, {name, 1, 1}));
    EXPECT_TRUE(Hits(0.0, -out, {name, 1, 2}));
    EXPECT_TRUE(Hits(0.0, out, {name, 1, 3}));
    // Seen from above the +z ball covers the middle of the cube.
    EXPECT_TRUE(Hits(0.0, 0.0, {name, 1, 4}));

    // The kinematic mode shows none.
    scene.View().SetShadingMode(2);
    EXPECT_TRUE(Blank(scene.Grab(), out, 0.0));
}

TEST_F(SelectionMarksTest, HandlesOfABodyBesideItsOriginPointOutward) {
    // An L extruded from z = 0 at (-1, -1): its box in its own coordinates
    // is x 0..2, y 0..2, so its -x, -y and -z faces lie on its coordinate
    // planes. Those handles stand off the faces too, with their stems.
    scene.Space().SetSymbolSize(0.25);  // balls 0.25 beyond, stems from 0.05
    TPolygonBody* body = scene.AddL(Vector3(-1, -1, 0), 0.5, kGreen);
    TBoundingBox box;
    body->GetBoundingBox(box);
    ASSERT_EQ(box.Min()[0], 0.0);
    ASSERT_EQ(box.Min()[1], 0.0);
    body->SetSelected(true);
    C3DOpenGLView::SetToolMode(cmd::kResizeObjects, true);
    const QImage image = scene.Grab();
    for (const Vector3& out : {Vector3(-1, 0, 0), Vector3(1, 0, 0), Vector3(0, -1, 0), Vector3(0, 1, 0)}) {
        const Vector3 ball = out * 1.25, stem = out * 1.15, beyond = out * 1.33;
        EXPECT_TRUE(Inked(image, ball.x, ball.y)) << out.x << " " << out.y;
        EXPECT_TRUE(Inked(image, stem.x, stem.y)) << out.x << " " << out.y;
        EXPECT_TRUE(Blank(image, beyond.x, beyond.y)) << out.x << " " << out.y;
    }
}

TEST_F(SelectionMarksTest, ASelectedBodyShowsItsOwnAxesSizedFromItsBox) {
    // A unit cube turned 30 degrees about z, drawn as edges: its axes are
    // 0.2 x 2 x 0.866 = 0.346 long along its turned x and y.
    const double a = std::numbers::pi / 6;
    TBoxBody* box = UnitCube(Orientation(0, 0, a));
    scene.View().SetShadingMode(0);
    auto along = [&](double angle, double r) { return Vector3(r * std::cos(angle), r * std::sin(angle), 0); };
    auto black = [&](const QImage& image, const Vector3& p) { return Black(image, p.x, p.y); };

    const Vector3 xTip = along(a, 0.3), yTip = along(a + std::numbers::pi / 2, 0.3);
    EXPECT_FALSE(black(scene.Grab(), xTip));
    box->SetSelected(true);
    QImage image = scene.Grab();
    EXPECT_TRUE(black(image, along(a, 0.1)));
    EXPECT_TRUE(black(image, xTip));
    EXPECT_TRUE(black(image, yTip));
    EXPECT_FALSE(black(image, along(a + std::numbers::pi / 4, 0.2)));
    EXPECT_FALSE(black(image, along(a, 0.6)));
    auto* axes = Find<TBodyAxesDrawable>(box);
    ASSERT_NE(axes, nullptr);
    EXPECT_NEAR(axes->GetAxisLength(), 0.2 * std::sqrt(3.0), 1e-12);
    // Axes are never hit.
    EXPECT_FALSE(HitsName(xTip.x, xTip.y, axes->GetPickName()));

    // Resized while not selected, then selected: the new length, 0.693.
    box->SetSelected(false);
    EXPECT_FALSE(black(scene.Grab(), xTip));
    const double bigger[3] = {2, 2, 2};
    box->SetDimensions(bigger);
    box->SetSelected(true);
    image = scene.Grab();
    EXPECT_TRUE(black(image, along(a, 0.6)));
    EXPECT_NEAR(axes->GetAxisLength(), 0.4 * std::sqrt(3.0), 1e-12);
}

TEST_F(SelectionMarksTest, ACoordsAxesAreHalfTheSymbolSizeWithLargeLettersAndFollowIt) {
    scene.Space().SetSymbolSize(1.0);
    auto* coord = new TCoord;
    coord->SetId(scene.World().NewObjectId());
    coord->SetColor(kBlue);
    scene.World().AddChild(coord);
    EXPECT_FALSE(Black(scene.Grab(), 0.0, 0.3));
    coord->SetSelected(true);
    QImage image = scene.Grab();
    // L = 0.5: the y axis up to 0.5, the X at 0.625 spanning +-0.7 s in y
    // with s = 2 L / 15.
    EXPECT_TRUE(Black(image, 0.0, 0.3));
    EXPECT_TRUE(Black(image, 0.0, 0.48));
    const double s = 2 * 0.5 / 15, c = 0.7 * s;
    EXPECT_TRUE(Black(image, 0.625 + 0.9 * s, 0.9 * c));
    EXPECT_TRUE(Black(image, 0.625 - 0.9 * s, -0.9 * c));

    // A smaller symbol size: shorter axes at once.
    scene.Space().SetSymbolSize(0.5);
    image = scene.Grab();
    EXPECT_TRUE(Black(image, 0.0, 0.2));
    EXPECT_FALSE(Black(image, 0.0, 0.4));
}

TEST_F(SelectionMarksTest, TheCentreOfMassBallSitsAtTheCentreOfMassAndIsPickedWithItsBody) {
    // An L of depth 1 at the origin: its centre of mass is at (5/6, 5/6,
    // 1/2), away from its origin. Drawn as edges, the ball (radius
    // min(0.4 S, 1) = 0.2) shows.
    TPolygonBody* body = scene.AddL(Vector3(0, 0, 0), 1.0, kGreen);
    scene.View().SetShadingMode(0);
    TComMarkerDrawable* marker = Find<TComMarkerDrawable>(body);
    ASSERT_NE(marker, nullptr);
    RedrawCounter counter;
    marker->AddObserver(&counter, true);

    const double m = 5.0 / 6.0;
    EXPECT_TRUE(Blank(scene.Grab(), m + 0.1, m));
    body->SetBoolAttr(FourCC(1033u), true);  // "sCOM"
    EXPECT_GE(counter.requests, 1);
    const QImage image = scene.Grab();
    EXPECT_TRUE(Inked(image, m + 0.17, m));
    EXPECT_TRUE(Inked(image, m, m - 0.17));
    EXPECT_TRUE(Blank(image, m + 0.23, m));
    EXPECT_TRUE(Blank(image, m, m - 0.23));
    EXPECT_TRUE(HitsName(m + 0.1, m - 0.1, marker->GetPickName()));

    // Flag off: nothing, and still a redraw request.
    const int before = counter.requests;
    body->SetBoolAttr(FourCC(1033u), false);
    EXPECT_GT(counter.requests, before);
    EXPECT_TRUE(Blank(scene.Grab(), m + 0.1, m));
    EXPECT_FALSE(HitsName(m + 0.1, m - 0.1, marker->GetPickName()));
    marker->RemoveObserver(&counter, true);
}

TEST_F(SelectionMarksTest, ThePlaneCrossIsBlackGridSpacingLongAndGoneDuringARun) {
    // Any 3D object can carry the cross; here an unseen coord at (0.2, 0.1).
    auto* plane = new TCoord;
    plane->SetId(scene.World().NewObjectId());
    plane->SetColor(kRed);
    scene.World().AddChild(plane);
    const double origin[3] = {0.2, 0.1, 0};
    plane->SetWorldFrame(CoordinateFrame(origin));
    auto* cross = new TPlaneCrossDrawable(&scene.View(), plane);
    scene.View().AddDrawable(cross);
    scene.Space().SetGridSpacing(1.2);

    QImage image = scene.Grab();
    for (double d : {-1.1, -0.6, 0.6, 1.1}) {
        EXPECT_TRUE(Black(image, 0.2 + d, 0.1)) << d;
        EXPECT_TRUE(Black(image, 0.2, 0.1 + d)) << d;
    }
    EXPECT_FALSE(Black(image, 0.2 + 1.3, 0.1));
    EXPECT_FALSE(Black(image, 0.2 + 0.6, 0.1 + 0.6));
    EXPECT_FALSE(HitsName(0.2 + 0.8, 0.1, cross->GetPickName()));

    history->NotifyChange(FourCC("sTRT"));
    EXPECT_FALSE(cross->IsShownNow());
    EXPECT_FALSE(Black(scene.Grab(), 0.2 + 0.8, 0.1));
    history->NotifyChange(FourCC("sTOP"));
    EXPECT_TRUE(Black(scene.Grab(), 0.2 + 0.8, 0.1));
}

TEST(PlaneCrossTest, EveryConcreteViewCarriesACrossForItsPlaneObject) {
    SceneView scene;
    TPlaneCrossDrawable* cross = nullptr;
    DrawableList& list = scene.View().GetDrawables();
    for (long i = 1; i <= list.GetCount(); ++i)
        if (auto* d = dynamic_cast<TPlaneCrossDrawable*>(list[i])) {
            EXPECT_EQ(cross, nullptr);
            cross = d;
        }
    ASSERT_NE(cross, nullptr);
    ASSERT_NE(scene.View().GetPlaneObject(), nullptr);
    EXPECT_EQ(cross->GetObject(), static_cast<TWorldObject*>(scene.View().GetPlaneObject()));
    EXPECT_EQ(scene.View().GetPlaneObject()->GetWorld(), &scene.World());
}

TEST_F(SelectionMarksTest, AVelocityArrowIsAShaftAndAConeInTheVelocityColour) {
    // A small sphere turned a quarter about z, moving along world +x.
    TSphereBody* body = scene.AddSphere(0.02, Vector3(0, 0, 0), kRed);
    Turn(body, Orientation(0, 0, std::numbers::pi / 2));
    body->SetInitialVelocity(TVelocity(1, 0, 0, 0, 0, 0));
    scene.Space().SetVectorColor(0, kBlue);
    TVectorDrawable* arrows = Find<TBodyVectorDrawable>(body);
    ASSERT_NE(arrows, nullptr);
    TVectorDisplay* item = FindVectorDisplay(body);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(arrows->GetVectorDisplay(), item);
    EXPECT_TRUE(Blank(scene.Grab(), 0.5, 0.0));

    RedrawCounter counter;
    arrows->AddObserver(&counter, true);
    item->SetShowVelocity(true);
    EXPECT_EQ(counter.requests, 1);
    // Shaft of radius S/12 to 1 - S/2 = 0.75, cone of radius S/6 to 1.
    auto check = [&](double shaft, double tip) {
        const QImage image = scene.Grab();
        if (shaft > 0.0) {
            EXPECT_TRUE(HasLitHue(PixelAt(image, scene.Column(shaft / 2), scene.Row(0.0)), kBlue)) << tip;
            EXPECT_TRUE(Inked(image, shaft / 2, 0.03)) << tip;
            EXPECT_TRUE(Blank(image, shaft / 2, 0.055)) << tip;
        }
        EXPECT_TRUE(Inked(image, shaft + 0.02, 0.04)) << tip;
        EXPECT_TRUE(Inked(image, tip - 0.05, 0.0)) << tip;
        EXPECT_TRUE(Blank(image, tip + 0.02, 0.0)) << tip;
        EXPECT_TRUE(Blank(image, -0.05, 0.0)) << tip;
    };
    check(0.75, 1.0);
    EXPECT_FALSE(HitsName(0.5, 0.0, arrows->GetPickName()));

    // Scaled to S/4: a cone alone; to 2 S: a shaft of 1.5 S.
    scene.Space().SetVectorScale(0, kS / 4);
    check(0.0, kS / 4);
    scene.Space().SetVectorScale(0, 2 * kS);
    check(1.5 * kS, 2 * kS);
    // To 0: a ball of radius S/6.
    scene.Space().SetVectorScale(0, 0.0);
    const QImage ball = scene.Grab();
    EXPECT_TRUE(Inked(ball, 0.0, kS / 6 - 0.015));
    EXPECT_TRUE(Inked(ball, -kS / 6 + 0.015, 0.0));
    EXPECT_TRUE(Blank(ball, 0.0, kS / 6 + 0.015));

    // Off: gone at once.
    scene.Space().SetVectorScale(0, 1.0);
    const int before = counter.requests;
    item->SetShowVelocity(false);
    EXPECT_EQ(counter.requests, before + 1);
    EXPECT_TRUE(Blank(scene.Grab(), 0.5, 0.0));
    arrows->RemoveObserver(&counter, true);
}

}  // namespace

}  // namespace
}  // namespace selection_marks_test_cpp
