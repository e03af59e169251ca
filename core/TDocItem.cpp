/*
 * Links items into their owner's singly linked item chain and passes calls along it. An override
 * that calls the base version hands the call to the next item, whose own override then runs, until
 * one stops or the chain ends. Attaching happens once, and the link lasts until the item is
 * destroyed.
 */
#include "core/TDocItem.h"

#include "core/TWorldObject.h"

// The item is linked before any derived part is constructed, so a virtual call arriving during
// Attach reaches the versions in this class.
TDocItem::TDocItem(TWorldObject* owner) { Attach(owner); }

TDocItem* TDocItem::FirstItemOf(const TWorldObject& owner) { return owner.GetFirstItem(); }

TDocItem::~TDocItem() {
    if (owner_) {
        // Walks the links rather than the items, so removing the first item updates firstItem_
        // with the same assignment that serves the middle of the chain.
        for (TDocItem** link = &owner_->firstItem_; *link; link = &(*link)->next_) {
            if (*link == this) {
                *link = next_;
                break;
            }
        }
    }
    owner_ = nullptr;
    next_ = nullptr;
    // The attribute chain is left by AttributeHandler's destructor.
}

void TDocItem::Attach(TWorldObject* owner) {
    if (!owner || owner_) return;
    owner_ = owner;
    next_ = owner->firstItem_;
    owner->firstItem_ = this;
    owner->InsertAfter(this);
}

void TDocItem::AnnounceChange(FourCC tag) {
    if (owner_) owner_->AnnounceChange(this, tag);
}

bool TDocItem::ReadRecord(long kind, ObjectStreamReader* reader) {
    return next_ ? next_->ReadRecord(kind, reader) : false;
}

bool TDocItem::WriteRecord(long kind, ObjectStreamWriter* writer) {
    return next_ ? next_->WriteRecord(kind, writer) : false;
}

void TDocItem::WriteRecords(ObjectStreamWriter* writer) {
    if (next_) next_->WriteRecords(writer);
}

void TDocItem::EraseHistoryAfter(long frame) {
    if (next_) next_->EraseHistoryAfter(frame);
}

void TDocItem::RestoreFrame(long frame) {
    if (next_) next_->RestoreFrame(frame);
}

// If three items add 2, 0 and 1 to what the base returns, the first one answers 3.
long TDocItem::GetStateValueCount() { return next_ ? next_->GetStateValueCount() : 0; }

// The values pointer goes on unchanged, so an override that uses part of the array must itself
// advance the pointer it passes here.
long TDocItem::StoreFrameState(long frame, const double* values) {
    return next_ ? next_->StoreFrameState(frame, values) : 0;
}

long TDocItem::LoadFrameState(long frame, double* values) {
    return next_ ? next_->LoadFrameState(frame, values) : 0;
}

long TDocItem::RequestStateVariables(StateRequestList* list) {
    return next_ ? next_->RequestStateVariables(list) : 0;
}
