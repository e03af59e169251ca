/*
 * Runs one clipboard backend through its interface: registers two formats, lets the callback act
 * as a foreign program, puts bytes under one format and reads everything back. The foreign text
 * must be there before the first Put, because the test shows that Put leaves other formats alone.
 */
#pragma once
// What every clipboard backend must do.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/Clipboard.h"

namespace clipboard_scenarios {

// `putTextAsAnotherProgram` puts text on the clipboard the way another
// program would, replacing everything.
inline void KeepsOtherFormatsAndBytesExactly(ui::Clipboard& clipboard,
                                             const std::function<void(const std::string&)>& putTextAsAnotherProgram) {
    const uint32_t objects = ui::Clipboard::RegisterFormat("Corvane file format: 'CV3D'");
    EXPECT_EQ(ui::Clipboard::RegisterFormat("Corvane file format: 'CV3D'"), objects);
    // Registered formats start at 0xC000, above the predefined ids such as the text format.
    EXPECT_GE(objects, 0xC000u);
    EXPECT_EQ(ui::Clipboard::FormatName(objects), "Corvane file format: 'CV3D'");
    const uint32_t never = ui::Clipboard::RegisterFormat("test.never.put");
    EXPECT_NE(never, objects);

    putTextAsAnotherProgram("hello from elsewhere");
    // Zeros inside and at the end would expose a backend that handles the data as a C string.
    const std::vector<uint8_t> stream = {'F', 'z', 'z', 'X', 0, 0, 0, 7, 0, 255, 0};
    ASSERT_TRUE(clipboard.Put(objects, stream));

    std::optional<std::vector<uint8_t>> back;
    ASSERT_TRUE(clipboard.Get(objects, back));
    EXPECT_EQ(back, stream);
    EXPECT_TRUE(clipboard.HasFormat(objects));

    std::optional<std::vector<uint8_t>> text;
    ASSERT_TRUE(clipboard.Get(ui::kTextFormat, text));
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(std::string(text->begin(), text->end()), "hello from elsewhere");

    // Starts filled, so the check proves that Get clears it; an absent format still counts as a
    // successful Get.
    std::optional<std::vector<uint8_t>> none = std::vector<uint8_t>{1};
    ASSERT_TRUE(clipboard.Get(never, none));
    EXPECT_FALSE(none.has_value());
    EXPECT_FALSE(clipboard.HasFormat(never));

    // A second put replaces the data of its own format only.
    ASSERT_TRUE(clipboard.Put(objects, {}));
    ASSERT_TRUE(clipboard.Get(objects, back));
    // Empty data is a present value, distinct from the nullopt of an absent format.
    EXPECT_EQ(back, std::vector<uint8_t>{});
    EXPECT_TRUE(clipboard.HasFormat(ui::kTextFormat));
}

}  // namespace clipboard_scenarios
