// What a shown view draws: camera and projection, background, the blended
// pass, wire frame, and the matrices drawables see.

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/FilePicker.h"
#include "support/body_scene.h"  // IsWhite
#include "support/test_gl_view.h"

namespace gl_view_render_test_cpp {
namespace {

namespace {

// Draws small scenes in a real 200 x 150 view, grabs the picture and compares pixels, GL matrices
// and draw order with values computed here. ClientX and ClientY predict where an eye-space point
// lands, while the probe drawables record GL state from inside their own Draw calls. A change to
// the view becomes visible in pixels and probes with the next Grab, so each test sets up, grabs
// and then checks. Material alpha, depth writes and blending outlast a single drawable, which is
// why some tests check that they are back to normal after the frame.
constexpr double kPi = 3.14159265358979323846;
constexpr int kWidth = 200;
constexpr int kHeight = 150;

CoordinateFrame FrameAt(double x, double y, double z) {
    const double origin[3] = {x, y, z};
    return CoordinateFrame(origin);
}

// Client x of an eye-space point under the default perspective.
double ClientX(double eyeX, double eyeZ) {
    // Cotangent of half the 40 degree vertical field of view, about 2.747.
    const double f = 1.0 / std::tan(20.0 * kPi / 180.0);
    const double aspect = static_cast<double>(kWidth) / kHeight;
    // For example, eye x 0.5 at eye z -4.5 gives 100 * (1 + 2.061 * 0.5 / 4.5), about 122.9. The
    // point must lie in front of the eye, so eyeZ has to be negative.
    return kWidth / 2.0 * (1.0 + f / aspect * eyeX / -eyeZ);
}
double ClientY(double eyeY, double eyeZ) {
    const double f = 1.0 / std::tan(20.0 * kPi / 180.0);
    // The sign is the reverse of ClientX because client y grows downwards: eye y 0.5 at eye z -4.5
    // lands at about 52.1, above the middle row 75.
    return kHeight / 2.0 * (1.0 - f * eyeY / -eyeZ);
}

// An exact match, so it suits unlit, unblended red; a shaded or mixed pixel does not count.
bool IsRed(Rgb p) { return p.r == 255 && p.g == 0 && p.b == 0; }

// The first and last red pixel of a row; -1 when none.
std::pair<int, int> RedRun(const QImage& image, int y) {
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x) {
        if (IsRed(PixelAt(image, x, y))) {
            // Set once, while last follows every red pixel. Gaps between the two go unnoticed, so
            // the result is a proper run only if the red is unbroken.
            if (first < 0) first = x;
            last = x;
        }
    }
    return {first, last};
}

TEST(GLViewRenderTest, AnUnlitCubeFillsTheSquareItsFrontFaceProjectsTo) {
    auto view = std::make_unique<TestGLView>();
    TestGLView& v = *view;
    // Set before the window exists: the first paint must show both.
    v.SetCameraFrame(FrameAt(0, 0, 5));
    v.SetBackgroundColor(ColorRGB(1.0, 1.0, 1.0));
    v.AddDrawable(new BoxDrawable(&v, Vector3(0, 0, 0), Vector3(1, 1, 1), ColorRGB(1, 0, 0)));
    // Ownership moves to the shown view, but the object itself stays where it is, so the reference
    // v remains valid.
    ShownView shown(kWidth, kHeight, std::move(view));
    ASSERT_TRUE(shown.Widget().IsViewReady());

    QImage image = shown.Grab();
    ASSERT_EQ(image.width(), kWidth);
    ASSERT_EQ(image.height(), kHeight);
    const Rgb centre = PixelAt(image, kWidth / 2, kHeight / 2);
    EXPECT_EQ(centre.r, 255);
    EXPECT_EQ(centre.g, 0);
    EXPECT_EQ(centre.b, 0);

    // The front face at eye depth -4.5 spans x and y in [-0.5, 0.5].
    const double left = ClientX(-0.5, -4.5), right = ClientX(0.5, -4.5);
    const double top = ClientY(0.5, -4.5), bottom = ClientY(-0.5, -4.5);
    const int midX = kWidth / 2, midY = kHeight / 2;
    // The face should run from about x = 77.1 to 122.9 and y = 52.1 to 97.9. Testing two pixels to
    // either side of an edge leaves room for rounding in rasterization.
    EXPECT_TRUE(IsWhite(PixelAt(image, static_cast<int>(left) - 2, midY)));
    EXPECT_TRUE(IsWhite(PixelAt(image, static_cast<int>(right) + 2, midY)));
    EXPECT_TRUE(IsWhite(PixelAt(image, midX, static_cast<int>(top) - 2)));
    EXPECT_TRUE(IsWhite(PixelAt(image, midX, static_cast<int>(bottom) + 2)));
    EXPECT_TRUE(IsRed(PixelAt(image, static_cast<int>(left) + 2, midY)));
    EXPECT_TRUE(IsRed(PixelAt(image, static_cast<int>(right) - 2, midY)));
    EXPECT_TRUE(IsWhite(PixelAt(image, 2, 2)));

    // Half a unit to the right: the cube's front face now spans eye x
    // [-1, 0].
    v.SetCameraFrame(FrameAt(0.5, 0, 5));
    image = shown.Grab();
    const auto [first, last] = RedRun(image, midY);
    EXPECT_NEAR(first, ClientX(-1.0, -4.5), 1.0);
    // last is the final red pixel itself, so the right edge lies one further. The expected edges
    // are about 54.2 and 100.
    EXPECT_NEAR(last + 1, ClientX(0.0, -4.5), 1.0);
}

// Reads the matrices in force while it is drawn.
class MatrixProbe : public TGLDrawable {
public:
    explicit MatrixProbe(const GLContextProvider* context) : TGLDrawable(context, nullptr) {}
    // Each draw overwrites the matrices of the one before, so they describe the latest frame. They
    // stay zero until the first draw, which is why the test checks draws before reading them.
    void Draw(const RenderRequest&) override {
        glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        ++draws;
    }
    double modelView[16] = {};
    double projection[16] = {};
    int draws = 0;
};

// Column-major a * b.
void Multiply(const double a[16], const double b[16], double out[16]) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += a[k * 4 + r] * b[c * 4 + k];
            out[c * 4 + r] = sum;
        }
}

// Builds the matrix that takes frame coordinates to world coordinates: the rotation in the upper
// left 3 x 3 part and the origin in elements 12 to 14. The orientation is indexed row first, hence
// the swapped indices.
void FrameMatrix(const CoordinateFrame& frame, double out[16]) {
    const Matrix3& m = frame.GetOrientation().GetMatrix();
    for (int i = 0; i < 16; ++i) out[i] = 0.0;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) out[c * 4 + r] = m.m[r][c];
        out[12 + r] = frame.GetOrigin()[r];
    }
    out[15] = 1.0;
}

TEST(GLViewRenderTest, TheCameraMatrixIsTheInverseOfTheFrameAndTheProjectionAsGiven) {
    ShownView shown(kWidth, kHeight);
    TestGLView& v = shown.View();
    auto* probe = new MatrixProbe(&v);
    v.AddDrawable(probe);
    const double origin[3] = {1.0, -2.0, 3.5};
    // Three different angles and an origin off every axis, so that a transposed rotation or a
    // wrong order of rotation and shift would show.
    const CoordinateFrame frame(Orientation(0.3, -0.7, 1.1), origin);
    v.SetCameraFrame(frame);

    double frameMatrix[16], product[16];
    FrameMatrix(frame, frameMatrix);
    Multiply(v.GetModelViewMatrix(), frameMatrix, product);
    // The product with the frame must be the identity. i % 5 == 0 picks elements 0, 5, 10 and 15,
    // the diagonal. This is checked before the Grab, so the view's matrix has to follow the camera
    // frame without a new picture.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(product[i], i % 5 == 0 ? 1.0 : 0.0, 1e-9) << i;

    shown.Grab();
    ASSERT_GE(probe->draws, 1);
    // GL keeps its matrices in single precision.
    Multiply(probe->modelView, frameMatrix, product);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(product[i], i % 5 == 0 ? 1.0 : 0.0, 1e-5) << i;

    const double aspect = static_cast<double>(kWidth) / kHeight;
    const double f = 1.0 / std::tan(20.0 * kPi / 180.0);
    const double n = 0.01, fa = 1000.0;
    const double perspective[16] = {f / aspect, 0, 0, 0, 0, f, 0, 0, 0, 0, (fa + n) / (n - fa), -1,
                                    0,          0, 2 * fa * n / (n - fa), 0};
    // The tolerance grows with the size of the element, to suit GL's single precision.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(probe->projection[i], perspective[i], 1e-5 * (1 + std::fabs(perspective[i])));

    v.SetPerspective(false);
    v.SetIsoZoom(4.0);
    // The probe still holds the perspective matrix until another frame is drawn.
    shown.Grab();
    // The zoom is the visible height in world units, so the width is 4/3 * 4, about 5.33. There is
    // no division by depth here, and the last element is 1.
    const double h = 4.0, w = aspect * h;
    const double ortho[16] = {2 / w, 0, 0, 0, 0, 2 / h, 0, 0, 0, 0, -2 / (fa - n), 0, 0, 0, -(fa + n) / (fa - n), 1};
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(probe->projection[i], ortho[i], 1e-5 * (1 + std::fabs(ortho[i])));
}

TEST(GLViewRenderTest, AnEmptyListShowsTheBackgroundOnly) {
    ShownView shown(kWidth, kHeight);
    shown.View().SetBackgroundColor(ColorRGB(0.2, 0.4, 0.6));
    const QImage image = shown.Grab();
    for (const auto& [x, y] : {std::pair{0, 0}, {kWidth / 2, kHeight / 2}, {kWidth - 1, kHeight - 1}}) {
        const Rgb p = PixelAt(image, x, y);
        // 0.2, 0.4 and 0.6 of 255 are 51, 102 and 153; one step either way is allowed for
        // rounding.
        EXPECT_NEAR(p.r, 51, 1);
        EXPECT_NEAR(p.g, 102, 1);
        EXPECT_NEAR(p.b, 153, 1);
    }
}

TEST(GLViewRenderTest, APickedBackgroundColourIsWhatTheNextFrameShows) {
    ShownView shown(kWidth, kHeight);
    ui::ScriptedColorPicker picker;
    ui::ColorPicker* previous = ui::SetColorPicker(&picker);
    // The answer is laid down before the command runs, because the command is what asks the picker
    // for a colour.
    picker.Answer(MakeColorRef(0, 0, 255));
    EXPECT_TRUE(ui::RouteCommand(shown.View(), 32815));
    // The picker is a local variable, so the previous one goes back before this one is destroyed.
    ui::SetColorPicker(previous);
    const Rgb p = PixelAt(shown.Grab(), kWidth / 2, kHeight / 2);
    EXPECT_EQ(p.r, 0);
    EXPECT_EQ(p.g, 0);
    EXPECT_EQ(p.b, 255);
}

TEST(GLViewRenderTest, TransparentRedOverOpaqueBlueBlendsHalfAndHalf) {
    ShownView shown(kWidth, kHeight);
    TestGLView& v = shown.View();
    v.SetCameraFrame(FrameAt(0, 0, 5));
    // Mode 1 has the separate blended pass. In the view's initial mode drawables are drawn in list
    // order without blending.
    v.SetShadingMode(1);
    // Listed first, drawn last: the blended pass comes after every opaque
    // drawable.
    auto* red = new BoxDrawable(&v, Vector3(0, 0, 0), Vector3(1, 1, 1), ColorRGB(1, 0, 0));
    red->opaque = false;
    // Keeps red to a single layer over the blue: half of 255 is about 128 for both. If the back
    // face were blended as well, red would rise to three quarters, about 191.
    red->frontFaceOnly = true;
    v.AddDrawable(red);
    // Its front face is at z = -1.5, behind the whole red box, which ends at z = -0.5, so the blue
    // shows through at the centre.
    v.AddDrawable(new BoxDrawable(&v, Vector3(0, 0, -2), Vector3(3, 3, 1), ColorRGB(0, 0, 1)));

    const QImage image = shown.Grab();
    const Rgb centre = PixelAt(image, kWidth / 2, kHeight / 2);
    EXPECT_NEAR(centre.r, 128, 2);
    EXPECT_NEAR(centre.g, 0, 2);
    EXPECT_NEAR(centre.b, 128, 2);

    // Depth writes, blending and the material alpha are back to normal.
    shown.Widget().makeCurrent();
    GLboolean depthWrites = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    EXPECT_EQ(depthWrites, GL_TRUE);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    shown.Widget().doneCurrent();
    // The alpha is static, shared by all drawables, so a leftover value would carry over into
    // later drawing.
    EXPECT_EQ(TGLDrawable::GetMaterialAlpha(), 1.0f);
}

// Notes the order of its draws and whether blending was on.
class OrderProbe : public TGLDrawable {
public:
    // The vector is held by reference and belongs to the test, so the probe must not be drawn once
    // it is gone.
    OrderProbe(const GLContextProvider* context, std::vector<int>& order, int id, bool opaque)
        : TGLDrawable(context, nullptr), order_(order), id_(id), opaque_(opaque) {}
    void Draw(const RenderRequest&) override {
        order_.push_back(id_);
        // Once set, the flag stays set over later draws, so a false value covers every frame up to
        // the check.
        blended = blended || glIsEnabled(GL_BLEND);
        lit = lit || glIsEnabled(GL_LIGHTING);
    }
    bool IsOpaque(const RenderRequest&) override { return opaque_; }
    bool blended = false;
    bool lit = false;

private:
    std::vector<int>& order_;
    int id_;
    bool opaque_;
};

TEST(GLViewRenderTest, WireFrameDrawsEachDrawableOnceInListOrderWithoutBlendingOrLight) {
    ShownView shown(kWidth, kHeight);
    TestGLView& v = shown.View();
    std::vector<int> order;
    std::vector<OrderProbe*> probes;
    for (int id = 1; id <= 3; ++id) {
        // Only the second probe is not opaque, which is what moves it to the end once blending is
        // in use.
        probes.push_back(new OrderProbe(&v, order, id, id != 2));
        v.AddDrawable(probes.back());
    }
    shown.Grab();
    // Drops what was noted while the window first appeared, so the list holds the draws of the
    // next Grab alone.
    order.clear();
    shown.Grab();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    for (OrderProbe* probe : probes) {
        EXPECT_FALSE(probe->blended);
        EXPECT_FALSE(probe->lit);
    }

    v.SetShadingMode(1);
    order.clear();
    shown.Grab();
    // The opaque probes 1 and 3 keep their list order, and probe 2 follows in the blended pass.
    EXPECT_EQ(order, (std::vector<int>{1, 3, 2}));
    EXPECT_TRUE(probes[1]->blended);
    EXPECT_FALSE(probes[0]->blended);
}

// Throws while drawing.
class FailingDrawable : public TGLDrawable {
public:
    explicit FailingDrawable(const GLContextProvider* context) : TGLDrawable(context, nullptr) {}
    void Draw(const RenderRequest&) override { throw std::runtime_error("cannot draw"); }
    // Not opaque, so in mode 1 it throws inside the blended pass, at the point where depth writes,
    // blending and material alpha differ from normal.
    bool IsOpaque(const RenderRequest&) override { return false; }
};

TEST(GLViewRenderTest, ADrawableThatThrowsLeavesTheFrameAndTheNextOneIntact) {
    ShownView shown(kWidth, kHeight);
    TestGLView& v = shown.View();
    v.SetCameraFrame(FrameAt(0, 0, 5));
    v.SetShadingMode(1);
    v.AddDrawable(new BoxDrawable(&v, Vector3(0, 0, 0), Vector3(1, 1, 1), ColorRGB(1, 0, 0)));
    v.AddDrawable(new FailingDrawable(&v));
    QImage image = shown.Grab();
    // The red box was drawn in the opaque pass, before the throw, and must survive it. The
    // exception itself must not come out of Grab.
    EXPECT_TRUE(IsRed(PixelAt(image, kWidth / 2, kHeight / 2)));
    EXPECT_EQ(TGLDrawable::GetMaterialAlpha(), 1.0f);
    shown.Widget().makeCurrent();
    GLboolean depthWrites = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    EXPECT_EQ(depthWrites, GL_TRUE);
    shown.Widget().doneCurrent();
}

}  // namespace

}  // namespace
}  // namespace gl_view_render_test_cpp
