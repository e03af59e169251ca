// Context switching between view windows and off-screen contexts on Qt.

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <QOpenGLContext>

#include <filesystem>
#include <string>

#include <stdlib.h>

#include "core/UserMessages.h"
#include "platform/SettingsStore.h"
#include "support/gl_application.h"
#include "render/qt/OffscreenGLContext.h"
#include "support/test_gl_view.h"

namespace gl_context_qt_test_cpp {
namespace {

namespace {

// Checks which GL context is current while scoped guards nest, what the first shown view records
// about the renderer, and which surface format a view window requests. Each guard makes its
// context current and, on leaving scope, brings back the one before it, or none if none was
// current. The renderer state and the settings store are shared by the whole process, so the tests
// reset or withdraw them around their own use.
TEST(GLContextQtTest, GuardsSwitchBetweenAViewAndAnOffscreenContextAndBack) {
    ShownView shown(120, 90);
    shown.Grab();
    OffscreenGLContext offscreen(64, 32);
    ASSERT_TRUE(offscreen.IsValid());
    shown.Widget().doneCurrent();
    ASSERT_EQ(QOpenGLContext::currentContext(), nullptr);

    {
        GLContextGuard outer(shown.View());
        EXPECT_EQ(QOpenGLContext::currentContext(), shown.Widget().context());
        {
            GLContextGuard inner(offscreen);
            EXPECT_EQ(QOpenGLContext::currentContext(), offscreen.SurfaceContext());
            glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            glFinish();
        }
        EXPECT_EQ(QOpenGLContext::currentContext(), shown.Widget().context());
    }
    EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);

    const QImage image = offscreen.ToImage();
    ASSERT_EQ(image.size(), QSize(64, 32));
    const QRgb pixel = image.pixel(10, 10);
    EXPECT_EQ(qRed(pixel), 0);
    EXPECT_EQ(qGreen(pixel), 255);
    EXPECT_EQ(qBlue(pixel), 0);
}

TEST(GLContextQtTest, TheFirstViewDetectsTheRendererWithoutAMessage) {
    // Detection is process-wide, so a view shown by an earlier test could otherwise have done the
    // work already.
    ResetDisplayStateForTesting();
    RecordingMessageSink messages;
    // In place before the view exists, so a message raised while the view is created or first
    // painted is recorded too.
    ScopedUserMessageSink sink(messages);
    ShownView shown(120, 90);
    shown.Grab();
    ASSERT_TRUE(shown.Widget().IsViewReady());
    EXPECT_TRUE(IsRendererDetected());
    EXPECT_FALSE(GetRendererTexts().vendor.empty());
    EXPECT_FALSE(GetRendererTexts().renderer.empty());
    EXPECT_FALSE(GetRendererTexts().version.empty());
    EXPECT_TRUE(messages.messages.empty());
}

TEST(GLContextQtTest, ViewWindowsAskForACompatibilityContextInTheSettingsDepth) {
    EnsureGLApplication();
    std::string folder = (std::filesystem::temp_directory_path() / "pd3-render-XXXXXX").string();
    // mkdtemp replaces the X's inside the string itself, so from here on folder holds the real
    // directory name.
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    {
        ui::SettingsStore settings(folder + "/settings.json", {});
        settings.SetText("Environment", "ZBuffer", "16");
        SetViewSettingsStore(&settings);
        // What the window asks for, before it is shown and given what the
        // driver has.
        GLViewWidget widget(std::make_unique<TestGLView>());
        // The store is a local of this block and must be withdrawn before it dies. The widget has
        // settled its format on construction, so the checks below still see 16.
        SetViewSettingsStore(nullptr);
        const QSurfaceFormat asked = widget.format();
        EXPECT_EQ(asked.profile(), QSurfaceFormat::CompatibilityProfile);
        EXPECT_EQ(asked.redBufferSize(), 8);
        EXPECT_EQ(asked.greenBufferSize(), 8);
        EXPECT_EQ(asked.blueBufferSize(), 8);
        EXPECT_EQ(asked.alphaBufferSize(), 0);
        EXPECT_EQ(asked.depthBufferSize(), 16);
        EXPECT_EQ(asked.swapBehavior(), QSurfaceFormat::DoubleBuffer);
    }
    std::filesystem::remove_all(folder);

    // The context made for a view offers the fixed-function pipeline.
    ShownView shown(120, 90);
    shown.Grab();
    ASSERT_TRUE(shown.Widget().IsViewReady());
    // Not compared with CompatibilityProfile, because Qt reports NoProfile for contexts below
    // OpenGL 3.2, and those have the fixed-function pipeline as well.
    EXPECT_NE(shown.Widget().context()->format().profile(), QSurfaceFormat::CoreProfile);
}

}  // namespace

}  // namespace
}  // namespace gl_context_qt_test_cpp
