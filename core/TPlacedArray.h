#pragma once
// An indexed array of object pointers that knows where its elements stand,
// so that finding an element's index (to remove it, or to tell whether it is
// there) does not walk the array: a document's lists hold every one of its
// objects, and each object that leaves is looked for in each of them.
//
// Once the array is long enough to be worth it, a table beside it gives each
// element the index it was last found at and an order number; the elements
// held at more than one place are counted apart. Order numbers grow along
// the array: an element inserted takes one between those of its neighbours,
// and removals keep the order of the others. An element whose index has
// moved (elements came or went before it) is found by binary search on the
// order numbers; only after an insertion that finds no number free between
// its neighbours, a reordering written through operator[], or while an
// element is held at two places or a place holds null, are all indices and
// order numbers taken again in one walk. A short array (most objects' own
// lists) is walked instead and keeps no table.
//
// Elements come and go only through InsertAt and RemoveAt; writing through
// ElementAt or operator[] may reorder elements but must keep the same ones.
// `K` is the part of the element the table is keyed by (an element with a
// virtual base is looked for by that base's address).

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <new>
#include <unordered_map>

#include "core/PointerIndex.h"
#include "core/TIndexedArray.h"

template <class T, class K = T>
class TPlacedArray : public TIndexedArray<T*> {
    using Base = TIndexedArray<T*>;

public:
    explicit TPlacedArray(long growStep = 6) : Base(growStep) {}

    void InsertAt(T* const& element, long index) override {
        T* const value = element;  // the reference may point into the storage
        Base::InsertAt(value, index);
        ++changes_;
        if (!table_) {
            if (this->GetCount() >= kTableFrom) BuildTable();
            return;
        }
        Table& t = *table_;
        if (index == 1) ++t.base;  // the others moved back one place
        if (!value) {
            ++t.nulls;
            t.ordered = false;
            return;
        }
        const K* key = value;
        Place* place = nullptr;
        try {
            if ((place = t.places.Find(key))) {
                // Held at one more place: counted apart.
                ++t.shared.try_emplace(key, 1).first->second;
                t.ordered = false;
                return;
            }
            place = t.places.Insert(key, Place{value, 0, 0});
        } catch (...) {
            // The table could not grow: the array goes back as it was.
            Base::RemoveAt(index);
            if (index == 1) --t.base;
            throw;
        }
        place->index = static_cast<int32_t>(index - t.base);
        if (t.ordered) t.ordered = NumberBetweenNeighbours(index, *place);
    }

    void RemoveAt(long index) override {
        T* const value = (*this)[index];
        Base::RemoveAt(index);
        ++changes_;
        if (!table_) return;
        if (this->GetCount() < kTableFrom / 2) {
            // Short again: walked from now on.
            table_.reset();
            return;
        }
        Table& t = *table_;
        if (index == 1) --t.base;  // the others moved up one place
        if (!value) {
            --t.nulls;
            return;
        }
        const K* key = value;
        if (auto shared = t.shared.find(key); shared != t.shared.end()) {
            // Its index and number are taken again by the next walk.
            if (--shared->second <= 1) t.shared.erase(shared);
            return;
        }
        t.places.Erase(key);
    }

    // The first index of the element, 0 when absent.
    long Find(T* const& value) const override {
        if (!value) return Base::Find(value);
        return IndexOfKey(static_cast<const K*>(value));
    }

    // The first index of the element whose `K` part is `key`, 0 when absent.
    long IndexOfKey(const K* key) const {
        if (!table_) return Walk(key);
        Table& t = *table_;
        Place* place = t.places.Find(key);
        if (!place) return 0;
        if (!t.shared.empty() && t.shared.count(key)) return Walk(key);
        const long hinted = place->index + t.base;
        if (At(hinted, place->element)) return hinted;
        if (t.ordered) {
            if (const long found = Search(*place)) {
                place->index = static_cast<int32_t>(found - t.base);
                return found;
            }
        }
        Renumber();
        // Found and counted, so it is in the array: the walk placed it.
        return t.places.Find(key)->index + t.base;
    }

    // The element whose `K` part is `key`, or null.
    T* ElementOf(const K* key) const {
        if (!table_) {
            const long at = Walk(key);
            return at ? (*this)[at] : nullptr;
        }
        const Place* place = table_->places.Find(key);
        return place ? place->element : nullptr;
    }
    // How many places the element holds.
    long PlacesOf(const K* key) const {
        if (!table_) {
            long count = 0;
            for (long i = 1; i <= this->GetCount(); ++i)
                if (T* element = (*this)[i]; element && static_cast<const K*>(element) == key) ++count;
            return count;
        }
        if (!table_->places.Contains(key)) return 0;
        auto shared = table_->shared.find(key);
        return shared == table_->shared.end() ? 1 : shared->second;
    }
    // Counts every insertion and removal: whoever keeps a table of its own
    // over the elements knows from it whether the table still holds.
    unsigned long GetChanges() const { return changes_; }

private:
    // From this many elements on the array keeps its table; below half as
    // many it lets it go.
    static constexpr long kTableFrom = 24;

    // Sixteen bytes: a document's every object has a place in a dozen lists.
    struct Place {
        T* element = nullptr;
        int32_t index = 0;  // where it was last found, less base (of one place only)
        int32_t order = 0;  // grows along the array while ordered
    };
    struct Table {
        PointerIndex<K, Place> places;
        // The elements held at more than one place, with their count of places.
        std::unordered_map<const K*, long> shared;
        // What a stored index is counted from: the elements that came (less
        // those that went) at the front since the indices were last taken.
        long base = 0;
        long nulls = 0;  // places holding null
        // The room between order numbers for insertions between neighbours,
        // and at the ends.
        int32_t spacing = 1 << 16;
        // Whether the order numbers grow along the array (never while an
        // element is shared or a place holds null).
        bool ordered = true;
    };

    long Walk(const K* key) const {
        for (long i = 1; i <= this->GetCount(); ++i)
            if (T* element = (*this)[i]; element && static_cast<const K*>(element) == key) return i;
        return 0;
    }

    void BuildTable() {
        // Without a table the array is walked: a table that cannot be made
        // leaves it so.
        try {
            auto t = std::make_unique<Table>();
            for (long i = 1; i <= this->GetCount(); ++i) {
                T* element = (*this)[i];
                if (!element) {
                    ++t->nulls;
                    continue;
                }
                const K* key = element;
                if (t->places.Find(key))
                    ++t->shared.try_emplace(key, 1).first->second;
                else
                    t->places.Insert(key, Place{element, 0, 0});
            }
            table_ = std::move(t);
        } catch (const std::bad_alloc&) {
            return;
        }
        Renumber();
    }

    bool At(long index, const T* element) const {
        return index >= 1 && index <= this->GetCount() && (*this)[index] == element;
    }

    const Place* PlaceAt(long index) const {
        T* element = (*this)[index];
        return element ? table_->places.Find(static_cast<const K*>(element)) : nullptr;
    }

    // Gives the place just inserted at `index` an order number between its
    // neighbours'; false when there is none free.
    bool NumberBetweenNeighbours(long index, Place& place) const {
        const Place* before = index > 1 ? PlaceAt(index - 1) : nullptr;
        const Place* after = index < this->GetCount() ? PlaceAt(index + 1) : nullptr;
        if ((index > 1 && !before) || (index < this->GetCount() && !after)) return false;  // a null neighbour
        const int32_t spacing = table_->spacing;
        int64_t order = 0;
        if (!before && !after) {
            order = 0;
        } else if (!after) {
            order = int64_t{before->order} + spacing;
        } else if (!before) {
            order = int64_t{after->order} - spacing;
        } else {
            if (int64_t{after->order} - before->order < 2) return false;
            order = before->order + (int64_t{after->order} - before->order) / 2;
        }
        if (order < INT32_MIN || order > INT32_MAX) return false;
        place.order = static_cast<int32_t>(order);
        return true;
    }

    // Binary search by order number; 0 when the array is not in order.
    long Search(const Place& place) const {
        long lo = 1, hi = this->GetCount();
        while (lo <= hi) {
            const long mid = lo + (hi - lo) / 2;
            const Place* probe = PlaceAt(mid);
            if (!probe) return 0;  // a null element has no number
            if (probe == &place) return mid;
            if (probe->order < place.order)
                lo = mid + 1;
            else
                hi = mid - 1;
        }
        return 0;
    }

    void Renumber() const {
        Table& t = *table_;
        t.base = 0;
        // Numbers spread over half the range, with room for as many again
        // at either end.
        const long count = this->GetCount();
        t.spacing = static_cast<int32_t>(std::clamp<int64_t>(INT32_MAX / (2 * (count + 1)), 1, 1 << 16));
        for (long i = 1; i <= count; ++i) {
            T* element = (*this)[i];
            if (!element) continue;
            const K* key = element;
            if (Place* place = t.places.Find(key); place && !t.shared.count(key)) {
                place->index = static_cast<int32_t>(i);
                place->order = static_cast<int32_t>((i - count / 2) * t.spacing);
            }
        }
        t.ordered = t.shared.empty() && t.nulls == 0;
    }

    // Brought up to date by look-ups, which are const.
    mutable std::unique_ptr<Table> table_;
    unsigned long changes_ = 0;
};
