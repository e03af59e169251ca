#include "render/qt/ViewSurfaceFormat.h"

#include <QByteArray>
#include <QtGlobal>

QSurfaceFormat ToSurfaceFormat(const ViewPixelFormat& format) {
    QSurfaceFormat surface;
    surface.setRenderableType(QSurfaceFormat::OpenGL);
    surface.setProfile(QSurfaceFormat::CompatibilityProfile);
    surface.setVersion(2, 1);
    surface.setRedBufferSize(format.redBits);
    surface.setGreenBufferSize(format.greenBits);
    surface.setBlueBufferSize(format.blueBits);
    surface.setAlphaBufferSize(format.alphaBits);
    surface.setDepthBufferSize(format.depthBits);
    surface.setStencilBufferSize(format.stencilBits);
    surface.setSamples(0);
    surface.setSwapBehavior(format.doubleBuffer ? QSurfaceFormat::DoubleBuffer : QSurfaceFormat::SingleBuffer);
    return surface;
}

void ApplyViewSurfaceFormat() {
    ViewPixelFormat format;
    ChooseViewPixelFormat(0, format);
    // Mesa chooses its renderer when the display is first opened for GL, so
    // the request has to be in the environment before any context exists.
    if (format.softwareRenderer && qEnvironmentVariableIsEmpty("LIBGL_ALWAYS_SOFTWARE"))
        qputenv("LIBGL_ALWAYS_SOFTWARE", QByteArray("1"));
    QSurfaceFormat::setDefaultFormat(ToSurfaceFormat(format));
}
