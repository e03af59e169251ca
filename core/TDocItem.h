#pragma once
// A piece of behaviour hung on a world object (its owner) instead of being
// built into the owner's class: visibility, a meter view, an engine element.
// An item joins two chains of its owner: the attribute chain, directly behind
// the owner, and the item chain, at its front. Records and frame-history
// calls the owner does not handle pass along the item chain until an item
// handles them.
//
// Items are made with new; the owner deletes its items when it goes away.
// Deleting an item earlier unlinks it from both chains.

#include "core/AttributeHandler.h"
#include "core/FourCC.h"
#include "core/ObjectStreamInterfaces.h"

class TWorldObject;

class TEmptyRootBase {
public:
    virtual ~TEmptyRootBase() = default;
};

class TDocItem : public AttributeHandler, public TEmptyRootBase {
public:
    // Attaches the item to the owner (none for null).
    explicit TDocItem(TWorldObject* owner);
    ~TDocItem() override;

    // Each passes the call to the next item and returns its answer, or 0 (does
    // nothing) at the end of the chain. Derived items handle their own part
    // and call the base for the rest; the counting operations add their own
    // count to the base's.
    virtual bool ReadRecord(long kind, ObjectStreamReader* reader);
    virtual bool WriteRecord(long kind, ObjectStreamWriter* writer);
    virtual void WriteRecords(ObjectStreamWriter* writer);
    virtual void EraseHistoryAfter(long frame);
    virtual void RestoreFrame(long frame);
    virtual long GetStateValueCount();
    virtual long StoreFrameState(long frame, const double* values);
    virtual long LoadFrameState(long frame, double* values);
    virtual long RequestStateVariables(StateRequestList* list);

    // Makes the item its owner's first item and puts it directly behind the
    // owner in the attribute chain. Nothing for a null owner, or when the item
    // is already attached.
    void Attach(TWorldObject* owner);
    // Announces the tag through the owner's observers.
    void AnnounceChange(FourCC tag);

    TWorldObject* GetOwner() const { return owner_; }
    TDocItem* GetNextItem() const { return next_; }
    // The owner's first item (the front of its item chain), or null.
    static TDocItem* FirstItemOf(const TWorldObject& owner);

private:
    TWorldObject* owner_ = nullptr;
    TDocItem* next_ = nullptr;
};

// The test of NoRewindAttributeSet::Add for the owners of one kind of item:
// the attribute is the item's, so it keeps a run only on objects that carry
// the item.
template <class Item>
bool ObjectCarries(const TWorldObject& owner) {
    for (const TDocItem* item = TDocItem::FirstItemOf(owner); item; item = item->GetNextItem())
        if (dynamic_cast<const Item*>(item)) return true;
    return false;
}
