/*
 * Draws axes for selected objects and works out how long they must be. Notices clear the sized_
 * flag, and the next Draw of a selected object calls ComputeAxisLength before the inherited
 * drawing. TCoordAxesDrawable replaces the bounding box rule with one based on the world's symbol
 * size and also listens to the space manager.
 */
#include "render/drawables/TSelectionAxesDrawables.h"

#include <cmath>

#include "core/TBoundingBox.h"
#include "core/Tags.h"
#include "model/InteractionServices.h"
#include "model/T3DObject.h"
#include "model/TCoord.h"
#include "model/TWorld.h"

namespace {

double Distance(const double p[3]) { return std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]); }
}  // namespace

TBodyAxesDrawable::TBodyAxesDrawable(DrawableHost* view, T3DObject* object) : TAxesDrawable(view, object) {
    SetFrameObject(object);
}

void TBodyAxesDrawable::Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) {
    T3DObject* object = GetFrameObject();
    if (object && sender == static_cast<Observable*>(object) &&
        (tag == tags::kShapeChanged || tag == SizeChangeNotice::kTag)) {
        // The flag is cleared even when the object is not selected, so a later selection does not
        // show an old length. The redraw is asked for only if the axes can be seen.
        sized_ = false;
        if (object->IsSelected()) AnnounceChange();
    }
    TAxesDrawable::Notify(tag, notice, sender);
}

void TBodyAxesDrawable::Draw(const RenderRequest& request) {
    T3DObject* object = GetFrameObject();
    if (!object || !object->IsSelected() || !object->ShowsSelectionAxes()) return;
    if (!sized_) {
        ComputeAxisLength();
        sized_ = true;
    }
    TAxesDrawable::Draw(request);
}

void TBodyAxesDrawable::ComputeAxisLength() {
    T3DObject* object = GetFrameObject();
    if (!object) return;
    TBoundingBox box;
    object->GetBoundingBox(box);
    // Corners at (-1, -2, -2) and (1, 2, 2) are both 3 from the origin, so the axes are 0.2 * 6 =
    // 1.2 long.
    const double length = 0.2 * (Distance(box.Min()) + Distance(box.Max()));
    // An empty box (no shape) gives no axes rather than endless ones.
    SetAxisLength(std::isfinite(length) ? length : 0.0);
}

TCoordAxesDrawable::TCoordAxesDrawable(DrawableHost* view, TCoord* coord) : TBodyAxesDrawable(view, coord) {
    TWorld* world = coord ? dynamic_cast<TWorld*>(coord->GetWorld()) : nullptr;
    if (TWorldObject* manager = world ? world->FindObjectByTag(tags::kSpaceManager) : nullptr) {
        spaceMgr_ = manager;
        manager->AddMember(this);
    }
    // This gives a length from the start but leaves sized_ false, so the first draw works it out
    // once more.
    ComputeAxisLength();
}

TCoordAxesDrawable::~TCoordAxesDrawable() {
    if (spaceMgr_) spaceMgr_->RemoveMember(this);
}

void TCoordAxesDrawable::OnObjectDeleted(Observable* object, bool flag) {
    // Cleared before the base call, so the destructor does not call RemoveMember on a manager that
    // is going away.
    if (spaceMgr_ && object == static_cast<Observable*>(spaceMgr_)) spaceMgr_ = nullptr;
    TBodyAxesDrawable::OnObjectDeleted(object, flag);
}

void TCoordAxesDrawable::Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) {
    if (spaceMgr_ && sender == static_cast<Observable*>(spaceMgr_) && tag == SpaceManagerServices::kGridNotice) {
        // The symbol size may have changed with the grid.
        Unsize();
        if (T3DObject* coord = GetFrameObject(); coord && coord->IsSelected()) AnnounceChange();
    }
    TBodyAxesDrawable::Notify(tag, notice, sender);
}

// The doubling affects the letters alone; their distance along the axes is passed on unchanged.
void TCoordAxesDrawable::DrawLabels(double length, double size) { TAxesDrawable::DrawLabels(length, 2.0 * size); }

void TCoordAxesDrawable::ComputeAxisLength() {
    if (T3DObject* coord = GetFrameObject()) SetAxisLength(0.5 * GetWorldSymbolSize(coord));
}
