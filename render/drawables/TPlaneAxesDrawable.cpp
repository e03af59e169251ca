/*
 * Shows a set of axes at the edit plane, sized from the world and hidden during runs. The
 * constructor finds the space manager, the run history and the edit plane in the world; later
 * notices from the first two change the length or shown_ and ask for a redraw. Drawing itself is
 * left to TAxesDrawable.
 */
#include "render/drawables/TPlaneAxesDrawable.h"

#include "core/Tags.h"
#include "model/InteractionServices.h"
#include "model/RunServices.h"
#include "model/TEditPlaneMgr.h"
#include "model/TWorld.h"

namespace {
// The default world size of 11 gives axes 2.2 long.
constexpr double kLengthPerWorldSize = 0.2;
}  // namespace

TPlaneAxesDrawable::TPlaneAxesDrawable(DrawableHost* view, TWorld* world) : TAxesDrawable(view, world) {
    if (!world) {
        SetAxisLength(kLengthPerWorldSize * kDefaultWorldSize);
        return;
    }
    if (TWorldObject* manager = world->FindObjectByTag(tags::kSpaceManager)) {
        spaceManager_ = manager;
        space_ = dynamic_cast<SpaceManagerServices*>(manager);
        manager->AddObserver(this, true);
    }
    if (TWorldObject* history = world->FindObjectByTag(RunHistoryServices::kHistoryTag)) {
        history_ = history;
        history->AddObserver(this, true);
    }
    // This has to follow the space manager lookup, because LengthFromWorldSize reads space_ and
    // takes the default while that is null.
    SetAxisLength(LengthFromWorldSize());
    if (auto* planes = dynamic_cast<TEditPlaneMgr*>(world->FindObjectByTag(TEditPlaneMgr::kEditPlaneTag)))
        SetFrameObject(planes->GetPlaneObject());
}

TPlaneAxesDrawable::~TPlaneAxesDrawable() {
    if (spaceManager_) spaceManager_->RemoveObserver(this, true);
    if (history_) history_->RemoveObserver(this, true);
}

double TPlaneAxesDrawable::LengthFromWorldSize() const {
    return kLengthPerWorldSize * (space_ ? space_->GetWorldSize() : kDefaultWorldSize);
}

void TPlaneAxesDrawable::OnObjectDeleted(Observable* object, bool flag) {
    // Both pointers to the manager go together, before the base call, so neither the destructor
    // nor LengthFromWorldSize can reach it afterwards.
    if (spaceManager_ && object == static_cast<Observable*>(spaceManager_)) {
        spaceManager_ = nullptr;
        space_ = nullptr;
    }
    if (history_ && object == static_cast<Observable*>(history_)) history_ = nullptr;
    TAxesDrawable::OnObjectDeleted(object, flag);
}

void TPlaneAxesDrawable::Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) {
    if (spaceManager_ && sender == static_cast<Observable*>(spaceManager_) && tag == SpaceManagerServices::kGridNotice) {
        SetAxisLength(LengthFromWorldSize());
        AnnounceChange();
    } else if (history_ && sender == static_cast<Observable*>(history_) &&
               (tag == tags::kRunStarted || tag == tags::kRunStopped)) {
        // Only the two run tags get here, so anything but a stop is a start.
        shown_ = tag == tags::kRunStopped;
        AnnounceChange();
    }
    TAxesDrawable::Notify(tag, notice, sender);
}

void TPlaneAxesDrawable::Draw(const RenderRequest& request) {
    // The test covers selection passes too: hidden axes cannot be picked.
    if (shown_) TAxesDrawable::Draw(request);
}
