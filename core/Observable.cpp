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
    for (long i = 1; i <= observers_.GetCount(); ++i)
        if (observers_[i].observer == observer) return i;
    return 0;
}

const ObserverEntry* Observable::FindObserver(const Observable* observer) const {
    long i = IndexOf(observer);
    return i ? observers_.ElementAt(i) : nullptr;
}

void Observable::AddObserver(Observable* observer, bool wantsNotify) {
    if (long i = IndexOf(observer)) {
        ObserverEntry& entry = observers_[i];
        ++entry.useCount;
        if (wantsNotify) ++entry.notifyCount;
        return;
    }
    observers_.Add(ObserverEntry{1, static_cast<uint16_t>(wantsNotify ? 1 : 0), observer});
}

void Observable::RemoveObserver(Observable* observer, bool wantsNotify) {
    long i = IndexOf(observer);
    if (!i) return;
    ObserverEntry& entry = observers_[i];
    if (entry.useCount > 0) --entry.useCount;
    if (wantsNotify && entry.notifyCount > 0) --entry.notifyCount;
    if (entry.useCount == 0) observers_.RemoveAt(i);
}

void Observable::NotifyObservers(const ChangeNotice& notice) { RelayNotice(notice, this); }

void Observable::NotifyChange(const FourCC& tag) { NotifyObservers(ChangeNotice(this, tag)); }

void Observable::RelayNotice(const ChangeNotice& notice, Observable* sender) {
    if (observers_.GetCount() == 0) return;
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
            observers_.RemoveAt(last);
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
