#include "core/TIndexedArray.h"

// Kept out of line: an iterator is usually a local whose address the list
// holds until its destructor unlinks it. Inlined into the caller, that store
// reads to the optimiser as a local's address left behind in the array.

void IndexedArrayWalk::Detach() {
    if (links_) links_->Unlink(this);
}

IndexedArrayLinks::~IndexedArrayLinks() {
    while (IndexedArrayWalk* walk = walks_) {
        walks_ = walk->next_;
        walk->links_ = nullptr;
        walk->next_ = nullptr;
    }
}

void IndexedArrayLinks::Attach(IndexedArrayWalk* walk) {
    walk->Detach();
    walk->links_ = this;
    walk->next_ = walks_;
    walks_ = walk;
}

void IndexedArrayLinks::Unlink(IndexedArrayWalk* walk) {
    for (IndexedArrayWalk** link = &walks_; *link; link = &(*link)->next_) {
        if (*link == walk) {
            *link = walk->next_;
            break;
        }
    }
    walk->links_ = nullptr;
    walk->next_ = nullptr;
}

void IndexedArrayLinks::Inserted(long index) {
    for (IndexedArrayWalk* walk = walks_; walk; walk = walk->next_) {
        if (index < walk->low_) ++walk->low_;
        if (index <= walk->high_) ++walk->high_;
        if (walk->IsForward() ? index <= walk->position_ : index < walk->position_) ++walk->position_;
    }
}

void IndexedArrayLinks::Removed(long index) {
    for (IndexedArrayWalk* walk = walks_; walk; walk = walk->next_) {
        if (index < walk->low_) --walk->low_;
        if (index <= walk->high_) --walk->high_;
        if (walk->IsForward() ? index <= walk->position_ : index < walk->position_) --walk->position_;
    }
}
