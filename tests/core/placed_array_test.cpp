// The table beside a placed array (each element's places, last index and
// order number) against a plain walk of the array, through every way the
// array changes: insertions at the front, the end and between neighbours
// (also where no order number is free between them), removals anywhere,
// elements held at two places, null places and reorderings written through
// operator[].

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core/TPlacedArray.h"

namespace placed_array_test_cpp {
namespace {

struct Item {
    int id;
};

using Items = TPlacedArray<Item>;

// The first index of `item` found by walking, 0 when absent.
long Walked(const Items& array, const Item* item) {
    for (long i = 1; i <= array.GetCount(); ++i)
        if (array[i] == item) return i;
    return 0;
}

long Counted(const Items& array, const Item* item) {
    long count = 0;
    for (long i = 1; i <= array.GetCount(); ++i) count += array[i] == item ? 1 : 0;
    return count;
}

void ExpectAgrees(const Items& array, std::vector<Item>& pool) {
    for (Item& item : pool) {
        ASSERT_EQ(array.Find(&item), Walked(array, &item)) << "item " << item.id;
        ASSERT_EQ(array.PlacesOf(&item), Counted(array, &item)) << "item " << item.id;
        ASSERT_EQ(array.ElementOf(&item), Counted(array, &item) ? &item : nullptr) << "item " << item.id;
    }
}

TEST(TPlacedArray, FindsWhatAWalkFindsHoweverTheArrayChanges) {
    std::vector<Item> pool(300);
    for (int i = 0; i < 300; ++i) pool[static_cast<size_t>(i)].id = i;
    std::mt19937 random(11);
    Items array;
    unsigned long changes = array.GetChanges();
    for (int step = 0; step < 6000; ++step) {
        const int what = static_cast<int>(random() % 100);
        Item* item = &pool[random() % pool.size()];
        const long count = array.GetCount();
        if (what < 20) {
            array.InsertAt(item, 1);
        } else if (what < 45) {
            array.Add(item);
        } else if (what < 60) {
            array.InsertAt(item, 1 + static_cast<long>(random() % static_cast<unsigned>(count + 1)));
        } else if (what < 62) {
            array.InsertAt(nullptr, 1 + static_cast<long>(random() % static_cast<unsigned>(count + 1)));
        } else if (what < 95 && count > 0) {
            // Mostly near either end, as lists are emptied, sometimes anywhere.
            const long at = what < 75 ? count : what < 85 ? 1 : 1 + static_cast<long>(random() % static_cast<unsigned>(count));
            array.RemoveAt(at);
        } else if (count > 1) {
            // A reordering: the same elements in another order.
            std::vector<Item*> elements;
            for (long i = 1; i <= count; ++i) elements.push_back(array[i]);
            std::shuffle(elements.begin(), elements.end(), random);
            for (long i = 1; i <= count; ++i) array[i] = elements[static_cast<size_t>(i - 1)];
        }
        if (array.GetCount() != count) {
            EXPECT_NE(array.GetChanges(), changes);
            changes = array.GetChanges();
        }
        if (step % 97 == 0) ExpectAgrees(array, pool);
        // Some look-ups between changes, as removals look up what they take.
        Item* probe = &pool[random() % pool.size()];
        ASSERT_EQ(array.Find(probe), Walked(array, probe)) << "step " << step;
    }
    ExpectAgrees(array, pool);
    EXPECT_EQ(array.Find(nullptr), Walked(array, nullptr));
}

// Inserted again and again between the same two neighbours, an element
// runs out of order numbers between them; the array is still found right.
TEST(TPlacedArray, InsertionsBetweenTheSameNeighboursStayFound) {
    std::vector<Item> pool(200);
    Items array;
    array.Add(&pool[0]);
    array.Add(&pool[1]);
    for (size_t i = 2; i < pool.size(); ++i) array.InsertAt(&pool[i], 2);
    for (size_t i = 0; i < pool.size(); ++i) ASSERT_EQ(array.Find(&pool[i]), Walked(array, &pool[i]));
    // Removals from the middle leave the others found.
    while (array.GetCount() > 2) {
        array.RemoveAt(array.GetCount() / 2);
        for (size_t i = 0; i < pool.size(); i += 7) ASSERT_EQ(array.Find(&pool[i]), Walked(array, &pool[i]));
    }
}

}  // namespace
}  // namespace placed_array_test_cpp
