#pragma once
// Messages to the user as Qt message boxes. Install with SetUserMessageSink.

#include <memory>

#include <QMessageBox>
#include <QPointer>

#include "core/UserMessages.h"

namespace ui {

class QtMessageSink : public UserMessageSink {
public:
    explicit QtMessageSink(QWidget* parent = nullptr) : parent_(parent) {}
    void SetParent(QWidget* parent) { parent_ = parent; }

    // Runs the box modally on the user-interface thread. From any other
    // thread no box can be shown: the message goes to stderr and the
    // default reply is the answer.
    MessageReply Show(const UserMessage& message) override;

    // The box for a message, not yet shown: the title (the program's name
    // when the message has none), icon, buttons, the default reply as the
    // default button. A help id is kept as the property "helpId"; there are
    // no help files, so there is no Help button.
    static std::unique_ptr<QMessageBox> BuildBox(const UserMessage& message, QWidget* parent = nullptr);
    static MessageReply ReplyOf(int standardButton, const UserMessage& message);

private:
    QPointer<QWidget> parent_;
};

}  // namespace ui
