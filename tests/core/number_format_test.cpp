/*
 * Pins down the conversions between numbers and text, the angle helpers and the truncation to a
 * leading digit, mostly by tables of inputs with their expected results. The tables kFormatCases
 * and kParseCases are run twice, once in their own tests and again while CommaLocale has switched
 * the C library to a decimal comma. The expected values are the same both times, which is how
 * independence from the locale is shown.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <unistd.h>

#include "core/NumberFormat.h"

namespace number_format_test_cpp {
namespace {

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct FormatCase {
    double value;
    short precision;
    const char* text;
};

// Precision counts significant digits, so 2/3 at precision 4 gives 0.6667. Beyond 1e120 in
// magnitude a value prints as INF or -INF.
const FormatCase kFormatCases[] = {
    {1e200, 6, "INF"},
    {-1e121, 6, "-INF"},
    {1e120, 6, "1e+120"},  // the limit itself is still a number
    {-1e120, 6, "-1e+120"},
    {kInf, 6, "INF"},
    {-kInf, 3, "-INF"},
    {kNaN, 6, "NAN"},
    {1.5e5, 2, "1.5e+5"},  // leading zeros of the exponent are dropped
    {-2.5e-7, 3, "-2.5e-7"},
    {5e-5, 6, "5e-5"},
    {150000.0, 6, "150000"},
    {9.80665, 6, "9.80665"},
    {0.1, -1, "0.10000000000000000555"},  // a negative precision is 20 digits
    {2.0 / 3.0, 4, "0.6667"},
    {0.0, 6, "0"},
    {1e100, 1, "1e+100"},  // zeros inside the exponent stay
};

TEST(FormatNumber, Table) {
    for (const auto& c : kFormatCases) {
        EXPECT_EQ(FormatNumber(c.precision, 0, c.value), c.text) << "value " << c.value << " precision " << c.precision;
    }
}

TEST(FormatNumber, ClampHugeOnlyPastTheLimit) {
    double values[] = {1e120, 1.0000000000000001e121, -2e300, kNaN};
    for (double& v : values) ClampHuge(v);
    EXPECT_EQ(values[0], 1e120);
    EXPECT_EQ(values[1], kInf);
    EXPECT_EQ(values[2], -kInf);
    // NaN equals nothing, itself included, so it needs isnan instead of a comparison.
    EXPECT_TRUE(std::isnan(values[3]));
}

struct ParseCase {
    const char* text;
    bool ok;
    double value;
};

// Apart from the spellings of inf, the rows that fail each hold a character other than a digit,
// sign, point, e, E or space. A text that passes this but does not begin with a number succeeds
// with 0, as "--5" does.
const ParseCase kParseCases[] = {
    {"inf", true, kInf},
    {"-INF", true, -kInf},
    {"Inf", true, kInf},
    {"12 m", false, 0.0},
    {"1e5", true, 100000.0},
    {"", true, 0.0},
    {" 2.5", true, 2.5},
    {"+3", true, 3.0},
    {"1.5e", true, 1.5},  // the longest valid prefix
    {"12 34", true, 12.0},
    {"--5", true, 0.0},
    {"9.806650", true, 9.80665},
    {"-0.125E+2", true, -12.5},
    {"abc", false, 0.0},
    {"NAN", false, 0.0},
    {"infinity", false, 0.0},
    {"1,5", false, 0.0},
};

TEST(ParseNumber, Table) {
    for (const auto& c : kParseCases) {
        // Starts at a value no row expects, so a failed parse must still store its 0.
        double out = -999.0;
        EXPECT_EQ(ParseNumber(c.text, &out), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(out, c.value) << '"' << c.text << '"';
    }
}

// Precision -1 writes 20 significant digits. Seventeen are enough to identify a double, so the
// values must come back exactly.
TEST(ParseNumber, FormattedNumbersReadBack) {
    const double values[] = {9.80665, -1.0 / 3.0, 6.02214076e23, 1e-300, 0.1};
    for (double v : values) {
        double out = 0.0;
        ASSERT_TRUE(ParseNumber(FormatNumber(-1, 0, v), &out)) << v;
        EXPECT_EQ(out, v);
    }
}

struct TextToDoubleCase {
    const char* text;
    double value;
};

TEST(TextToDouble, FollowsTheRulesOfAtof) {
    // Unlike ParseNumber, this accepts "infinity" and ignores trailing letters. In the last two
    // rows the digits and the exponent are each within range but their product is not: it
    // underflows to 0 or overflows to infinity, so neither part may be judged alone.
    const TextToDoubleCase cases[] = {
        {"  \t-1.25e2xyz", -125.0}, {"+.5", 0.5},       {"5.", 5.0},        {".", 0.0},
        {"", 0.0},                  {"+-1", 0.0},       {"- 1", 0.0},       {"0x10", 0.0},
        {"1e400", kInf},            {"-1e400", -kInf},  {"1e-400", 0.0},    {"infinity", kInf},
        {"-Inf", -kInf},            {"123456789012345678901234567890", 1.2345678901234568e29},
        {"0.000000000000000000000000000000000000001e-300", 0.0},
        {"1000000000000000000000000000000000000000e300", kInf},
    };
    for (const auto& c : cases) EXPECT_EQ(TextToDouble(c.text), c.value) << '"' << c.text << '"';
    EXPECT_TRUE(std::isnan(TextToDouble(" nan")));
    // The smallest subnormal double must not be flushed to zero.
    EXPECT_EQ(TextToDouble("4.9406564584124654e-324"), std::numeric_limits<double>::denorm_min());
}

TEST(TextToInt, FollowsTheRulesOfAtoiAndClamps) {
    EXPECT_EQ(TextToInt(" -42abc"), -42);
    EXPECT_EQ(TextToInt("+7"), 7);
    EXPECT_EQ(TextToInt("abc"), 0);
    EXPECT_EQ(TextToInt(""), 0);
    EXPECT_EQ(TextToInt("+-3"), 0);
    EXPECT_EQ(TextToInt("12.9"), 12);
    EXPECT_EQ(TextToInt("99999999999999999999"), INT_MAX);
    EXPECT_EQ(TextToInt("-99999999999999999999"), INT_MIN);
    // With a 64-bit long this is exactly the minimum, although its digits without the sign do not
    // fit a long. The next line is one past the maximum and is clamped.
    EXPECT_EQ(TextToLong("-9223372036854775808"), LONG_MIN);
    EXPECT_EQ(TextToLong("9223372036854775808"), LONG_MAX);
}

TEST(FormatGeneral, MatchesPrintfInTheCLocale) {
    EXPECT_EQ(FormatGeneral(9.80665, 6), "9.80665");
    // As in printf, a negative precision means the default of 6 and precision 0 counts as 1. The
    // exponent keeps two digits here, unlike in FormatNumber.
    EXPECT_EQ(FormatGeneral(0.5, -1), "0.5");
    EXPECT_EQ(FormatGeneral(1.0, 0), "1");
    EXPECT_EQ(FormatGeneral(1234567.0, 6), "1.23457e+06");
    EXPECT_EQ(FormatFixed(9.80665, 6), "9.806650");
    // -2.5 is an exact tie, which rounds to the even digit.
    EXPECT_EQ(FormatFixed(-2.5, 0), "-2");
    EXPECT_EQ(FormatScientific(1234.5, 2), "1.23e+03");
}

// Switches the C library to a locale whose decimal point is a comma: an
// installed one if there is one, else one compiled into a private folder.
class CommaLocale {
public:
    // Leaves active() false when no comma locale can be had, so callers must ask before relying on
    // the switch.
    CommaLocale() {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE", "fr_FR"}) {
            if (Try(name)) return;
        }
        std::string pattern = (std::filesystem::temp_directory_path() / "pd3-locale-XXXXXX").string();
        // mkdtemp replaces the six X in place, so pattern holds the real path afterwards. folder_
        // is set only once the folder exists, and the destructor removes nothing else.
        if (!mkdtemp(pattern.data())) return;
        folder_ = pattern;
        std::string command = "localedef -i de_DE -f UTF-8 " + folder_ + "/de_DE.UTF-8 >/dev/null 2>&1";
        // localedef can return non-zero for mere warnings and still write the locale, so it counts
        // as failed only if the output is absent too.
        if (std::system(command.c_str()) != 0 && !std::filesystem::exists(folder_ + "/de_DE.UTF-8")) return;
        // Must come before the next setlocale call, which searches this folder for the new locale.
        setenv("LOCPATH", folder_.c_str(), 1);
        Try("de_DE.UTF-8");
    }
    ~CommaLocale() {
        std::setlocale(LC_ALL, "C");
        if (!folder_.empty()) {
            unsetenv("LOCPATH");
            // The error_code overload reports failure without throwing, which a destructor must
            // not do.
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
    }
    bool active() const { return active_; }

private:
    bool Try(const char* name) {
        if (!std::setlocale(LC_ALL, name)) return false;
        active_ = std::string(std::localeconv()->decimal_point) == ",";
        // An installed locale may still use a point. Going back to "C" leaves no half-wanted
        // locale behind when the next name is tried.
        if (!active_) std::setlocale(LC_ALL, "C");
        return active_;
    }
    bool active_ = false;
    std::string folder_;
};

TEST(NumberText, DoesNotDependOnTheLocale) {
    CommaLocale locale;
    if (!locale.active()) GTEST_SKIP() << "no locale with a decimal comma can be made on this machine";
    char printed[32];
    std::snprintf(printed, sizeof printed, "%.6f", 9.80665);
    ASSERT_EQ(std::string(printed), "9,806650");  // the C library really is switched

    for (const auto& c : kFormatCases) EXPECT_EQ(FormatNumber(c.precision, 0, c.value), c.text);
    for (const auto& c : kParseCases) {
        double out = -999.0;
        EXPECT_EQ(ParseNumber(c.text, &out), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(out, c.value) << '"' << c.text << '"';
    }
    EXPECT_EQ(FormatFixed(9.80665, 6), "9.806650");
    EXPECT_EQ(TextToDouble("9.806650"), 9.80665);
    double x = 347.0;
    TruncateToLeadingDigit(x);
    EXPECT_EQ(x, 300.0);
}

// When x is zero of either sign the result is a quarter turn with the sign of y, and y = 0 counts
// as positive. std::atan2(0, 0) would give 0 instead.
TEST(SafeAtan2, AxisOfYGivesQuarterTurns) {
    struct {
        double y, x, angle;
    } cases[] = {
        {0.0, 0.0, kHalfPi},    {-0.0, -0.0, kHalfPi},  {-1.0, 0.0, -kHalfPi}, {1.0, -0.0, kHalfPi},
        {1.0, 1.0, kPi / 4},    {0.0, -1.0, kPi},       {-1.0, -1.0, -3 * kPi / 4},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(SafeAtan2(c.y, c.x), c.angle) << c.y << ", " << c.x;
}

// The left half-plane adds half a turn to the arctangent: (-1, -1) gives pi/4 + pi = 5 pi/4, while
// (1, -1) stays at -pi/4. An x of -0.0 counts as zero, not as left, and the null vector gives 0.
TEST(VectorAngle2D, RangeIsMinusHalfPiToThreeHalvesPi) {
    struct {
        double x, y, angle;
    } cases[] = {
        {1, 1, kPi / 4},  {-1, 1, 3 * kPi / 4}, {-1, -1, 5 * kPi / 4}, {1, -1, -kPi / 4},
        {0, 0, 0},        {-0.0, 0, 0},         {0, 2, kHalfPi},       {-0.0, -3, -kHalfPi},
        {-2, 0, kPi},
    };
    for (const auto& c : cases) {
        const double v[2] = {c.x, c.y};
        EXPECT_DOUBLE_EQ(VectorAngle2D(v), c.angle) << c.x << ", " << c.y;
    }
}

TEST(AngleConstants, DegreesAndRadians) {
    EXPECT_DOUBLE_EQ(180.0 * RadiansPerDegree, kPi);
    EXPECT_DOUBLE_EQ(kPi * DegreesPerRadian, 180.0);
    EXPECT_DOUBLE_EQ(kHalfPi * 2, kPi);
    EXPECT_DOUBLE_EQ(kPi, std::acos(-1.0));
}

// Works as a floor at the leading digit, so negative values move away from zero: 347 becomes
// floor(3.47) * 100 = 300, -35 becomes floor(-3.5) * 10 = -40. 999.9999999999999 must give 900,
// without being rounded up to 1000 first.
TEST(TruncateToLeadingDigit, Table) {
    struct {
        double in, out;
    } cases[] = {
        {347, 300},     {0.0347, 0.03}, {-35, -40},  {0.3, 0.3}, {-0.3, -0.3}, {1000, 1000},
        {5, 5},         {9.99, 9},      {999.9999999999999, 900}, {0.00099999999999999991, 0.0009},
        {-0.0347, -0.04}, {1e-300, 1e-300}, {-9.5, -10}, {-0.95, -1},
    };
    for (const auto& c : cases) {
        double x = c.in;
        TruncateToLeadingDigit(x);
        EXPECT_EQ(x, c.out) << "in " << c.in;
    }
    double zero = -0.0, inf = kInf, nan = kNaN;
    TruncateToLeadingDigit(zero);
    TruncateToLeadingDigit(inf);
    TruncateToLeadingDigit(nan);
    // Zero, infinity and NaN have no leading digit and pass unchanged. -0.0 compares equal to 0.0,
    // so the sign needs its own check.
    EXPECT_TRUE(zero == 0.0 && std::signbit(zero));
    EXPECT_EQ(inf, kInf);
    EXPECT_TRUE(std::isnan(nan));
}

TEST(TruncateToLeadingDigit, SingleDigitDecimalsAreKept) {
    for (int digit = 1; digit <= 9; ++digit) {
        for (int k = -8; k <= 8; ++k) {
            std::string text = std::to_string(digit);
            text += 'e';
            text += std::to_string(k);
            const double value = std::strtod(text.c_str(), nullptr);
            double x = value;
            TruncateToLeadingDigit(x);
            EXPECT_EQ(x, value) << text;
            x = -value;
            TruncateToLeadingDigit(x);
            EXPECT_EQ(x, -value) << "-" << text;
        }
    }
}

}  // namespace

}  // namespace
}  // namespace number_format_test_cpp
