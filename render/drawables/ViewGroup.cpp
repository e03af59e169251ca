

/*
 * Builds the drawables that show a world object. OnObjectAdded sorts the object with
 * ClassifyForDrawables, confirms the class with a cast and passes the drawables of that kind one
 * by one to the view's list; an object of no such kind goes to the base group instead. The
 * constructor and destructor keep the view's pointer to its group in step, and once the view is
 * detached nothing more is built or repainted.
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
#include "render/drawables/DrawableHost.h"
#include "render/drawables/TComMarkerDrawable.h"
#include "render/drawables/TConstraintDrawable.h"
#include "render/drawables/TGLDrawable.h"
#include "render/drawables/TGLMarkerDrawable.h"
#include "render/drawables/TSelectionAxesDrawables.h"
#include "render/drawables/TSymbolDrawables.h"
#include "render/drawables/TTrackDrawable.h"
#include "render/drawables/TVectorDrawable.h"
#include "render/drawables/ViewGroup.h"
#include <memory>

ViewGroup::ViewGroup(DrawableHost* view) : TGroup(true, false), view_(view) {
    if (view_) view_->SetViewGroup(this);
}

ViewGroup::~ViewGroup() {
    // The view may have been given another group since; the pointer is cleared only while it still
    // names this one.
    if (view_ && view_->GetViewGroup() == this) view_->SetViewGroup(nullptr);
}

const ClassTagEntry& ViewGroup::GetClassEntry() const {
    // The comma operator runs the registration before the lookup, and the static makes both happen
    // once, on the first call.
    static const ClassTagEntry& entry = (RegisterCoreClasses(), ClassEntryFor(tags::kGrup));
    return entry;
}

void ViewGroup::OnObjectAdded(TWorldObject* object) {
    if (!view_) return;
    auto add = [this](TGLDrawable* made) {
        // Holds the drawable while AddDrawable runs, so a throw there deletes it; after the call
        // the view owns it. A null from a maker adds nothing.
        std::unique_ptr<TGLDrawable> drawable(made);
        if (!drawable) return;
        view_->AddDrawable(drawable.get());
        drawable.release();
    };
    // The view is what "TrkX" comes from.
    Observable* eraseSource = dynamic_cast<Observable*>(view_);
    switch (ClassifyForDrawables(object)) {
        case DrawableKind::kBody:
            // An object whose class does not match its kind gets no drawables.
            if (auto* body = dynamic_cast<TMassBody*>(object)) {
                add(MakeShapeDrawable(view_, body));
                add(new TComMarkerDrawable(view_, body));
                add(new TBodyTrackDrawable(view_, body, eraseSource));
                add(new TGLMarkerDrawable(view_, body));
                add(new TBodyAxesDrawable(view_, body));
                add(new TSegmentDisplay(view_, body));
                add(new TBodyVectorDrawable(view_, body));
            }
            break;
        case DrawableKind::kCoord:
            if (auto* coord = dynamic_cast<TCoord*>(object)) {
                add(new TCoordSymbolDrawable(view_, coord));
                add(new TCoordAxesDrawable(view_, coord));
                add(new TCoordTrackDrawable(view_, coord, eraseSource));
                add(new TVectorDrawable(view_, coord, FindVectorDisplay(coord)));
            }
            break;
        case DrawableKind::kForce:
            if (auto* force = dynamic_cast<TLoadConstraint*>(object)) add(new TForceArrowDrawable(view_, force));
            break;
        case DrawableKind::kTorque:
            if (auto* torque = dynamic_cast<TLoadConstraint*>(object)) add(new TTorqueSymbolDrawable(view_, torque));
            break;
        case DrawableKind::kConstraint:
            if (auto* constraint = dynamic_cast<TConstraint*>(object)) add(new TConstraintDrawable(view_, constraint));
            break;
        case DrawableKind::kNone:
            TGroup::OnObjectAdded(object);
            break;
    }
}

void ViewGroup::RestoreFrame(long frame) {
    // The base class handles the frame before the view repaints.
    TGroup::RestoreFrame(frame);
    if (view_) view_->UpdateWindow();
}
