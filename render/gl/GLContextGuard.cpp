/*
 * Keeps the one installed binding and switches contexts through it. A guard stores the current
 * pair in its own holder before switching, and Restore sends that holder through the same
 * MakeContextCurrent, so putting back also costs no switch when nothing moved.
 */
#include "render/gl/GLContextGuard.h"

namespace gl {
namespace {
ContextBinding*& CurrentBinding() {
    static ContextBinding* binding = nullptr;
    return binding;
}
}  // namespace

ContextBinding* SetContextBinding(ContextBinding* binding) {
    ContextBinding* previous = CurrentBinding();
    CurrentBinding() = binding;
    return previous;
}

ContextBinding* GetContextBinding() { return CurrentBinding(); }

}  // namespace gl

bool MakeContextCurrent(const GLContextProvider& provider) {
    gl::ContextBinding* binding = gl::GetContextBinding();
    const gl::SurfaceHandle surface = provider.GetDC();
    const gl::ContextHandle context = provider.GetGLRC();
    // With no binding nothing is current, so only a request for the null pair counts as met.
    if (!binding) return surface == nullptr && context == nullptr;
    gl::SurfaceHandle currentSurface = nullptr;
    gl::ContextHandle currentContext = nullptr;
    binding->GetCurrent(currentSurface, currentContext);
    // Every small view operation takes a guard; the common case of the right
    // context already being current must not switch.
    if (surface == currentSurface && context == currentContext) return true;
    return binding->MakeCurrent(surface, context);
}

GLContextGuard::GLContextGuard(const GLContextProvider& provider) {
    // Without a binding the recorded pair stays two nulls.
    if (gl::ContextBinding* binding = gl::GetContextBinding()) {
        gl::SurfaceHandle surface = nullptr;
        gl::ContextHandle context = nullptr;
        binding->GetCurrent(surface, context);
        previous_.Set(surface, context);
    }
    MakeContextCurrent(provider);
}

void GLContextGuard::Restore() { MakeContextCurrent(previous_); }
