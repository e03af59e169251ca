/*
 * Checks the ordered arrays, one of plain integers and one of world object pointers, both counted
 * from 1. Values go in either through Add, which searches for the place, or through the base
 * class's Add, called by its qualified name, which appends and so lets a test choose an unsorted
 * start for Sort. Some tests also hand the constructor their own source of pivot numbers, to count
 * its calls or to force poor partitions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "core/ColorRGB.h"
#include "core/TSortedArray.h"
#include "core/TWorldObject.h"
#include "world_object_fakes.h"

namespace sorted_array_test_cpp {
namespace {

using namespace testing_support;

namespace {

// Copies the 1-based array into an ordinary vector, so a whole result can be compared with one ==.
std::vector<uint32_t> Contents(const TSortedArray<uint32_t>& a) {
    std::vector<uint32_t> out;
    for (long i = 1; i <= a.GetCount(); ++i) out.push_back(a[i]);
    return out;
}

TEST(SortedArray, AddInsertsAtTheBinarySearchPlace) {
    struct Case {
        std::vector<uint32_t> before;
        uint32_t value;
        long index;
    };
    const Case cases[] = {
        {{1, 3, 5}, 4, 3},
        {{1, 3, 5}, 3, 2},  // the found equal place
        {{1, 3, 5}, 0, 1},
        {{1, 3, 5}, 9, 4},
        {{}, 7, 1},
        {{2}, 1, 1},
        {{2}, 3, 2},
        {{1, 3, 5, 7}, 6, 4},
    };
    for (const auto& c : cases) {
        TSortedArray<uint32_t> a;
        // The base Add keeps the listed order, so the starting state does not depend on the search
        // being tested.
        for (uint32_t v : c.before) a.TIndexedArray<uint32_t>::Add(v);
        EXPECT_EQ(a.Add(c.value), c.index) << "value " << c.value;
        std::vector<uint32_t> expected = c.before;
        // The index counts from 1 and the vector from 0: adding 4 to {1, 3, 5} gives index 3, so
        // offset 2 and {1, 3, 4, 5}.
        expected.insert(expected.begin() + (c.index - 1), c.value);
        EXPECT_EQ(Contents(a), expected);
    }
}

// As a signed 32-bit number 0x80000000 is negative and would land in front of 1.
TEST(SortedArray, ComparesRawValuesUnsigned) {
    TSortedArray<uint32_t> a;
    a.Add(0x80000000u);
    a.Add(1u);
    EXPECT_EQ(Contents(a), (std::vector<uint32_t>{1u, 0x80000000u}));
}

TEST(SortedArray, FindReturnsTheIndexOrZero) {
    TSortedArray<uint32_t> empty;
    EXPECT_EQ(empty.Find(4), 0);  // nothing to read on an empty array

    TSortedArray<uint32_t> a;
    for (uint32_t v : {1u, 3u, 5u, 7u, 9u}) a.Add(v);
    // The values are distinct, so each has just one index that Find may return.
    for (long i = 1; i <= 5; ++i) EXPECT_EQ(a.Find(a[i]), i);
    EXPECT_EQ(a.Find(4), 0);
    EXPECT_EQ(a.Find(0), 0);
    EXPECT_EQ(a.Find(10), 0);
}

TEST(SortedArray, SortOrdersAnyInputAndLeavesSortedInputWithoutDrawing) {
    int draws = 0;
    std::mt19937 engine(12345);
    // The lambda holds draws and engine by reference, so both have to be declared before the array
    // and outlive it.
    TSortedArray<uint32_t> a([&] {
        ++draws;
        return static_cast<uint32_t>(engine());
    });
    // The equal pair 2, 2 is part of the check: neighbours that compare equal must count as
    // already in order, or Sort would draw a pivot.
    for (uint32_t v : {1u, 2u, 2u, 8u, 9u}) a.TIndexedArray<uint32_t>::Add(v);
    a.Sort();
    EXPECT_EQ(draws, 0);
    EXPECT_EQ(Contents(a), (std::vector<uint32_t>{1, 2, 2, 8, 9}));

    std::vector<uint32_t> values;
    std::mt19937 fill(7);
    for (int i = 0; i < 500; ++i) values.push_back(fill() % 50);  // many duplicates
    a.RemoveAll();
    for (uint32_t v : values) a.TIndexedArray<uint32_t>::Add(v);
    a.Sort();
    std::sort(values.begin(), values.end());
    EXPECT_EQ(Contents(a), values);
    // The count was still 0 after the sorted input, so these draws come from the shuffled values
    // and show that Sort uses the given source.
    EXPECT_GT(draws, 0);
}

TEST(SortedArray, WorstCasePivotsStillSort) {
    // A source that always picks the first place gives the most lopsided
    // partitions of a reversed array.
    TSortedArray<uint32_t> a([] { return 0u; });
    const uint32_t n = 20000;
    for (uint32_t v = n; v > 0; --v) a.TIndexedArray<uint32_t>::Add(v);
    a.Sort();
    // The values are 1 to n, so place i must hold i; ASSERT stops at the first wrong one instead
    // of reporting thousands.
    for (long i = 1; i <= a.GetCount(); ++i) ASSERT_EQ(a[i], static_cast<uint32_t>(i));
}

class Colored : public TWorldObject {
public:
    explicit Colored(ColorRGB c) : color_(c) {}
    // Answers for "colr" alone and leaves editable untouched; other attributes go to the base
    // class.
    bool GetColorAttr(FourCC attribute, ColorRGB* value, bool* editable) override {
        if (attribute != FourCC("colr")) return TWorldObject::GetColorAttr(attribute, value, editable);
        *value = color_;
        return true;
    }

private:
    ColorRGB color_;
};

class Tagged : public TWorldObject {
public:
    explicit Tagged(const char* tag) : tag_(tag) {}
    const ClassTagEntry& GetClassEntry() const override { return ClassEntryFor(tag_); }

private:
    FourCC tag_;
};

// The objects go in as Sphr, MBox, Poit and must come out as MBox, Poit, Sphr.
TEST(SortedObjectArray, ClassTagKeyOrdersByTheTagsText) {
    RegisterClasses();
    auto sphere = Make<Tagged>("Sphr");
    auto box = Make<Tagged>("MBox");
    auto coord = Make<Tagged>("Poit");
    TSortedObjectArray s(TSortedObjectArray::kByClassTag);
    s.Add(sphere.get());
    s.Add(box.get());
    s.Add(coord.get());
    ASSERT_EQ(s.GetCount(), 3);
    EXPECT_EQ(s[1], box.get());
    EXPECT_EQ(s[2], coord.get());
    EXPECT_EQ(s[3], sphere.get());
}

TEST(SortedObjectArray, SortsByTheKeyGivenToTheConstructor) {
    RegisterClasses();
    auto a = Make<Colored>(ColorRGB(0.5, 0, 0));
    auto b = Make<Colored>(ColorRGB(0.2, 0.9, 0));
    // Shares its red value with b, so the colour order needs green to decide: 0.1 comes before
    // 0.9, which puts id 7 ahead of -2.
    auto c = Make<Colored>(ColorRGB(0.2, 0.1, 0));
    a->SetId(30);
    b->SetId(-2);
    c->SetId(7);
    a->SetName("beta");
    b->SetName("Gamma");  // upper case sorts first
    c->SetName("alpha");

    auto idsOf = [](const TSortedObjectArray& s) {
        std::vector<int32_t> out;
        for (long i = 1; i <= s.GetCount(); ++i) out.push_back(s[i]->GetId());
        return out;
    };
    struct Case {
        int32_t key;
        std::vector<int32_t> ids;
    };
    const Case cases[] = {
        {TSortedObjectArray::kByIdentifier, {-2, 7, 30}},
        {TSortedObjectArray::kByColor, {7, -2, 30}},
        {TSortedObjectArray::kByName, {-2, 7, 30}},
    };
    for (const auto& k : cases) {
        TSortedObjectArray byAdd(k.key);
        // The constant source makes the pivot choice repeatable, while byAdd reaches the same
        // order through insertion.
        TSortedObjectArray bySort(k.key, [] { return 1u; });
        for (TWorldObject* o : {static_cast<TWorldObject*>(a.get()), static_cast<TWorldObject*>(b.get()),
                                static_cast<TWorldObject*>(c.get())}) {
            byAdd.Add(o);
            bySort.TIndexedArray<TWorldObject*>::Add(o);
        }
        bySort.Sort();
        EXPECT_EQ(idsOf(byAdd), k.ids) << "key " << k.key;
        EXPECT_EQ(idsOf(bySort), k.ids) << "key " << k.key;
    }

    // Unknown keys find everything equal.
    TSortedObjectArray unknown(9);
    EXPECT_EQ(unknown.Compare(a.get(), b.get()), TSortedObjectArray::kEqual);
    TSortedObjectArray byAddress(0);
    TWorldObject* x = a.get();
    TWorldObject* y = b.get();
    // Key 0 orders by address, which differs from run to run, so the expected result is worked out
    // from the pointers themselves.
    EXPECT_EQ(byAddress.Compare(x, y), x < y ? TSortedObjectArray::kLess : TSortedObjectArray::kGreater);
}

}  // namespace

}  // namespace
}  // namespace sorted_array_test_cpp
