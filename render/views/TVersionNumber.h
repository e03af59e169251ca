#pragma once
// A driver version of up to four dot-separated numbers. A missing field is
// -1; a version is valid when its major number is not negative.

#include <cstdint>
#include <string_view>

class TVersionNumber {
public:
    TVersionNumber() = default;
    TVersionNumber(int32_t major, int32_t minor, int32_t release, int32_t build) {
        Set(major, minor, release, build);
    }

    // Fields are read in order, each from the text up to the next dot with
    // atol's rules (leading number, else 0); an empty rest gives -1. Of a
    // valid version, missing minor, release and build fields become 0.
    void Parse(std::string_view text);
    void Set(int32_t major, int32_t minor, int32_t release, int32_t build);
    bool IsValid() const { return major >= 0; }
    // Field by field from major to build; a missing field on either side
    // ends the comparison with false, as does equality.
    bool IsOlderThan(int32_t major, int32_t minor, int32_t release, int32_t build) const;
    bool IsOlderThan(const TVersionNumber& other) const {
        return IsOlderThan(other.major, other.minor, other.release, other.build);
    }

    int32_t major = -1;
    int32_t minor = -1;
    int32_t release = -1;
    int32_t build = -1;
};
