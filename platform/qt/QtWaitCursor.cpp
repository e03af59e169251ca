/*
 * Stacks wait cursors on Qt's override-cursor stack, so each Push needs its own Pop.
 */
#include "platform/qt/QtWaitCursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace ui {

void QtWaitCursor::Push() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }

void QtWaitCursor::Pop() { QGuiApplication::restoreOverrideCursor(); }

}  // namespace ui
