#pragma once
// The value a script passes to and gets from a dispatch object: nothing
// (empty), a 16- or 32-bit whole number, a double, a boolean (stored as -1
// for true, 0 for false), text (UTF-8), a dispatch object, "missing" (an
// optional argument the caller left out), a one-dimensional array of doubles
// or 32-bit numbers, or a reference to a caller's whole number, double, text
// or Variant, through which a member hands a value back.
//
// The conversions follow references. To a whole number: doubles and numeric
// text round half to even ("3" gives 3, 2.5 gives 2), true gives -1; other
// text, and anything beyond 32 bits, does not convert. Empty converts to 0,
// false and "".

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/dispatch/DispatchObject.h"

// A Variant's kind. As the type of a parameter or a result, `Variant` means
// any value and `Empty` (as a result) none.
enum class VarType : uint8_t {
    Empty,
    I2,
    I4,
    R8,
    Bool,
    BStr,
    Dispatch,
    Missing,
    Variant,  // only behind a reference (or as a declared type)
    ArrayR8,
    ArrayI4,
};

// The type's name as automation users know it ("Long", "Double", ...).
const char* VarTypeName(VarType type);

class Variant {
public:
    Variant() = default;  // empty

    static Variant FromI2(int16_t value);
    static Variant FromI4(int32_t value);
    static Variant FromR8(double value);
    static Variant FromBool(bool value);
    static Variant FromBStr(std::string value);
    static Variant FromDispatch(DispatchPtr object);  // empty for null
    static Variant Missing();
    static Variant FromArrayR8(std::vector<double> values);
    static Variant FromArrayI4(std::vector<int32_t> values);
    // References to storage the caller keeps alive for the call.
    static Variant RefI2(int16_t* target);
    static Variant RefI4(int32_t* target);
    static Variant RefR8(double* target);
    static Variant RefBStr(std::string* target);
    static Variant RefVariant(Variant* target);

    // The kind, for a reference the kind it refers to (Variant for a
    // reference to a Variant).
    VarType GetType() const { return type_; }
    bool IsByRef() const { return byRef_; }
    bool IsEmpty() const { return type_ == VarType::Empty && !byRef_; }
    bool IsMissing() const { return type_ == VarType::Missing && !byRef_; }
    // The value a reference leads to, through any chain of Variant
    // references; the Variant itself when it is no reference.
    Variant Dereferenced() const;

    // The stored value of that exact kind (references are not followed);
    // 0, false, "" or null for another kind.
    int16_t GetI2() const;
    int32_t GetI4() const;
    double GetR8() const;
    bool GetBool() const;
    const std::string& GetBStr() const;
    const DispatchPtr& GetDispatch() const;
    const std::vector<double>& GetArrayR8() const;
    const std::vector<int32_t>& GetArrayI4() const;

    // Conversions; nothing when the value does not convert.
    std::optional<int16_t> ToI2() const;
    std::optional<int32_t> ToI4() const;
    std::optional<double> ToR8() const;
    std::optional<bool> ToBool() const;
    std::optional<std::string> ToBStr() const;
    // A dispatch object, or null for empty; nothing for other kinds.
    std::optional<DispatchPtr> ToDispatch() const;
    // The value converted to a declared kind (Variant: the value itself,
    // references followed); nothing when it does not convert.
    std::optional<Variant> ConvertTo(VarType type) const;

    // Stores a value through a reference, converted to the kind the
    // reference holds (a Variant reference takes it as it is). False for no
    // reference, or a value that does not convert.
    bool StoreThroughRef(const Variant& value) const;

    // Same kind and value; references compare by target.
    bool operator==(const Variant& other) const;
    // A short text for messages and test output: `Long 3`, `String "x"`.
    std::string Describe() const;

private:
    using Payload = std::variant<std::monostate, int16_t, int32_t, double, std::string, DispatchPtr,
                                 std::vector<double>, std::vector<int32_t>, int16_t*, int32_t*, double*,
                                 std::string*, Variant*>;
    Variant(VarType type, bool byRef, Payload payload) : type_(type), byRef_(byRef), payload_(std::move(payload)) {}

    VarType type_ = VarType::Empty;
    bool byRef_ = false;
    Payload payload_;
};
