/*
 * Turns one polygonal face into triangles given as corner numbers. ClipEars thins the corner list
 * to the indices still in play, projects the corners to 2D, then walks around the live indices
 * cutting ears until fewer than three remain. Convexity is judged in 3D against the normal, while
 * the containment test works on the projected points. Both read the same live list, so each cut
 * changes what later tests see.
 */
#include "render/drawables/EarClipping.h"

#include <cmath>

namespace {

// The smallest turn, against the normal, that makes a corner convex.
constexpr double kMinimumTurn = 1e-18;

struct Point2 {
    double u = 0.0;
    double v = 0.0;
};

// Twice the signed area of the triangle o, a, b: (0,0), (1,0), (0,1) gives 1, and swapping the
// last two gives -1.
double Cross(const Point2& o, const Point2& a, const Point2& b) {
    return (a.u - o.u) * (b.v - o.v) - (a.v - o.v) * (b.u - o.u);
}

// Inside or on the border, whichever way the triangle turns.
bool InTriangle(const Point2& p, const Point2& a, const Point2& b, const Point2& c) {
    const double d1 = Cross(a, b, p);
    const double d2 = Cross(b, c, p);
    const double d3 = Cross(c, a, p);
    const bool negative = d1 < 0.0 || d2 < 0.0 || d3 < 0.0;
    const bool positive = d1 > 0.0 || d2 > 0.0 || d3 > 0.0;
    return !(negative && positive);
}

bool Same(const Vector3& a, const Vector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

}  // namespace

void ClipEars(const std::vector<Vector3>& corners, const Vector3& normal, std::vector<FaceTriangle>& out) {
    out.clear();
    const int count = static_cast<int>(corners.size());
    if (count < 3) return;
    if (count == 3) {
        out.push_back({0, 1, 2});
        return;
    }

    // Triangles without area (two corners alike, or all on one line) draw
    // nothing and are left out.
    auto keep = [&](int a, int b, int c) {
        const Vector3 span = (corners[b] - corners[a]).Cross(corners[c] - corners[a]);
        if (span.x == 0.0 && span.y == 0.0 && span.z == 0.0) return;
        out.push_back({a, b, c});
    };

    std::vector<int> live;
    live.reserve(corners.size());
    for (int i = 0; i < count; ++i)
        if (!Same(corners[i], corners[i == 0 ? count - 1 : i - 1])) live.push_back(i);

    // The inside test drops the axis the normal is largest along.
    const double nx = std::fabs(normal.x), ny = std::fabs(normal.y), nz = std::fabs(normal.z);
    // Dropping the largest component keeps the projection from collapsing to a line: a normal of
    // (0.1, -0.9, 0.3) drops y. Ties fall to the later axis. A mirrored projection does no harm,
    // because InTriangle accepts either turning direction.
    const int dropped = (nx > ny && nx > nz) ? 0 : (ny > nz ? 1 : 2);
    std::vector<Point2> flat(corners.size());
    for (int i = 0; i < count; ++i) {
        const Vector3& p = corners[i];
        flat[i] = dropped == 0 ? Point2{p.y, p.z} : dropped == 1 ? Point2{p.z, p.x} : Point2{p.x, p.y};
    }

    auto isEar = [&](int a, int b, int c) {
        const Vector3 turn = (corners[b] - corners[a]).Cross(corners[c] - corners[b]);
        if (turn.Dot(normal) < kMinimumTurn) return false;
        for (int p : live) {
            if (p == a || p == b || p == c) continue;
            const Vector3& q = corners[p];
            if (Same(q, corners[a]) || Same(q, corners[b]) || Same(q, corners[c])) continue;
            if (InTriangle(flat[p], flat[a], flat[b], flat[c])) return false;
        }
        return true;
    };

    while (live.size() >= 3) {
        bool removed = false;
        size_t i = 0;
        while (live.size() >= 3 && i < live.size()) {
            const size_t m = live.size();
            const size_t middle = (i + 1) % m;
            const int a = live[i], b = live[middle], c = live[(i + 2) % m];
            if (isEar(a, b, c)) {
                keep(a, b, c);
                live.erase(live.begin() + static_cast<std::ptrdiff_t>(middle));
                removed = true;
                // When the pair wraps, the erased entry is index 0 and everything shifts down, so
                // i follows its corner. The step after a cut then starts at c: a square gives
                // 0,1,2 and then 2,3,0.
                if (middle < i) --i;
            }
            ++i;
        }
        if (!removed) {
            for (size_t k = 1; k + 1 < live.size(); ++k) keep(live[0], live[k], live[k + 1]);
            break;
        }
    }
}
