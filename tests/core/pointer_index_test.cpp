#include <gtest/gtest.h>

#include <unordered_map>
#include <vector>

#include "core/PointerIndex.h"

namespace pointer_index_test_cpp {
namespace {

struct Base {
    virtual ~Base() = default;
    int tag = 0;
};
struct Left : virtual Base {
    int left = 1;
};
struct Right : virtual Base {
    int right = 2;
};
struct Both : Left, Right {
    int both = 3;
};

// A key is the object's K part: a derived object is found by its base part,
// which with a virtual base does not share the derived object's address.
TEST(PointerIndex, KeysAreTheObjectsBasePart) {
    Both object;
    Right* right = &object;
    ASSERT_NE(static_cast<const void*>(right), static_cast<const void*>(static_cast<Base*>(&object)));
    PointerIndex<Base, int> index;
    EXPECT_EQ(index.Find(&object), nullptr);  // empty
    ASSERT_NE(index.Insert(right, 7), nullptr);
    const Base* base = &object;
    ASSERT_NE(index.Find(base), nullptr);
    EXPECT_EQ(*index.Find(base), 7);
    EXPECT_EQ(*index.Insert(&object, 9), 7);  // already there: kept
    EXPECT_EQ(index.Size(), 1u);
    EXPECT_EQ(index.Insert(nullptr, 1), nullptr);
    EXPECT_EQ(index.Find(nullptr), nullptr);
    EXPECT_FALSE(index.Erase(nullptr));
    EXPECT_TRUE(index.Erase(base));
    EXPECT_FALSE(index.Erase(base));
    EXPECT_FALSE(index.Contains(base));
    EXPECT_EQ(index.Size(), 0u);
}

// Random insertions and removals over a pool of neighbouring addresses, from
// an empty table through several growths, checked after every step against a
// node-based map: a removal that leaves a hole in a probe run (or moves an
// entry back past its home) shows as a key lost or found where it was erased.
TEST(PointerIndex, AgreesWithAMapUnderRandomInsertionsAndRemovals) {
    unsigned seed = 2024;
    auto rnd = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (unsigned poolSize : {5u, 40u, 3000u}) {
        SCOPED_TRACE(poolSize);
        std::vector<int> pool(poolSize);
        PointerIndex<int, long> index;
        std::unordered_map<const int*, long> model;
        for (int step = 0; step < 20000; ++step) {
            const int* key = &pool[rnd(poolSize)];
            // Insertions win at first, so that the table grows; then the two
            // balance and the table runs full of holes and refills.
            if (rnd(step < 6000 ? 3 : 2) != 0) {
                const long value = step;
                const long kept = model.try_emplace(key, value).first->second;
                ASSERT_EQ(*index.Insert(key, value), kept);
            } else {
                ASSERT_EQ(index.Erase(key), model.erase(key) == 1);
            }
            ASSERT_EQ(index.Size(), model.size());
            if (step % 97 == 0 || poolSize < 100) {
                for (const int& slot : pool) {
                    auto found = model.find(&slot);
                    const long* value = index.Find(&slot);
                    ASSERT_EQ(value != nullptr, found != model.end()) << "step " << step;
                    if (value) {
                        ASSERT_EQ(*value, found->second);
                    }
                }
            }
        }
        index.Clear();
        EXPECT_EQ(index.Size(), 0u);
        EXPECT_EQ(index.Find(&pool[0]), nullptr);
        ASSERT_NE(index.Insert(&pool[0], 5), nullptr);  // usable again
        EXPECT_EQ(*index.Find(&pool[0]), 5);
    }
}

}  // namespace
}  // namespace pointer_index_test_cpp
