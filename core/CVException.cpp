/*
 * Turns an error code into readable text through the string table and shows it to the user. Both
 * the stored what() text and the reported message come from the same GetErrorMessage lookup.
 */
#include "core/CVException.h"

#include <algorithm>
#include <cstring>

#include "core/StringTable.h"

CVException::CVException(int32_t code, int32_t extra) : code_(code), reportCode_(code), extra_(extra) {
    std::string message;
    // The text is built once here, so what() can return it without allocating. Code -108 names no
    // string and gives "error -108".
    what_ = GetErrorMessage(message) ? message : "error " + std::to_string(code);
}

bool CVException::GetErrorMessage(std::string& message) const {
    if (code_ <= 0) return false;
    std::optional<std::string> reason = LoadStringResource(static_cast<uint32_t>(code_));
    if (!reason) return false;
    std::string text = FormatStringResource(strings::kCouldNotCompleteRequest, {*reason});
    // An empty formatted text leaves the caller's message as it was, yet the result is still true.
    if (!text.empty()) message = text;
    return true;
}

bool CVException::GetErrorMessage(char* buffer, unsigned max, unsigned* helpId) const {
    if (helpId) *helpId = 0;
    std::string message;
    if (!GetErrorMessage(message)) return false;
    if (buffer && max > 0) {
        // One place is kept for the terminating zero: with max 4, "error" becomes "err". A max of
        // 0 writes nothing.
        size_t n = std::min<size_t>(message.size(), max - 1);
        std::memcpy(buffer, message.data(), n);
        buffer[n] = '\0';
    }
    return true;
}

MessageReply CVException::ReportError(MessageButtons buttons, uint32_t helpId) const {
    if (reportCode_ == 0) return MessageReply::Ok;
    UserMessage message;
    if (!GetErrorMessage(message.text)) {
        message.text = LoadStringResource(strings::kNoErrorMessage).value_or(std::string());
    }
    message.icon = MessageIcon::Error;
    message.buttons = buttons;
    message.defaultReply = (buttons == MessageButtons::YesNo || buttons == MessageButtons::YesNoCancel)
                               ? MessageReply::Yes
                               : MessageReply::Ok;
    message.helpId = helpId;
    return ShowUserMessage(message);
}

void ThrowCVException(int32_t code, int32_t extra) { throw CVException(code, extra); }
