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
    if (observerSet_ && !observerSet_->Contains(observer)) return 0;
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
    if (observerSet_) {
        if (!observerSet_->Contains(list)) return Held::No;
        return Held::Unknown;
    }
    for (long i = 1; i <= observers_.GetCount(); ++i) {
        const ObserverEntry& entry = observers_[i];
        if (entry.observer == list) return entry.holdCount > 0 ? Held::Yes : Held::No;
    }
    return Held::No;
}

void Observable::AddObserver(Observable* observer, bool wantsNotify) { AddUse(observer, wantsNotify, false); }

void Observable::RemoveObserver(Observable* observer, bool wantsNotify) { RemoveUse(observer, wantsNotify, false); }

void Observable::AddHolder(Observable* list, bool wantsNotify) { AddUse(list, wantsNotify, true); }

void Observable::RemoveHolder(Observable* list, bool wantsNotify) { RemoveUse(list, wantsNotify, true); }

void Observable::AddUse(Observable* observer, bool wantsNotify, bool holds) {
    if (long i = IndexOf(observer)) {
        ObserverEntry& entry = observers_[i];
        ++entry.useCount;
        if (wantsNotify) ++entry.notifyCount;
        if (holds) ++entry.holdCount;
        return;
    }
    // The set first: when the array cannot grow, the observer is in a set
    // that only speeds up the search, not in a list of observers told.
    if (observerSet_) {
        observerSet_->Insert(observer, 0);
    } else if (observers_.GetCount() + 1 >= kIndexedObservers) {
        auto set = std::make_unique<PointerIndex<Observable, char>>();
        for (long i = 1; i <= observers_.GetCount(); ++i) set->Insert(observers_[i].observer, 0);
        set->Insert(observer, 0);
        observerSet_ = std::move(set);
    }
    observers_.Add(ObserverEntry{1, static_cast<uint16_t>(wantsNotify ? 1 : 0), static_cast<uint16_t>(holds ? 1 : 0),
                                 0, observer});
}

void Observable::RemoveUse(Observable* observer, bool wantsNotify, bool holds) {
    long i = IndexOf(observer);
    if (!i) return;
    ObserverEntry& entry = observers_[i];
    if (entry.useCount > 0) --entry.useCount;
    if (wantsNotify && entry.notifyCount > 0) --entry.notifyCount;
    if (holds && entry.holdCount > 0) --entry.holdCount;
    if (entry.useCount == 0) RemoveEntryAt(i);
}

void Observable::RemoveEntryAt(long index) {
    const Observable* observer = observers_[index].observer;
    observers_.RemoveAt(index);
    if (!observerSet_) return;
    observerSet_->Erase(observer);
    // Few enough again to walk: the set's memory goes.
    if (observers_.GetCount() < kIndexedObservers / 2) observerSet_.reset();
}

void Observable::NotifyObservers(const ChangeNotice& notice) { RelayNotice(notice, this); }

void Observable::NotifyChange(const FourCC& tag) { NotifyObservers(ChangeNotice(this, tag)); }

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
            RemoveEntryAt(last);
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
