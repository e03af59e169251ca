// The rows that do not fit the tree, solved on the reduced system once the tree is
// factored: Respond applies M^-1 to joint-space loads through the articulated passes,
// RowJacobian writes a row's J S on the tree's freedoms, Prepare forms J M^-1 J^T of the
// rows (a dense mass matrix on small trees) and factors it, and the solves find the
// multipliers, their accelerations and velocity changes.
#include "Articulated.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <Eigen/Cholesky>

#include "ArticulatedDetail.h"

namespace pdeng {

// ---------------------------------------------------------------------------
// M^-1 of loads and of rows
// ---------------------------------------------------------------------------

void Articulation::Respond(const std::vector<double>& tau, std::vector<double>& qdd) {
    respIn_.resize(tree_.dofs, 1);
    for (int c = 0; c < tree_.dofs; ++c) respIn_(c, 0) = tau[size_t(c)];
    RespondMany(respIn_, respOut_);
    qdd.resize(size_t(tree_.dofs));
    for (int c = 0; c < tree_.dofs; ++c) qdd[size_t(c)] = respOut_(c, 0);
}

void Articulation::DenseMass() {
    if (denseReady_) return;
    denseReady_ = true;
    // Small trees: the mass matrix by composite inertias, M(a, k) = S_a^T I_k S_k for a
    // joint a on the way from k to the root.
    for (DenseTree& d : dense_) {
        std::fill(d.L.begin(), d.L.end(), 0.0);
        for (size_t k = d.first; k < d.end; ++k) {
            const TreeJoint& j = tree_.joints[k];
            composite_[k] = BodyInertia(mass_[size_t(j.body)], bodies_[size_t(j.body)].x - point_[k], joints_[k].Ic);
        }
        for (size_t k = d.end; k-- > d.first;) {
            const TreeJoint& j = tree_.joints[k];
            const Joint& r = joints_[k];
            for (int c = 0; c < j.nv; ++c) {
                double F[6];
                ToArray(composite_[k] * TwistFromArray(r.S[c]), F);
                for (size_t a = k;;) {
                    const TreeJoint& ja = tree_.joints[a];
                    for (int e = 0; e < ja.nv; ++e) {
                        double v = 0.0;
                        for (int i = 0; i < 6; ++i) v += joints_[a].S[e][i] * F[i];
                        // Lower part only (a comes no later than k).
                        d.L[size_t((j.dof - d.dof + c) * d.dofs + (ja.dof - d.dof + e))] = v;
                    }
                    if (ja.parent < 0) break;
                    a = size_t(tree_.jointOf[size_t(ja.parent)]);
                }
            }
            if (j.parent >= 0) {
                SpatialMatrix& P = composite_[size_t(tree_.jointOf[size_t(j.parent)])];
                for (int e = 0; e < 6; ++e)
                    for (int f = 0; f < 6; ++f) P.m[e][f] += composite_[k].m[e][f];
            }
        }
        // In place: L L^T = M (rows and columns in joint order, so a parent's come first).
        const int n = d.dofs;
        double* L = d.L.data();
        for (int i = 0; i < n; ++i) {
            for (int k = 0; k <= i; ++k) {
                double v = L[i * n + k];
                for (int e = 0; e < k; ++e) v -= L[i * n + e] * L[k * n + e];
                if (k < i) {
                    L[i * n + k] = L[k * n + k] > 0.0 ? v / L[k * n + k] : 0.0;
                } else {
                    L[i * n + i] = v > 0.0 ? std::sqrt(v) : 0.0;
                }
            }
        }
    }
}

void Articulation::RespondRowColumn(const double* tau, double* y) {
    const size_t nj = links_.size();
    const Link* links = links_.data();
    const Joint* joints = joints_.data();
    const uint8_t* dense = denseNow_.data();
    char* loadedFlags = respLoaded_.data();
    double* P = respP_.data();
    double* uAll = y;   // each joint's u, until the outward pass puts its acceleration there
    // A joint's bias force is written by the first child that passes one in and added to by
    // the others (respLoaded_ says which); a joint no child reached has none. Each flag is
    // cleared as its joint is passed, ready for the next column.
    const double none[6] = {0, 0, 0, 0, 0, 0};
    auto pass = [&](size_t parentJoint, const double* out) {
        double* pp = P + 6 * parentJoint;
        if (loadedFlags[parentJoint]) {
            for (int e = 0; e < 6; ++e) pp[e] += out[e];
        } else {
            for (int e = 0; e < 6; ++e) pp[e] = out[e];
            loadedFlags[parentJoint] = 1;
        }
    };
    for (size_t k = nj; k-- > 0;) {
        const Link& j = links[k];
        if (dense[k] || j.loose) continue;
        const Joint& r = joints[k];
        double* u = uAll + j.dof;
        const bool reached = loadedFlags[k] != 0;
        loadedFlags[k] = 0;
        bool loaded = reached;
        for (int d = 0; d < j.nv && !loaded; ++d) loaded = tau[j.dof + d] != 0.0;
        if (!loaded) {
            // A hinge or slider clears its one entry in place: a loop over nv would be a call
            // to memset for each joint a column leaves out.
            if (j.nv == 1) u[0] = 0.0;
            else
                for (int d = 0; d < j.nv; ++d) u[d] = 0.0;
            continue;
        }
        const double* pA = reached ? P + 6 * k : none;
        if (j.nv == 1) {
            const double p0 = pA[0], p1 = pA[1], p2 = pA[2], p3 = pA[3], p4 = pA[4], p5 = pA[5];
            const double* S = r.S[0];
            const double u0 = tau[j.dof] - (S[0] * p0 + S[1] * p1 + S[2] * p2 + S[3] * p3 + S[4] * p4 + S[5] * p5);
            u[0] = u0;
            if (j.up < 0) continue;
            const double coef = r.Dinv[0][0] * u0;
            const double* U = r.U[0];
            const double out[6] = {p0 + U[0] * coef, p1 + U[1] * coef, p2 + U[2] * coef,
                                   p3 + U[3] * coef, p4 + U[4] * coef, p5 + U[5] * coef};
            pass(size_t(j.up), out);
            continue;
        }
        for (int d = 0; d < j.nv; ++d) {
            const double* S = r.S[d];
            double v = tau[j.dof + d];
            for (int e = 0; e < 6; ++e) v -= S[e] * pA[e];
            u[d] = v;
        }
        if (j.up < 0) continue;
        double coef[6];
        for (int d = 0; d < j.nv; ++d) {
            double v = 0.0;
            for (int a = 0; a < j.nv; ++a) v += r.Dinv[d][a] * u[a];
            coef[d] = v;
        }
        double out[6];
        for (int e = 0; e < 6; ++e) {
            double v = pA[e];
            for (int d = 0; d < j.nv; ++d) v += r.U[d][e] * coef[d];
            out[e] = v;
        }
        pass(size_t(j.up), out);
    }
}

// The outward pass of M^-1: each joint's acceleration from its parent's and its own bias
// force (u, which the inward pass left in Y), written to Y. Joint by joint, every column:
// a joint's columns, D^-1 and link are taken once for all of them.
void Articulation::RespondOutwardColumns(double* Y, int m) {
    // Columns in blocks: the joints' accelerations of one block (6 values per joint and
    // column) stay a few kilobytes, where all columns at once would push the rest of the
    // step's data out of the first-level cache.
    constexpr int kBlock = 8;
    const size_t nj = links_.size();
    const size_t n = size_t(tree_.dofs);
    const size_t stride = 6 * size_t(kBlock);
    if (respA_.size() < nj * stride) respA_.resize(nj * stride);
    const Link* links = links_.data();
    const Joint* joints = joints_.data();
    const uint8_t* dense = denseNow_.data();
    double* A = respA_.data();
    const double none[6] = {0, 0, 0, 0, 0, 0};
    for (int first = 0; first < m; first += kBlock) {
        const int cols = std::min(kBlock, m - first);
        double* const Yb = Y + size_t(first) * n;
        for (size_t k = 0; k < nj; ++k) {
            const Link& j = links[k];
            if (dense[k] || j.loose) continue;
            const Joint& r = joints[k];
            const double* AP = j.up >= 0 ? A + stride * size_t(j.up) : nullptr;
            double* Ak = A + stride * k;
            double* yk = Yb + j.dof;
            if (j.nv == 1) {
                const double* U = r.U[0];
                const double* S = r.S[0];
                const double dinv = r.Dinv[0][0];
                const double U0 = U[0], U1 = U[1], U2 = U[2], U3 = U[3], U4 = U[4], U5 = U[5];
                const double S0 = S[0], S1 = S[1], S2 = S[2], S3 = S[3], S4 = S[4], S5 = S[5];
                for (int c = 0; c < cols; ++c, yk += n, Ak += 6) {
                    const double* ap = AP ? AP + 6 * c : none;
                    const double a0 = ap[0], a1 = ap[1], a2 = ap[2], a3 = ap[3], a4 = ap[4], a5 = ap[5];
                    const double q = dinv * (yk[0] - (U0 * a0 + U1 * a1 + U2 * a2 + U3 * a3 + U4 * a4 + U5 * a5));
                    yk[0] = q;
                    if (j.leaf) continue;   // no child reads its acceleration
                    Ak[0] = a0 + S0 * q;
                    Ak[1] = a1 + S1 * q;
                    Ak[2] = a2 + S2 * q;
                    Ak[3] = a3 + S3 * q;
                    Ak[4] = a4 + S4 * q;
                    Ak[5] = a5 + S5 * q;
                }
                continue;
            }
            for (int c = 0; c < cols; ++c, yk += n, Ak += 6) {
                const double* ap = AP ? AP + 6 * c : none;
                double av[6];
                for (int e = 0; e < 6; ++e) av[e] = ap[e];
                double rhs[6];
                for (int d = 0; d < j.nv; ++d) {
                    double v = yk[d];
                    for (int e = 0; e < 6; ++e) v -= r.U[d][e] * av[e];
                    rhs[d] = v;
                }
                for (int d = 0; d < j.nv; ++d) {
                    double v = 0.0;
                    for (int e = 0; e < j.nv; ++e) v += r.Dinv[d][e] * rhs[e];
                    yk[d] = v;
                    for (int e = 0; e < 6; ++e) av[e] += r.S[d][e] * v;
                }
                if (!j.leaf)
                    for (int e = 0; e < 6; ++e) Ak[e] = av[e];
            }
        }
    }
}

// Bodies on their own: their mass and inertia, for every column.
void Articulation::RespondLoose(const Eigen::MatrixXd& T, Eigen::MatrixXd& Y) const {
    const int m = int(T.cols());
    for (size_t k : looseJoints_) {
        const TreeJoint& j = tree_.joints[k];
        const double im = 1.0 / mass_[size_t(j.body)];
        const Mat3& Ii = invInertiaBody_[size_t(j.body)];
        for (int c = 0; c < m; ++c) {
            for (int i = 0; i < 3; ++i) Y(j.dof + i, c) = T(j.dof + i, c) * im;
            Vec3 t{T(j.dof + 3, c), T(j.dof + 4, c), T(j.dof + 5, c)};
            Vec3 al = Ii * t;
            for (int i = 0; i < 3; ++i) Y(j.dof + 3 + i, c) = al[i];
        }
    }
}

void Articulation::RespondRows(const Eigen::MatrixXd& T, Eigen::MatrixXd& Y) {
    const size_t nj = tree_.joints.size();
    const int m = int(T.cols());
    Y.resize(tree_.dofs, m);
    denseNow_.assign(nj, 0);
    RespondLoose(T, Y);
    respP_.resize(nj * 6);
    respLoaded_.resize(nj);
    // Bias forces inwards column by column (each loads a few joints), then the accelerations
    // outwards for all columns at once.
    for (int c = 0; c < m; ++c) RespondRowColumn(T.col(c).data(), Y.col(c).data());
    RespondOutwardColumns(Y.data(), m);
}

void Articulation::RespondMany(const Eigen::MatrixXd& T, Eigen::MatrixXd& Y) {
    const size_t nj = tree_.joints.size();
    const int m = int(T.cols());
    Y.resize(tree_.dofs, m);
    // The articulated passes cost a few dozen operations per joint and column; a dense
    // matrix pays for its making only when many columns share it, or when joints of
    // several freedoms make the passes dear.
    bool anyDense = false;
    denseNow_.assign(nj, 0);
    for (const DenseTree& d : dense_) {
        const bool use = m > 6 || d.multi;
        anyDense = anyDense || use;
        if (!use) continue;
        for (size_t k = d.first; k < d.end; ++k) denseNow_[k] = 1;
    }
    if (anyDense) DenseMass();
    for (const DenseTree& d : dense_) {
        if (!denseNow_[d.first]) continue;
        const int n = d.dofs;
        const double* L = d.L.data();
        for (int c = 0; c < m; ++c) {
            double* y = &Y(d.dof, c);
            const double* t = &T(d.dof, c);
            for (int i = 0; i < n; ++i) {
                double v = t[i];
                for (int e = 0; e < i; ++e) v -= L[i * n + e] * y[e];
                y[i] = L[i * n + i] > 0.0 ? v / L[i * n + i] : 0.0;
            }
            for (int i = n; i-- > 0;) {
                double v = y[i];
                for (int e = i + 1; e < n; ++e) v -= L[e * n + i] * y[e];
                y[i] = L[i * n + i] > 0.0 ? v / L[i * n + i] : 0.0;
            }
        }
    }
    RespondLoose(T, Y);
    // The rest column by column: bias forces inwards, accelerations outwards.
    respP_.resize(nj * 6);
    for (int c = 0; c < m; ++c) {
        const double* tau = T.col(c).data();
        double* y = Y.col(c).data();
        std::fill(respP_.begin(), respP_.end(), 0.0);
        for (size_t k = nj; k-- > 0;) {
            const Link& j = links_[k];
            if (denseNow_[k] || j.loose) continue;
            const Joint& r = joints_[k];
            const double* pA = &respP_[6 * k];
            double* u = y + j.dof;   // until the outward pass puts the acceleration there
            if (j.nv == 1) {
                const double* S = r.S[0];
                u[0] = tau[j.dof] - (S[0] * pA[0] + S[1] * pA[1] + S[2] * pA[2] + S[3] * pA[3] + S[4] * pA[4] + S[5] * pA[5]);
                if (j.up < 0) continue;
                double* pp = &respP_[6 * size_t(j.up)];
                const double coef = r.Dinv[0][0] * u[0];
                const double* U = r.U[0];
                for (int e = 0; e < 6; ++e) pp[e] += pA[e] + U[e] * coef;
                continue;
            }
            for (int d = 0; d < j.nv; ++d) {
                const double* S = r.S[d];
                double v = tau[j.dof + d];
                for (int e = 0; e < 6; ++e) v -= S[e] * pA[e];
                u[d] = v;
            }
            if (j.up < 0) continue;
            double* pp = &respP_[6 * size_t(j.up)];
            double coef[6];
            for (int d = 0; d < j.nv; ++d) {
                double v = 0.0;
                for (int a = 0; a < j.nv; ++a) v += r.Dinv[d][a] * u[a];
                coef[d] = v;
            }
            for (int e = 0; e < 6; ++e) {
                double v = pA[e];
                for (int d = 0; d < j.nv; ++d) v += r.U[d][e] * coef[d];
                pp[e] += v;
            }
        }
        RespondOutwardColumns(y, 1);
    }
}

// ---------------------------------------------------------------------------
// A row in joint coordinates: its Jacobian, and whether the tree moves it
// ---------------------------------------------------------------------------

void Articulation::RowJacobian(const ConstraintRow& row, double* out) const {
    auto add = [&](const RowBody& e) {
        if (e.body < 0) return;
        int k = tree_.jointOf[size_t(e.body)];
        if (k < 0) return;
        const Link& j0 = links_[size_t(k)];
        if (j0.loose) {
            const Mat3& R = bodies_[size_t(e.body)].R;
            Vec3 wb = TransposeTimes(R, e.jw);
            for (int i = 0; i < 3; ++i) {
                out[j0.dof + i] += e.jv[i];
                out[j0.dof + 3 + i] += wb[i];
            }
            return;
        }
        Wrench W = AtPoint(e.body, e.jv, e.jw);
        while (k >= 0) {
            const Link& j = links_[size_t(k)];
            const Joint& r = joints_[size_t(k)];
            for (int c = 0; c < j.nv; ++c) out[j.dof + c] += ColDot(r.S[c], W);
            k = j.up;
        }
    };
    for (const RowBody& e : row.e) add(e);
    for (const RowBody& e : row.extra) add(e);
}

const Articulation::SimpleJoint* Articulation::SimpleJointOf(int constraint) const {
    if (constraint < 0 || size_t(constraint) >= simple_.size() || simple_[size_t(constraint)].q < 0) return nullptr;
    return &simple_[size_t(constraint)];
}

bool Articulation::Planar() const {
    Vec3 n;
    bool turns = false;
    for (size_t k = 0; k < tree_.joints.size(); ++k) {
        const TreeJoint& j = tree_.joints[k];
        if (j.free || j.loose || j.nv != 1) return false;
        const double* S = joints_[k].S[0];
        const Vec3 w{S[0], S[1], S[2]};
        const double len = Norm(w);
        if (len == 0.0) continue;
        const Vec3 u = (1.0 / len) * w;
        if (!turns) {
            n = u;
            turns = true;
        } else if (Norm(Cross(n, u)) > 1e-12) {
            return false;
        }
    }
    if (!turns) return false;
    // A hinge's column moves its body square to its axis; a slider must as well.
    for (size_t k = 0; k < tree_.joints.size(); ++k) {
        const double* S = joints_[k].S[0];
        if (S[0] != 0.0 || S[1] != 0.0 || S[2] != 0.0) continue;
        const Vec3 v{S[3], S[4], S[5]};
        if (std::fabs(Dot(v, n)) > 1e-12 * Norm(v)) return false;
    }
    return true;
}

bool Articulation::Moves(const ConstraintRow& row) {
    std::vector<double>& J = movesScratch_;
    J.assign(size_t(tree_.dofs), 0.0);
    RowJacobian(row, J.data());
    double scale = 0.0;
    for (const RowBody& e : row.e)
        if (e.body >= 0) scale = std::max({scale, Norm(e.jv), Norm(e.jw)});
    for (const RowBody& e : row.extra) scale = std::max({scale, Norm(e.jv), Norm(e.jw)});
    double largest = 0.0;
    for (double v : J) largest = std::max(largest, std::fabs(v));
    return largest > 1e-15 * scale;
}

// ---------------------------------------------------------------------------
// Preparing rows: J_q, M^-1 J_q^T and A = J_q M^-1 J_q^T
// ---------------------------------------------------------------------------

// Prepare's parts below are forced inline into it, as the lambdas they were, so that naming
// them adds no calls to the step of a closed loop, which prepares its rows at each pose.

// Each selected row's entries (body, then the six Jacobian values) and an end mark: what the
// rows' Jacobians at a pose are made of, kept with a preparation to recognise its rows.
[[gnu::always_inline]] inline void Articulation::WriteRowSignature(const std::vector<ConstraintRow>& rows,
                                                                   const std::vector<int>& sel,
                                                                   std::vector<double>& out) const {
    const int all = int(sel.size());
    size_t size = 0;
    for (int i = 0; i < all; ++i) size += 7 * (2 + rows[size_t(sel[size_t(i)])].extra.size()) + 1;
    out.resize(size);
    double* o = out.data();
    auto add = [&](const RowBody& e) {
        o[0] = double(e.body);
        o[1] = e.jv.x; o[2] = e.jv.y; o[3] = e.jv.z;
        o[4] = e.jw.x; o[5] = e.jw.y; o[6] = e.jw.z;
        o += 7;
    };
    for (int i = 0; i < all; ++i) {
        const ConstraintRow& r = rows[size_t(sel[size_t(i)])];
        for (const RowBody& e : r.e) add(e);
        for (const RowBody& e : r.extra) add(e);
        *o++ = -2.0;
    }
}

// Whether the selected rows' entries are, value by value, those the kept preparation was made for.
[[gnu::always_inline]] inline bool Articulation::SameRowSignature(const std::vector<ConstraintRow>& rows,
                                                                  const std::vector<int>& sel) const {
    const int all = int(sel.size());
    const std::vector<double>& kept = preparedSignature_;
    const double* k = kept.data();
    const double* const end = k + kept.size();
    auto differs = [&](const RowBody& e) {
        if (end - k < 7) return true;
        const bool d = k[0] != double(e.body) || k[1] != e.jv.x || k[2] != e.jv.y || k[3] != e.jv.z ||
                       k[4] != e.jw.x || k[5] != e.jw.y || k[6] != e.jw.z;
        k += 7;
        return d;
    };
    for (int i = 0; i < all; ++i) {
        const ConstraintRow& r = rows[size_t(sel[size_t(i)])];
        for (const RowBody& e : r.e)
            if (differs(e)) return false;
        for (const RowBody& e : r.extra)
            if (differs(e)) return false;
        if (k == end || *k != -2.0) return false;
        ++k;
    }
    return k == end;
}

// J_q of the selected rows into JT_, a column a row. A row no motion of the tree can change
// (a lock the tree keeps anyway, as the planar locks of a planar loop) carries nothing: it
// leaves the selection. Returns how many rows are left.
[[gnu::always_inline]] inline int Articulation::RowJacobians(const std::vector<ConstraintRow>& rows,
                                                             std::vector<int>& sel) {
    const int all = int(sel.size());
    const int n = tree_.dofs;
    // Jacobians of every selected row first; the kept ones then go to JT_, whose size stays
    // from call to call (no storage is made anew).
    Eigen::MatrixXd& J = JTall_;
    J.setZero(n, all);
    for (int i = 0; i < all; ++i) RowJacobian(rows[size_t(sel[size_t(i)])], J.col(i).data());
    preparedIds_.clear();
    keep_.assign(size_t(all), 1);
    int m = 0;
    for (int i = 0; i < all; ++i) {
        const ConstraintRow& r = rows[size_t(sel[size_t(i)])];
        preparedIds_.emplace_back(r.constraint, r.term);
        double scale = 0.0;
        for (const RowBody& e : r.e)
            if (e.body >= 0) scale = std::max({scale, Norm(e.jv), Norm(e.jw)});
        for (const RowBody& e : r.extra) scale = std::max({scale, Norm(e.jv), Norm(e.jw)});
        const double largest = J.col(i).cwiseAbs().maxCoeff();
        if (!(largest > 1e-15 * scale)) {
            keep_[size_t(i)] = 0;
            continue;
        }
        sel[size_t(m++)] = sel[size_t(i)];
    }
    sel.resize(size_t(m));
    JT_.resize(n, m);
    for (int i = 0, k = 0; i < all; ++i)
        if (keep_[size_t(i)]) JT_.col(k++) = J.col(i);
    return m;
}

// A = J_q M^-1 J_q^T of m rows (Y_ = M^-1 J_q^T), symmetric, each entry summed once. On a
// sparse tree each row's J_q is zero off the joints on its way to the root: the products run
// over its other entries alone (in the same order, so the sums are those of the full rows).
[[gnu::always_inline]] inline void Articulation::RowMatrix(int m, bool sparse) {
    const int n = tree_.dofs;
    if (sparse) {
        nzStart_.assign(size_t(m) + 1, 0);
        nzIndex_.clear();
        for (int i = 0; i < m; ++i) {
            const double* ji = JT_.col(i).data();
            for (int c = 0; c < n; ++c)
                if (ji[c] != 0.0) nzIndex_.push_back(c);
            nzStart_[size_t(i) + 1] = int(nzIndex_.size());
        }
        for (int i = 0; i < m; ++i) {
            const double* ji = JT_.col(i).data();
            const int* first = nzIndex_.data() + nzStart_[size_t(i)];
            const int* last = nzIndex_.data() + nzStart_[size_t(i) + 1];
            for (int k = i; k < m; ++k) {
                const double* yk = Y_.col(k).data();
                double v = 0.0;
                for (const int* c = first; c != last; ++c) v += ji[*c] * yk[*c];
                A_(i, k) = v;
                A_(k, i) = v;
            }
        }
        return;
    }
    for (int i = 0; i < m; ++i) {
        const double* ji = JT_.col(i).data();
        for (int k = i; k < m; ++k) {
            const double* yk = Y_.col(k).data();
            double v = 0.0;
            for (int c = 0; c < n; ++c) v += ji[c] * yk[c];
            A_(i, k) = v;
            A_(k, i) = v;
        }
    }
}

int Articulation::Prepare(const std::vector<ConstraintRow>& rows, std::vector<int>& sel, bool keep) {
    // The rows' Jacobians at the factorised pose: when they are those a kept preparation
    // was made for, so is everything made from them.
    const bool prepared = rowsArePrepared_;
    rowsArePrepared_ = false;
    if (preparedVersion_ == factoredVersion_ && !preparedSignature_.empty()) {
        if ((prepared || SameRowSignature(rows, sel)) && SameRows(rows, sel)) return int(sel.size());
    }
    preparedSignature_.clear();
    if (keep) WriteRowSignature(rows, sel, signature_);
    const int m = RowJacobians(rows, sel);
    // A row reaching one branch of a large tree (a wheel's contact) loads a few joints of it:
    // the others pass nothing inwards. Small trees gain too little to pay for the check.
    const bool sparse = dense_.empty() && tree_.joints.size() > kSparseRowJoints;
    if (sparse) RespondRows(JT_, Y_);
    else RespondMany(JT_, Y_);
    A_.resize(m, m);
    ++preparations_;
    RowMatrix(m, sparse);
    preparedVersion_ = factoredVersion_;
    if (keep) preparedSignature_.swap(signature_);
    return m;
}

void Articulation::MultiplyY() {
    const int n = tree_.dofs, m = int(x_.size());
    dq_.setZero(n);
    for (int i = 0; i < m; ++i) {
        const double xi = x_(i);
        if (xi == 0.0) continue;
        const double* y = Y_.col(i).data();
        for (int c = 0; c < n; ++c) dq_(c) += xi * y[c];
    }
}

bool Articulation::SameRows(const std::vector<ConstraintRow>& rows, std::vector<int>& sel) const {
    if (preparedIds_.size() != sel.size()) return false;
    for (size_t i = 0; i < sel.size(); ++i) {
        const ConstraintRow& r = rows[size_t(sel[i])];
        if (preparedIds_[i] != std::make_pair(r.constraint, r.term)) return false;
    }
    // The rows the preparation left out are left out again.
    size_t m = 0;
    for (size_t i = 0; i < sel.size(); ++i)
        if (keep_[i]) sel[m++] = sel[i];
    sel.resize(m);
    return A_.rows() == int(m);
}

// ---------------------------------------------------------------------------
// Solving the rows with the tree's accelerations
// ---------------------------------------------------------------------------

const AccelerationResult& Articulation::SolveRows(const std::vector<ConstraintRow>& rows, std::vector<Vec3>& forces,
                                                 std::vector<Vec3>& torques, double tolerance) {
    (void)tolerance;
    AccelerationResult& res = rowsResult_;
    static_cast<BoundedResult&>(res) = BoundedResult{};
    res.lambda.assign(rows.size(), 0.0);
    Solve(forces, torques, wantBodies_ || !rows.empty());
    if (rows.empty()) return res;
    std::vector<int>& sel = rowSel_;
    sel.resize(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) sel[i] = int(i);
    static_cast<BoundedResult&>(res) = AddRowAccelerations(rows, sel, 0.0, res.lambda);
    return res;
}

BoundedResult Articulation::SolveSelected(const std::vector<ConstraintRow>& rows, const std::vector<int>& sel,
                                          const std::vector<Vec3>& forces, const std::vector<Vec3>& torques,
                                          double compliance, std::vector<double>& x) {
    x.assign(rows.size(), 0.0);
    Solve(forces, torques, true);
    if (sel.empty()) return {};
    rowSel_ = sel;
    return AddRowAccelerations(rows, rowSel_, compliance, x);
}

BoundedResult Articulation::AddRowAccelerations(const std::vector<ConstraintRow>& rows, std::vector<int>& sel,
                                                double compliance, std::vector<double>& x) {
    sel_ = sel;
    const int m = Prepare(rows, sel_);
    b_.resize(m);
    uni_.resize(size_t(m));
    for (int i = 0; i < m; ++i) {
        const ConstraintRow& r = rows[size_t(sel_[size_t(i)])];
        double rate = 0.0;
        for (const RowBody& e : r.e)
            if (e.body >= 0) rate += Dot(e.jv, accel_[size_t(e.body)].a) + Dot(e.jw, accel_[size_t(e.body)].alf);
        for (const RowBody& e : r.extra) rate += Dot(e.jv, accel_[size_t(e.body)].a) + Dot(e.jw, accel_[size_t(e.body)].alf);
        b_(i) = r.accTarget - rate;
        uni_[size_t(i)] = r.unilateral;
    }
    x_.setZero(m);
    BoundedResult res = SolveMultipliers(Compliant(rows, compliance));
    MultiplyY();
    const Eigen::VectorXd& dq = dq_;
    for (int c = 0; c < tree_.dofs; ++c) qdd_[size_t(c)] += dq(c);
    for (int i = 0; i < m; ++i) x[size_t(sel_[size_t(i)])] = x_(i);
    // Body accelerations of the joint accelerations found.
    for (size_t k = 0; k < tree_.joints.size(); ++k) {
        const TreeJoint& j = tree_.joints[k];
        const size_t b = size_t(j.body);
        const BodyMotion& m2 = bodies_[b];
        if (j.loose) {
            Vec3 a{qdd_[size_t(j.dof)], qdd_[size_t(j.dof + 1)], qdd_[size_t(j.dof + 2)]};
            Vec3 al{qdd_[size_t(j.dof + 3)], qdd_[size_t(j.dof + 4)], qdd_[size_t(j.dof + 5)]};
            accel_[b] = {a, m2.R * al};
            continue;
        }
        Joint& r = joints_[k];
        Twist a = j.parent >= 0 ? joints_[size_t(tree_.jointOf[size_t(j.parent)])].a : Twist{};
        if (!velocityLevel_) a += r.c;
        for (int c = 0; c < j.nv; ++c) AddCol(a, r.S[c], qdd_[size_t(j.dof + c)]);
        r.a = a;
        SetBodyAcceleration(k);
    }
    return res;
}

// ---------------------------------------------------------------------------
// Impulses: compliant rows and velocity changes
// ---------------------------------------------------------------------------

const Eigen::MatrixXd& Articulation::Compliant(const std::vector<ConstraintRow>& rows, double compliance) {
    if (compliance <= 0.0) return A_;
    // A_ may serve a later preparation of the same rows: the give goes on a copy.
    const Eigen::Index m = A_.rows();
    Ac_ = A_;
    const double mean = m > 0 ? A_.trace() / double(m) : 0.0;
    for (Eigen::Index i = 0; i < m; ++i)
        if (rows[size_t(sel_[size_t(i)])].constraint < 0) Ac_(i, i) += compliance * std::max(Ac_(i, i), mean);
    return Ac_;
}

void Articulation::BodyVelocityChange(const double* dqd, std::vector<BodyMotion>& bodies) const {
    std::vector<Twist>& t = twistScratch_;
    t.resize(tree_.joints.size());
    for (size_t k = 0; k < tree_.joints.size(); ++k) {
        const Link& j = links_[k];
        const size_t b = size_t(j.body);
        if (j.loose) {
            bodies[b].v += Vec3{dqd[j.dof], dqd[j.dof + 1], dqd[j.dof + 2]};
            bodies[b].w += bodies_[b].R * Vec3{dqd[j.dof + 3], dqd[j.dof + 4], dqd[j.dof + 5]};
            continue;
        }
        Twist d = j.up >= 0 ? t[size_t(j.up)] : Twist{};
        for (int c = 0; c < j.nv; ++c) AddCol(d, joints_[k].S[c], dqd[j.dof + c]);
        t[k] = d;
        bodies[b].v += d.v + Cross(d.w, bodies_[b].x - point_[k]);
        bodies[b].w += d.w;
    }
}

BoundedResult Articulation::VelocityChange(const std::vector<ConstraintRow>& rows, const std::vector<int>& sel,
                                           double compliance, std::vector<BodyMotion>& bodies, std::vector<double>& x) {
    x.assign(rows.size(), 0.0);
    if (sel.empty()) return {};
    sel_ = sel;
    Refactor();
    // Kept: the next step's evaluation starts from this pose, and while the contacts and
    // their friction states stay it solves the same rows with the same preparation.
    const int m = Prepare(rows, sel_, true);
    b_.resize(m);
    uni_.resize(size_t(m));
    for (int i = 0; i < m; ++i) {
        const ConstraintRow& r = rows[size_t(sel_[size_t(i)])];
        b_(i) = r.velTarget - RowRate(r, bodies);
        uni_[size_t(i)] = r.unilateral;
    }
    x_.setZero(m);
    BoundedResult res = SolveMultipliers(Compliant(rows, compliance));
    for (int i = 0; i < m; ++i) x[size_t(sel_[size_t(i)])] = x_(i);
    MultiplyY();
    BodyVelocityChange(dq_.data(), bodies);
    return res;
}

void Articulation::ApplyBodyImpulses(const std::vector<Vec3>& force, const std::vector<Vec3>& moment,
                                     std::vector<BodyMotion>& bodies) {
    Refactor();
    tau_.assign(size_t(tree_.dofs), 0.0);
    ConstraintRow row;
    for (size_t b = 0; b < force.size() && b < moment.size(); ++b) {
        if (Dot(force[b], force[b]) == 0.0 && Dot(moment[b], moment[b]) == 0.0) continue;
        row.e[0] = RowBody{int(b), force[b], moment[b]};
        RowJacobian(row, tau_.data());
    }
    Respond(tau_, resp_);
    BodyVelocityChange(resp_.data(), bodies);
}


}  // namespace pdeng
