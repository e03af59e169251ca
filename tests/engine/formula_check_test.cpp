// Checking formula texts without a world: values of constant texts, dimensions,
// constness, error codes with offsets, and the length and nesting limits.
#include "../../engine/src/Formula.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace formula_check_test_cpp {
namespace {

namespace {

using pdeng::CheckEquation;
using pdeng::Dims;
using pdeng::FormulaStatus;

// Exponents in the order mass, length, time, angle and a fifth that stays 0 in these tests. A
// force is D(1, 1, -2), and an angular velocity is D(0, 0, -1, 1).
Dims D(int m, int l, int t, int a = 0, int i = 0) {
    Dims d;
    d.e[0] = static_cast<signed char>(m);
    d.e[1] = static_cast<signed char>(l);
    d.e[2] = static_cast<signed char>(t);
    d.e[3] = static_cast<signed char>(a);
    d.e[4] = static_cast<signed char>(i);
    return d;
}

// Turns the five exponents into text such as (1,1,-2,0,0), so that a failed comparison prints both
// sides in readable form.
std::string Show(const Dims& d) {
    std::string s = "(";
    for (int i = 0; i < 5; ++i) s += std::to_string(d.e[i]) + (i < 4 ? "," : ")");
    return s;
}

struct Checked {
    FormulaStatus status;
    Dims dims;
    // No case expects this start value, so an output that CheckEquation leaves unwritten cannot
    // pass for the 0.0 required of empty, failed and world-dependent texts.
    double value = -12345.0;
    // Starts as true so that the tests for constant texts fail if the flag is never written.
    bool notConstant = true;
};

Checked Check(const std::string& text) {
    Checked c;
    c.status = CheckEquation(text.c_str(), &c.dims, &c.value, &c.notConstant);
    return c;
}

const double kInf = std::numeric_limits<double>::infinity();

// ---------------------------------------------------------------- constant values

struct ValueCase {
    const char* text;
    double value;
};

// The table pins the grammar as well as the functions. Power binds tighter than a leading minus
// (-2^2 is -4) and groups to the right (2^3^2 is 2^9 = 512), while division groups to the left
// (8/4/2 is 1). The not operator is looser than + but tighter than ||: !1 + 1 is !(1 + 1) = 0, and
// !1 || 1 is 1. A value counts as true only above zero, so -1 and NaN are both false. round takes
// halves away from zero, and mod keeps the sign of its first argument.
TEST(FormulaCheck, ConstantTextsGiveTheirValue) {
    const ValueCase cases[] = {
        {"2*pi", 6.283185307179586},
        {"1e+0", 1.0},
        {"1e+120", 1e120},
        {"1e+20", 1e20},
        {"1e+020", 1e20},
        {".5", 0.5},
        {"12", 12.0},
        {"1.", 1.0},
        {"5.7295779513082321088", 5.7295779513082321088},
        {"0.10000000000000000555", 0.1},
        {"INF", kInf},
        {"-INF", -kInf},
        {"inf", kInf},
        {"1e400", kInf},
        {"1e-400", 0.0},
        {"2^-1", 0.5},
        {"-2^2", -4.0},
        {"2^3^2", 512.0},
        {"2^-3^2", 1.0 / 512.0},
        {"(-2)^2", 4.0},
        {"1+2*3", 7.0},
        {"(1+2)*3", 9.0},
        {"8/4/2", 1.0},
        {"5-3-1", 1.0},
        {"2*-3", -6.0},
        {"1 - -1", 2.0},
        {"+3", 3.0},
        {"--3", 3.0},
        {"1/0", kInf},
        {"3 < 4", 1.0},
        {"4 < 3", 0.0},
        {"3 <= 3", 1.0},
        {"3 > 3", 0.0},
        {"3 >= 3", 1.0},
        {"3 == 3", 1.0},
        {"3 != 3", 0.0},
        {"3 <> 4", 1.0},
        {"1 + 1 < 3", 1.0},
        {"1 && 0", 0.0},
        {"1 and 2", 1.0},
        {"0 || 0", 0.0},
        {"0 or 0.5", 1.0},
        {"-1 or 0", 0.0},
        {"!0", 1.0},
        {"!2", 0.0},
        {"not -1", 1.0},
        {"!nan", 1.0},
        {"nan && 1", 0.0},
        {"1 || 0 && 0", 1.0},
        {"!1 || 1", 1.0},
        {"!1 + 1", 0.0},
        {"sin(pi/2)", 1.0},
        {"cos(0)", 1.0},
        {"tan(0)", 0.0},
        {"asin(1)", std::numbers::pi / 2},
        {"acos(1)", 0.0},
        {"atan(1)", std::numbers::pi / 4},
        {"sinh(0)", 0.0},
        {"cosh(0)", 1.0},
        {"tanh(0)", 0.0},
        {"exp(0)", 1.0},
        {"log(exp(2))", 2.0},
        {"ln(1)", 0.0},
        {"log10(1000)", 3.0},
        {"sqrt(16)", 4.0},
        {"abs(-3)", 3.0},
        {"sign(-7)", -1.0},
        {"sign(0)", 0.0},
        {"sign(0.2)", 1.0},
        {"floor(-1.5)", -2.0},
        {"ceil(1.2)", 2.0},
        {"round(2.5)", 3.0},
        {"round(-2.5)", -3.0},
        {"round(1.4)", 1.0},
        {"atan2(1, 1)", std::numbers::pi / 4},
        {"atan2(1, -1)", 3 * std::numbers::pi / 4},
        {"mod(7, 3)", 1.0},
        {"mod(-7, 3)", -1.0},
        {"pow(2, 10)", 1024.0},
        {"min(3, 1, 2)", 1.0},
        {"max(1, 5, 2)", 5.0},
        {"min(4, 2)", 2.0},
        {"if(1, 2, 3)", 2.0},
        {"if(0, 2, 3)", 3.0},
        {"if(-1, 2, 3)", 3.0},
        {"if(nan, 2, 3)", 3.0},
        {"if(1, if(0, 4, 5), 6)", 5.0},
        {"mag(-3)", 3.0},
        {"90 * sin(pi/2) * pi/180", std::numbers::pi / 2},
        {"1.0", 1.0},
        {"(1.0)", 1.0},
        {"  \t\r\n 7 \n", 7.0},
        {"SIN(PI/2)", 1.0},
        {"Pi", std::numbers::pi},
        {"1 AND 1", 1.0},
    };
    for (const ValueCase& c : cases) {
        const Checked r = Check(c.text);
        EXPECT_EQ(r.status.code, 0) << c.text << ": " << (r.status.message ? r.status.message : "");
        // An offset of -1 marks success; failed texts report a position of 0 or more.
        EXPECT_EQ(r.status.offset, -1) << c.text;
        EXPECT_FALSE(r.notConstant) << c.text;
        // Infinities and zero need an exact match: the difference of two equal infinities is NaN,
        // and a relative bound around zero would shrink to nothing. Other values get a relative
        // bound, about 6.3e-15 for 2*pi.
        if (std::isinf(c.value) || c.value == 0.0)
            EXPECT_EQ(r.value, c.value) << c.text;
        else
            EXPECT_NEAR(r.value, c.value, 1e-15 * std::fabs(c.value)) << c.text;
    }
}

TEST(FormulaCheck, NanTextsAreConstantNan) {
    // A NaN argument wins in min and max, unlike std::fmin and std::fmax, which return the other
    // operand. The result has to be tested with isnan because NaN does not equal itself.
    for (const char* text : {"NAN", "nan", "-NAN", "sqrt(-1)", "0/0", "min(nan, 1)", "max(1, nan)"}) {
        const Checked r = Check(text);
        EXPECT_EQ(r.status.code, 0) << text;
        EXPECT_FALSE(r.notConstant) << text;
        EXPECT_TRUE(std::isnan(r.value)) << text;
    }
}

TEST(FormulaCheck, EmptyTextIsConstantZero) {
    // Blank text is valid rather than a syntax error: it stands for a constant, dimensionless 0.
    for (const char* text : {"", "   ", "\n"}) {
        const Checked r = Check(text);
        EXPECT_EQ(r.status.code, 0) << '"' << text << '"';
        EXPECT_EQ(r.value, 0.0);
        EXPECT_FALSE(r.notConstant);
        EXPECT_EQ(r.dims, D(0, 0, 0));
    }
}

// Each output pointer may be null, and the status is still returned. For null text the test fixes
// only that the code is nonzero and the offset is not the -1 of success.
TEST(FormulaCheck, NullOutputsAndNullTextAreSafe) {
    EXPECT_EQ(CheckEquation("1+2", nullptr, nullptr, nullptr).code, 0);
    EXPECT_EQ(CheckEquation("sin(", nullptr, nullptr, nullptr).code, 1);
    const FormulaStatus s = CheckEquation(nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(s.code, 0);
    EXPECT_GE(s.offset, 0);
}

// ---------------------------------------------------------------- constness

TEST(FormulaCheck, WorldDependentTextsAreNotConstantAndReadZero) {
    // Mentioning the world is enough to lose constness, even where the result could not vary:
    // 0*time and if(time, 1, 1) are both reported as not constant. The value output is then 0.0,
    // so a caller must look at notConstant before using it.
    for (const char* text : {"time", "frame()", "frame()>=10", "input[4]*0.0254", "Body[12].v.x", "body[1].mass",
                             "normalforce(3,8).z", "mag(frictionforce(1, 2))", "coord[5].p.x", "constraint[3].tension",
                             "0*time", "if(1, time, 2)", "if(time, 1, 1)"}) {
        const Checked r = Check(text);
        EXPECT_EQ(r.status.code, 0) << text;
        EXPECT_TRUE(r.notConstant) << text;
        EXPECT_EQ(r.value, 0.0) << text;
    }
}

TEST(FormulaCheck, AWorldWordInADroppedBranchStillMakesTheTextNotConstant) {
    // The constant condition in if(0, time, 4) selects 4, yet the text counts as not constant and
    // its value reads 0.0, not 4. Dropping a branch must therefore not drop the record that it
    // used the world.
    for (const char* text : {"if(0, time, 4)", "if(1, 4, body[2].mass)", "if(0, frame(), 4)"}) {
        const Checked r = Check(text);
        EXPECT_EQ(r.status.code, 0) << text;
        EXPECT_TRUE(r.notConstant) << text;
        EXPECT_EQ(r.value, 0.0) << text;
    }
}

// ---------------------------------------------------------------- dimensions

struct DimsCase {
    const char* text;
    Dims dims;
};

// Mixed dimensions are not an error. Sums, min, max and if take the first operand or branch that
// has a dimension, so 1 + mass is a mass and mass - length is a mass too. A power multiplies the
// exponents only for a constant whole exponent: velocity to the 3 gives (0,3,-3), while ^time and
// ^0.5 give none. sqrt halves even exponents, so an area gives a length, but the root of a length
// gives none. Comparisons and logic have no dimension; asin and atan2 give an angle.
TEST(FormulaCheck, Dimensions) {
    const DimsCase cases[] = {
        {"2*pi", D(0, 0, 0)},
        {"Body[12].v.x", D(0, 1, -1)},
        {"mag(constraint[3].force)", D(1, 1, -2)},
        {"normalforce(3,8).z", D(1, 1, -2)},
        {"frictionforce(3,8).x", D(1, 1, -2)},
        {"mag(normalimpulse(3, body[8]))", D(1, 1, -1)},
        {"body[1].p.y", D(0, 1, 0)},
        {"body[1].a.z", D(0, 1, -2)},
        {"body[1].r.x", D(0, 0, 0, 1)},
        {"body[1].w.z", D(0, 0, -1, 1)},
        {"body[1].alf.x", D(0, 0, -2, 1)},
        {"body[1].l.x", D(1, 1, -1)},
        {"body[1].h.x", D(1, 2, -1)},
        {"body[1].ke.x", D(1, 2, -2)},
        {"body[1].pe.z", D(1, 2, -2)},
        {"body[1].mass", D(1, 0, 0)},
        {"coord[2].v.x", D(0, 1, -1)},
        {"coord[2].alf.y", D(0, 0, -2, 1)},
        {"constraint[3].thetaz", D(0, 0, 0, 1)},
        {"constraint[3].length", D(0, 1, 0)},
        {"constraint[3].dv.x", D(0, 1, -1)},
        {"constraint[3].torque.y", D(1, 2, -2)},
        {"constraint[3].impulse.x", D(1, 1, -1)},
        {"constraint[3].momentimpulse.x", D(1, 2, -1)},
        {"constraint[3].tension", D(1, 1, -2)},
        {"constraint[3].tensionimpulse", D(1, 1, -1)},
        {"input[4]", D(0, 0, 0)},
        {"frame()", D(0, 0, 0)},
        {"time", D(0, 0, 1)},
        {"body[1].a.x * body[1].mass", D(1, 1, -2)},
        {"body[1].p.x / time", D(0, 1, -1)},
        {"(body[1].p.x)^(2)", D(0, 2, 0)},
        {"body[1].p.x^-1", D(0, -1, 0)},
        {"pow(body[1].v.x, 3)", D(0, 3, -3)},
        {"body[1].p.x^time", D(0, 0, 0)},
        {"body[1].p.x^0.5", D(0, 0, 0)},
        {"sqrt(body[1].p.x * body[1].p.x)", D(0, 1, 0)},
        {"sqrt(body[1].p.x)", D(0, 0, 0)},
        {"1 + body[1].mass", D(1, 0, 0)},
        {"body[1].mass - body[1].p.x", D(1, 0, 0)},
        {"-body[1].mass", D(1, 0, 0)},
        {"min(0, body[1].p.x)", D(0, 1, 0)},
        {"max(body[1].mass, body[1].p.x)", D(1, 0, 0)},
        {"if(time > 1, 0, body[1].mass)", D(1, 0, 0)},
        {"abs(body[1].p.x)", D(0, 1, 0)},
        {"floor(body[1].p.x)", D(0, 1, 0)},
        {"mod(body[1].p.x, 2)", D(0, 1, 0)},
        {"mag(body[1].p.x)", D(0, 1, 0)},
        {"sin(body[1].r.x)", D(0, 0, 0)},
        {"exp(time)", D(0, 0, 0)},
        {"sign(body[1].p.x)", D(0, 0, 0)},
        {"asin(0.5)", D(0, 0, 0, 1)},
        {"atan2(body[1].p.y, body[1].p.x)", D(0, 0, 0, 1)},
        {"body[1].p.x > 1", D(0, 0, 0)},
        {"body[1].mass and 1", D(0, 0, 0)},
        {"!body[1].mass", D(0, 0, 0)},
        {"-(100)*(constraint[9].length-(1))-(2)*constraint[9].dv.x", D(0, 1, 0)},
    };
    for (const DimsCase& c : cases) {
        const Checked r = Check(c.text);
        EXPECT_EQ(r.status.code, 0) << c.text;
        // Comparing the printed forms checks all five exponents at once. In the last case the left
        // term is a length and the right one a velocity, and the left decides.
        EXPECT_EQ(Show(r.dims), Show(c.dims)) << c.text;
    }
}

// ---------------------------------------------------------------- errors

struct ErrorCase {
    const char* text;
    // The table's codes are 1 for syntax, 2 for an unknown name, 3 for an unknown member, 4 for
    // arguments and 5 for a vector or scalar in the wrong place. The limit tests below add 6.
    int code;
    // Counted in characters from 0. Where the text ends too early it equals the length, as in 1+
    // with offset 2.
    int offset;
};

// The offset names the part that is wrong, not just the text. A wrong argument count points at the
// function name, but a bad single argument points at itself: in normalforce(time, 8).x the name
// and parenthesis take 12 characters, so time is at 12. A vector left without a component points
// at its own start, while a component taken from a scalar points at the component, so time.x gives
// 5. A function name without parentheses counts as an unknown name.
TEST(FormulaCheck, ErrorsReportCodeAndOffset) {
    const ErrorCase cases[] = {
        // syntax
        {"sin(", 1, 4},
        {"1+", 1, 2},
        {"(1", 1, 2},
        {"1)", 1, 1},
        {"1 2", 1, 2},
        {"1 < 2 < 3", 1, 6},
        {"1 = 2", 1, 2},
        {"1 | 2", 1, 2},
        {"1 & 2", 1, 2},
        {"1 $ 2", 1, 2},
        {"2e", 1, 1},
        {"1.2.3", 1, 3},
        {"[3]", 1, 0},
        {"body[x].p.x", 1, 5},
        {"body[-1].p.x", 1, 5},
        {"body[1.5].p.x", 1, 5},
        {"body[2,3].p.x", 1, 6},
        {"body[2].", 1, 8},
        {"2*!1", 1, 2},
        {"and", 1, 0},
        {"atan2(1,)", 1, 8},
        {"min(1;2)", 1, 5},
        {"1\xe9", 1, 1},
        // unknown names
        {"foo(1)", 2, 0},
        {"gravity", 2, 0},
        {"output[3]", 2, 0},
        {"sin", 2, 0},
        {"time()", 2, 0},
        {"frame", 2, 0},
        {"e", 2, 0},
        {"1 + foo", 2, 4},
        // unknown members
        {"Body[3].q.x", 3, 8},
        {"body[3]", 3, 0},
        {"body[1].v.w", 3, 10},
        {"coord[1].mass", 3, 9},
        {"coord[1].l.x", 3, 9},
        {"constraint[1].l.x", 3, 14},
        {"input[2].p", 3, 9},
        {"mag(body[3])", 3, 4},
        // arguments
        {"atan2(1)", 4, 0},
        {"atan2(1, 2, 3)", 4, 0},
        {"sin()", 4, 0},
        {"sin(1, 2)", 4, 0},
        {"min(1)", 4, 0},
        {"frame(1)", 4, 0},
        {"if(1, 2)", 4, 0},
        {"if(1, 2, 3, 4)", 4, 0},
        {"mag(body[1].v, 2)", 4, 0},
        {"normalforce(3).x", 4, 0},
        {"normalforce(3, 8, 9).x", 4, 0},
        {"normalforce(time, 8).x", 4, 12},
        {"normalforce(3, -8).x", 4, 15},
        {"normalforce(coord[3], 8).x", 4, 12},
        {"body[99999999999].p.x", 4, 5},
        // vector / scalar misuse
        {"Body[3].v", 5, 0},
        {"body[3].v + 1", 5, 0},
        {"1 + body[3].v", 5, 4},
        {"normalforce(3, 8)", 5, 0},
        {"sin(body[1].v)", 5, 4},
        {"time.x", 5, 5},
        {"body[3].mass.x", 5, 13},
        {"body[3].p.x.y", 5, 12},
        {"-body[3].p", 5, 1},
        {"(body[3].p)", 5, 0},
    };
    for (const ErrorCase& c : cases) {
        const Checked r = Check(c.text);
        EXPECT_EQ(r.status.code, c.code) << c.text;
        EXPECT_EQ(r.status.offset, c.offset) << c.text;
        EXPECT_NE(r.status.message, nullptr) << c.text;
        // A failed check must write 0.0 over the start value, so the output is defined even for a
        // caller that ignores the code.
        EXPECT_EQ(r.value, 0.0) << c.text;
    }
}

// A vector in parentheses is refused with code 5 when it is the whole text, so the parser must
// keep it a vector until it has seen whether a component or mag follows.
TEST(FormulaCheck, ParenthesisedVectorStillTakesAComponentOrMag) {
    EXPECT_EQ(Check("(body[3].p).x").status.code, 0);
    EXPECT_EQ(Check("mag((body[3].p))").status.code, 0);
}

// ---------------------------------------------------------------- limits

TEST(FormulaCheck, LengthLimit) {
    // "1" followed by "+1" pairs: exactly 32767 characters.
    std::string text = "1";
    while (text.size() + 2 <= 32767) text += "+1";
    // One character plus 16383 pairs makes 32767, and the sum then holds 16384 ones, which is the
    // value expected below.
    ASSERT_EQ(text.size(), 32767u);
    Checked r = Check(text);
    EXPECT_EQ(r.status.code, 0);
    EXPECT_EQ(r.value, 16384.0);

    // A trailing space is enough to pass the limit, so raw characters are counted, not tokens. The
    // reported offset is the first character beyond the limit.
    text += " ";
    r = Check(text);
    EXPECT_EQ(r.status.code, 6);
    EXPECT_EQ(r.status.offset, 32767);
}

TEST(FormulaCheck, NestingLimit) {
    // Puts n copies of open before inner and n copies of close after it. An empty close leaves the
    // text unclosed.
    const auto wrap = [](int n, const std::string& open, const std::string& inner, const std::string& close) {
        std::string s;
        for (int i = 0; i < n; ++i) s += open;
        s += inner;
        for (int i = 0; i < n; ++i) s += close;
        return s;
    };
    Checked r = Check(wrap(256, "(", "1", ")"));
    EXPECT_EQ(r.status.code, 0);
    EXPECT_EQ(r.value, 1.0);

    r = Check(wrap(257, "(", "1", ")"));
    EXPECT_EQ(r.status.code, 6);
    // Offsets start at 0, so the 257th parenthesis is at 256.
    EXPECT_EQ(r.status.offset, 256);

    r = Check(wrap(257, "sin(", "0", ")"));
    EXPECT_EQ(r.status.code, 6);
    // 256 complete sin( groups take 1024 characters, and the parenthesis of the next one is three
    // further on, at 1027. The limit is thus reported at the parenthesis, not at the function
    // name.
    EXPECT_EQ(r.status.offset, 256 * 4 + 3);

    // Far deeper inputs than the limit, in every recursive form, end with 6 and no crash.
    for (const std::string& text : {wrap(30000, "(", "1", ""), std::string(30000, '-') + "1",
                                    std::string(30000, '!') + "1", wrap(10000, "2^", "2", ""),
                                    wrap(4000, "min(1,", "1", ")"), wrap(5000, "if(1,", "1,2", ")")}) {
        // The longest of these texts has 30003 characters, below the length limit, so code 6 can
        // only come from depth. For the unclosed ones it must also come before the syntax error
        // for the missing parenthesis.
        r = Check(text);
        EXPECT_EQ(r.status.code, 6) << text.substr(0, 12);
    }
}

TEST(FormulaCheck, LongFlatTextsAreNotLimitedByDepth) {
    // Left-associative chains and long argument lists do not nest.
    std::string text = "0";
    // 3000 rounds give 12001 characters and 6000 operators on one level, far more than the 256
    // allowed for nesting. An operator chain must therefore not use up depth as it grows.
    for (int i = 0; i < 3000; ++i) text += "*2+1";
    EXPECT_EQ(Check(text).status.code, 0);

    // The arguments run from 0 to 2000, and the largest comes last, so a result of 2000 shows that
    // the end of the list was read.
    std::string args = "max(0";
    for (int i = 1; i <= 2000; ++i) {
        args += ',';
        args += std::to_string(i);
    }
    args += ")";
    const Checked r = Check(args);
    EXPECT_EQ(r.status.code, 0);
    EXPECT_EQ(r.value, 2000.0);
}

// ---------------------------------------------------------------- texts in use

// Every text the program writes or offers as a template must be a valid formula.
TEST(FormulaCheck, TextsThePeopleAndElementsWriteAreValid) {
    // The ids are arbitrary: CheckEquation has no world to look them up in, so only the form of a
    // text is tested here.
    std::vector<std::string> texts = {
        "body[5].a.x * body[5].mass",
        "time",
        "frame()",
        "frame()>=10",
        "1.0",
        "(1.0)",
        "0.0",
        "input[140]",
        "input[140]*0.025400000000000001549",
        "90 * sin(time) * pi/180",
        "2*time",
        "1/(1-time)^3",
        "1+0.1*sin(time)",
        "1-time",
        "normalforce(3,8).x",
        "normalforce(body[3],body[8]).y",
        "mag(normalforce(3,8))",
        "frictionforce(3,8).z",
        "mag(frictionforce(3,8))",
        "normalimpulse(3,8).z",
        "mag(normalimpulse(3,8))",
        // spring-damper, rotational spring-damper, bushing, spring builders
        "-(100)*(constraint[9].length-(1))-(2)*constraint[9].dv.x",
        "-(100)*(constraint[9].length-(0.5))^(2)*sign((constraint[9].length-(0.5)))",
        "-(100)*(constraint[9].length)",
        "-(100)",
        "-(3)*(constraint[9].length-(1))^(3)-(0.5)*(constraint[9].dv.x)^(2)*sign(constraint[9].dv.x)",
        "-(1)*(constraint[4].thetaz)",
        "-(1)*(constraint[4].thetaz)-(0.1)*constraint[4].w.z",
        "-(5)*(constraint[4].thetax-(0.5))-(0.2)*constraint[4].w.x",
        "-(5)*(constraint[4].thetay)-(0.2)*constraint[4].w.y",
        "-(1)*(constraint[7].p.x)^1-(1)*(constraint[7].v.x)^1",
        "-(10)*(constraint[7].r.z)^3-(0.5)*(constraint[7].w.z)^-1",
        "-(0.10000000000000000555)*(constraint[7].p.y)^2-(0)*(constraint[7].v.y)^1",
        "1e+20",
        "1e+020",
        ".5",
        "5.7295779513082321088",
        "INF",
        "-INF",
        "NAN",
    };
    // Builds the component texts for x, y and z. The body list has l, h, pe and ke, and the coord
    // list leaves them out, in line with the error table, where coord[1].l.x is an unknown member.
    for (const char* c : {"x", "y", "z"}) {
        for (const char* m : {"a", "alf"}) texts.push_back(std::string("body[5].") + m + "." + c);
        for (const char* m : {"force", "torque"}) texts.push_back(std::string("constraint[12].") + m + "." + c);
        for (const char* m : {"a", "alf"}) texts.push_back(std::string("coord[6].") + m + "." + c);
        for (const char* m : {"p", "v", "a", "r", "w", "alf", "l", "h", "pe", "ke"})
            texts.push_back(std::string("Body[17].") + m + "." + c);
        for (const char* m : {"p", "v", "a", "r", "w", "alf"}) texts.push_back(std::string("Coord[17].") + m + "." + c);
        for (const char* m : {"r", "w", "alf", "force", "impulse", "torque", "momentimpulse"})
            texts.push_back(std::string("constraint[17].") + m + "." + c);
        texts.push_back(std::string("normalforce(17,18).") + c);
    }
    // mag takes the whole vector, so these texts carry no component.
    for (const char* m : {"v", "a", "w", "alf", "l", "h", "pe", "ke"})
        texts.push_back(std::string("mag(Body[17].") + m + ")");
    for (const char* m : {"r", "w", "alf", "force", "impulse", "torque", "momentimpulse"})
        texts.push_back(std::string("mag(constraint[17].") + m + ")");
    // These three members are scalars and form a complete text without a component; adding one
    // would give code 5.
    for (const char* m : {"tension", "tensionimpulse", "length"}) texts.push_back(std::string("constraint[17].") + m);

    for (const std::string& t : texts) {
        const Checked r = Check(t);
        EXPECT_EQ(r.status.code, 0) << t << " at " << r.status.offset;
    }
}

TEST(FormulaCheck, NamesAreCaseInsensitive) {
    // Covers words, members, components, functions and the spelled-out operators, since each kind
    // could be matched by a different lookup.
    for (const char* text : {"BODY[1].V.X", "Body[1].Alf.Z", "CONSTRAINT[2].ThetaZ", "Coord[3].P.y", "INPUT[4]",
                             "NormalForce(1,2).X", "MAG(body[1].v)", "Time", "FRAME()", "Sin(TIME)", "IF(1,2,3)",
                             "1 OR 0", "NOT 1"}) {
        EXPECT_EQ(Check(text).status.code, 0) << text;
    }
}

// ---------------------------------------------------------------- re-entrancy

TEST(FormulaCheck, ConcurrentChecksOnFourThreadsAgree) {
    // A mix of constant, world-dependent and failing texts, so that parser state shared between
    // threads would show up as a wrong code, offset, dimension or value.
    const std::vector<std::string> texts = {"2*pi", "mag(constraint[3].force)", "sin(", "atan2(1)",
                                            "-(100)*(constraint[9].length-(1))-(2)*constraint[9].dv.x"};
    std::vector<Checked> expected;
    for (const std::string& t : texts) expected.push_back(Check(t));
    // One counter for each thread, so no two threads write the same element. They are read only
    // after the joins.
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k) {
        // k is captured by value because the loop changes it while threads run. The rest is
        // captured by reference and outlives the joins.
        threads.emplace_back([&, k] {
            for (int round = 0; round < 200; ++round) {
                for (size_t i = 0; i < texts.size(); ++i) {
                    const Checked r = Check(texts[i]);
                    // Values are compared with !=, so a text whose value is NaN would count as a
                    // mismatch on each round and must stay out of the list.
                    if (r.status.code != expected[i].status.code || r.status.offset != expected[i].status.offset ||
                        !(r.dims == expected[i].dims) || r.value != expected[i].value)
                        ++mismatches[static_cast<size_t>(k)];
                }
            }
        });
    }
    for (std::thread& t : threads) t.join();
    for (int m : mismatches) EXPECT_EQ(m, 0);
}

}  // namespace

}  // namespace
}  // namespace formula_check_test_cpp
