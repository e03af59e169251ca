#pragma once
// A growable array with 1-based indices whose storage grows and shrinks in
// whole steps (geometrically, see Resize), and live iterators that every insertion and removal corrects,
// so a collection may be changed while it is being walked (observers leaving
// during a notice, objects deleted while a list is processed).
//
// Elements are trivially copyable and moved bitwise; storage is C heap memory
// so that a failed reallocation leaves the old storage and count intact.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "core/CVException.h"

template <class T>
class TIndexedArray;
class IndexedArrayLinks;

enum class IterationDirection { Forward = 10, Backward = 11 };

// What an array corrects in a live iterator on every insertion and removal:
// the bounds and position of its walk, and its link in the array's list.
// The list is kept by out-of-line code shared by every element type; each
// iterator unlinks itself when it dies, and an array that dies first
// detaches the iterators still on it.
class IndexedArrayWalk {
public:
    IndexedArrayWalk(const IndexedArrayWalk&) = delete;
    IndexedArrayWalk& operator=(const IndexedArrayWalk&) = delete;

    bool IsForward() const { return direction_ == IterationDirection::Forward; }
    long GetPosition() const { return position_; }
    long GetLow() const { return low_; }
    long GetHigh() const { return high_; }

protected:
    explicit IndexedArrayWalk(IterationDirection direction) : direction_(direction) {}
    ~IndexedArrayWalk() { Detach(); }
    void Detach();

    IndexedArrayLinks* links_ = nullptr;
    long low_ = 1;
    long high_ = 0;
    long position_ = 0;

private:
    friend class IndexedArrayLinks;
    IndexedArrayWalk* next_ = nullptr;
    IterationDirection direction_;
};

// The list of live iterators on one array, with the corrections an
// insertion or removal at a 1-based index makes to each walk.
class IndexedArrayLinks {
public:
    IndexedArrayLinks(const IndexedArrayLinks&) = delete;
    IndexedArrayLinks& operator=(const IndexedArrayLinks&) = delete;

protected:
    IndexedArrayLinks() = default;
    ~IndexedArrayLinks();
    // Moves the walk onto this array (off any other first).
    void Attach(IndexedArrayWalk* walk);
    void Inserted(long index);
    void Removed(long index);

private:
    friend class IndexedArrayWalk;
    void Unlink(IndexedArrayWalk* walk);
    IndexedArrayWalk* walks_ = nullptr;
};

template <class T>
class TIndexedArrayIterator : public IndexedArrayWalk {
public:
    explicit TIndexedArrayIterator(TIndexedArray<T>* array,
                                   IterationDirection direction = IterationDirection::Forward)
        : IndexedArrayWalk(direction) {
        if (array) array->RegisterIterator(this);
        Reset();
    }
    virtual ~TIndexedArrayIterator() = default;

    // Walks from low to high (forward) or high to low (backward) again.
    void Reset() {
        low_ = 1;
        high_ = links_ ? GetArray()->GetCount() : 0;
        position_ = IsForward() ? 0 : high_ + 1;
    }
    // Moves to the next element; false when the walk is over.
    virtual bool Next() {
        if (low_ > high_) return false;
        if (IsForward()) {
            if (position_ < high_) {
                ++position_;
                return true;
            }
            return false;
        }
        if (position_ > low_) {
            --position_;
            return true;
        }
        return false;
    }
    // The element at the current position (valid after Next returned true).
    T* Current() const { return links_ ? GetArray()->ElementAt(position_) : nullptr; }

    // The array walked; null once it is gone. Only a TIndexedArray<T>
    // attaches a TIndexedArrayIterator<T>, so the links are that array's.
    TIndexedArray<T>* GetArray() const { return static_cast<TIndexedArray<T>*>(links_); }
};

template <class T>
class TIndexedArray : public IndexedArrayLinks {
    static_assert(std::is_trivially_copyable_v<T>, "elements are moved bitwise");

public:
    explicit TIndexedArray(long growStep = 6) : growStep_(growStep > 0 ? static_cast<int32_t>(growStep) : 6) {}
    TIndexedArray(const TIndexedArray&) = delete;
    TIndexedArray& operator=(const TIndexedArray&) = delete;

    virtual ~TIndexedArray() { std::free(data_ ? data_ - front_ : nullptr); }

    // Appends; returns the new count plus one.
    virtual long Add(const T& value) {
        InsertAt(value, count_ + 1);
        return count_ + 1;
    }

    virtual void RemoveAt(long index) {
        const long before = index - 1, after = count_ - index;
        if (gapLen_ > 0) {
            // Removals near one another (a run of objects leaving from the
            // middle of a list) move the gap from one to the next, and the
            // element's place joins it.
            MoveGapTo(index);
            ++gapLen_;
        } else if (after == 0) {
        } else if (count_ >= kFrontReserveFrom && before < after && before <= kShortMove) {
            // Near the front: the elements before it move up one place and
            // the array begins one place later (the room is reused by
            // InsertAt at the front), rather than all those behind it moving
            // down.
            if (index > 1)
                std::memmove(static_cast<void*>(data_ + 1), data_, sizeof(T) * static_cast<size_t>(before));
            ++data_;
            ++front_;
            --capacity_;
            --count_;
            // Room in front beyond what is left is given back.
            if (front_ > count_ + growStep_) DropFront();
            Removed(index);
            return;
        } else if (after <= kShortMove || count_ < kFrontReserveFrom) {
            std::memmove(static_cast<void*>(data_ + index - 1), data_ + index, sizeof(T) * static_cast<size_t>(after));
        } else {
            // Far from both ends: the place becomes a gap, which the next
            // insertion or removal near it uses.
            gapAt_ = static_cast<int32_t>(index);
            gapLen_ = 1;
        }
        --count_;
        // Shrinking cannot fail in a way that matters: on failure the larger
        // block is simply kept.
        try {
            Resize(count_);
        } catch (const CVException&) {
        }
        Removed(index);
    }

    // Removes from the last element down, so overrides of RemoveAt see each.
    virtual void RemoveAll() {
        while (count_ > 0) RemoveAt(count_);
    }

    // The 1-based index of the first element equal to `value` (bitwise), 0
    // when absent.
    virtual long Find(const T& value) const {
        for (long i = 1; i <= count_; ++i)
            if (std::memcmp(static_cast<const void*>(Slot(i)), static_cast<const void*>(&value), sizeof(T)) == 0)
                return i;
        return 0;
    }

    // Inserts so that the value becomes element `index` (1..count+1). Live
    // iterators keep standing on the same elements; an element inserted
    // ahead of a walk is visited by it, one inserted behind it is not.
    virtual void InsertAt(const T& value, long index) {
        const T copy = value;  // `value` may lie in the storage
        if (gapLen_ > 0) {
            // Into the gap, moved to the place first.
            MoveGapTo(index);
            std::memcpy(static_cast<void*>(data_ + index - 1), static_cast<const void*>(&copy), sizeof(T));
            ++gapAt_;
            --gapLen_;
            ++count_;
            Inserted(index);
            return;
        }
        if (index == 1 && count_ >= kFrontReserveFrom) {
            // A long array taking elements at its front (a list kept newest
            // first) takes them into room kept before its first element,
            // rather than moving all the others each time.
            if (front_ == 0) ReserveFront();  // throws before anything changed
            --data_;
            --front_;
            ++capacity_;
            ++count_;
            std::memcpy(static_cast<void*>(data_), static_cast<const void*>(&copy), sizeof(T));
            Inserted(1);
            return;
        }
        Resize(count_ + 1);  // throws before anything changed
        ++count_;
        if (index < count_)
            std::memmove(static_cast<void*>(data_ + index), data_ + index - 1,
                         sizeof(T) * static_cast<size_t>(count_ - index));
        std::memcpy(static_cast<void*>(data_ + index - 1), static_cast<const void*>(&copy), sizeof(T));
        Inserted(index);
    }

    long GetCount() const { return count_; }
    long GetCapacity() const { return capacity_; }
    long GetGrowStep() const { return growStep_; }
    // Element `index` (1-based); no bounds check.
    T* ElementAt(long index) const { return Slot(index); }
    T& operator[](long index) const { return *Slot(index); }

    void RegisterIterator(TIndexedArrayIterator<T>* it) {
        if (it) Attach(it);
    }

private:
    // From this many elements on, elements inserted at the front go into
    // room kept there (front_).
    static constexpr long kFrontReserveFrom = 16;
    // A removal that moves no more elements than this moves them at once.
    static constexpr long kShortMove = 64;

    // Where element `index` is kept: the elements from gapAt_ on lie behind
    // the gap.
    T* Slot(long index) const { return data_ + (index - 1) + (gapLen_ > 0 && index >= gapAt_ ? gapLen_ : 0); }

    // Moves the gap so that element `index` (1..count+1) is the first behind
    // it, moving the elements between.
    void MoveGapTo(long index) {
        if (index < gapAt_)
            std::memmove(static_cast<void*>(data_ + (index - 1) + gapLen_), data_ + (index - 1),
                         sizeof(T) * static_cast<size_t>(gapAt_ - index));
        else if (index > gapAt_)
            std::memmove(static_cast<void*>(data_ + (gapAt_ - 1)), data_ + (gapAt_ - 1) + gapLen_,
                         sizeof(T) * static_cast<size_t>(index - gapAt_));
        gapAt_ = static_cast<int32_t>(index);
    }

    // Moves the elements behind the gap up to those before it.
    void CloseGap() {
        if (gapLen_ == 0) return;
        MoveGapTo(count_ + 1);
        gapLen_ = 0;
    }

    // Moves the elements into a block with room before them for half as
    // many again (at least a step).
    void ReserveFront() {
        long front = count_ / 2;
        if (front < growStep_) front = growStep_;
        void* block = std::malloc(sizeof(T) * static_cast<size_t>(front + capacity_));
        ThrowIfNull(block);
        T* moved = static_cast<T*>(block) + front;
        if (count_ > 0) std::memcpy(static_cast<void*>(moved), static_cast<const void*>(data_), sizeof(T) * static_cast<size_t>(count_));
        std::free(data_ ? data_ - front_ : nullptr);
        data_ = moved;
        front_ = static_cast<int32_t>(front);
    }

    // Moves the elements back to the beginning of the block, whose room in
    // front then lies behind them, and shrinks it as Resize would.
    void DropFront() {
        T* block = data_ - front_;
        if (count_ > 0) std::memmove(static_cast<void*>(block), data_, sizeof(T) * static_cast<size_t>(count_));
        data_ = block;
        capacity_ += front_;
        front_ = 0;
        // Shrinking cannot fail in a way that matters.
        try {
            Resize(count_);
        } catch (const CVException&) {
        }
    }

    // Grows when the count no longer fits, by half the capacity or a step,
    // whichever is more, so that filling an array of n elements copies it
    // about log n times, not n / step times. Shrinks only when the count
    // falls to half the capacity or below (and a whole step is spare), so
    // that elements coming and going around one size do not move the block
    // each time. The capacity is always a whole number of steps: after a
    // change the smallest one above the count, or above the grown capacity.
    void Resize(long newCount) {
        const long spare = capacity_ - newCount;
        if (spare >= 0 && (spare < growStep_ || newCount > capacity_ / 2)) return;
        long capacity = (newCount / growStep_ + 1) * growStep_;
        if (newCount > capacity_) {
            const long grown = ((capacity_ + capacity_ / 2) / growStep_ + 1) * growStep_;
            if (grown > capacity) capacity = grown;
        }
        if (capacity == capacity_) return;
        CloseGap();
        size_t bytes = sizeof(T) * static_cast<size_t>(front_ + capacity);
        void* block = data_ ? std::realloc(data_ - front_, bytes) : std::malloc(bytes);
        ThrowIfNull(block);
        data_ = static_cast<T*>(block) + front_;
        capacity_ = static_cast<int32_t>(capacity);
    }

    // Counts and places in 32 bits: every object of a document carries a few
    // arrays (its observers among them), and no array holds 2^31 elements.
    T* data_ = nullptr;         // the first element; the block begins front_ places before it
    int32_t growStep_;
    int32_t count_ = 0;
    int32_t capacity_ = 0;      // places from data_ on
    int32_t front_ = 0;         // unused places before data_
    // Unused places among the elements, before element gapAt_, left by
    // removals from the middle (none while gapLen_ is 0).
    int32_t gapAt_ = 1;
    int32_t gapLen_ = 0;
};
