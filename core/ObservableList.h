#pragma once
// A list of world objects that follows its elements: an element that is
// destroyed leaves the list by itself, and an announcing list tells its
// observers of every addition ("Ladd") and removal ("LRem") and passes on its
// elements' own change notices.

#include "core/Observable.h"
#include "core/TIndexedArray.h"
#include "core/TPlacedArray.h"
#include "core/TWorldObject.h"

// "Ladd" or "LRem" from a list; the object is the element added or removed.
class TListNotice : public TObjectNotice {
public:
    TListNotice(Observable* list, FourCC tag, TWorldObject* element) : TObjectNotice(list, tag, element) {}
};

class ObservableList : public TPlacedArray<TWorldObject, Observable>, public virtual Observable {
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
    // The first index of the element whose Observable part is `object`, or 0;
    // without a walk.
    long FindObservable(const Observable* object) const { return IndexOfKey(object); }
    // The element whose Observable part is `object`, or null; without a walk
    // (every notice an element sends is checked this way).
    TWorldObject* FindElement(const Observable* object) const { return ElementOf(object); }
    // The same for the sender of a notice being received (a running object):
    // asked through the sender's own observers, still in the cache from the
    // notice's walk, rather than the list's table, which most likely is not.
    TWorldObject* FindSender(Observable* sender) const;

private:
    bool announce_;
};
