#pragma once
// How automation calls fail: a dispatch error whose code names the reason and
// whose description is the reason's text from the string table, with the
// program's title as its source.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/UserMessages.h"
#include "platform/dispatch/DispatchException.h"
#include "platform/dispatch/Variant.h"

enum class AutomationError : int32_t {
    FrameBeyondHistory = 1001,    // 1896
    FileOpenFailed = 1002,        // 1841
    BodyTypeNotSupported = 1003,  // 1916, with the type asked for
    NoSuchColumn = 1004,          // 1917, with the column
    FormulaSyntax = 1005,         // 1922, with the formula
    NegativeExtent = 1006,        // 1924
    FrameOutOfRange = 1007,       // 1933
    NoGLContext = 1008,           // 1935
    InvalidParameter = 1009,      // 1938, with the parameter's position
    ObjectGone = 1010,            // 61770: the object a script holds was destroyed
    SaveFailed = 1011,            // 61704, with the document; or the text the save reported
    NoDisplay = 1012,             // 61790: no window can be shown here
    FolderNotEntered = 1013,      // 61791, with the folder and the reason: CurrentDirectory
};

namespace automation_strings {
inline constexpr uint32_t kFrameBeyondHistory = 1896;
inline constexpr uint32_t kFileOpenFailed = 1841;
inline constexpr uint32_t kBodyTypeNotSupported = 1916;  // "%1"
inline constexpr uint32_t kNoSuchColumn = 1917;          // "%d"
inline constexpr uint32_t kFormulaSyntax = 1922;         // "%1"
inline constexpr uint32_t kNegativeExtent = 1924;
inline constexpr uint32_t kFrameOutOfRange = 1933;
inline constexpr uint32_t kNoGLContext = 1935;
inline constexpr uint32_t kInvalidParameter = 1938;  // "%d"
inline constexpr uint32_t kObjectGone = 61770;
inline constexpr uint32_t kSaveFailed = 61704;  // "%1"
inline constexpr uint32_t kNoDisplay = 61790;
// %1 the folder, %2 the reason: the file layer's words for the system's
// error (ReasonOfFailure), or one of the two below.
inline constexpr uint32_t kFolderNotEntered = 61791;
inline constexpr uint32_t kNoFolderGiven = 61792;
inline constexpr uint32_t kFolderCannotBeEntered = 61798;  // %1 the system's reason
inline constexpr uint32_t kNoOpenGL = 61799;  // DGLContext Render where no GL context can be made (code 1008)
inline constexpr uint32_t kNotWhole = 61810;  // %1 member, %2 position, %3 the value given (code 1009)
}  // namespace automation_strings

// The error's string with its placeholder ("%1" or "%d") replaced by the
// argument.
DispatchException MakeAutomationError(AutomationError error, std::string_view argument = {});
[[noreturn]] void ThrowAutomationError(AutomationError error, std::string_view argument = {});
// The same with a number for the placeholder (a column, a position).
[[noreturn]] void ThrowAutomationError(AutomationError error, long number);

// Error 1009 for a number with a fraction given where a member takes a
// whole number (a frame, a count, an index, an id): every automation
// class's DispatchObject::FractionRefused.
DispatchException WholeNumberRefused(const std::string& member, size_t position, const Variant& given);

// Texts scripts hand in are refused when they hold a NUL: the file system
// and the formula parser would stop reading there and act on a shorter text.
bool HoldsNul(std::string_view text);
// Error 1009 naming the argument's position unless the number is finite.
void RequireFinite(double value, long position);
// A path as a message names it: each NUL written as "\0", and one far
// longer than any the system takes (twice PATH_MAX) cut there, with its
// length (QuotedForMessage).
std::string ShownPath(std::string_view text);
// A text a script gave (a name, a formula, a kind), as a message quotes it:
// NULs as ShownPath writes them, and a text of more than 100 characters cut
// there, with its length ("yyy... (40000 characters)").
std::string ShownText(std::string_view text);

// While a script waits for a call: the messages the call shows are kept to
// become its error (the same words the user would have read in a box)
// instead of going where nobody reads them.
class ScriptMessageCapture {
public:
    ScriptMessageCapture() = default;
    ScriptMessageCapture(const ScriptMessageCapture&) = delete;
    ScriptMessageCapture& operator=(const ScriptMessageCapture&) = delete;

    // The kept messages, one a line.
    std::string Text() const;
    // A call that worked shows what it had to say after all.
    void PassOn();

private:
    class Keeper : public UserMessageSink {
    public:
        MessageReply Show(const UserMessage& message) override;
        std::vector<UserMessage> messages;
    };

    Keeper kept_;
    std::optional<ScopedUserMessageSink> sink_{std::in_place, kept_};
};

// The error for a call that failed: the code with the kept messages as its
// description, or the code's own text when nothing was said.
[[noreturn]] void ThrowWithMessages(AutomationError error, const ScriptMessageCapture& messages,
                                    std::string_view argument = {});
// The same with the code's own text first and the kept messages after it,
// one a line.
[[noreturn]] void ThrowWithReasons(AutomationError error, const ScriptMessageCapture& messages);
