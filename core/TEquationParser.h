#pragma once
// Checks formula text through the physics engine (class tag "Pars"): whether
// a text is a valid formula, whether it is constant, its value when it is and
// its physical dimension. The program never interprets formulas itself; the
// engine is reached through the current EngineApi table.

#include <string>

#include "core/TDimensionCode.h"
#include "core/TGroup.h"

class TFormulaField;

class TEquationParser : public TGroup {
public:
    TEquationParser();
    ~TEquationParser() override;

    const ClassTagEntry& GetClassEntry() const override;

    // True when the text is a valid formula. The empty text is valid,
    // constant, 0.0 and dimensionless without asking the engine. Without an
    // engine table, or for a text with an embedded NUL (which the engine
    // would only see part of), the text is invalid: not constant, 0.0,
    // dimensionless. Otherwise the outputs are what the engine reported.
    // Null outputs are allowed.
    static bool CheckFormula(const std::string& text, TDimensionCode* dimension, bool* isConstant, double* value);
    // Why the engine refuses a text: its result code (0 for a valid text;
    // 6 for one too long or nested too deeply), the 0-based offset of the
    // first error and the engine's words for it (empty when it gave none).
    // A text the engine cannot be asked about has code -1 and no words.
    struct Problem {
        long code = 0;
        long offset = -1;
        std::string message;
    };
    static Problem FindProblem(const std::string& text);
    // A number is valid, constant and dimensionless whatever it stands for;
    // a formula is checked by its text.
    static bool Evaluate(const TFormulaField& field, TDimensionCode* dimension, bool* isConstant, double* value);
    // The dimension of the field, other results dropped.
    static void GetDimension(TDimensionCode* out, const TFormulaField& field);

    // The dimension of the engine's exponents, given in the order mass,
    // length, time, plane angle, electric current.
    static TDimensionCode DimensionFromExponents(const signed char exponents[5]);
};
