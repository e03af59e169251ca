#pragma once
// GL context switching on Qt. A surface handle is a QtGLSurface (a view
// widget or an off-screen surface), a context handle its QOpenGLContext.
// Switching to a surface goes through the surface itself, so a view widget
// binds its framebuffer object as it becomes current.

#include <QOpenGLContext>

#include <unordered_map>

#include "render/gl/GLContextGuard.h"

// Something that draws with its own context.
class QtGLSurface {
public:
    virtual ~QtGLSurface() = default;
    // Makes the surface's context current with its framebuffer bound.
    virtual bool MakeSurfaceCurrent() = 0;
    virtual QOpenGLContext* SurfaceContext() const = 0;

    gl::SurfaceHandle AsSurfaceHandle() { return static_cast<void*>(this); }
};

class QtGLBinding : public gl::ContextBinding {
public:
    void GetCurrent(gl::SurfaceHandle& surface, gl::ContextHandle& context) const override;
    bool MakeCurrent(gl::SurfaceHandle surface, gl::ContextHandle context) override;

    // Surfaces say which context is theirs, so the current pair can be told
    // from the current context alone.
    void Register(QtGLSurface* surface, QOpenGLContext* context);
    void Unregister(QtGLSurface* surface);

    // The program's binding, installed as the current one unless another is
    // installed (tests install fakes).
    static QtGLBinding& Instance();

private:
    std::unordered_map<QOpenGLContext*, QtGLSurface*> surfaces_;
};
