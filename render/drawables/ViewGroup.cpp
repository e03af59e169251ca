#include "render/drawables/ViewGroup.h"

#include <memory>

#include "core/ClassRegistry.h"
#include "core/CoreClasses.h"
#include "model/TMassBody.h"
#include "render/drawables/DrawableChoice.h"
#include "render/drawables/TGLDrawable.h"
#include "render/views/COpenGLView.h"

ViewGroup::ViewGroup(COpenGLView* view) : TGroup(true, false), view_(view) {
    if (view_) view_->SetViewGroup(this);
}

ViewGroup::~ViewGroup() {
    if (view_ && view_->GetViewGroup() == this) view_->SetViewGroup(nullptr);
}

const ClassTagEntry& ViewGroup::GetClassEntry() const {
    static const ClassTagEntry& entry = (RegisterCoreClasses(), ClassEntryFor(FourCC("Grup")));
    return entry;
}

void ViewGroup::OnObjectAdded(TWorldObject* object) {
    if (!view_) return;
    auto add = [this](TGLDrawable* made) {
        std::unique_ptr<TGLDrawable> drawable(made);
        if (!drawable) return;
        view_->AddDrawable(drawable.get());
        drawable.release();
    };
    switch (ClassifyForDrawables(object)) {
        case DrawableKind::kBody:
            // The body's shape first; its centre-of-mass marker, track,
            // resize handles, selection axes, segment display and vector
            // arrows follow it in the list.
            add(MakeShapeDrawable(view_, dynamic_cast<TMassBody*>(object)));
            break;
        case DrawableKind::kCoord:
        case DrawableKind::kForce:
        case DrawableKind::kTorque:
        case DrawableKind::kConstraint:
            // Coord symbols and tracks, force and torque symbols and
            // constraint drawables are not drawn by views yet.
            break;
        case DrawableKind::kNone:
            TGroup::OnObjectAdded(object);
            break;
    }
}

void ViewGroup::RestoreFrame(long frame) {
    TGroup::RestoreFrame(frame);
    if (view_) view_->UpdateWindow();
}
