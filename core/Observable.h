#pragma once
// Objects watch each other through Observable: an observer is told when a
// watched object goes away (OnObjectDeleted) and receives its tagged change
// notices (Notify). Observable also owns the object's deferred
// self-destruction: a deletion asked for while the object is telling its
// observers that it goes away is carried out once, after all were told.

#include <cstdint>
#include <memory>

#include "core/FourCC.h"
#include "core/PointerIndex.h"
#include "core/TIndexedArray.h"
#include "core/Tags.h"

class Observable;
class TWorldObject;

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
    TFrameNotice(Observable* subject, long frame) : ChangeNotice(subject, tags::kFrameRestored), frame_(frame) {}
    long GetFrame() const { return frame_; }

private:
    long frame_;
};

struct ObserverEntry {
    uint16_t useCount;
    uint16_t notifyCount;  // how many of the uses want change notices
    uint16_t holdCount;    // how many of the uses are places in a list of the observer
    uint16_t reserved;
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
    // The world object this is the Observable part of, or null: the sender of
    // a notice, which is running, is known as a world object without a cast
    // or a look-up.
    virtual TWorldObject* AsWorldObject() { return nullptr; }

    // Counts uses: an observer added twice must be removed twice.
    void AddObserver(Observable* observer, bool wantsNotify);
    // Unknown observers are ignored.
    void RemoveObserver(Observable* observer, bool wantsNotify);
    // The same for a list that holds this object at one more (one fewer)
    // place; the entry counts those places as well, so that the list knows
    // its element's notice from the element's own observers, which the
    // notice has just walked, instead of a look-up in a table of its own.
    void AddHolder(Observable* list, bool wantsNotify);
    void RemoveHolder(Observable* list, bool wantsNotify);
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
    // Whether `list` told AddHolder that it holds this object; Unknown when
    // that cannot be told cheaply (too many observers to walk).
    enum class Held { No, Yes, Unknown };
    Held IsHeldBy(const Observable* list) const;

private:
    // Above this many observers (a world watched by every object in it)
    // the observers are also kept in a set, so that a new one is added
    // without walking all the others first.
    static constexpr long kIndexedObservers = 32;

    long IndexOf(const Observable* observer) const;
    void AddUse(Observable* observer, bool wantsNotify, bool holds);
    void RemoveUse(Observable* observer, bool wantsNotify, bool holds);
    void RemoveEntryAt(long index);

    bool beingDestroyed_ = false;
    // In the object itself rather than behind a pointer of its own: every
    // notice walks it, and a separate block would cost each walk one more
    // trip to memory. Its storage is only allocated with the first observer.
    TIndexedArray<ObserverEntry> observers_{6};
    // The observers, while there are many (null otherwise).
    std::unique_ptr<PointerIndex<Observable, char>> observerSet_;
    bool autoDelete_ = true;
    bool pending_ = false;
};
