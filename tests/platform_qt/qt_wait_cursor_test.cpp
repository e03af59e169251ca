/*
 * Checks that an exception thrown under two nested wait cursors leaves no override cursor behind.
 * The backend is installed before the guards are made, and the previous one is put back before the
 * local backend is destroyed.
 */
#include "platform/qt/QtWaitCursor.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>

#include <stdexcept>

#include "support/gui_application.h"

namespace qt_wait_cursor_test_cpp {
namespace {

namespace {

TEST(QtWaitCursor, ExceptionInsideNestedWaitCursorsLeavesTheArrow) {
    EnsureGuiApplication();
    ui::QtWaitCursor backend;
    ui::WaitCursorBackend* previous = ui::SetWaitCursorBackend(&backend);
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    try {
        // Unwinding destroys inner first, then outer, before the handler is entered.
        ui::WaitCursor outer;
        ui::WaitCursor inner;
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        throw std::runtime_error("failed while busy");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    ui::SetWaitCursorBackend(previous);
}

}  // namespace

}  // namespace
}  // namespace qt_wait_cursor_test_cpp
