/*
 * Exercises resizable memory handles, the counted byte copy and the lookup of registered resource
 * bytes. The tests share no handles; the resource test alone registers data, under a tag of its
 * own.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/MemoryBlock.h"

namespace memory_block_test_cpp {
namespace {

namespace {

TEST(MemoryBlock, HandlesGrowShrinkAndKeepTheirBytes) {
    MemoryHandle h = NewMemoryHandle(0);
    ASSERT_TRUE(h);
    EXPECT_EQ(GetMemoryHandleSize(h.get()), 0);

    SetMemoryHandleSize(h.get(), 5);
    std::memcpy(h->Data(), "hello", 5);
    SetMemoryHandleSize(h.get(), 4000);
    EXPECT_EQ(GetMemoryHandleSize(h.get()), 4000);
    EXPECT_EQ(std::memcmp(h->Data(), "hello", 5), 0);
    // Growing from 5 to 4000 keeps the old bytes and fills the new ones with zero, checked here at
    // the last.
    EXPECT_EQ(h->Data()[3999], 0);
    SetMemoryHandleSize(h.get(), 2);
    EXPECT_EQ(GetMemoryHandleSize(h.get()), 2);
    EXPECT_EQ(h->Data()[1], 'e');

    h = ReleaseMemoryHandle(std::move(h));
    EXPECT_FALSE(h);
}

TEST(MemoryBlock, NullHandlesAreHarmless) {
    EXPECT_EQ(GetMemoryHandleSize(nullptr), 0);
    SetMemoryHandleSize(nullptr, 10);
    MemoryHandle none;
    FreeMemoryHandle(none);
    EXPECT_FALSE(ReleaseMemoryHandle(nullptr));
    // A negative size gives an empty handle, not a null one, so GetSize can be called on it.
    EXPECT_EQ(NewMemoryHandle(-4)->GetSize(), 0);
}

TEST(MemoryBlock, CopyMemoryBytesCopiesExactlyCountBytes) {
    const char source[] = "abcdefghij";
    for (long count : {0L, 1L, 4L, 7L, 10L}) {
        char dest[11];
        // The buffer is one byte longer than the largest count, so with count 10 the star in
        // dest[10] still shows an overrun.
        std::memset(dest, '*', sizeof dest);
        CopyMemoryBytes(source, dest, count);
        for (long i = 0; i < 11; ++i)
            EXPECT_EQ(dest[i], i < count ? source[i] : '*') << "count " << count << " byte " << i;
    }
}

TEST(MemoryBlock, ResourcesLoadAsCopiesAndAbsentOnesGiveNull) {
    // Static, so the registered address stays valid after the test ends.
    static const unsigned char data[] = {1, 2, 3, 250};
    RegisterResourceData(FourCC("TsT1"), 301, data, sizeof data);

    MemoryHandle h = LoadResourceBlock(FourCC("TsT1"), 301);
    ASSERT_TRUE(h);
    ASSERT_EQ(h->GetSize(), 4);
    EXPECT_EQ(h->Data()[3], 250);
    h->Data()[0] = 9;  // the copy is the caller's
    EXPECT_EQ(LoadResourceBlock(FourCC("TsT1"), 301)->Data()[0], 1);

    // Tag and number must both match: each of these two look-ups differs from the registered pair
    // in one of them.
    EXPECT_FALSE(LoadResourceBlock(FourCC("TsT1"), 302));
    EXPECT_FALSE(LoadResourceBlock(FourCC("TsT2"), 301));
}

}  // namespace

}  // namespace
}  // namespace memory_block_test_cpp
