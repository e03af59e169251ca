/*
 * Turns numbers into text and back with to_chars and from_chars, adding the C library behaviour
 * these lack: leading blanks, a plus sign, infinity on overflow, clamped integers and a default
 * precision. The parsers share SkipBlanksAndSign and apply the sign themselves; the printf-like
 * formatters share FormatWith. FormatNumber and ParseNumber sit on top and add the words for
 * infinity. Text without a number reads as 0, and only ParseNumber has a way to report a failure.
 */
#include "core/NumberFormat.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <limits>
#include <system_error>

namespace {

// The six characters isspace accepts in the C locale, spelled out so that the current locale has
// no say.
bool IsCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Skips white space and one sign; returns the index of what follows.
size_t SkipBlanksAndSign(std::string_view text, bool* negative) {
    size_t i = 0;
    while (i < text.size() && IsCSpace(text[i])) ++i;
    *negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        *negative = text[i] == '-';
        ++i;
    }
    return i;
}

// from_chars reports out of range without a value; strtod gives +-HUGE_VAL on
// overflow and 0 on underflow. Tell the two apart from the decimal exponent of
// the leading significant digit of the matched text.
double OutOfRangeValue(std::string_view number) {
    size_t i = 0;
    long intDigits = 0;
    bool seenNonZero = false;
    while (i < number.size() && IsDigit(number[i])) {
        if (number[i] != '0') seenNonZero = true;
        // Counting starts at the first non-zero digit, so leading zeros do not raise the
        // magnitude.
        if (seenNonZero) ++intDigits;
        ++i;
    }
    long fracZeros = 0;
    if (i < number.size() && number[i] == '.') {
        ++i;
        while (i < number.size() && IsDigit(number[i])) {
            if (!seenNonZero) {
                if (number[i] == '0') {
                    ++fracZeros;
                } else {
                    seenNonZero = true;
                }
            }
            ++i;
        }
    }
    long exponent = 0;
    if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < number.size() && (number[i] == '+' || number[i] == '-')) {
            negative = number[i] == '-';
            ++i;
        }
        while (i < number.size() && IsDigit(number[i])) {
            // Stops growing below ten million, which is enough to settle the question and keeps
            // long from overflowing however many digits follow.
            if (exponent < 1000000) exponent = exponent * 10 + (number[i] - '0');
            ++i;
        }
        if (negative) exponent = -exponent;
    }
    // The power of ten of the first significant digit: 123e400 gives 2 + 400 = 402, so infinity;
    // 0.001e-400 gives -3 - 400 = -403, so 0.
    long leading = (intDigits > 0 ? intDigits - 1 : -(fracZeros + 1)) + exponent;
    return leading > 0 ? HUGE_VAL : 0.0;
}

std::string FormatWith(double value, std::chars_format format, int precision) {
    if (precision < 0) precision = 6;  // printf's rule for a negative precision
    if (precision > 1100) precision = 1100;  // beyond every exact digit of a double
    // The 400 extra characters hold what the precision does not count: in fixed form up to 309
    // digits before the point, besides the sign and the point.
    std::string text(static_cast<size_t>(precision) + 400, '\0');
    auto result = std::to_chars(text.data(), text.data() + text.size(), value, format, precision);
    if (result.ec != std::errc()) return std::string();
    text.resize(static_cast<size_t>(result.ptr - text.data()));
    return text;
}

}  // namespace

double PositiveInfinity() {
    static const double infinity = std::numeric_limits<double>::infinity();
    return infinity;
}

void ClampHuge(double& x) {
    // A NaN fails the comparison and stays as it is; exactly 1e120 stays finite.
    if (std::fabs(x) > 1e120) x = x > 0 ? PositiveInfinity() : -PositiveInfinity();
}

std::string FormatNumber(short precision, int /*unused*/, double value) {
    ClampHuge(value);
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    std::string text = FormatGeneral(value, precision < 0 ? 20 : precision);
    size_t e = text.find('e');
    if (e != std::string::npos) {
        // "1.5e+05" becomes "1.5e+5"; the loop stops in time to leave at least one exponent digit.
        size_t p = e + 1;
        if (p < text.size() && (text[p] == '+' || text[p] == '-')) ++p;
        while (p + 1 < text.size() && text[p] == '0') text.erase(p, 1);
    }
    return text;
}

bool ParseNumber(std::string_view text, double* out) {
    // Looks at the characters, not at their order: "1e5-3" passes, reads as its prefix 100000 and
    // returns true.
    if (text.find_first_not_of("01234567890.Ee+- ") == std::string_view::npos) {
        *out = TextToDouble(text);
        return !std::isnan(*out);
    }
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    if (upper == "INF") {
        *out = PositiveInfinity();
        return true;
    }
    if (upper == "-INF") {
        *out = -PositiveInfinity();
        return true;
    }
    *out = 0.0;
    return false;
}

double SafeAtan2(double y, double x) {
    // The test also catches -0.0, where atan2 would give pi for y = 0.
    if (x == 0.0) return y >= 0 ? kHalfPi : -kHalfPi;
    return std::atan2(y, x);
}

double VectorAngle2D(const double v[2]) {
    double x = v[0];
    double y = v[1];
    if (x == 0.0) {
        if (y == 0.0) return 0.0;
        return y > 0 ? kHalfPi : -kHalfPi;
    }
    double angle = std::atan(y / x);
    // atan covers only the right half plane, so the left half is turned by pi: (-1, -1) gives pi/4
    // + pi = 5pi/4.
    return x < 0 ? angle + kPi : angle;
}

void TruncateToLeadingDigit(double& x) {
    if (x == 0.0 || !std::isfinite(x)) return;
    // Work on the shortest decimal text of the value rather than on
    // floor(x / 10^k): the binary scaling is inexact (0.3 / 0.1 and 3e-8 * 1e8
    // fall just below 3) and would drop a value that already is one digit.
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, std::fabs(x), std::chars_format::scientific);
    std::string_view digits(text, static_cast<size_t>(result.ptr - text));  // "d.ddde+kk"
    const size_t e = digits.find('e');
    // 347 is written "3.47e+02", so leading is 3 and exponent 2; TextToInt copes with the plus
    // sign and the leading zero.
    int leading = digits[0] - '0';
    int exponent = TextToInt(digits.substr(e + 1));
    if (x < 0) {
        // Toward -infinity: any further non-zero digit moves the magnitude up.
        if (digits.substr(1, e - 1).find_first_of("123456789") != std::string_view::npos) ++leading;
        // -97 has leading digit 9 and a further 7; the resulting 10 becomes 1 with the exponent
        // raised to 2, which gives -100.
        if (leading == 10) {
            leading = 1;
            ++exponent;
        }
    }
    const std::string rounded = std::to_string(leading) + "e" + std::to_string(exponent);
    // Reading the decimal text gives the double nearest to the rounded value, with no error from
    // multiplying by a power of ten.
    const double magnitude = TextToDouble(rounded);
    x = x < 0 ? -magnitude : magnitude;
}

double TextToDouble(std::string_view text) {
    bool negative = false;
    size_t i = SkipBlanksAndSign(text, &negative);
    std::string_view rest = text.substr(i);
    // from_chars accepts a minus sign of its own, so without this test "+-5" would read as -5.
    if (rest.empty() || rest[0] == '+' || rest[0] == '-') return 0.0;
    double value = 0.0;
    auto result = std::from_chars(rest.data(), rest.data() + rest.size(), value, std::chars_format::general);
    if (result.ec == std::errc::invalid_argument) return 0.0;
    if (result.ec == std::errc::result_out_of_range) {
        // result.ptr marks the end of the matched number, so text after it cannot affect the
        // decision.
        value = OutOfRangeValue(rest.substr(0, static_cast<size_t>(result.ptr - rest.data())));
    }
    return negative ? -value : value;
}

long TextToLong(std::string_view text) {
    bool negative = false;
    size_t i = SkipBlanksAndSign(text, &negative);
    size_t end = i;
    while (end < text.size() && IsDigit(text[end])) ++end;
    if (end == i) return 0;
    unsigned long long magnitude = 0;
    auto result = std::from_chars(text.data() + i, text.data() + end, magnitude);
    const unsigned long long maxPositive = static_cast<unsigned long long>(LONG_MAX);
    // from_chars leaves magnitude at 0 when the digits overflow; this value lies beyond both
    // limits, so either sign clamps below.
    if (result.ec == std::errc::result_out_of_range) magnitude = maxPositive + 2;
    if (negative) {
        // Tested before the cast: the magnitude of LONG_MIN is LONG_MAX + 1, which long cannot
        // hold, and LONG_MIN is the right answer for it too.
        if (magnitude > maxPositive) return LONG_MIN;
        return -static_cast<long>(magnitude);
    }
    return magnitude > maxPositive ? LONG_MAX : static_cast<long>(magnitude);
}

int TextToInt(std::string_view text) {
    long value = TextToLong(text);
    // Where long is no wider than int, TextToLong has already clamped and these tests never apply.
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

std::string FormatGeneral(double value, int precision) {
    return FormatWith(value, std::chars_format::general, precision);
}

std::string FormatFixed(double value, int precision) {
    return FormatWith(value, std::chars_format::fixed, precision);
}

std::string FormatScientific(double value, int precision) {
    return FormatWith(value, std::chars_format::scientific, precision);
}
