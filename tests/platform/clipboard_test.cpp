/*
 * Runs an in-memory clipboard through a shared scenario and through a spell of being unavailable,
 * checking that calls fail meanwhile and stored bytes come back unchanged.
 */
#include "platform/Clipboard.h"

#include <gtest/gtest.h>

#include "support/clipboard_scenarios.h"

namespace clipboard_test_cpp {
namespace {

namespace {

TEST(MemoryClipboard, KeepsOtherFormatsAndBytesExactly) {
    ui::MemoryClipboard clipboard;
    clipboard_scenarios::KeepsOtherFormatsAndBytesExactly(clipboard, [&](const std::string& text) {
        // The entry holds just the string's own bytes, with no terminating zero.
        clipboard.Replace({{ui::kTextFormat, std::vector<uint8_t>(text.begin(), text.end())}});
    });
}

TEST(MemoryClipboard, UnavailableClipboardFailsEveryUse) {
    ui::MemoryClipboard clipboard;
    const uint32_t objects = ui::Clipboard::RegisterFormat("Corvane file format: 'CV3D'");
    ASSERT_TRUE(clipboard.Put(objects, {1, 2, 3}));
    clipboard.SetAvailable(false);
    // This refused write must not touch the stored {1, 2, 3}, which is read again below.
    EXPECT_FALSE(clipboard.Put(objects, {4}));
    std::optional<std::vector<uint8_t>> bytes;
    EXPECT_FALSE(clipboard.Get(objects, bytes));
    EXPECT_FALSE(clipboard.HasFormat(objects));
    clipboard.SetAvailable(true);
    ASSERT_TRUE(clipboard.Get(objects, bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3}));
}

}  // namespace

}  // namespace
}  // namespace clipboard_test_cpp
