/*
 * Builds mechanical test scenes as plain lists of bodies and joints, then turns a scene into
 * either of two outputs: a binary world description (Describe) or MuJoCo XML text (MjcfOf). Joints
 * refer to bodies by their position in Scene::bodies, with -1 for the ground, so the order in
 * which a builder pushes bodies is part of the scene. Describe writes bodies first, then two
 * coords per joint, then the engine settings, and last the constraints, which find their coords by
 * walking the joints in the same order again. Alongside the bytes it works out where values will
 * sit in a frame record.
 */
#include "Scenes.h"

#include <Eigen/Dense>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <sstream>
#include <string>

#include "DescriptionWriter.h"

namespace bench {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kG = 9.80665;

Vec3 Add(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 Sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Scale(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
// Velocity of a point at arm r from a centre turning at w about z.
Vec3 Turn(double w, Vec3 r) { return {-w * r.y, w * r.x, 0.0}; }
// Inverse rotation about z.
Vec3 Unturn(double angle, Vec3 v) {
    double c = std::cos(angle), s = std::sin(angle);
    return {c * v.x + s * v.y, -s * v.x + c * v.y, v.z};
}

// A slender box link of length l and square section w along its body x axis.
BodyDef Link(const std::string& name, double m, double l, double w) {
    BodyDef b;
    b.mjName = name;
    b.mass = m;
    // Moments of a solid box: about the long axis both sides are w, hence 2*w*w, and about the
    // other two they are l and w.
    b.inertia = {m * 2 * w * w / 12, m * (l * l + w * w) / 12, m * (l * l + w * w) / 12};
    b.charDim = w;
    return b;
}

// A chain of n equal links hanging from a ground pivot at the origin, link i at
// absolute angle theta[i] from hanging straight down (counter-clockwise about z).
Scene Chain(const std::string& key, const std::string& title, const std::string& mjcf, int n, double l,
            double m, double w, const std::vector<double>& theta) {
    Scene s;
    s.key = key;
    s.title = title;
    s.mjcf = mjcf;
    s.gravity = {0, -kG, 0};
    s.conservative = true;
    Vec3 top;
    for (int i = 0; i < n; ++i) {
        BodyDef b = Link("link" + std::to_string(i + 1), m, l, w);
        // Unit vector along the link: theta = 0 gives (0, -1), straight down, and theta = pi/2
        // gives (1, 0), out along +x.
        Vec3 e{std::sin(theta[size_t(i)]), -std::cos(theta[size_t(i)]), 0};
        b.pos = Add(top, Scale(e, l / 2));
        // The link's length lies on its body x axis, so hanging straight down is a body angle of
        // -pi/2, not 0.
        b.angle = theta[size_t(i)] - kPi / 2;
        s.bodies.push_back(b);
        // One body is pushed per pass, so i is also the body's index, and i - 1 is the link above
        // or, for the first link, -1 for the ground.
        s.joints.push_back({JointKind::Revolute, i - 1, i, top, ""});
        top = Add(top, Scale(e, l));
        // Potential energy of the chain hanging straight down, whatever theta is. Two links of 0.5
        // m and 1 kg have their centres 0.25 m and 0.75 m below the pivot, which sums to -9.80665
        // J.
        s.restPotential += m * kG * (-(i + 0.5) * l);
        // Hinge angles here are relative to the link above, so only the first is absolute. A chain
        // laid out straight at pi/4 gives pi/4 followed by zeros.
        s.mjQpos.push_back(i == 0 ? theta[0] : theta[size_t(i)] - theta[size_t(i - 1)]);
        s.mjQvel.push_back(0.0);
    }
    return s;
}

// Lowest mode of the chain linearised about hanging straight down, in absolute
// angles: K v = w^2 M v with M = A^T m A + I_zz and K diagonal (gravity).
void LowestMode(int n, double l, double m, double w, double& omega, std::vector<double>& shape) {
    // A(k, j) is how far the centre of link k moves per unit angle of link j: a full l for a link
    // above it, half of l for itself, nothing for links below.
    Eigen::MatrixXd A = Eigen::MatrixXd::Zero(n, n);
    for (int k = 0; k < n; ++k) {
        for (int j = 0; j < k; ++j) A(k, j) = l;
        A(k, k) = l / 2;
    }
    const double izz = m * (l * l + w * w) / 12;
    Eigen::MatrixXd M = m * A.transpose() * A + izz * Eigen::MatrixXd::Identity(n, n);
    Eigen::MatrixXd K = Eigen::MatrixXd::Zero(n, n);
    // Turning link j lifts its own centre by l/2 and each of the n - 1 - j links below by l. For
    // two links of 0.5 m and 1 kg the factors of kG are 0.75 and 0.25.
    for (int j = 0; j < n; ++j) K(j, j) = kG * (m * l / 2 + m * l * (n - 1 - j));
    Eigen::GeneralizedSelfAdjointEigenSolver<Eigen::MatrixXd> es(K, M);
    // The solver sorts its eigenvalues in increasing order, so entry 0 and column 0 belong to the
    // slowest mode.
    omega = std::sqrt(es.eigenvalues()(0));
    Eigen::VectorXd v = es.eigenvectors().col(0);
    // An eigenvector has no fixed length or sign. Scaling its largest entry to 1 lets the caller
    // set the swing by one factor, and the flip makes the first link start on the positive side.
    v /= v.cwiseAbs().maxCoeff();
    if (v(0) < 0) v = -v;
    shape.assign(v.data(), v.data() + n);
}

// Releases a chain from rest in the exact shape of its lowest mode, so that the links swing
// together at one known period. The same n, l, m and w must go to LowestMode and to Chain, or the
// period would belong to a different chain.
Scene SmallSwing(const std::string& key, const std::string& title, const std::string& mjcf, int n, double l,
                 double m, double w) {
    double omega;
    std::vector<double> shape;
    LowestMode(n, l, m, w, omega, shape);
    // Small enough that the amplitude's own lengthening of the period (~a^2/16) is 1e-7.
    const double amplitude = 1e-3;
    for (double& v : shape) v *= amplitude;
    Scene s = Chain(key, title, mjcf, n, l, m, w, shape);
    s.analytic = Analytic::Period;
    s.period = 2 * kPi / omega;
    s.periodBody = 0;
    return s;
}

Scene FourBar() {
    // A parallelogram: the coupler translates, so the motor torque has a closed form.
    // Crank and rocker length r, coupler and ground length d; crank angle from +x.
    const double r = 0.1, d = 0.3, w = 0.01, mc = 0.2, mk = 0.3, amp = 0.8, f = 2.0;
    // The start must agree with the drive formula at t = 0: the derivative of 0.8*sin(2t) there is
    // 0.8 * 2 = 1.6 rad/s. A different starting rate would give the motor a jump to correct in the
    // first step.
    const double phi0 = kPi / 2, rate0 = amp * f;
    Scene s;
    s.key = "fourbar";
    s.title = "four-bar, motor";
    s.mjcf = "fourbar.xml";
    s.gravity = {0, -kG, 0};
    Vec3 A{0, 0, 0}, D{d, 0, 0};
    Vec3 e{std::cos(phi0), std::sin(phi0), 0};
    Vec3 B = Add(A, Scale(e, r)), C = Add(D, Scale(e, r));
    BodyDef crank = Link("crank", mc, r, w);
    crank.pos = Add(A, Scale(e, r / 2));
    crank.angle = phi0;
    crank.omega = rate0;
    crank.vel = Turn(rate0, Scale(e, r / 2));
    BodyDef coupler = Link("coupler", mk, d, w);
    coupler.pos = Add(B, {d / 2, 0, 0});
    // The coupler moves without turning, so its centre has the velocity of the crank pin and its
    // omega stays 0.
    coupler.vel = Turn(rate0, Scale(e, r));
    BodyDef rocker = Link("rocker", mc, r, w);
    rocker.pos = Add(D, Scale(e, r / 2));
    rocker.angle = phi0;
    rocker.omega = rate0;
    rocker.vel = crank.vel;
    s.bodies = {crank, coupler, rocker};
    // The drive text repeats phi0, amp and f as literals. Change them here too when the constants
    // above change, or the motion will no longer match the control signal and the analytic torque.
    s.joints = {{JointKind::Motor, -1, 0, A, "pi/2+0.8*sin(2*time)"},
                {JointKind::Revolute, 0, 1, B, ""},
                {JointKind::Revolute, 1, 2, C, ""},
                {JointKind::Revolute, -1, 2, D, ""}};
    // Rates relative to the previous body in the chain crank, coupler, rocker: the coupler cancels
    // the crank's 1.6 rad/s to stay level, and the rocker adds it back.
    s.mjQvel = {rate0, -rate0, rate0};
    // ctrl[0] is the angle measured from the starting pose, so phi0 is left out, and ctrl[1] is
    // its time derivative. The caller's array needs room for two values.
    s.mjControl = [amp, f](double t, double* ctrl) {
        ctrl[0] = amp * std::sin(f * t);
        ctrl[1] = amp * f * std::cos(f * t);
    };
    // tau = J phi'' + g K cos(phi): crank and rocker turn about their pivots, the
    // coupler moves on a circle of radius r without turning.
    const double pivot = mc * (r * r + w * w) / 12 + mc * r * r / 4;
    const double J = 2 * pivot + mk * r * r;
    // Each crank's weight acts at r/2 and the coupler's at r, so K = 0.02 + 0.03 = 0.05 kg m, and
    // gravity contributes at most about 0.49 N m.
    const double K = 2 * mc * r / 2 + mk * r;
    s.analytic = Analytic::CrankTorque;
    // Captured by copy, because the function is stored in the scene and called after these locals
    // are gone.
    s.crankTorque = [=](double t) {
        double phi = phi0 + amp * std::sin(f * t);
        double acc = -amp * f * f * std::sin(f * t);
        return J * acc + kG * K * std::cos(phi);
    };
    return s;
}

Scene SliderCrank() {
    // No gravity: the crank spins on freely, carrying the rod and the slider.
    const double r = 0.1, l = 0.3, w = 0.01, m1 = 0.2, m2 = 0.3, m3 = 0.5, side = 0.05, rate0 = 10.0;
    Scene s;
    s.key = "slidercrank";
    s.title = "slider-crank";
    s.mjcf = "slidercrank.xml";
    s.conservative = true;
    // The slider runs on the x axis, so with the crank pin at (0, r) the rod length fixes its
    // place: sqrt(0.09 - 0.01) = 0.283 m. This needs l > r.
    Vec3 O{0, 0, 0}, B{0, r, 0}, C{std::sqrt(l * l - r * r), 0, 0};
    BodyDef crank = Link("crank", m1, r, w);
    crank.pos = {0, r / 2, 0};
    crank.angle = kPi / 2;
    crank.omega = rate0;
    crank.vel = Turn(rate0, {0, r / 2, 0});
    BodyDef rod = Link("rod", m2, l, w);
    Vec3 bc = Sub(C, B);
    rod.pos = Add(B, Scale(bc, 0.5));
    rod.angle = std::atan2(bc.y, bc.x);
    // With the crank upright the rod translates at the crank pin's velocity.
    rod.vel = Turn(rate0, B);
    BodyDef slider;
    slider.mjName = "slider";
    slider.mass = m3;
    // Central moment of a solid cube, m*side^2/6, equal about the three axes.
    slider.inertia = {m3 * side * side / 6, m3 * side * side / 6, m3 * side * side / 6};
    slider.pos = C;
    slider.vel = rod.vel;
    slider.charDim = side;
    s.bodies = {crank, rod, slider};
    // The slider body is tied both to the rod by a pin and to the ground by a guide along x, which
    // closes the loop. The final 0 in its guide joint picks the x axis, since the default axis is
    // z.
    s.joints = {{JointKind::Revolute, -1, 0, O, ""},
                {JointKind::Revolute, 0, 1, B, ""},
                {JointKind::Revolute, 1, 2, C, ""},
                {JointKind::Slider, -1, 2, C, "", 0}};
    // The rod's hinge rate is relative to the crank, so -10 makes its absolute rate zero. The
    // slider starts at -1 m/s, the crank pin's velocity.
    s.mjQvel = {rate0, -rate0, rod.vel.x};
    return s;
}

Scene Spheres() {
    Scene s;
    s.key = "spheres";
    s.title = "50 spheres in a box";
    s.mjcf = "spheres.xml";
    s.gravity = {0, 0, -kG};
    s.contacts = true;
    s.penetrationDrift = true;
    s.friction = 0.3;
    s.restitution = 0.5;
    // Floor top at z = 0, inner walls at +-0.25.
    s.boxFloor = 0.0;
    s.boxInner = 0.25;
    // Adds an immovable box given by its centre and half extents. A side wall centred at 0.3 with
    // a half thickness of 0.05 has its inner face at 0.25, which has to agree with boxInner; the
    // floor's top likewise has to agree with boxFloor.
    auto wall = [&](const std::string& name, Vec3 pos, Vec3 half) {
        BodyDef b;
        b.shape = Shape::Wall;
        b.mjName = name;
        b.pos = pos;
        b.half = half;
        b.anchored = true;
        b.mass = 10.0;
        b.inertia = {1, 1, 1};
        b.charDim = 0.1;
        s.bodies.push_back(b);
    };
    wall("floor", {0, 0, -0.05}, {0.3, 0.3, 0.05});
    wall("wallxn", {-0.3, 0, 0.25}, {0.05, 0.3, 0.25});
    wall("wallxp", {0.3, 0, 0.25}, {0.05, 0.3, 0.25});
    wall("wallyn", {0, -0.3, 0.25}, {0.3, 0.05, 0.25});
    wall("wallyp", {0, 0.3, 0.25}, {0.3, 0.05, 0.25});
    // The scatter below moves a ball by at most 0.01 per axis, so neighbours 0.09 apart stay at
    // least 0.07 apart, more than the 0.06 diameter. The outermost centres reach 0.19, leaving the
    // surface at 0.22, inside the walls. Raising the radius or the scatter needs this sum done
    // again, or balls start overlapped.
    const double radius = 0.03, m = 0.1;
    int k = 0;
    for (int layer = 0; layer < 2; ++layer)
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 5; ++j, ++k) {
                BodyDef b;
                b.shape = Shape::Sphere;
                b.mjName = "ball" + std::to_string(k);
                b.mass = m;
                // Solid sphere, 2/5 m r^2, the same about any axis through the centre.
                double I = 0.4 * m * radius * radius;
                b.inertia = {I, I, I};
                b.radius = radius;
                b.charDim = 2 * radius;
                // A fixed scatter so that the spheres do not land in a lattice.
                b.pos = {-0.18 + 0.09 * i + 0.01 * std::sin(1.7 * k), -0.18 + 0.09 * j + 0.01 * std::cos(2.3 * k),
                         0.3 + 0.1 * layer + 0.01 * std::sin(0.9 * k)};
                s.bodies.push_back(b);
            }
    return s;
}

// Bodies on a lattice attracting one another; no contacts, so the cost is the
// pairwise attraction and the integration of free bodies.
Scene MutualGravity(int n) {
    Scene s;
    s.key = "gravity" + std::to_string(n);
    s.title = std::to_string(n) + " bodies, mutual gravity";
    // A positive value makes Describe write pairwise attraction in place of uniform gravity. The
    // mjcf name stays empty, so the scene has no MuJoCo counterpart.
    s.mutualG = 6.672041e-11;
    s.conservative = true;
    const double m = 1e6, radius = 0.1, spacing = 1.0;
    // Smallest cube of sites that holds n bodies. For n = 200 the cube root is 5.85, so side is 6
    // and there are 216 sites.
    const int side = int(std::ceil(std::cbrt(double(n))));
    for (int k = 0; k < n; ++k) {
        BodyDef b;
        b.shape = Shape::Sphere;
        b.mjName = "ball" + std::to_string(k);
        b.mass = m;
        double I = 0.4 * m * radius * radius;
        b.inertia = {I, I, I};
        b.radius = radius;
        b.charDim = 2 * radius;
        // The integer divisions are meant to truncate: k counts along x, then y, then z. Body 199
        // lands at x = 1, y = 3, z = 5. The z index is not wrapped, so no two bodies share a site.
        b.pos = {spacing * (k % side), spacing * ((k / side) % side), spacing * (k / (side * side))};
        s.bodies.push_back(b);
    }
    return s;
}

// A chassis on four wheel assemblies (trailing arm, strut, steering knuckle, hub, wheel,
// brake caliper, tuned mass) and a sprung payload: thirty bodies in one tree free in
// space, rolling on the ground through its wheels.
Scene Vehicle() {
    Scene s;
    s.key = "vehicle";
    s.title = "30-body vehicle on wheels";
    s.mjcf = "vehicle.xml";
    s.generatedMjcf = true;
    s.gravity = {0, 0, -kG};
    s.contacts = true;
    s.friction = 0.8;
    s.restitution = 0.0;
    const double speed = 1.0, radius = 0.3, lift = 0.02;
    // Adds a body already moving at the common speed and returns its index, which the joint calls
    // below need.
    auto body = [&](const std::string& name, double m, Vec3 inertia, Vec3 pos) {
        BodyDef b;
        b.mjName = name;
        b.mass = m;
        b.inertia = inertia;
        b.pos = pos;
        b.vel = {speed, 0, 0};
        b.charDim = 0.1;
        s.bodies.push_back(b);
        return int(s.bodies.size()) - 1;
    };
    // Moments of a solid box from its half extents h, which is why the divisor is 3 rather than
    // the 12 used with full lengths.
    auto box = [](double m, Vec3 h) {
        return Vec3{m * (h.y * h.y + h.z * h.z) / 3, m * (h.x * h.x + h.z * h.z) / 3, m * (h.x * h.x + h.y * h.y) / 3};
    };
    // Joins child b to parent a at the child's centre, so b must have been added and placed first.
    // The axis has no effect for a weld.
    auto joint = [&](JointKind kind, int a, int b, int axis, double k, double c) {
        JointDef j;
        j.kind = kind;
        j.a = a;
        j.b = b;
        j.at = s.bodies[size_t(b)].pos;
        j.axis = axis;
        j.stiffness = k;
        j.damping = c;
        s.joints.push_back(j);
    };
    BodyDef floor;
    floor.shape = Shape::Wall;
    floor.mjName = "floor";
    floor.pos = {0, 0, -0.05};
    floor.half = {50, 50, 0.05};
    floor.anchored = true;
    floor.mass = 1000.0;
    floor.inertia = {1, 1, 1};
    floor.charDim = 0.1;
    // The floor takes index 0, so the thirty moving bodies are 1 to 30: chassis, payload, then
    // seven for each of the four corners.
    s.bodies.push_back(floor);
    const double zw = radius + lift;   // wheel centres, the wheels just clear of the ground
    const int chassis = body("chassis", 300.0, box(300.0, {1.2, 0.6, 0.15}), {0, 0, zw + 0.3});
    const int payload = body("payload", 50.0, box(50.0, {0.3, 0.3, 0.1}), {0, 0, zw + 0.55});
    // The spring carries no load in the starting pose, so the payload first sinks: 50 kg on 2e4
    // N/m settles about 0.025 m lower relative to the chassis.
    joint(JointKind::Slider, chassis, payload, 2, 2e4, 500.0);
    int corner = 0;
    for (double sx : {1.0, -1.0})
        for (double sy : {1.0, -1.0}) {
            const std::string n = std::to_string(corner++);
            const double x = 0.9 * sx;
            const int arm = body("arm" + n, 5.0, box(5.0, {0.1, 0.15, 0.03}), {x, 0.7 * sy, zw + 0.15});
            joint(JointKind::Revolute, chassis, arm, 0, 3e3, 100.0);
            const int strut = body("strut" + n, 3.0, box(3.0, {0.04, 0.04, 0.1}), {x, 0.75 * sy, zw + 0.1});
            joint(JointKind::Slider, arm, strut, 2, 2e4, 1e3);
            const int knuckle = body("knuckle" + n, 2.0, box(2.0, {0.05, 0.05, 0.05}), {x, 0.8 * sy, zw + 0.05});
            joint(JointKind::Revolute, strut, knuckle, 2, 500.0, 20.0);
            const int hub = body("hub" + n, 1.0, box(1.0, {0.05, 0.03, 0.05}), {x, 0.85 * sy, zw});
            s.bodies[size_t(hub)].omega = 0.0;
            // Zero stiffness and damping leave the hub free to turn about y, the axle direction.
            joint(JointKind::Revolute, knuckle, hub, 1, 0.0, 0.0);
            // 0.36 is 2/5 m r^2 for a solid sphere of 10 kg and 0.3 m. It is a literal, so it does
            // not follow a change of radius.
            const int wheel = body("wheel" + n, 10.0, Vec3{0.36, 0.36, 0.36}, {x, 0.9 * sy, zw});
            // Bodies start as Shape::Link, which never collides. Marking the wheel as a sphere is
            // what lets it touch the ground.
            s.bodies[size_t(wheel)].shape = Shape::Sphere;
            s.bodies[size_t(wheel)].radius = radius;
            s.bodies[size_t(wheel)].charDim = 2 * radius;
            joint(JointKind::Weld, hub, wheel, 2, 0.0, 0.0);
            const int caliper = body("caliper" + n, 1.5, box(1.5, {0.03, 0.03, 0.06}), {x, 0.78 * sy, zw + 0.02});
            joint(JointKind::Weld, knuckle, caliper, 2, 0.0, 0.0);
            const int tuned = body("tuned" + n, 0.5, box(0.5, {0.02, 0.02, 0.02}), {x, 0.8 * sy, zw + 0.15});
            joint(JointKind::Slider, knuckle, tuned, 2, 200.0, 2.0);
            // Hubs and wheels roll at the ground speed.
            s.bodies[size_t(hub)].spin = {0, speed / radius, 0};
            // At 1/0.3 = 3.33 rad/s about +y the lowest point of the wheel moves back at 1 m/s
            // relative to its centre, cancelling the forward speed, so it meets the ground without
            // slipping. The hub needs the same spin because the two are welded.
            s.bodies[size_t(wheel)].spin = {0, speed / radius, 0};
        }
    return s;
}

Scene LongChainScene(int n) {
    Scene s = Chain("chain" + std::to_string(n), std::to_string(n) + "-link chain", "chain" + std::to_string(n) + ".xml",
                    n, 0.1, 0.1, 0.01, std::vector<double>(size_t(n), kPi / 4));
    s.generatedMjcf = true;
    // MjcfOf writes the bodies in their starting pose, so the model's own zero joint angles
    // already mean 45 degrees. Keeping the angles filled in by Chain would turn the links a second
    // time.
    s.mjQpos.clear();
    s.mjQvel.clear();
    return s;
}

// Rotation about z as a unit quaternion (w, x, y, z).
void QuatZ(double a, double q[4]) {
    q[0] = std::cos(a / 2);
    q[1] = q[2] = 0.0;
    q[3] = std::sin(a / 2);
}

void WriteBody(DescriptionWriter& w, int32_t id, const BodyDef& b, const Scene& s) {
    if (b.shape == Shape::Sphere) w.Begin(id, {"Sphr", "Mass"});
    else w.Begin(id, {"MBox", "Mass"});
    if (b.shape == Shape::Sphere) w.Add(100006, Record().Real(b.radius));
    double c = std::cos(b.angle), sn = std::sin(b.angle);
    Record frame;
    frame.Reals({b.pos.x, b.pos.y, b.pos.z, 0.0, 0.0, b.angle});
    // Rotation from body to world axes, written row by row; it has to describe the same turn as
    // b.angle in the line before.
    frame.Reals({c, -sn, 0, sn, c, 0, 0, 0, 1});
    w.Add(50000, frame);
    if (!b.anchored) {
        // Angular velocity in body axes: about z it is the same.
        w.Add(500003, Record().Reals({b.vel.x, b.vel.y, b.vel.z, b.spin.x, b.spin.y, b.spin.z + b.omega}));
    }
    w.Add(100000, Record().Number(b.mass));
    Record mass;
    mass.Long(0).String("").Long(0).Long(0).Real(1000.0).Long(0).Number(b.mass).Long(1).Reals({0, 0, 0}).Long(0);
    for (int i = 0; i < 6; ++i) mass.Number(0.0);
    mass.Number(s.friction).Number(s.friction).Number(s.restitution);
    w.Add(100010, mass);
    // Upper triangle of the inertia matrix in the order xx, xy, xz, yy, yz, zz. The products are
    // zero because the body axes are the principal ones.
    w.Add(100012, Record().Number(b.inertia.x).Number(0).Number(0).Number(b.inertia.y).Number(0).Number(b.inertia.z));
    w.Add(100011, Record().Long(b.anchored ? 1 : 0));
    // D = 0 with an empty list: collides with every body; D = 1: with none.
    const bool collides = s.contacts && b.shape != Shape::Link;
    w.Add(100008, Record().Long(collides ? 0 : 1).Long(0));
    w.Add(100023, Record().Real(b.charDim));
    if (b.shape == Shape::Wall) {
        Record g;
        g.Long(8);
        const Vec3 h = b.half;
        // Corners 0 to 3 go round the bottom starting from (-, -), and 4 to 7 repeat that order at
        // the top. The face table below relies on this numbering plus one: face 1, 4, 3, 2 is the
        // bottom, with its normal pointing down.
        for (int k = 0; k < 8; ++k) {
            double sx = (k == 1 || k == 2 || k == 5 || k == 6) ? 1 : -1;
            double sy = (k == 2 || k == 3 || k == 6 || k == 7) ? 1 : -1;
            double sz = k >= 4 ? 1 : -1;
            g.Reals({sx * h.x, sy * h.y, sz * h.z});
        }
        // Counter-clockwise seen from outside, 1-based.
        const int faces[6][4] = {{1, 4, 3, 2}, {5, 6, 7, 8}, {1, 2, 6, 5}, {4, 8, 7, 3}, {1, 5, 8, 4}, {2, 3, 7, 6}};
        g.Long(6);
        for (const auto& f : faces) {
            g.Long(4);
            for (int v : f) g.Long(v);
        }
        w.Add(100002, g);
    } else if (b.shape == Shape::Link) {
        w.Add(100006, Record().Real(1.0));
    }
    w.End();
}

// Writes a frame fixed to a body: its offset and orientation in that body's axes. Body id 0 stands
// for the ground, for which the offset is a world position.
void WriteCoord(DescriptionWriter& w, int32_t id, int32_t body, Vec3 local, const double q[4]) {
    w.Begin(id, {"Poit"});
    w.Add(50001, Record().Long(body));
    w.Add(50000, Record().Reals({local.x, local.y, local.z, q[0], q[1], q[2], q[3]}));
    w.Add(100000, Record().Long(body));
    w.Add(1600, Record().Long(0));
    w.End();
}

}  // namespace

Described Describe(const Scene& s, const RunSettings& r) {
    DescriptionWriter w;
    Described out;
    const int32_t nb = int32_t(s.bodies.size());
    // Ids are the index plus one, which leaves 0 for the ground, index -1. Coords count from 1001
    // and constraints from 2001, with 900 used for the engine settings, so the ranges stay apart
    // up to 899 bodies and 500 joints.
    for (int32_t i = 0; i < nb; ++i) WriteBody(w, i + 1, s.bodies[size_t(i)], s);
    // 13 doubles of 8 bytes per body. The coords below add 7 doubles each, and torqueIndex further
    // down depends on the same two counts.
    out.frameSize = 104 * size_t(nb);

    // Two coords per joint, world-aligned at t = 0, except a motor's second coord,
    // which turns with its body so that the drive reads the body's absolute angle.
    int32_t coordId = 1001;
    for (const JointDef& j : s.joints) {
        for (int side = 0; side < 2; ++side) {
            int index = side == 0 ? j.a : j.b;
            Vec3 local = j.at;
            double q[4] = {1, 0, 0, 0};
            if (index >= 0) {
                const BodyDef& b = s.bodies[size_t(index)];
                // The world offset from the centre to the joint, turned back into the body's axes.
                // For the ground the world point is used as it is.
                local = Unturn(b.angle, Sub(j.at, b.pos));
                // Turning the frame by -b.angle cancels the body's own angle, so both sides of a
                // joint are aligned at the start and its relative angle begins at 0. The motor's
                // second side keeps the identity, so the four-bar crank reads pi/2 at the start,
                // just what its drive formula gives.
                if (!(j.kind == JointKind::Motor && side == 1)) QuatZ(-b.angle, q);
            }
            WriteCoord(w, coordId++, index + 1, local, q);
            out.frameSize += 56;
        }
    }
    const size_t coordCount = 2 * s.joints.size();

    w.Begin(900, {"KEng"});
    w.Add(42, Record()
                  .Long(r.integrator)
                  .Long(r.variable)
                  .Long(r.stepsPerFrame)
                  .Real(s.h)
                  .Real(0.01)
                  .Real(r.tolerance)
                  .Real(0.001)
                  .Real(0.0)
                  .Long(1)
                  .Long(1)
                  .Long(0)
                  .Long(1)
                  .Long(0)
                  .Long(2147483647)
                  .Long(2147483647)
                  .Long(2147483647));
    // The two kinds of gravity exclude each other: with mutual attraction the scene's uniform
    // gravity vector is not written.
    if (s.mutualG > 0.0)
        w.Add(44, Record().Long(2).Number(0.0).Number(0.0).Number(0.0).Real(s.mutualG));
    else
        w.Add(44, Record().Long(0).Number(s.gravity.x).Number(s.gravity.y).Number(s.gravity.z));
    w.Add(1601, Record().Real(0.01));
    w.End();

    int32_t constraintId = 2001;
    // Restarts the coord count so that joint k finds the pair 1001 + 2k and 1002 + 2k written
    // above. Both loops must walk the joints in the same order and use two ids per joint.
    coordId = 1001;
    for (const JointDef& j : s.joints) {
        const int32_t id = constraintId++;
        w.Begin(id, {"Cnst"});
        w.Add(1311, Record().Long(3).Long(0));
        w.Add(100002, Record().Long(2).Long(coordId).Long(coordId + 1));
        coordId += 2;
        // Locks on every freedom but the joint's own; a motor drives its angle about z; a
        // spring-damper is a load term on the free freedom.
        int freeIndex = -1;
        if (j.kind == JointKind::Revolute) freeIndex = 3 + j.axis;
        if (j.kind == JointKind::Slider) freeIndex = j.axis;
        if (j.kind == JointKind::Motor) freeIndex = 5;
        const bool spring = freeIndex >= 0 && (j.stiffness != 0.0 || j.damping != 0.0);
        Record terms;
        // Must equal the number of terms appended below: 6 for a weld, 5 for a plain hinge or
        // slider, and one more for a drive or a spring.
        terms.Long((freeIndex < 0 ? 6 : 5) + (j.kind == JointKind::Motor ? 1 : 0) + (spring ? 1 : 0));
        for (int i = 0; i < 6; ++i)
            if (i != freeIndex) terms.Long(1).Long(i).Long(0).Number(0.0);
        if (j.kind == JointKind::Motor) terms.Long(1).Long(5).Long(0).Text(j.drive);
        if (spring) {
            const char* c = j.axis == 0 ? "x" : j.axis == 1 ? "y" : "z";
            const std::string n = "constraint[" + std::to_string(id) + "].";
            const std::string value = freeIndex >= 3 ? n + "theta" + c : n + "p." + c;
            const std::string rate = freeIndex >= 3 ? n + "w." + c : n + "v." + c;
            char k[64], d[64];
            std::snprintf(k, sizeof k, "%.17g", j.stiffness);
            std::snprintf(d, sizeof d, "%.17g", j.damping);
            // The load opposes displacement and rate. For the vehicle's payload, joint 0, the text
            // reads -(20000)*(constraint[2001].p.z)-(500)*constraint[2001].v.z. The 17 digits let
            // a double survive the trip through text unchanged.
            terms.Long(0).Long(freeIndex).Long(0).Text("-(" + std::string(k) + ")*(" + value + ")-(" + d + ")*" + rate);
        }
        w.Add(100001, terms);
        // A joint with damping but no stiffness still gets its load term, yet keeps the plain
        // joint tag.
        w.Add(100004, Record().Long(1).Tag(j.kind == JointKind::Motor ? "Motr" : j.stiffness != 0.0 ? "bush" : "Jont"));
        w.Add(100010, Record().Number(1.0));
        if (j.kind == JointKind::Motor) {
            w.Add(1600, Record().Long(1).Text("constraint[" + std::to_string(id) + "].torque.z"));
            // The torque follows the body and coord values in the frame. For the four-bar that is
            // 13 * 3 + 7 * 8 = 95, or byte 760, and the 8 bytes added next bring the frame to 768.
            out.torqueIndex = int(13 * s.bodies.size() + 7 * coordCount);
            out.frameSize += 8;
        }
        w.End();
    }
    out.bytes = w.Finish();
    return out;
}

std::vector<Scene> TimedScenes() {
    std::vector<Scene> v;
    v.push_back(Chain("chain", "10-link chain", "chain.xml", 10, 0.1, 0.1, 0.01, std::vector<double>(10, kPi / 4)));
    v.push_back(FourBar());
    v.push_back(SliderCrank());
    v.push_back(Chain("double", "double pendulum", "double.xml", 2, 0.5, 1.0, 0.02, {kPi / 2, kPi / 2}));
    v.push_back(Spheres());
    v.push_back(MutualGravity(200));
    v.push_back(LongChainScene(100));
    v.push_back(Vehicle());
    return v;
}

Scene LongChain(int n) { return LongChainScene(n); }

std::vector<std::pair<std::string, std::string>> MjcfOf(const Scene& s) {
    // Bodies nested deeper than this in one file continue in a file of their own.
    constexpr int kDepthPerFile = 40;
    // Collects the continuation files while the tree is written; the main file goes in front only
    // at the end, so the first continuation is numbered 1.
    std::vector<std::pair<std::string, std::string>> files;
    auto v3 = [](Vec3 v) {
        char b[160];
        std::snprintf(b, sizeof b, "%.17g %.17g %.17g", v.x, v.y, v.z);
        return std::string(b);
    };
    // For each body, the joint that hangs it from its parent, or -1 if it is free. There is room
    // for one joint per body, so the scene has to be a tree: in a closed loop such as the
    // four-bar, the rocker is the b of two joints.
    std::vector<int> jointOf(s.bodies.size(), -1);
    for (size_t k = 0; k < s.joints.size(); ++k) jointOf[size_t(s.joints[k].b)] = int(k);
    const std::string stem = s.mjcf.substr(0, s.mjcf.rfind('.'));
    // Writes body i and, by calling itself, the subtree below it. Scene poses are in world terms
    // while MJCF wants them relative to the parent, so the parent's position and angle are passed
    // down. It is a std::function because a lambda cannot name itself.
    std::function<void(std::ostringstream&, int, Vec3, double, int)> emit = [&](std::ostringstream& x, int i,
                                                                                Vec3 parentPos, double parentAngle,
                                                                                int depth) {
        const BodyDef& b = s.bodies[size_t(i)];
        const std::string pad(size_t(2 * depth), ' ');
        x << pad << "<body name=\"" << b.mjName << "\" pos=\"" << v3(Unturn(parentAngle, Sub(b.pos, parentPos)))
          << "\" euler=\"0 0 " << b.angle - parentAngle << "\">\n";
        const int jk = jointOf[size_t(i)];
        // This happens only for bodies written directly under the world, since a child is reached
        // through its joint. MuJoCo accepts a free joint nowhere else.
        if (jk < 0) {
            x << pad << "  <freejoint/>\n";
        } else {
            const JointDef& j = s.joints[size_t(jk)];
            // A weld writes no joint at all: in MuJoCo a body without one is fixed to its parent.
            if (j.kind != JointKind::Weld) {
                Vec3 axis = j.kind == JointKind::Motor ? Vec3{0, 0, 1}
                            : j.axis == 0             ? Vec3{1, 0, 0}
                            : j.axis == 1             ? Vec3{0, 1, 0}
                                                      : Vec3{0, 0, 1};
                // Point and axis are given in the child's own axes. For a chain link of 0.1 m the
                // point comes out as (-0.05, 0, 0), its upper end, at any starting angle.
                x << pad << "  <joint name=\"j" << jk << "\" type=\"" << (j.kind == JointKind::Slider ? "slide" : "hinge")
                  << "\" pos=\"" << v3(Unturn(b.angle, Sub(j.at, b.pos))) << "\" axis=\"" << v3(Unturn(b.angle, axis))
                  << "\"";
                if (j.stiffness != 0.0) x << " stiffness=\"" << j.stiffness << "\"";
                if (j.damping != 0.0) x << " damping=\"" << j.damping << "\"";
                x << "/>\n";
            }
        }
        x << pad << "  <inertial pos=\"0 0 0\" mass=\"" << b.mass << "\" diaginertia=\"" << v3(b.inertia) << "\"/>\n";
        // Spheres in a contact scene switch collision on, overriding the default below. Other
        // bodies get a massless marker sphere that does not collide, and their mass comes from the
        // inertial element.
        if (b.shape == Shape::Sphere && s.contacts)
            x << pad << "  <geom type=\"sphere\" size=\"" << b.radius << "\" contype=\"1\" conaffinity=\"1\"/>\n";
        else
            x << pad << "  <geom type=\"sphere\" size=\"" << b.charDim / 2 << "\" mass=\"0\"/>\n";
        for (size_t k = 0; k < s.joints.size(); ++k) {
            if (s.joints[k].a != i) continue;
            // The main file starts at depth 2 and holds 39 nested bodies, and each further file
            // starts at 1 and holds 40. A 100-link chain thus splits into 39, 40 and 21 links over
            // three files.
            if (depth < kDepthPerFile) {
                emit(x, s.joints[k].b, b.pos, b.angle, depth + 1);
                continue;
            }
            const std::string part = stem + "_" + std::to_string(files.size() + 1) + ".xml";
            x << pad << "  <include file=\"" << part << "\"/>\n";
            // The slot is taken before the recursion so that deeper files get later numbers. It is
            // found again by index, because adding files may move the vector's contents and leave
            // a reference dangling.
            files.emplace_back(part, std::string());
            const size_t at = files.size() - 1;
            std::ostringstream sub;
            sub.precision(17);
            // An included file needs a root element of its own to be valid XML; MuJoCo drops it
            // when it merges the content.
            sub << "<mujoco>\n";
            emit(sub, s.joints[k].b, b.pos, b.angle, 1);
            sub << "</mujoco>\n";
            files[at].second = sub.str();
        }
        x << pad << "</body>\n";
    };
    std::ostringstream x;
    x.precision(17);
    // MuJoCo reads angles as degrees unless told otherwise, and the euler values written above are
    // radians.
    x << "<mujoco model=\"" << s.key << "\">\n  <compiler angle=\"radian\"/>\n";
    x << "  <option timestep=\"" << s.h << "\" gravity=\"" << v3(s.gravity) << "\" integrator=\"Euler\"/>\n";
    x << "  <default>\n    <geom contype=\"0\" conaffinity=\"0\" friction=\"" << s.friction << " 0.005 0.0001\"/>\n  </default>\n";
    x << "  <worldbody>\n";
    // Anchored bodies become fixed boxes of the world rather than bodies. MuJoCo's box size is in
    // half extents, so b.half goes in unchanged.
    for (const BodyDef& b : s.bodies)
        if (b.anchored)
            x << "    <geom name=\"" << b.mjName << "\" type=\"box\" pos=\"" << v3(b.pos) << "\" size=\"" << v3(b.half)
              << "\" contype=\"1\" conaffinity=\"1\"/>\n";
    for (size_t i = 0; i < s.bodies.size(); ++i) {
        if (s.bodies[i].anchored) continue;
        const int jk = jointOf[i];
        // Only roots start here: bodies with no joint, or with one to the ground. The rest are
        // written by emit under their parents, and starting them here too would duplicate them.
        if (jk < 0 || s.joints[size_t(jk)].a < 0) emit(x, int(i), Vec3{}, 0.0, 2);
    }
    x << "  </worldbody>\n</mujoco>\n";
    files.insert(files.begin(), {s.mjcf, x.str()});
    return files;
}

std::vector<Scene> PeriodScenes() {
    // Lengths, masses and widths repeat those of the same two scenes in TimedScenes, since both
    // name the same MJCF files; only the starting angles differ.
    return {SmallSwing("chain", "10-link chain", "chain.xml", 10, 0.1, 0.1, 0.01),
            SmallSwing("double", "double pendulum", "double.xml", 2, 0.5, 1.0, 0.02)};
}

}  // namespace bench
