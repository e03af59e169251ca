// Parser and compiler of the formula language. Code is emitted while parsing
// (one pass, no tree): every sub-expression occupies a contiguous run of
// instructions, so constant folding is "truncate the run, push the value", and
// the chosen branch of a constant if() can be moved down because jumps are
// relative. Recursion is bounded by the nesting limit, so deep input reports an
// error instead of exhausting the stack.
#include "Formula.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <iterator>
#include <numbers>

namespace pdeng {
namespace {

// Builds an exponent vector in the order mass, length, time, angle, plus a fifth slot that
// defaults to 0. Force, for example, is D(1, 1, -2). Being constexpr, it lets the member tables
// below be compile-time constants.
constexpr Dims D(int m, int l, int t, int a = 0, int i = 0) {
    Dims d;
    d.e[0] = static_cast<signed char>(m);
    d.e[1] = static_cast<signed char>(l);
    d.e[2] = static_cast<signed char>(t);
    d.e[3] = static_cast<signed char>(a);
    d.e[4] = static_cast<signed char>(i);
    return d;
}

constexpr Dims kNone = D(0, 0, 0);
constexpr Dims kAngle = D(0, 0, 0, 1);

// ---------------------------------------------------------------- program

// Opcodes and the function numbers carried by kFn1/kFn2 share one numbering,
// so a value never means two things.
enum Code : uint8_t {
    // The names up to kFn2 and the operators kAdd to kMax are used as opcodes. From kNegFn on, the
    // values appear as the argument of kFn1 or kFn2. Eval sends an opcode it has no case for to
    // ApplyBinary, so a new non-binary opcode needs its own case there and in StackEffect.
    kPush, kLoad, kTime, kFrame, kMag3, kJumpIfFalse, kJump, kFn1, kFn2,
    kAdd, kSub, kMul, kDiv, kPow, kLt, kLe, kGt, kGe, kEq, kNe, kAnd, kOr, kMin, kMax,
    kNegFn, kNotFn, kSin, kCos, kTan, kAsin, kAcos, kAtan, kSinh, kCosh, kTanh, kExp, kLog, kLog10,
    kSqrt, kAbs, kSign, kFloor, kCeil, kRound,
    kAtan2, kMod, kPowFn,
};

// Fixed evaluation stack; the compiler refuses programs that would need more.
constexpr int kEvalStackSize = 2048;

// Truth is "greater than zero"; NaN is false.
inline bool Truth(double v) { return v > 0.0; }

// Shared by constant folding and by Eval, so a folded sub-expression gives the same value as one
// computed at run time. Arguments outside a function's domain are not errors: asin(2) or sqrt(-1)
// yields NaN, which travels on through the formula.
inline double ApplyFn1(int fn, double x) {
    switch (fn) {
    case kNegFn: return -x;
    case kNotFn: return Truth(x) ? 0.0 : 1.0;
    case kSin: return std::sin(x);
    case kCos: return std::cos(x);
    case kTan: return std::tan(x);
    case kAsin: return std::asin(x);
    case kAcos: return std::acos(x);
    case kAtan: return std::atan(x);
    case kSinh: return std::sinh(x);
    case kCosh: return std::cosh(x);
    case kTanh: return std::tanh(x);
    case kExp: return std::exp(x);
    case kLog: return std::log(x);
    case kLog10: return std::log10(x);
    case kSqrt: return std::sqrt(x);
    case kAbs: return std::fabs(x);
    case kSign: return x > 0.0 ? 1.0 : (x < 0.0 ? -1.0 : x);  // 0 stays 0, NaN stays NaN
    case kFloor: return std::floor(x);
    case kCeil: return std::ceil(x);
    case kRound: return std::round(x);  // half away from zero
    default: return 0.0;
    }
}

// std::fmod keeps the sign of the dividend, so mod(-7, 3) is -1, not 2. As with ApplyFn1, both the
// folding code and Eval come through here.
inline double ApplyFn2(int fn, double a, double b) {
    switch (fn) {
    case kAtan2: return std::atan2(a, b);
    case kMod: return std::fmod(a, b);
    case kPowFn: return std::pow(a, b);
    default: return 0.0;
    }
}

// min/max let NaN through, so a broken operand is not silently hidden.
inline double ApplyBinary(int op, double a, double b) {
    // Both operands are already computed when this runs, so "and" and "or" do not short-circuit. A
    // comparison with NaN gives 0, except kNe, which gives 1.
    switch (op) {
    case kAdd: return a + b;
    case kSub: return a - b;
    case kMul: return a * b;
    case kDiv: return a / b;
    case kPow: return std::pow(a, b);
    case kLt: return a < b ? 1.0 : 0.0;
    case kLe: return a <= b ? 1.0 : 0.0;
    case kGt: return a > b ? 1.0 : 0.0;
    case kGe: return a >= b ? 1.0 : 0.0;
    case kEq: return a == b ? 1.0 : 0.0;
    case kNe: return a != b ? 1.0 : 0.0;
    case kAnd: return Truth(a) && Truth(b) ? 1.0 : 0.0;
    case kOr: return Truth(a) || Truth(b) ? 1.0 : 0.0;
    // The sum is NaN as soon as one operand is, which is how the NaN is passed on. With equal
    // operands a is returned.
    case kMin: return (std::isnan(a) || std::isnan(b)) ? a + b : (b < a ? b : a);
    case kMax: return (std::isnan(a) || std::isnan(b)) ? a + b : (b > a ? b : a);
    default: return 0.0;
    }
}

// Net change of stack height per instruction, used by StackNeed. It must agree with what Eval does
// to sp: a binary operator pops two values and pushes one, and kJumpIfFalse pops its condition,
// hence -1 for both.
inline int StackEffect(uint8_t op) {
    switch (op) {
    case kPush: case kLoad: case kTime: case kFrame: case kMag3: return 1;
    case kJump: case kFn1: return 0;
    default: return -1;  // kJumpIfFalse, kFn2 and the binary operators
    }
}

bool IsNone(const Dims& d) { return d == kNone; }

// Exponents are kept in a signed char, so sums and products are clamped instead of wrapping: an
// exponent of 100 doubled becomes 127, not -56.
signed char Saturate(int v) {
    if (v > 127) return 127;
    if (v < -128) return -128;
    return static_cast<signed char>(v);
}

// ---------------------------------------------------------------- vocabulary

struct Member {
    // Names must be written in lower case, because Is() lowers only the formula text and not the
    // literal. A vector member occupies three consecutive slots, x first, and a scalar member one.
    const char* name;
    bool vector;
    Dims dims;
};

// Members reachable through body[N]. ApplyMember falls back to this table when the object is
// neither a coord nor a constraint.
constexpr Member kBodyMembers[] = {
    {"p", true, D(0, 1, 0)},       {"v", true, D(0, 1, -1)},     {"a", true, D(0, 1, -2)},
    {"r", true, kAngle},           {"w", true, D(0, 0, -1, 1)},  {"alf", true, D(0, 0, -2, 1)},
    {"l", true, D(1, 1, -1)},      {"h", true, D(1, 2, -1)},     {"ke", true, D(1, 2, -2)},
    {"pe", true, D(1, 2, -2)},     {"mass", false, D(1, 0, 0)},
};

constexpr Member kCoordMembers[] = {
    {"p", true, D(0, 1, 0)},  {"v", true, D(0, 1, -1)},    {"a", true, D(0, 1, -2)},
    {"r", true, kAngle},      {"w", true, D(0, 0, -1, 1)}, {"alf", true, D(0, 0, -2, 1)},
};

constexpr Member kConstraintMembers[] = {
    {"p", true, D(0, 1, 0)},
    {"v", true, D(0, 1, -1)},
    {"a", true, D(0, 1, -2)},
    {"r", true, kAngle},
    {"w", true, D(0, 0, -1, 1)},
    {"alf", true, D(0, 0, -2, 1)},
    {"thetax", false, kAngle},
    {"thetay", false, kAngle},
    {"thetaz", false, kAngle},
    {"length", false, D(0, 1, 0)},
    {"dv", true, D(0, 1, -1)},
    {"force", true, D(1, 1, -2)},
    {"torque", true, D(1, 2, -2)},
    {"impulse", true, D(1, 1, -1)},
    {"momentimpulse", true, D(1, 2, -1)},
    {"tension", false, D(1, 1, -2)},
    {"tensionimpulse", false, D(1, 1, -1)},
};

// Decides how ParseCall and ParseArguments read the argument list. If and Contact have parsers of
// their own, and the rest go through ParseArguments.
enum class Arity { One, Two, AtLeastTwo, If, Mag, Frame, Contact };
// Applied to one-argument functions in ParseArguments. Calls that combine two or more operands get
// their dimensions from BinaryDims, chosen by operation number.
enum class DimRule { None, Keep, Angle, Sqrt, Pow };

struct Function {
    const char* name;
    Arity arity;
    int fn;  // function number for kFn1/kFn2, opcode for min/max, word for contact
    DimRule dims;
};

// Searched from the top by ParseCall with a case-insensitive match on the whole name. "log" and
// "ln" are both the natural logarithm. min and max carry plain binary opcodes so that longer
// argument lists can be reduced pair by pair.
constexpr Function kFunctions[] = {
    {"sin", Arity::One, kSin, DimRule::None},
    {"cos", Arity::One, kCos, DimRule::None},
    {"tan", Arity::One, kTan, DimRule::None},
    {"asin", Arity::One, kAsin, DimRule::Angle},
    {"acos", Arity::One, kAcos, DimRule::Angle},
    {"atan", Arity::One, kAtan, DimRule::Angle},
    {"sinh", Arity::One, kSinh, DimRule::None},
    {"cosh", Arity::One, kCosh, DimRule::None},
    {"tanh", Arity::One, kTanh, DimRule::None},
    {"exp", Arity::One, kExp, DimRule::None},
    {"log", Arity::One, kLog, DimRule::None},
    {"ln", Arity::One, kLog, DimRule::None},
    {"log10", Arity::One, kLog10, DimRule::None},
    {"sqrt", Arity::One, kSqrt, DimRule::Sqrt},
    {"abs", Arity::One, kAbs, DimRule::Keep},
    {"sign", Arity::One, kSign, DimRule::None},
    {"floor", Arity::One, kFloor, DimRule::Keep},
    {"ceil", Arity::One, kCeil, DimRule::Keep},
    {"round", Arity::One, kRound, DimRule::Keep},
    {"atan2", Arity::Two, kAtan2, DimRule::Angle},
    {"mod", Arity::Two, kMod, DimRule::Keep},
    {"pow", Arity::Two, kPowFn, DimRule::Pow},
    {"min", Arity::AtLeastTwo, kMin, DimRule::Keep},
    {"max", Arity::AtLeastTwo, kMax, DimRule::Keep},
    {"if", Arity::If, 0, DimRule::Keep},
    {"mag", Arity::Mag, 0, DimRule::Keep},
    {"frame", Arity::Frame, 0, DimRule::None},
    {"normalforce", Arity::Contact, FormulaRef::NormalForce, DimRule::None},
    {"frictionforce", Arity::Contact, FormulaRef::FrictionForce, DimRule::None},
    {"normalimpulse", Arity::Contact, FormulaRef::NormalImpulse, DimRule::None},
};

// An impulse is force times time, so its time exponent is -1 where the force has -2.
Dims ContactDims(FormulaRef::Word w) {
    return w == FormulaRef::NormalImpulse ? D(1, 1, -1) : D(1, 1, -2);
}

// ---------------------------------------------------------------- lexer

enum class Tok {
    // Different spellings share a token: "or" and "||", "and" and "&&", "not" and "!", "<>" and
    // "!=". The parser therefore has no separate case for them.
    End, Invalid, Number, Ident,
    LParen, RParen, LBracket, RBracket, Comma, Dot,
    Plus, Minus, Star, Slash, Caret,
    Lt, Le, Gt, Ge, Eq, Ne,
    Or, And, Not,
};

struct Token {
    // pos and len point into the formula text and no characters are copied. The End token carries
    // the offset just past the last character, so an error about a missing operand points there.
    Tok kind = Tok::End;
    int32_t pos = 0;
    int32_t len = 0;
    double number = 0.0;
    bool integer = false;     // plain digits, no point or exponent
    bool intOverflow = false; // digits beyond int32
    int32_t intValue = 0;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Case-insensitive comparison of text[0..n) with a lower-case literal.
bool Is(const char* text, int32_t n, const char* lit) {
    // Testing lit[i] for the terminator first stops the scan when the text is longer than the
    // literal. The check after the loop rejects the opposite case, so "ma" does not match "mag".
    int32_t i = 0;
    for (; i < n; ++i) {
        if (lit[i] == '\0' || Lower(text[i]) != lit[i]) return false;
    }
    return lit[i] == '\0';
}

class Lexer {
public:
    // Keeps only the pointer, so the text must outlive the lexer. It need not be zero-terminated,
    // since reads are bounded by len.
    Lexer(const char* text, int32_t len) : s_(text), n_(len) {}

    // Returns the next token after skipping blanks, and End again on each call once the text is
    // used up. An Invalid token leaves pos_ where it is; the parser raises an error on it rather
    // than asking for another token.
    Token Next() {
        while (pos_ < n_ && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\r' || s_[pos_] == '\n'))
            ++pos_;
        Token t;
        t.pos = pos_;
        if (pos_ >= n_) return t;
        const char c = s_[pos_];
        // One character of lookahead, replaced by a zero at the end of the text so that
        // two-character operators can be tested without reading past it.
        const char d = pos_ + 1 < n_ ? s_[pos_ + 1] : '\0';
        // A point starts a number only when a digit follows, so ".5" is a number while the point
        // in ".x" becomes a Dot token.
        if (IsDigit(c) || (c == '.' && IsDigit(d))) return LexNumber();
        if (IsLetter(c)) {
            int32_t e = pos_ + 1;
            while (e < n_ && (IsLetter(s_[e]) || IsDigit(s_[e]) || s_[e] == '_')) ++e;
            // The whole word is taken before it is compared with the keywords, so "order" stays an
            // identifier. "inf" and "nan" become numbers but leave integer false, which keeps them
            // from being accepted as object ids.
            t.kind = Tok::Ident;
            t.len = e - pos_;
            const char* w = s_ + pos_;
            if (Is(w, t.len, "or")) t.kind = Tok::Or;
            else if (Is(w, t.len, "and")) t.kind = Tok::And;
            else if (Is(w, t.len, "not")) t.kind = Tok::Not;
            else if (Is(w, t.len, "inf")) { t.kind = Tok::Number; t.number = std::numeric_limits<double>::infinity(); }
            else if (Is(w, t.len, "nan")) { t.kind = Tok::Number; t.number = std::numeric_limits<double>::quiet_NaN(); }
            pos_ = e;
            return t;
        }
        auto one = [&](Tok k) { t.kind = k; t.len = 1; pos_ += 1; return t; };
        auto two = [&](Tok k) { t.kind = k; t.len = 2; pos_ += 2; return t; };
        switch (c) {
        case '(': return one(Tok::LParen);
        case ')': return one(Tok::RParen);
        case '[': return one(Tok::LBracket);
        case ']': return one(Tok::RBracket);
        case ',': return one(Tok::Comma);
        case '.': return one(Tok::Dot);
        case '+': return one(Tok::Plus);
        case '-': return one(Tok::Minus);
        case '*': return one(Tok::Star);
        case '/': return one(Tok::Slash);
        case '^': return one(Tok::Caret);
        // The longer operator is tried first; otherwise "<=" would come out as "<" followed by a
        // stray "=".
        case '<':
            if (d == '=') return two(Tok::Le);
            if (d == '>') return two(Tok::Ne);
            return one(Tok::Lt);
        case '>':
            if (d == '=') return two(Tok::Ge);
            return one(Tok::Gt);
        // A single "=" is not an operator and falls through to Invalid, as do a single "|" and a
        // single "&".
        case '=':
            if (d == '=') return two(Tok::Eq);
            break;
        case '!':
            if (d == '=') return two(Tok::Ne);
            return one(Tok::Not);
        case '|':
            if (d == '|') return two(Tok::Or);
            break;
        case '&':
            if (d == '&') return two(Tok::And);
            break;
        default:
            break;
        }
        t.kind = Tok::Invalid;
        t.len = 1;
        return t;
    }

private:
    // Reads digits, an optional fraction and an optional exponent. Besides the double it records
    // whether the text was plain digits and their int32 value, because object ids must not pass
    // through floating point.
    Token LexNumber() {
        Token t;
        t.kind = Tok::Number;
        t.pos = pos_;
        int32_t e = pos_;
        int32_t firstSignificant = -1;  // index of the first non-zero digit
        int32_t point = -1;
        int64_t iv = 0;
        bool plain = true;
        while (e < n_ && IsDigit(s_[e])) {
            if (firstSignificant < 0 && s_[e] != '0') firstSignificant = e;
            // Accumulation stops once iv has passed the int32 limit. The largest value reached is
            // 2147483647 * 10 + 9, far inside int64, so any number of digits can be read without
            // overflow, and iv still shows that the limit was exceeded.
            if (iv <= std::numeric_limits<int32_t>::max()) iv = iv * 10 + (s_[e] - '0');
            ++e;
        }
        if (e < n_ && s_[e] == '.') {
            plain = false;
            point = e;
            ++e;
            while (e < n_ && IsDigit(s_[e])) {
                if (firstSignificant < 0 && s_[e] != '0') firstSignificant = e;
                ++e;
            }
        }
        const int32_t mantissaEnd = e;
        int64_t exponent = 0;
        if (e < n_ && (s_[e] == 'e' || s_[e] == 'E')) {
            // The exponent is examined through a separate index and accepted only if a digit
            // follows. In "2e" the number ends after the 2, and the "e" becomes an identifier that
            // the parser then rejects.
            int32_t x = e + 1;
            bool negative = false;
            if (x < n_ && (s_[x] == '+' || s_[x] == '-')) {
                negative = s_[x] == '-';
                ++x;
            }
            if (x < n_ && IsDigit(s_[x])) {
                plain = false;
                while (x < n_ && IsDigit(s_[x])) {
                    // The guard keeps the exponent at 999999 or less however many digits are
                    // written, which is already far outside the range of a double.
                    if (exponent < 100000) exponent = exponent * 10 + (s_[x] - '0');
                    ++x;
                }
                if (negative) exponent = -exponent;
                e = x;
            }
        }
        t.len = e - pos_;
        // Callers must test integer before intValue: for "1.5" intValue is 1, yet integer is
        // false.
        t.integer = plain;
        t.intOverflow = iv > std::numeric_limits<int32_t>::max();
        t.intValue = t.intOverflow ? 0 : static_cast<int32_t>(iv);

        // from_chars is locale-independent; it accepts exactly this digit syntax
        // except for a leading '.', which it also takes.
        double v = 0.0;
        // When the result is out of range, from_chars leaves v unchanged and gives the same error
        // for too large and too small, so the code below has to tell the two apart.
        const auto r = std::from_chars(s_ + pos_, s_ + e, v, std::chars_format::general);
        if (r.ec == std::errc::result_out_of_range) {
            // Decimal magnitude of the leading digit decides overflow vs underflow.
            const int32_t intEnd = point >= 0 ? point : mantissaEnd;
            int64_t magnitude = exponent;
            if (firstSignificant >= 0) {
                // Adds the position of the first non-zero digit to the exponent. "123e400" gives 3
                // + 400 = 403, hence infinity. In "0.001e-400" the digit is at index 4 and the
                // point at 1, giving -2 - 400 = -402, hence 0.
                magnitude += firstSignificant < intEnd ? (intEnd - firstSignificant) : -(firstSignificant - intEnd - 1);
            }
            v = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
        }
        t.number = v;
        pos_ = e;
        return t;
    }

    const char* s_;
    int32_t n_;
    int32_t pos_ = 0;
};

// ---------------------------------------------------------------- parser

struct ParseError {
    // Thrown by Parser::Fail and turned into a FormulaStatus by CompileText. Only the pointer to
    // the message is kept, so messages must be string literals or otherwise outlive the exception.
    int32_t code;
    int32_t offset;
    const char* message;
};

// One parsed operand. Scalars own the code run [start, end of code); vectors and
// bare object references have no code yet: they become loads once a component or
// mag() decides which slots are read.
struct Val {
    enum Kind { Scalar, Vector, Object } kind = Scalar;
    Dims dims;
    // When a scalar is constant, value holds its result and its code run is a single push. Folding
    // depends on this. Operands read from slots, the time or the frame number set it to false.
    bool constant = true;
    double value = 0.0;
    size_t start = 0;
    int32_t pos = 0;
    // Vector / Object
    FormulaRef::Word word = FormulaRef::Body;
    int32_t id = 0;
    int32_t id2 = 0;
    const char* member = "";
};

class Parser {
public:
    // Output goes straight into the caller's vectors, which must outlive the parser. The first
    // token is read here because the parse methods expect tok_ to hold the token they are to look
    // at.
    Parser(const char* text, int32_t len, FormulaResolver* resolver, std::vector<FormulaOp>& code,
           std::vector<FormulaRef>& refs, std::vector<int>& slots)
        : lex_(text, len), text_(text), resolver_(resolver), code_(code), refs_(refs), slots_(slots) {
        tok_ = lex_.Next();
    }

    // Entry point. Blank text is valid and compiles to the constant 0. Otherwise ParseOr must
    // consume the whole text and leave a scalar, so a bare body[1].p is rejected here.
    Val ParseFormula() {
        if (tok_.kind == Tok::End) {
            Val v;
            v.start = code_.size();
            Emit(kPush, 0, 0.0);
            return v;
        }
        Val v = ParseOr();
        if (tok_.kind != Tok::End) {
            // ParseComparison takes at most one operator, so in "a < b < c" the second "<" is left
            // over and arrives here, where it gets a clearer message than other leftovers.
            if (IsComparison(tok_.kind)) Fail(1, tok_.pos, "comparisons cannot be chained");
            Fail(1, tok_.pos, "unexpected text after the formula");
        }
        RequireScalar(v);
        return v;
    }

    // Set as soon as the word is parsed, so it stays true even if the branch holding it is dropped
    // by a constant if().
    bool usesTime = false;
    bool usesWorld = false;  // time, frame(), an object or input reference, a contact function

private:
    // The exception leaves all parse levels at once, so depth_ and the partly written code are not
    // repaired. The output vectors are meaningless after a failure and the caller has to discard
    // them.
    [[noreturn]] static void Fail(int32_t code, int32_t offset, const char* message) {
        throw ParseError{code, offset, message};
    }

    void Advance() { tok_ = lex_.Next(); }

    // Called wherever the grammar recurses into itself: parentheses, calls, "not", signs and "^".
    // Each successful path must reach a matching Leave. Chains such as a + b + c are loops and do
    // not count towards the limit.
    void Enter(int32_t pos) {
        if (++depth_ > kFormulaMaxDepth) Fail(6, pos, "formula nested too deeply");
    }
    void Leave() { --depth_; }

    void Emit(uint8_t op, int32_t arg = 0, double value = 0.0) { code_.push_back(FormulaOp{op, arg, value}); }

    static bool IsComparison(Tok k) {
        return k == Tok::Lt || k == Tok::Le || k == Tok::Gt || k == Tok::Ge || k == Tok::Eq || k == Tok::Ne;
    }

    // Must run on an operand before an instruction consumes it. Vectors and objects have emitted
    // no code, so an operator applied to one would find a value missing from the stack.
    static void RequireScalar(const Val& v) {
        if (v.kind == Val::Vector) Fail(5, v.pos, "a vector needs a component (.x, .y, .z) or mag()");
        if (v.kind == Val::Object) Fail(3, v.pos, "an object needs a member");
    }

    // Replaces the code of v by a single push of its constant value.
    void FoldTo(Val& v, double value) {
        // Everything from v.start on is cut off, so v has to be the last run in the code.
        code_.resize(v.start);
        Emit(kPush, 0, value);
        v.constant = true;
        v.value = value;
    }

    // The left dimensions win unless they are empty, so 2 + body[1].p.x is a length. Differing
    // dimensions are not reported as an error.
    static Dims KeepDims(const Dims& l, const Dims& r) { return IsNone(l) ? r : l; }

    // Only a constant whole exponent gives a known result: a length to the power 2 has length
    // exponent 2, while a power of 0.5 gives none. Checking for finite values and the limit of
    // 1000 keeps the conversion to int defined and the products small.
    static Dims PowDims(const Dims& base, const Val& exponent) {
        if (!exponent.constant || !std::isfinite(exponent.value) || exponent.value != std::floor(exponent.value) ||
            std::fabs(exponent.value) > 1000)
            return kNone;
        const int n = static_cast<int>(exponent.value);
        Dims d;
        for (int i = 0; i < 5; ++i) d.e[i] = Saturate(base.e[i] * n);
        return d;
    }

    // Takes opcodes and kFn2 function numbers in the same switch, which works because they share
    // one numbering. For kMul the exponents add: mass (1, 0, 0) times acceleration (0, 1, -2)
    // gives force (1, 1, -2). Comparisons and logic have no dimensions.
    static Dims BinaryDims(uint8_t op, const Val& l, const Val& r) {
        Dims d;
        switch (op) {
        case kAdd:
        case kSub:
        case kMin:
        case kMax:
        case kMod:
            return KeepDims(l.dims, r.dims);
        case kMul:
            for (int i = 0; i < 5; ++i) d.e[i] = Saturate(l.dims.e[i] + r.dims.e[i]);
            return d;
        case kDiv:
            for (int i = 0; i < 5; ++i) d.e[i] = Saturate(l.dims.e[i] - r.dims.e[i]);
            return d;
        case kPow:
        case kPowFn:
            return PowDims(l.dims, r);
        case kAtan2:
            return kAngle;
        default:
            return kNone;
        }
    }

    // l and r are adjacent scalar runs; op is a binary opcode, or with function set a kFn2 function number.
    Val Binary(Val l, const Val& r, uint8_t op, bool function = false) {
        Val out;
        out.start = l.start;
        out.pos = l.pos;
        out.dims = BinaryDims(op, l, r);
        out.constant = l.constant && r.constant;
        if (out.constant) {
            code_.resize(l.start);
            out.value = function ? ApplyFn2(op, l.value, r.value) : ApplyBinary(op, l.value, r.value);
            Emit(kPush, 0, out.value);
        } else if (function) {
            Emit(kFn2, op);
        } else {
            Emit(op);
        }
        return out;
    }

    // v must be the last run in the code, since the instruction is appended directly behind it or
    // the run is replaced. The caller supplies the resulting dimensions because they differ per
    // function.
    Val Unary(Val v, uint8_t fn, Dims dims) {
        v.dims = dims;
        if (v.constant) {
            FoldTo(v, ApplyFn1(fn, v.value));
        } else {
            Emit(kFn1, fn);
        }
        return v;
    }

    // Lowest precedence level. Each level calls the next tighter one for its operands and then
    // loops, which makes operators of equal rank group from the left. The left operand is checked
    // before the right one is parsed, so its error is the one reported.
    Val ParseOr() {
        Val l = ParseAnd();
        while (tok_.kind == Tok::Or) {
            RequireScalar(l);
            Advance();
            Val r = ParseAnd();
            RequireScalar(r);
            l = Binary(l, r, kOr);
            l.dims = kNone;
        }
        return l;
    }

    // Binds tighter than "or": a or b and c means a or (b and c).
    Val ParseAnd() {
        Val l = ParseNot();
        while (tok_.kind == Tok::And) {
            RequireScalar(l);
            Advance();
            Val r = ParseNot();
            RequireScalar(r);
            l = Binary(l, r, kAnd);
        }
        return l;
    }

    // Sits above comparisons, so "not a < b" negates the comparison and not a. It recurses into
    // itself to accept "not not a". Inside arithmetic it needs parentheses, because ParseUnary
    // does not come back to this level.
    Val ParseNot() {
        if (tok_.kind != Tok::Not) return ParseComparison();
        const int32_t pos = tok_.pos;
        Enter(pos);
        Advance();
        Val v = ParseNot();
        RequireScalar(v);
        Leave();
        v = Unary(v, kNotFn, kNone);
        v.pos = pos;
        return v;
    }

    // Takes one comparison and does not loop; ParseFormula reports a second one. The result is 1
    // or 0 without dimensions.
    Val ParseComparison() {
        Val l = ParseAdd();
        if (!IsComparison(tok_.kind)) return l;
        uint8_t op = kLt;
        switch (tok_.kind) {
        case Tok::Lt: op = kLt; break;
        case Tok::Le: op = kLe; break;
        case Tok::Gt: op = kGt; break;
        case Tok::Ge: op = kGe; break;
        case Tok::Eq: op = kEq; break;
        default: op = kNe; break;
        }
        RequireScalar(l);
        Advance();
        Val r = ParseAdd();
        RequireScalar(r);
        return Binary(l, r, op);
    }

    // The loop groups from the left, so 10 - 4 - 3 is 3. Folding follows the same grouping: 2 + 3
    // + time folds to 5 + time, whereas time + 2 + 3 keeps both additions.
    Val ParseAdd() {
        Val l = ParseMul();
        while (tok_.kind == Tok::Plus || tok_.kind == Tok::Minus) {
            const uint8_t op = tok_.kind == Tok::Plus ? kAdd : kSub;
            RequireScalar(l);
            Advance();
            Val r = ParseMul();
            RequireScalar(r);
            l = Binary(l, r, op);
        }
        return l;
    }

    // Operands come from ParseUnary, so a sign may follow the operator directly, as in 2 * -3.
    Val ParseMul() {
        Val l = ParseUnary();
        while (tok_.kind == Tok::Star || tok_.kind == Tok::Slash) {
            const uint8_t op = tok_.kind == Tok::Star ? kMul : kDiv;
            RequireScalar(l);
            Advance();
            Val r = ParseUnary();
            RequireScalar(r);
            l = Binary(l, r, op);
        }
        return l;
    }

    // The sign covers a whole power, so -2^2 is -4. A plus emits nothing but still demands a
    // scalar operand.
    Val ParseUnary() {
        if (tok_.kind != Tok::Minus && tok_.kind != Tok::Plus) return ParsePower();
        const bool negate = tok_.kind == Tok::Minus;
        const int32_t pos = tok_.pos;
        Enter(pos);
        Advance();
        Val v = ParseUnary();
        RequireScalar(v);
        Leave();
        if (negate) v = Unary(v, kNegFn, v.dims);
        v.pos = pos;
        return v;
    }

    // The exponent is read through ParseUnary, which leads back here. That makes "^" group from
    // the right, 2^3^2 being 2^9 = 512, and allows a signed exponent such as 2^-1.
    Val ParsePower() {
        Val base = ParsePostfix();
        if (tok_.kind != Tok::Caret) return base;
        RequireScalar(base);
        Enter(tok_.pos);
        Advance();
        Val exponent = ParseUnary();
        RequireScalar(exponent);
        Leave();
        return Binary(base, exponent, kPow);
    }

    // Applies members from left to right. In body[1].p.x the first point turns the object into a
    // vector and the second turns the vector into a scalar load.
    Val ParsePostfix() {
        Val v = ParsePrimary();
        while (tok_.kind == Tok::Dot) {
            Advance();
            if (tok_.kind != Tok::Ident) Fail(1, tok_.pos, "member name expected after '.'");
            // Copied because Advance overwrites tok_, while ApplyMember still needs the position
            // and length of the name.
            const Token name = tok_;
            Advance();
            v = ApplyMember(v, name);
        }
        return v;
    }

    // The result doubles as the offset from the vector's first slot; -1 means the name is not a
    // component.
    static int Component(const Token& name, const char* text) {
        const char* w = text + name.pos;
        if (Is(w, name.len, "x")) return 0;
        if (Is(w, name.len, "y")) return 1;
        if (Is(w, name.len, "z")) return 2;
        return -1;
    }

    // Moves a value one step along object, vector, scalar. No load is emitted until a scalar is
    // reached, so choosing a vector member writes no code.
    Val ApplyMember(const Val& v, const Token& name) {
        const char* w = text_ + name.pos;
        const int component = Component(name, text_);
        if (v.kind == Val::Scalar) {
            if (component >= 0) Fail(5, name.pos, "a scalar has no components");
            Fail(3, name.pos, "unknown member");
        }
        if (v.kind == Val::Vector) {
            if (component < 0) Fail(3, name.pos, "unknown component (x, y or z expected)");
            Val out;
            out.start = code_.size();
            out.pos = v.pos;
            out.dims = v.dims;
            out.constant = false;
            // The whole vector is registered with width 3 even though one component is read, so
            // .x, .y and mag() of the same vector share a reference. If its slot is 12, .z loads
            // slot 14.
            const int slot = Reference(v, 3);
            // An unresolved reference reads as 0 but is still marked non-constant, so the zero is
            // not folded into its surroundings.
            if (slot < 0) Emit(kPush, 0, 0.0);
            else Emit(kLoad, slot + component);
            return out;
        }
        // Input references do not arrive here as objects, because ParsePrimary already returns
        // them as scalars.
        const Member* table = kBodyMembers;
        size_t count = std::size(kBodyMembers);
        if (v.word == FormulaRef::Coord) {
            table = kCoordMembers;
            count = std::size(kCoordMembers);
        } else if (v.word == FormulaRef::Constraint) {
            table = kConstraintMembers;
            count = std::size(kConstraintMembers);
        }
        for (size_t i = 0; i < count; ++i) {
            if (!Is(w, name.len, table[i].name)) continue;
            Val out = v;
            // The table's spelling replaces the one in the text, so Body[1].P and body[1].p lead
            // to the same reference.
            out.member = table[i].name;
            out.dims = table[i].dims;
            out.constant = false;
            out.start = code_.size();
            if (table[i].vector) {
                out.kind = Val::Vector;
                return out;
            }
            out.kind = Val::Scalar;
            const int slot = Reference(out, 1);
            if (slot < 0) Emit(kPush, 0, 0.0);
            else Emit(kLoad, slot);
            return out;
        }
        Fail(3, name.pos, "unknown member");
    }

    // Registers a reference (once per distinct reference) and returns its slot, -1 when unresolved.
    int Reference(const Val& v, int width) {
        // Set even if the resolver does not know the object: the text names something outside the
        // formula, which is what Compile asks about.
        usesWorld = true;
        // refs_ and slots_ grow together and index i describes the same reference in both. A
        // repeated use returns the stored slot without asking the resolver again.
        for (size_t i = 0; i < refs_.size(); ++i) {
            const FormulaRef& r = refs_[i];
            if (r.word == v.word && r.id == v.id && r.id2 == v.id2 && r.width == width && r.member == v.member)
                return slots_[i];
        }
        FormulaRef r;
        r.word = v.word;
        r.id = v.id;
        r.id2 = v.id2;
        r.member = v.member;
        r.width = width;
        // Without a resolver every reference counts as unresolved. Any negative answer is stored
        // as -1.
        const int slot = resolver_ ? resolver_->Resolve(r) : -1;
        refs_.push_back(std::move(r));
        slots_.push_back(slot < 0 ? -1 : slot);
        return slot < 0 ? -1 : slot;
    }

    // Reads a number, a parenthesised expression, a call, an indexed object or a bare name. Values
    // known at once emit their push here, while object references are returned without code.
    Val ParsePrimary() {
        Val v;
        v.start = code_.size();
        v.pos = tok_.pos;
        switch (tok_.kind) {
        case Tok::Number:
            v.value = tok_.number;
            Emit(kPush, 0, v.value);
            Advance();
            return v;
        case Tok::LParen: {
            Enter(tok_.pos);
            Advance();
            // The inner value is passed on unchanged apart from its position, so a vector in
            // parentheses is still a vector and (body[1].p).x is valid.
            Val inner = ParseOr();
            if (tok_.kind != Tok::RParen) Fail(1, tok_.pos, "')' expected");
            Advance();
            Leave();
            inner.pos = v.pos;
            return inner;
        }
        case Tok::Ident:
            break;
        case Tok::End:
            Fail(1, tok_.pos, "unexpected end of formula");
        default:
            Fail(1, tok_.pos, "operand expected");
        }

        // The token after the name decides its role: "(" makes it a call, "[" an object, and
        // anything else a bare name. The name is copied first because Advance replaces tok_.
        const Token name = tok_;
        const char* w = text_ + name.pos;
        Advance();
        if (tok_.kind == Tok::LParen) return ParseCall(name);
        if (tok_.kind == Tok::LBracket) {
            FormulaRef::Word word;
            if (Is(w, name.len, "body")) word = FormulaRef::Body;
            else if (Is(w, name.len, "coord")) word = FormulaRef::Coord;
            else if (Is(w, name.len, "constraint")) word = FormulaRef::Constraint;
            else if (Is(w, name.len, "input")) word = FormulaRef::Input;
            else Fail(2, name.pos, "unknown object word");
            Advance();
            v.word = word;
            v.id = ParseId();
            if (tok_.kind != Tok::RBracket) Fail(1, tok_.pos, "']' expected");
            Advance();
            v.constant = false;
            // An input is a plain number without members, so it is loaded right here. The other
            // words give an object that still needs a member.
            if (word == FormulaRef::Input) {
                v.kind = Val::Scalar;
                v.dims = kNone;
                const int slot = Reference(v, 1);
                if (slot < 0) Emit(kPush, 0, 0.0);
                else Emit(kLoad, slot);
                return v;
            }
            v.kind = Val::Object;
            return v;
        }
        if (Is(w, name.len, "pi")) {
            v.value = std::numbers::pi;
            Emit(kPush, 0, v.value);
            return v;
        }
        if (Is(w, name.len, "time")) {
            v.constant = false;
            v.dims = D(0, 0, 1);
            usesTime = true;
            usesWorld = true;
            Emit(kTime);
            return v;
        }
        Fail(2, name.pos, "unknown name");
    }

    // Accepts plain digits only, so "1.0", "1e3" and "-1" are refused as syntax errors. Digits
    // beyond int32 get code 4 instead.
    int32_t ParseId() {
        if (tok_.kind != Tok::Number || !tok_.integer) Fail(1, tok_.pos, "object id (digits) expected");
        if (tok_.intOverflow) Fail(4, tok_.pos, "object id out of range");
        const int32_t id = tok_.intValue;
        Advance();
        return id;
    }

    // Expects tok_ to be the opening parenthesis. The argument parsers consume the closing one.
    // The result takes the position of the function name, so later errors about the value point at
    // the call.
    Val ParseCall(const Token& name) {
        const char* w = text_ + name.pos;
        const Function* f = nullptr;
        for (const Function& candidate : kFunctions) {
            if (Is(w, name.len, candidate.name)) {
                f = &candidate;
                break;
            }
        }
        if (!f) Fail(2, name.pos, "unknown function");
        Enter(tok_.pos);
        Advance();  // '('
        Val out;
        switch (f->arity) {
        case Arity::Contact: out = ParseContact(*f, name); break;
        case Arity::If: out = ParseIf(name); break;
        default: out = ParseArguments(*f, name); break;
        }
        Leave();
        out.pos = name.pos;
        return out;
    }

    // Reads ", " or ")" after an argument; returns true on ','.
    bool ArgumentSeparator() {
        // The closing parenthesis is consumed as well, so callers must not advance again after a
        // false result.
        if (tok_.kind == Tok::Comma) {
            Advance();
            return true;
        }
        if (tok_.kind == Tok::RParen) {
            Advance();
            return false;
        }
        Fail(1, tok_.pos, "',' or ')' expected");
    }

    [[noreturn]] static void WrongCount(const Token& name) {
        Fail(4, name.pos, "wrong number of arguments");
    }

    // Handles all calls except if() and the contact functions. Arguments are combined as they
    // arrive: max(1, 2, time) folds the first two to 2 and then emits push 2, time, max.
    Val ParseArguments(const Function& f, const Token& name) {
        Val acc;
        acc.start = code_.size();
        int count = 0;
        if (tok_.kind == Tok::RParen) {
            Advance();
        } else {
            for (;;) {
                Val a = ParseOr();
                ++count;
                if (f.arity == Arity::Mag && count == 1) {
                    // mag() is the one call here that accepts a vector, so only a bare object is
                    // rejected for it.
                    if (a.kind == Val::Object) RequireScalar(a);
                    acc = a;
                } else {
                    RequireScalar(a);
                    if (count == 1) acc = a;
                    else if (f.arity == Arity::AtLeastTwo) acc = Binary(acc, a, static_cast<uint8_t>(f.fn));
                    else if (f.arity == Arity::Two && count == 2) acc = Binary(acc, a, static_cast<uint8_t>(f.fn), true);
                }
                if (!ArgumentSeparator()) break;
                // A surplus argument is refused at the comma, before it is parsed, so the count
                // error is not hidden by an error inside that argument.
                if (f.arity == Arity::One || f.arity == Arity::Mag || f.arity == Arity::Frame ||
                    (f.arity == Arity::Two && count == 2))
                    WrongCount(name);
            }
        }
        switch (f.arity) {
        case Arity::Frame: {
            if (count != 0) WrongCount(name);
            Val v;
            v.start = code_.size();
            v.constant = false;
            usesWorld = true;
            Emit(kFrame);
            return v;
        }
        case Arity::One: {
            if (count != 1) WrongCount(name);
            Dims d = kNone;
            if (f.dims == DimRule::Keep) d = acc.dims;
            else if (f.dims == DimRule::Angle) d = kAngle;
            else if (f.dims == DimRule::Sqrt) {
                // A root halves the exponents, which works only if all of them are even: (0, 2, 0)
                // becomes (0, 1, 0). With an odd one the result is treated as having no
                // dimensions.
                bool even = true;
                for (int i = 0; i < 5; ++i) even = even && (acc.dims.e[i] % 2 == 0);
                if (even)
                    for (int i = 0; i < 5; ++i) d.e[i] = static_cast<signed char>(acc.dims.e[i] / 2);
            }
            return Unary(acc, static_cast<uint8_t>(f.fn), d);
        }
        case Arity::Two:
            if (count != 2) WrongCount(name);
            return acc;
        case Arity::AtLeastTwo:
            if (count < 2) WrongCount(name);
            return acc;
        case Arity::Mag:
            if (count != 1) WrongCount(name);
            // No code exists for the vector yet, so one kMag3 can read its three slots directly.
            // For a scalar, mag() is the absolute value.
            if (acc.kind == Val::Vector) {
                Val v;
                v.start = code_.size();
                v.dims = acc.dims;
                v.constant = false;
                const int slot = Reference(acc, 3);
                if (slot < 0) Emit(kPush, 0, 0.0);
                else Emit(kMag3, slot);
                return v;
            }
            return Unary(acc, kAbs, acc.dims);
        default:
            WrongCount(name);
        }
    }

    // Emits condition, kJumpIfFalse, first branch, kJump, second branch. For if(time, 1, 2) these
    // are instructions 0 to 4: the conditional jump at 1 gets distance 3 and lands on 4, and the
    // jump at 3 gets distance 2 and lands just past the end.
    Val ParseIf(const Token& name) {
        Val cond = ParseOr();
        RequireScalar(cond);
        if (!ArgumentSeparator()) WrongCount(name);
        // Positions are remembered as indices, because the vector may reallocate while the
        // branches are parsed. The distances are filled in once the targets are known.
        const size_t jumpFalse = code_.size();
        Emit(kJumpIfFalse);
        Val a = ParseOr();
        RequireScalar(a);
        if (!ArgumentSeparator()) WrongCount(name);
        const size_t jump = code_.size();
        Emit(kJump);
        const size_t elseStart = code_.size();
        Val b = ParseOr();
        RequireScalar(b);
        if (ArgumentSeparator()) WrongCount(name);
        const size_t end = code_.size();
        code_[jumpFalse].arg = static_cast<int32_t>(elseStart - jumpFalse);
        code_[jump].arg = static_cast<int32_t>(end - jump);

        Val out;
        out.start = cond.start;
        // Both branches have a say in the dimensions, even if one of them is dropped below.
        out.dims = KeepDims(a.dims, b.dims);
        if (cond.constant) {
            // Only the chosen branch remains; its jumps are relative, so it can move.
            const bool chosenA = Truth(cond.value);
            const size_t from = chosenA ? a.start : elseStart;
            const size_t to = chosenA ? jump : end;
            const Val& chosen = chosenA ? a : b;
            // The branch is copied out first, since the resize that follows destroys its original
            // place. Condition, jumps and the other branch all disappear with it.
            std::vector<FormulaOp> branch(code_.begin() + static_cast<std::ptrdiff_t>(from),
                                          code_.begin() + static_cast<std::ptrdiff_t>(to));
            code_.resize(cond.start);
            code_.insert(code_.end(), branch.begin(), branch.end());
            // The result can take part in further folding if the chosen branch is constant: if(1,
            // 2, time) + 3 folds to 5.
            out.constant = chosen.constant;
            out.value = chosen.value;
        } else {
            out.constant = false;
        }
        return out;
    }

    // A contact function accepts a bare id or body[N], so 3 and body[3] mean the same body.
    int32_t ParseContactArgument() {
        if (tok_.kind == Tok::Number && tok_.integer) {
            if (tok_.intOverflow) Fail(4, tok_.pos, "body id out of range");
            const int32_t id = tok_.intValue;
            Advance();
            return id;
        }
        if (tok_.kind == Tok::Ident && Is(text_ + tok_.pos, tok_.len, "body")) {
            Advance();
            if (tok_.kind != Tok::LBracket) Fail(1, tok_.pos, "'[' expected");
            Advance();
            const int32_t id = ParseId();
            if (tok_.kind != Tok::RBracket) Fail(1, tok_.pos, "']' expected");
            Advance();
            return id;
        }
        Fail(4, tok_.pos, "a body id or body[N] expected");
    }

    // Returns a vector without code, to be read through a component or mag(). The ids are kept in
    // the order written, so swapping the two arguments gives a different reference.
    Val ParseContact(const Function& f, const Token& name) {
        if (tok_.kind == Tok::RParen) WrongCount(name);
        Val v;
        v.kind = Val::Vector;
        v.start = code_.size();
        v.constant = false;
        v.word = static_cast<FormulaRef::Word>(f.fn);
        v.dims = ContactDims(v.word);
        v.member = "";
        v.id = ParseContactArgument();
        if (!ArgumentSeparator()) WrongCount(name);
        v.id2 = ParseContactArgument();
        if (ArgumentSeparator()) WrongCount(name);
        return v;
    }

    Lexer lex_;
    const char* text_;
    FormulaResolver* resolver_;
    std::vector<FormulaOp>& code_;
    std::vector<FormulaRef>& refs_;
    std::vector<int>& slots_;
    // The single token of lookahead. Each parse method starts with it on its first token and
    // leaves it on the first token it did not consume.
    Token tok_;
    int depth_ = 0;
};

// Fallback text for an error that carries no message of its own.
const char* MessageFor(int32_t code) {
    switch (code) {
    case 1: return "syntax error";
    case 2: return "unknown name";
    case 3: return "unknown member";
    case 4: return "wrong number or kind of arguments";
    case 5: return "vector used as a scalar";
    case 6: return "formula too long or nested too deeply";
    default: return nullptr;
    }
}

// Largest stack height the program reaches; branches of if() are counted apart.
int StackNeed(const std::vector<FormulaOp>& code) {
    // entry[i] is the height on arrival by a jump, or -1 if no jump leads there. The extra element
    // is for jumps to just past the last instruction.
    std::vector<int> entry(code.size() + 1, -1);
    int height = 0;
    int need = 0;
    for (size_t i = 0; i < code.size(); ++i) {
        if (entry[i] >= 0) height = entry[i];
        height += StackEffect(code[i].op);
        need = std::max(need, height);
        if (code[i].op == kJumpIfFalse) {
            entry[i + static_cast<size_t>(code[i].arg)] = height;
        } else if (code[i].op == kJump) {
            entry[i + static_cast<size_t>(code[i].arg)] = height;
            // Nothing falls through an unconditional jump, so the count goes on with the height
            // that the matching kJumpIfFalse recorded for the second branch. For if(time, 1, 2)
            // that height is 0 and the need is 1, not 2.
            if (entry[i + 1] >= 0) height = entry[i + 1];
        }
    }
    return need;
}

}  // namespace

Formula::Formula() = default;

Formula Formula::Constant(double v) {
    Formula f;
    f.value_ = v;
    return f;
}

namespace {

// Collects the parser's output apart from the Formula, so a failed parse leaves no partial code or
// references in it.
struct Compiled {
    std::vector<FormulaOp> code;
    std::vector<FormulaRef> refs;
    std::vector<int> slots;  // per reference, -1 when unresolved
    Val result;
    bool usesTime = false;
    bool usesWorld = false;
};

// Runs the parser and turns its exception into a status. After a failure out may be partly filled,
// so its contents count only when the code is 0.
FormulaStatus CompileText(const char* text, size_t length, FormulaResolver* resolver, Compiled& out) {
    FormulaStatus status;
    // Checked before the cast to int32_t, which therefore cannot lose digits of the length.
    if (length > static_cast<size_t>(kFormulaMaxLength)) {
        status.code = 6;
        status.offset = kFormulaMaxLength;
        status.message = "formula longer than 32767 characters";
        return status;
    }
    try {
        Parser parser(text, static_cast<int32_t>(length), resolver, out.code, out.refs, out.slots);
        out.result = parser.ParseFormula();
        out.usesTime = parser.usesTime;
        out.usesWorld = parser.usesWorld;
        // Eval does not check its stack pointer, so a program that would exceed the array has to
        // be refused here.
        if (StackNeed(out.code) > kEvalStackSize) {
            status.code = 6;
            status.offset = 0;
            status.message = "formula too complex";
        }
    } catch (const ParseError& e) {
        status.code = e.code;
        status.offset = e.offset;
        status.message = e.message ? e.message : MessageFor(e.code);
    }
    return status;
}

}  // namespace

FormulaStatus Formula::Compile(const std::string& text, FormulaResolver* resolver) {
    Compiled c;
    const FormulaStatus status = CompileText(text.data(), text.size(), resolver, c);

    // Old contents are cleared before the status is examined, so a failed compile leaves a
    // constant 0 formula and not the previous one.
    code_.clear();
    unresolved_.clear();
    refs_.clear();
    value_ = 0.0;
    dims_ = Dims{};
    constant_ = true;
    usesTime_ = false;
    usesFrame_ = false;
    if (status.code != 0) return status;

    dims_ = c.result.dims;
    usesTime_ = c.usesTime;
    // Constness follows the words of the text: a world word in a branch that a
    // constant condition drops still makes the formula non-constant.
    if (c.result.constant && !c.usesWorld) {
        value_ = c.result.value;
    } else {
        constant_ = false;
        code_ = std::move(c.code);
        // Taken from the final code, so a frame() in a dropped branch does not count here, whereas
        // usesTime_ follows the text.
        for (const FormulaOp& o : code_) usesFrame_ = usesFrame_ || o.op == kFrame;
    }
    // With no resolver there was nothing to ask, so the unresolved list stays empty. The loop must
    // come before c.refs is moved from.
    if (resolver) {
        for (size_t i = 0; i < c.refs.size(); ++i)
            if (c.slots[i] < 0) unresolved_.push_back(c.refs[i]);
    }
    refs_ = std::move(c.refs);
    return status;
}

// Runs the postfix code on a local stack that is not bounds-checked, relying on the limit enforced
// in CompileText. A null slot array is allowed and makes each slot read as 0.
double Formula::Eval(const FormulaEnv& env) const {
    if (constant_) return value_;
    double stack[kEvalStackSize];
    int sp = 0;
    const FormulaOp* ops = code_.data();
    const size_t n = code_.size();
    const double* slots = env.slots;
    for (size_t pc = 0; pc < n; ++pc) {
        const FormulaOp& o = ops[pc];
        switch (o.op) {
        case kPush: stack[sp++] = o.value; break;
        case kLoad: stack[sp++] = slots ? slots[o.arg] : 0.0; break;
        case kTime: stack[sp++] = env.time; break;
        case kFrame: stack[sp++] = static_cast<double>(env.frame); break;
        case kMag3:
            stack[sp++] = slots ? std::sqrt(slots[o.arg] * slots[o.arg] + slots[o.arg + 1] * slots[o.arg + 1] +
                                            slots[o.arg + 2] * slots[o.arg + 2])
                                : 0.0;
            break;
        case kJumpIfFalse:
            // The loop adds 1 to pc afterwards, hence the -1. A distance of 3 at pc 1 sets pc to
            // 3, and execution continues at 4.
            if (!Truth(stack[--sp])) pc += static_cast<size_t>(o.arg) - 1;
            break;
        case kJump: pc += static_cast<size_t>(o.arg) - 1; break;
        case kFn1: stack[sp - 1] = ApplyFn1(o.arg, stack[sp - 1]); break;
        // The right operand is on top. After the decrement stack[sp] still holds it, and the
        // result overwrites the left operand.
        case kFn2: --sp; stack[sp - 1] = ApplyFn2(o.arg, stack[sp - 1], stack[sp]); break;
        default: --sp; stack[sp - 1] = ApplyBinary(o.op, stack[sp - 1], stack[sp]); break;
        }
    }
    return sp > 0 ? stack[sp - 1] : 0.0;
}

namespace {

// A value with its first and second time derivatives.
struct TimeJet {
    double v, d, dd;
};

// f(u) for u = a: f, f' and f'' at a.v given.
inline TimeJet ChainJet(const TimeJet& a, double f, double f1, double f2) {
    // Chain rule: (f(u))' = f' u' and (f(u))'' = f' u'' + f'' u'^2.
    return {f, f1 * a.d, f1 * a.dd + f2 * a.d * a.d};
}

}  // namespace

// Evaluates the program once while carrying value, rate and second rate together. It returns false
// for any instruction without a rule here, such as jumps, comparisons, "^" and mag() of a vector.
// out is written only on success, so callers must check the result.
bool Formula::EvalTimeRates(const FormulaEnv& env, double out[3]) const {
    if (constant_) {
        out[0] = value_;
        out[1] = out[2] = 0.0;
        return true;
    }
    // Drive texts are short: a deep one takes the general path.
    constexpr int kJetStack = 32;
    TimeJet stack[kJetStack];
    int sp = 0;
    const double* slots = env.slots;
    for (const FormulaOp& o : code_) {
        // Tested before every instruction, whether or not it pushes, so a program that still has
        // work to do with all 32 entries in use is turned down.
        if (sp == kJetStack) return false;
        switch (o.op) {
        case kPush: stack[sp++] = {o.value, 0.0, 0.0}; break;
        // Slot values enter with zero rates; among the operands only the time itself has a rate,
        // which is 1.
        case kLoad: stack[sp++] = {slots ? slots[o.arg] : 0.0, 0.0, 0.0}; break;
        case kTime: stack[sp++] = {env.time, 1.0, 0.0}; break;
        case kFrame: stack[sp++] = {static_cast<double>(env.frame), 0.0, 0.0}; break;
        case kFn1: {
            // The entry is updated in place, so x keeps the argument for the derivative formulas.
            TimeJet& a = stack[sp - 1];
            const double x = a.v;
            switch (o.arg) {
            case kNegFn: a = {-a.v, -a.d, -a.dd}; break;
            case kSin: {
                const double s = std::sin(x), c = std::cos(x);
                a = ChainJet(a, s, c, -s);
                break;
            }
            case kCos: {
                const double s = std::sin(x), c = std::cos(x);
                a = ChainJet(a, c, -s, -c);
                break;
            }
            case kExp: {
                const double e = std::exp(x);
                a = ChainJet(a, e, e, e);
                break;
            }
            case kSqrt: {
                // Written as a negation so that NaN is refused along with zero and negative
                // values. At zero the derivatives would divide by zero.
                if (!(x > 0.0)) return false;
                const double r = std::sqrt(x);
                // At x = 4 the root is 2, the first factor 0.25 and the second -0.25 / 8 =
                // -0.03125.
                a = ChainJet(a, r, 0.5 / r, -0.25 / (r * x));
                break;
            }
            default: return false;
            }
            break;
        }
        case kAdd: case kSub: case kMul: case kDiv: {
            --sp;
            // Both operands are copied, because r refers to the entry that held a and is written
            // while they are still needed.
            const TimeJet a = stack[sp - 1], b = stack[sp];
            TimeJet& r = stack[sp - 1];
            if (o.op == kAdd) {
                r = {a.v + b.v, a.d + b.d, a.dd + b.dd};
            } else if (o.op == kSub) {
                r = {a.v - b.v, a.d - b.d, a.dd - b.dd};
            } else if (o.op == kMul) {
                // Product rule up to the second order. For time * time at 3 both operands are {3,
                // 1, 0} and the result is {9, 6, 2}.
                r = {a.v * b.v, a.d * b.v + a.v * b.d, a.dd * b.v + 2.0 * a.d * b.d + a.v * b.dd};
            } else {
                // q = a / b: b q = a, so b q' = a' - b' q and b q'' = a'' - 2 b' q' - b'' q.
                const double q = a.v / b.v;
                // For 1 / time at 2, q is 0.5, q1 is (0 - 0.5) / 2 = -0.25, and the second rate is
                // (0 + 0.5 - 0) / 2 = 0.25.
                const double q1 = (a.d - b.d * q) / b.v;
                r = {q, q1, (a.dd - 2.0 * b.d * q1 - b.dd * q) / b.v};
            }
            break;
        }
        default: return false;
        }
    }
    if (sp == 0) return false;
    out[0] = stack[sp - 1].v;
    out[1] = stack[sp - 1].d;
    out[2] = stack[sp - 1].dd;
    return true;
}

bool Formula::IsConstant() const { return constant_; }
Dims Formula::GetDims() const { return dims_; }
const std::vector<FormulaRef>& Formula::unresolved() const { return unresolved_; }

// Checks a text without any objects behind it. Each output pointer may be null, and the others are
// reset first, so they hold defaults when an error is returned.
FormulaStatus CheckEquation(const char* text, Dims* dims, double* value, bool* notConstant) {
    if (dims) *dims = Dims{};
    if (value) *value = 0.0;
    if (notConstant) *notConstant = false;
    if (!text) {
        FormulaStatus status;
        status.code = 1;
        status.offset = 0;
        status.message = "no text";
        return status;
    }
    // A text over the limit is refused without reading it all.
    const size_t length = strnlen(text, static_cast<size_t>(kFormulaMaxLength) + 1);
    Formula f;
    // Without a resolver, object references still parse and supply their dimensions; they just
    // make the formula non-constant.
    const FormulaStatus status = f.Compile(std::string(text, length), nullptr);
    if (status.code != 0) return status;
    if (dims) *dims = f.GetDims();
    if (notConstant) *notConstant = !f.IsConstant();
    // The value is computed only for a constant formula, which needs no environment. Otherwise it
    // stays 0 and notConstant tells the two cases apart.
    if (value && f.IsConstant()) *value = f.Eval(FormulaEnv{});
    return status;
}

}  // namespace pdeng
