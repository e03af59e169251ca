// Contact through the engine's C interface: bounces, sliding to a stop, resting
// loads, the collision rule, open surfaces and initial overlap, against the answers
// of elementary mechanics.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "support/ConstraintWriter.h"
#include "support/StreamWriter.h"

namespace contact_scenarios_test_cpp {
namespace {

using namespace enginetest;

namespace {

constexpr double kG = 9.80665;

struct ContactBody {
    int32_t id = 1;
    bool sphere = true;
    double radius = 0.1;
    double half[3] = {0.5, 0.5, 0.5};
    double mass = 1.0;
    double inertia = 0.004;          // about each axis
    double pos[3] = {0, 0, 0};
    double angles[3] = {0, 0, 0};
    double velocity[6] = {0, 0, 0, 0, 0, 0};
    bool anchored = false;
    bool collideDefault = false;     // D = 0: collides with every body not listed
    std::vector<int32_t> list;
    double friction = 0.0, restitution = 0.5;
    double charDim = 0.2;
    bool open = false;               // box without its top face
    bool noGeometry = false;         // written as a body that collides with nothing
};

void AddSettings(StreamWriter& w, double h, int32_t spf, bool warnOverlap = true, bool variable = false,
                 int32_t integrator = 3) {
    w.Begin(900, {"KEng"});
    w.Record(42, w.NewRec().L(integrator).L(variable ? 1 : 0).L(spf).R(h).R(0.01).R(1e-6).R(0.001).R(0.0)
                     .L(1).L(warnOverlap ? 1 : 0).L(0).L(1).L(0).L(2147483647).L(2147483647).L(2147483647));
    w.Record(44, w.NewRec().L(0).Num(0.0).Num(0.0).Num(-kG));
    w.Record(1601, w.NewRec().R(0.01));
    w.End();
}

void AddBody(StreamWriter& w, const ContactBody& b) {
    w.Begin(b.id, {b.sphere ? "Sphr" : "MBox", "Mass"});
    if (b.sphere) w.Record(100006, w.NewRec().R(b.radius));
    if (b.noGeometry) w.Record(100006, w.NewRec().R(1.0));
    w.Record(50000, w.NewRec().Rs({b.pos[0], b.pos[1], b.pos[2], b.angles[0], b.angles[1], b.angles[2]}));
    auto v = w.NewRec();
    for (double x : b.velocity) v.R(x);
    w.Record(500003, v);
    w.Record(100000, w.NewRec().Num(b.mass));
    auto mp = w.NewRec();
    mp.L(0).S("").L(0).L(0).R(1000.0).L(0).Num(b.mass).L(1).R(0).R(0).R(0).L(0);
    for (int i = 0; i < 6; ++i) mp.Num(0.0);
    mp.Num(b.friction).Num(b.friction).Num(b.restitution);
    w.Record(100010, mp);
    w.Record(100012, w.NewRec().Num(b.inertia).Num(0).Num(0).Num(b.inertia).Num(0).Num(b.inertia));
    w.Record(100011, w.NewRec().L(b.anchored ? 1 : 0));
    auto rule = w.NewRec();
    rule.L(b.collideDefault ? 1 : 0).L(int32_t(b.list.size()));
    for (int32_t id : b.list) rule.L(id);
    w.Record(100008, rule);
    w.Record(100023, w.NewRec().R(b.charDim));
    if (!b.sphere && !b.noGeometry) {
        const double s[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
        std::vector<std::vector<int32_t>> faces = {{1, 4, 3, 2}, {5, 6, 7, 8}, {1, 2, 6, 5},
                                                   {2, 3, 7, 6}, {3, 4, 8, 7}, {4, 1, 5, 8}};
        if (b.open) faces.erase(faces.begin() + 1);
        auto g = w.NewRec();
        g.L(8);
        for (const auto& c : s) g.R(c[0] * b.half[0]).R(c[1] * b.half[1]).R(c[2] * b.half[2]);
        g.L(int32_t(faces.size()));
        for (const auto& f : faces) {
            g.L(int32_t(f.size()));
            for (int32_t k : f) g.L(k);
        }
        w.Record(100002, g);
    }
    w.End();
}

void AddMeter(StreamWriter& w, int32_t id, const std::vector<std::string>& columns) {
    w.Begin(id, {"metr"});
    auto o = w.NewRec();
    o.L(int32_t(columns.size()));
    for (const auto& c : columns) o.Text(c);
    w.Record(1600, o);
    w.End();
}

// Bodies come first in the record (13 values each), then the meter's columns.
struct Scenario {
    Harness h;
    size_t bodies = 0, columns = 0;
    void Load(StreamWriter& w, size_t nBodies, size_t nColumns) {
        bodies = nBodies;
        columns = nColumns;
        ASSERT_EQ(h.Read(w.Finish()), 0);
        h.Layout(104 * nBodies + 8 * nColumns);
    }
    double Body(int32_t frame, size_t body, size_t k) { return h.Record(frame)[13 * body + k]; }
    double Column(int32_t frame, size_t c) { return h.Record(frame)[13 * bodies + c]; }
};

enum { X = 0, Y, Z, QW, VX = 7, VY, VZ };

}  // namespace

namespace {

// A sphere (r 0.1, 1 kg) dropped from 1 m above an anchored block (top at z = 0.5),
// both restitution 0.5: it arrives at sqrt(2 g), leaves at half that, bounces ever
// lower and comes to rest carrying its weight.
TEST(ContactScenario, SphereBouncesOnAnAnchoredBlockThenRests) {
    StreamWriter w("Pd3D", "3", "IE64");
    AddSettings(w, 0.001, 2);
    ContactBody ball;
    ball.pos[2] = 0.5 + 1.0 + 0.1;
    AddBody(w, ball);
    ContactBody block;
    block.id = 2;
    block.sphere = false;
    block.half[0] = block.half[1] = 1.0;
    block.anchored = true;
    block.charDim = 1.0;
    AddBody(w, block);
    AddMeter(w, 3, {"normalimpulse(1,2).z", "normalforce(1,2).z", "normalforce(2,1).z", "normalimpulse(2,1).z"});
    Scenario s;
    s.Load(w, 2, 4);

    const double T = 0.002, vIn = std::sqrt(2 * kG * 1.0), t0 = vIn / kG;
    EXPECT_NEAR(vIn, 4.428691, 1e-6);
    const int last = 1250;  // 2.5 s
    std::vector<double> z, vz, impulse, impulseBack, force, forceBack;
    for (int f = 0; f <= last; ++f) {
        ASSERT_EQ(s.h.Run(), 0) << "frame " << f;
        z.push_back(s.Body(f, 0, Z));
        vz.push_back(s.Body(f, 0, VZ));
        impulse.push_back(s.Column(f, 0));
        force.push_back(s.Column(f, 1));
        forceBack.push_back(s.Column(f, 2));
        impulseBack.push_back(s.Column(f, 3));
    }
    int impactFrame = int(std::find_if(impulse.begin(), impulse.end(), [](double v) { return v != 0.0; }) -
                          impulse.begin());
    ASSERT_EQ(impactFrame, int(std::ceil(t0 / T)));
    for (int f = 0; f < impactFrame; ++f) {
        double t = f * T;
        EXPECT_NEAR(z[size_t(f)], 1.6 - 0.5 * kG * t * t, 1e-9) << f;
        EXPECT_EQ(force[size_t(f)], 0.0) << f;
    }
    // The frame of the impact: the impulse of the bounce, and the rebound under gravity since.
    const size_t i = size_t(impactFrame);
    EXPECT_NEAR(impulse[i], 1.5 * vIn, 1e-6 * vIn);
    EXPECT_NEAR(impulse[i], 6.643036, 1e-5);
    EXPECT_NEAR(impulseBack[i], -impulse[i], 1e-12);
    EXPECT_NEAR(vz[i], 0.5 * vIn - kG * (impactFrame * T - t0), 1e-6);
    EXPECT_EQ(impulse[i + 1], 0.0);
    // Rises a quarter of the fall.
    double apex = *std::max_element(z.begin() + impactFrame, z.begin() + impactFrame + 200);
    EXPECT_NEAR(apex, 0.6 + 0.25, 1e-5);
    // Bounces shrink by half each time; at the end it rests on the block.
    const size_t e = size_t(last);
    EXPECT_NEAR(force[e], 1.0 * kG, 1e-6);
    EXPECT_NEAR(forceBack[e], -1.0 * kG, 1e-6);
    EXPECT_NEAR(vz[e], 0.0, 1e-6);
    EXPECT_NEAR(z[e], 0.6, 0.002);
    EXPECT_NEAR(impulse[e], 0.0, 1e-9);
}

}  // namespace

namespace {

// A 1 kg box (0.5 m cube) launched at 2 m/s along an anchored slab, friction 0.3 on
// both: it decelerates at 0.3 g, stops after 2 / (0.3 g) s and 2^2 / (2 0.3 g) m, and
// then stays, with no friction left.
TEST(ContactScenario, BoxSlidesToAStop) {
    StreamWriter w("Pd3D", "3", "IE64");
    AddSettings(w, 0.001, 2);
    ContactBody box;
    box.sphere = false;
    box.half[0] = box.half[1] = box.half[2] = 0.25;
    box.inertia = 1.0 * (0.25 + 0.25) / 12.0;
    box.pos[2] = 0.5 + 0.25;
    box.velocity[0] = 2.0;
    box.friction = 0.3;
    box.charDim = 0.5;
    AddBody(w, box);
    ContactBody slab;
    slab.id = 2;
    slab.sphere = false;
    slab.half[0] = slab.half[1] = 5.0;
    slab.anchored = true;
    slab.friction = 0.3;
    slab.charDim = 1.0;
    AddBody(w, slab);
    AddMeter(w, 3, {"frictionforce(1,2).x", "frictionforce(1,2).y", "normalforce(1,2).z", "frictionforce(2,1).x"});
    Scenario s;
    s.Load(w, 2, 4);

    const double T = 0.002, dec = 0.3 * kG, tStop = 2.0 / dec, xStop = 2.0 * 2.0 / (2 * dec);
    EXPECT_NEAR(dec, 2.941995, 1e-6);
    EXPECT_NEAR(tStop, 0.679811, 1e-6);
    EXPECT_NEAR(xStop, 0.679811, 1e-6);
    for (int f = 0; f <= 500; ++f) {
        ASSERT_EQ(s.h.Run(), 0) << "frame " << f;
        double t = f * T;
        double x = s.Body(f, 0, X), vx = s.Body(f, 0, VX);
        if (t < tStop - T) {
            EXPECT_NEAR(x, 2.0 * t - 0.5 * dec * t * t, 1e-6) << f;
            EXPECT_NEAR(vx, 2.0 - dec * t, 1e-6) << f;
            EXPECT_NEAR(s.Column(f, 0), -dec, 1e-6) << f;
            EXPECT_NEAR(s.Column(f, 3), dec, 1e-6) << f;
        } else if (t > tStop + T) {
            EXPECT_NEAR(x, xStop, 1e-5) << f;
            EXPECT_NEAR(vx, 0.0, 1e-6) << f;
            EXPECT_NEAR(s.Column(f, 0), 0.0, 1e-9) << f;
        }
        EXPECT_NEAR(s.Column(f, 1), 0.0, 1e-9) << f;
        EXPECT_NEAR(s.Column(f, 2), kG, 1e-6) << f;
        EXPECT_NEAR(s.Body(f, 0, Z), 0.75, 1e-6) << f;
        EXPECT_NEAR(s.Body(f, 0, QW), 1.0, 1e-9) << f;
    }
}


}  // namespace

namespace {

// Frame 0 of two bodies: whether the rule lets them collide shows as the report of
// their overlap; an open surface that may collide stops the run.
TEST(ContactScenario, RuleOverlapAndOpenSurfacesAtFrameZero) {
    struct Case {
        const char* what;
        bool spheres;                    // else boxes
        bool dA; std::vector<int32_t> lA;
        bool dB; std::vector<int32_t> lB;
        bool warnOverlap, openA, noGeometryA;
        int32_t code, id1, id2, count;
    };
    const Case cases[] = {
        {"defaults never collide", true, true, {}, true, {}, true, false, false, 0, 0, 0, 1},
        {"both collide with all", true, false, {}, false, {}, true, false, false, 2111, 1, 2, 1},
        {"B names A among none", true, false, {}, true, {1}, true, false, false, 2111, 1, 2, 1},
        {"A excludes B", true, false, {2}, false, {}, true, false, false, 0, 0, 0, 1},
        {"each names the other", true, true, {2}, true, {1}, true, false, false, 2111, 1, 2, 1},
        {"only A names B", true, true, {2}, true, {}, true, false, false, 0, 0, 0, 1},
        {"boxes 0.05 deep", false, false, {}, false, {}, true, false, false, 2111, 1, 2, 1},
        {"boxes 0.05 deep, warning off", false, false, {}, false, {}, false, false, false, 0, 0, 0, 1},
        {"open surface that may collide", false, false, {}, false, {}, true, true, false, 2401, 1, 0, 0},
        {"open surface written without geometry", false, true, {}, true, {}, true, true, true, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        StreamWriter w("Pd3D", "3", "IE64");
        AddSettings(w, 0.001, 2, c.warnOverlap);
        ContactBody a, b;
        b.id = 2;
        a.collideDefault = c.dA;
        a.list = c.lA;
        b.collideDefault = c.dB;
        b.list = c.lB;
        if (c.spheres) {
            b.pos[2] = 0.1;  // radii 0.1: 0.1 deep, tolerance 0.002
        } else {
            a.sphere = b.sphere = false;
            a.charDim = b.charDim = 1.0;
            a.inertia = b.inertia = 1.0 / 6.0;
            b.pos[2] = 0.95;  // 0.05 deep, tolerance 0.01
            b.anchored = c.openA;
            a.open = c.openA;
            a.noGeometry = c.noGeometryA;
            if (c.openA) b.pos[0] = 1.5;  // beside, apart
        }
        AddBody(w, a);
        AddBody(w, b);
        Scenario s;
        s.Load(w, 2, 0);
        EXPECT_EQ(s.h.Run(), c.code) << c.what;
        EXPECT_EQ(s.h.errors.object1, c.id1) << c.what;
        EXPECT_EQ(s.h.errors.object2, c.id2) << c.what;
        EXPECT_EQ(s.h.Count(), c.count) << c.what;
    }
}

}  // namespace

namespace {

// A solid sphere set on a 30 degree slope with friction 0.5 rolls without slipping:
// it accelerates at 5/7 g sin 30 down the slope and presses on it with m g cos 30.
TEST(ContactScenario, SphereRollsDownASlope) {
    const double th = M_PI / 6, r = 0.1;
    const double n[3] = {std::sin(th), 0, std::cos(th)}, down[3] = {std::cos(th), 0, -std::sin(th)};
    StreamWriter w("Pd3D", "3", "IE64");
    AddSettings(w, 0.001, 5);
    ContactBody ball;
    ball.friction = 0.5;
    ball.inertia = 0.4 * r * r;
    for (int k = 0; k < 3; ++k) ball.pos[k] = (0.5 + r) * n[k];
    AddBody(w, ball);
    ContactBody slope;
    slope.id = 2;
    slope.sphere = false;
    slope.half[0] = 5.0;
    slope.half[1] = 1.0;
    slope.angles[1] = th;  // about y: the top faces (sin 30, 0, cos 30)
    slope.anchored = true;
    slope.friction = 0.5;
    slope.charDim = 1.0;
    AddBody(w, slope);
    AddMeter(w, 3, {"normalforce(1,2).x", "normalforce(1,2).z", "frictionforce(1,2).x", "frictionforce(1,2).z"});
    Scenario s;
    s.Load(w, 2, 4);
    const double a = 5.0 / 7.0 * kG * std::sin(th), T = 0.005;
    for (int f = 0; f <= 200; ++f) {
        ASSERT_EQ(s.h.Run(), 0) << f;
        double t = f * T, along = 0.0, off = 0.0;
        for (int k = 0; k < 3; ++k) {
            double d = s.Body(f, 0, size_t(k)) - ball.pos[k];
            along += d * down[k];
            off += d * n[k];
        }
        if (f > 0) {
            EXPECT_NEAR(2.0 * along / (t * t), a, 0.01 * a) << f;
        }
        EXPECT_NEAR(off, 0.0, 1e-3) << f;
        // Normal and friction forces of the slope on the sphere (friction up the slope).
        const double normal = kG * std::cos(th), friction = 2.0 / 7.0 * kG * std::sin(th);
        EXPECT_NEAR(s.Column(f, 0), normal * n[0], 1e-6) << f;
        EXPECT_NEAR(s.Column(f, 1), normal * n[2], 1e-6) << f;
        EXPECT_NEAR(s.Column(f, 2), -friction * down[0], 1e-6) << f;
        EXPECT_NEAR(s.Column(f, 3), -friction * down[2], 1e-6) << f;
    }
}

// Five 0.5 m boxes stacked on an anchored floor stay put for 10 s, each carrying
// the weight of those above.
TEST(ContactScenario, StackOfFiveBoxesStaysAtRest) {
    StreamWriter w("Pd3D", "3", "IE64");
    AddSettings(w, 0.01, 2);
    for (int k = 0; k < 5; ++k) {
        ContactBody box;
        box.id = k + 1;
        box.sphere = false;
        box.half[0] = box.half[1] = box.half[2] = 0.25;
        box.inertia = (0.25 + 0.25) / 12.0;
        box.pos[2] = 0.5 + 0.25 + 0.5 * k;
        box.friction = 0.5;
        box.charDim = 0.5;
        AddBody(w, box);
    }
    ContactBody floor;
    floor.id = 6;
    floor.sphere = false;
    floor.half[0] = floor.half[1] = 2.0;
    floor.anchored = true;
    floor.charDim = 1.0;
    AddBody(w, floor);
    AddMeter(w, 7, {"normalforce(1,6).z", "normalforce(2,1).z", "normalforce(5,4).z", "normalforce(4,5).z"});
    Scenario s;
    s.Load(w, 6, 4);
    const double tolerance = 0.01 * 0.5;
    for (int f = 0; f <= 500; ++f) {
        ASSERT_EQ(s.h.Run(), 0) << f;
        for (size_t k = 0; k < 5; ++k) {
            EXPECT_NEAR(s.Body(f, k, Z), 0.75 + 0.5 * double(k), tolerance) << f << " box " << k;
            EXPECT_NEAR(s.Body(f, k, X), 0.0, tolerance) << f;
            EXPECT_NEAR(s.Body(f, k, VZ), 0.0, 1e-6) << f;
        }
        EXPECT_NEAR(s.Column(f, 0), 5 * kG, 1e-6 * 5 * kG) << f;
        EXPECT_NEAR(s.Column(f, 1), 4 * kG, 1e-6 * 4 * kG) << f;
        EXPECT_NEAR(s.Column(f, 2), 1 * kG, 1e-6 * kG) << f;
        EXPECT_NEAR(s.Column(f, 3), -1 * kG, 1e-6 * kG) << f;
    }
}

}  // namespace

namespace {

// An open box of anchored slabs: a floor with its top at z = 0 and four walls of the
// given height around an inner half width.
void AddOpenBox(StreamWriter& w, int32_t& id, double inner, double height) {
    auto wall = [&](double x, double y, double z, double hx, double hy, double hz) {
        ContactBody b;
        b.id = id++;
        b.sphere = false;
        b.pos[0] = x;
        b.pos[1] = y;
        b.pos[2] = z;
        b.half[0] = hx;
        b.half[1] = hy;
        b.half[2] = hz;
        b.anchored = true;
        b.friction = 0.3;
        b.charDim = 0.1;
        AddBody(w, b);
    };
    const double h = height / 2;
    wall(0, 0, -0.05, inner + 0.1, inner + 0.1, 0.05);
    wall(inner + 0.05, 0, h, 0.05, inner + 0.1, h);
    wall(-inner - 0.05, 0, h, 0.05, inner + 0.1, h);
    wall(0, inner + 0.05, h, inner, 0.05, h);
    wall(0, -inner - 0.05, h, inner, 0.05, h);
}

// Kinetic and gravitational energy of the first `count` bodies, spheres of mass m and
// radius r.
double SpheresEnergy(Scenario& s, int frame, size_t count, double m, double r) {
    double e = 0.0;
    for (size_t k = 0; k < count; ++k) {
        double v2 = 0.0, w2 = 0.0;
        for (int c = 0; c < 3; ++c) {
            v2 += std::pow(s.Body(frame, k, size_t(VX + c)), 2);
            w2 += std::pow(s.Body(frame, k, size_t(10 + c)), 2);
        }
        e += 0.5 * m * v2 + 0.5 * 0.4 * m * r * r * w2 + m * kG * s.Body(frame, k, Z);
    }
    return e;
}

// Twelve spheres (0.1 kg) above an open box, ready to run.
void LoadTwelveSpheres(Scenario& s, double r, double m, double inner) {
    StreamWriter w("Pd3D", "3", "IE64");
    AddSettings(w, 0.002, 5);
    int32_t id = 1;
    for (int i = 0; i < 12; ++i) {
        ContactBody ball;
        ball.id = id++;
        ball.radius = r;
        ball.mass = m;
        ball.inertia = 0.4 * m * r * r;
        ball.pos[0] = -0.15 + 0.1 * (i % 4) + 0.01 * (i % 3);
        ball.pos[1] = -0.1 + 0.1 * ((i / 4) % 3) + 0.007 * (i % 2);
        ball.pos[2] = 0.2 + 0.12 * (i % 5);
        ball.friction = 0.3;
        ball.charDim = 2 * r;
        AddBody(w, ball);
    }
    AddOpenBox(w, id, inner, 1.0);
    s.Load(w, 17, 0);
}

// Twelve spheres dropped into an open box (an anchored floor and four walls) bounce,
// roll and settle: none leaves the box or sinks into it, and the energy never grows.
TEST(ContactScenario, SpheresPouredIntoAnOpenBoxSettle) {
    const double r = 0.05, m = 0.1, inner = 0.3;  // box inner half width
    Scenario s;
    LoadTwelveSpheres(s, r, m, inner);
    auto energy = [&](int f) { return SpheresEnergy(s, f, 12, m, r); };
    double e0 = 0.0, slack = 0.01 * 2 * r;  // overlap tolerance of a sphere pair
    for (int f = 0; f <= 300; ++f) {
        ASSERT_EQ(s.h.Run(), 0) << f;
        double e = energy(f);
        if (f == 0) e0 = e;
        EXPECT_LE(e, e0 * (1.0 + 1e-6)) << f;
        for (size_t k = 0; k < 12; ++k) {
            EXPECT_LE(std::fabs(s.Body(f, k, X)), inner - r + slack) << f << " ball " << k;
            EXPECT_LE(std::fabs(s.Body(f, k, Y)), inner - r + slack) << f << " ball " << k;
            EXPECT_GE(s.Body(f, k, Z), r - slack) << f << " ball " << k;
        }
        if (f == 300) {
            for (size_t k = 0; k < 12; ++k)
                EXPECT_NEAR(s.Body(f, k, VZ), 0.0, 1e-3) << "ball " << k << " at rest";
        }
    }
}

// Worlds of several documents may run at once on several threads: each gives exactly
// what it gives alone (the collision library's shared bookkeeping is not raced on).
TEST(ContactScenario, WorldsOnTwoThreadsMatchOneAtATime) {
    auto run = [](std::vector<double>& out) {
        Scenario s;
        LoadTwelveSpheres(s, 0.05, 0.1, 0.3);
        for (int f = 0; f <= 100; ++f) ASSERT_EQ(s.h.Run(), 0) << f;
        out.assign(s.h.Record(100), s.h.Record(100) + 13 * 17);
    };
    std::vector<double> alone, first, second;
    run(alone);
    std::thread a([&] { run(first); }), b([&] { run(second); });
    a.join();
    b.join();
    EXPECT_EQ(first, alone);
    EXPECT_EQ(second, alone);
}


}  // namespace

namespace {

// Spheres (r 0.03 m, 0.1 kg, friction 0.3) in layers of side x side, 6.8 cm apart and
// nudged off the columns so that the layers interleave, a little above the floor of an
// open box that the lowest layer just fills.
void LoadSphereLattice(Scenario& s, int count, int side, bool variable) {
    const double r = 0.03, m = 0.1, pitch = 0.068, inner = pitch * side / 2 + 0.01;
    StreamWriter w("Pd3D", "3", "IE64");
    AddSettings(w, 0.001, 10, true, variable);
    int32_t id = 1;
    for (int i = 0; i < count; ++i) {
        ContactBody ball;
        ball.id = id++;
        ball.radius = r;
        ball.mass = m;
        ball.inertia = 0.4 * m * r * r;
        const int layer = i / (side * side), col = i % side, row = (i / side) % side;
        const double start = -pitch * (side - 1) / 2 - 0.009;
        ball.pos[0] = start + pitch * col + 0.001 * ((i * 7) % 5 - 2) + 0.016 * (layer % 2);
        ball.pos[1] = start + pitch * row + 0.001 * ((i * 3) % 5 - 2) + 0.016 * (layer % 2);
        ball.pos[2] = r + 0.01 + 0.07 * layer;
        ball.friction = 0.3;
        ball.charDim = 2 * r;
        AddBody(w, ball);
    }
    AddOpenBox(w, id, inner, 0.6);
    s.Load(w, size_t(count) + 5, 0);
}

// A hundred spheres (r 0.03 m, 0.1 kg, friction 0.3) dropped from a little above
// the floor into an open box fill it two to three deep: they must not pass through
// the walls or each other, the total energy must never grow, and after 0.5 s the heap
// lies still. The heap is one group of a few hundred contact points, solved by sweeps.
TEST(ContactScenario, HundredSpheresPouredIntoABoxComeToRest) {
    const int count = 100;
    const double r = 0.03, m = 0.1, inner = 0.18;
    Scenario s;
    LoadSphereLattice(s, count, 5, false);
    auto energy = [&](int f) { return SpheresEnergy(s, f, size_t(count), m, r); };
    // Overlap tolerance of a sphere pair (factor 0.01 of the smaller characteristic
    // dimension), which a position correction keeps to within rounding; lifting one
    // sphere by it is the most a correction may add in a frame.
    const double overlap = 0.01 * 2 * r, slack = overlap + 1e-9, lift = m * kG * overlap;
    const int frames = 50;
    double e0 = 0.0, last = 0.0;
    for (int f = 0; f <= frames; ++f) {
        ASSERT_EQ(s.h.Run(), 0) << f;
        double e = energy(f);
        if (f == 0) e0 = last = e;
        EXPECT_LE(e, e0 * (1.0 + 1e-9)) << f;
        EXPECT_LE(e, last + lift) << f;
        last = e;
        std::vector<std::array<double, 3>> at(static_cast<size_t>(count));
        for (size_t k = 0; k < size_t(count); ++k) {
            for (int c = 0; c < 3; ++c) at[k][size_t(c)] = s.Body(f, k, size_t(X + c));
            EXPECT_LE(std::fabs(at[k][0]), inner - r + slack) << f << " ball " << k;
            EXPECT_LE(std::fabs(at[k][1]), inner - r + slack) << f << " ball " << k;
            EXPECT_GE(at[k][2], r - slack) << f << " ball " << k;
        }
        for (size_t a = 0; a < at.size(); ++a)
            for (size_t b = a + 1; b < at.size(); ++b) {
                double d = std::hypot(at[a][0] - at[b][0], at[a][1] - at[b][1], at[a][2] - at[b][2]);
                EXPECT_GE(d, 2 * r - slack) << f << " balls " << a << ", " << b;
            }
    }
    double fastest = 0.0;
    for (size_t k = 0; k < size_t(count); ++k) {
        double v2 = 0.0, w2 = 0.0;
        for (int c = 0; c < 3; ++c) {
            v2 += std::pow(s.Body(frames, k, size_t(VX + c)), 2);
            w2 += std::pow(s.Body(frames, k, size_t(10 + c)), 2);
        }
        fastest = std::max({fastest, std::sqrt(v2), r * std::sqrt(w2)});
    }
    // Still: nothing moves faster than a few times what gravity gives in one step
    // (1 ms), the size of the small impacts with which a resting heap settles.
    EXPECT_LT(fastest, 5 * kG * 0.001) << "the heap has not come to rest";
}

}  // namespace

namespace {

// The sphere of the first bounce test dropped instead onto a second sphere that a joint
// holds at its centre (only turning is free): the joint takes the whole impact, so its
// impulse in that frame is the bounce's, 1.5 m sqrt(2 g), upwards on the struck body.
TEST(ContactScenario, ImpactPassesIntoTheJointHoldingTheStruckBody) {
    WorldWriter ww;
    StreamWriter& w = ww.stream();
    AddSettings(w, 0.001, 2);
    ContactBody ball, held;
    ball.id = 1;
    ball.pos[2] = 0.4 + 0.1 + 1.0 + 0.1;
    held.id = 2;
    held.pos[2] = 0.4;
    AddBody(w, ball);
    AddBody(w, held);
    const double ground[3] = {0, 0, 0.4};
    ww.AddCoord(20, 0, ground);
    ww.AddCoord(21, 2);
    ConstraintSpec joint;
    joint.id = 30;
    joint.coords = {20, 21};
    joint.terms = {Num(1, 0, 0, 0.0), Num(1, 1, 0, 0.0), Num(1, 2, 0, 0.0)};
    joint.outputs = {"impulse.x", "impulse.y", "impulse.z"};
    joint.extraOutputs = {"normalimpulse(1,2).z"};
    AddConstraint(ww, joint);
    Harness h;
    ASSERT_EQ(h.Read(ww.Finish()), 0);
    const size_t out = (2 * 104 + 2 * 56) / 8;   // the joint's outputs follow bodies and coords
    h.Layout(2 * 104 + ww.frameSize);
    const double vIn = std::sqrt(2 * kG * 1.0), expected = 1.5 * 1.0 * vIn;   // 6.643036
    int impact = -1;
    for (int f = 0; f <= 240; ++f) {
        ASSERT_EQ(h.Run(), 0) << f << " object " << h.errors.object1;
        const double* r = h.Record(f);
        if (impact < 0 && r[out + 3] != 0.0) impact = f;
        if (impact < 0) {
            EXPECT_EQ(r[out + 2], 0.0) << f;
            continue;
        }
        if (f == impact) {
            EXPECT_NEAR(r[out + 3], expected, 1e-5) << "contact impulse";
            EXPECT_NEAR(r[out + 2], expected, 1e-5) << "joint impulse";
            EXPECT_NEAR(r[out + 0], 0.0, 1e-9);
            EXPECT_NEAR(r[out + 1], 0.0, 1e-9);
            // The struck body did not move off its joint: its centre stays put.
            EXPECT_NEAR(r[13 + 2], 0.4, 1e-9);
        } else if (f == impact + 1) {
            EXPECT_EQ(r[out + 2], 0.0) << "the next frame has no impact";
        }
    }
    EXPECT_EQ(impact, int(std::ceil(std::sqrt(2.0 / kG) / 0.002)));
}

// A bar (2 kg, 1 m) hinged at one end of its underside rests near its other end on an
// anchored sphere, 0.8 m from the hinge: the sphere carries 0.5/0.8 of its weight and
// the hinge the rest, and the bar stays where it is, under either integrator.
TEST(ContactScenario, HingedBarRestingOnASupportSharesItsWeight) {
    for (const bool variable : {false, true}) {
        SCOPED_TRACE(variable ? "Kutta-Merson, variable step" : "Euler");
        WorldWriter ww;
        StreamWriter& w = ww.stream();
        AddSettings(w, 0.001, 5, true, variable, variable ? 3 : 0);
        ContactBody bar, support;
        bar.id = 1;
        bar.sphere = false;
        bar.half[0] = 0.5;
        bar.half[1] = 0.05;
        bar.half[2] = 0.05;
        bar.mass = 2.0;
        bar.inertia = 0.2;
        bar.charDim = 1.0;
        support.id = 2;
        support.anchored = true;
        support.pos[0] = 0.3;
        support.pos[2] = -0.15;
        AddBody(w, bar);
        AddBody(w, support);
        const double hingeWorld[3] = {-0.5, 0, -0.05};
        ww.AddCoord(20, 0, hingeWorld);
        ww.AddCoord(21, 1, hingeWorld);
        ConstraintSpec joint;
        joint.id = 30;
        joint.coords = {20, 21};
        joint.terms = Locks({0, 1, 2, 3, 5});
        joint.outputs = {"force.x", "force.y", "force.z"};
        joint.extraOutputs = {"normalforce(1,2).z"};
        AddConstraint(ww, joint);
        Harness h;
        ASSERT_EQ(h.Read(ww.Finish()), 0);
        const size_t out = (2 * 104 + 2 * 56) / 8;
        h.Layout(2 * 104 + ww.frameSize);
        const double weight = 2.0 * kG;
        for (int f = 0; f <= 100; ++f) {
            ASSERT_EQ(h.Run(), 0) << f;
            const double* r = h.Record(f);
            EXPECT_NEAR(r[out + 3], weight * 0.5 / 0.8, 1e-6 * weight) << f << " support";
            EXPECT_NEAR(r[out + 2], weight * 0.3 / 0.8, 1e-6 * weight) << f << " hinge";
            EXPECT_NEAR(r[out + 0], 0.0, 1e-6 * weight) << f;
            EXPECT_NEAR(r[2], 0.0, 1e-9) << f << " the bar's height";
        }
    }
}

}  // namespace

namespace {

// With a variable step, every contact event (a pair starting to touch, a slip turning
// round) cuts a step short to land on it, and forces that change from one stage of a
// step to the next keep the error estimate high however short the step. In a heap both
// happen all the time; the steps of a frame must stay bounded rather than shrink
// towards nothing (each step reports progress once, so the calls count the steps).
long g_progressCalls = 0;
void CountCall(pd_long*, double*, double*, double*) { ++g_progressCalls; }

TEST(ContactScenario, HeapEventsDoNotShrinkVariableSteps) {
    Scenario s;
    LoadSphereLattice(s, 27, 3, true);
    long most = 0;
    for (int f = 0; f <= 30; ++f) {
        g_progressCalls = 0;
        ASSERT_EQ(s.h.Run(CountCall), 0) << f;
        most = std::max(most, g_progressCalls);
    }
    // Ten steps of 1 ms make a frame; while contacts act no step is shorter than a
    // twentieth of that, so a frame takes some two hundred at most, event cuts included.
    EXPECT_LT(most, 400);
}

}  // namespace

}  // namespace
}  // namespace contact_scenarios_test_cpp
