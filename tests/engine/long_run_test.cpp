// Long variable-step runs: the last step of a frame must land on the frame's end
// however large the time has grown, rather than leave a rounding sliver behind it
// that is shorter than the shortest allowed step.
#include <gtest/gtest.h>

#include "support/StreamWriter.h"

namespace long_run_test_cpp {
namespace {

using namespace enginetest;

namespace {

constexpr double kG = 9.80665;

TEST(LongRun, VariableStepFramesOfOneStepRunForTenSeconds) {
    Settings s;
    s.integrator = 3;
    s.variable = 1;
    s.spf = 1;
    s.h = 0.001;
    s.g = kG;
    BodySpec b;
    b.pos[2] = 500.0;
    WorldWriter w;
    w.AddSettings(s);
    w.AddBody(b);
    Harness h;
    ASSERT_EQ(h.Read(w.Finish()), 0);
    h.Layout(w.frameSize);
    const int frames = 10000;
    for (int f = 0; f <= frames; ++f) ASSERT_EQ(h.Run(), 0) << "frame " << f;
    const double t = frames * s.h;
    double* r = h.Record(frames);
    EXPECT_NEAR(r[2], 500.0 - 0.5 * kG * t * t, 1e-6 * 500.0);
    EXPECT_NEAR(r[9], -kG * t, 1e-6 * kG * t);
}

}  // namespace

}  // namespace
}  // namespace long_run_test_cpp
