#include "render/drawables/TGLContext.h"

#include <memory>

#include "core/ClassRegistry.h"
#include "core/CoreClasses.h"
#include "model/TMassBody.h"
#include "render/drawables/DrawableChoice.h"
#include "render/drawables/TGLDrawable.h"

namespace {
const FourCC kRedraw("GLGL");
}  // namespace

TGLContext::TGLContext(gl::SurfaceHandle surface, gl::ContextHandle context)
    : TGroup(true, false), glContext_(surface, context), drawables_(this) {}

TGLContext::~TGLContext() {
    GLContextGuard guard(glContext_);
    drawables_.DestroyAll();
}

const ClassTagEntry& TGLContext::GetClassEntry() const {
    static const ClassTagEntry& entry = (RegisterCoreClasses(), ClassEntryFor(FourCC("Grup")));
    return entry;
}

void TGLContext::Add(TGLDrawable* made) {
    std::unique_ptr<TGLDrawable> drawable(made);
    if (!drawable) return;
    drawables_.Append(drawable.get());
    drawable.release();
    changed_ = true;
}

void TGLContext::OnObjectAdded(TWorldObject* object) {
    switch (ClassifyForDrawables(object)) {
        case DrawableKind::kBody:
            // The body's shape first; its centre-of-mass marker, resize
            // handles, segment display and vector arrows follow it.
            Add(MakeShapeDrawable(&glContext_, dynamic_cast<TMassBody*>(object)));
            break;
        case DrawableKind::kCoord:
        case DrawableKind::kForce:
        case DrawableKind::kTorque:
        case DrawableKind::kConstraint:
            // Coord, force, torque and constraint drawables are not drawn
            // here yet.
            break;
        case DrawableKind::kNone:
            TGroup::OnObjectAdded(object);
            break;
    }
}

void TGLContext::RestoreFrame(long frame) {
    TGroup::RestoreFrame(frame);
    changed_ = true;
}

void TGLContext::Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) {
    if (tag == kRedraw) changed_ = true;
    TGroup::Notify(tag, notice, sender);
}

void TGLContext::OnDrawableChanged(TGLDrawable* /*drawable*/) { changed_ = true; }

void TGLContext::OnDrawableRemoving(TGLDrawable* /*drawable*/) { changed_ = true; }

void TGLContext::Render(const RenderRequest& request) {
    GLContextGuard guard(glContext_);
    if (!MakeContextCurrent(glContext_)) return;
    // Cleared first: a drawable that changes while it is drawn asks again.
    changed_ = false;
    DrawableIterator it(&drawables_);
    while (it.Next())
        if (TGLDrawable* drawable = *it.Current()) drawable->Draw(request);
}
