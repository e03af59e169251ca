#pragma once
// A growable array with 1-based indices whose storage grows and shrinks in
// whole steps (geometrically, see Resize), and live iterators that every insertion and removal corrects,
// so a collection may be changed while it is being walked (observers leaving
// during a notice, objects deleted while a list is processed).
//
// Elements are trivially copyable and moved bitwise; storage is C heap memory
// so that a failed reallocation leaves the old storage and count intact.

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
    explicit TIndexedArray(long growStep = 6) : growStep_(growStep > 0 ? growStep : 6) {}
    TIndexedArray(const TIndexedArray&) = delete;
    TIndexedArray& operator=(const TIndexedArray&) = delete;

    virtual ~TIndexedArray() { std::free(data_); }

    // Appends; returns the new count plus one.
    virtual long Add(const T& value) {
        InsertAt(value, count_ + 1);
        return count_ + 1;
    }

    virtual void RemoveAt(long index) {
        if (index < count_)
            std::memmove(static_cast<void*>(data_ + index - 1), data_ + index,
                         sizeof(T) * static_cast<size_t>(count_ - index));
        // Shrinking cannot fail in a way that matters: on failure the larger
        // block is simply kept.
        try {
            Resize(count_ - 1);
        } catch (const CVException&) {
        }
        --count_;
        Removed(index);
    }

    // Removes from the last element down, so overrides of RemoveAt see each.
    virtual void RemoveAll() {
        while (count_ > 0) RemoveAt(count_);
    }

    // The 1-based index of the first element equal to `value` (bitwise), 0
    // when absent.
    virtual long Find(const T& value) const {
        for (long i = 0; i < count_; ++i)
            if (std::memcmp(static_cast<const void*>(data_ + i), static_cast<const void*>(&value), sizeof(T)) == 0)
                return i + 1;
        return 0;
    }

    // Inserts so that the value becomes element `index` (1..count+1). Live
    // iterators keep standing on the same elements; an element inserted
    // ahead of a walk is visited by it, one inserted behind it is not.
    virtual void InsertAt(const T& value, long index) {
        Resize(count_ + 1);  // throws before anything changed
        ++count_;
        if (index < count_)
            std::memmove(static_cast<void*>(data_ + index), data_ + index - 1,
                         sizeof(T) * static_cast<size_t>(count_ - index));
        std::memcpy(static_cast<void*>(data_ + index - 1), static_cast<const void*>(&value), sizeof(T));
        Inserted(index);
    }

    long GetCount() const { return count_; }
    long GetCapacity() const { return capacity_; }
    long GetGrowStep() const { return growStep_; }
    // Element `index` (1-based); no bounds check.
    T* ElementAt(long index) const { return data_ + index - 1; }
    T& operator[](long index) const { return data_[index - 1]; }

    void RegisterIterator(TIndexedArrayIterator<T>* it) {
        if (it) Attach(it);
    }

private:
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
        size_t bytes = sizeof(T) * static_cast<size_t>(capacity);
        void* block = data_ ? std::realloc(data_, bytes) : std::malloc(bytes);
        ThrowIfNull(block);
        data_ = static_cast<T*>(block);
        capacity_ = capacity;
    }

    long growStep_;
    long count_ = 0;
    T* data_ = nullptr;
    long capacity_ = 0;
};
