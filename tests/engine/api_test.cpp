// The C interface: layout of the error record, parse_equation through the C entry
// point, and calls with null handles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

#include "pdeng3d.h"

namespace api_test_cpp {
namespace {

namespace {

// Calls the engine only through its C interface, as an outside caller would: record layout first,
// then world lifecycle, a run without data, and the equation parser. The offsets are fixed numbers
// because such callers find the fields by position, so moving a field breaks them even if
// everything still compiles.
TEST(Api, ErrorRecordOffsets) {
    // 60 is not a multiple of 8, so the record has no tail padding; with 8-byte alignment its size
    // would be rounded up to 64.
    EXPECT_EQ(sizeof(pd_terrors), 60u);
    EXPECT_EQ(offsetof(pd_terrors, object1), 4u);
    EXPECT_EQ(offsetof(pd_terrors, object2), 8u);
    EXPECT_EQ(offsetof(pd_terrors, stopped), 12u);
    EXPECT_EQ(offsetof(pd_terrors, untouched), 20u);
    EXPECT_EQ(offsetof(pd_terrors, position_error), 24u);
    EXPECT_EQ(offsetof(pd_terrors, angle_error), 32u);
    EXPECT_EQ(offsetof(pd_terrors, event_time), 40u);
    EXPECT_EQ(offsetof(pd_terrors, result), 56u);
}

// Initializing twice in a row and freeing a null world both have to report success.
TEST(Api, LifecycleAndNullHandles) {
    EXPECT_EQ(init_engine(), 0);
    EXPECT_EQ(init_engine(), 0);
    void* w = new_world();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(clear_world(w), 0);
    EXPECT_EQ(free_world(w), 0);
    EXPECT_EQ(free_world(nullptr), 0);
    EXPECT_EQ(free_engine(), 0);
}

TEST(Api, RunLeavesTheUntouchedWordAlone) {
    void* w = new_world();
    pd_terrors e{};
    // The record starts zeroed, so a nonzero mark is needed to notice the engine clearing this
    // word.
    e.untouched = 0x5A5A;
    EXPECT_EQ(run_world(w, nullptr, nullptr, 0, nullptr, nullptr, &e), 2404);
    // The code is delivered twice, as the return value and in the record, and both must agree.
    EXPECT_EQ(e.result, 2404);
    EXPECT_EQ(e.untouched, 0x5A5A);
    free_world(w);
}

struct ParseCase {
    const char* text;
    pd_long code;
    double value;       // checked when the text is constant
    bool constant;
    // Exponents of mass, length and time come first: a velocity is 0, 1, -1 and a force 1, 1, -2.
    signed char dims[5];
};

TEST(Api, ParseEquationThroughTheCInterface) {
    // Some rows pin down operator order: -2^2 is -4 because the power binds before the minus, and
    // 2^3^2 is 2^9 = 512, not 8^2 = 64.
    const ParseCase cases[] = {
        {"2*pi", 0, 6.283185307179586, true, {0, 0, 0, 0, 0}},
        {"Body[12].v.x", 0, 0.0, false, {0, 1, -1, 0, 0}},
        {"mag(constraint[3].force)", 0, 0.0, false, {1, 1, -2, 0, 0}},
        {"normalforce(3,8).z", 0, 0.0, false, {1, 1, -2, 0, 0}},
        {"input[4]*0.0254", 0, 0.0, false, {0, 0, 0, 0, 0}},
        {"frame()>=10", 0, 0.0, false, {0, 0, 0, 0, 0}},
        {"1e+0", 0, 1.0, true, {0, 0, 0, 0, 0}},
        {"1e+120", 0, 1e120, true, {0, 0, 0, 0, 0}},
        {"2^-1", 0, 0.5, true, {0, 0, 0, 0, 0}},
        {"-2^2", 0, -4.0, true, {0, 0, 0, 0, 0}},
        {"2^3^2", 0, 512.0, true, {0, 0, 0, 0, 0}},
        {"-(100)*(constraint[9].length-(1))-(2)*constraint[9].dv.x", 0, 0.0, false, {0, 1, 0, 0, 0}},
        {"Body[3].v", 5, 0.0, true, {0, 0, 0, 0, 0}},
        {"Body[3].q.x", 3, 0.0, true, {0, 0, 0, 0, 0}},
        {"sin(", 1, 0.0, true, {0, 0, 0, 0, 0}},
        {"foo(1)", 2, 0.0, true, {0, 0, 0, 0, 0}},
        {"atan2(1)", 4, 0.0, true, {0, 0, 0, 0, 0}},
    };
    for (const ParseCase& c : cases) {
        // The outputs start with values no successful row expects, so one left unwritten is
        // noticed.
        pd_long detail = 99, notConstant = 99;
        signed char dims[5] = {9, 9, 9, 9, 9};
        double value = 99.0;
        void* info = reinterpret_cast<void*>(1);
        pd_long code = parse_equation(c.text, &detail, dims, &value, &notConstant, &info);
        EXPECT_EQ(code, c.code) << c.text;
        // For a failing text only the code and a detail of zero or more are checked; the row's
        // other columns are ignored.
        if (code != 0) {
            EXPECT_GE(detail, 0) << c.text;
            continue;
        }
        EXPECT_EQ(detail, -1) << c.text;
        EXPECT_EQ(notConstant, c.constant ? 0 : 1) << c.text;
        // A text that is not constant must still write 0.0 over the 99.0.
        EXPECT_EQ(value, c.constant ? c.value : 0.0) << c.text;
        for (int i = 0; i < 5; ++i) EXPECT_EQ(dims[i], c.dims[i]) << c.text << " exponent " << i;
    }
    double inf = 0;
    // Every output but the value is null here, so a caller may leave out what it does not need.
    EXPECT_EQ(parse_equation("-INF", nullptr, nullptr, &inf, nullptr, nullptr), 0);
    EXPECT_TRUE(std::isinf(inf) && inf < 0);
    EXPECT_EQ(parse_equation("INF", nullptr, nullptr, &inf, nullptr, nullptr), 0);
    EXPECT_TRUE(std::isinf(inf) && inf > 0);
}

}  // namespace

}  // namespace
}  // namespace api_test_cpp
