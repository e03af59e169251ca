#pragma once
// A GL context that draws into a framebuffer object of its own, with no
// window: for pictures made away from the screen (video frames, automation
// clients' contexts). Needs a display connection like any Qt GL context.

#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>

#include <memory>

#include "render/gl/GLContextGuard.h"
#include "render/qt/QtGLBinding.h"

class OffscreenGLContext : public GLContextProvider, public QtGLSurface {
public:
    // A framebuffer of the given size in the views' surface format.
    OffscreenGLContext(int width, int height);
    ~OffscreenGLContext() override;
    OffscreenGLContext(const OffscreenGLContext&) = delete;
    OffscreenGLContext& operator=(const OffscreenGLContext&) = delete;

    // False when no context or framebuffer could be made.
    bool IsValid() const { return framebuffer_ != nullptr; }
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    // A new framebuffer of another size; false when it could not be made.
    bool Resize(int width, int height);
    // What was drawn, top row first.
    QImage ToImage();

    gl::SurfaceHandle GetDC() const override;
    gl::ContextHandle GetGLRC() const override;
    bool MakeSurfaceCurrent() override;
    QOpenGLContext* SurfaceContext() const override { return context_.get(); }

private:
    bool MakeFramebuffer();

    int width_;
    int height_;
    std::unique_ptr<QOffscreenSurface> surface_;
    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<QOpenGLFramebufferObject> framebuffer_;
};
