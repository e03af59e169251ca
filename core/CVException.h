#pragma once
// The program's own exception. Its code is the string-table id of the reason
// text (or a negative internal code that names no string); a code of 0 marks
// a refusal whose message was already shown, so reporting it stays silent.
// Thrown by value, caught by reference.

#include <cstdint>
#include <exception>
#include <string>

#include "core/UserMessages.h"

class CVException : public std::exception {
public:
    // Codes the core throws.
    static constexpr int32_t kNullPointer = -108;    // null pointer or failed allocation
    static constexpr int32_t kUnknownClass = -25016;  // unknown or abstract class tag
    static constexpr int32_t kCheckFailed = 2;       // ThrowIfFalse

    explicit CVException(int32_t code, int32_t extra = 0);

    int32_t GetCode() const { return code_; }
    int32_t GetReportCode() const { return reportCode_; }
    int32_t GetExtra() const { return extra_; }

    // The reason text put into "Could not complete your request because %1.".
    // False, with `message` untouched, when the code names no string.
    bool GetErrorMessage(std::string& message) const;
    // The same into a caller's buffer: at most max - 1 characters and a
    // terminating zero, like lstrcpyn.
    bool GetErrorMessage(char* buffer, unsigned max, unsigned* helpId = nullptr) const;

    // Shows the message through the user-message sink: nothing when the report
    // code is 0 (returns Ok), the generic no-message text when the code names
    // no string.
    MessageReply ReportError(MessageButtons buttons = MessageButtons::Ok, uint32_t helpId = 0) const;

    const char* what() const noexcept override { return what_.c_str(); }

private:
    int32_t code_;
    int32_t reportCode_;
    int32_t extra_;
    std::string what_;
};

[[noreturn]] void ThrowCVException(int32_t code, int32_t extra = 0);

// Throws code -108 when the pointer (raw or smart) is null.
template <class P>
inline void ThrowIfNull(const P& pointer) {
    if (pointer == nullptr) ThrowCVException(CVException::kNullPointer, 0);
}

// Throws code 2 when the value is false.
inline void ThrowIfFalse(bool value) {
    if (!value) ThrowCVException(CVException::kCheckFailed, 0);
}
