/*
 * Checks the lookup of numbered texts, the filling of their placeholders and the routing of user
 * messages. A message goes to the sink of the innermost living scope, and the end of a scope
 * brings back the sink that was active before it, so the block structure of the last test is what
 * drives it.
 */
#include <gtest/gtest.h>

#include "core/StringTable.h"
#include "core/UserMessages.h"

namespace string_table_test_cpp {
namespace {

TEST(StringTable, QuotedStringsAreInTheTable) {
    struct Case {
        uint32_t id;
        const char* text;
    };
    const Case cases[] = {
        {1837, "you have clicked outside of the edit plane"},
        {1838, "Could not complete your request because %1."},
        {1928, "the file contains errors"},
        {1929, "the file version is new and cannot be read"},
        {1930, "the file is not the correct type"},
        {1932, "the STL file is not readable.  STL files must be binary"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        std::optional<std::string> text = LoadStringResource(c.id);
        // Has to be an ASSERT, because the next line dereferences the optional.
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(*text, c.text);
    }
    // An unknown id gives no value here, while FormatStringResource below turns the same case into
    // an empty string.
    EXPECT_FALSE(LoadStringResource(1).has_value());
    EXPECT_FALSE(LoadStringResource(0).has_value());
}

TEST(StringTable, PlaceholdersAreSubstituted) {
    struct Case {
        const char* pattern;
        const char* expected;
    };
    const Case cases[] = {
        {"%1 and %2", "a and b"},
        {"%2%1", "ba"},
        {"100% sure, %1", "100% sure, a"},
        {"%3 stays", "%3 stays"},  // no third argument
        {"%%1", "%a"},
        {"ends with %", "ends with %"},
        {"%0 is no placeholder", "%0 is no placeholder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        // Each pattern gets the same two arguments. In "%%1" the first percent sign stays and the
        // following %1 becomes a, giving "%a".
        EXPECT_EQ(SubstitutePlaceholders(c.pattern, {"a", "b"}), c.expected);
    }
    EXPECT_EQ(FormatStringResource(1838, {"the file contains errors"}),
              "Could not complete your request because the file contains errors.");
    EXPECT_EQ(FormatStringResource(1, {"x"}), "");
}

TEST(UserMessages, ScopedSinksNestAndRestore) {
    RecordingMessageSink outer;
    {
        ScopedUserMessageSink outerScope(outer);
        RecordingMessageSink inner;
        {
            ScopedUserMessageSink innerScope(inner);
            UserMessage question;
            question.text = "Continue?";
            question.icon = MessageIcon::Question;
            question.buttons = MessageButtons::YesNo;
            question.defaultReply = MessageReply::No;
            // Without an override the recording sink answers with the question's default reply.
            EXPECT_EQ(ShowUserMessage(question), MessageReply::No);
            MessageReply yes = MessageReply::Yes;
            // The sink keeps a pointer, so the variable must live as long as questions are asked.
            inner.replyOverride = &yes;
            EXPECT_EQ(ShowUserMessage(question), MessageReply::Yes);
        }
        // Both questions are recorded, the overridden one too; the size is asserted before element
        // 0 is read.
        ASSERT_EQ(inner.messages.size(), 2u);
        EXPECT_EQ(inner.messages[0].text, "Continue?");
        EXPECT_EQ(inner.messages[0].buttons, MessageButtons::YesNo);
        // The inner sink replaces the outer one and does not pass messages on.
        EXPECT_TRUE(outer.messages.empty());

        ShowUserMessage("after the inner scope", MessageIcon::Warning);
        ASSERT_EQ(outer.messages.size(), 1u);
        EXPECT_EQ(outer.messages[0].icon, MessageIcon::Warning);
    }
    ShowUserMessage("to stderr");  // the default sink again
    // The outer recorder still exists but its scope has ended, so its count stays at 1.
    EXPECT_EQ(outer.messages.size(), 1u);
}

}  // namespace
}  // namespace string_table_test_cpp
