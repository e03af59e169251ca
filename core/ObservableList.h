#pragma once
// A list of world objects that follows its elements: an element that is
// destroyed leaves the list by itself, and an announcing list tells its
// observers of every addition ("Ladd") and removal ("LRem") and passes on its
// elements' own change notices.

#include "core/Observable.h"
#include "core/PointerIndex.h"
#include "core/TIndexedArray.h"
#include "core/TWorldObject.h"

// "Ladd" or "LRem" from a list; the object is the element added or removed.
class TListNotice : public TObjectNotice {
public:
    TListNotice(Observable* list, FourCC tag, TWorldObject* element) : TObjectNotice(list, tag, element) {}
};

class ObservableList : public TIndexedArray<TWorldObject*>, public virtual Observable {
public:
    // The notices of an announcing list.
    static constexpr FourCC kAddNotice{"Ladd"};
    static constexpr FourCC kRemoveNotice{"LRem"};

    explicit ObservableList(bool announce);
    // Removes the elements from the last one down, each announced.
    ~ObservableList() override;

    // The list observes every non-null element it holds (wanting the
    // element's notices only when it announces).
    void InsertAt(TWorldObject* const& element, long index) override;
    void RemoveAt(long index) override;

    // A destroyed element is removed (announced as "LRem").
    void OnObjectDeleted(Observable* object, bool flag) override;
    // An announcing list passes its elements' notices to its own observers.
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override;

    bool Announces() const { return announce_; }
    // The index of the element whose Observable part is `object`, or 0.
    long FindObservable(const Observable* object) const;
    // The element whose Observable part is `object`, or null; without a walk
    // (every notice an element sends is checked this way).
    TWorldObject* FindElement(const Observable* object) const;
    // The same for the sender of a notice being received (a running object):
    // asked through the sender's own observers, still in the cache from the
    // notice's walk, rather than the list's table, which most likely is not.
    TWorldObject* FindSender(Observable* sender) const;

private:
    struct Membership {
        TWorldObject* element = nullptr;
        long count = 0;  // places the element holds
    };

    bool announce_;
    // The elements by their Observable part. Elements only come and go
    // through InsertAt and RemoveAt; a reordering keeps the same elements.
    PointerIndex<Observable, Membership> members_;
};
