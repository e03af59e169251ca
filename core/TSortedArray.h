#pragma once
// Indexed arrays kept in order by a comparison: Add inserts by binary search,
// Find searches the same way, Sort is a randomized quicksort. The random
// source is injectable so that a sort can be reproduced.

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <utility>

#include "core/TIndexedArray.h"

class TWorldObject;

template <class T>
class TSortedArray : public TIndexedArray<T> {
public:
    enum Order : int { kLess = 0, kEqual = 1, kGreater = 2 };
    // Gives a uniformly spread unsigned number on each call.
    using RandomSource = std::function<uint32_t()>;

    explicit TSortedArray(RandomSource random = {}) : TIndexedArray<T>(6), random_(std::move(random)) {}

    // kLess when a < b, kEqual when equal, kGreater when a > b. The base
    // orders the raw values.
    virtual int Compare(const T& a, const T& b) const {
        if (std::less<T>()(a, b)) return kLess;
        if (std::less<T>()(b, a)) return kGreater;
        return kEqual;
    }

    // Inserts at the place the binary search finds (at an equal element, in
    // front of it) and returns the index of the new element.
    long Add(const T& value) override {
        const T copy = value;
        long lo = 1;
        long hi = this->GetCount();
        while (hi > lo) {
            const long mid = (lo + hi) / 2;
            const int order = Compare(copy, (*this)[mid]);
            if (order == kEqual) {
                this->InsertAt(copy, mid);
                return mid;
            }
            if (order == kGreater)
                lo = mid + 1;
            else
                hi = mid;
        }
        long at = lo;
        if (hi == lo && Compare(copy, (*this)[lo]) == kGreater) at = lo + 1;
        this->InsertAt(copy, at);
        return at;
    }

    // The index of an element that compares equal, found by binary search;
    // else the index where the search ends when that element is the value
    // itself; else 0 (also for an empty array).
    long Find(const T& value) const override {
        long lo = 1;
        long hi = this->GetCount();
        if (hi < lo) return 0;
        while (hi > lo) {
            const long mid = (lo + hi) / 2;
            const int order = Compare(value, (*this)[mid]);
            if (order == kEqual) return mid;
            if (order == kGreater)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo > this->GetCount()) return 0;
        return Identical((*this)[lo], value) ? lo : 0;
    }

    // Randomized quicksort; an array already in order is left untouched
    // without drawing a random number. Equal elements may change order.
    void Sort() {
        const long count = this->GetCount();
        if (count < 2) return;
        bool ordered = true;
        for (long i = 1; i < count && ordered; ++i) ordered = Compare((*this)[i], (*this)[i + 1]) != kGreater;
        if (ordered) return;
        SortRange(1, count);
    }

    void SetRandomSource(RandomSource random) { random_ = std::move(random); }

private:
    static bool Identical(const T& a, const T& b) {
        return std::memcmp(static_cast<const void*>(&a), static_cast<const void*>(&b), sizeof(T)) == 0;
    }

    uint32_t NextRandom() {
        if (random_) return random_();
        if (!engine_) engine_ = std::make_unique<std::minstd_rand>();
        return static_cast<uint32_t>((*engine_)());
    }

    void Swap(long i, long j) {
        if (i == j) return;
        T t = (*this)[i];
        (*this)[i] = (*this)[j];
        (*this)[j] = t;
    }

    // Hoare partition of [lo, hi] around the value at lo; returns the split
    // point j (lo <= j < hi): every element of [lo, j] is not greater than
    // every element of [j + 1, hi].
    long Partition(long lo, long hi) {
        const T pivot = (*this)[lo];
        long i = lo - 1;
        long j = hi + 1;
        for (;;) {
            do --j;
            while (Compare((*this)[j], pivot) == kGreater);
            do ++i;
            while (Compare((*this)[i], pivot) == kLess);
            if (j <= i) return j;
            Swap(i, j);
        }
    }

    // Recurses into the smaller part and loops over the larger one, so the
    // stack stays shallow whatever pivots the random source gives.
    void SortRange(long lo, long hi) {
        while (lo < hi) {
            const long pivot = lo + static_cast<long>(NextRandom() % static_cast<uint32_t>(hi - lo));
            Swap(lo, pivot);
            const long split = Partition(lo, hi);
            if (split - lo < hi - split - 1) {
                SortRange(lo, split);
                lo = split + 1;
            } else {
                SortRange(split + 1, hi);
                hi = split;
            }
        }
    }

    RandomSource random_;
    std::unique_ptr<std::minstd_rand> engine_;
};

// World objects ordered by a key.
class TSortedObjectArray : public TSortedArray<TWorldObject*> {
public:
    enum SortKey : int32_t {
        kByAddress = 0,
        kByIdentifier = 1,
        kByColor = 2,   // the "RGB_" value of attribute "colr"
        kByName = 3,
        kByClassTag = 4,  // the tag's text
    };

    explicit TSortedObjectArray(int32_t sortKey, RandomSource random = {})
        : TSortedArray<TWorldObject*>(std::move(random)), sortKey_(sortKey) {}

    // Keys other than the five above find everything equal.
    int Compare(TWorldObject* const& a, TWorldObject* const& b) const override;

    int32_t GetSortKey() const { return sortKey_; }

private:
    int32_t sortKey_;
};
