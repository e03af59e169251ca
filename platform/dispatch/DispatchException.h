#pragma once
// A failed dispatch call: a code, a description for the user and the source
// (the program's title, string 57344). The program's own failures use codes
// of their own; the dispatch layer's failures (a name or id no member has,
// the wrong number of arguments, an argument that does not convert, a value
// given to something that cannot take one) use the codes below, with a text
// that names member and class.
//
// Every exception that leaves a member is turned into one at the invoke
// boundary (FromCurrentException): a DispatchException as it is, a
// CVException with its code and the text it would report, running out of
// memory as kOutOfMemory with the layer's own text, anything else with code 0
// and its own text.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

namespace dispatch_errors {
// The layer's own codes, as late-bound callers have always seen them.
inline constexpr int32_t kTypeMismatch = static_cast<int32_t>(0x80020005u);
inline constexpr int32_t kUnknownName = static_cast<int32_t>(0x80020006u);
inline constexpr int32_t kMemberNotFound = static_cast<int32_t>(0x80020003u);
inline constexpr int32_t kBadArgumentCount = static_cast<int32_t>(0x8002000Eu);
inline constexpr int32_t kArgumentNotOptional = static_cast<int32_t>(0x8002000Fu);
inline constexpr int32_t kReadOnly = static_cast<int32_t>(0x800A017Fu);  // set not supported
// The program ran out of memory: the call was abandoned, what it had done kept.
inline constexpr int32_t kOutOfMemory = static_cast<int32_t>(0x8007000Eu);
}  // namespace dispatch_errors

// Ids of the layer's texts (resources/strings/platform.txt).
namespace dispatch_strings {
inline constexpr uint32_t kProgramTitle = 57344;        // the source of every dispatch error
inline constexpr uint32_t kUnknownName = 64110;         // %1 name, %2 class
inline constexpr uint32_t kMemberNotFound = 64111;      // %1 id, %2 class
inline constexpr uint32_t kBadArgumentCount = 64112;    // %1 member, %2 class, %3 expected, %4 given
inline constexpr uint32_t kArgumentNotOptional = 64113; // %1 member, %2 class, %3 position
inline constexpr uint32_t kTypeMismatch = 64114;        // %1 member, %2 class, %3 position, %4 type, %5 value
inline constexpr uint32_t kReadOnly = 64115;            // %1 member, %2 class
inline constexpr uint32_t kOutOfMemory = 64116;
}  // namespace dispatch_strings

class DispatchException : public std::exception {
public:
    // The source is the program's title.
    DispatchException(int32_t code, std::string description);
    DispatchException(int32_t code, std::string description, std::string source);

    int32_t GetCode() const { return code_; }
    const std::string& GetDescription() const { return description_; }
    const std::string& GetSource() const { return source_; }
    const char* what() const noexcept override { return description_.c_str(); }

    // A kTypeMismatch names the argument that did not convert (its 1-based
    // position among the arguments given, the value of a put last) and the
    // type wanted there, so that a caller can say what it gave in its own
    // terms. 0 and empty for every other error.
    DispatchException& WithMismatch(size_t position, std::string wanted);
    size_t GetMismatchPosition() const { return mismatchPosition_; }
    const std::string& GetMismatchWanted() const { return mismatchWanted_; }

    // The program's title, the source of the program's dispatch errors.
    static std::string ProgramSource();
    // The exception in flight, as a dispatch error (call inside a catch).
    static DispatchException FromCurrentException();
    // The same for a given exception.
    static DispatchException FromException(std::exception_ptr error);

private:
    int32_t code_;
    std::string description_;
    std::string source_;
    size_t mismatchPosition_ = 0;
    std::string mismatchWanted_;
};

// Throws a dispatch error with the program as its source.
[[noreturn]] void ThrowDispatchException(int32_t code, std::string description);
