#pragma once
// A four-character tag: one 32-bit word naming classes, attributes, record
// kinds, notices and controls. Text tags keep their characters in memory order
// (byte 0 = first character); numeric tags are the number itself.

#include <cstddef>
#include <cstdint>
#include <string>

class FourCC {
public:
    static constexpr uint32_t kNullValue = 0x2E2E2E2Eu;  // "...."

    constexpr FourCC() : value_(kNullValue) {}
    constexpr explicit FourCC(uint32_t value) : value_(value) {}
    // Copies at most four characters like strncpy: a shorter text leaves zero
    // bytes behind its end. Building the word byte by byte (rather than
    // reinterpreting memory) makes the layout independent of the host's
    // endianness: byte i of the stored word is always character i.
    constexpr FourCC(const char* text) : value_(0) {  // NOLINT: implicit, tags are written as texts everywhere
        if (!text) {
            value_ = kNullValue;
            return;
        }
        for (int i = 0; i < 4 && text[i] != '\0'; ++i)
            value_ |= static_cast<uint32_t>(static_cast<unsigned char>(text[i])) << (8 * i);
    }
    FourCC(const std::string& text) : FourCC(text.c_str()) {}

    constexpr uint32_t GetValue() const { return value_; }
    constexpr bool IsNull() const { return value_ == kNullValue; }
    // The four bytes of the word in memory order.
    std::string ToString() const;
    constexpr char Byte(int i) const { return static_cast<char>((value_ >> (8 * i)) & 0xFF); }

    friend constexpr bool operator==(const FourCC& a, const FourCC& b) { return a.value_ == b.value_; }
    friend constexpr bool operator==(const FourCC& a, uint32_t b) { return a.value_ == b; }
    friend constexpr bool operator==(const FourCC& a, const char* b) { return a == FourCC(b); }

private:
    uint32_t value_;
};

struct FourCCHash {
    size_t operator()(const FourCC& t) const noexcept { return t.GetValue(); }
};

// The null tag, kept twice for callers that want either spelling.
inline constexpr FourCC kNullTag("....");
inline constexpr FourCC kNullTagNumeric(FourCC::kNullValue);
static_assert(kNullTag == kNullTagNumeric);
