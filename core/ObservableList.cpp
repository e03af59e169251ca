#include "core/ObservableList.h"

ObservableList::ObservableList(bool announce) : TIndexedArray<TWorldObject*>(6), announce_(announce) {}

ObservableList::~ObservableList() {
    while (GetCount() > 0) RemoveAt(GetCount());
}

void ObservableList::InsertAt(TWorldObject* const& element, long index) {
    TWorldObject* const object = element;  // the reference may point into the storage
    TIndexedArray<TWorldObject*>::InsertAt(object, index);
    if (object) {
        ++members_.Insert(static_cast<const Observable*>(object), Membership{object, 0})->count;
        object->AddHolder(this, announce_);
    }
    if (announce_) NotifyObservers(TListNotice(this, kAddNotice, object));
}

void ObservableList::RemoveAt(long index) {
    TWorldObject* const object = (*this)[index];
    TIndexedArray<TWorldObject*>::RemoveAt(index);
    if (object) {
        const Observable* key = object;
        Membership* member = members_.Find(key);
        if (member && --member->count <= 0) members_.Erase(key);
        object->RemoveHolder(this, announce_);
    }
    if (announce_) NotifyObservers(TListNotice(this, kRemoveNotice, object));
}

long ObservableList::FindObservable(const Observable* object) const {
    if (!members_.Contains(object)) return 0;
    for (long i = 1; i <= GetCount(); ++i) {
        TWorldObject* element = (*this)[i];
        if (element && static_cast<const Observable*>(element) == object) return i;
    }
    return 0;
}

TWorldObject* ObservableList::FindElement(const Observable* object) const {
    const Membership* member = members_.Find(object);
    return member ? member->element : nullptr;
}

void ObservableList::OnObjectDeleted(Observable* object, bool flag) {
    // An element held more than once leaves at every place.
    while (long index = FindObservable(object)) RemoveAt(index);
    Observable::OnObjectDeleted(object, flag);
}

TWorldObject* ObservableList::FindSender(Observable* sender) const {
    if (!sender) return nullptr;
    switch (sender->IsHeldBy(this)) {
        case Held::Yes:
            return sender->AsWorldObject();
        case Held::No:
            return nullptr;
        case Held::Unknown:
            break;
    }
    return FindElement(sender);
}

void ObservableList::Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) {
    if (announce_ && GetObserverCount() > 0 && FindSender(sender)) RelayNotice(notice, sender);
    Observable::Notify(tag, notice, sender);
}
