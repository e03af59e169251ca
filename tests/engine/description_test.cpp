// Reading the world description: header checks, number formats, frame forms,
// unknown content, merged blocks, and bytes cut anywhere.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "support/StreamWriter.h"

namespace description_test_cpp {
namespace {

using namespace enginetest;

namespace {

// Ways of writing the same one-body world as bytes. Tumbler turns a value into a stream, and
// Reals15 is the form the others are measured against; a new value takes part only once it is
// listed in the Forms suite with its tolerance.
enum class Variant { Reals15, Reals12, Reals7, Reals6, Ie32, NewKind, Unknowns, Split };

std::vector<uint8_t> Tumbler(Variant v) {
    std::string kind = v == Variant::NewKind ? "*3D*" : "Pd3D";
    std::string format = v == Variant::Ie32 ? "IE32" : "IE64";
    WorldWriter w(kind, format);
    Settings s;
    s.g = 9.80665;
    if (v == Variant::Unknowns) {
        w.stream().Begin(3, {"Zzzz", "Yyyy"}).Record(77, w.stream().NewRec().L(5).L(6)).End();
    }
    w.AddSettings(s);
    BodySpec b;
    b.pos[0] = 1.0;
    b.pos[2] = 5.0;
    b.angles[0] = 0.25;
    b.angles[1] = -0.5;
    b.angles[2] = 0.75;
    b.hasVelocity = true;
    b.velocity[1] = 0.5;
    b.velocity[3] = 1.0;
    b.velocity[5] = 2.0;
    b.inertia[0] = 0.002;
    // Only three variants change the count of frame reals. The rest keep 15, so each of them
    // differs from the base form in one other respect.
    b.frameReals = v == Variant::Reals12 ? 12 : v == Variant::Reals7 ? 7 : v == Variant::Reals6 ? 6 : 15;
    if (v == Variant::Split) {
        // The same body in two blocks: the initial velocity arrives in the second.
        BodySpec first = b;
        first.hasVelocity = false;
        first.outputs = false;
        w.AddBody(first);
        StreamWriter& st = w.stream();
        // Reusing b.id ties this block to the body already written. The early return below then
        // keeps that body from being added a second time.
        st.Begin(b.id, {"Sphr", "Mass"});
        Rec vel = st.NewRec();
        for (double x : b.velocity) vel.R(x);
        st.Record(500003, vel).End();
        return w.Finish();
    }
    if (v == Variant::Unknowns) w.stream().Begin(4, {"Camr"}).Record(1600, w.stream().NewRec().L(0)).End();
    b.outputs = false;
    w.AddBody(b);
    return w.Finish();
}

std::vector<double> Frames(const std::vector<uint8_t>& d, int frames) {
    Harness h;
    // A failed read is recorded without stopping, because gtest's ASSERT macros need a function
    // that returns void.
    EXPECT_EQ(h.Read(d), 0);
    // 104 bytes hold the thirteen 8-byte doubles copied from each record below, so 30 frames give
    // 390 values.
    h.Layout(104);
    std::vector<double> out;
    for (int f = 0; f < frames; ++f) {
        EXPECT_EQ(h.Run(), 0);
        out.insert(out.end(), h.Record(f), h.Record(f) + 13);
    }
    return out;
}

class StreamVariant : public ::testing::TestWithParam<std::pair<Variant, double>> {};

TEST_P(StreamVariant, GivesTheSameFrames) {
    std::vector<double> base = Frames(Tumbler(Variant::Reals15), 30);
    std::vector<double> other = Frames(Tumbler(GetParam().first), 30);
    ASSERT_EQ(base.size(), other.size());
    // The bound is relative for large values and absolute near zero: with a factor of 1e-12 and a
    // base of 5.0 it is 6e-12. A factor of 0.0 demands equality.
    for (size_t i = 0; i < base.size(); ++i)
        EXPECT_NEAR(other[i], base[i], GetParam().second * (1 + std::fabs(base[i]))) << i;
}

INSTANTIATE_TEST_SUITE_P(Forms, StreamVariant,
                         ::testing::Values(std::make_pair(Variant::Reals12, 1e-12), std::make_pair(Variant::Reals7, 1e-12),
                                           std::make_pair(Variant::Reals6, 1e-12), std::make_pair(Variant::Ie32, 1e-6),
                                           std::make_pair(Variant::NewKind, 0.0), std::make_pair(Variant::Unknowns, 0.0),
                                           std::make_pair(Variant::Split, 0.0)));

// A wrong magic, compared with regard to case, gives 1001. A right magic with an unaccepted kind,
// version or format gives 1002.
TEST(Description, HeaderChecks) {
    struct Case {
        const char* magic;
        const char* kind;
        const char* version;
        const char* format;
        int32_t expected;
    };
    const Case cases[] = {
        {"FzzX", "Pd3D", "3", "IE64", 0},    {"FzzX", "PD3D", "2", "IE80", 0},   {"FzzX", "PD3X", "3", "IE32", 0},
        {"FzzY", "Pd3D", "3", "IE64", 1001}, {"FZZX", "Pd3D", "3", "IE64", 1001}, {"FzzX", "Pd3D", "4", "IE64", 1002},
        {"FzzX", "Text", "3", "IE64", 1002}, {"FzzX", "Pd3D", "3", "IE99", 1002},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> d;
        for (int i = 0; i < 4; ++i) d.push_back(uint8_t(c.magic[i]));
        StreamWriter w(c.kind, c.version, c.format);
        std::vector<uint8_t> rest = w.Finish();
        // The writer puts its own magic in the first four bytes; they are skipped here so that the
        // case's magic stands in their place.
        d.insert(d.end(), rest.begin() + 4, rest.end());
        Harness h;
        EXPECT_EQ(h.Read(d), c.expected) << c.magic << " " << c.kind << " " << c.version << " " << c.format;
    }
}

TEST(Description, ShortRecordsAndBadFramingAreMalformed) {
    StreamWriter shortRecord;
    shortRecord.Begin(1, {"Sphr", "Mass"}).Record(500003, shortRecord.NewRec().Rs({1, 2, 3})).End();
    StreamWriter badLength;
    badLength.Begin(1, {"metr"});
    badLength.PutI32(1600);
    badLength.PutI32(1000);
    StreamWriter zeroId;
    zeroId.Begin(0, {"metr"}).End();
    StreamWriter backquote;
    backquote.Begin(1, {"metr"}).Record(1600, backquote.NewRec().L(1).Text("`time`")).End();
    // In order: three reals in a velocity record, a length of 1000 with no such payload behind it,
    // block id 0, and backquotes inside a text.
    for (StreamWriter* w : {&shortRecord, &badLength, &zeroId, &backquote}) {
        Harness h;
        EXPECT_EQ(h.Read(w->Finish()), 1001);
    }
    // Bytes after the end marker are not looked at.
    StreamWriter trailing;
    std::vector<uint8_t> d = trailing.Finish();
    d.push_back(0xAB);
    Harness h;
    EXPECT_EQ(h.Read(d), 0);
}

TEST(Description, HugeValueCountAsksForABufferInsteadOfMemory) {
    StreamWriter w;
    // 0x40000000 is 1073741824 values, 8 GiB as doubles. Reading accepts the count, and Run then
    // answers 2403 without storing a record.
    w.Begin(5, {"metr"}).Record(1600, w.NewRec().L(0x40000000).Text("time")).End();
    Harness h;
    ASSERT_EQ(h.Read(w.Finish()), 0);
    h.Layout(64);
    EXPECT_EQ(h.Run(), 2403);
    EXPECT_EQ(h.Count(), 0);
}

TEST(Description, EveryTruncationIsRefusedWithoutHarm) {
    std::vector<uint8_t> full = Tumbler(Variant::Split);
    // Starting at 0 includes the empty stream. Run is still called after the refused read and must
    // answer 2404.
    for (size_t n = 0; n < full.size(); ++n) {
        std::vector<uint8_t> cut(full.begin(), full.begin() + long(n));
        Harness h;
        ASSERT_EQ(h.Read(cut), 1001) << n;
        h.Layout(104);
        EXPECT_EQ(h.Run(), 2404);
    }
}

TEST(Description, TwoWorldsOnTwoThreadsMatchSequentialRuns) {
    auto d1 = Tumbler(Variant::Reals15);
    auto d2 = Tumbler(Variant::Reals7);
    auto run = [](const std::vector<uint8_t>& d, std::vector<double>& out) { out = Frames(d, 200); };
    std::vector<double> s1, s2, p1, p2;
    run(d1, s1);
    run(d2, s2);
    // std::thread copies its arguments, so std::ref is what lets run fill p1 and p2. Both joins
    // must come before the comparisons.
    std::thread a(run, std::cref(d1), std::ref(p1));
    std::thread b(run, std::cref(d2), std::ref(p2));
    a.join();
    b.join();
    EXPECT_EQ(s1, p1);
    EXPECT_EQ(s2, p2);
}

}  // namespace

}  // namespace
}  // namespace description_test_cpp
