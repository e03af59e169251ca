#include "Solver.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include <Eigen/Cholesky>

namespace pdeng {

// ---------------------------------------------------------------------------
// Dense solves: pivoted and pseudo-inverse factorisations
// ---------------------------------------------------------------------------

namespace {

// Pivots below this fraction of the largest one count as redundant rows.
constexpr double kPivotThreshold = 1e-10;

// Solves A x = b with the pivoted LDLT of A, treating tiny pivots as zero
// (a solution of the consistent part of a redundant set).
bool PivotedSolve(const Eigen::MatrixXd& A, const Eigen::VectorXd& b, Eigen::VectorXd& x) {
    const Eigen::Index n = b.size();
    x.setZero(n);
    if (n == 0) return false;
    Eigen::LDLT<Eigen::MatrixXd> ldlt(A);
    Eigen::VectorXd y = ldlt.transpositionsP() * b;
    ldlt.matrixL().solveInPlace(y);
    const auto& D = ldlt.vectorD();
    double maxD = D.cwiseAbs().maxCoeff();
    bool deficient = false;
    for (Eigen::Index i = 0; i < n; ++i) {
        if (maxD > 0.0 && std::fabs(D(i)) > kPivotThreshold * maxD) {
            y(i) /= D(i);
        } else {
            y(i) = 0.0;
            deficient = true;
        }
    }
    ldlt.matrixU().solveInPlace(y);
    x = ldlt.transpositionsP().transpose() * y;
    return deficient;
}

// Storage of the dense solves, kept per thread from call to call (contact groups are
// solved thousands of times a second).
struct DenseWork {
    DenseFactor factor;
    Eigen::MatrixXd As;
    Eigen::VectorXd bs, xs, w;
    std::vector<char> in;
    std::vector<int> idx;
};
thread_local DenseWork tDense;

// Solves A x = b for a symmetric positive semi-definite A (FactorDense); returns true
// when a row was left out.
bool PseudoSolve(const Eigen::MatrixXd& A, const Eigen::VectorXd& b, Eigen::VectorXd& x) {
    DenseFactor& f = tDense.factor;
    FactorDense(A, f);
    return SolveDense(f, b, x);
}

}  // namespace

// An LDL^T factorisation without pivoting that works inside each row's envelope (from
// its first non-zero column on): the rows of joints along a chain or a loop touch only
// their neighbours, so the work grows with the rows, not with their cube. A pivot below
// a small fraction of its row's diagonal marks a row that depends on earlier ones; it is
// left out (x there is 0), which solves the consistent part of a redundant set.
void FactorDense(const Eigen::MatrixXd& A, DenseFactor& k) {
    const Eigen::Index n = A.rows();
    k.deficient = false;
    k.pivoted = false;
    std::vector<Eigen::Index>& first = k.first;
    first.resize(static_cast<size_t>(n));
    if (n == 0) return;
    Eigen::Index envelope = 0;
    for (Eigen::Index i = 0; i < n; ++i) {
        Eigen::Index f = 0;
        while (f < i && A(f, i) == 0.0) ++f;
        first[size_t(i)] = f;
        envelope += i - f;
    }
    // Rows in no particular order (contacts) fill their envelope: the pivoted dense
    // factorisation does that work better.
    if (n > 24 && 4 * envelope > n * n) {
        k.pivoted = true;
        k.A = A;
        return;
    }
    // U = L^T in the upper triangle, so that a row of L is a contiguous column.
    Eigen::MatrixXd& U = k.U;
    U = A;
    std::vector<double>& D = k.D;
    std::vector<double>& w = k.wv;
    D.assign(static_cast<size_t>(n), 0.0);
    w.assign(static_cast<size_t>(n), 0.0);
    for (Eigen::Index i = 0; i < n; ++i) {
        const Eigen::Index f = first[size_t(i)];
        double* col = &U(0, i);
        double d = col[i];
        for (Eigen::Index j = f; j < i; ++j) {
            const double* cj = &U(0, j);
            double s = col[j];
            for (Eigen::Index k2 = std::max(f, first[size_t(j)]); k2 < j; ++k2) s -= w[size_t(k2)] * cj[k2];
            w[size_t(j)] = s;
            const double l = D[size_t(j)] > 0.0 ? s / D[size_t(j)] : 0.0;
            col[j] = l;
            d -= s * l;
        }
        const double diag = A(i, i);
        if (diag > 0.0 && d > kPivotThreshold * diag) {
            D[size_t(i)] = d;
        } else {
            D[size_t(i)] = 0.0;
            k.deficient = true;
        }
    }
}

bool SolveDense(const DenseFactor& k, const Eigen::VectorXd& b, Eigen::VectorXd& x) {
    const Eigen::Index n = b.size();
    x.setZero(n);
    if (n == 0) return false;
    if (k.pivoted) return PivotedSolve(k.A, b, x);
    const Eigen::MatrixXd& U = k.U;
    const std::vector<double>& D = k.D;
    const std::vector<Eigen::Index>& first = k.first;
    Eigen::VectorXd& y = k.y;
    y = b;
    for (Eigen::Index i = 0; i < n; ++i) {
        const double* col = &U(0, i);
        double s = y(i);
        for (Eigen::Index k2 = first[size_t(i)]; k2 < i; ++k2) s -= col[k2] * y(k2);
        y(i) = s;
    }
    for (Eigen::Index i = 0; i < n; ++i) y(i) = D[size_t(i)] > 0.0 ? y(i) / D[size_t(i)] : 0.0;
    for (Eigen::Index i = n - 1; i >= 0; --i) {
        const double* col = &U(0, i);
        const double xi = y(i);
        x(i) = xi;
        for (Eigen::Index k2 = first[size_t(i)]; k2 < i; ++k2) y(k2) -= col[k2] * xi;
    }
    return k.deficient;
}

// ---------------------------------------------------------------------------
// Redundant rows, and the bounded solve: equalities with limits or contacts that only push
// ---------------------------------------------------------------------------

namespace {

// Projected Gauss-Seidel, the fallback when the active set does not settle.
void ProjectedGaussSeidel(const Eigen::MatrixXd& A, const Eigen::VectorXd& b, const std::vector<char>& uni,
                          Eigen::VectorXd& x, int sweeps) {
    const Eigen::Index n = b.size();
    for (int s = 0; s < sweeps; ++s) {
        for (Eigen::Index i = 0; i < n; ++i) {
            double aii = A(i, i);
            if (!(aii > 0.0)) continue;
            double r = b(i) - A.row(i).dot(x);
            double xi = x(i) + r / aii;
            if (uni[i] && xi < 0.0) xi = 0.0;
            x(i) = xi;
        }
    }
}

}  // namespace

int FindRedundantRow(const Eigen::MatrixXd& A) {
    const Eigen::Index n = A.rows();
    if (n == 0) return -1;
    Eigen::LDLT<Eigen::MatrixXd> ldlt(A);
    const auto& D = ldlt.vectorD();
    double maxD = D.cwiseAbs().maxCoeff();
    Eigen::VectorXd order(n);
    for (Eigen::Index i = 0; i < n; ++i) order(i) = double(i);
    Eigen::VectorXd perm = ldlt.transpositionsP() * order;
    for (Eigen::Index i = 0; i < n; ++i)
        if (!(maxD > 0.0) || !(std::fabs(D(i)) > kPivotThreshold * maxD)) return int(perm(i));
    return -1;
}

BoundedResult SolveBounded(const Eigen::MatrixXd& A, const Eigen::VectorXd& b, const std::vector<char>& uni,
                           Eigen::VectorXd& x) {
    BoundedResult res;
    const int n = int(b.size());
    if (x.size() != n) x.setZero(n);
    if (n == 0) return res;
    bool anyUnilateral = false;
    for (int i = 0; i < n; ++i) anyUnilateral = anyUnilateral || uni[i];
    if (!anyUnilateral) {
        res.rankDeficient = PseudoSolve(A, b, x);
        return res;
    }
    const double bScale = b.cwiseAbs().maxCoeff() + 1e-300;
    // Start from the rows a warm start says carry load, plus every equality and
    // every unilateral row violated with no load at all.
    DenseWork& k = tDense;
    std::vector<char>& in = k.in;
    in.resize(size_t(n));
    for (int i = 0; i < n; ++i) in[size_t(i)] = !uni[size_t(i)] || x(i) > 0.0 || b(i) > 0.0;
    Eigen::VectorXd& xs = k.xs;
    const int maxIter = 3 * n + 20;
    res.converged = false;
    for (int iter = 0; iter < maxIter; ++iter) {
        std::vector<int>& idx = k.idx;
        idx.clear();
        for (int i = 0; i < n; ++i)
            if (in[size_t(i)]) idx.push_back(i);
        const int m = int(idx.size());
        bool deficient;
        if (m == n) {
            // Every row in: the system is A itself.
            deficient = PseudoSolve(A, b, xs);
        } else {
            Eigen::MatrixXd& As = k.As;
            Eigen::VectorXd& bs = k.bs;
            As.resize(m, m);
            bs.resize(m);
            for (int c = 0; c < m; ++c) {
                bs(c) = b(idx[c]);
                const double* from = &A(0, idx[c]);
                double* to = &As(0, c);
                for (int r = 0; r < m; ++r) to[r] = from[idx[r]];
            }
            deficient = PseudoSolve(As, bs, xs);
        }
        x.setZero(n);
        for (int r = 0; r < m; ++r) x(idx[r]) = xs(r);
        const double xScale = x.cwiseAbs().maxCoeff() + 1e-300;
        // Drop the unilateral row pulling hardest the wrong way.
        int worst = -1;
        double worstVal = -1e-10 * xScale;
        for (int i = 0; i < n; ++i)
            if (in[i] && uni[i] && x(i) < worstVal) { worst = i; worstVal = x(i); }
        if (worst >= 0) { in[worst] = 0; continue; }
        // Add the free unilateral row violated most.
        Eigen::VectorXd& w = k.w;
        w.noalias() = A * x;
        w -= b;
        worstVal = -1e-10 * bScale;
        for (int i = 0; i < n; ++i)
            if (!in[i] && uni[i] && w(i) < worstVal) { worst = i; worstVal = w(i); }
        if (worst >= 0) { in[worst] = 1; continue; }
        res.converged = true;
        res.rankDeficient = deficient;
        break;
    }
    if (!res.converged) {
        ProjectedGaussSeidel(A, b, uni, x, 200);
        res.converged = true;
        Eigen::VectorXd w = A * x - b;
        for (int i = 0; i < n; ++i) {
            double viol = uni[i] ? std::max(0.0, -w(i)) : std::fabs(w(i));
            if (viol > 1e-6 * bScale) res.converged = false;
        }
    }
    return res;
}

// ---------------------------------------------------------------------------
// Row operator: J M^-1 J^T of a row selection on free bodies
// ---------------------------------------------------------------------------

namespace {

// Selections are numbered across all operators, so that a number names one selection.
uint64_t NextGeneration() {
    static std::atomic<uint64_t> counter{0};
    return ++counter;
}

}  // namespace

RowOperator::RowOperator(const std::vector<ConstraintRow>& rows, const std::vector<int>& selection,
                         const std::vector<MassInverse>& minv) {
    Reset(rows, selection, minv);
}

void RowOperator::Reset(const std::vector<ConstraintRow>& rows, const std::vector<int>& selection,
                        const std::vector<MassInverse>& minv) {
    sel_.assign(selection.begin(), selection.end());
    // The entries of the last selection stay beside the new ones (see EnvelopeFactor).
    entries_.swap(previous_);
    previousGeneration_ = generation_;
    generation_ = NextGeneration();
    entries_.clear();
    first_.clear();
    first_.reserve(sel_.size() + 1);
    auto push = [&](int r, const RowBody& e) {
        const MassInverse& mi = minv[size_t(e.body)];
        entries_.push_back({r, e.body, e.jv, e.jw, mi.invMass * e.jv, mi.invInertia * e.jw});
    };
    for (int r : sel_) {
        const size_t begin = entries_.size();
        first_.push_back(int(begin));
        const ConstraintRow& row = rows[size_t(r)];
        // The usual row: two different bodies (or one), nothing to merge.
        if (row.extra.empty() && (row.e[0].body < 0 || row.e[1].body < 0 || row.e[0].body != row.e[1].body)) {
            if (row.e[0].body >= 0) push(r, row.e[0]);
            if (row.e[1].body >= 0) push(r, row.e[1]);
            continue;
        }
        auto add = [&](const RowBody& e) {
            if (e.body < 0) return;
            const MassInverse& mi = minv[size_t(e.body)];
            for (size_t k = begin; k < entries_.size(); ++k) {
                Entry& ex = entries_[k];
                if (ex.body == e.body) {
                    ex.jv += e.jv;
                    ex.jw += e.jw;
                    ex.mv = mi.invMass * ex.jv;
                    ex.mw = mi.invInertia * ex.jw;
                    return;
                }
            }
            push(r, e);
        };
        for (const auto& e : row.e) add(e);
        for (const auto& e : row.extra) add(e);
    }
    first_.push_back(int(entries_.size()));
}

Eigen::MatrixXd RowOperator::Matrix() const {
    Eigen::MatrixXd A;
    MatrixInto(A);
    return A;
}

void RowOperator::MatrixInto(Eigen::MatrixXd& A) const {
    // Only rows acting on a common body meet: accumulate body by body.
    const int n = size();
    A.setZero(n, n);
    int bodies = 0;
    for (const Entry& e : entries_) bodies = std::max(bodies, e.body + 1);
    std::vector<int>& start = matrixStart_;
    std::vector<int>& order = matrixOrder_;
    std::vector<int>& fill = matrixFill_;
    std::vector<int>& rowOf = matrixRowOf_;
    start.assign(size_t(bodies) + 1, 0);
    order.resize(entries_.size());
    for (const Entry& e : entries_) ++start[size_t(e.body) + 1];
    for (int b = 0; b < bodies; ++b) start[size_t(b) + 1] += start[size_t(b)];
    fill.assign(start.begin(), start.end() - 1);
    // Entries are stored row by row, so each body's list comes out in row order.
    rowOf.resize(entries_.size());
    for (int i = 0; i < n; ++i)
        for (int a = first_[size_t(i)]; a < first_[size_t(i) + 1]; ++a) rowOf[size_t(a)] = i;
    for (size_t a = 0; a < entries_.size(); ++a) order[size_t(fill[size_t(entries_[a].body)]++)] = int(a);
    for (int b = 0; b < bodies; ++b) {
        for (int p = start[size_t(b)]; p < start[size_t(b) + 1]; ++p) {
            const Entry& ep = entries_[size_t(order[size_t(p)])];
            const int i = rowOf[size_t(order[size_t(p)])];
            for (int q = p; q < start[size_t(b) + 1]; ++q) {
                const Entry& eq = entries_[size_t(order[size_t(q)])];
                const int j = rowOf[size_t(order[size_t(q)])];
                const double v = Dot(ep.jv, eq.mv) + Dot(ep.jw, eq.mw);
                A(i, j) += v;
                if (j != i) A(j, i) += v;
            }
        }
    }
}

double RowOperator::Rate(int i, const std::vector<Vec3>& lin, const std::vector<Vec3>& ang) const {
    double s = 0.0;
    for (int a = first_[i]; a < first_[i + 1]; ++a)
        s += Dot(entries_[a].jv, lin[entries_[a].body]) + Dot(entries_[a].jw, ang[entries_[a].body]);
    return s;
}

void RowOperator::Apply(const Eigen::VectorXd& x, std::vector<Vec3>& lin, std::vector<Vec3>& ang) const {
    for (int i = 0; i < size(); ++i) {
        if (x(i) == 0.0) continue;
        for (int a = first_[i]; a < first_[i + 1]; ++a) {
            lin[entries_[a].body] += x(i) * entries_[a].mv;
            ang[entries_[a].body] += x(i) * entries_[a].mw;
        }
    }
}

// ---------------------------------------------------------------------------
// Envelope factorisation: A assembled into its profile and factored
// ---------------------------------------------------------------------------

bool EnvelopeFactor::Analyse(const RowOperator& op) {
    const int n = op.size();
    const auto& entries = op.entries_;
    rowStarts_ = op.first_;
    entryBodies_.resize(entries.size());
    int bodies = 0;
    for (size_t a = 0; a < entries.size(); ++a) {
        entryBodies_[a] = entries[a].body;
        bodies = std::max(bodies, entries[a].body + 1);
    }
    // The first row touching each body, then each row's envelope.
    std::vector<int> bodyFirst(size_t(bodies), n), rowOf(entries.size());
    for (int i = 0; i < n; ++i)
        for (int a = op.first_[size_t(i)]; a < op.first_[size_t(i) + 1]; ++a) {
            rowOf[size_t(a)] = i;
            int& f = bodyFirst[size_t(entries[size_t(a)].body)];
            f = std::min(f, i);
        }
    first_.resize(size_t(n));
    start_.resize(size_t(n) + 1);
    size_t total = 0;
    for (int i = 0; i < n; ++i) {
        int f = i;
        for (int a = op.first_[size_t(i)]; a < op.first_[size_t(i) + 1]; ++a)
            f = std::min(f, bodyFirst[size_t(entries[size_t(a)].body)]);
        first_[size_t(i)] = f;
        start_[size_t(i)] = total;
        total += size_t(i - f + 1);
    }
    start_[size_t(n)] = total;
    tooFull_ = n > 24 && 4 * (total - size_t(n)) > size_t(n) * size_t(n);
    bodyStart_.assign(size_t(bodies) + 1, 0);
    bodyEntries_.resize(entries.size());
    bodyRowSlot_.resize(entries.size());
    if (tooFull_) return false;
    // Rows meet only through a common body: the entries on one body, in row order (entries
    // are stored row by row, one per row and body), give its part of the matrix.
    for (const auto& e : entries) ++bodyStart_[size_t(e.body) + 1];
    for (int b = 0; b < bodies; ++b) bodyStart_[size_t(b) + 1] += bodyStart_[size_t(b)];
    std::vector<int> fill(bodyStart_.begin(), bodyStart_.end() - 1);
    for (size_t a = 0; a < entries.size(); ++a) {
        const int at = fill[size_t(entries[a].body)]++;
        bodyEntries_[size_t(at)] = int(a);
        // Where the row of this entry starts in val_, shifted so that adding a column gives its place.
        const int i = rowOf[a];
        bodyRowSlot_[size_t(at)] = RowSlot{i, int64_t(start_[size_t(i)]) - first_[size_t(i)]};
    }
    return true;
}

namespace {

// Two doubles in one vector register (SSE2 on x86-64, NEON elsewhere).
typedef double V2 __attribute__((vector_size(16)));
inline V2 Load2(const double* p) {
    V2 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void Store2(double* p, V2 v) { std::memcpy(p, &v, sizeof v); }

// Sum of a[k] b[k] over k < n, in two interleaved partial sums.
inline double DotN(const double* a, const double* b, int n) {
    double s0 = 0.0, s1 = 0.0;
    int k = 0;
    for (; k + 1 < n; k += 2) {
        s0 += a[k] * b[k];
        s1 += a[k + 1] * b[k + 1];
    }
    if (k < n) s0 += a[k] * b[k];
    return s0 + s1;
}

}  // namespace

// Kept as one function of about a hundred lines: the assembly of A into the envelope and
// its LDL^T factorisation share the envelope's storage and offsets, and the assembly's
// inner loops are what a free-body scene's evaluation spends most on; cut apart, its
// locals would go through memory.
bool EnvelopeFactor::Factor(const RowOperator& op) {
    const int n = op.size();
    deficient_ = false;
    const auto& entries = op.entries_;
    // The same rows on the same bodies as last time (the usual case from one evaluation
    // to the next): the envelope and the assembly plan stand.
    bool same = analysed_ && rowStarts_ == op.first_ && entryBodies_.size() == entries.size();
    for (size_t a = 0; a < entries.size() && same; ++a) same = entryBodies_[a] == entries[a].body;
    if (!same) {
        analysed_ = true;
        Analyse(op);
    }
    if (tooFull_) {
        first_.clear();
        analysed_ = false;
        factoredGeneration_ = 0;
        return false;
    }
    // The very matrix factored for the operator's previous selection (the same rows at the
    // same poses, as when a step starts where the last projection left the bodies): the
    // factorisation stands.
    const bool following = factoredGeneration_ != 0 && factoredGeneration_ == op.previousGeneration_;
    factoredGeneration_ = op.generation_;
    if (same && following && op.previous_.size() == entries.size() &&
        (entries.empty() ||
         std::memcmp(op.previous_.data(), entries.data(), entries.size() * sizeof(entries[0])) == 0))
        return true;
    val_.assign(start_[size_t(n)], 0.0);
    double* val = val_.data();
    // Body by body: the entries on it, J (jv, jw) and M^-1 J^T (mv, mw), in row order; each
    // pair adds J_p . (M^-1 J^T)_q at row q, column p. J is laid out by component, so that
    // two neighbouring entries make one vector operation.
    const int bodies = int(bodyStart_.size()) - 1;
    for (int b = 0; b < bodies; ++b) {
        const int begin = bodyStart_[size_t(b)], end = bodyStart_[size_t(b) + 1], m = end - begin;
        if (m == 0) continue;
        const int stride = (m + 1) & ~1;
        gather_.resize(size_t(6 * stride));
        double* J = gather_.data();
        for (int p = 0; p < m; ++p) {
            const auto& e = entries[size_t(bodyEntries_[size_t(begin + p)])];
            J[p] = e.jv.x; J[stride + p] = e.jv.y; J[2 * stride + p] = e.jv.z;
            J[3 * stride + p] = e.jw.x; J[4 * stride + p] = e.jw.y; J[5 * stride + p] = e.jw.z;
        }
        if (stride > m)
            for (int k = 0; k < 6; ++k) J[k * stride + m] = 0.0;
        const RowSlot* rs = bodyRowSlot_.data() + begin;
        // Rows that follow one another (the usual case: the joints on a body are listed
        // together) put each row's products side by side.
        const bool together = rs[m - 1].row - rs[0].row == m - 1;
        for (int q = 0; q < m; ++q) {
            const auto& eq = entries[size_t(bodyEntries_[size_t(begin + q)])];
            const double y[6] = {eq.mv.x, eq.mv.y, eq.mv.z, eq.mw.x, eq.mw.y, eq.mw.z};
            double* rowq = val + rs[q].base;
            int p = 0;
            if (together) {
                double* dst = rowq + rs[0].row;
                const V2 y0 = {y[0], y[0]}, y1 = {y[1], y[1]}, y2 = {y[2], y[2]};
                const V2 y3 = {y[3], y[3]}, y4 = {y[4], y[4]}, y5 = {y[5], y[5]};
                for (; p + 1 <= q; p += 2) {
                    V2 acc = Load2(J + p) * y0 + Load2(J + stride + p) * y1 + Load2(J + 2 * stride + p) * y2;
                    acc += Load2(J + 3 * stride + p) * y3 + Load2(J + 4 * stride + p) * y4 +
                           Load2(J + 5 * stride + p) * y5;
                    Store2(dst + p, Load2(dst + p) + acc);
                }
            }
            for (; p <= q; ++p) {
                double sum = 0.0;
                for (int k = 0; k < 6; ++k) sum += J[k * stride + p] * y[k];
                rowq[rs[p].row] += sum;
            }
        }
    }
    dinv_.resize(size_t(n));
    w_.resize(size_t(n));
    double* w = w_.data();
    for (int i = 0; i < n; ++i) {
        const int f = first_[size_t(i)];
        double* row = val + start_[size_t(i)] - f;   // row[j] is column j
        const double diag = row[i];
        double d = diag;
        for (int j = f; j < i; ++j) {
            const int fj = first_[size_t(j)];
            const double* lj = val + start_[size_t(j)] - fj;
            const int k0 = std::max(f, fj);
            const double s = row[j] - DotN(w + k0, lj + k0, j - k0);
            w[j] = s;
            const double l = s * dinv_[size_t(j)];
            row[j] = l;
            d -= s * l;
        }
        if (diag > 0.0 && d > kPivotThreshold * diag) {
            dinv_[size_t(i)] = 1.0 / d;
        } else {
            dinv_[size_t(i)] = 0.0;
            deficient_ = true;
        }
    }
    return true;
}

void EnvelopeFactor::Solve(const Eigen::VectorXd& b, Eigen::VectorXd& x) const {
    const int n = size();
    x = b;
    double* xv = x.data();
    const double* val = val_.data();
    for (int i = 0; i < n; ++i) {
        const int f = first_[size_t(i)];
        const double* row = val + start_[size_t(i)];
        xv[i] -= DotN(row, xv + f, i - f);
    }
    for (int i = 0; i < n; ++i) xv[i] *= dinv_[size_t(i)];
    for (int i = n - 1; i >= 0; --i) {
        const int f = first_[size_t(i)];
        const double* row = val + start_[size_t(i)];
        const double xi = xv[i];
        if (xi == 0.0) continue;
        double* xf = xv + f;
        for (int k = 0; k < i - f; ++k) xf[k] -= row[k] * xi;
    }
}

namespace {

// The multipliers of the selection s.op was built on: equality rows through the
// envelope factorisation straight from the operator (then *factored is set), anything
// else through the bounded dense solve.
BoundedResult SolveSelection(SolverScratch& s, Eigen::VectorXd& x, bool* factored = nullptr) {
    const RowOperator& op = s.op;
    bool equalities = true;
    for (int i = 0; i < op.size() && equalities; ++i) equalities = !s.uni[size_t(i)];
    BoundedResult res;
    const bool enveloped = equalities && op.size() > 0 && s.factor.Factor(op);
    if (factored) *factored = enveloped;
    if (enveloped) {
        s.factor.Solve(s.b, x);
        res.rankDeficient = s.factor.RankDeficient();
        return res;
    }
    return SolveBounded(op.Matrix(), s.b, s.uni, x);
}

// Whether the factorisation holds exactly the rows selected now (in that order).
bool FactorHolds(const std::vector<ConstraintRow>& rows, const SolverScratch& s) {
    if (s.factored.size() != s.sel.size() || s.factor.size() != int(s.sel.size())) return false;
    for (size_t i = 0; i < s.sel.size(); ++i) {
        const ConstraintRow& r = rows[size_t(s.sel[i])];
        if (r.unilateral || s.factored[i] != std::make_pair(r.constraint, r.term)) return false;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Accelerations of free bodies under the rows
// ---------------------------------------------------------------------------

AccelerationResult SolveAccelerations(const std::vector<ConstraintRow>& rows, const std::vector<MassInverse>& minv,
                                      const std::vector<BodyMotion>& bodies, const std::vector<BodyLoad>& loads,
                                      const ContactTolerance& tol, std::vector<BodyAccel>& accels,
                                      SolverScratch* scratch) {
    SolverScratch local;
    SolverScratch& s = scratch ? *scratch : local;
    AccelerationResult res;
    res.lambda.assign(rows.size(), 0.0);
    const size_t nb = bodies.size();
    s.a.resize(nb);
    s.alf.resize(nb);
    for (size_t b = 0; b < nb; ++b) {
        s.a[b] = minv[b].invMass * loads[b].force;
        s.alf[b] = minv[b].invInertia * loads[b].torque;
    }
    // Which rows take part: every equality; limits only where they touch and do not separate.
    const bool everyLimit = std::isinf(tol.position) && std::isinf(tol.velocity);
    if (!everyLimit) BodyVelocities(bodies, s.v, s.w);
    s.sel.clear();
    for (size_t i = 0; i < rows.size(); ++i) {
        const ConstraintRow& r = rows[i];
        if (r.unilateral && !everyLimit) {
            double rate = RowRate(r, s.v, s.w) - r.velTarget;
            if (r.level == 1 && (r.err > tol.position || rate > tol.velocity)) continue;
            if (r.level == 2 && rate > tol.velocity) continue;
        }
        s.sel.push_back(int(i));
    }
    RowOperator& op = s.op;
    op.Reset(rows, s.sel, minv);
    const int m = op.size();
    s.b.resize(m);
    s.x.setZero(m);
    s.uni.resize(size_t(m));
    for (int i = 0; i < m; ++i) {
        s.b(i) = rows[size_t(s.sel[size_t(i)])].accTarget - op.Rate(i, s.a, s.alf);
        s.uni[size_t(i)] = rows[size_t(s.sel[size_t(i)])].unilateral;
    }
    if (m > 0) static_cast<BoundedResult&>(res) = SolveSelection(s, s.x);
    op.Apply(s.x, s.a, s.alf);
    for (int i = 0; i < m; ++i) res.lambda[size_t(s.sel[size_t(i)])] = s.x(i);
    accels.resize(nb);
    for (size_t k = 0; k < nb; ++k) accels[k] = {s.a[k], s.alf[k]};
    return res;
}

// ---------------------------------------------------------------------------
// After an accepted step: velocities and positions projected onto the rows
// ---------------------------------------------------------------------------

ImpulseResult ProjectVelocities(const std::vector<ConstraintRow>& rows, const std::vector<MassInverse>& minv,
                                const ContactTolerance& tol, std::vector<BodyMotion>& bodies,
                                SolverScratch* scratch) {
    SolverScratch local;
    SolverScratch& s = scratch ? *scratch : local;
    ImpulseResult res;
    res.impulse.assign(rows.size(), 0.0);
    s.sel.clear();
    for (size_t i = 0; i < rows.size(); ++i) {
        const ConstraintRow& r = rows[i];
        if (r.level == 3) continue;
        if (r.unilateral && r.level == 1 && r.err > tol.position) continue;
        s.sel.push_back(int(i));
    }
    RowOperator& op = s.op;
    op.Reset(rows, s.sel, minv);
    const int m = op.size();
    if (m == 0) return res;
    BodyVelocities(bodies, s.v, s.w);
    s.b.resize(m);
    s.x.setZero(m);
    s.uni.resize(size_t(m));
    for (int i = 0; i < m; ++i) {
        const ConstraintRow& r = rows[size_t(s.sel[size_t(i)])];
        s.b(i) = r.velTarget - op.Rate(i, s.v, s.w);
        s.uni[size_t(i)] = r.unilateral;
    }
    // Factored at these poses, the matrix also serves the evaluation that starts from them.
    static_cast<BoundedResult&>(res) = SolveSelection(s, s.x);
    op.Apply(s.x, s.v, s.w);
    for (size_t k = 0; k < bodies.size(); ++k) { bodies[k].v = s.v[k]; bodies[k].w = s.w[k]; }
    for (int i = 0; i < m; ++i) res.impulse[size_t(s.sel[size_t(i)])] = s.x(i);
    return res;
}

ProjectionResult MeasureViolation(const std::vector<ConstraintRow>& rows) {
    ProjectionResult res;
    for (const ConstraintRow& r : rows) {
        if (r.level != 1) continue;
        double viol = r.unilateral ? std::max(0.0, -r.err) : std::fabs(r.err);
        if (r.angular) {
            if (viol > res.angleError) { res.angleError = viol; res.angleConstraint = r.constraint; }
        } else if (viol > res.positionError) {
            res.positionError = viol;
            res.positionConstraint = r.constraint;
        }
    }
    return res;
}

ProjectionResult ProjectPositions(const RowBuilder& build, const std::vector<MassInverse>& minv, double positionTol,
                                  double angleTol, int maxIterations, std::vector<BodyMotion>& bodies,
                                  double maxStep, SolverScratch* scratch) {
    // While the violation is below this, later iterations keep the first one's
    // factorisation instead of making a new one (a chord method): the poses have moved so
    // little that each iteration still gains orders of magnitude. One that gains less than
    // kChordGain asks for a new one. (A factorisation from before the step is too far off
    // for this as a rule: steps turn the bodies by more than these corrections do.)
    constexpr double kChordBelow = 1e-5;
    constexpr double kChordGain = 0.1;
    SolverScratch local;
    SolverScratch& s = scratch ? *scratch : local;
    std::vector<ConstraintRow>& rows = s.rows;
    ProjectionResult res;
    bool fresh = false;          // the last iteration must factor anew
    double before = -1.0;        // the violation before a chord iteration, -1 after a fresh one
    s.factored.clear();          // nothing factored by this projection yet
    for (int iter = 0;; ++iter) {
        // After a correction the rows are measured first: usually that is all they are needed for.
        rows.clear();
        build(bodies, iter > 0, rows);
        ProjectionResult now = MeasureViolation(rows);
        now.iterations = iter;
        now.rankDeficient = res.rankDeficient;
        now.converged = now.positionError <= positionTol && now.angleError <= angleTol;
        res = now;
        if (res.converged || iter >= maxIterations) return res;
        if (iter > 0) {
            rows.clear();
            build(bodies, false, rows);
        }
        const double violation = std::max(res.positionError, res.angleError);
        if (before >= 0.0 && violation > kChordGain * before) fresh = true;
        // Rows that must move: equalities, and limits violated or about to be.
        s.sel.clear();
        const double near = std::min(positionTol, angleTol);
        for (size_t i = 0; i < rows.size(); ++i) {
            const ConstraintRow& r = rows[i];
            if (r.level != 1) continue;
            if (r.unilateral && r.err > near) continue;
            s.sel.push_back(int(i));
        }
        RowOperator& op = s.op;
        op.Reset(rows, s.sel, minv);
        const int m = op.size();
        s.b.resize(m);
        s.x.setZero(m);
        s.uni.resize(size_t(m));
        for (int i = 0; i < m; ++i) {
            const ConstraintRow& r = rows[size_t(s.sel[size_t(i)])];
            s.b(i) = -r.err;
            s.uni[size_t(i)] = r.unilateral;
        }
        const bool chord = !fresh && violation <= kChordBelow && FactorHolds(rows, s);
        BoundedResult br;
        if (chord) {
            s.factor.Solve(s.b, s.x);
            br.rankDeficient = s.factor.RankDeficient();
            before = violation;
        } else {
            bool enveloped = false;
            br = SolveSelection(s, s.x, &enveloped);
            before = -1.0;
            s.factored.clear();
            if (enveloped)
                for (int i : s.sel) s.factored.emplace_back(rows[size_t(i)].constraint, rows[size_t(i)].term);
        }
        fresh = false;
        res.rankDeficient = res.rankDeficient || br.rankDeficient;
        s.v.assign(bodies.size(), Vec3{});
        s.w.assign(bodies.size(), Vec3{});
        op.Apply(s.x, s.v, s.w);
        double scale = 1.0;
        if (maxStep > 0.0) {
            for (size_t k = 0; k < bodies.size(); ++k) {
                double big = std::max(Norm(s.v[k]), Norm(s.w[k]));
                if (big * scale > maxStep) scale = maxStep / big;
            }
        }
        for (size_t k = 0; k < bodies.size(); ++k) {
            bodies[k].x += scale * s.v[k];
            if (Norm(s.w[k]) > 0.0) bodies[k].R = RotationFromVector(scale * s.w[k]) * bodies[k].R;
        }
    }
}

}  // namespace pdeng
