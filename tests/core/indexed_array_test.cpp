#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "core/TIndexedArray.h"

namespace indexed_array_test_cpp {
namespace {

namespace {

using IntArray = TIndexedArray<int>;
using IntIterator = TIndexedArrayIterator<int>;

IntArray* Filled(IntArray& a, std::initializer_list<int> values) {
    for (int v : values) a.Add(v);
    return &a;
}

std::vector<int> Contents(const IntArray& a) {
    std::vector<int> out;
    for (long i = 1; i <= a.GetCount(); ++i) out.push_back(a[i]);
    return out;
}

}  // namespace

TEST(TIndexedArray, StorageGrowsAndShrinksInWholeSteps) {
    IntArray a;
    EXPECT_EQ(a.GetCapacity(), 0);
    EXPECT_EQ(a.Add(1), 2);  // the new count plus one
    EXPECT_EQ(a[1], 1);
    EXPECT_EQ(a.GetCapacity(), 6);
    for (int i = 2; i <= 6; ++i) a.Add(i);
    EXPECT_EQ(a.GetCapacity(), 6);
    EXPECT_EQ(a.Add(7), 8);
    EXPECT_EQ(a.GetCapacity(), 12);
    a.RemoveAt(7);
    EXPECT_EQ(a.GetCount(), 6);
    EXPECT_EQ(a.GetCapacity(), 12);
    a.RemoveAt(6);
    EXPECT_EQ(a.GetCapacity(), 6);
    a.RemoveAll();
    EXPECT_EQ(a.GetCount(), 0);
    EXPECT_EQ(a.GetCapacity(), 6);
}

// Filling and emptying a large array moves its block a number of times that
// grows with the log of the size, not with the size over the step; the block
// stays a whole number of steps and never below the count.
TEST(TIndexedArray, StorageGrowsAndShrinksGeometrically) {
    IntArray a;
    const long step = a.GetGrowStep();
    long moves = 0;
    long capacity = a.GetCapacity();
    auto sawCapacity = [&] {
        EXPECT_GE(a.GetCapacity(), a.GetCount());
        EXPECT_EQ(a.GetCapacity() % step, 0);
        if (a.GetCapacity() != capacity) ++moves;
        capacity = a.GetCapacity();
    };
    for (int i = 1; i <= 100000; ++i) {
        a.Add(i);
        sawCapacity();
    }
    EXPECT_LE(moves, 40);
    EXPECT_LE(a.GetCapacity(), 2 * a.GetCount());
    for (long i = 1; i <= a.GetCount(); i += 997) ASSERT_EQ(a[i], i);

    // Elements coming and going around one size leave the block alone.
    moves = 0;
    for (int round = 0; round < 100; ++round) {
        a.RemoveAt(a.GetCount());
        sawCapacity();
        a.Add(0);
        sawCapacity();
    }
    EXPECT_EQ(moves, 0);

    // Emptied, the array shrinks by halves too.
    while (a.GetCount() > 0) {
        a.RemoveAt(a.GetCount());
        sawCapacity();
    }
    EXPECT_LE(moves, 40);
    EXPECT_EQ(a.GetCapacity(), step);
}

TEST(TIndexedArray, InsertRemoveAndFind) {
    IntArray a;
    EXPECT_EQ(a.Find(5), 0);
    Filled(a, {10, 20, 30, 20});
    EXPECT_EQ(a.Find(20), 2);
    EXPECT_EQ(a.Find(99), 0);
    a.InsertAt(15, 2);
    a.InsertAt(5, 1);
    a.InsertAt(40, a.GetCount() + 1);
    EXPECT_EQ(Contents(a), (std::vector<int>{5, 10, 15, 20, 30, 20, 40}));
    a.RemoveAt(1);
    a.RemoveAt(3);
    a.RemoveAt(a.GetCount());
    EXPECT_EQ(Contents(a), (std::vector<int>{10, 15, 30, 20}));
}

TEST(TIndexedArray, ForwardIteratorSurvivesRemovals) {
    IntArray a;
    Filled(a, {10, 20, 30, 40, 50});
    IntIterator it(&a);
    it.Reset();
    std::vector<int> seen;
    while (it.Next()) {
        seen.push_back(*it.Current());
        if (*it.Current() == 30) {
            ASSERT_EQ(it.GetPosition(), 3);
            a.RemoveAt(3);  // the element it stands on
            a.RemoveAt(4);  // the last one, 50
            EXPECT_EQ(it.GetHigh(), 3);
        }
    }
    EXPECT_EQ(seen, (std::vector<int>{10, 20, 30, 40}));
}

TEST(TIndexedArray, BackwardIteratorDoesNotSkipBelowARemovedElement) {
    IntArray a;
    Filled(a, {10, 20, 30, 40, 50});
    IntIterator it(&a, IterationDirection::Backward);
    it.Reset();
    std::vector<int> seen;
    while (it.Next()) {
        int v = *it.Current();
        seen.push_back(v);
        if (v == 40 || v == 20) a.RemoveAt(it.GetPosition());
    }
    EXPECT_EQ(seen, (std::vector<int>{50, 40, 30, 20, 10}));
    EXPECT_EQ(Contents(a), (std::vector<int>{10, 30, 50}));
}

TEST(TIndexedArray, InsertionMovesIteratorsWithTheirElements) {
    // Inserting in front of an iterator keeps it on the same element.
    {
        IntArray a;
        Filled(a, {10, 20, 30});
        IntIterator it(&a);
        it.Reset();
        it.Next();
        it.Next();
        ASSERT_EQ(it.GetPosition(), 2);
        a.InsertAt(5, 1);
        EXPECT_EQ(it.GetPosition(), 3);
        EXPECT_EQ(*it.Current(), 20);
    }
    // Inside the range: elements behind the walk are not visited, those ahead
    // are, and the old last element is still reached.
    struct Case {
        IterationDirection direction;
        int standOn;
        int value;
        long index;
        std::vector<int> rest;
    };
    const Case cases[] = {
        {IterationDirection::Forward, 30, 15, 2, {40, 50}},
        {IterationDirection::Forward, 30, 35, 4, {35, 40, 50}},
        {IterationDirection::Forward, 30, 55, 6, {40, 50}},  // appended: behind the range
        {IterationDirection::Forward, 30, 25, 3, {40, 50}},  // at its own place
        {IterationDirection::Backward, 30, 45, 5, {20, 10}},
        {IterationDirection::Backward, 30, 15, 2, {20, 15, 10}},
        {IterationDirection::Backward, 30, 35, 4, {20, 10}},   // directly behind it
        {IterationDirection::Backward, 30, 25, 3, {20, 10}},  // at its own place
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "insert " << c.value << " at " << c.index);
        IntArray a;
        Filled(a, {10, 20, 30, 40, 50});
        IntIterator it(&a, c.direction);
        it.Reset();
        while (it.Next() && *it.Current() != c.standOn) {
        }
        a.InsertAt(c.value, c.index);
        std::vector<int> rest;
        while (it.Next()) rest.push_back(*it.Current());
        EXPECT_EQ(rest, c.rest);
    }
}

// Random edits during walks in both directions: an element present from the
// start to the end of the walk is visited exactly once, no element twice, and a
// removed element only if it was visited before its removal.
TEST(TIndexedArray, WalksStayExactUnderRandomEdits) {
    unsigned seed = 12345;
    auto rnd = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (IterationDirection direction : {IterationDirection::Forward, IterationDirection::Backward}) {
        for (int round = 0; round < 200; ++round) {
            IntArray a;
            int nextValue = 0;
            int initial = 1 + static_cast<int>(rnd(12));
            for (int i = 0; i < initial; ++i) a.Add(nextValue++);
            std::map<int, int> visits;
            std::map<int, bool> removed;
            IntIterator it(&a, direction);
            it.Reset();
            while (it.Next()) {
                ++visits[*it.Current()];
                for (int edits = static_cast<int>(rnd(3)); edits > 0; --edits) {
                    if (a.GetCount() > 0 && rnd(2) == 0) {
                        long index = 1 + static_cast<long>(rnd(static_cast<unsigned>(a.GetCount())));
                        removed[a[index]] = true;
                        a.RemoveAt(index);
                    } else {
                        long index = 1 + static_cast<long>(rnd(static_cast<unsigned>(a.GetCount() + 1)));
                        a.InsertAt(nextValue++, index);
                    }
                }
            }
            for (auto [value, count] : visits) {
                EXPECT_EQ(count, 1) << "value " << value << " visited twice";
            }
            for (int v = 0; v < initial; ++v) {
                if (!removed[v]) {
                    EXPECT_EQ(visits[v], 1) << "value " << v << " was skipped";
                }
            }
        }
    }
}

TEST(TIndexedArray, IteratorOutlivingItsArrayEndsAtOnce) {
    auto a = std::make_unique<IntArray>();
    Filled(*a, {1, 2, 3});
    IntIterator forward(a.get());
    IntIterator backward(a.get(), IterationDirection::Backward);
    a.reset();
    EXPECT_EQ(forward.GetArray(), nullptr);
    forward.Reset();
    backward.Reset();
    EXPECT_FALSE(forward.Next());
    EXPECT_FALSE(backward.Next());
}

TEST(TIndexedArray, RecordsAreComparedBitwise) {
    struct Record {
        uint32_t tag;
        int32_t a;
        int32_t b;
    };
    TIndexedArray<Record> records;
    records.Add({1, 2, 3});
    records.Add({1, 2, 4});
    EXPECT_EQ(records.Find({1, 2, 4}), 2);
    EXPECT_EQ(records.Find({1, 3, 4}), 0);
}

// A long array taking elements at its front, and losing them from near its
// front or from its middle, keeps room before its first element or a gap
// among them: what it holds, the walks going on and the storage's bounds are
// as when every element moves.
TEST(TIndexedArray, ElementsComingAndGoingAtTheFrontAndInTheMiddleOfALongArray) {
    IntArray a;
    std::vector<int> model;
    for (int i = 0; i < 40; ++i) {
        a.InsertAt(i, 1);
        model.insert(model.begin(), i);
    }
    ASSERT_EQ(Contents(a), model);
    EXPECT_GE(a.GetCapacity(), a.GetCount());

    // A forward walk standing on the fifth element while elements come and go
    // in front of it goes on with the sixth.
    IntIterator it(&a);
    for (int k = 0; k < 5; ++k) ASSERT_TRUE(it.Next());
    EXPECT_EQ(*it.Current(), model[4]);
    a.InsertAt(100, 1);
    model.insert(model.begin(), 100);
    a.RemoveAt(3);
    model.erase(model.begin() + 2);
    a.RemoveAt(1);
    model.erase(model.begin());
    ASSERT_TRUE(it.Next());
    EXPECT_EQ(*it.Current(), model[4]);
    ASSERT_EQ(Contents(a), model);

    // Mostly from near the front, down to nothing and up again.
    std::mt19937 random(5);
    for (int round = 0; round < 3; ++round) {
        while (a.GetCount() > 0) {
            const long at = 1 + static_cast<long>(random() % static_cast<unsigned>((a.GetCount() + 3) / 4));
            a.RemoveAt(at);
            model.erase(model.begin() + (at - 1));
            ASSERT_GE(a.GetCapacity(), a.GetCount());
        }
        for (int i = 0; i < 200; ++i) {
            const long at = i % 3 == 0 ? a.GetCount() + 1 : 1;
            a.InsertAt(i, at);
            model.insert(model.begin() + (at - 1), i);
        }
        ASSERT_EQ(Contents(a), model);
        EXPECT_EQ(a.Find(model[150]), 151);
    }

    // Runs of removals and insertions around places in the middle, and
    // some anywhere, while a backward walk goes on.
    IntIterator backward(&a, IterationDirection::Backward);
    long walked = 0;
    int next = 1000;
    for (int step = 0; step < 3000; ++step) {
        const long count = a.GetCount();
        const long around = count / 2 + static_cast<long>(random() % 9) - 4;
        const long at = step % 7 == 0 ? 1 + static_cast<long>(random() % static_cast<unsigned>(count + 1))
                                      : std::max(1L, std::min(count, around));
        if (random() % 2 && count > 100) {
            a.RemoveAt(std::min(at, count));
            model.erase(model.begin() + (std::min(at, count) - 1));
        } else {
            a.InsertAt(next, std::min(at, count + 1));
            model.insert(model.begin() + (std::min(at, count + 1) - 1), next++);
        }
        ASSERT_GE(a.GetCapacity(), a.GetCount());
        if (step % 50 == 0) {
            ASSERT_EQ(Contents(a), model);
            backward.Reset();
            walked = 0;
        }
        if (backward.Next()) {
            ++walked;
            ASSERT_EQ(*backward.Current(), model[static_cast<size_t>(backward.GetPosition() - 1)]);
        }
    }
    ASSERT_EQ(Contents(a), model);
    EXPECT_EQ(a.Find(model[model.size() / 2]), static_cast<long>(model.size() / 2) + 1);
    EXPECT_GT(walked, 0);
}

}  // namespace
}  // namespace indexed_array_test_cpp
