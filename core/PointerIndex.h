#pragma once
// A map from object addresses to a small value, in one flat table (open
// addressing, linear probing). The lists that follow thousands of objects
// check every notice those objects send against such a map, so a look-up has
// to cost one cache line, not the chain of scattered nodes a node-based map
// walks (bucket, the node before, the node).
//
// Keys are `const K*`, so that a derived object's pointer is converted to the
// K part the map is keyed by (with virtual bases, not the same address) before
// it is looked up. Keys are non-null. A pointer from Find or Insert lasts until the next
// Insert or Erase. Nothing walks the table in order: there is no order.

#include <cstddef>
#include <cstdint>
#include <vector>

template <class K, class V>
class PointerIndex {
public:
    // The value of `key`, or null (always null for a null key).
    V* Find(const K* key) {
        if (!key || slots_.empty()) return nullptr;
        for (size_t i = Home(key);; i = (i + 1) & mask_) {
            if (slots_[i].key == key) return &slots_[i].value;
            if (!slots_[i].key) return nullptr;
        }
    }
    const V* Find(const K* key) const { return const_cast<PointerIndex*>(this)->Find(key); }
    bool Contains(const K* key) const { return Find(key) != nullptr; }

    // The value of `key`; a key not there yet gets `value` first. A null key
    // is refused (null).
    V* Insert(const K* key, const V& value) {
        if (!key) return nullptr;
        if (V* found = Find(key)) return found;
        // At most three quarters full, so that a probe ends soon.
        if ((size_ + 1) * 4 > slots_.size() * 3) Rehash(slots_.empty() ? 16 : slots_.size() * 2);
        size_t i = Home(key);
        while (slots_[i].key) i = (i + 1) & mask_;
        slots_[i] = Slot{key, value};
        ++size_;
        return &slots_[i].value;
    }

    // True when the key was there.
    bool Erase(const K* key) {
        if (!key || slots_.empty()) return false;
        size_t hole = Home(key);
        while (slots_[hole].key != key) {
            if (!slots_[hole].key) return false;
            hole = (hole + 1) & mask_;
        }
        // Without tombstones: each later entry of the run that may not sit
        // before its home moves back into the hole, so that no probe for it
        // stops at an empty slot short of it.
        for (size_t j = (hole + 1) & mask_; slots_[j].key; j = (j + 1) & mask_) {
            const size_t home = Home(slots_[j].key);
            const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
            if (stays) continue;
            slots_[hole] = slots_[j];
            hole = j;
        }
        slots_[hole] = Slot{};
        --size_;
        return true;
    }

    size_t Size() const { return size_; }
    void Clear() {
        slots_.clear();
        slots_.shrink_to_fit();
        size_ = 0;
        mask_ = 0;
        shift_ = 64;
    }

private:
    struct Slot {
        const K* key = nullptr;
        V value{};
    };

    // Fibonacci hashing: the high bits of the address times 2^64/phi spread
    // addresses that differ only in their low, aligned bits.
    size_t Home(const K* key) const {
        return size_t((uint64_t(reinterpret_cast<uintptr_t>(key)) * 0x9E3779B97F4A7C15ull) >> shift_);
    }

    void Rehash(size_t capacity) {
        // Made first: when that fails, the table is as it was.
        std::vector<Slot> old(capacity);
        old.swap(slots_);
        mask_ = capacity - 1;
        shift_ = 64;
        for (size_t c = capacity; c > 1; c >>= 1) --shift_;
        for (const Slot& slot : old) {
            if (!slot.key) continue;
            size_t i = Home(slot.key);
            while (slots_[i].key) i = (i + 1) & mask_;
            slots_[i] = slot;
        }
    }

    std::vector<Slot> slots_;  // empty, or a power of two long
    size_t size_ = 0;
    size_t mask_ = 0;
    unsigned shift_ = 64;
};
