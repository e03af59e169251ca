#include "core/Observable.h"

Observable::~Observable() = default;

void Observable::OnObjectDeleted(Observable* /*object*/, bool flag) {
    if (!flag || beingDestroyed_) return;
    if (autoDelete_)
        Destroy();
    else
        pending_ = true;
}

void Observable::Notify(const FourCC& /*tag*/, const ChangeNotice& /*notice*/, Observable* /*sender*/) {}

long Observable::IndexOf(const Observable* observer) const {
    if (ObserverPlaces* places = Places()) {
        ObserverPlace* place = places->table.Find(observer);
        if (!place) return 0;
        if (place->index >= 1 && place->index <= observers_.GetCount() && observers_[place->index].observer == observer)
            return place->index;
        // Entries before it have left since: found by its number.
        long lo = 1, hi = observers_.GetCount();
        while (lo <= hi) {
            const long mid = lo + (hi - lo) / 2;
            const Observable* probe = observers_[mid].observer;
            if (probe == observer) {
                place->index = mid;
                return mid;
            }
            const ObserverPlace* other = places->table.Find(probe);
            if (!other) break;
            if (other->order < place->order)
                lo = mid + 1;
            else
                hi = mid - 1;
        }
        // Not there: an entry whose array could not grow, never added.
        return 0;
    }
    // From the end: observers mostly leave last first (a world's objects as
    // it is emptied), and an observer that is there is found at once then.
    for (long i = observers_.GetCount(); i >= 1; --i)
        if (observers_[i].observer == observer) return i;
    return 0;
}

const ObserverEntry* Observable::FindObserver(const Observable* observer) const {
    long i = IndexOf(observer);
    return i ? observers_.ElementAt(i) : nullptr;
}

Observable::Held Observable::IsHeldBy(const Observable* list) const {
    if (const ObserverPlaces* places = Places()) {
        const ObserverPlace* place = places->table.Find(list);
        if (!place) return Held::No;
        if (place->index >= 1 && place->index <= observers_.GetCount() && observers_[place->index].observer == list)
            return observers_[place->index].holdCount > 0 ? Held::Yes : Held::No;
        return Held::Unknown;
    }
    for (long i = 1; i <= observers_.GetCount(); ++i) {
        const ObserverEntry& entry = observers_[i];
        if (entry.observer == list) return entry.holdCount > 0 ? Held::Yes : Held::No;
    }
    return Held::No;
}

void Observable::AddObserver(Observable* observer, bool wantsNotify) { AddUse(observer, wantsNotify, false, false); }

void Observable::RemoveObserver(Observable* observer, bool wantsNotify) {
    RemoveUse(observer, wantsNotify, false, false);
}

void Observable::AddHolder(Observable* list, bool wantsNotify) { AddUse(list, wantsNotify, true, false); }

void Observable::RemoveHolder(Observable* list, bool wantsNotify) { RemoveUse(list, wantsNotify, true, false); }

void Observable::AddMember(Observable* member) { AddUse(member, true, false, true); }

void Observable::RemoveMember(Observable* member) { RemoveUse(member, true, false, true); }

void Observable::AddUse(Observable* observer, bool wantsNotify, bool holds, bool member) {
    if (long i = IndexOf(observer)) {
        ObserverEntry& entry = observers_[i];
        const bool heard = HearsChildren(entry);
        ++entry.useCount;
        if (wantsNotify) ++entry.notifyCount;
        if (holds) ++entry.holdCount;
        if (member) ++entry.memberCount;
        UpdateChildHearer(i, heard);
        return;
    }
    const ObserverEntry added{1, static_cast<uint16_t>(wantsNotify ? 1 : 0), static_cast<uint16_t>(holds ? 1 : 0),
                              static_cast<uint16_t>(member ? 1 : 0), observer};
    const long index = observers_.GetCount() + 1;
    // The tables first: when the array cannot grow, they only hold an
    // observer that is looked for and not found where they say.
    if (ObserverPlaces* places = Places()) {
        *places->table.Insert(observer, ObserverPlace{}) = ObserverPlace{index, places->nextOrder++};
    } else if (index >= kIndexedObservers) {
        auto made = std::make_unique<ObserverPlaces>();
        for (long i = 1; i < index; ++i) made->table.Insert(observers_[i].observer, ObserverPlace{i, i});
        made->table.Insert(observer, ObserverPlace{index, index});
        made->nextOrder = index + 1;
        Extras().places = std::move(made);
    }
    if (member && !ChildHearers()) {
        // The first member: from now on those that follow the children are
        // listed apart, in the order they were added.
        auto hearers = std::make_unique<TIndexedArray<Observable*>>(6);
        for (long i = 1; i < index; ++i)
            if (HearsChildren(observers_[i])) hearers->Add(observers_[i].observer);
        Extras().childHearers = std::move(hearers);
    }
    TIndexedArray<Observable*>* hearers = ChildHearers();
    if (hearers && HearsChildren(added)) hearers->Add(observer);
    try {
        observers_.Add(added);
    } catch (...) {
        if (hearers && HearsChildren(added)) hearers->RemoveAt(hearers->GetCount());
        throw;
    }
}

void Observable::RemoveUse(Observable* observer, bool wantsNotify, bool holds, bool member) {
    long i = IndexOf(observer);
    if (!i) return;
    ObserverEntry& entry = observers_[i];
    const bool heard = HearsChildren(entry);
    if (entry.useCount > 0) --entry.useCount;
    if (wantsNotify && entry.notifyCount > 0) --entry.notifyCount;
    if (holds && entry.holdCount > 0) --entry.holdCount;
    if (member && entry.memberCount > 0) --entry.memberCount;
    if (entry.useCount == 0)
        RemoveEntryAt(i, heard);
    else
        UpdateChildHearer(i, heard);
}

Observable::ObserverExtras& Observable::Extras() {
    if (!extras_) extras_ = std::make_unique<ObserverExtras>();
    return *extras_;
}

void Observable::TrimExtras() {
    if (extras_ && !extras_->places && !extras_->childHearers) extras_.reset();
}

void Observable::UpdateChildHearer(long index, bool heardBefore) {
    TIndexedArray<Observable*>* hearers = ChildHearers();
    if (!hearers) return;
    const ObserverEntry& entry = observers_[index];
    const bool hears = HearsChildren(entry);
    if (hears == heardBefore) return;
    if (!hears) {
        ForgetChildHearer(entry.observer);
        return;
    }
    // Into its place among the others, by the order of the entries.
    long place = 1;
    for (long i = 1; i < index; ++i)
        if (HearsChildren(observers_[i])) ++place;
    hearers->InsertAt(entry.observer, place);
}

void Observable::ForgetChildHearer(const Observable* observer) {
    TIndexedArray<Observable*>& hearers = *ChildHearers();
    for (long i = hearers.GetCount(); i >= 1; --i) {
        if (hearers[i] == observer) {
            hearers.RemoveAt(i);
            return;
        }
    }
}

void Observable::RemoveEntryAt(long index, bool heard) {
    const Observable* observer = observers_[index].observer;
    observers_.RemoveAt(index);
    if (ChildHearers() && heard) ForgetChildHearer(observer);
    ObserverPlaces* places = Places();
    if (!places) return;
    places->table.Erase(observer);
    // Few enough again to walk: the table's memory goes.
    if (observers_.GetCount() < kIndexedObservers / 2) {
        extras_->places.reset();
        TrimExtras();
    }
}

void Observable::NotifyObservers(const ChangeNotice& notice) { RelayNotice(notice, this); }

void Observable::NotifyChange(const FourCC& tag) { NotifyObservers(ChangeNotice(this, tag)); }

void Observable::NotifyChildObservers(const ChangeNotice& notice) {
    TIndexedArray<Observable*>* hearers = ChildHearers();
    if (!hearers) {
        RelayNotice(notice, this);
        return;
    }
    // As RelayNotice walks: an observer may leave (or stop following the
    // children) while being told; this object may go away meanwhile.
    TIndexedArrayIterator<Observable*> it(hearers);
    while (it.Next()) {
        Observable** hearer = it.Current();
        if (!hearer) break;
        if (*hearer != this) (*hearer)->Notify(notice.GetTag(), notice, this);
        if (!it.GetArray()) break;
    }
}

void Observable::RelayNotice(const ChangeNotice& notice, Observable* sender) {
    const long count = observers_.GetCount();
    if (count == 0) return;
    if (count == 1) {
        // Nothing is touched after the one call, and an observer added during
        // it would not be told anyway (it comes after the walk's end): no
        // iterator to link. A drawable's redraw request goes this way.
        const ObserverEntry& entry = observers_[1];
        if (entry.notifyCount >= 1 && entry.observer != sender) entry.observer->Notify(notice.GetTag(), notice, sender);
        return;
    }
    // A live iterator: observers may leave (or make others leave) while being
    // told. If this object goes away meanwhile (its list with it) the
    // iterator is cut loose and the walk ends.
    TIndexedArrayIterator<ObserverEntry> it(&observers_);
    while (it.Next()) {
        ObserverEntry* entry = it.Current();
        if (!entry) break;
        if (entry->notifyCount >= 1 && entry->observer != sender)
            entry->observer->Notify(notice.GetTag(), notice, sender);
        if (!it.GetArray()) break;
    }
}

void Observable::Destroy() {
    if (beingDestroyed_) return;
    if (!autoDelete_) {
        pending_ = true;
        return;
    }
    beingDestroyed_ = true;
    NotifyObjectDeleted();
    delete this;
}

void Observable::NotifyObjectDeleted() {
    const bool savedAutoDelete = autoDelete_;
    autoDelete_ = false;
    try {
        while (observers_.GetCount() > 0) {
            long last = observers_.GetCount();
            Observable* observer = observers_[last].observer;
            RemoveEntryAt(last, HearsChildren(observers_[last]));
            observer->OnObjectDeleted(this, false);
        }
    } catch (...) {
        autoDelete_ = savedAutoDelete;
        throw;
    }
    autoDelete_ = savedAutoDelete;
    if (savedAutoDelete && pending_ && !beingDestroyed_) {
        pending_ = false;
        Destroy();
    }
}
