#include "core/ObservableList.h"

ObservableList::ObservableList(bool announce) : TIndexedArray<TWorldObject*>(6), announce_(announce) {}

ObservableList::~ObservableList() {
    while (GetCount() > 0) RemoveAt(GetCount());
}

void ObservableList::InsertAt(TWorldObject* const& element, long index) {
    TWorldObject* const object = element;  // the reference may point into the storage
    TIndexedArray<TWorldObject*>::InsertAt(object, index);
    if (object) {
        Membership& member = members_.try_emplace(object, Membership{object, 0}).first->second;
        ++member.count;
        object->AddObserver(this, announce_);
    }
    if (announce_) NotifyObservers(TListNotice(this, kAddNotice, object));
}

void ObservableList::RemoveAt(long index) {
    TWorldObject* const object = (*this)[index];
    TIndexedArray<TWorldObject*>::RemoveAt(index);
    if (object) {
        auto member = members_.find(object);
        if (member != members_.end() && --member->second.count <= 0) members_.erase(member);
        object->RemoveObserver(this, announce_);
    }
    if (announce_) NotifyObservers(TListNotice(this, kRemoveNotice, object));
}

long ObservableList::FindObservable(const Observable* object) const {
    if (!object || !members_.count(object)) return 0;
    for (long i = 1; i <= GetCount(); ++i) {
        TWorldObject* element = (*this)[i];
        if (element && static_cast<const Observable*>(element) == object) return i;
    }
    return 0;
}

TWorldObject* ObservableList::FindElement(const Observable* object) const {
    auto member = object ? members_.find(object) : members_.end();
    return member == members_.end() ? nullptr : member->second.element;
}

void ObservableList::OnObjectDeleted(Observable* object, bool flag) {
    // An element held more than once leaves at every place.
    while (long index = FindObservable(object)) RemoveAt(index);
    Observable::OnObjectDeleted(object, flag);
}

void ObservableList::Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) {
    if (announce_ && FindElement(sender)) RelayNotice(notice, sender);
    Observable::Notify(tag, notice, sender);
}
