#pragma once
// How the program answers while a script drives it and nobody watches: each
// message goes to standard error with the answer that changes least (Cancel
// where the box offers it, else No, else OK), never the box's default (a
// save question's default is Yes, which would write a file the script did
// not ask to write).

#include "core/UserMessages.h"

class ScriptMessageSink : public UserMessageSink {
public:
    MessageReply Show(const UserMessage& message) override;

    static MessageReply LeastChangingReply(MessageButtons buttons);
};
