/*
 * Reads dotted version text into four numbers and compares versions number by number; parsing
 * consumes one view from the left, so the four reads must stay in field order.
 */
#include "render/views/TVersionNumber.h"

#include <climits>
#include <cstdlib>
#include <string>

namespace {

// atol's reading of a field: leading blanks, a sign, digits; anything else
// reads as 0. Saturates rather than overflowing.
int32_t ReadField(std::string_view field) {
    // strtol needs a terminated string, which a view does not promise, hence the copy.
    std::string text(field);
    long value = std::strtol(text.c_str(), nullptr, 10);
    // strtol saturates at the limits of long, so these clamps matter where long is wider than 32
    // bits.
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// Takes the next field off the front of rest; -1 when nothing is left.
int32_t NextField(std::string_view& rest) {
    if (rest.empty()) return -1;
    const size_t dot = rest.find('.');
    if (dot == std::string_view::npos) {
        const int32_t value = ReadField(rest);
        rest = {};
        return value;
    }
    const int32_t value = ReadField(rest.substr(0, dot));
    // The dot goes too: "4..2" reads as 4, 0, 2, while "4." leaves nothing and its minor starts as
    // -1.
    rest.remove_prefix(dot + 1);
    return value;
}

}  // namespace

void TVersionNumber::Parse(std::string_view text) {
    std::string_view rest = text;
    major = NextField(rest);
    minor = NextField(rest);
    release = NextField(rest);
    build = NextField(rest);
    if (major >= 0) {
        if (minor < 0) minor = 0;
        if (release < 0) release = 0;
        if (build < 0) build = 0;
    }
}

void TVersionNumber::Set(int32_t newMajor, int32_t newMinor, int32_t newRelease, int32_t newBuild) {
    major = newMajor;
    minor = newMinor;
    release = newRelease;
    build = newBuild;
}

bool TVersionNumber::IsOlderThan(int32_t otherMajor, int32_t otherMinor, int32_t otherRelease,
                                 int32_t otherBuild) const {
    const int32_t mine[4] = {major, minor, release, build};
    const int32_t theirs[4] = {otherMajor, otherMinor, otherRelease, otherBuild};
    for (int i = 0; i < 4; ++i) {
        if (mine[i] < 0 || theirs[i] < 0) return false;
        if (theirs[i] > mine[i]) return true;
        if (theirs[i] < mine[i]) return false;
    }
    return false;
}
