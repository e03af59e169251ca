/*
 * Checks that wait cursors nest by counting open scopes, and that a scope left normally or by an
 * exception takes back its own push. The tests install a backend through a process-wide setter,
 * open scopes on the stack, and compare the depth count with the pushes the backend recorded.
 */
#include "platform/WaitCursor.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace wait_cursor_test_cpp {
namespace {

namespace {

// Records what the cursor would look like, as a stack of pushed cursors.
class StackBackend : public ui::WaitCursorBackend {
public:
    void Push() override { stack.push_back("wait"); }
    void Pop() override {
        // ASSERT_FALSE returns from Pop on failure, so pop_back never runs on an empty vector,
        // which would be undefined behaviour.
        ASSERT_FALSE(stack.empty()) << "a pop without a push";
        stack.pop_back();
    }
    std::vector<const char*> stack;
};

TEST(WaitCursor, NestedScopesCountAndRestoreTheArrowOnEveryExit) {
    StackBackend backend;
    ui::WaitCursorBackend* previous = ui::SetWaitCursorBackend(&backend);
    EXPECT_EQ(ui::WaitCursor::Depth(), 0);
    {
        ui::WaitCursor outer;
        EXPECT_EQ(ui::WaitCursor::Depth(), 1);
        {
            ui::WaitCursor inner;
            EXPECT_EQ(ui::WaitCursor::Depth(), 2);
            EXPECT_EQ(backend.stack.size(), 2u);
        }
        EXPECT_EQ(ui::WaitCursor::Depth(), 1);
        EXPECT_EQ(backend.stack.size(), 1u);
    }
    EXPECT_EQ(ui::WaitCursor::Depth(), 0);
    EXPECT_TRUE(backend.stack.empty());

    // An exception thrown inside two nested wait cursors leaves the arrow.
    EXPECT_THROW(
        {
            ui::WaitCursor outer;
            ui::WaitCursor inner;
            throw std::runtime_error("failed while busy");
        },
        std::runtime_error);
    EXPECT_EQ(ui::WaitCursor::Depth(), 0);
    EXPECT_TRUE(backend.stack.empty());
    // The setter was given the address of a local, so the earlier backend has to go back before
    // this function returns.
    ui::SetWaitCursorBackend(previous);
}

TEST(WaitCursor, HeadlessBackendCountsWithoutAToolkit) {
    // With no backend the depth must still go 1, then 0.
    ui::SetWaitCursorBackend(nullptr);
    {
        ui::WaitCursor busy;
        EXPECT_EQ(ui::WaitCursor::Depth(), 1);
    }
    EXPECT_EQ(ui::WaitCursor::Depth(), 0);
}

}  // namespace

}  // namespace
}  // namespace wait_cursor_test_cpp
