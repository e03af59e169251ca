

/*
 * Turns world objects into drawables for one client GL context and draws them there on request.
 * OnObjectAdded sorts each object by kind and appends its drawables to the owned list, and Render
 * walks that list in order. Additions, removals, restored frames and redraw notices all set one
 * flag, which Render clears, so many changes between two renders cost one redraw.
 */
#include "core/ClassRegistry.h"
#include "core/CoreClasses.h"
#include "core/Tags.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TForce.h"
#include "model/TMassBody.h"
#include "render/camera/TVectorDisplay.h"
#include "render/drawables/DrawableChoice.h"
#include "render/drawables/TComMarkerDrawable.h"
#include "render/drawables/TConstraintDrawable.h"
#include "render/drawables/TGLContext.h"
#include "render/drawables/TGLDrawable.h"
#include "render/drawables/TGLMarkerDrawable.h"
#include "render/drawables/TSymbolDrawables.h"
#include "render/drawables/TVectorDrawable.h"
#include <memory>

namespace {
}  // namespace

TGLContext::TGLContext(gl::SurfaceHandle surface, gl::ContextHandle context)
    : TGroup(true, false), glContext_(surface, context), drawables_(this) {}

TGLContext::~TGLContext() {
    // Members are destroyed only after this body ends, when the guard is gone, so the list is
    // emptied here while the guard still covers any GL resources the drawables release.
    GLContextGuard guard(glContext_);
    drawables_.DestroyAll();
}

const ClassTagEntry& TGLContext::GetClassEntry() const {
    static const ClassTagEntry& entry = (RegisterCoreClasses(), ClassEntryFor(tags::kGrup));
    return entry;
}

void TGLContext::Add(TGLDrawable* made) {
    std::unique_ptr<TGLDrawable> drawable(made);
    if (!drawable) return;
    drawables_.Append(drawable.get());
    // Ownership passes to the list only once Append has returned; if it throws, the unique_ptr
    // still deletes the drawable.
    drawable.release();
    changed_ = true;
}

void TGLContext::OnObjectAdded(TWorldObject* object) {
    switch (ClassifyForDrawables(object)) {
        case DrawableKind::kBody:
            if (auto* body = dynamic_cast<TMassBody*>(object)) {
                // The order of these calls is the drawing order: the shape comes first, its
                // markers and vectors after it.
                Add(MakeShapeDrawable(&glContext_, body));
                Add(new TComMarkerDrawable(&glContext_, body));
                Add(new TGLMarkerDrawable(&glContext_, body));
                Add(new TSegmentDisplay(&glContext_, body));
                Add(new TBodyVectorDrawable(&glContext_, body));
            }
            break;
        case DrawableKind::kCoord:
            if (auto* coord = dynamic_cast<TCoord*>(object)) {
                Add(new TCoordSymbolDrawable(&glContext_, coord));
                Add(new TVectorDrawable(&glContext_, coord, FindVectorDisplay(coord)));
            }
            break;
        case DrawableKind::kForce:
            if (auto* force = dynamic_cast<TLoadConstraint*>(object)) Add(new TForceArrowDrawable(&glContext_, force));
            break;
        case DrawableKind::kTorque:
            if (auto* torque = dynamic_cast<TLoadConstraint*>(object))
                Add(new TTorqueSymbolDrawable(&glContext_, torque));
            break;
        case DrawableKind::kConstraint:
            if (auto* constraint = dynamic_cast<TConstraint*>(object))
                Add(new TConstraintDrawable(&glContext_, constraint));
            break;
        case DrawableKind::kNone:
            // Only objects that get no drawable here are passed to the group's own handling.
            TGroup::OnObjectAdded(object);
            break;
    }
}

void TGLContext::RestoreFrame(long frame) {
    TGroup::RestoreFrame(frame);
    changed_ = true;
}

void TGLContext::Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) {
    // The notice still goes on to the group afterwards; setting the flag does not consume it.
    if (tag == TGLDrawable::kRedrawNotice) changed_ = true;
    TGroup::Notify(tag, notice, sender);
}

void TGLContext::OnDrawableChanged(TGLDrawable* /*drawable*/) { changed_ = true; }

void TGLContext::OnDrawableRemoving(TGLDrawable* /*drawable*/) { changed_ = true; }

void TGLContext::Render(const RenderRequest& request) {
    GLContextGuard guard(glContext_);
    // Returning before the flag is cleared keeps the render due, so a client that asks again later
    // still learns that its picture is out of date.
    if (!MakeContextCurrent(glContext_)) return;
    // Cleared first: a drawable that changes while it is drawn asks again.
    changed_ = false;
    DrawableIterator it(&drawables_);
    while (it.Next())
        if (TGLDrawable* drawable = *it.Current()) drawable->Draw(request);
}
