/*
 * Builds the errors that carry a code, a description and a source, and turns any other C++
 * exception into one. The conversion rethrows the exception and lets the catch clauses sort it by
 * type. Texts come from the string table, with a fallback for each string that cannot be loaded.
 */
#include "platform/dispatch/DispatchException.h"

#include <new>
#include <utility>

#include "core/CVException.h"
#include "core/StringTable.h"
#include "platform/PlatformStrings.h"

DispatchException::DispatchException(int32_t code, std::string description)
    : DispatchException(code, std::move(description), ProgramSource()) {}

DispatchException::DispatchException(int32_t code, std::string description, std::string source)
    : code_(code), description_(std::move(description)), source_(std::move(source)) {}

std::string DispatchException::ProgramSource() {
    return LoadStringResource(dispatch_strings::kProgramTitle).value_or(ui::kProgramName);
}

// Changes this object and returns it, so the call can be chained onto a new exception.
DispatchException& DispatchException::WithMismatch(size_t position, std::string wanted) {
    mismatchPosition_ = position;
    mismatchWanted_ = std::move(wanted);
    return *this;
}

DispatchException DispatchException::FromCurrentException() { return FromException(std::current_exception()); }

DispatchException DispatchException::FromException(std::exception_ptr error) {
    const std::string noMessage = LoadStringResource(strings::kNoErrorMessage).value_or(std::string());
    // The pointer is null when FromCurrentException is called with no exception being handled, and
    // rethrowing a null pointer is undefined.
    if (!error) return DispatchException(0, noMessage);
    try {
        std::rethrow_exception(error);
    } catch (const DispatchException& e) {
        // Returned as it is, so its own code, source and mismatch details survive.
        return e;
    } catch (const CVException& e) {
        // The text the program would have shown for it.
        std::string text;
        if (!e.GetErrorMessage(text)) text = noMessage;
        return DispatchException(e.GetCode(), text);
    } catch (const std::bad_alloc&) {
        // This clause must stay ahead of std::exception, the base of bad_alloc, or the
        // out-of-memory code would be lost to 0.
        return DispatchException(dispatch_errors::kOutOfMemory,
                                 LoadStringResource(dispatch_strings::kOutOfMemory).value_or(std::string()));
    } catch (const std::exception& e) {
        return DispatchException(0, e.what());
    } catch (...) {
        return DispatchException(0, noMessage);
    }
}

void ThrowDispatchException(int32_t code, std::string description) {
    throw DispatchException(code, std::move(description));
}
