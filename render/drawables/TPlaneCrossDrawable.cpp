/*
 * Marks the origin of an edit plane with two crossed lines sized by the grid spacing. The
 * constructor observes the space manager and the run history of the plane object's world, and
 * Notify turns their notices into redraws or a change of shown_. The inherited Draw places the
 * cross in the plane's frame before it calls DrawGeometry.
 */
#include "render/drawables/TPlaneCrossDrawable.h"

#include <GL/gl.h>

#include "core/Tags.h"
#include "model/InteractionServices.h"
#include "model/RunServices.h"
#include "model/T3DObject.h"
#include "model/TWorld.h"

namespace {
}  // namespace

TPlaneCrossDrawable::TPlaneCrossDrawable(const GLContextProvider* context, T3DObject* planeObject)
    : TObjectDrawable(context, planeObject) {
    TWorld* world = planeObject ? dynamic_cast<TWorld*>(planeObject->GetWorld()) : nullptr;
    if (!world) return;
    if (TWorldObject* manager = world->FindObjectByTag(tags::kSpaceManager)) {
        spaceMgr_ = manager;
        space_ = dynamic_cast<SpaceManagerServices*>(manager);
        manager->AddObserver(this, true);
    }
    if (TWorldObject* history = world->FindObjectByTag(RunHistoryServices::kHistoryTag)) {
        history_ = history;
        history->AddObserver(this, true);
    }
}

TPlaneCrossDrawable::~TPlaneCrossDrawable() {
    if (spaceMgr_) spaceMgr_->RemoveObserver(this, true);
    if (history_) history_->RemoveObserver(this, true);
}

void TPlaneCrossDrawable::OnObjectDeleted(Observable* object, bool flag) {
    // Cleared before the base call, so the destructor does not call RemoveObserver on a manager
    // that is going away.
    if (spaceMgr_ && object == static_cast<Observable*>(spaceMgr_)) {
        spaceMgr_ = nullptr;
        space_ = nullptr;
    }
    if (history_ && object == static_cast<Observable*>(history_)) history_ = nullptr;
    TObjectDrawable::OnObjectDeleted(object, flag);
}

void TPlaneCrossDrawable::Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) {
    if (history_ && sender == static_cast<Observable*>(history_) &&
        (tag == tags::kRunStarted || tag == tags::kRunStopped)) {
        shown_ = tag == tags::kRunStopped;
        AnnounceChange();
    } else if (spaceMgr_ && sender == static_cast<Observable*>(spaceMgr_) && tag == SpaceManagerServices::kGridNotice) {
        // There is no stored geometry to mark stale: DrawGeometry asks for the spacing at each
        // draw.
        AnnounceChange();
    }
    TObjectDrawable::Notify(tag, notice, sender);
}

void TPlaneCrossDrawable::DrawGeometry(const RenderRequest& request) {
    // Without a space manager there is no default spacing here, so no cross is drawn.
    if (!shown_ || request.IsPicking() || !space_) return;
    const bool lit = glIsEnabled(GL_LIGHTING) == GL_TRUE;
    if (lit) glDisable(GL_LIGHTING);
    // This replaces the body's colour that Draw has already applied; with lighting off it is what
    // the lines show.
    glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
    // A spacing of 0.5 gives two lines, each running from -0.5 to 0.5.
    const double L = space_->GetGridSpacing();
    glBegin(GL_LINES);
    glVertex3d(-L, 0.0, 0.0);
    glVertex3d(L, 0.0, 0.0);
    glVertex3d(0.0, -L, 0.0);
    glVertex3d(0.0, L, 0.0);
    glEnd();
    if (lit) glEnable(GL_LIGHTING);
}
