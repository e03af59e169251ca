// The lens binds a shown view to a camera: the model-view matrix follows the
// camera's world frame, the lens values reach the projection, and notices of
// other objects change nothing.

#include <GL/gl.h>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

#include "render/camera/TCameraBase.h"
#include "render/camera/TLens.h"
#include "support/test_gl_view.h"

namespace lens_test_cpp {
namespace {

namespace {

constexpr int kWidth = 200;
constexpr int kHeight = 150;

CoordinateFrame FrameAt(double x, double y, double z, const Orientation& rotation = Orientation()) {
    const double origin[3] = {x, y, z};
    return CoordinateFrame(rotation, origin);
}

// Reads the matrices in force while it is drawn.
class MatrixProbe : public TGLDrawable {
public:
    explicit MatrixProbe(const GLContextProvider* context) : TGLDrawable(context, nullptr) {}
    void Draw(const RenderRequest&) override {
        glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        ++draws;
    }
    double modelView[16] = {};
    double projection[16] = {};
    int draws = 0;
};

// Column-major model-view times the frame's matrix: the identity when the
// model-view is the frame's inverse.
void ExpectInverseOf(const double modelView[16], const CoordinateFrame& frame, double tolerance) {
    const Matrix3& m = frame.GetOrientation().GetMatrix();
    double f[16] = {};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) f[c * 4 + r] = m.m[r][c];
        f[12 + r] = frame.GetOrigin()[r];
    }
    f[15] = 1.0;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += modelView[k * 4 + r] * f[c * 4 + k];
            EXPECT_NEAR(sum, r == c ? 1.0 : 0.0, tolerance) << "row " << r << " column " << c;
        }
}

struct Destroyer {
    void operator()(Observable* o) const { o->Destroy(); }
};

class LensTest : public ::testing::Test {
protected:
    void SetUp() override {
        shown = std::make_unique<ShownView>(kWidth, kHeight);
        probe = new MatrixProbe(&view());
        view().AddDrawable(probe);
        camera.reset(new TCameraBase());
        camera->SetLocalFrame(FrameAt(1, -2, 6, Orientation(0.2, -0.3, 0.4)));
        lens = new TLens(&view(), camera.get());
        view().AddDrawable(lens);
    }
    void TearDown() override {
        shown.reset();
        camera.reset();
    }
    TestGLView& view() { return shown->View(); }

    std::unique_ptr<ShownView> shown;
    MatrixProbe* probe = nullptr;
    std::unique_ptr<TCameraBase, Destroyer> camera;
    TLens* lens = nullptr;
};

TEST_F(LensTest, TheModelViewFollowsTheCamerasWorldFrame) {
    ExpectInverseOf(view().GetModelViewMatrix(), camera->GetWorldFrame(), 1e-9);

    camera->SetLocalFrame(FrameAt(-3, 0.5, 2, Orientation(1.1, 0.7, -0.2)));
    ExpectInverseOf(view().GetModelViewMatrix(), camera->GetWorldFrame(), 1e-9);
    shown->Grab();
    ASSERT_GE(probe->draws, 1);
    // GL keeps its matrices in single precision.
    ExpectInverseOf(probe->modelView, camera->GetWorldFrame(), 1e-5);

    // A camera hung on a moving object moves with it.
    std::unique_ptr<T3DObject, Destroyer> carrier(new T3DObject());
    camera->SetParent(carrier.get(), false);
    carrier->SetLocalFrame(FrameAt(0, 4, 0, Orientation(0, 0, 0.5)));
    ExpectInverseOf(view().GetModelViewMatrix(), camera->GetWorldFrame(), 1e-9);
    camera->SetParent(nullptr, true);
}

TEST_F(LensTest, ALensNoticeWhileOrthographicWaitsForThePerspectiveSwitch) {
    camera->SetPerspective(false, false);
    camera->SetIsoZoom(3.0);
    EXPECT_FALSE(view().IsPerspective());
    EXPECT_EQ(view().GetIsoZoom(), 3.0);
    shown->Grab();
    const double aspect = static_cast<double>(kWidth) / kHeight;
    EXPECT_NEAR(probe->projection[5], 2.0 / 3.0, 1e-6);
    EXPECT_NEAR(probe->projection[0], 2.0 / (3.0 * aspect), 1e-6);

    // Wait for anything pending, then change only the depth angle.
    QTest::qWait(50);
    const int draws = probe->draws;
    camera->SetDepthAngle(0.3);
    EXPECT_EQ(view().GetDepthAngle(), 0.3);
    QTest::qWait(150);
    EXPECT_EQ(probe->draws, draws);

    camera->SetPerspective(true, false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return probe->draws > draws; }, 10000));
    const double f = 1.0 / std::tan(0.15);
    EXPECT_NEAR(probe->projection[5], f, 1e-5 * f);
    EXPECT_NEAR(probe->projection[0], f / aspect, 1e-5 * f);
    EXPECT_NEAR(probe->projection[11], -1.0, 1e-9);
}

TEST_F(LensTest, NoticesOfOtherObjectsChangeNothingAndTheLensDrawsNothing) {
    std::unique_ptr<TCameraBase, Destroyer> other(new TCameraBase());
    other->SetLocalFrame(FrameAt(9, 9, 9));
    other->SetDepthAngle(1.0);
    other->SetPerspective(false, false);
    // The view set apart from the lens's camera, so that acting on a
    // notice from either camera would show.
    view().SetCamera(FrameAt(0, 0, 20));
    view().SetDepthAngle(0.9);
    double before[16];
    for (int i = 0; i < 16; ++i) before[i] = view().GetModelViewMatrix()[i];
    lens->Notify(FourCC("Move"), ChangeNotice(other.get(), FourCC("Move")), other.get());
    lens->Notify(FourCC("Lens"), ChangeNotice(other.get(), FourCC("Lens")), other.get());
    for (int i = 0; i < 16; ++i) EXPECT_EQ(view().GetModelViewMatrix()[i], before[i]) << i;
    EXPECT_TRUE(view().IsPerspective());
    EXPECT_EQ(view().GetDepthAngle(), 0.9);

    // Against a white background the lens leaves every pixel white and
    // gives no pick.
    view().SetBackgroundColor(ColorRGB(1, 1, 1));
    const QImage image = shown->Grab();
    for (const auto& [x, y] : {std::pair{kWidth / 2, kHeight / 2}, std::pair{5, 5}, std::pair{kWidth - 5, 20}}) {
        const Rgb p = PixelAt(image, x, y);
        EXPECT_EQ(p.r + p.g + p.b, 3 * 255) << x << "," << y;
    }
    uint32_t buffer[64];
    EXPECT_EQ(view().Pick(0, 0, kWidth, kHeight, buffer, 64, false, nullptr), 0);

    // When its camera goes, the lens leaves the view.
    const long count = view().GetDrawables().GetCount();
    const Observable* listed = lens;
    camera.reset();
    EXPECT_EQ(view().GetDrawables().GetCount(), count - 1);
    EXPECT_EQ(view().GetDrawables().IndexOf(listed), 0);
}

}  // namespace

}  // namespace
}  // namespace lens_test_cpp
