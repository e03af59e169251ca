// The drawable builders without GL: which drawables a view's group makes for
// the objects of its world, in which order, and how the group lives and
// goes with its view.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <typeinfo>
#include <vector>

#include "core/Orientation.h"
#include "model/ModelClasses.h"
#include "model/TBoxBody.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TCylinderBody.h"
#include "model/TForce.h"
#include "model/TGravity.h"
#include "model/TMeshBody.h"
#include "model/TPolygonBody.h"
#include "model/TSphereBody.h"
#include "model/TWorld.h"
#include "render/drawables/TBodyDrawable.h"
#include "render/drawables/TComMarkerDrawable.h"
#include "render/drawables/TConstraintDrawable.h"
#include "render/drawables/TCylinderDrawable.h"
#include "render/drawables/TGLMarkerDrawable.h"
#include "render/drawables/TSelectionAxesDrawables.h"
#include "render/drawables/TSphereDrawable.h"
#include "render/drawables/TSymbolDrawables.h"
#include "render/drawables/TTrackDrawable.h"
#include "render/drawables/TVectorDrawable.h"
#include "render/drawables/ViewGroup.h"
#include "support/scripted_view.h"

namespace drawable_builders_test_cpp {
namespace {

namespace {

// The dynamic type of a listed drawable.
const std::type_info& TypeOf(const TGLDrawable* drawable) { return typeid(*drawable); }

// Fills a world with model objects, attaches a scripted view and compares the drawables the view
// then lists with what each kind of object should get. Attaching puts the view's group into the
// world as a child, and that group makes drawables for the objects already there and for those
// added later. The tests also follow the pick names, the life of the group when view or world goes
// first, and two operations of single drawables. The world belongs to the fixture and so outlives
// the views local to a test body.
class DrawableBuildersTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterModelClasses(); }

    template <class T>
    T* Add(T* object) {
        // An attached view makes the drawables during AddChild, so the object has its id before
        // that call.
        object->SetId(world->NewObjectId());
        world->AddChild(object);
        return object;
    }

    std::vector<TGLDrawable*> Listed(COpenGLView& view) {
        std::vector<TGLDrawable*> out;
        // The list counts its places from 1, so the loop runs up to and including GetCount().
        for (long i = 1; i <= view.GetDrawables().GetCount(); ++i) out.push_back(view.GetDrawables()[i]);
        return out;
    }

    std::unique_ptr<TWorld> world = std::make_unique<TWorld>();
};

TEST_F(DrawableBuildersTest, EachObjectGetsItsDrawablesByKindInChildOrder) {
    auto* box = Add(new TBoxBody);
    Add(new TGravity);
    auto* sphere = Add(new TSphereBody);
    auto* cylinder = Add(new TCylinderBody);
    auto* polygon = Add(new TPolygonBody);
    auto* mesh = Add(new TMeshBody);
    auto* coord = Add(new TCoord);
    auto* force = Add(new TForce);
    auto* torque = Add(new TTorque);
    auto* joint = Add(new TConstraint(2007));

    ScriptedPickView view;
    view.AttachWorld(world.get());
    ASSERT_NE(view.GetViewGroup(), nullptr);
    // The group is itself a child of the world, yet it adds no drawable: the sizes compared below
    // leave no room for one.
    EXPECT_TRUE(world->HasChild(view.GetViewGroup()));

    struct Expected {
        TWorldObject* object;
        // type_info can't be copied, so the expected type is held by reference, and the loops
        // below walk over pointers.
        const std::type_info& type;
    };
    // A body: its shape, centre-of-mass marker, track, resize handles,
    // selection axes, segments and vector arrows; a coord: its symbol,
    // selection axes, track and arrows.
    std::vector<Expected> expected;
    // Adds the seven entries of one body in the order in which they should be made. Bodies differ
    // only in the first, their shape.
    auto body = [&](TWorldObject* object, const std::type_info& shape) {
        for (const std::type_info* type : {&shape, &typeid(TComMarkerDrawable), &typeid(TBodyTrackDrawable),
                                           &typeid(TGLMarkerDrawable), &typeid(TBodyAxesDrawable),
                                           &typeid(TSegmentDisplay), &typeid(TBodyVectorDrawable)})
            expected.push_back({object, *type});
    };
    body(box, typeid(TBodyDrawable));
    body(sphere, typeid(TSphereDrawable));
    body(cylinder, typeid(TCylinderDrawable));
    body(polygon, typeid(TPolygonBodyDrawable));
    // A mesh is drawn by the same class as a box, while a polygon has one of its own.
    body(mesh, typeid(TBodyDrawable));
    for (const std::type_info* type : {&typeid(TCoordSymbolDrawable), &typeid(TCoordAxesDrawable),
                                       &typeid(TCoordTrackDrawable), &typeid(TVectorDrawable)})
        expected.push_back({coord, *type});
    expected.push_back({force, typeid(TForceArrowDrawable)});
    expected.push_back({torque, typeid(TTorqueSymbolDrawable)});
    expected.push_back({joint, typeid(TConstraintDrawable)});
    const std::vector<TGLDrawable*> made = Listed(view);
    // The loop indexes expected by the size of made, so a difference has to end the test here.
    // Five bodies with 7 each, 4 for the coord and 3 single ones make 42.
    ASSERT_EQ(made.size(), expected.size());
    for (size_t i = 0; i < made.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(made[i]->GetObject(), expected[i].object);
        // Compares the exact dynamic type; an object of a derived class would not pass.
        EXPECT_EQ(TypeOf(made[i]), expected[i].type);
    }

    // A body that arrives later gets its drawables at once; one that goes
    // takes its drawables along.
    const long count = view.GetDrawables().GetCount();
    // The seven new drawables go to the end of the list: with 42 there before, the sphere's shape
    // sits at place 43 and the count rises to 49.
    auto* late = Add(new TSphereBody);
    ASSERT_EQ(view.GetDrawables().GetCount(), count + 7);
    EXPECT_EQ(view.GetDrawables()[count + 1]->GetObject(), late);
    EXPECT_EQ(TypeOf(view.GetDrawables()[count + 1]), typeid(TSphereDrawable));
    // The box was the first child, so its drawables hold places 1 to 7. Once they are gone the
    // count is back at 42 and the first sphere's shape has moved from place 8 to place 1.
    box->Destroy();
    EXPECT_EQ(view.GetDrawables().GetCount(), count);
    EXPECT_EQ(view.GetDrawables()[1]->GetObject(), sphere);
}

TEST_F(DrawableBuildersTest, SelectionNamesRiseByOnePerDrawableAcrossViewsAndAreNeverReused) {
    Add(new TBoxBody);
    Add(new TSphereBody);
    // Read before any view is attached. The counter runs on through the whole process, so the test
    // works with distances from this value and not with fixed numbers.
    const uint32_t first = TGLDrawable::PeekNextPickName();
    std::vector<uint32_t> names;
    {
        // Both views are alive together, which shows that they draw their names from one counter.
        // They are destroyed at the end of the block, before the third view is made.
        ScriptedPickView a;
        ScriptedPickView b;
        a.AttachWorld(world.get());
        b.AttachWorld(world.get());
        for (COpenGLView* view : {static_cast<COpenGLView*>(&a), static_cast<COpenGLView*>(&b)})
            for (TGLDrawable* drawable : Listed(*view)) names.push_back(drawable->GetPickName());
    }
    // Seven drawables for each of the two bodies in each view.
    std::vector<uint32_t> expected;
    // 2 bodies x 7 drawables x 2 views gives 28 names, first to first + 27, with those of view a
    // before those of view b.
    for (uint32_t i = 0; i < 28; ++i) expected.push_back(first + i);
    EXPECT_EQ(names, expected);
    ScriptedPickView c;
    c.AttachWorld(world.get());
    // The 28 drawables are gone by now, but their names are not handed out again: the next one is
    // first + 28.
    EXPECT_EQ(Listed(c).front()->GetPickName(), first + 28);
}

TEST_F(DrawableBuildersTest, TheGroupGoesWithItsViewOrWhenTheViewMovesToAnotherWorld) {
    Add(new TBoxBody);
    const long children = world->GetChildCount();
    auto view = std::make_unique<ScriptedPickView>();
    view->AttachWorld(world.get());
    // The one extra child is the view's group.
    EXPECT_EQ(world->GetChildCount(), children + 1);

    auto other = std::make_unique<TWorld>();
    // Attaching to another world takes the group out of the old one, whose child count drops back
    // by one.
    view->AttachWorld(other.get());
    EXPECT_EQ(world->GetChildCount(), children);
    ASSERT_NE(view->GetViewGroup(), nullptr);
    EXPECT_TRUE(other->HasChild(view->GetViewGroup()));
    // The drawables already made stay in the view: the box's seven.
    EXPECT_EQ(view->GetDrawables().GetCount(), 7);

    view.reset();
    // other never held anything but the group, so destroying the view leaves it empty.
    EXPECT_EQ(other->GetChildCount(), 0);

    // A world that goes first takes its group along; the view is told.
    ScriptedPickView last;
    last.AttachWorld(other.get());
    other.reset();
    // The view outlives the world here, so its pointer to the group has to be cleared or it would
    // dangle.
    EXPECT_EQ(last.GetViewGroup(), nullptr);
}

TEST_F(DrawableBuildersTest, TurningACylindersDrawableTurnsTheBodyAboutItsOwnAxis) {
    auto* cylinder = Add(new TCylinderBody);
    const double origin[3] = {1, 2, 3};
    // Tilted about x by 0.5, so that the cylinder's own axis differs from the world's z axis. With
    // an untilted frame a turn about the wrong axis would go unnoticed.
    cylinder->SetLocalFrame(CoordinateFrame(Orientation(0.5, 0.0, 0.0), origin));
    ScriptedPickView view;
    view.AttachWorld(world.get());
    // Place 1 holds the shape drawable, as the first drawable made for the first child. The cast
    // gives null if it is of another class.
    auto* drawable = dynamic_cast<TCylinderDrawable*>(view.GetDrawables()[1]);
    ASSERT_NE(drawable, nullptr);

    drawable->RotateObject(0.3);
    // The axis (local z) stays where it was; local x turns by 0.3 about it.
    const Orientation& turned = cylinder->GetLocalFrame().GetOrientation();
    // RotateVector changes its argument in place, so both start as local unit vectors and end up
    // in the coordinates of the parent frame.
    Vector3 axis(0, 0, 1), x(1, 0, 0);
    turned.RotateVector(axis);
    turned.RotateVector(x);
    const double c = std::cos(0.5), s = std::sin(0.5);
    EXPECT_NEAR((axis - Vector3(0, -s, c)).Length(), 0.0, 1e-12);
    // In the body, x turns by 0.3 to (cos 0.3, sin 0.3, 0). The tilt of 0.5 about x then spreads
    // the second part over y and z, by the factors c and s.
    EXPECT_NEAR((x - Vector3(std::cos(0.3), std::sin(0.3) * c, std::sin(0.3) * s)).Length(), 0.0, 1e-12);
    EXPECT_NEAR((cylinder->GetLocalFrame().GetOrigin() - Vector3(1, 2, 3)).Length(), 0.0, 1e-12);
}

TEST_F(DrawableBuildersTest, ABodyIsPickedByItsBoxUnlessThePointLiesInsideItsBox) {
    // A 2 x 1 x 1 box turned a quarter about z at (5, 0, 0): it spans
    // 4.5..5.5 along world x and -1..1 along world y.
    auto* box = Add(new TBoxBody);
    const double size[3] = {2, 1, 1};
    // The dimensions are full edge lengths, so the half extents are 1, 0.5 and 0.5.
    box->SetDimensions(size);
    const double origin[3] = {5, 0, 0};
    box->SetWorldFrame(CoordinateFrame(Orientation(0.0, 0.0, std::acos(0.0)), origin));
    ScriptedPickView view;
    view.AttachWorld(world.get());
    TGLDrawable* drawable = view.GetDrawables()[1];

    struct Case {
        Vector3 point;
        bool usesBox;
    };
    // The turn has to be taken into account: (5, 0.8, 0) is inside because the long edge now runs
    // along y, and (5.8, 0, 0) is outside because only 0.5 is left along x. The corner (5.5, 1,
    // 0.5) still counts as inside.
    for (const Case& c : {Case{Vector3(5, 0.8, 0), false}, Case{Vector3(5.5, 1, 0.5), false},
                          Case{Vector3(5.8, 0, 0), true}, Case{Vector3(5, 0, 10), true}})
        EXPECT_EQ(drawable->UsesPickBox(c.point), c.usesBox) << c.point.x << ", " << c.point.y << ", " << c.point.z;

    box->SetShown(false);
    // A hidden body has no pick box, even for a point that used it a moment ago.
    EXPECT_FALSE(drawable->UsesPickBox(Vector3(5, 0, 10)));
}

}  // namespace

}  // namespace
}  // namespace drawable_builders_test_cpp
