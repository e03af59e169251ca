/*
 * Keeps the list and its elements' holder counts in step: InsertAt adds one use to a non-null
 * element, RemoveAt takes one back. The destructor and the handling of a deleted element both go
 * through RemoveAt, so an announcing list reports those departures too. A notice is relayed only
 * when its sender proves to be held here.
 */
#include "core/ObservableList.h"

ObservableList::ObservableList(bool announce) : TPlacedArray<TWorldObject, Observable>(6), announce_(announce) {}

ObservableList::~ObservableList() {
    while (GetCount() > 0) RemoveAt(GetCount());
}

void ObservableList::InsertAt(TWorldObject* const& element, long index) {
    TWorldObject* const object = element;  // the reference may point into the storage
    TPlacedArray::InsertAt(object, index);
    if (object) object->AddHolder(this, announce_);
    if (announce_) NotifyObservers(TListNotice(this, kAddNotice, object));
}

void ObservableList::RemoveAt(long index) {
    TWorldObject* const object = (*this)[index];
    TPlacedArray::RemoveAt(index);
    // An element being destroyed has already taken this list off its observers; the call then
    // finds no entry and does nothing.
    if (object) object->RemoveHolder(this, announce_);
    if (announce_) NotifyObservers(TListNotice(this, kRemoveNotice, object));
}

void ObservableList::OnObjectDeleted(Observable* object, bool flag) {
    // An element held more than once leaves at every place.
    while (long index = FindObservable(object)) RemoveAt(index);
    // Comes last: with `flag` set the base may delete this list.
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
