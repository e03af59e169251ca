/*
 * Checks how a UserMessage becomes a QMessageBox and how the pressed button comes back as a
 * MessageReply. BuildBox is examined without showing anything, while Show is driven by a
 * zero-delay timer that answers the modal box from inside its own event loop. That timer has to be
 * queued before Show is called, since Show does not return until the box is answered. Replies
 * given when no box can be shown are covered too, through a worker thread and through the
 * recording and stderr sinks.
 */
#include "platform/qt/QtMessageSink.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>

#include <optional>
#include <thread>

#include "support/gui_application.h"

namespace qt_message_sink_test_cpp {
namespace {

namespace {

// The engine's question after an error it can go on from.
UserMessage EngineQuestion() {
    UserMessage message;
    message.text = "A body has left the world. Do you wish to continue?";
    message.icon = MessageIcon::Warning;
    message.buttons = MessageButtons::YesNo;
    // The reply for when nobody can be asked and the button that Enter presses are separate
    // settings; this question happens to use No for both.
    message.defaultReply = MessageReply::No;
    message.defaultButton = MessageReply::No;
    message.helpId = 0x20000 + 2108;
    return message;
}

TEST(QtMessageSink, EngineQuestionHasYesNoWarningAndNoAsDefault) {
    EnsureGuiApplication();
    auto box = ui::QtMessageSink::BuildBox(EngineQuestion());
    EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
    EXPECT_EQ(box->windowTitle(), "Pendula 3D");
    EXPECT_EQ(box->text().toStdString(), EngineQuestion().text);
    // A help id alone adds no Help button; it only travels along as a property of the box, here
    // 131072 + 2108 = 133180.
    EXPECT_EQ(box->button(QMessageBox::Help), nullptr);
    EXPECT_EQ(box->property("helpId").toULongLong(), 0x20000u + 2108);

    // Without a window the same message is recorded and answered No.
    RecordingMessageSink recorder;
    EXPECT_EQ(recorder.Show(EngineQuestion()), MessageReply::No);
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_EQ(recorder.messages[0].buttons, MessageButtons::YesNo);
}

TEST(QtMessageSink, PlainBoxesAndTitledBoxes) {
    EnsureGuiApplication();
    UserMessage plain;
    plain.text = "A simulation error has occurred (error code 2108).  Do you wish to continue?";
    plain.icon = MessageIcon::None;
    plain.buttons = MessageButtons::YesNo;
    EXPECT_EQ(ui::QtMessageSink::BuildBox(plain)->icon(), QMessageBox::NoIcon);

    // The buttons are left at their default, which the last check shows to be a single OK; a title
    // given in the message replaces the standard one.
    UserMessage titled;
    titled.text = "The palette could not be realized.";
    titled.title = "GetLastError";
    titled.icon = MessageIcon::Information;
    auto box = ui::QtMessageSink::BuildBox(titled);
    EXPECT_EQ(box->windowTitle(), "GetLastError");
    EXPECT_EQ(box->icon(), QMessageBox::Information);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
}

TEST(QtMessageSink, ShowRunsTheBoxAndGivesTheAnswer) {
    EnsureGuiApplication();
    ui::QtMessageSink sink;
    QString shownTitle;
    // The timer can fire only once events are processed, which first happens inside Show, so by
    // then the box is the active modal widget. Clicking Yes, which is not the default, shows that
    // the answer comes from the click.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        shownTitle = box->windowTitle();
        box->button(QMessageBox::Yes)->click();
    });
    EXPECT_EQ(sink.Show(EngineQuestion()), MessageReply::Yes);
    EXPECT_EQ(shownTitle, "Pendula 3D");

    // Off the user-interface thread no box is made: the default answer.
    MessageReply fromWorker = MessageReply::Yes;
    // The variable starts as Yes, so No can only have come from Show. Joining before the check
    // makes the read of it safe from a race.
    std::thread worker([&] { fromWorker = sink.Show(EngineQuestion()); });
    worker.join();
    EXPECT_EQ(fromWorker, MessageReply::No);
}

// Enter presses the first button of a box unless the message names another,
// whatever the box answers when nobody can be asked: the load-transfer notice
// (OK / Cancel, Cancel unattended) is taken by Enter, the erase question
// (Yes / No, No unattended) erases on Enter.
TEST(QtMessageSink, EnterPressesTheFirstButtonUnlessAnotherIsNamed) {
    EnsureGuiApplication();
    // One row pairs the message's settings with the expected outcome: the button Enter should
    // press and the reply Show should then return.
    struct Case {
        MessageButtons buttons;
        MessageReply unattended;
        std::optional<MessageReply> named;
        QMessageBox::StandardButton pressed;
        MessageReply answer;
    };
    // In the first four rows the unattended reply differs from the first button, so a box that
    // took its default from that reply would fail. The last row names No explicitly and so moves
    // Enter away from Yes.
    const Case cases[] = {
        {MessageButtons::OkCancel, MessageReply::Cancel, std::nullopt, QMessageBox::Ok, MessageReply::Ok},
        {MessageButtons::YesNo, MessageReply::No, std::nullopt, QMessageBox::Yes, MessageReply::Yes},
        {MessageButtons::YesNoCancel, MessageReply::Cancel, std::nullopt, QMessageBox::Yes, MessageReply::Yes},
        {MessageButtons::RetryCancel, MessageReply::Cancel, std::nullopt, QMessageBox::Retry, MessageReply::Retry},
        {MessageButtons::YesNo, MessageReply::No, MessageReply::No, QMessageBox::No, MessageReply::No},
    };
    ui::QtMessageSink sink;
    for (const Case& c : cases) {
        UserMessage message;
        message.text = "Go on?";
        message.buttons = c.buttons;
        message.defaultReply = c.unattended;
        message.defaultButton = c.named;
        const auto box = ui::QtMessageSink::BuildBox(message);
        EXPECT_EQ(box->defaultButton(), box->button(c.pressed));
        QTimer::singleShot(0, [] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                // The key goes to the box itself, not to a button, so it is the dialog's own
                // default-button handling that picks what gets pressed.
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QApplication::sendEvent(box, &press);
            }
        });
        EXPECT_EQ(sink.Show(message), c.answer) << int(c.buttons);
    }
}

// The assembler's "Could not assemble" question: Retry and Cancel, Retry
// pressed by Enter; Retry clicked is answered Retry. Nobody can retry on stderr.
TEST(QtMessageSink, RetryCancelBoxesAnswerRetryOrCancel) {
    EnsureGuiApplication();
    UserMessage question;
    question.text = "Could not assemble.";
    question.icon = MessageIcon::Warning;
    question.buttons = MessageButtons::RetryCancel;
    question.defaultReply = MessageReply::Cancel;
    auto box = ui::QtMessageSink::BuildBox(question);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Retry | QMessageBox::Cancel);
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Retry));
    EXPECT_EQ(ui::QtMessageSink::ReplyOf(QMessageBox::Retry, question), MessageReply::Retry);
    EXPECT_EQ(ui::QtMessageSink::ReplyOf(QMessageBox::Cancel, question), MessageReply::Cancel);

    ui::QtMessageSink sink;
    QTimer::singleShot(0, [&] {
        if (auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            shown->button(QMessageBox::Retry)->click();
    });
    EXPECT_EQ(sink.Show(question), MessageReply::Retry);

    // With Retry as the default reply, the Cancel expected below shows that the stderr sink does
    // not simply hand the default back, which could make a caller retry forever.
    question.defaultReply = MessageReply::Retry;
    StderrMessageSink stderrSink;
    EXPECT_EQ(stderrSink.Show(question), MessageReply::Cancel);
}

}  // namespace

}  // namespace
}  // namespace qt_message_sink_test_cpp
