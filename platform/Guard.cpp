/*
 * Turns an exception that escapes a callback into a message for the user: CallGuarded catches it,
 * and ReportCurrentException throws it again to sort it by type.
 */
#include "platform/Guard.h"

#include <exception>
#include <string>

#include "core/CVException.h"
#include "core/StringTable.h"
#include "core/UserMessages.h"
#include "platform/PlatformStrings.h"

namespace ui {

void ReportCurrentException() {
    try {
        // Needs an exception in flight; with none, a bare throw ends the program through
        // std::terminate.
        throw;
    } catch (const CVException& e) {
        e.ReportError();
    } catch (const std::exception& e) {
        ShowUserMessage(FormatStringResource(strings::kUnexpectedError, {e.what()}));
    } catch (...) {
        ShowUserMessage(LoadStringResource(::strings::kNoErrorMessage).value_or(std::string()));
    }
}

bool CallGuarded(const std::function<void()>& fn) {
    try {
        fn();
        return true;
    } catch (...) {
        // Reporting must not throw out of the guard either.
        try {
            ReportCurrentException();
        } catch (...) {
        }
        return false;
    }
}

}  // namespace ui
