/*
 * Turns a UserMessage into a modal QMessageBox and the button pressed back into a MessageReply.
 * Show decides whether a box can be used at all, BuildBox fills it in through the three mapping
 * functions, and ReplyOf translates the result of exec. The mappings must stay in step: a button
 * offered by ButtonsOf but not known to ReplyOf would come back as the default reply.
 */
#include "platform/qt/QtMessageSink.h"

#include <QApplication>
#include <QPushButton>
#include <QThread>

#include "platform/Loop.h"
#include "platform/PlatformStrings.h"

namespace ui {
namespace {

// A value outside the enumerators falls out of the switch and gives a box without an icon.
QMessageBox::Icon IconOf(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::None: return QMessageBox::NoIcon;
        case MessageIcon::Error: return QMessageBox::Critical;
        case MessageIcon::Warning: return QMessageBox::Warning;
        case MessageIcon::Information: return QMessageBox::Information;
        case MessageIcon::Question: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// An unlisted value still gets an Ok button, so the user has something to press.
QMessageBox::StandardButtons ButtonsOf(MessageButtons buttons) {
    switch (buttons) {
        case MessageButtons::Ok: return QMessageBox::Ok;
        case MessageButtons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
        case MessageButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
        case MessageButtons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        case MessageButtons::RetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

// NoButton matches nothing in the box, so BuildBox then sets no default button.
QMessageBox::StandardButton ButtonOf(MessageReply reply) {
    switch (reply) {
        case MessageReply::Ok: return QMessageBox::Ok;
        case MessageReply::Cancel: return QMessageBox::Cancel;
        case MessageReply::Yes: return QMessageBox::Yes;
        case MessageReply::No: return QMessageBox::No;
        case MessageReply::Retry: return QMessageBox::Retry;
    }
    return QMessageBox::NoButton;
}

}  // namespace

std::unique_ptr<QMessageBox> QtMessageSink::BuildBox(const UserMessage& message, QWidget* parent) {
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowTitle(QString::fromStdString(message.title.empty() ? std::string(kProgramName) : message.title));
    box->setText(QString::fromStdString(message.text));
    // Without this Qt guesses the format, and a text holding something like "<b>" could lose it as
    // markup.
    box->setTextFormat(Qt::PlainText);
    box->setIcon(IconOf(message.icon));
    box->setStandardButtons(ButtonsOf(message.buttons));
    // The first button of the set is the default when the message names none: YesNoCancel gives
    // Yes, RetryCancel gives Retry.
    const MessageReply first = message.buttons == MessageButtons::Ok || message.buttons == MessageButtons::OkCancel
                                   ? MessageReply::Ok
                               : message.buttons == MessageButtons::RetryCancel ? MessageReply::Retry
                                                                                : MessageReply::Yes;
    // button() is null when the wanted default is not in the box, such as Yes in an Ok box; the
    // choice is then left to Qt.
    if (QAbstractButton* preferred = box->button(ButtonOf(message.defaultButton.value_or(first)))) {
        if (auto* push = qobject_cast<QPushButton*>(preferred)) box->setDefaultButton(push);
    }
    box->setProperty("helpId", static_cast<qulonglong>(message.helpId));
    return box;
}

// Any other result, such as NoButton, gives the message's own default reply.
MessageReply QtMessageSink::ReplyOf(int standardButton, const UserMessage& message) {
    switch (standardButton) {
        case QMessageBox::Ok: return MessageReply::Ok;
        case QMessageBox::Cancel: return MessageReply::Cancel;
        case QMessageBox::Yes: return MessageReply::Yes;
        case QMessageBox::No: return MessageReply::No;
        case QMessageBox::Retry: return MessageReply::Retry;
        default: return message.defaultReply;
    }
}

MessageReply QtMessageSink::Show(const UserMessage& message) {
    QCoreApplication* app = QCoreApplication::instance();
    // Widgets may only be used on the application's thread, and without an application there can
    // be no box.
    if (!app || QThread::currentThread() != app->thread()) {
        StderrMessageSink fallback;
        return fallback.Show(message);
    }
    std::unique_ptr<QMessageBox> box = BuildBox(message, parent_.data());
    int answer;
    // The scope must last as long as exec, so that the loop counts as modal while the box runs its
    // own nested loop.
    if (Loop* loop = Loop::Current()) {
        Loop::ModalScope modal(*loop);
        answer = box->exec();
    } else {
        answer = box->exec();
    }
    return ReplyOf(answer, message);
}

}  // namespace ui
