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
    uint16_t memberCount;  // how many of the uses that want notices are a member's (AddMember)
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
    // The same for an object that belongs to this one (a world object to
    // its world): it wants the notices, except those NotifyChildObservers
    // sends, which tell of the other members coming and going. A world is
    // observed by every object in it; an object that arrives is announced to
    // those that follow the arrivals, not walked past all the others.
    void AddMember(Observable* member);
    void RemoveMember(Observable* member);
    void NotifyObservers(const ChangeNotice& notice);
    // Tells every observer that wants notices, members (above) excepted:
    // the arrival or departure of a child of a group.
    void NotifyChildObservers(const ChangeNotice& notice);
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
    // each observer's place is also kept in a table, so that an observer is
    // found without walking all the others.
    static constexpr long kIndexedObservers = 32;

    // Whether the entry is told NotifyChildObservers' notices.
    static bool HearsChildren(const ObserverEntry& entry) { return entry.notifyCount > entry.memberCount; }

    long IndexOf(const Observable* observer) const;
    void AddUse(Observable* observer, bool wantsNotify, bool holds, bool member);
    void RemoveUse(Observable* observer, bool wantsNotify, bool holds, bool member);
    // `heard`: whether it was one of the child hearers (before its counts fell).
    void RemoveEntryAt(long index, bool heard);
    // Keeps the child hearers in step with the entry at `index`, which may
    // have become one of them or stopped being one.
    void UpdateChildHearer(long index, bool heardBefore);
    void ForgetChildHearer(const Observable* observer);

    bool beingDestroyed_ = false;
    // In the object itself rather than behind a pointer of its own: every
    // notice walks it, and a separate block would cost each walk one more
    // trip to memory. Its storage is only allocated with the first observer.
    TIndexedArray<ObserverEntry> observers_{6};
    // While there are many observers (null otherwise): where each was last
    // seen in observers_ (checked before it is believed), and a number that
    // grows with each observer added, by which an observer that has moved is
    // found by binary search (entries keep their order).
    struct ObserverPlace {
        long index = 0;
        int64_t order = 0;
    };
    struct ObserverPlaces {
        PointerIndex<Observable, ObserverPlace> table;
        int64_t nextOrder = 0;
    };
    // What a subject with many observers, or with members, keeps besides:
    // the places above, and once there are members, the observers told
    // NotifyChildObservers' notices, in the order of observers_. One block
    // made only when needed: most objects have a few observers and no
    // members.
    struct ObserverExtras {
        std::unique_ptr<ObserverPlaces> places;
        std::unique_ptr<TIndexedArray<Observable*>> childHearers;
    };
    ObserverPlaces* Places() const { return extras_ ? extras_->places.get() : nullptr; }
    TIndexedArray<Observable*>* ChildHearers() const { return extras_ ? extras_->childHearers.get() : nullptr; }
    ObserverExtras& Extras();
    // Lets the block go when it holds nothing any more.
    void TrimExtras();
    std::unique_ptr<ObserverExtras> extras_;
    bool autoDelete_ = true;
    bool pending_ = false;
};
