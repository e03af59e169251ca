/*
 * Translates between opaque handle pairs and Qt's current context, using a map from context to
 * surface that owns neither. Surfaces must register to be found from their context and unregister
 * before they die.
 */
#include "render/qt/QtGLBinding.h"

void QtGLBinding::GetCurrent(gl::SurfaceHandle& surface, gl::ContextHandle& context) const {
    QOpenGLContext* current = QOpenGLContext::currentContext();
    context = current;
    // An unregistered current context is reported with a null surface; MakeCurrent accepts that
    // pair and looks for a surface itself.
    surface = nullptr;
    if (!current) return;
    auto found = surfaces_.find(current);
    if (found != surfaces_.end()) surface = found->second->AsSurfaceHandle();
}

bool QtGLBinding::MakeCurrent(gl::SurfaceHandle surface, gl::ContextHandle context) {
    if (!context) {
        if (QOpenGLContext* current = QOpenGLContext::currentContext()) current->doneCurrent();
        return true;
    }
    auto* target = static_cast<QOpenGLContext*>(context);
    // The surface switches to its own context; the context argument is not consulted further.
    if (surface) return static_cast<QtGLSurface*>(surface)->MakeSurfaceCurrent();
    // A context that is none of ours (the toolkit's own): back onto the
    // surface it last drew to.
    for (const auto& entry : surfaces_)
        if (entry.first == target) return entry.second->MakeSurfaceCurrent();
    return target->surface() && target->makeCurrent(target->surface());
}

void QtGLBinding::Register(QtGLSurface* surface, QOpenGLContext* context) {
    // Dropping old entries first keeps one context per surface; a null context just unregisters.
    Unregister(surface);
    if (context) surfaces_[context] = surface;
}

void QtGLBinding::Unregister(QtGLSurface* surface) {
    for (auto it = surfaces_.begin(); it != surfaces_.end();) {
        // The map is keyed by context, so finding a surface takes a full scan.
        if (it->second == surface)
            it = surfaces_.erase(it);
        else
            ++it;
    }
}

QtGLBinding& QtGLBinding::Instance() {
    static QtGLBinding binding;
    if (!gl::GetContextBinding()) gl::SetContextBinding(&binding);
    return binding;
}
