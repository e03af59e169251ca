/*
 * Holds one value as a kind, a by-reference flag and a payload, and converts it between kinds. The
 * static makers set all three together, and the Get functions read the payload only when kind and
 * flag match. The To functions first swap a reference for the value it leads to, then switch on
 * the kind. ConvertTo picks one of them by a kind given at run time, and StoreThroughRef uses them
 * to fit a value to the caller's storage. A failed conversion is an empty optional, not an
 * exception.
 */
#include "platform/dispatch/Variant.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace variant_cpp {

// Nearest whole number, exact halves to the even one; nothing for values
// that are not numbers or do not fit in 32 bits.
std::optional<int32_t> RoundToI4(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    // floor goes towards minus infinity, so the fraction is in 0 to 1 for negative values too. 2.5
    // gives 2 and stays, 3.5 gives 3, which is odd, and goes up to 4; -2.5 gives -3 and goes up to
    // -2.
    double whole = std::floor(value);
    const double fraction = value - whole;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
    // Checked after rounding, because rounding can cross the limit: 2147483647.4 still fits,
    // 2147483647.5 becomes 2147483648 and does not. Casting a double that is out of range would be
    // undefined behaviour.
    if (whole < static_cast<double>(std::numeric_limits<int32_t>::min()) ||
        whole > static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::nullopt;
    return static_cast<int32_t>(whole);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A number written as text, with blanks around it allowed; nothing for any
// other text.
std::optional<double> ParseNumber(const std::string& text) {
    size_t first = 0, last = text.size();
    while (first < last && IsBlank(text[first])) ++first;
    while (last > first && IsBlank(text[last - 1])) --last;
    // Empty or all-blank text is not a number, unlike the Empty kind, which converts to 0. The
    // check also keeps the read of *begin below inside the text.
    if (first == last) return std::nullopt;
    const char* begin = text.data() + first;
    const char* end = text.data() + last;
    if (*begin == '+') ++begin;  // from_chars takes no plus sign
    double value = 0.0;
    auto [stop, error] = std::from_chars(begin, end, value);
    // from_chars stops at the first character it cannot use, so "12abc" is turned down by
    // comparing stop with end. It also accepts "inf" and "nan", which the last test rejects.
    if (error != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Only text is folded, and only A to Z, so word must be given in lower case.
bool EqualsIgnoringCase(const std::string& text, const char* word) {
    size_t i = 0;
    for (; i < text.size() && word[i]; ++i) {
        const char a = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (a != word[i]) return false;
    }
    // Both must end together; otherwise "tru" or "truest" would match "true".
    return i == text.size() && !word[i];
}

std::string FormatDouble(double value) {
    char buffer[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // with a point whatever the locale: 0.1 gives "0.1", 3.0 gives "3".
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc()) return "0";
    return std::string(buffer, end);
}

// The Get functions return references, so for a kind that does not match they need objects that
// outlive the call; a temporary would leave the caller with a dangling reference.
const std::string kNoText;
const DispatchPtr kNoObject;
const std::vector<double> kNoDoubles;
const std::vector<int32_t> kNoLongs;

}  // namespace variant_cpp

const char* VarTypeName(VarType type) {
    // There is no default case, so compilers that check enum switches can report a kind added
    // without a name. The "?" is for values outside the enum.
    switch (type) {
    case VarType::Empty: return "Empty";
    case VarType::I2: return "Integer";
    case VarType::I4: return "Long";
    case VarType::R8: return "Double";
    case VarType::Bool: return "Boolean";
    case VarType::BStr: return "String";
    case VarType::Dispatch: return "Object";
    case VarType::Missing: return "Missing";
    case VarType::Variant: return "Variant";
    case VarType::ArrayR8: return "Double()";
    case VarType::ArrayI4: return "Long()";
    }
    return "?";
}

// --- Making

Variant Variant::FromI2(int16_t value) { return Variant(VarType::I2, false, value); }
Variant Variant::FromI4(int32_t value) { return Variant(VarType::I4, false, value); }
Variant Variant::FromR8(double value) { return Variant(VarType::R8, false, value); }
// Shares the int16_t alternative of the payload with I2, so only type_ tells true from the number
// -1.
Variant Variant::FromBool(bool value) { return Variant(VarType::Bool, false, static_cast<int16_t>(value ? -1 : 0)); }
Variant Variant::FromBStr(std::string value) { return Variant(VarType::BStr, false, std::move(value)); }
// A null object becomes Empty, so this maker gives the Dispatch kind only to a real object.
// Describe relies on that when it calls through the pointer.
Variant Variant::FromDispatch(DispatchPtr object) {
    if (!object) return Variant();
    return Variant(VarType::Dispatch, false, std::move(object));
}
Variant Variant::Missing() { return Variant(VarType::Missing, false, std::monostate()); }
Variant Variant::FromArrayR8(std::vector<double> values) { return Variant(VarType::ArrayR8, false, std::move(values)); }
Variant Variant::FromArrayI4(std::vector<int32_t> values) {
    return Variant(VarType::ArrayI4, false, std::move(values));
}
Variant Variant::RefI2(int16_t* target) { return Variant(VarType::I2, true, target); }
Variant Variant::RefI4(int32_t* target) { return Variant(VarType::I4, true, target); }
Variant Variant::RefR8(double* target) { return Variant(VarType::R8, true, target); }
Variant Variant::RefBStr(std::string* target) { return Variant(VarType::BStr, true, target); }
Variant Variant::RefVariant(Variant* target) { return Variant(VarType::Variant, true, target); }

// The result is never itself a reference, which is why the conversions can call themselves on it
// and recurse just once. A null target gives Empty. Values are copied, whole arrays included.
Variant Variant::Dereferenced() const {
    if (!byRef_) return *this;
    switch (type_) {
    case VarType::I2: {
        int16_t* target = std::get<int16_t*>(payload_);
        return target ? FromI2(*target) : Variant();
    }
    case VarType::I4: {
        int32_t* target = std::get<int32_t*>(payload_);
        return target ? FromI4(*target) : Variant();
    }
    case VarType::R8: {
        double* target = std::get<double*>(payload_);
        return target ? FromR8(*target) : Variant();
    }
    case VarType::BStr: {
        std::string* target = std::get<std::string*>(payload_);
        return target ? FromBStr(*target) : Variant();
    }
    case VarType::Variant: {
        // A chain of Variant references ends at a value; one that loops
        // back on itself ends empty rather than never.
        const Variant* at = std::get<Variant*>(payload_);
        // Walks the Variant links only; a reference to a number or text at the end of the chain is
        // resolved by the call after the loop.
        for (int hops = 0; at && at->byRef_ && at->type_ == VarType::Variant; ++hops) {
            if (hops > 64) return Variant();
            at = std::get<Variant*>(at->payload_);
        }
        return at ? at->Dereferenced() : Variant();
    }
    default: return Variant();
    }
}

// --- Reading the stored value

int16_t Variant::GetI2() const { return type_ == VarType::I2 && !byRef_ ? std::get<int16_t>(payload_) : 0; }
int32_t Variant::GetI4() const { return type_ == VarType::I4 && !byRef_ ? std::get<int32_t>(payload_) : 0; }
double Variant::GetR8() const { return type_ == VarType::R8 && !byRef_ ? std::get<double>(payload_) : 0.0; }
bool Variant::GetBool() const { return type_ == VarType::Bool && !byRef_ && std::get<int16_t>(payload_) != 0; }
const std::string& Variant::GetBStr() const {
    return type_ == VarType::BStr && !byRef_ ? std::get<std::string>(payload_) : variant_cpp::kNoText;
}
const DispatchPtr& Variant::GetDispatch() const {
    return type_ == VarType::Dispatch && !byRef_ ? std::get<DispatchPtr>(payload_) : variant_cpp::kNoObject;
}
const std::vector<double>& Variant::GetArrayR8() const {
    return type_ == VarType::ArrayR8 && !byRef_ ? std::get<std::vector<double>>(payload_) : variant_cpp::kNoDoubles;
}
const std::vector<int32_t>& Variant::GetArrayI4() const {
    return type_ == VarType::ArrayI4 && !byRef_ ? std::get<std::vector<int32_t>>(payload_) : variant_cpp::kNoLongs;
}

// --- Conversions

std::optional<int32_t> Variant::ToI4() const {
    if (byRef_) return Dereferenced().ToI4();
    switch (type_) {
    case VarType::Empty: return 0;
    case VarType::I2: return GetI2();
    case VarType::I4: return GetI4();
    case VarType::Bool: return GetBool() ? -1 : 0;
    case VarType::R8: return variant_cpp::RoundToI4(GetR8());
    case VarType::BStr: {
        std::optional<double> number = variant_cpp::ParseNumber(GetBStr());
        if (!number) return std::nullopt;
        return variant_cpp::RoundToI4(*number);
    }
    default: return std::nullopt;
    }
}

std::optional<int16_t> Variant::ToI2() const {
    std::optional<int32_t> value = ToI4();
    if (!value || *value < std::numeric_limits<int16_t>::min() || *value > std::numeric_limits<int16_t>::max())
        return std::nullopt;
    return static_cast<int16_t>(*value);
}

std::optional<double> Variant::ToR8() const {
    if (byRef_) return Dereferenced().ToR8();
    switch (type_) {
    case VarType::Empty: return 0.0;
    case VarType::I2: return GetI2();
    case VarType::I4: return GetI4();
    case VarType::Bool: return GetBool() ? -1.0 : 0.0;
    case VarType::R8: return GetR8();
    case VarType::BStr: return variant_cpp::ParseNumber(GetBStr());
    default: return std::nullopt;
    }
}

std::optional<bool> Variant::ToBool() const {
    if (byRef_) return Dereferenced().ToBool();
    switch (type_) {
    case VarType::Empty: return false;
    case VarType::I2: return GetI2() != 0;
    case VarType::I4: return GetI4() != 0;
    case VarType::Bool: return GetBool();
    case VarType::R8: return GetR8() != 0.0;
    case VarType::BStr: {
        const std::string& text = GetBStr();
        // The words are compared with the whole text, blanks included, before it is tried as a
        // number. "TRUE" and " 2 " give true, "0" gives false, "yes" does not convert.
        if (variant_cpp::EqualsIgnoringCase(text, "true")) return true;
        if (variant_cpp::EqualsIgnoringCase(text, "false")) return false;
        std::optional<double> number = variant_cpp::ParseNumber(text);
        if (!number) return std::nullopt;
        return *number != 0.0;
    }
    default: return std::nullopt;
    }
}

std::optional<std::string> Variant::ToBStr() const {
    if (byRef_) return Dereferenced().ToBStr();
    switch (type_) {
    case VarType::Empty: return std::string();
    case VarType::I2: return std::to_string(GetI2());
    case VarType::I4: return std::to_string(GetI4());
    case VarType::Bool: return std::string(GetBool() ? "True" : "False");
    case VarType::R8: return variant_cpp::FormatDouble(GetR8());
    case VarType::BStr: return GetBStr();
    default: return std::nullopt;
    }
}

std::optional<DispatchPtr> Variant::ToDispatch() const {
    if (byRef_) return Dereferenced().ToDispatch();
    // An optional holding a null pointer is a successful conversion to no object; an empty
    // optional means the value is of a kind that cannot be an object.
    if (type_ == VarType::Empty) return DispatchPtr();
    if (type_ == VarType::Dispatch) return GetDispatch();
    return std::nullopt;
}

std::optional<Variant> Variant::ConvertTo(VarType type) const {
    switch (type) {
    case VarType::Empty:
        if (Dereferenced().IsEmpty()) return Variant();
        return std::nullopt;
    case VarType::I2:
        // The condition tests whether the optional holds a value, not the value itself, so a
        // converted 0 or false still counts as success here and in the cases below.
        if (auto value = ToI2()) return FromI2(*value);
        return std::nullopt;
    case VarType::I4:
        if (auto value = ToI4()) return FromI4(*value);
        return std::nullopt;
    case VarType::R8:
        if (auto value = ToR8()) return FromR8(*value);
        return std::nullopt;
    case VarType::Bool:
        if (auto value = ToBool()) return FromBool(*value);
        return std::nullopt;
    case VarType::BStr:
        if (auto value = ToBStr()) return FromBStr(std::move(*value));
        return std::nullopt;
    case VarType::Dispatch:
        // Empty converts to a null pointer, which FromDispatch turns back into Empty, so the
        // result's kind is not Dispatch in that case.
        if (auto value = ToDispatch()) return FromDispatch(std::move(*value));
        return std::nullopt;
    case VarType::Missing:
        if (Dereferenced().IsMissing()) return Missing();
        return std::nullopt;
    case VarType::Variant: return Dereferenced();
    case VarType::ArrayR8:
    case VarType::ArrayI4: {
        // Arrays are passed on only as the same kind; the elements are not converted from one
        // number type to the other.
        Variant value = Dereferenced();
        if (value.type_ == type) return value;
        return std::nullopt;
    }
    }
    return std::nullopt;
}

// Const because the caller's storage changes, not this Variant. The conversion is finished before
// the target is written, so a value that does not convert leaves the target as it was.
bool Variant::StoreThroughRef(const Variant& value) const {
    if (!byRef_) return false;
    switch (type_) {
    case VarType::I2: {
        auto converted = value.ToI2();
        int16_t* target = std::get<int16_t*>(payload_);
        if (!converted || !target) return false;
        *target = *converted;
        return true;
    }
    case VarType::I4: {
        auto converted = value.ToI4();
        int32_t* target = std::get<int32_t*>(payload_);
        if (!converted || !target) return false;
        *target = *converted;
        return true;
    }
    case VarType::R8: {
        auto converted = value.ToR8();
        double* target = std::get<double*>(payload_);
        if (!converted || !target) return false;
        *target = *converted;
        return true;
    }
    case VarType::BStr: {
        auto converted = value.ToBStr();
        std::string* target = std::get<std::string*>(payload_);
        if (!converted || !target) return false;
        *target = std::move(*converted);
        return true;
    }
    // Stores a dereferenced copy, so the target does not end up holding a reference whose storage
    // may be gone after the call.
    case VarType::Variant: {
        Variant* target = std::get<Variant*>(payload_);
        if (!target) return false;
        // A reference to a reference passes the value on.
        if (target->byRef_) return target->StoreThroughRef(value);
        *target = value.Dereferenced();
        return true;
    }
    default: return false;
    }
}

bool Variant::operator==(const Variant& other) const {
    // The kind is compared as well as the payload, since true and the 16-bit -1 hold the same
    // payload. Nothing is converted: Integer 3 and Long 3 differ.
    return type_ == other.type_ && byRef_ == other.byRef_ && payload_ == other.payload_;
}

std::string Variant::Describe() const {
    if (byRef_) return std::string("reference to ") + Dereferenced().Describe();
    switch (type_) {
    case VarType::Empty:
    // Missing has to be caught here, because ToBStr gives nothing for it.
    case VarType::Missing: return VarTypeName(type_);
    case VarType::BStr: return "String \"" + GetBStr() + "\"";
    case VarType::Dispatch: return "Object " + GetDispatch()->GetClassName();
    case VarType::ArrayR8: return "Double(" + std::to_string(GetArrayR8().size()) + ")";
    case VarType::ArrayI4: return "Long(" + std::to_string(GetArrayI4().size()) + ")";
    default: return std::string(VarTypeName(type_)) + " " + ToBStr().value_or("");
    }
}
