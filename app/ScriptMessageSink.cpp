/*
 * Answers message boxes without a user. Show takes the reply from the set of buttons alone, writes
 * title, text and reply to standard error, and returns that reply to the caller. No state is kept
 * between messages.
 */
#include "app/ScriptMessageSink.h"

#include <cstdio>
#include <string>

#include "core/StringTable.h"

namespace script_message_sink_cpp {

const char* ReplyName(MessageReply reply) {
    switch (reply) {
    case MessageReply::Cancel:
        return "Cancel";
    case MessageReply::No:
        return "No";
    case MessageReply::Yes:
        return "Yes";
    case MessageReply::Retry:
        return "Retry";
    case MessageReply::Ok:
        break;
    }
    // Ok shares this return with any value outside the enumeration, so the result is never null.
    return "OK";
}

}  // namespace script_message_sink_cpp

MessageReply ScriptMessageSink::LeastChangingReply(MessageButtons buttons) {
    switch (buttons) {
    case MessageButtons::OkCancel:
    case MessageButtons::YesNoCancel:
    case MessageButtons::RetryCancel:
        return MessageReply::Cancel;
    case MessageButtons::YesNo:
        return MessageReply::No;
    case MessageButtons::Ok:
        break;
    }
    return MessageReply::Ok;
}

MessageReply ScriptMessageSink::Show(const UserMessage& message) {
    const MessageReply reply = LeastChangingReply(message.buttons);
    const std::string title =
        message.title.empty() ? LoadStringResource(57344).value_or("Pendula 3D") : message.title;
    std::fprintf(stderr, "%s: %s [answered %s]\n", title.c_str(), message.text.c_str(),
                 script_message_sink_cpp::ReplyName(reply));
    // Flushing puts the line out before the caller goes on, even if stderr has been given a
    // buffer.
    std::fflush(stderr);
    return reply;
}
