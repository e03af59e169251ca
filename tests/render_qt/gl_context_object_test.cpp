// The builders in GL: an off-screen GL context object draws its world into
// its own context and says when a render is due; a view's group repaints
// its view at once for a new frame.

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <QOpenGLContext>

#include <memory>
#include <typeinfo>
#include <utility>
#include <vector>

#include "model/ModelClasses.h"
#include "model/TBoxBody.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TCylinderBody.h"
#include "model/TGravity.h"
#include "model/TSphereBody.h"
#include "model/TWorld.h"
#include "render/drawables/TBodyDrawable.h"
#include "render/drawables/TComMarkerDrawable.h"
#include "render/drawables/TConstraintDrawable.h"
#include "render/drawables/TCylinderDrawable.h"
#include "render/drawables/TGLContext.h"
#include "render/drawables/TGLMarkerDrawable.h"
#include "render/drawables/TSphereDrawable.h"
#include "render/drawables/TSymbolDrawables.h"
#include "render/drawables/TVectorDrawable.h"
#include "render/drawables/ViewGroup.h"
#include "render/qt/OffscreenGLContext.h"
#include "support/body_scene.h"
#include "support/gl_application.h"

namespace gl_context_object_test_cpp {
namespace {

namespace {

// The dynamic type of a listed drawable.
const std::type_info& TypeOf(const TGLDrawable* drawable) { return typeid(*drawable); }

constexpr int kSize = 100;

CoordinateFrame At(double x, double y, double z) {
    const double origin[3] = {x, y, z};
    return CoordinateFrame(origin);
}

// What a client does before asking for a render: its own viewport,
// projection (10 units across, looking down -z), no lighting, white.
void PrepareClientFrame(OffscreenGLContext& offscreen) {
    GLContextGuard guard(offscreen);
    glViewport(0, 0, kSize, kSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-5, 5, -5, 5, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Pixel of a point of the z = 0 plane in the client's image (top row first).
Rgb ClientPixel(const QImage& image, double x, double y) {
    return PixelAt(image, static_cast<int>(kSize / 2 + x * kSize / 10), static_cast<int>(kSize / 2 - y * kSize / 10));
}

TEST(GLContextObjectTest, AContextObjectBuildsAtOnceAndRendersIntoItsOwnContext) {
    EnsureGLApplication();
    RegisterModelClasses();
    OffscreenGLContext offscreen(kSize, kSize);
    ASSERT_TRUE(offscreen.IsValid());
    auto world = std::make_unique<TWorld>();

    auto* empty = new TGLContext(offscreen.GetDC(), offscreen.GetGLRC());
    world->AddChild(empty);
    EXPECT_FALSE(empty->NeedsRender());
    empty->Destroy();

    auto add = [&](TMassBody* body, double x, const ColorRGB& color) {
        body->SetId(world->NewObjectId());
        body->SetWorldFrame(At(x, 0, 0));
        body->SetColor(color);
        world->AddChild(body);
    };
    auto* box = new TBoxBody;
    const double size[3] = {2, 2, 2};
    box->SetDimensions(size);
    add(box, -3, kRed);
    const long boxObservers = box->GetObserverCount();
    auto* gravity = new TGravity;
    gravity->SetId(world->NewObjectId());
    world->AddChild(gravity);
    auto* sphere = new TSphereBody;
    sphere->SetRadius(1);
    add(sphere, 0, kGreen);
    auto* cylinder = new TCylinderBody;
    cylinder->SetRadiusAndHeight(1, 1);
    add(cylinder, 3, kBlue);

    // A coord and a joint below the bodies.
    auto* left = new TCoord;
    left->SetId(world->NewObjectId());
    left->SetWorldFrame(At(-1, -3, 0));
    world->AddChild(left);
    auto* right = new TCoord;
    right->SetId(world->NewObjectId());
    right->SetWorldFrame(At(1, -3, 0));
    world->AddChild(right);
    auto* joint = new TConstraint(2007);
    joint->SetId(world->NewObjectId());
    world->AddChild(joint);
    joint->AddAttachment(left);
    joint->AddAttachment(right);

    auto* context = new TGLContext(offscreen.GetDC(), offscreen.GetGLRC());
    world->AddChild(context);
    DrawableList& drawables = context->GetDrawables();
    // Each body's shape, centre-of-mass marker, resize handles, segments and
    // arrows; a coord's symbol and arrows; the joint's drawable. No tracks
    // and no selection axes here.
    struct Expected {
        TWorldObject* object;
        const std::type_info& type;
    };
    std::vector<Expected> expected;
    for (auto [body, shape] : {std::pair<TWorldObject*, const std::type_info*>{box, &typeid(TBodyDrawable)},
                               {sphere, &typeid(TSphereDrawable)},
                               {cylinder, &typeid(TCylinderDrawable)}})
        for (const std::type_info* type : {shape, &typeid(TComMarkerDrawable), &typeid(TGLMarkerDrawable),
                                           &typeid(TSegmentDisplay), &typeid(TBodyVectorDrawable)})
            expected.push_back({body, *type});
    for (TCoord* coord : {left, right})
        for (const std::type_info* type : {&typeid(TCoordSymbolDrawable), &typeid(TVectorDrawable)})
            expected.push_back({coord, *type});
    expected.push_back({joint, typeid(TConstraintDrawable)});
    ASSERT_EQ(drawables.GetCount(), static_cast<long>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(drawables[static_cast<long>(i) + 1]->GetObject(), expected[i].object);
        EXPECT_EQ(TypeOf(drawables[static_cast<long>(i) + 1]), expected[i].type);
    }
    EXPECT_TRUE(context->NeedsRender());

    // Another context is current when the client asks; it comes back.
    ShownView shown(60, 40);
    shown.Grab();
    PrepareClientFrame(offscreen);
    shown.Widget().makeCurrent();
    context->Render(1);
    EXPECT_EQ(QOpenGLContext::currentContext(), shown.Widget().context());
    shown.Widget().doneCurrent();
    EXPECT_FALSE(context->NeedsRender());

    QImage image = offscreen.ToImage();
    EXPECT_TRUE(IsExactly(ClientPixel(image, -3, 0), kRed));
    EXPECT_TRUE(IsExactly(ClientPixel(image, 0, 0), kGreen));
    EXPECT_TRUE(IsExactly(ClientPixel(image, 3, 0), kBlue));
    EXPECT_TRUE(IsWhite(ClientPixel(image, 0, 3)));

    // Any change of what is drawn makes a render due again; the third mode
    // draws no body.
    sphere->SetWorldFrame(At(0, 2.5, 0));
    EXPECT_TRUE(context->NeedsRender());
    PrepareClientFrame(offscreen);
    context->Render(2);
    EXPECT_FALSE(context->NeedsRender());
    image = offscreen.ToImage();
    EXPECT_TRUE(IsWhite(ClientPixel(image, -3, 0)));
    EXPECT_TRUE(IsWhite(ClientPixel(image, 0, 2.5)));
    context->RestoreFrame(0);
    EXPECT_TRUE(context->NeedsRender());

    // The context object destroys its drawables; the bodies stay.
    context->Destroy();
    EXPECT_TRUE(world->HasChild(box));
    EXPECT_EQ(box->GetObserverCount(), boxObservers);
}

// Counts its draws.
class DrawCounter : public TGLDrawable {
public:
    explicit DrawCounter(const GLContextProvider* context) : TGLDrawable(context, nullptr) {}
    void Draw(const RenderRequest&) override { ++draws; }
    int draws = 0;
};

TEST(GLContextObjectTest, AViewsGroupRepaintsItsViewAtOnceForANewFrame) {
    BodyScene scene(80, 60, 4.0);
    auto* counter = new DrawCounter(&scene.View());
    scene.View().AddDrawable(counter);
    scene.Grab();
    const int before = counter->draws;
    ViewGroup* group = scene.View().GetViewGroup();
    ASSERT_NE(group, nullptr);
    group->RestoreFrame(0);
    EXPECT_EQ(counter->draws, before + 1);
}

}  // namespace

}  // namespace
}  // namespace gl_context_object_test_cpp
