#pragma once
// A four-character tag: one 32-bit word naming classes, attributes, record
// kinds, notices and controls. Text tags keep their characters in memory order
// (byte 0 = first character); numeric tags are the number itself.

#include <cstdint>
#include <string>

class FourCC {
public:
    static constexpr uint32_t kNullValue = 0x2E2E2E2Eu;  // "...."

    constexpr FourCC() : value_(kNullValue) {}
    constexpr explicit FourCC(uint32_t value) : value_(value) {}
    // Copies at most four characters like strncpy: a shorter text leaves zero
    // bytes behind its end.
    FourCC(const char* text);  // NOLINT: implicit, tags are written as texts everywhere
    FourCC(const std::string& text) : FourCC(text.c_str()) {}

    uint32_t GetValue() const { return value_; }
    bool IsNull() const { return value_ == kNullValue; }
    // The four bytes of the word in memory order.
    std::string ToString() const;
    char Byte(int i) const { return static_cast<char>((value_ >> (8 * i)) & 0xFF); }

    friend bool operator==(const FourCC& a, const FourCC& b) { return a.value_ == b.value_; }
    friend bool operator==(const FourCC& a, uint32_t b) { return a.value_ == b; }
    friend bool operator==(const FourCC& a, const char* b) { return a == FourCC(b); }

private:
    uint32_t value_;
};

struct FourCCHash {
    size_t operator()(const FourCC& t) const noexcept { return t.GetValue(); }
};

// The null tag, kept twice for callers that want either spelling.
extern const FourCC kNullTag;
extern const FourCC kNullTagNumeric;
