// The formula language: texts are parsed once into a flat postfix program whose
// object references are resolved to slot indices, then evaluated per step with a
// fixed-size stack (no allocation, no shared mutable state).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pdeng {

// Exponents of mass, length, time, plane angle, electric current.
struct Dims { signed char e[5] = {0, 0, 0, 0, 0}; };

inline bool operator==(const Dims& a, const Dims& b) {
    for (int i = 0; i < 5; ++i)
        if (a.e[i] != b.e[i]) return false;
    return true;
}

// One reference the formula makes to the world, handed to the resolver at compile time.
struct FormulaRef {
    enum Word { Body, Coord, Constraint, Input, NormalForce, FrictionForce, NormalImpulse };
    Word word;
    int32_t id = 0;          // body/coord/constraint/input id; first body for contact functions
    int32_t id2 = 0;         // second body for contact functions
    std::string member;      // lower-case member name ("p", "a", "alf", "force", "thetaz", "mass", ...); empty for input[N] and contact functions
    int width = 1;           // 3 when a whole vector is needed (component chosen by the formula, or mag()), 1 for a scalar
};

// Supplied by the engine at compile time: maps a reference to the index of its
// first value in the slot array the engine keeps up to date (vectors use 3
// consecutive slots, x y z). Return -1 when the reference names an unknown object
// or one of the wrong kind: the formula then reads 0 there and the engine reports it.
// Each distinct reference of a text is resolved once; Resolve may also be called
// for references of a text that turns out to be invalid further on.
class FormulaResolver {
public:
    virtual ~FormulaResolver() = default;
    virtual int Resolve(const FormulaRef& ref) = 0;
};

// What evaluation reads besides the slots.
struct FormulaEnv {
    const double* slots = nullptr;   // null: every reference reads 0.0
    double time = 0.0;
    int32_t frame = 0;       // frame being computed, for frame()
};

// Result of checking or compiling a text, with parse_equation's codes:
// 0 valid; 1 syntax; 2 unknown name; 3 unknown member; 4 wrong argument count or kind;
// 5 vector/scalar misuse; 6 too long or too deep.
struct FormulaStatus {
    int32_t code = 0;
    int32_t offset = -1;            // offset of the first error, -1 when valid
    const char* message = nullptr;  // static, read-only text, or null
};

// Limits of the language.
constexpr int kFormulaMaxLength = 32767;   // characters
constexpr int kFormulaMaxDepth = 256;      // nested parentheses, calls, prefix operators, "^" chains

// One instruction of a compiled formula.
struct FormulaOp {
    uint8_t op = 0;     // opcode, internal to the evaluator
    int32_t arg = 0;    // slot index, jump target or function number
    double value = 0.0; // literal for pushes
};

class Formula {
public:
    Formula();                                   // constant 0.0
    // A formula that is the number v.
    static Formula Constant(double v);
    // Parses and compiles; references go through the resolver (may be null: every reference then reads slot -1 = 0).
    // On failure the formula reads 0.0 and status says why. unresolved() lists references the resolver refused.
    FormulaStatus Compile(const std::string& text, FormulaResolver* resolver);
    double Eval(const FormulaEnv& env) const;    // no allocation, thread-safe on a const Formula
    // The value and its first and second derivatives in time with every reference held, in
    // one pass, exactly. False (out untouched) where the text has a step, a branch or a
    // function without a smooth rule here, or nests too deeply: differences must do then.
    bool EvalTimeRates(const FormulaEnv& env, double out[3]) const;
    bool IsConstant() const;                      // no time, frame(), object, input or contact reference
    // The physical dimensions of its value.
    Dims GetDims() const;
    const std::vector<FormulaRef>& unresolved() const;

    // Every distinct reference of the last successful compile, in order of first use.
    const std::vector<FormulaRef>& references() const { return refs_; }
    // True when the text used time (directly); false for frame()-only or reference-only texts.
    bool UsesTime() const { return usesTime_; }
    // True when evaluating it reads frame().
    bool UsesFrame() const { return usesFrame_; }

private:
    std::vector<FormulaOp> code_;
    std::vector<FormulaRef> refs_;
    std::vector<FormulaRef> unresolved_;
    double value_ = 0.0;       // the value when constant_
    Dims dims_;
    bool constant_ = true;
    bool usesTime_ = false;
    bool usesFrame_ = false;
};

// parse_equation's semantics without a world: syntax, names, arity, members, scalar/vector types.
// Fills value (constant formulas only, else 0.0), notConstant and dims. Re-entrant, no locks, no globals mutated.
// Any output pointer may be null.
FormulaStatus CheckEquation(const char* text, Dims* dims, double* value, bool* notConstant);

}  // namespace pdeng
