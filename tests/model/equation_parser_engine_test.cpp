// The equation parser object with the real engine behind the entry-point
// table.

#include <gtest/gtest.h>

#include "core/EngineApi.h"
#include "core/NumberFormat.h"
#include "core/TEquationParser.h"
#include "core/TFormulaField.h"

namespace equation_parser_engine_test_cpp {
namespace {

namespace {

// Formula text goes through the static calls of TEquationParser, which answer with a result flag,
// a dimension, a constant flag and a value. The fixture puts parse_equation into the table before
// a test body runs, so the answers come from the real parser.
class EquationParserEngineTest : public ::testing::Test {
protected:
    void SetUp() override { api_.parse_equation = &parse_equation; }

    // Declared before scope_, so the table exists before its address is handed over and outlives
    // the scope.
    EngineApi api_;
    ScopedEngineApi scope_{&api_};
};

TEST_F(EquationParserEngineTest, TwoPiIsConstant) {
    // The three outputs start away from the expected answers, so passing shows that CheckFormula
    // wrote them.
    TDimensionCode d(0x12345678u);
    bool constant = false;
    double value = 0.0;
    EXPECT_TRUE(TEquationParser::CheckFormula("2*pi", &d, &constant, &value));
    EXPECT_TRUE(constant);
    EXPECT_EQ(value, 6.283185307179586);
    EXPECT_EQ(d, kDimNone);
}

TEST_F(EquationParserEngineTest, BodyVelocityIsNotConstantAndHasTheDimensionOfVelocity) {
    TDimensionCode d;
    bool constant = true;
    double value = 1.0;
    EXPECT_TRUE(TEquationParser::CheckFormula("Body[12].v.x", &d, &constant, &value));
    EXPECT_FALSE(constant);
    EXPECT_EQ(d, kDimVelocity);

    // The dimension asked for through a field must agree with the one CheckFormula gave for the
    // same text.
    TEquationParser::GetDimension(&d, TFormulaField("Body[12].v.x"));
    EXPECT_EQ(d, kDimVelocity);
}

TEST_F(EquationParserEngineTest, DimensionsOfFormulasFollowTheirQuantities) {
    const struct {
        const char* text;
        TDimensionCode dimension;
    } cases[] = {
        {"body[1].a.x * body[1].mass", kDimForce},
        {"body[1].w.z", kDimAngularVelocity},
        {"body[1].ke.x", kDimEnergy},
        {"body[1].p.y", kDimLength},
    };
    for (const auto& c : cases) {
        TDimensionCode d;
        // Starts true, so the check below needs the call to clear it.
        bool constant = true;
        double value = 0.0;
        EXPECT_TRUE(TEquationParser::CheckFormula(c.text, &d, &constant, &value)) << c.text;
        EXPECT_EQ(d, c.dimension) << c.text;
        EXPECT_FALSE(constant) << c.text;
    }
}

TEST_F(EquationParserEngineTest, InvalidTextIsReportedOnlyByTheResult) {
    // An operator without its right side, an unknown function and an unknown member.
    for (const char* text : {"2*", "nosuchname(3)", "body[1].nosuchmember"}) {
        TDimensionCode d;
        bool constant = false;
        double value = 1.0;
        EXPECT_FALSE(TEquationParser::CheckFormula(text, &d, &constant, &value)) << text;
    }
}

}  // namespace

}  // namespace
}  // namespace equation_parser_engine_test_cpp
