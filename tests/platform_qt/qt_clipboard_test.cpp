/*
 * Runs the shared clipboard scenario on the Qt clipboard, with a callback that sets text directly
 * through QGuiApplication to act as another program. The text is then read back the same direct
 * way, past the object under test.
 */
#include "platform/qt/QtClipboard.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include "../platform/support/clipboard_scenarios.h"
#include "support/gui_application.h"

namespace qt_clipboard_test_cpp {
namespace {

namespace {

TEST(QtClipboard, KeepsOtherFormatsAndBytesExactly) {
    EnsureGuiApplication();
    ui::QtClipboard clipboard;
    clipboard_scenarios::KeepsOtherFormatsAndBytesExactly(
        clipboard, [](const std::string& text) { QGuiApplication::clipboard()->setText(QString::fromStdString(text)); });
    // Another program still reads its text.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "hello from elsewhere");
}

}  // namespace

}  // namespace
}  // namespace qt_clipboard_test_cpp
