/*
 * Judges formula texts by handing them to the engine's parse_equation entry. Evaluate answers for
 * a plain number itself and passes a formula's text to CheckFormula, which reports validity,
 * dimension, constancy and value; GetDimension keeps only the dimension. FindProblem makes the
 * same engine call on its own but keeps the code, offset and message of a refusal. The engine
 * table is looked up anew on each call, so no result is kept between calls.
 */
#include "core/TEquationParser.h"

#include "core/CVException.h"
#include "core/ClassRegistry.h"
#include "core/EngineApi.h"
#include "core/TFormulaField.h"
#include "core/Tags.h"

namespace {

void Store(TDimensionCode* dimension, bool* isConstant, double* value, TDimensionCode d, bool constant,
           double v) {
    if (dimension) *dimension = d;
    if (isConstant) *isConstant = constant;
    if (value) *value = v;
}

}  // namespace

TEquationParser::TEquationParser() : TGroup(true, true) {}

TEquationParser::~TEquationParser() = default;

const ClassTagEntry& TEquationParser::GetClassEntry() const { return ClassEntryFor(tags::kPars); }

// The enum gives the places in the engine's array, which differ from the order of the factors
// below. Exponents {1, 1, -2, 0, 0} give length times mass times time to the power -2.
TDimensionCode TEquationParser::DimensionFromExponents(const signed char exponents[5]) {
    enum { kMass, kLength, kTime, kAngle, kCurrent };
    TDimensionCode d = kDimNone;
    d *= kDimLength.Power(exponents[kLength]);
    d *= kDimMass.Power(exponents[kMass]);
    d *= kDimTime.Power(exponents[kTime]);
    d *= kDimAngle.Power(exponents[kAngle]);
    d *= kDimCurrent.Power(exponents[kCurrent]);
    return d;
}

bool TEquationParser::CheckFormula(const std::string& text, TDimensionCode* dimension, bool* isConstant,
                                   double* value) {
    if (text.empty()) {
        Store(dimension, isConstant, value, kDimNone, true, 0.0);
        return true;
    }
    const EngineApi* api = EngineApi::Current();
    // The engine receives a C string, so a text with a NUL inside would be judged by its first
    // part alone.
    if (!api || !api->parse_equation || text.find('\0') != std::string::npos) {
        Store(dimension, isConstant, value, kDimNone, false, 0.0);
        return false;
    }
    // The engine gets its own copy, and every output starts at zero so that
    // whatever it leaves unwritten reads as nothing.
    std::string copy = text;
    pd_long detail = 0;
    signed char exponents[5] = {0, 0, 0, 0, 0};
    double result = 0.0;
    pd_long notConstant = 0;
    void* info = nullptr;
    const pd_long status = api->parse_equation(copy.c_str(), &detail, exponents, &result, &notConstant, &info);
    // Stored before the status is judged, so a refused text overwrites the caller's outputs too.
    Store(dimension, isConstant, value, DimensionFromExponents(exponents), notConstant == 0, result);
    return status == 0;
}

TEquationParser::Problem TEquationParser::FindProblem(const std::string& text) {
    Problem problem;
    if (text.empty()) return problem;
    const EngineApi* api = EngineApi::Current();
    if (!api || !api->parse_equation || text.find('\0') != std::string::npos) {
        problem.code = -1;
        return problem;
    }
    std::string copy = text;
    // Starts at -1, not 0, because 0 is a real offset: the first character.
    pd_long detail = -1;
    signed char exponents[5] = {0, 0, 0, 0, 0};
    double result = 0.0;
    pd_long notConstant = 0;
    void* info = nullptr;
    problem.code = api->parse_equation(copy.c_str(), &detail, exponents, &result, &notConstant, &info);
    if (problem.code == 0) return problem;
    problem.offset = detail;
    // The engine's words are a static text of its own.
    if (info) problem.message = static_cast<const char*>(info);
    return problem;
}

bool TEquationParser::Evaluate(const TFormulaField& field, TDimensionCode* dimension, bool* isConstant,
                               double* value) {
    if (!field.IsFormula()) {
        Store(dimension, isConstant, value, kDimNone, true, field.GetValue());
        return true;
    }
    return CheckFormula(field.GetText(), dimension, isConstant, value);
}

void TEquationParser::GetDimension(TDimensionCode* out, const TFormulaField& field) {
    // Evaluate would accept a null output silently, so it is refused here first.
    ThrowIfNull(out);
    Evaluate(field, out, nullptr, nullptr);
}
