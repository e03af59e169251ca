/*
 * Holds a face mesh in three flat arrays: points, the point numbers of all corners in face order,
 * and for each face the end of its corner run. Build checks and takes over complete arrays and can
 * then stitch open edges, while ReadShape fills the arrays from a stream. Outline segments are
 * derived by sorting the edges of all faces so that shared ones become neighbours. Stored point
 * numbers are 0-based, but the face queries, edge records and stream use 1-based ones. Changes to
 * the points or corners must mark the segments as unbuilt.
 */
#include "model/TTriangleMesh.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_map>

#include "core/CVException.h"
#include "core/ObjectStreamInterfaces.h"
#include "core/TObjectStreamReader.h"
#include "core/TObjectStreamTextReader.h"
#include "core/TObjectStreamWriter.h"
#include "model/RenderServices.h"

namespace {

// Normals of two faces this close count as one plane.
constexpr double kPlanarTolerance = 1e-5;
// Boundary edges pair only when both their ends lie this close, relative to
// the diagonal of the points' box.
constexpr double kStitchTolerance = 1e-6;

// At most how many points of three reals the rest of the current record can
// hold, so that a count read from a file sizes nothing beyond its data.
size_t PointsInRecord(ObjectStreamReader* reader) {
    // The text reader counts values and the binary one bytes, so the divisors differ: 240 bytes of
    // 8-byte reals hold at most 240 / 24 = 10 points. For another kind of reader the answer is 0,
    // which only means that nothing is reserved ahead.
    if (auto* text = dynamic_cast<TObjectStreamTextReader*>(reader))
        return static_cast<size_t>(std::max(0L, text->GetRecordCount())) / 3;
    if (auto* binary = dynamic_cast<TObjectStreamReader*>(reader)) {
        const long real = binary->GetNumberFormat() == kNumberFormatIE32 ? 4 : 8;
        return static_cast<size_t>(std::max(0L, binary->GetCurrentRecordLength())) / static_cast<size_t>(3 * real);
    }
    return 0;
}

struct HalfEdge {
    int32_t a, b;  // 0-based point numbers
};

bool SameEdge(const HalfEdge& x, const HalfEdge& y) {
    return (x.a == y.a && x.b == y.b) || (x.a == y.b && x.b == y.a);
}

// Orders by the higher point number, then the lower, ignoring direction. Edges 2-5 and 5-2
// therefore become neighbours after sorting, which the pairing in StitchOpenEdges relies on.
bool EdgeBefore(const HalfEdge& x, const HalfEdge& y) {
    const int32_t xh = std::max(x.a, x.b), yh = std::max(y.a, y.b);
    if (xh != yh) return xh < yh;
    return std::min(x.a, x.b) < std::min(y.a, y.b);
}

// Cells of a uniform grid, for finding points near a point.
struct Cell {
    int64_t x, y, z;
    friend bool operator==(const Cell&, const Cell&) = default;
};

struct CellHash {
    // Different cells may share a hash value; the map then tells them apart by comparing all three
    // indices.
    size_t operator()(const Cell& c) const {
        uint64_t h = static_cast<uint64_t>(c.x) * 0x9E3779B97F4A7C15ull;
        h ^= static_cast<uint64_t>(c.y) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        h ^= static_cast<uint64_t>(c.z) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        return static_cast<size_t>(h);
    }
};

int64_t CellIndex(double v, double size) {
    // Far-off points share clamped cells: slower, never wrong, since every
    // candidate's distance is checked.
    const double i = std::floor(v / size);
    // The limit lies well inside the 64-bit range, so the neighbour search can add or subtract 1
    // without overflow.
    constexpr double kLimit = 4e18;
    return static_cast<int64_t>(std::clamp(i, -kLimit, kLimit));
}

// Union-find over point numbers: a point maps to the point that replaces it.
class PointMerger {
public:
    explicit PointMerger(size_t count) : parent_(count) {
        for (size_t i = 0; i < count; ++i) parent_[i] = static_cast<int32_t>(i);
    }
    // Follows the chain to the point that replaces v, then points every member of the chain
    // straight at it. After 5 maps to 3 and 3 to 1, Root(5) gives 1 and stores 1 for 5, which
    // keeps later lookups short.
    int32_t Root(int32_t v) {
        int32_t r = v;
        while (parent_[static_cast<size_t>(r)] != r) r = parent_[static_cast<size_t>(r)];
        while (parent_[static_cast<size_t>(v)] != r) {
            const int32_t next = parent_[static_cast<size_t>(v)];
            parent_[static_cast<size_t>(v)] = r;
            v = next;
        }
        return r;
    }
    // The root of `from` maps to the root of `to`.
    void Map(int32_t from, int32_t to) {
        const int32_t rf = Root(from), rt = Root(to);
        if (rf != rt) parent_[static_cast<size_t>(rf)] = rt;
    }
    bool IsRoot(int32_t v) const { return parent_[static_cast<size_t>(v)] == v; }

private:
    std::vector<int32_t> parent_;
};

}  // namespace

// The order is the one EdgeBefore uses, but with a three-way result. Edges 2-5 and 5-2 compare as
// 0, and 1-7 comes after 3-6 because 7 exceeds 6.
int CompareMeshEdges(const MeshEdgeRecord& x, const MeshEdgeRecord& y) {
    const int32_t xh = std::max(x.a, x.b), yh = std::max(y.a, y.b);
    if (xh != yh) return xh < yh ? -1 : 1;
    const int32_t xl = std::min(x.a, x.b), yl = std::min(y.a, y.b);
    if (xl != yl) return xl < yl ? -1 : 1;
    return 0;
}

bool IsSameEdge(const MeshEdgeRecord& x, const MeshEdgeRecord& y) {
    return (x.a == y.a && x.b == y.b) || (x.a == y.b && x.b == y.a);
}

TTriangleMesh::~TTriangleMesh() = default;

// --- Shape operations

int TTriangleMesh::AddVertex(const Vector3& /*point*/) { return 0; }

int TTriangleMesh::BeginFace() { return 0; }

void TTriangleMesh::Clear() {
    TShapeGeometry::Clear();
    faceEnds_.clear();
    corners_.clear();
    points_.clear();
    segmentsBuiltWith_ = -1;
}

int TTriangleMesh::GetEdgeIndex(int /*a*/, int /*b*/) { return 0; }

// The offset applies to the stored points, before any scale. Built segments hold copies of the old
// positions, so they count as unbuilt from here on.
void TTriangleMesh::Translate(const Vector3& offset) {
    for (Vector3& p : points_) p += offset;
    segmentsBuiltWith_ = -1;
}

void TTriangleMesh::GetVertex(Vector3& out, int /*vertex*/) const { out = Vector3(); }

// These are the stored points without the scale, unlike those from GetFaceVertex. The pointer is
// into the mesh's own array and does not outlast a change of that array.
const Vector3* TTriangleMesh::GetVertexArray(int* count) const {
    *count = GetPointCount();
    return points_.empty() ? nullptr : points_.data();
}

// Appends to the list, for each face, its corner count followed by its 1-based point numbers. Ends
// {3, 7} give a 3 with three numbers, then a 4 with four.
void TTriangleMesh::GetFaceIndexList(TIndexList& out, int* faceCount) const {
    *faceCount = GetFaceCount();
    int32_t start = 0;
    for (int32_t end : faceEnds_) {
        out.Add(end - start);
        for (int32_t c = start; c < end; ++c) out.Add(corners_[static_cast<size_t>(c)] + 1);
        start = end;
    }
}

bool TTriangleMesh::SelectFace(int /*face*/) { return false; }

void TTriangleMesh::AddFaceVertex(int /*vertex*/, bool /*registerEdge*/) {}

void TTriangleMesh::EndFace(bool /*closeEdge*/) {}

int TTriangleMesh::GetFaceVertexCount(int face) const {
    // Faces count from 1, and a number out of range has no corners. GetFaceVertexIndex relies on
    // this: with a count of 0 no corner passes its test, so it returns 0 instead of reading
    // outside the arrays.
    if (face < 1 || face > GetFaceCount()) return 0;
    return faceEnds_[static_cast<size_t>(face - 1)] - FaceStart(face);
}

int TTriangleMesh::GetFaceVertexIndex(int face, int corner) const {
    if (corner < 1 || corner > GetFaceVertexCount(face)) return 0;
    return corners_[static_cast<size_t>(FaceStart(face) + corner - 1)] + 1;
}

void TTriangleMesh::GetFaceVertex(Vector3& out, int face, int corner) const {
    const int v = GetFaceVertexIndex(face, corner);
    // Point numbers start at 1, so 0 can stand for no such corner, and the result is then a
    // default vector.
    if (v == 0) {
        out = Vector3();
        return;
    }
    const Vector3& p = points_[static_cast<size_t>(v - 1)];
    const Vector3& s = GetScale();
    out = Vector3(p.x * s.x, p.y * s.y, p.z * s.z);
}

// Only points used by a corner count, so a stray point does not enlarge the box. The scale is
// applied before comparing, because a negative factor swaps the lowest and highest values. Without
// faces or corners the outputs stay untouched.
bool TTriangleMesh::GetScaledBounds(double lo[3], double hi[3]) const {
    if (faceEnds_.empty() || corners_.empty()) return false;
    const Vector3& s = GetScale();
    Vector3 min(std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                std::numeric_limits<double>::infinity());
    Vector3 max = -min;
    for (int32_t c : corners_) {
        const Vector3& p = points_[static_cast<size_t>(c)];
        const Vector3 q(p.x * s.x, p.y * s.y, p.z * s.z);
        for (int k = 0; k < 3; ++k) {
            min[k] = std::min(min[k], q[k]);
            max[k] = std::max(max[k], q[k]);
        }
    }
    min.Get(lo);
    max.Get(hi);
    return true;
}

// --- Outline edges

void TTriangleMesh::BuildEdgeRecords(std::vector<MeshEdgeRecord>& out) {
    out.clear();
    out.reserve(corners_.size());
    const int faces = GetFaceCount();
    for (int f = 1; f <= faces; ++f) {
        Vector3 normal;
        GetFaceNormal(f, normal);
        const int32_t start = FaceStart(f), end = faceEnds_[static_cast<size_t>(f - 1)];
        for (int32_t p = start; p < end; ++p) {
            MeshEdgeRecord r;
            r.a = corners_[static_cast<size_t>(p)] + 1;
            r.b = corners_[static_cast<size_t>(p + 1 < end ? p + 1 : start)] + 1;
            r.normal = normal;
            r.face = f;
            out.push_back(r);
        }
    }
    std::sort(out.begin(), out.end(),
              [](const MeshEdgeRecord& x, const MeshEdgeRecord& y) { return CompareMeshEdges(x, y) < 0; });
}

// Appends two points per drawn edge to the list and does not empty it first. A shared edge is
// drawn once, and is left out when its two normals agree within the tolerance, unless planar edges
// are shown. An edge with no partner is always drawn. When three faces meet on an edge, two
// records pair up and the third is treated as unshared.
void TTriangleMesh::BuildEdgeSegments(std::vector<Vector3>& out) {
    std::vector<MeshEdgeRecord> records;
    BuildEdgeRecords(records);
    const bool planar = GetShowPlanarEdges();
    for (size_t i = 0; i < records.size();) {
        const MeshEdgeRecord& r = records[i];
        bool segment = true;
        size_t step = 1;
        if (i + 1 < records.size() && IsSameEdge(r, records[i + 1])) {
            const Vector3 d = r.normal - records[i + 1].normal;
            if (!planar && std::fabs(d.x) <= kPlanarTolerance && std::fabs(d.y) <= kPlanarTolerance &&
                std::fabs(d.z) <= kPlanarTolerance)
                segment = false;
            step = 2;
        }
        if (segment) {
            out.push_back(points_[static_cast<size_t>(r.a - 1)]);
            out.push_back(points_[static_cast<size_t>(r.b - 1)]);
        }
        i += step;
    }
    // Remembers the setting the segments were built with: 1 with planar edges, 0 without, while -1
    // elsewhere means not built.
    segmentsBuiltWith_ = planar ? 1 : 0;
}

// Since -1 matches neither setting, unbuilt segments are always stale, and built ones become so
// when the planar setting changes.
bool TTriangleMesh::EdgeSegmentsStale() const { return segmentsBuiltWith_ != (GetShowPlanarEdges() ? 1 : 0); }

// --- Building

bool TTriangleMesh::Fits(const std::vector<int32_t>& faceEnds, const std::vector<int32_t>& corners, size_t points) {
    // The ends may repeat, which gives an empty face, but must not fall, and the last must equal
    // the corner count. Starting from 0 also rejects a negative first end. For 7 corners {3, 7}
    // fits, while {3, 2} and {3, 6} do not.
    int32_t previous = 0;
    for (int32_t end : faceEnds) {
        if (end < previous) return false;
        previous = end;
    }
    if (static_cast<size_t>(previous) != corners.size()) return false;
    for (int32_t v : corners)
        if (v < 0 || static_cast<size_t>(v) >= points) return false;
    return true;
}

bool TTriangleMesh::Build(const std::vector<int32_t>* faceEnds, const std::vector<int32_t>* corners,
                          const std::vector<Vector3>* points, bool stitch, const std::vector<Vector3>* normals) {
    if (!faceEnds || !corners || !points) return false;
    // Works on copies, so the caller's arrays stay intact when the other Build moves its arguments
    // into the mesh.
    std::vector<Vector3> normalsCopy;
    if (normals) normalsCopy = *normals;
    return Build(std::vector<int32_t>(*faceEnds), std::vector<int32_t>(*corners), std::vector<Vector3>(*points),
                 stitch, normals ? &normalsCopy : nullptr);
}

bool TTriangleMesh::Build(std::vector<int32_t>&& faceEnds, std::vector<int32_t>&& corners,
                          std::vector<Vector3>&& points, bool stitch, std::vector<Vector3>* normals) {
    // The check comes before Clear, so arrays that do not fit leave the existing mesh as it was.
    if (!Fits(faceEnds, corners, points.size())) return false;
    Clear();
    faceEnds_ = std::move(faceEnds);
    corners_ = std::move(corners);
    points_ = std::move(points);
    // Normals that do not come one per face are not the faces' normals.
    if (normals && normals->size() == faceEnds_.size()) FaceNormals() = std::move(*normals);
    if (stitch) StitchOpenEdges();
    return true;
}

// Joins faces that touch but use separate points. Edges without a partner are collected, matched
// with nearby edges running the opposite way, and the points of each matched pair are merged. No
// position is averaged: a replaced point simply gives way to the other one.
void TTriangleMesh::StitchOpenEdges() {
    // a. The boundary edges, in the order of the sorted records.
    std::vector<HalfEdge> halves;
    halves.reserve(corners_.size());
    int32_t start = 0;
    for (int32_t end : faceEnds_) {
        for (int32_t p = start; p < end; ++p)
            halves.push_back({corners_[static_cast<size_t>(p)], corners_[static_cast<size_t>(p + 1 < end ? p + 1 : start)]});
        start = end;
    }
    std::sort(halves.begin(), halves.end(), EdgeBefore);
    std::vector<HalfEdge> boundary;
    for (size_t i = 0; i < halves.size();) {
        // Two equal neighbours are an edge already shared by two faces and are skipped together;
        // whatever is left alone is open.
        if (i + 1 < halves.size() && SameEdge(halves[i], halves[i + 1])) {
            i += 2;
        } else {
            boundary.push_back(halves[i]);
            ++i;
        }
    }
    halves = std::vector<HalfEdge>();
    // b.
    BeforeStitch();
    if (boundary.empty()) return;

    // c. Each boundary edge takes the nearest later one running the other way
    // within the tolerance; candidates are found through a grid over their
    // first points.
    Vector3 lo = points_.empty() ? Vector3() : points_[0], hi = lo;
    for (const Vector3& p : points_)
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    // A box diagonal of 10 gives a tolerance of 1e-5. Squares are compared later, which saves a
    // root per candidate.
    const double tol = kStitchTolerance * (hi - lo).Length();
    const double tol2 = tol * tol;
    // When all points coincide the tolerance is 0, and a cell size of 1 avoids dividing by it.
    // Only exactly equal points can match then.
    const double cellSize = tol > 0.0 && std::isfinite(tol) ? tol : 1.0;
    auto cellOf = [&](const Vector3& p) {
        return Cell{CellIndex(p.x, cellSize), CellIndex(p.y, cellSize), CellIndex(p.z, cellSize)};
    };
    auto point = [&](int32_t v) -> const Vector3& { return points_[static_cast<size_t>(v)]; };
    std::unordered_map<Cell, std::vector<int32_t>, CellHash> grid;
    grid.reserve(boundary.size());
    // The grid is keyed by first points because a partner runs the other way: it starts where the
    // searched edge ends.
    for (size_t j = 0; j < boundary.size(); ++j) grid[cellOf(point(boundary[j].a))].push_back(static_cast<int32_t>(j));

    std::vector<char> removed(boundary.size(), 0);
    PointMerger merger(points_.size());
    bool merged = false;
    for (size_t i = 0; i < boundary.size(); ++i) {
        if (removed[i]) continue;
        const HalfEdge e = boundary[i];
        const Vector3& pa = point(e.a);
        const Vector3& pb = point(e.b);
        // A cell is as wide as the tolerance, so a point close enough to pb lies at most one cell
        // away on each axis, and the 27 cells around it cover all candidates.
        const Cell c = cellOf(pb);
        int32_t best = -1;
        double bestSum = std::numeric_limits<double>::infinity();
        for (int64_t dx = -1; dx <= 1; ++dx)
            for (int64_t dy = -1; dy <= 1; ++dy)
                for (int64_t dz = -1; dz <= 1; ++dz) {
                    auto it = grid.find(Cell{c.x + dx, c.y + dy, c.z + dz});
                    if (it == grid.end()) continue;
                    for (int32_t j : it->second) {
                        // Only later edges qualify, so an edge that has found its partner is not
                        // chosen again, and one already taken is marked as removed.
                        if (static_cast<size_t>(j) <= i || removed[static_cast<size_t>(j)]) continue;
                        const HalfEdge& o = boundary[static_cast<size_t>(j)];
                        const Vector3 du = point(o.a) - pb;
                        const Vector3 dw = point(o.b) - pa;
                        const double su = du.Dot(du), sw = dw.Dot(dw);
                        // Each end is tested by itself, since the sum alone would not show which
                        // end is too far off.
                        if (su > tol2 || sw > tol2) continue;
                        const double sum = su + sw;
                        // On equal sums the lower index wins, so the choice does not depend on the
                        // order in which the cells are visited.
                        if (sum < bestSum || (sum == bestSum && j < best)) {
                            bestSum = sum;
                            best = j;
                        }
                    }
                }
        if (best < 0) continue;
        const HalfEdge& o = boundary[static_cast<size_t>(best)];
        // The ends are merged crosswise because the edges run in opposite directions. The earlier
        // edge's points replace those of the later one, following any merges already made.
        merger.Map(o.a, e.b);
        merger.Map(o.b, e.a);
        removed[static_cast<size_t>(best)] = 1;
        merged = true;
    }
    if (!merged) return;

    // d, e. Every corner takes its point's replacement; the points left
    // without a corner of their own are dropped and the rest renumbered.
    std::vector<int32_t> renumbered(points_.size(), -1);
    size_t kept = 0;
    for (size_t v = 0; v < points_.size(); ++v) {
        if (!merger.IsRoot(static_cast<int32_t>(v))) continue;
        renumbered[v] = static_cast<int32_t>(kept);
        // Compacting in place works because kept never exceeds v, so a slot is overwritten only
        // after its point has been handled. With point 1 of 0, 1, 2 merged away, point 2 moves to
        // slot 1.
        points_[kept++] = points_[v];
    }
    points_.resize(kept);
    // Going through Root matters: a merged point has -1 in the table, and only its root has a new
    // number.
    for (int32_t& c : corners_) c = renumbered[static_cast<size_t>(merger.Root(c))];
    segmentsBuiltWith_ = -1;
}

// Compares the arrays exactly and in order, so the same surface with its points numbered
// differently does not count as equal.
bool TTriangleMesh::IsSameMesh(const TTriangleMesh& other) const {
    return faceEnds_ == other.faceEnds_ && corners_ == other.corners_ && points_ == other.points_ &&
           GetScale() == other.GetScale();
}

// --- Stream form

void TTriangleMesh::WritePoints(ObjectStreamWriter* writer, bool scaled) const {
    const Vector3 s = scaled ? GetScale() : Vector3(1.0, 1.0, 1.0);
    {
        // The inner block closes the record of the points before the one of the faces opens.
        OptionalStreamScope<TStreamRecordScope> scope(writer);
        writer->WriteInt(GetPointCount());
        for (const Vector3& p : points_) {
            OptionalStreamScope<TStreamValueScope> valueScope(writer);
            writer->WriteReal(p.x * s.x);
            writer->WriteReal(p.y * s.y);
            writer->WriteReal(p.z * s.z);
        }
    }
    OptionalStreamScope<TStreamRecordScope> scope(writer);
    writer->WriteInt(GetFaceCount());
    int32_t start = 0;
    for (int32_t end : faceEnds_) {
        OptionalStreamScope<TStreamRecordScope> faceScope(writer);
        writer->WriteInt(end - start);
        OptionalStreamScope<TStreamValueScope> valueScope(writer);
        for (int32_t c = start; c < end; ++c) writer->WriteInt(corners_[static_cast<size_t>(c)] + 1);
        start = end;
    }
}

void TTriangleMesh::Write(ObjectStreamWriter* writer, bool geometry, bool /*edges*/, bool scale) const {
    // The base class is asked for neither geometry nor edges; the points and faces are written
    // here instead, in this class's own form.
    TShapeGeometry::Write(writer, false, false, scale);
    // Without the scale factors the points carry it.
    if (geometry) WritePoints(writer, !scale);
}

// The points go out without the scale, in the order ReadShape expects: point count, coordinates,
// face count, then each face's corner count and point numbers.
void TTriangleMesh::WriteShape(ObjectStreamWriter* writer) const { WritePoints(writer, false); }

void TTriangleMesh::ReadShape(ObjectStreamReader* reader, bool edges) {
    const long pointCount = reader->ReadLong();
    CheckShapeData(pointCount >= 0);
    // The reservation is capped by what the record can hold, so a huge count alone claims no
    // memory; the array still grows as points are read.
    points_.reserve(std::min(static_cast<size_t>(pointCount), PointsInRecord(reader)));
    for (long i = 0; i < pointCount; ++i) {
        const double x = reader->ReadReal();
        const double y = reader->ReadReal();
        const double z = reader->ReadReal();
        points_.emplace_back(x, y, z);
    }
    const long faceCount = reader->ReadLong();
    CheckShapeData(faceCount >= 0);
    for (long f = 0; f < faceCount; ++f) {
        const long corners = reader->ReadLong();
        CheckShapeData(corners >= 0);
        for (long c = 0; c < corners; ++c) {
            const long vertex = reader->ReadLong();
            // Stream numbers start at 1 and are checked against the count just read. The points
            // are appended, so the numbers fit only when the mesh was empty before the call.
            CheckShapeData(vertex >= 1 && vertex <= pointCount);
            corners_.push_back(static_cast<int32_t>(vertex - 1));
        }
        // Face ends are 32-bit, so the running corner total must fit before it is stored as one.
        CheckShapeData(corners_.size() <= static_cast<size_t>(std::numeric_limits<int32_t>::max()));
        faceEnds_.push_back(static_cast<int32_t>(corners_.size()));
    }
    if (edges) {
        const long count = reader->ReadLong();
        CheckShapeData(count >= 0);
        // The edge numbers are read only to move past them, since the outline is derived from the
        // faces.
        for (long e = 0; e < count; ++e) reader->ReadLong();
    }
    segmentsBuiltWith_ = -1;
}
