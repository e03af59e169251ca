// Compiling formulas against a world (references resolved to slots) and
// evaluating them per step.
#include "../../engine/src/Formula.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

namespace formula_eval_test_cpp {
namespace {

namespace {

using pdeng::Formula;
using pdeng::FormulaEnv;
using pdeng::FormulaRef;
using pdeng::FormulaResolver;
using pdeng::FormulaStatus;

// A resolver over a fixed table; records every call.
class TableResolver : public FormulaResolver {
public:
    using Key = std::tuple<int, int32_t, int32_t, std::string, int>;

    // Width is part of the key, so a reference asked for as a scalar does not find an entry added
    // as a vector. Adding the same key again replaces its slot.
    void Add(FormulaRef::Word w, int32_t id, const std::string& member, int width, int slot, int32_t id2 = 0) {
        table_[Key{w, id, id2, member, width}] = slot;
    }

    // Returns the slot of the first component, or -1 when the table has no such entry. The call is
    // logged before the lookup, so failed requests are counted too.
    int Resolve(const FormulaRef& ref) override {
        calls.push_back(ref);
        const auto it = table_.find(Key{ref.word, ref.id, ref.id2, ref.member, ref.width});
        return it == table_.end() ? -1 : it->second;
    }

    // Kept in call order, so tests can check how often and with what arguments Compile asked.
    std::vector<FormulaRef> calls;

private:
    std::map<Key, int> table_;
};

// env holds only a pointer into slots. A temporary vector passed by a test is still fine, because
// it lives until the whole call expression has ended.
double EvalWith(const Formula& f, const std::vector<double>& slots, double time = 0.0, int32_t frame = 0) {
    FormulaEnv env;
    env.slots = slots.data();
    env.time = time;
    env.frame = frame;
    return f.Eval(env);
}

TEST(FormulaEval, ReferencesReachTheResolverWithWordIdMemberAndWidth) {
    TableResolver r;
    r.Add(FormulaRef::Body, 12, "v", 3, 0);
    r.Add(FormulaRef::Body, 12, "mass", 1, 3);
    r.Add(FormulaRef::Input, 7, "", 1, 4);
    r.Add(FormulaRef::NormalForce, 3, "", 3, 5, 8);
    r.Add(FormulaRef::Constraint, 9, "thetaz", 1, 8);
    r.Add(FormulaRef::Coord, 2, "alf", 3, 9);

    // A reference of width 3 takes three consecutive slots from the one the resolver returned.
    // normalforce was added at 5, so its components are 20, 30 and 40, and .z reads index 7.
    // coord[2].alf starts at 9, so .y is 8.
    const std::vector<double> slots = {1, 2, 3, 10, 0.5, 20, 30, 40, 0.25, 7, 8, 9};
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"Body[12].v.x", 1},
        {"body[12].v.y", 2},
        {"BODY[12].V.Z", 3},
        {"body[12].mass", 10},
        {"input[7]", 0.5},
        {"normalforce(3,8).x", 20},
        {"normalforce(body[3], body[8]).z", 40},
        {"constraint[9].thetaz", 0.25},
        {"coord[2].alf.y", 8},
        {"body[12].v.z * body[12].mass - input[7]", 29.5},
        {"mag(body[12].v)", std::sqrt(14.0)},
        {"mag(normalforce(3, 8))", std::sqrt(400.0 + 900.0 + 1600.0)},
        {"(body[12].v).y", 2},
    };
    for (const auto& c : cases) {
        Formula f;
        const FormulaStatus s = f.Compile(c.text, &r);
        ASSERT_EQ(s.code, 0) << c.text;
        EXPECT_FALSE(f.IsConstant()) << c.text;
        // An empty list shows that word, ids, member and width all matched a table entry; a
        // mismatch would still compile and only read zero.
        EXPECT_TRUE(f.unresolved().empty()) << c.text;
        EXPECT_DOUBLE_EQ(EvalWith(f, slots), c.value) << c.text;
    }
}

TEST(FormulaEval, EachDistinctReferenceIsResolvedOnce) {
    TableResolver r;
    r.Add(FormulaRef::Body, 1, "p", 3, 0);
    Formula f;
    ASSERT_EQ(f.Compile("body[1].p.x + body[1].p.y * body[1].p.x + mag(body[1].p)", &r).code, 0);
    // The text names body[1].p four times, three times by component and once whole. All of them
    // must share one vector request of width 3.
    ASSERT_EQ(r.calls.size(), 1u);
    EXPECT_EQ(r.calls[0].word, FormulaRef::Body);
    EXPECT_EQ(r.calls[0].id, 1);
    EXPECT_EQ(r.calls[0].member, "p");
    EXPECT_EQ(r.calls[0].width, 3);
    EXPECT_EQ(f.references().size(), 1u);
    // With p = (3, 4, 0) the terms are 3, 4 * 3 and the magnitude 5, which make 20.
    EXPECT_DOUBLE_EQ(EvalWith(f, {3, 4, 0}), 3 + 4 * 3 + 5);
}

TEST(FormulaEval, UnresolvedReferencesReadZeroAndAreListed) {
    TableResolver r;
    r.Add(FormulaRef::Body, 1, "mass", 1, 0);
    Formula f;
    // Only body[1].mass is in the table. The other three references do not fail the compile: each
    // contributes 0, so the sum is the single slot value 5.
    const FormulaStatus s = f.Compile("body[1].mass + body[2].mass + input[9] + 10*mag(coord[4].p)", &r);
    ASSERT_EQ(s.code, 0);
    EXPECT_FALSE(f.IsConstant());
    EXPECT_DOUBLE_EQ(EvalWith(f, {5}), 5.0);
    // The list follows the order of the text. The last entry keeps width 3, because mag asked for
    // the whole vector.
    ASSERT_EQ(f.unresolved().size(), 3u);
    EXPECT_EQ(f.unresolved()[0].word, FormulaRef::Body);
    EXPECT_EQ(f.unresolved()[0].id, 2);
    EXPECT_EQ(f.unresolved()[1].word, FormulaRef::Input);
    EXPECT_EQ(f.unresolved()[1].id, 9);
    EXPECT_EQ(f.unresolved()[2].word, FormulaRef::Coord);
    EXPECT_EQ(f.unresolved()[2].width, 3);
}

TEST(FormulaEval, WithoutResolverOrSlotsReferencesReadZero) {
    Formula f;
    ASSERT_EQ(f.Compile("body[1].p.x + 2 + mag(body[1].v)", nullptr).code, 0);
    EXPECT_FALSE(f.IsConstant());
    // Without a resolver nothing is looked up, so nothing is listed as unresolved, unlike a
    // resolver that answers -1. The references still read zero.
    EXPECT_TRUE(f.unresolved().empty());
    EXPECT_EQ(f.Eval(FormulaEnv{}), 2.0);

    TableResolver r;
    r.Add(FormulaRef::Body, 1, "p", 3, 0);
    r.Add(FormulaRef::Body, 1, "v", 3, 3);
    // Both vectors now have slots, but the environment brings no array. Eval has to fall back to
    // zero for them, which leaves the 2.
    ASSERT_EQ(f.Compile("body[1].p.x + 2 + mag(body[1].v)", &r).code, 0);
    EXPECT_EQ(f.Eval(FormulaEnv{}), 2.0);  // no slot array
}

// The four nested if texts take each of the four paths once. In 10 + if(1, time*2, 3) + time at
// time 3, the sum is 10 + 6 + 3 = 19, which shows that code after a branch resumes with the
// pending operand intact.
TEST(FormulaEval, TimeAndFrame) {
    const struct {
        const char* text;
        double time;
        int32_t frame;
        double value;
    } cases[] = {
        {"time", 0.25, 0, 0.25},
        {"2*time", 0.5, 0, 1.0},
        {"1/(1-time)^3", 0.5, 0, 8.0},
        {"90 * sin(time) * pi/180", std::acos(-1.0) / 2, 0, std::acos(-1.0) / 2},
        {"frame()", 0.0, 7, 7.0},
        {"frame()>=10", 0.0, 9, 0.0},
        {"frame()>=10", 0.0, 10, 1.0},
        {"frame()>=10", 0.0, 11, 1.0},
        {"1-time", 1.5, 0, -0.5},
        {"if(time > 1, 5, time*10)", 0.5, 0, 5.0},
        {"if(time > 1, 5, time*10)", 2.0, 0, 5.0},
        {"if(time < 1, time*10, 5)", 0.5, 0, 5.0},
        {"if(time, 1, 2)", 0.0, 0, 2.0},
        {"if(time - 1, if(frame() > 3, 1, 2), if(frame() > 3, 3, 4))", 2.0, 5, 1.0},
        {"if(time - 1, if(frame() > 3, 1, 2), if(frame() > 3, 3, 4))", 2.0, 2, 2.0},
        {"if(time - 1, if(frame() > 3, 1, 2), if(frame() > 3, 3, 4))", 0.0, 5, 3.0},
        {"if(time - 1, if(frame() > 3, 1, 2), if(frame() > 3, 3, 4))", 0.0, 2, 4.0},
        {"min(time, 2, frame())", 3.0, 1, 1.0},
        {"max(time, 2, frame())", 3.0, 1, 3.0},
        {"10 + if(1, time*2, 3) + time", 3.0, 0, 19.0},
        {"if(0, time, if(time > 1, 5, time*10))", 0.5, 0, 5.0},
        {"if(0, time, 4)", 0.5, 0, 4.0},
        {"if(1, 4, frame())", 0.5, 9, 4.0},
        {"!(time > 1) && frame() < 3", 0.5, 2, 1.0},
        {"!(time > 1) && frame() < 3", 0.5, 3, 0.0},
        {"time > 1 || frame() == 3", 0.5, 3, 1.0},
        {"-time^2", 3.0, 0, -9.0},
        {"time^-1", 4.0, 0, 0.25},
        {"sign(time)", 0.0, 0, 0.0},
        {"sign(time)", -0.1, 0, -1.0},
    };
    for (const auto& c : cases) {
        Formula f;
        ASSERT_EQ(f.Compile(c.text, nullptr).code, 0) << c.text;
        // Holds even for if(0, time, 4), which evaluates to 4: a word in a dropped branch counts
        // here as it does in CheckEquation.
        EXPECT_FALSE(f.IsConstant()) << c.text;
        FormulaEnv env;
        env.time = c.time;
        env.frame = c.frame;
        EXPECT_DOUBLE_EQ(f.Eval(env), c.value) << c.text << " at t=" << c.time << " f=" << c.frame;
    }
}

TEST(FormulaEval, NanConditionsAreFalse) {
    TableResolver r;
    r.Add(FormulaRef::Input, 1, "", 1, 0);
    Formula f;
    // The weights 1, 10, 100 and 1000 keep the four conditions apart in one sum. NaN takes the
    // else branch, fails the comparison, is negated to true and is false in the or, which gives
    // 102; 0.5 gives 1011.
    ASSERT_EQ(f.Compile("if(input[1], 1, 2) + 10*(input[1] > 0) + 100*(!input[1]) + 1000*(input[1] || 0)", &r).code, 0);
    EXPECT_EQ(EvalWith(f, {std::nan("")}), 2.0 + 0 + 100 + 0);
    EXPECT_EQ(EvalWith(f, {0.5}), 1.0 + 10 + 0 + 1000);
}

TEST(FormulaEval, IeeeResultsPassThrough) {
    TableResolver r;
    r.Add(FormulaRef::Input, 1, "", 1, 0);
    Formula f;
    // Division by zero and the root of a negative slot value are results, not errors: compiling
    // succeeds, and Eval returns infinity or NaN.
    ASSERT_EQ(f.Compile("1/input[1]", &r).code, 0);
    EXPECT_EQ(EvalWith(f, {0.0}), std::numeric_limits<double>::infinity());
    ASSERT_EQ(f.Compile("sqrt(input[1])", &r).code, 0);
    EXPECT_TRUE(std::isnan(EvalWith(f, {-1.0})));
}

TEST(FormulaEval, ConstantTextsFoldToOneValue) {
    Formula f;
    ASSERT_EQ(f.Compile("2*pi", nullptr).code, 0);
    EXPECT_TRUE(f.IsConstant());
    EXPECT_EQ(f.Eval(FormulaEnv{}), 6.283185307179586);
    EXPECT_TRUE(f.references().empty());

    // A Formula that was never compiled acts as the constant 0, so it can be evaluated without a
    // check.
    EXPECT_TRUE(Formula().IsConstant());
    EXPECT_EQ(Formula().Eval(FormulaEnv{}), 0.0);
    const Formula c = Formula::Constant(1.5);
    EXPECT_TRUE(c.IsConstant());
    EXPECT_EQ(c.Eval(FormulaEnv{}), 1.5);
}

TEST(FormulaEval, FailedCompileReadsZeroAndForgetsThePreviousProgram) {
    TableResolver r;
    r.Add(FormulaRef::Input, 1, "", 1, 0);
    Formula f;
    ASSERT_EQ(f.Compile("input[1] * 3", &r).code, 0);
    EXPECT_EQ(EvalWith(f, {2.0}), 6.0);

    const FormulaStatus s = f.Compile("input[1] * (3", &r);
    EXPECT_EQ(s.code, 1);
    // The text has 13 characters, so the offset points just past its end, where the closing
    // parenthesis was expected.
    EXPECT_EQ(s.offset, 13);
    // A failed compile must not leave the earlier program behind: the slot still holds 2.0, and
    // the old text would have given 6.
    EXPECT_TRUE(f.IsConstant());
    EXPECT_EQ(EvalWith(f, {2.0}), 0.0);
    EXPECT_TRUE(f.unresolved().empty());

    // frame() makes a text not constant but does not count as using time; the two are asked for
    // separately.
    ASSERT_EQ(f.Compile("frame()", &r).code, 0);
    EXPECT_FALSE(f.UsesTime());
    ASSERT_EQ(f.Compile("time*input[1]", &r).code, 0);
    EXPECT_TRUE(f.UsesTime());
    FormulaEnv env;
    const double slot = 4.0;
    env.slots = &slot;
    env.time = 0.5;
    EXPECT_EQ(f.Eval(env), 2.0);
}

TEST(FormulaEval, DimensionsOfACompiledFormula) {
    TableResolver r;
    Formula f;
    // The table is empty, so the reference stays unresolved. Its dimensions come from the member
    // name alone.
    ASSERT_EQ(f.Compile("mag(constraint[3].force)", &r).code, 0);
    const pdeng::Dims d = f.GetDims();
    EXPECT_EQ(d.e[0], 1);
    EXPECT_EQ(d.e[1], 1);
    EXPECT_EQ(d.e[2], -2);
    EXPECT_EQ(d.e[3], 0);
    EXPECT_EQ(d.e[4], 0);
}

TEST(FormulaEval, CopiesEvaluateIndependently) {
    TableResolver r;
    r.Add(FormulaRef::Input, 1, "", 1, 0);
    Formula a;
    ASSERT_EQ(a.Compile("input[1] + time", &r).code, 0);
    // The copy is taken before a is compiled again. If the two shared their program, b would give
    // 7 below, not 1 + 2 = 3.
    Formula b = a;
    ASSERT_EQ(a.Compile("7", &r).code, 0);
    FormulaEnv env;
    const double slot = 1.0;
    env.slots = &slot;
    env.time = 2.0;
    EXPECT_EQ(b.Eval(env), 3.0);
    EXPECT_EQ(a.Eval(env), 7.0);
}

TEST(FormulaEval, DeepButAllowedNestingEvaluates) {
    // 256 nested parentheses each holding a pending left operand: the evaluation
    // stack must hold them all.
    std::string text;
    // Each of the 255 levels leaves one time waiting for its sum, and the innermost adds another,
    // so at time 1 the result is 256.
    for (int i = 0; i < 255; ++i) text += "time+(";
    text += "time";
    for (int i = 0; i < 255; ++i) text += ")";
    Formula f;
    ASSERT_EQ(f.Compile(text, nullptr).code, 0);
    FormulaEnv env;
    env.time = 1.0;
    EXPECT_EQ(f.Eval(env), 256.0);

    std::string chain;
    // Level i reads if(time > i, next level, i). The else values are appended from 199 down to 0
    // because the innermost level closes first. At 57.5 the tests up to 57 hold and the one for 58
    // fails, giving 58; at 1000 all of them hold and the innermost -1 is reached.
    for (int i = 0; i < 200; ++i) chain += "if(time > " + std::to_string(i) + ", ";
    chain += "-1";
    for (int i = 199; i >= 0; --i) chain += ", " + std::to_string(i) + ")";
    ASSERT_EQ(f.Compile(chain, nullptr).code, 0);
    env.time = 57.5;
    EXPECT_EQ(f.Eval(env), 58.0);
    env.time = 1000.0;
    EXPECT_EQ(f.Eval(env), -1.0);
}

// Drives take their time derivatives in one pass where the text is smooth: each rule
// against the closed form, the value the same as Eval's to the bit, references held.
TEST(FormulaEval, TimeRatesOfSmoothTextsAreExact) {
    // v, d and dd are the expected value and its first and second derivatives by time, worked out
    // by hand.
    struct Case { const char* text; double t; double v, d, dd; };
    const double t = 0.7;
    const double s2 = std::sin(2 * t), c2 = std::cos(2 * t), e = std::exp(-t), c3 = std::cos(3 * t),
                 s3 = std::sin(3 * t);
    const Case cases[] = {
        {"pi/2+0.8*sin(2*time)", t, std::numbers::pi / 2 + 0.8 * s2, 1.6 * c2, -3.2 * s2},
        {"-cos(2*time)", t, -c2, 2 * s2, 4 * c2},
        {"exp(-time)*cos(3*time)", t, e * c3, -e * c3 - 3 * e * s3, e * c3 + 6 * e * s3 - 9 * e * c3},
        {"1/(1+time*time)", t, 1 / (1 + t * t), -2 * t / std::pow(1 + t * t, 2),
         (6 * t * t - 2) / std::pow(1 + t * t, 3)},
        {"sqrt(1+time)", t, std::sqrt(1 + t), 0.5 / std::sqrt(1 + t), -0.25 / std::pow(1 + t, 1.5)},
        {"X*time-time*time", t, 3 * t - t * t, 3 - 2 * t, -2},
        {"2.5", t, 2.5, 0, 0},
    };
    TableResolver r;
    r.Add(FormulaRef::Input, 0, "", 1, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Formula f;
        std::string text = c.text;
        // X is only a placeholder in the table for input[0], whose slot holds 3. It is held fixed,
        // so X*time-time*time has the slope 3 - 2t.
        if (text.find('X') != std::string::npos) text.replace(text.find('X'), 1, "input[0]");
        ASSERT_EQ(f.Compile(text, &r).code, 0);
        const std::vector<double> slots = {3.0};
        FormulaEnv env;
        env.slots = slots.data();
        env.time = c.t;
        double out[3] = {-1, -1, -1};
        ASSERT_TRUE(f.EvalTimeRates(env, out));
        EXPECT_EQ(out[0], f.Eval(env));
        // The tolerance widens tenfold with each derivative, since each order combines more
        // rounded terms.
        EXPECT_NEAR(out[0], c.v, 1e-14);
        EXPECT_NEAR(out[1], c.d, 1e-13);
        EXPECT_NEAR(out[2], c.dd, 1e-12);
        EXPECT_FALSE(f.UsesFrame());
    }
    // frame() is held like a reference, and told apart for callers that keep values per frame.
    Formula f;
    ASSERT_EQ(f.Compile("frame()*time", nullptr).code, 0);
    EXPECT_TRUE(f.UsesFrame());
    FormulaEnv env;
    env.time = t;
    env.frame = 4;
    double out[3];
    ASSERT_TRUE(f.EvalTimeRates(env, out));
    EXPECT_EQ(out[0], 4 * t);
    // frame is held at 4 while time varies, so 4 * time has the slope 4 and no second derivative.
    EXPECT_EQ(out[1], 4.0);
    EXPECT_EQ(out[2], 0.0);
}

// Steps, branches and functions without a rule here leave the rates to the caller's
// differences.
TEST(FormulaEval, TimeRatesRefuseWhatIsNotSmooth) {
    // A product nested forty deep on the right holds forty operands at once.
    std::string deep = "time";
    // Smooth, but refused because of how many operands it keeps waiting, not because of its shape.
    for (int i = 0; i < 40; ++i) deep = "(time*" + deep + ")";
    // time^2 is refused although time*time has rates, so the spelling of a text matters.
    // sqrt(time-1) is evaluated at 0.5, where its argument is -0.5.
    const std::vector<std::string> texts = {"abs(time-1)", "if(time>1, time, 0)", "mod(time, 1)", "atan2(time, 1)",
                                            "time^2", "sqrt(time-1)", deep};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        Formula f;
        ASSERT_EQ(f.Compile(text, nullptr).code, 0);
        FormulaEnv env;
        env.time = 0.5;
        double out[3] = {7, 7, 7};
        // A refusal is reported only by the return value. The first output must keep its 7, so a
        // caller has to test the result before reading the rates.
        EXPECT_FALSE(f.EvalTimeRates(env, out));
        EXPECT_EQ(out[0], 7.0);
    }
}

}  // namespace

}  // namespace
}  // namespace formula_eval_test_cpp
