// The equation parser object against a counting stand-in for the engine's
// parse_equation: what it passes, what it makes of the answers, and when it
// must not call the engine at all.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/CVException.h"
#include "core/EngineApi.h"
#include "core/TEquationParser.h"
#include "core/TFormulaField.h"

namespace equation_parser_test_cpp {
namespace {

namespace {

// What the stand-in saw and what it answers.
struct FakeParse {
    int calls = 0;
    std::vector<std::string> texts;
    // Outputs as found on entry, to see that the caller cleared them.
    signed char dimsOnEntry[5] = {};
    // The defaults differ from the cleared values the tests expect, so an entry value that was not
    // recorded makes the check fail.
    double valueOnEntry = -1.0;
    pd_long notConstantOnEntry = -1;
    pd_long detailOnEntry = -1;
    void* infoOnEntry = reinterpret_cast<void*>(1);
    // The answer; `writes` false leaves every output untouched.
    bool writes = true;
    signed char dims[5] = {};
    double value = 0.0;
    pd_long notConstant = 0;
    pd_long result = 0;
};

FakeParse g_fake;

pd_long CountingParse(const char* text, pd_long* detail, signed char dims[5], double* value, pd_long* notConstant,
                      void** info) {
    ++g_fake.calls;
    g_fake.texts.emplace_back(text);
    std::memcpy(g_fake.dimsOnEntry, dims, 5);
    g_fake.valueOnEntry = *value;
    g_fake.notConstantOnEntry = *notConstant;
    g_fake.detailOnEntry = *detail;
    g_fake.infoOnEntry = *info;
    if (g_fake.writes) {
        std::memcpy(dims, g_fake.dims, 5);
        *value = g_fake.value;
        *notConstant = g_fake.notConstant;
        *detail = g_fake.result == 0 ? -1 : 0;
    }
    return g_fake.result;
}

// The order is that of the engine's exponent array. Swapping two entries would still compile but
// give another dimension.
void SetDims(signed char mass, signed char length, signed char time, signed char angle, signed char current) {
    const signed char d[5] = {mass, length, time, angle, current};
    std::memcpy(g_fake.dims, d, 5);
}

class EquationParserTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_fake = FakeParse{};
        // scope_ was given the address of api_ before this runs, so the function set here is seen
        // through that pointer.
        api_.parse_equation = &CountingParse;
    }

    // Calls CheckFormula with outputs that hold junk first.
    bool Check(const std::string& text) {
        // Junk that differs from the cleared results, so an output that CheckFormula leaves alone
        // is noticed.
        dimension_ = TDimensionCode(0x12345678u);
        constant_ = false;
        value_ = -123.0;
        return TEquationParser::CheckFormula(text, &dimension_, &constant_, &value_);
    }

    // Must stay declared before scope_, which takes its address and has to be destroyed first.
    EngineApi api_;
    ScopedEngineApi scope_{&api_};
    TDimensionCode dimension_;
    bool constant_ = false;
    double value_ = 0.0;
};

TEST_F(EquationParserTest, EmptyTextIsValidConstantZeroDimensionlessWithoutTheEngine) {
    EXPECT_TRUE(Check(""));
    EXPECT_EQ(dimension_, kDimNone);
    EXPECT_TRUE(constant_);
    EXPECT_EQ(value_, 0.0);
    EXPECT_EQ(g_fake.calls, 0);

    // The same with no engine at all.
    ScopedEngineApi none(nullptr);
    // The inner scope hides the fixture's engine until the test ends. Empty text is settled before
    // an engine is looked for, so it stays valid.
    EXPECT_TRUE(Check(""));
    EXPECT_TRUE(constant_);
}

TEST_F(EquationParserTest, EngineExponentsBecomeTheDimension) {
    const struct {
        signed char mass, length, time, angle, current;
        uint32_t code;
    } cases[] = {
        {1, 1, -2, 0, 0, 0x11e00000u},   // force
        {0, 1, -1, 0, 0, 0x01f00000u},   // velocity
        {0, 0, -1, 1, 0, 0x00f10000u},   // angular velocity
        {1, 2, -2, 0, 0, 0x12e00000u},   // energy
        {0, 0, 1, 0, 1, 0x00101000u},    // charge
        {-1, 3, -2, 0, 0, 0xf3e00000u},  // per mass: G's dimension
        {0, 0, 0, 0, 0, 0x00000000u},
    };
    // The five exponents fill the top five hex digits, so {0, 0, 1, 0, 1} gives 0x00101000.
    // Temperature and amount have no engine exponent and stay 0.
    for (const auto& c : cases) {
        SetDims(c.mass, c.length, c.time, c.angle, c.current);
        g_fake.notConstant = 1;
        g_fake.value = 0.0;
        EXPECT_TRUE(Check("x"));
        EXPECT_EQ(dimension_.GetValue(), c.code) << std::hex << c.code;
        // The engine reports "not constant", so its 1 has to arrive here as false.
        EXPECT_FALSE(constant_);
    }
    const signed char force[5] = {1, 1, -2, 0, 0};
    EXPECT_EQ(TEquationParser::DimensionFromExponents(force), kDimForce);
}

TEST_F(EquationParserTest, OutputsAreClearedBeforeTheCallAndTakenAsReported) {
    g_fake.value = 6.5;
    g_fake.notConstant = 0;
    SetDims(0, 1, 0, 0, 0);
    EXPECT_TRUE(Check("6.5*m"));
    EXPECT_EQ(g_fake.calls, 1);
    ASSERT_EQ(g_fake.texts.size(), 1u);
    EXPECT_EQ(g_fake.texts[0], "6.5*m");
    const signed char zero[5] = {};
    EXPECT_EQ(std::memcmp(g_fake.dimsOnEntry, zero, 5), 0);
    EXPECT_EQ(g_fake.valueOnEntry, 0.0);
    EXPECT_EQ(g_fake.notConstantOnEntry, 0);
    EXPECT_EQ(g_fake.detailOnEntry, 0);
    EXPECT_EQ(g_fake.infoOnEntry, nullptr);
    EXPECT_TRUE(constant_);
    EXPECT_EQ(value_, 6.5);
    EXPECT_EQ(dimension_, kDimLength);

    // An engine that writes nothing leaves the cleared values: constant,
    // 0.0, dimensionless.
    g_fake.writes = false;
    EXPECT_TRUE(Check("y"));
    EXPECT_TRUE(constant_);
    EXPECT_EQ(value_, 0.0);
    EXPECT_EQ(dimension_, kDimNone);
}

TEST_F(EquationParserTest, NonZeroEngineResultIsInvalidWithOutputsAsReported) {
    // Success is exactly 0. Positive and negative results alike make the text invalid, yet the
    // reported constant state and dimension are still passed on.
    for (pd_long result : {1, 2, 6, -1}) {
        g_fake.result = result;
        g_fake.value = 0.0;
        g_fake.notConstant = 1;
        SetDims(0, 0, 1, 0, 0);
        EXPECT_FALSE(Check("1+")) << result;
        EXPECT_FALSE(constant_);
        EXPECT_EQ(dimension_, kDimTime);
    }
}

TEST_F(EquationParserTest, WithoutAnEngineOrWithAnEmbeddedNulTheTextIsInvalid) {
    // The explicit length 7 keeps the NUL and what follows it in the string. The engine takes a C
    // string and would see just "1", a valid formula, so the text has to be refused before the
    // call.
    EXPECT_FALSE(Check(std::string("1\0+junk", 7)));
    EXPECT_FALSE(constant_);
    // The outputs are set on this path too: 0.0 replaces the -123.0 that Check stored.
    EXPECT_EQ(value_, 0.0);
    EXPECT_EQ(dimension_, kDimNone);

    // Two cases are told apart here: an engine table with no parse function set, and no table at
    // all.
    EngineApi empty;
    ScopedEngineApi noParse(&empty);
    EXPECT_FALSE(Check("1"));
    ScopedEngineApi none(nullptr);
    EXPECT_FALSE(Check("1"));
    // Covers the whole test, so the text with the NUL was refused without a call although an
    // engine was present.
    EXPECT_EQ(g_fake.calls, 0);
}

TEST_F(EquationParserTest, NumberFieldsAreConstantAndDimensionlessWithoutTheEngine) {
    const TFormulaField number(9.81);
    TDimensionCode d(0x12345678u);
    bool constant = false;
    double value = 0.0;
    EXPECT_TRUE(TEquationParser::Evaluate(number, &d, &constant, &value));
    EXPECT_EQ(d, kDimNone);
    EXPECT_TRUE(constant);
    EXPECT_EQ(value, 9.81);
    TEquationParser::GetDimension(&d, number);
    EXPECT_EQ(d, kDimNone);
    // Neither Evaluate nor GetDimension may call the engine for a plain number.
    EXPECT_EQ(g_fake.calls, 0);
}

TEST_F(EquationParserTest, FormulaFieldsAreCheckedByTheirText) {
    SetDims(0, 1, -1, 0, 0);
    g_fake.notConstant = 1;
    TFormulaField formula("Body[12].v.x");
    TDimensionCode d;
    // Starts as the opposite of the expected answer, so the check below proves it was written.
    bool constant = true;
    double value = 1.0;
    EXPECT_TRUE(TEquationParser::Evaluate(formula, &d, &constant, &value));
    EXPECT_EQ(d, kDimVelocity);
    EXPECT_FALSE(constant);
    ASSERT_EQ(g_fake.texts.size(), 1u);
    EXPECT_EQ(g_fake.texts[0], "Body[12].v.x");

    TEquationParser::GetDimension(&d, formula);
    EXPECT_EQ(d, kDimVelocity);
    // GetDimension parses the text again; the answer from Evaluate is not reused.
    EXPECT_EQ(g_fake.calls, 2);
    // The dimension is the sole result of GetDimension, so a null pointer for it is an error,
    // unlike the outputs of CheckFormula.
    EXPECT_THROW(TEquationParser::GetDimension(nullptr, formula), CVException);

    // Null outputs are allowed.
    EXPECT_TRUE(TEquationParser::CheckFormula("x", nullptr, nullptr, nullptr));
}

}  // namespace

}  // namespace
}  // namespace equation_parser_test_cpp
