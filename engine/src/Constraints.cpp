#include "Constraints.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace pdeng {

// ---------------------------------------------------------------------------
// The rows' shared parts: loads per unit multiplier, targets and signs
// ---------------------------------------------------------------------------

namespace {

constexpr double kPi = 3.14159265358979323846;

bool IsZero(const Vec3& a) { return a.x == 0.0 && a.y == 0.0 && a.z == 0.0; }

// Point acceleration terms that do not depend on the unknown accelerations.
Vec3 Centripetal(const CoordState& c) { return Cross(c.w, Cross(c.w, c.rho)); }

// Load f at o_k on coord k's body and the opposite at the same point on coord 1's body
// (bodyPoint1: o_k seen from coord 1's body's centre of mass).
void SetForcePair(ConstraintRow& r, const CoordState& c1, const CoordState& ck, const Vec3& f,
                  const Vec3& bodyPoint1) {
    r.e[0].body = ck.body;
    r.e[0].jv = f;
    r.e[0].jw = Cross(ck.rho, f);
    r.e[1].body = c1.body;
    r.e[1].jv = -f;
    r.e[1].jw = Cross(f, bodyPoint1);
}

// Torque tau on coord k's body and the opposite on coord 1's body.
void SetTorquePair(ConstraintRow& r, const CoordState& c1, const CoordState& ck, const Vec3& tau) {
    r.e[0].body = ck.body;
    r.e[0].jw = tau;
    r.e[1].body = c1.body;
    r.e[1].jw = -tau;
}

void Flip(ConstraintRow& r, double s) {
    if (s > 0) return;
    for (auto& b : r.e) { b.jv = -b.jv; b.jw = -b.jw; }
    for (auto& b : r.extra) { b.jv = -b.jv; b.jw = -b.jw; }
    r.err = -r.err;
    r.velTarget = -r.velTarget;
    r.accTarget = -r.accTarget;
    r.bias = -r.bias;
    r.f2 = -r.f2;
    r.tau2 = -r.tau2;
    r.tensionPerUnit = -r.tensionPerUnit;
}

// Fills targets from the measure g, its velocity-product term and the term's value,
// then folds the sign of an upper limit in.
void Finish(ConstraintRow& r, int group, int kind, double g, double bias, const DriveValue& dv) {
    r.level = group;
    r.unilateral = kind == 1 || kind == 2;
    r.bias = bias;
    switch (group) {
        case 1:
            r.err = g - dv.v;
            r.velTarget = dv.dv;
            r.accTarget = dv.ddv - bias;
            break;
        case 2:
            r.velTarget = dv.v;
            r.accTarget = dv.dv - bias;
            break;
        default:
            r.accTarget = dv.v - bias;
            break;
    }
    Flip(r, kind == 2 ? -1.0 : 1.0);
}

// Angular velocity (in the parent frame) of T = Rx(a) Ry(b) Rz(c) and its rate.
void EulerRates(const DriveValue a[3], Vec3& w, Vec3& wdot) {
    Mat3 rx = RotX(a[0].v), rxy = RotX(a[0].v) * RotY(a[1].v);
    Vec3 ex{1, 0, 0}, ey = rx * Vec3{0, 1, 0}, ez = rxy * Vec3{0, 0, 1};
    Vec3 w12 = a[0].dv * ex + a[1].dv * ey;
    w = w12 + a[2].dv * ez;
    wdot = a[0].ddv * ex + a[1].ddv * ey + a[1].dv * Cross(a[0].dv * ex, ey) + a[2].ddv * ez +
           a[2].dv * Cross(w12, ez);
}

}  // namespace

// ---------------------------------------------------------------------------
// Rotation vectors
// ---------------------------------------------------------------------------

Mat3 RotationFromVector(const Vec3& phi) {
    double th = Norm(phi);
    if (th < 1e-300) return Mat3{};
    Vec3 k = phi * (1.0 / th);
    double c = std::cos(th), s = std::sin(th), t = 1.0 - c;
    Mat3 r;
    r.m[0][0] = c + k.x * k.x * t;       r.m[0][1] = k.x * k.y * t - k.z * s; r.m[0][2] = k.x * k.z * t + k.y * s;
    r.m[1][0] = k.y * k.x * t + k.z * s; r.m[1][1] = c + k.y * k.y * t;       r.m[1][2] = k.y * k.z * t - k.x * s;
    r.m[2][0] = k.z * k.x * t - k.y * s; r.m[2][1] = k.z * k.y * t + k.x * s; r.m[2][2] = c + k.z * k.z * t;
    return r;
}

Vec3 VectorFromRotation(const Mat3& R) {
    Quat q = QuatFromMat(R);   // w >= 0
    Vec3 v{q.x, q.y, q.z};
    double s = Norm(v);
    if (s < 1e-300) return {};
    double angle = 2.0 * std::atan2(s, q.w);
    return v * (angle / s);
}

// ---------------------------------------------------------------------------
// Set-up: coord mounts and rotation plans
// ---------------------------------------------------------------------------

ConstraintSet::ConstraintSet(std::vector<CoordMount> mounts, std::vector<ConstraintDef> defs)
    : mounts_(std::move(mounts)), defs_(std::move(defs)) {
    const Mat3 identity;
    plainMount_.resize(mounts_.size());
    for (size_t i = 0; i < mounts_.size(); ++i)
        plainMount_[i] = std::memcmp(&mounts_[i].rot, &identity, sizeof(Mat3)) == 0;
    for (size_t c = 0; c < defs_.size(); ++c) {
        const ConstraintDef& d = defs_[c];
        if (d.coords.size() < 2 || (d.cls != 2 && d.cls != 3)) continue;
        const bool single = d.cls == 3 && d.coords.size() == 2;
        bool any = false;
        for (size_t t = 0; t < d.terms.size(); ++t) {
            const ConstraintTermDef& tm = d.terms[t];
            if (tm.group != 0 || tm.kind != 0) continue;
            if (!single) {
                any = true;
                break;
            }
            if (tm.index < 0 || tm.index > 5) continue;
            LoadTerm lt;
            lt.def = int(c);
            lt.term = int(t);
            lt.axis = tm.index % 3;
            lt.force = tm.index <= 2;
            lt.mount0 = d.coords[0];
            lt.mount1 = d.coords[1];
            lt.body0 = mounts_[size_t(lt.mount0)].body;
            lt.body1 = mounts_[size_t(lt.mount1)].body;
            loadTerms_.push_back(lt);
        }
        if (any) loadTerms_.push_back(LoadTerm{int(c)});
    }
    FindRowTerms();
    plans_.resize(defs_.size());
    for (size_t c = 0; c < defs_.size(); ++c) {
        RotationPlan& p = plans_[c];
        if (defs_[c].cls != 3) continue;
        const auto& terms = defs_[c].terms;
        for (size_t t = 0; t < terms.size(); ++t) {
            const auto& tm = terms[t];
            if (tm.group == 1 && tm.kind == 0 && tm.index >= 3 && tm.index <= 5 && p.heldTerm[tm.index - 3] < 0)
                p.heldTerm[tm.index - 3] = int(t);
        }
        int held = 0, constant = 0, notConstant = -1;
        for (int i = 0; i < 3; ++i) {
            if (p.heldTerm[i] < 0) continue;
            ++held;
            if (terms[p.heldTerm[i]].constantValue) ++constant; else notConstant = i;
        }
        if (held == 3) {
            if (constant == 2) {
                p.mode = RotationMode::FreeAxis;
                p.freeAxis = notConstant;
            } else {
                p.mode = RotationMode::Full;
            }
        } else if (held == 2) {
            p.mode = RotationMode::FreeAxis;
            for (int i = 0; i < 3; ++i)
                if (p.heldTerm[i] < 0) p.freeAxis = i;
        } else if (held == 1) {
            p.mode = RotationMode::Universal;
        }
    }
}

// ---------------------------------------------------------------------------
// Coords at an instant
// ---------------------------------------------------------------------------

CoordState ConstraintSet::Coord(int mountIndex, const std::vector<BodyMotion>& bodies) const {
    CoordState s;
    CoordInto(mountIndex, bodies, s);
    return s;
}

// Sets every member one by one: the rows are built from scratch states reused from call to call,
// and clearing or copying a whole state costs more than these few stores.
void ConstraintSet::CoordInto(int mountIndex, const std::vector<BodyMotion>& bodies, CoordState& s) const {
    const CoordMount& m = mounts_[size_t(mountIndex)];
    s.body = m.body;
    if (m.body < 0) {
        s.o = m.offset;
        s.C = m.rot;
        s.rho = Vec3{};
        s.v = Vec3{};
        s.w = Vec3{};
        return;
    }
    const BodyMotion& b = bodies[size_t(m.body)];
    s.rho = b.R * m.offset;
    s.o = b.x + s.rho;
    if (plainMount_[size_t(mountIndex)]) s.C = b.R;
    else s.C = b.R * m.rot;
    s.w = b.w;
    s.v = b.v + Cross(b.w, s.rho);
}

// ---------------------------------------------------------------------------
// Free axes: their frames and unwrapped angles
// ---------------------------------------------------------------------------

namespace {

// The frames A = C1 P and B = Ck Q^T of a free-axis joint: A^T B is a pure rotation about the free axis.
// The usual hinge holds its other angles at 0: A and B are the coords' own axes.
bool PlainHinge(const RotationPlan& p, const std::vector<DriveValue>& values) {
    for (int i = 0; i < 3; ++i)
        if (p.heldTerm[i] >= 0 && i != p.freeAxis && values[p.heldTerm[i]].v != 0.0) return false;
    return true;
}

void FreeAxisFrames(const RotationPlan& p, const std::vector<DriveValue>& values, const CoordState& c1,
                    const CoordState& ck, Mat3& A, Mat3& B) {
    if (PlainHinge(p, values)) {
        A = c1.C;
        B = ck.C;
        return;
    }
    double a[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i)
        if (p.heldTerm[i] >= 0 && i != p.freeAxis) a[i] = values[p.heldTerm[i]].v;
    Mat3 P, Q;
    if (p.freeAxis == 0) Q = RotY(a[1]) * RotZ(a[2]);
    else if (p.freeAxis == 1) { P = RotX(a[0]); Q = RotZ(a[2]); }
    else P = RotX(a[0]) * RotY(a[1]);
    A = c1.C * P;
    B = ck.C * Transpose(Q);
}

double RawAngle(int f, const Mat3& A, const Mat3& B) {
    Mat3 M = Transpose(A) * B;
    int i = (f + 1) % 3, j = (f + 2) % 3;
    return std::atan2(M.m[j][i] - M.m[i][j], M.m[i][i] + M.m[j][j]);
}

double Unwrap(double raw, const ConstraintMemory& mem) {
    if (!mem.thetaSet) return raw;
    return raw + 2.0 * kPi * std::round((mem.theta - raw) / (2.0 * kPi));
}

}  // namespace

// ---------------------------------------------------------------------------
// What tree joints hold, and which terms make rows
// ---------------------------------------------------------------------------

void ConstraintSet::SetRealised(std::vector<Realised> realised) {
    realised_ = std::move(realised);
    realised_.resize(defs_.size(), Realised::None);
    open_.assign(defs_.size(), 1);
    for (size_t c = 0; c < defs_.size(); ++c) {
        const Realised r = realised_[c];
        if (r == Realised::None) continue;
        bool open = false;
        for (const ConstraintTermDef& t : defs_[c].terms) {
            if (t.group == 0) continue;
            const bool lock = t.group == 1 && t.kind == 0;
            if (!lock) { open = true; continue; }
            if (t.index < 3) open = open || !t.constantValue;
            else if (r == Realised::Translation) open = true;
            else open = open || !t.constantValue;
        }
        open_[c] = open;
    }
    openDefs_.clear();
    for (size_t c = 0; c < defs_.size(); ++c)
        if (open_[c]) openDefs_.push_back(int(c));
    FindRowTerms();
}

void ConstraintSet::FindRowTerms() {
    rowTerms_.assign(defs_.size(), {});
    openRowTerms_.assign(defs_.size(), {});
    for (size_t c = 0; c < defs_.size(); ++c) {
        const bool locksHeld = realised(int(c)) != Realised::None;
        for (size_t t = 0; t < defs_[c].terms.size(); ++t) {
            const ConstraintTermDef& tm = defs_[c].terms[t];
            if (tm.group < 1 || tm.group > 3 || tm.kind < 0 || tm.kind > 2 || tm.index < 0 || tm.index > 5) continue;
            const bool lock = tm.group == 1 && tm.kind == 0;
            if (tm.index >= 3 && lock) continue;
            rowTerms_[c].push_back(int(t));
            if (tm.index <= 2 && locksHeld && lock && tm.constantValue) continue;
            if (!still_.empty() && still_[c][t]) continue;
            openRowTerms_[c].push_back(int(t));
        }
    }
}

void ConstraintSet::SetStill(int c, int t) {
    if (still_.empty()) {
        still_.resize(defs_.size());
        for (size_t k = 0; k < defs_.size(); ++k) still_[k].assign(defs_[k].terms.size(), 0);
    }
    still_[size_t(c)][size_t(t)] = 1;
    FindRowTerms();
}

bool ConstraintSet::RowsReadFreeAngle(int c) const {
    const RotationPlan& p = plans_[size_t(c)];
    if (p.mode != RotationMode::FreeAxis) return false;
    for (const ConstraintTermDef& t : defs_[size_t(c)].terms)
        if (t.group == 1 && t.index == 3 + p.freeAxis) return true;
    return false;
}

// ---------------------------------------------------------------------------
// Rows: one builder per joint kind, and a path's rows
// ---------------------------------------------------------------------------

void ConstraintSet::BuildRows(const std::vector<BodyMotion>& bodies, const std::vector<char>& active,
                              const std::vector<std::vector<DriveValue>>& values,
                              const std::vector<ConstraintMemory>& memory, int maxGroup,
                              std::vector<ConstraintRow>& rows, bool errorsOnly, bool open, bool products,
                              const double* treeState) const {
    std::vector<CoordState>& cs = coordScratch_;
    const bool some = open && !open_.empty();
    const size_t count = some ? openDefs_.size() : defs_.size();
    for (size_t at = 0; at < count; ++at) {
        const size_t c = some ? size_t(openDefs_[at]) : at;
        if (!active[c]) continue;
        const ConstraintDef& d = defs_[c];
        if (d.coords.size() < 2) continue;
        cs.resize(d.coords.size());   // the row builders read cs.size()
        for (size_t k = 0; k < d.coords.size(); ++k) CoordInto(d.coords[k], bodies, cs[k]);
        if (d.cls == 3) {
            const int q = treeState && !angleState_.empty() && d.coords.size() == 2 ? angleState_[c] : -1;
            BuildJointRows(int(c), cs, values[c], memory[c], maxGroup, !errorsOnly, open, products,
                           q >= 0 ? treeState + q : nullptr, rows);
        }
        else if (d.cls == 2) BuildPathRows(int(c), cs, values[c], maxGroup, rows);
    }
}

namespace {

// The rows of one joint-like constraint between coord 1 and one further coord k. A row's
// Jacobian is the load the constraint puts on the bodies per unit multiplier (a force at
// coord k's origin, or a torque), the reaction on coord 1's body; its bias is the
// velocity-product term of g'' = J a + bias, taken off the acceleration target. The
// helpers are forced inline, as the lambdas they were, so that naming them adds no calls
// to the evaluations of a small mechanism.
struct JointRowBuilder {
    int c;
    const CoordState& c1;
    const CoordState& ck;
    const std::vector<DriveValue>& values;
    const ConstraintMemory& memory;
    bool full, products;
    bool second;           // k is the constraint's second coord: its load is the one reported
    std::vector<ConstraintRow>& rows;
    Vec3 dvec, dw, lever1;
    // What the translation rows' velocity products share, made for the first row that wants it.
    Vec3 pull;
    bool pullMade = false;

    JointRowBuilder(int c_, const CoordState& c1_, const CoordState& ck_, const std::vector<DriveValue>& values_,
                    const ConstraintMemory& memory_, bool full_, bool products_, bool second_,
                    std::vector<ConstraintRow>& rows_, const Vec3& x1)
        : c(c_), c1(c1_), ck(ck_), values(values_), memory(memory_), full(full_), products(products_),
          second(second_), rows(rows_), dvec(ck.o - c1.o), dw(ck.w - c1.w), lever1(ck.o - x1) {}

    // Whether a row of this group carries its velocity-product term: an acceleration-level
    // row always does, its target has nothing else to stand on.
    [[gnu::always_inline]] bool WithProducts(int group) const { return full && (products || group == 3); }

    [[gnu::always_inline]] const Vec3& Pull() {
        if (!pullMade) {
            const Vec3 ddot = ck.v - c1.v;
            pull = 2.0 * Cross(ddot, c1.w) + Centripetal(ck) - Centripetal(c1) - Dot(c1.w, c1.w) * dvec;
            pullMade = true;
        }
        return pull;
    }

    // Without `full`, rows carry their measure only (Jacobians, loads and targets left out).
    // Rows are made in place at the end of the list.
    [[gnu::always_inline]] ConstraintRow& Base(int t) {
        ConstraintRow& r = rows.emplace_back();
        r.constraint = c;
        r.term = t;
        return r;
    }

    [[gnu::always_inline]] void Push(ConstraintRow& r, int group, int kind, double g, double bias,
                                     const DriveValue& v) const {
        if (!second) { r.f2 = {}; r.tau2 = {}; }
        Finish(r, group, kind, g, bias, v);
    }

    // A translation along coord 1's axis e: g = e . d, d from coord 1's origin to coord k's.
    [[gnu::always_inline]] void TranslationRow(int t, const ConstraintTermDef& tm, bool lock) {
        Vec3 e = c1.C.Col(tm.index);
        ConstraintRow& r = Base(t);
        r.realised = lock;
        double bias = 0.0;
        if (full) {
            SetForcePair(r, c1, ck, e, lever1);
            r.f2 = e;
            // With w1 = c1.w: 2 (w1 x e).d' + e.(centripetal terms) + (w1 x (w1 x e)).d.
            if (WithProducts(tm.group)) bias = Dot(e, Pull()) + Dot(c1.w, e) * Dot(c1.w, dvec);
        }
        Push(r, tm.group, tm.kind, Dot(e, dvec), bias, values[size_t(t)]);
    }

    // A row about a world direction n fixed in coord 1's frame (rate n . dw).
    [[gnu::always_inline]] void AxisRow(int t, const Vec3& n, int group, int kind, double g) {
        ConstraintRow& r = Base(t);
        r.angular = true;
        double bias = 0.0;
        if (full) {
            SetTorquePair(r, c1, ck, n);
            r.tau2 = n;
            if (WithProducts(group)) bias = Dot(Cross(c1.w, n), dw);
        }
        Push(r, group, kind, g, bias, values[size_t(t)]);
    }

    // A row on u . w with u fixed in coord 1's frame and w in coord k's frame.
    [[gnu::always_inline]] void DotRow(int t, const Vec3& u, const Vec3& w, const DriveValue& target) {
        ConstraintRow& r = Base(t);
        r.angular = true;
        double bias = 0.0;
        if (full) {
            Vec3 n = Cross(w, u);
            SetTorquePair(r, c1, ck, n);
            r.tau2 = n;
            if (WithProducts(1)) bias = Dot(Cross(Cross(ck.w, w), u) + Cross(w, Cross(c1.w, u)), dw);
        }
        Push(r, 1, 0, Dot(u, w), bias, target);
    }

    // An angle's limit or drive. A limit acts on the unwrapped angle of a free axis (the
    // tree's coordinate when a plain hinge has one), else on the Euler angle of coord k in
    // coord 1; drives of the angles' rates and accelerations have no measure.
    [[gnu::always_inline]] void AngleTermRow(int t, const ConstraintTermDef& tm, const RotationPlan& plan,
                                             const double* angle) {
        int i = tm.index - 3;
        if (tm.group != 1) {
            AxisRow(t, c1.C.Col(i), tm.group, tm.kind, 0.0);
            return;
        }
        if (plan.mode == RotationMode::FreeAxis && i == plan.freeAxis) {
            if (angle && PlainHinge(plan, values)) {
                AxisRow(t, c1.C.Col(i), 1, tm.kind, *angle);
                return;
            }
            Mat3 A, B;
            FreeAxisFrames(plan, values, c1, ck, A, B);
            double th = Unwrap(RawAngle(i, A, B), memory);
            AxisRow(t, A.Col(i), 1, tm.kind, th);
        } else {
            Vec3 eul = EulerFromMat(Transpose(c1.C) * ck.C);
            AxisRow(t, c1.C.Col(i), 1, tm.kind, eul[i]);
        }
    }

    // One angle held (a universal joint's cross): one relation u . w = target between an
    // axis of each coord, turned by the held angle's value.
    void UniversalRows(const RotationPlan& plan, const char* still) {
        int i = plan.heldTerm[0] >= 0 ? 0 : (plan.heldTerm[1] >= 0 ? 1 : 2);
        int t = plan.heldTerm[i];
        if (still && still[t]) return;
        const DriveValue& v = values[size_t(t)];
        if (i == 0) {
            DotRow(t, c1.C * (RotX(v.v) * Vec3{0, 1, 0}), ck.C.Col(2), {});
        } else if (i == 1) {
            double s = std::sin(v.v), co = std::cos(v.v);
            DriveValue target{s, co * v.dv, co * v.ddv - s * v.dv * v.dv};
            DotRow(t, c1.C.Col(0), ck.C.Col(2), target);
        } else {
            DotRow(t, c1.C.Col(0), ck.C * (Transpose(RotZ(v.v)) * Vec3{0, 1, 0}), {});
        }
    }

    // Two angles held: coord k turns about one axis of coord 1 only. Two dot relations keep
    // that axis where it is; a drive of the free angle holds it on its unwrapped value.
    void FreeAxisRows(const RotationPlan& plan, const char* still, bool hingeHeld, bool open,
                      const double* angle) {
        Mat3 built[2];
        const Mat3* A = &c1.C;
        const Mat3* B = &ck.C;
        const bool plainHinge = PlainHinge(plan, values);
        if (!plainHinge) {
            FreeAxisFrames(plan, values, c1, ck, built[0], built[1]);
            A = &built[0];
            B = &built[1];
        }
        int f = plan.freeAxis;
        Vec3 bf = B->Col(f);
        for (int g = 0; g < 3; ++g) {
            if (g == f || (hingeHeld && open)) continue;
            // Attribute the relation to the held term of the other locked axis.
            int other = 3 - f - g;
            int t = plan.heldTerm[other] >= 0 ? plan.heldTerm[other] : plan.heldTerm[g];
            if (still && still[t]) continue;
            DotRow(t, A->Col(g), bf, {});
            rows.back().realised = hingeHeld;
        }
        if (plan.heldTerm[f] >= 0 && !(still && still[plan.heldTerm[f]])) {
            const double th = angle && plainHinge ? *angle : Unwrap(RawAngle(f, *A, *B), memory);
            AxisRow(plan.heldTerm[f], A->Col(f), 1, 0, th);
        }
    }

    // All three angles given by drives: coord k's axes held on G = C1 Rx Ry Rz of the drives'
    // values, by the rotation vector from G to coord k along coord 1's axes, with the target
    // rates of the Euler angles' angular velocity.
    void FullRotationRows(const RotationPlan& plan, const char* still) {
        DriveValue a[3] = {values[size_t(plan.heldTerm[0])], values[size_t(plan.heldTerm[1])],
                           values[size_t(plan.heldTerm[2])]};
        // The usual case holds the two coords' axes together: no turn between them.
        bool aligned = true;
        for (const DriveValue& v : a) aligned = aligned && v.v == 0.0 && v.dv == 0.0 && v.ddv == 0.0;
        Vec3 wT, wTdot;
        Mat3 G = c1.C;
        if (!aligned) {
            EulerRates(a, wT, wTdot);
            G = c1.C * MatFromEuler({a[0].v, a[1].v, a[2].v});
        }
        // The rotation vector from G to coord k's axes, in G's axes; the rows hold its
        // components along coord 1's axes (G's own when aligned).
        const Vec3 local = VectorFromRotation(Transpose(G) * ck.C);
        Vec3 phi;
        if (!aligned) phi = G * local;
        for (int i = 0; i < 3; ++i) {
            int t = plan.heldTerm[i];
            if (still && still[t]) continue;
            Vec3 n = c1.C.Col(i);
            ConstraintRow& r = Base(t);
            r.angular = true;
            double bias = 0.0;
            if (full) {
                SetTorquePair(r, c1, ck, n);
                r.tau2 = n;
                if (WithProducts(1)) bias = Dot(Cross(c1.w, n), dw);
            }
            r.level = 1;
            r.err = aligned ? local[i] : Dot(n, phi);
            r.velTarget = wT[i];
            r.accTarget = wTdot[i] - bias;
            r.bias = bias;
            if (!second) r.tau2 = {};
        }
    }
};

}  // namespace

void ConstraintSet::BuildJointRows(int c, const std::vector<CoordState>& cs, const std::vector<DriveValue>& values,
                                   const ConstraintMemory& memory, int maxGroup, bool full, bool open,
                                   bool products, const double* angle, std::vector<ConstraintRow>& rows) const {
    const ConstraintDef& d = defs_[c];
    const RotationPlan& plan = plans_[c];
    const Realised held = realised(c);
    // The rows of the relations a tree joint holds: left out of the open rows, marked otherwise.
    const bool locksHeld = held != Realised::None;
    const bool rotationHeld = held == Realised::Locks;
    const bool hingeHeld = held == Realised::HingeDrive;
    // Rows the tree can never change are left out of the open rows.
    const char* still = open && !still_.empty() ? still_[size_t(c)].data() : nullptr;
    const CoordState& c1 = cs[0];
    const Vec3 x1 = c1.o - c1.rho;   // centre of mass of coord 1's body (the coord itself when fixed)
    for (size_t k = 1; k < cs.size(); ++k) {
        JointRowBuilder b(c, c1, cs[k], values, memory, full, products, k == 1, rows, x1);
        // The terms with rows of their own: translations, and the angles' limits and drives.
        for (const int t : open ? openRowTerms_[size_t(c)] : rowTerms_[size_t(c)]) {
            const ConstraintTermDef& tm = d.terms[size_t(t)];
            if (tm.group > maxGroup) continue;
            if (tm.index <= 2) {
                // The open rows' terms leave out the locks the tree holds and the still rows.
                const bool lock = locksHeld && tm.group == 1 && tm.kind == 0 && tm.constantValue;
                b.TranslationRow(t, tm, lock);
            } else {
                b.AngleTermRow(t, tm, plan, angle);
            }
        }

        // The held angles, by the rotation plan.
        if (maxGroup < 1) continue;
        if (rotationHeld && open) continue;
        const size_t planStart = rows.size();
        switch (plan.mode) {
            case RotationMode::None: break;
            case RotationMode::Universal: b.UniversalRows(plan, still); break;
            case RotationMode::FreeAxis: b.FreeAxisRows(plan, still, hingeHeld, open, angle); break;
            case RotationMode::Full: b.FullRotationRows(plan, still); break;
        }
        if (rotationHeld)
            for (size_t i = planStart; i < rows.size(); ++i) rows[i].realised = true;
    }
}

void ConstraintSet::BuildPathRows(int c, const std::vector<CoordState>& cs, const std::vector<DriveValue>& values,
                                  int maxGroup, std::vector<ConstraintRow>& rows) const {
    const ConstraintDef& d = defs_[c];
    const size_t n = cs.size();
    // Segment directions and the path's measure and velocity-product term.
    std::vector<Vec3> u(n - 1);
    double L = 0.0, bias = 0.0;
    for (size_t j = 0; j + 1 < n; ++j) {
        Vec3 dj = cs[j + 1].o - cs[j].o;
        double len = Norm(dj);
        L += len;
        if (len < 1e-12) continue;
        u[j] = dj * (1.0 / len);
        Vec3 dd = cs[j + 1].v - cs[j].v;
        double along = Dot(u[j], dd);
        bias += Dot(u[j], Centripetal(cs[j + 1]) - Centripetal(cs[j])) + (Dot(dd, dd) - along * along) / len;
    }
    for (size_t t = 0; t < d.terms.size(); ++t) {
        const ConstraintTermDef& tm = d.terms[t];
        if (tm.group < 1 || tm.group > 3 || tm.group > maxGroup || tm.index != 0 || tm.kind < 0 || tm.kind > 2)
            continue;
        ConstraintRow r;
        r.constraint = c;
        r.term = int(t);
        for (size_t j = 0; j < n; ++j) {
            Vec3 cj = (j > 0 ? u[j - 1] : Vec3{}) - (j + 1 < n ? u[j] : Vec3{});
            if (j == 1) r.f2 = cj;
            if (cs[j].body < 0 || IsZero(cj)) continue;
            // Merge entries on one body.
            RowBody* slot = nullptr;
            for (auto& e : r.e)
                if (e.body == cs[j].body) slot = &e;
            for (auto& e : r.extra)
                if (e.body == cs[j].body) slot = &e;
            if (!slot) {
                if (r.e[0].body < 0) slot = &r.e[0];
                else if (r.e[1].body < 0) slot = &r.e[1];
                else { r.extra.push_back({}); slot = &r.extra.back(); }
                slot->body = cs[j].body;
            }
            slot->jv += cj;
            slot->jw += Cross(cs[j].rho, cj);
        }
        r.tensionPerUnit = 1.0;
        Finish(r, tm.group, tm.kind, L, bias, values[t]);
        rows.push_back(std::move(r));
    }
}

// ---------------------------------------------------------------------------
// Loads of group-0 terms (springs, dampers, applied forces)
// ---------------------------------------------------------------------------

Vec3 ConstraintSet::CoordOrigin(int mountIndex, const std::vector<BodyMotion>& bodies) const {
    const CoordMount& m = mounts_[size_t(mountIndex)];
    if (m.body < 0) return m.offset;
    const BodyMotion& b = bodies[size_t(m.body)];
    return b.x + b.R * m.offset;
}

Vec3 ConstraintSet::CoordAxis(int mountIndex, const std::vector<BodyMotion>& bodies, int axis) const {
    const CoordMount& m = mounts_[size_t(mountIndex)];
    if (m.body < 0) return m.rot.Col(axis);
    const Mat3& R = bodies[size_t(m.body)].R;
    return plainMount_[size_t(mountIndex)] ? R.Col(axis) : R * m.rot.Col(axis);
}

// Loads go on at every evaluation, most of them a joint's spring or damper: a term
// between two coords goes through the list made once (the coords, their bodies, the
// axis), and only the second coord's origin and the first coord's one axis the term acts
// along are worked out, not the coords' whole frames and motion.
void ConstraintSet::ApplyLoads(const std::vector<BodyMotion>& bodies, const std::vector<char>& active,
                               const std::vector<std::vector<DriveValue>>& values, std::vector<BodyLoad>& bodyLoads,
                               std::vector<ConstraintLoad>& loads) const {
    auto addForce = [&](int body, const Vec3& point, const Vec3& f) {
        if (body < 0) return;
        bodyLoads[body].force += f;
        bodyLoads[body].torque += Cross(point - bodies[body].x, f);
    };
    auto addTorque = [&](int body, const Vec3& tau) {
        if (body >= 0) bodyLoads[body].torque += tau;
    };
    for (const LoadTerm& lt : loadTerms_) {
        const size_t c = size_t(lt.def);
        if (!active[c]) continue;
        if (lt.term < 0) {
            PathLoads(c, bodies, values[c], bodyLoads, loads[c]);
            continue;
        }
        const double F = values[c][size_t(lt.term)].v;
        if (F == 0.0) continue;
        const Vec3 along = F * CoordAxis(lt.mount0, bodies, lt.axis);
        if (lt.force) {
            const Vec3 o = CoordOrigin(lt.mount1, bodies);
            addForce(lt.body1, o, along);
            addForce(lt.body0, o, -along);
            loads[c].force += along;
        } else {
            addTorque(lt.body1, along);
            addTorque(lt.body0, -along);
            loads[c].torque += along;
        }
    }
}

// The loads of a constraint with more than two coords, or of a point-to-point one.
void ConstraintSet::PathLoads(size_t c, const std::vector<BodyMotion>& bodies, const std::vector<DriveValue>& vals,
                              std::vector<BodyLoad>& bodyLoads, ConstraintLoad& load) const {
    auto add = [&](int body, const Vec3& point, const Vec3& f, const Vec3& tau) {
        if (body < 0) return;
        bodyLoads[body].force += f;
        bodyLoads[body].torque += tau + Cross(point - bodies[body].x, f);
    };
    const ConstraintDef& d = defs_[c];
    const size_t n = d.coords.size();
    std::vector<Vec3>& origins = originScratch_;
    origins.resize(n);
    bool placed = false;   // the origins are worked out once, for the first term that reads them
    for (size_t t = 0; t < d.terms.size(); ++t) {
        const ConstraintTermDef& tm = d.terms[t];
        if (tm.group != 0 || tm.kind != 0) continue;
        const double F = vals[t].v;
        if (F == 0.0) continue;
        if (d.cls == 2 && tm.index != 0) continue;
        if (d.cls != 2 && (tm.index < 0 || tm.index > 5)) continue;
        if (!placed) {
            for (size_t k = 0; k < n; ++k) origins[k] = CoordOrigin(d.coords[k], bodies);
            placed = true;
        }
        if (d.cls == 2) {
            // Each coord is pulled towards its neighbours along the path.
            Vec3 before;
            for (size_t j = 0; j < n; ++j) {
                Vec3 after;
                if (j + 1 < n) {
                    Vec3 dj = origins[j + 1] - origins[j];
                    double len = Norm(dj);
                    if (len >= 1e-12) after = dj * (1.0 / len);
                }
                Vec3 cj = before - after;
                add(mounts_[size_t(d.coords[j])].body, origins[j], F * cj, {});
                if (j == 1) load.force += F * cj;
                before = after;
            }
            load.lineForce += F;
            continue;
        }
        const Vec3 axis = CoordAxis(d.coords[0], bodies, tm.index % 3);
        Vec3 f, tau;
        if (tm.index <= 2) f = F * axis;
        else tau = F * axis;
        const int b0 = mounts_[size_t(d.coords[0])].body;
        for (size_t k = 1; k < n; ++k) {
            add(mounts_[size_t(d.coords[k])].body, origins[k], f, tau);
            add(b0, origins[k], -f, -tau);
        }
        load.force += f;
        load.torque += tau;
    }
}

// ---------------------------------------------------------------------------
// After an accepted step: the free axes' angle references
// ---------------------------------------------------------------------------

double ConstraintSet::FreeAxisAngle(int c, const std::vector<BodyMotion>& bodies,
                                    const std::vector<DriveValue>& values, const ConstraintMemory& memory) const {
    const RotationPlan& p = plans_[c];
    const ConstraintDef& d = defs_[c];
    if (p.mode != RotationMode::FreeAxis || d.coords.size() < 2) return 0.0;
    CoordState c1 = Coord(d.coords[0], bodies), c2 = Coord(d.coords[1], bodies);
    Mat3 A, B;
    FreeAxisFrames(p, values, c1, c2, A, B);
    return Unwrap(RawAngle(p.freeAxis, A, B), memory);
}

void ConstraintSet::UpdateMemory(const std::vector<BodyMotion>& bodies,
                                 const std::vector<std::vector<DriveValue>>& values,
                                 std::vector<ConstraintMemory>& memory, bool reset, const std::vector<int>* only,
                                 const double* treeState) const {
    memory.resize(defs_.size());
    const size_t count = only ? only->size() : defs_.size();
    for (size_t at = 0; at < count; ++at) {
        const size_t c = only ? size_t((*only)[at]) : at;
        if (plans_[c].mode != RotationMode::FreeAxis) continue;
        if (reset) memory[c].thetaSet = false;
        const int q = treeState && !angleState_.empty() ? angleState_[c] : -1;
        memory[c].theta = q >= 0 && PlainHinge(plans_[c], values[c]) ? treeState[q]
                                                                      : FreeAxisAngle(int(c), bodies, values[c], memory[c]);
        memory[c].thetaSet = true;
    }
}

void ConstraintSet::SetAngleCoordinate(int c, int q) {
    angleState_.resize(defs_.size(), -1);
    angleState_[size_t(c)] = q;
}

// ---------------------------------------------------------------------------
// Relative motion: the members formulas read
// ---------------------------------------------------------------------------

ConstraintKinematics MeasureConstraint(const ConstraintSet& set, int c, const std::vector<BodyMotion>& bodies,
                                       const std::vector<BodyAccel>& accels, const std::vector<DriveValue>& values,
                                       const ConstraintMemory& memory, unsigned parts) {
    ConstraintKinematics k;
    const ConstraintDef& d = set.defs()[c];
    if (d.coords.size() < 2) return k;
    // Measured for many joints at every evaluation: the two coords the rest reads are
    // filled in place, a longer path walks its coords two at a time, and only the members
    // some formula reads are worked out.
    CoordState c1, c2;
    set.CoordInto(d.coords[0], bodies, c1);
    set.CoordInto(d.coords[1], bodies, c2);
    if (parts & kKinLength) {
        // Path length and its rate.
        auto segment = [&k](const CoordState& a, const CoordState& b) {
            Vec3 dj = b.o - a.o;
            double len = Norm(dj);
            k.length += len;
            if (len >= 1e-12) k.lengthRate += Dot(dj, b.v - a.v) / len;
        };
        segment(c1, c2);
        if (d.coords.size() > 2) {
            CoordState s[2] = {CoordState{}, c2};   // coord j goes to s[j % 2]
            for (size_t j = 2; j < d.coords.size(); ++j) {
                set.CoordInto(d.coords[j], bodies, s[j % 2]);
                segment(s[(j + 1) % 2], s[j % 2]);
            }
        }
    }
    Vec3 dvec = c2.o - c1.o, ddot = c2.v - c1.v;
    if (parts & kKinP) k.p = TransposeTimes(c1.C, dvec);
    if (parts & kKinV) k.v = TransposeTimes(c1.C, ddot - Cross(c1.w, dvec));
    Vec3 dw = c2.w - c1.w;
    if (parts & kKinW) k.w = TransposeTimes(c1.C, dw);
    if (parts & (kKinA | kKinAlf)) {
        auto accelOf = [&](const CoordState& s, Vec3& a, Vec3& alf) {
            if (s.body < 0 || size_t(s.body) >= accels.size()) { a = {}; alf = {}; return; }
            alf = accels[s.body].alf;
            a = accels[s.body].a + Cross(alf, s.rho) + Centripetal(s);
        };
        Vec3 a1, al1, a2, al2;
        accelOf(c1, a1, al1);
        accelOf(c2, a2, al2);
        Vec3 dacc = a2 - a1;
        k.a = TransposeTimes(c1.C, dacc - Cross(al1, dvec) - 2.0 * Cross(c1.w, ddot) + Cross(c1.w, Cross(c1.w, dvec)));
        k.alf = TransposeTimes(c1.C, al2 - al1 - Cross(c1.w, dw));
    }
    if (!(parts & kKinR)) return k;
    const RotationPlan& plan = set.plan(c);
    if (plan.mode == RotationMode::FreeAxis) {
        int f = plan.freeAxis;
        double th = set.FreeAxisAngle(c, bodies, values, memory);
        // The free axis's own angle is all a joint's spring or damper reads.
        if ((parts & kKinR) == (kKinThetaX << f)) {
            k.r[f] = th;
            return k;
        }
        Mat3 Rrel = Transpose(c1.C) * c2.C;
        // Residual of the held angles: the rotation left after removing the ideal joint rotation.
        double a[3] = {0, 0, 0};
        for (int i = 0; i < 3; ++i)
            if (i != f && plan.heldTerm[i] >= 0) a[i] = values[plan.heldTerm[i]].v;
        a[f] = th;
        Mat3 ideal = MatFromEuler({a[0], a[1], a[2]});
        Vec3 res = VectorFromRotation(Rrel * Transpose(ideal));
        for (int i = 0; i < 3; ++i) k.r[i] = i == f ? th : a[i] + res[i];
    } else {
        k.r = EulerFromMat(Transpose(c1.C) * c2.C);
    }
    return k;
}

}  // namespace pdeng
