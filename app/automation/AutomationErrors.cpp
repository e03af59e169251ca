/*
 * Builds and throws the errors that scripts receive, and collects messages raised during a call.
 * An error code selects a string resource, its placeholder is filled with the argument, and the
 * code and text travel together in a DispatchException. ScriptMessageCapture keeps messages in the
 * order they came; they are then either joined into an error's text by the two ThrowWith functions
 * or shown after all by PassOn.
 */
#include "app/automation/AutomationErrors.h"

#include <climits>
#include <cmath>

#include "core/StringHelpers.h"
#include "core/StringTable.h"

namespace automation_errors_cpp {

uint32_t StringOf(AutomationError error) {
    switch (error) {
    case AutomationError::FrameBeyondHistory: return automation_strings::kFrameBeyondHistory;
    case AutomationError::FileOpenFailed: return automation_strings::kFileOpenFailed;
    case AutomationError::BodyTypeNotSupported: return automation_strings::kBodyTypeNotSupported;
    case AutomationError::NoSuchColumn: return automation_strings::kNoSuchColumn;
    case AutomationError::FormulaSyntax: return automation_strings::kFormulaSyntax;
    case AutomationError::NegativeExtent: return automation_strings::kNegativeExtent;
    case AutomationError::FrameOutOfRange: return automation_strings::kFrameOutOfRange;
    case AutomationError::NoGLContext: return automation_strings::kNoGLContext;
    case AutomationError::InvalidParameter: return automation_strings::kInvalidParameter;
    case AutomationError::ObjectGone: return automation_strings::kObjectGone;
    case AutomationError::SaveFailed: return automation_strings::kSaveFailed;
    case AutomationError::NoDisplay: return automation_strings::kNoDisplay;
    case AutomationError::FolderNotEntered: return automation_strings::kFolderNotEntered;
    }
    // Reached just for a value outside the enumeration. The switch has no default, so compilers
    // can warn when a new error lacks its case.
    return 0;
}

// One pass, so that an argument holding "%1" or "%d" stays as written.
std::string FillPlaceholder(const std::string& pattern, std::string_view argument) {
    std::string text;
    text.reserve(pattern.size() + argument.size());
    for (size_t i = 0; i < pattern.size(); ++i) {
        // Both forms take the same argument, wherever they occur: "%1 of %d" with "5" gives "5 of
        // 5". A "%" at the end or before another character is copied as it is.
        if (pattern[i] == '%' && i + 1 < pattern.size() && (pattern[i + 1] == '1' || pattern[i + 1] == 'd')) {
            text += argument;
            ++i;
        } else {
            text += pattern[i];
        }
    }
    return text;
}

}  // namespace automation_errors_cpp

DispatchException MakeAutomationError(AutomationError error, std::string_view argument) {
    // A string that cannot be loaded leaves the description empty; the error code still reaches
    // the script.
    const std::string pattern = LoadStringResource(automation_errors_cpp::StringOf(error)).value_or(std::string());
    return DispatchException(static_cast<int32_t>(error), automation_errors_cpp::FillPlaceholder(pattern, argument));
}

void ThrowAutomationError(AutomationError error, std::string_view argument) {
    throw MakeAutomationError(error, argument);
}

void ThrowAutomationError(AutomationError error, long number) {
    throw MakeAutomationError(error, std::to_string(number));
}

DispatchException WholeNumberRefused(const std::string& member, size_t position, const Variant& given) {
    // The value is dereferenced first so that an argument passed by reference is judged by the
    // type it refers to.
    const Variant value = given.Dereferenced();
    std::string shown;
    if (value.GetType() == VarType::BStr) {
        // The quotes tell the text "12" from the number 12 in the message.
        shown += '"';
        shown += ShownPath(value.GetBStr());
        shown += '"';
    } else {
        shown = value.ToBStr().value_or(std::string());
    }
    return DispatchException(static_cast<int32_t>(AutomationError::InvalidParameter),
                             FormatStringResource(automation_strings::kNotWhole,
                                                  {member, std::to_string(position), shown}));
}

void RequireFinite(double value, long position) {
    // NaN and both infinities are refused; the argument's position fills the placeholder.
    if (!std::isfinite(value)) ThrowAutomationError(AutomationError::InvalidParameter, position);
}

bool HoldsNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

std::string ShownPath(std::string_view text) { return QuotedForMessage(text, 2 * PATH_MAX); }

std::string ShownText(std::string_view text) { return QuotedForMessage(text, 100); }

MessageReply ScriptMessageCapture::Keeper::Show(const UserMessage& message) {
    messages.push_back(message);
    // The caller goes on as if the default button had been pressed, while the copy waits in
    // messages.
    return message.defaultReply;
}

std::string ScriptMessageCapture::Text() const {
    std::string text;
    for (const UserMessage& message : kept_.messages) {
        // Empty texts are skipped so that they leave no blank lines: "a", "" and "b" give "a\nb".
        if (message.text.empty()) continue;
        if (!text.empty()) text += '\n';
        text += message.text;
    }
    return text;
}

void ScriptMessageCapture::PassOn() {
    // The messages move to a local list and sink_ is released before they are shown again. The
    // loop therefore never walks a vector that Keeper::Show could append to, and a second call has
    // nothing left to show.
    std::vector<UserMessage> kept = std::move(kept_.messages);
    kept_.messages.clear();
    sink_.reset();
    for (const UserMessage& message : kept) ShowUserMessage(message);
}

void ThrowWithReasons(AutomationError error, const ScriptMessageCapture& messages) {
    DispatchException plain = MakeAutomationError(error);
    const std::string reported = messages.Text();
    if (reported.empty()) throw plain;
    // The general description stays in front and the collected messages follow on their own lines.
    ThrowDispatchException(static_cast<int32_t>(error), plain.GetDescription() + "\n" + reported);
}

void ThrowWithMessages(AutomationError error, const ScriptMessageCapture& messages, std::string_view argument) {
    const std::string reported = messages.Text();
    // This call always throws, so the line below runs only when there are messages. They then
    // replace the general description, and argument goes unused.
    if (reported.empty()) ThrowAutomationError(error, argument);
    ThrowDispatchException(static_cast<int32_t>(error), reported);
}
