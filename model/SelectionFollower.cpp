/*
 * Attaches one observer to a world's selection list and to the manager that owns it, and detaches
 * it again. The observer itself is not stored, so Stop and Forget must be given the same one as
 * Follow.
 */
#include "model/SelectionFollower.h"

#include "core/ObservableList.h"
#include "model/DocumentServices.h"

bool SelectionFollower::Follow(TWorld* world, Observable* observer) {
    Stop(observer);
    SelectionManagerServices* manager = GetSelectionManager(world);
    if (!manager) return false;
    list_ = &manager->GetSelection();
    list_->AddObserver(observer, true);
    // A manager that is not an Observable leaves owner_ null; the list is then followed alone and
    // Follow still succeeds.
    owner_ = dynamic_cast<Observable*>(manager);
    if (owner_) owner_->AddObserver(observer, false);
    return true;
}

void SelectionFollower::Stop(Observable* observer) {
    if (list_) list_->RemoveObserver(observer, true);
    if (owner_) owner_->RemoveObserver(observer, false);
    list_ = nullptr;
    owner_ = nullptr;
}

bool SelectionFollower::IsList(const Observable* sender) const {
    return list_ && sender == static_cast<const Observable*>(list_);
}

bool SelectionFollower::Forget(const Observable* dying, Observable* observer) {
    if (!dying) return false;
    if (IsList(dying)) {
        // A dying list is not told of its observers' leaving.
        list_ = nullptr;
    } else if (dying != owner_) {
        return false;
    }
    Stop(observer);
    return true;
}
