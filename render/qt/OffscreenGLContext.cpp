/*
 * Builds an off-screen surface, a context and a framebuffer object in that order, each step
 * needing the one before. A failed context is dropped, so a null context_ makes the later methods
 * return early or hand out null handles. Switching here through MakeSurfaceCurrent rebinds the
 * framebuffer, so drawing lands in it.
 */
#include "render/qt/OffscreenGLContext.h"

#include "render/qt/ViewSurfaceFormat.h"

OffscreenGLContext::OffscreenGLContext(int width, int height) : width_(width), height_(height) {
    ViewPixelFormat format;
    ChooseViewPixelFormat(0, format);
    const QSurfaceFormat surfaceFormat = ToSurfaceFormat(format);
    surface_ = std::make_unique<QOffscreenSurface>();
    surface_->setFormat(surfaceFormat);
    surface_->create();
    context_ = std::make_unique<QOpenGLContext>();
    context_->setFormat(surfaceFormat);
    if (!surface_->isValid() || !context_->create()) {
        context_.reset();
        return;
    }
    // Registered before the framebuffer is made, so the binding can already name this surface when
    // the context becomes current.
    QtGLBinding::Instance().Register(this, context_.get());
    MakeFramebuffer();
}

OffscreenGLContext::~OffscreenGLContext() {
    if (context_) {
        GLContextGuard guard(*this);
        // Deleting GL objects needs their context current, hence the guard around this reset.
        framebuffer_.reset();
    }
    // Nothing may stay current on a context that is about to go.
    if (context_ && QOpenGLContext::currentContext() == context_.get()) context_->doneCurrent();
    // The binding keeps raw pointers, so the entry must go before the members are destroyed.
    QtGLBinding::Instance().Unregister(this);
}

bool OffscreenGLContext::MakeFramebuffer() {
    if (!context_ || width_ < 1 || height_ < 1) return false;
    GLContextGuard guard(*this);
    if (QOpenGLContext::currentContext() != context_.get() && !context_->makeCurrent(surface_.get())) return false;
    framebuffer_.reset();
    auto made = std::make_unique<QOpenGLFramebufferObject>(width_, height_,
                                                           QOpenGLFramebufferObject::CombinedDepthStencil);
    if (!made->isValid()) return false;
    // A bind done by MakeSurfaceCurrent came before this framebuffer existed.
    made->bind();
    framebuffer_ = std::move(made);
    return true;
}

bool OffscreenGLContext::Resize(int width, int height) {
    width_ = width;
    height_ = height;
    return MakeFramebuffer();
}

QImage OffscreenGLContext::ToImage() {
    if (!framebuffer_) return QImage();
    GLContextGuard guard(*this);
    return framebuffer_->toImage();
}

gl::SurfaceHandle OffscreenGLContext::GetDC() const {
    // The cast goes through QtGLSurface because the binding casts the void pointer back to that
    // type, and with two bases its address may differ from this.
    return context_ ? static_cast<void*>(static_cast<QtGLSurface*>(const_cast<OffscreenGLContext*>(this)))
                    : nullptr;
}

gl::ContextHandle OffscreenGLContext::GetGLRC() const { return context_.get(); }

bool OffscreenGLContext::MakeSurfaceCurrent() {
    if (!context_ || !context_->makeCurrent(surface_.get())) return false;
    if (framebuffer_) framebuffer_->bind();
    return true;
}
