#pragma once
// Objects watch each other through Observable: an observer is told when a
// watched object goes away (OnObjectDeleted) and receives its tagged change
// notices (Notify). Observable also owns the object's deferred
// self-destruction: a deletion asked for while the object is telling its
// observers that it goes away is carried out once, after all were told.

#include <cstdint>
#include <memory>

#include "core/FourCC.h"
#include "core/TIndexedArray.h"

class Observable;

// A change announced by `subject`, named by `tag`.
class ChangeNotice {
public:
    ChangeNotice(Observable* subject, FourCC tag) : subject_(subject), tag_(tag) {}
    virtual ~ChangeNotice() = default;
    virtual bool MatchesTag(const FourCC& tag) const { return tag_ == tag; }

    Observable* GetSubject() const { return subject_; }
    FourCC GetTag() const { return tag_; }

private:
    Observable* subject_;
    FourCC tag_;
};

// The notice of a new current frame ("FrAm").
class TFrameNotice : public ChangeNotice {
public:
    TFrameNotice(Observable* subject, long frame) : ChangeNotice(subject, FourCC("FrAm")), frame_(frame) {}
    long GetFrame() const { return frame_; }

private:
    long frame_;
};

struct ObserverEntry {
    uint16_t useCount;
    uint16_t notifyCount;  // how many of the uses want change notices
    Observable* observer;
};

class Observable {
public:
    Observable() = default;
    // Deletes the observer list without telling anyone: telling them is
    // Destroy's job.
    virtual ~Observable();
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    // An object this one watches or refers to is going away. With `flag` set
    // the base deletes this object (or marks the deletion pending while it is
    // busy telling its own observers). Overrides first drop their pointers to
    // `object`.
    virtual void OnObjectDeleted(Observable* object, bool flag);
    // A tagged change notice; `sender` is the object that passed it on (the
    // subject itself, or a list relaying its element's notice).
    virtual void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender);

    // Counts uses: an observer added twice must be removed twice.
    void AddObserver(Observable* observer, bool wantsNotify);
    // Unknown observers are ignored.
    void RemoveObserver(Observable* observer, bool wantsNotify);
    void NotifyObservers(const ChangeNotice& notice);
    void NotifyChange(const FourCC& tag);
    // Tells every observer that wants notices, except `sender`.
    void RelayNotice(const ChangeNotice& notice, Observable* sender);

    // Tells the observers and deletes the object (which must have been made
    // with new). While the object is telling its observers that it goes away,
    // the deletion is only remembered and runs when that is over.
    void Destroy();
    // Takes each observer off the list, last first, and tells it that this
    // object goes away; an observer may remove others or ask for this object's
    // deletion meanwhile. A deletion asked for during the walk runs once at the
    // end, so the caller must not touch the object after this returns when a
    // deletion may have been asked for.
    void NotifyObjectDeleted();

    bool IsBeingDestroyed() const { return beingDestroyed_; }
    bool IsDeletionPending() const { return pending_; }
    // The number of distinct observers.
    long GetObserverCount() const { return observers_.GetCount(); }
    // The entry of `observer`, or null.
    const ObserverEntry* FindObserver(const Observable* observer) const;

private:
    long IndexOf(const Observable* observer) const;

    bool beingDestroyed_ = false;
    // In the object itself rather than behind a pointer of its own: every
    // notice walks it, and a separate block would cost each walk one more
    // trip to memory. Its storage is only allocated with the first observer.
    TIndexedArray<ObserverEntry> observers_{6};
    bool autoDelete_ = true;
    bool pending_ = false;
};
