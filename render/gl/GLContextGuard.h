#pragma once
// Every piece of code that issues GL calls first makes its owner's GL context
// current and afterwards puts back whatever was current before, so several
// views and off-screen contexts can share the user-interface thread.
//
// A context is named by two opaque handles: the surface it draws into and the
// context itself. What they point at is the business of the installed
// binding: the Qt binding switches to a view widget (which binds the widget's
// framebuffer object) or to an off-screen surface; tests install a counting
// fake. With no binding installed nothing is ever current and no switch
// happens.

namespace gl {

using SurfaceHandle = void*;
using ContextHandle = void*;

// Switches the calling thread's current GL context.
class ContextBinding {
public:
    virtual ~ContextBinding() = default;
    // The pair current on the calling thread ((null, null) when none is).
    virtual void GetCurrent(SurfaceHandle& surface, ContextHandle& context) const = 0;
    // Makes the pair current; (null, null) releases the current context.
    virtual bool MakeCurrent(SurfaceHandle surface, ContextHandle context) = 0;
};

// Installs the binding (not owned; null removes it) and returns the previous
// one.
ContextBinding* SetContextBinding(ContextBinding* binding);
ContextBinding* GetContextBinding();

// Installs a binding for one scope.
class ScopedContextBinding {
public:
    explicit ScopedContextBinding(ContextBinding& binding) : previous_(SetContextBinding(&binding)) {}
    ~ScopedContextBinding() { SetContextBinding(previous_); }
    ScopedContextBinding(const ScopedContextBinding&) = delete;
    ScopedContextBinding& operator=(const ScopedContextBinding&) = delete;

private:
    ContextBinding* previous_;
};

}  // namespace gl

// Anything that owns a GL context names it through these two handles.
class GLContextProvider {
public:
    virtual ~GLContextProvider() = default;
    virtual gl::SurfaceHandle GetDC() const = 0;
    virtual gl::ContextHandle GetGLRC() const = 0;
};

// A provider that simply holds one pair.
class GLContextHolder : public GLContextProvider {
public:
    GLContextHolder() = default;
    GLContextHolder(gl::SurfaceHandle surface, gl::ContextHandle context) : surface_(surface), context_(context) {}

    gl::SurfaceHandle GetDC() const override { return surface_; }
    gl::ContextHandle GetGLRC() const override { return context_; }
    void Set(gl::SurfaceHandle surface, gl::ContextHandle context) {
        surface_ = surface;
        context_ = context;
    }

private:
    gl::SurfaceHandle surface_ = nullptr;
    gl::ContextHandle context_ = nullptr;
};

// Makes the provider's pair current unless exactly that pair already is (a
// change of either handle switches). True when the pair is current
// afterwards as far as the binding can tell.
bool MakeContextCurrent(const GLContextProvider& provider);

// For one block: the provider's context is current, and the pair that was
// current before comes back when the block ends, also on unwinding. Guards
// nest.
class GLContextGuard {
public:
    explicit GLContextGuard(const GLContextProvider& provider);
    ~GLContextGuard() { Restore(); }
    GLContextGuard(const GLContextGuard&) = delete;
    GLContextGuard& operator=(const GLContextGuard&) = delete;

    // Puts the recorded pair back (a recorded pair of two nulls releases the
    // context). Safe to call more than once.
    void Restore();

private:
    GLContextHolder previous_;
};
