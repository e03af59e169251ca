#pragma once
// The shape of a mesh body: a surface given as a shared table of points and
// faces that list point numbers, as it comes from an imported triangle file.
// It answers the queries of every shape but keeps its points unscaled and
// applies the per-axis scale when faces are read; it is filled in one step
// (Build or Read), not face by face. Outline edges come from sorted
// half-edge records, and gaps of an imported surface whose neighbouring
// faces do not share their points can be closed by merging the points of
// matching boundary edges.
//
// Face f's corners are corner positions end(f-1) .. end(f) - 1 (0-based, with
// end(0) = 0); each corner holds a 0-based point number. The lists are plain
// vectors sized once: meshes of millions of triangles are usual.

#include <cstdint>
#include <vector>

#include "model/TShapeGeometry.h"

// One directed edge of one face: from point a to point b (1-based point
// numbers), with the face's unit normal and 1-based face number.
struct MeshEdgeRecord {
    int32_t a = -1;
    int32_t b = -1;
    Vector3 normal;
    int32_t face = -1;
};

// Orders records by (larger point number, smaller point number): the two
// half-edges of an edge shared by two faces compare equal and sort next to
// each other. -1, 0 or 1.
int CompareMeshEdges(const MeshEdgeRecord& x, const MeshEdgeRecord& y);
// True when the two records join the same two points, either way round.
bool IsSameEdge(const MeshEdgeRecord& x, const MeshEdgeRecord& y);

class TTriangleMesh : public TShapeGeometry {
public:
    TTriangleMesh() = default;
    ~TTriangleMesh() override;

    // --- Shape operations. Face-by-face building is not offered: AddVertex
    // and BeginFace answer 0, GetEdgeIndex, AddFaceVertex and EndFace do
    // nothing and SelectFace answers false.
    int AddVertex(const Vector3& point) override;
    int BeginFace() override;
    void Clear() override;
    int GetEdgeIndex(int a, int b) override;
    // Moves every stored point.
    void Translate(const Vector3& offset) override;
    // Always the zero vector: callers read corners through GetFaceVertex.
    void GetVertex(Vector3& out, int vertex) const override;
    // The stored, unscaled points.
    const Vector3* GetVertexArray(int* count) const override;
    void GetFaceIndexList(TIndexList& out, int* faceCount) const override;
    // The scale factors when `scale`; the points (multiplied by the scale
    // unless `scale`) and the faces when `geometry`.
    void Write(ObjectStreamWriter* writer, bool geometry, bool edges, bool scale) const override;
    bool SelectFace(int face) override;
    void AddFaceVertex(int vertex, bool registerEdge) override;
    void EndFace(bool closeEdge) override;
    int GetFaceCount() const override { return static_cast<int>(faceEnds_.size()); }
    int GetFaceVertexCount(int face) const override;
    // The corner's point multiplied by the scale per axis; zero outside.
    void GetFaceVertex(Vector3& out, int face, int corner) const override;
    // Unscaled points: every edge without a partner, and every shared edge
    // whose two faces differ in normal (or every shared edge while "Show
    // Planar Edges" is on).
    void BuildEdgeSegments(std::vector<Vector3>& out) override;

    // The 1-based point number of a corner (1-based) of a face (1-based); 0
    // outside the mesh.
    virtual int GetFaceVertexIndex(int face, int corner) const;
    // One record per corner pair of every face (the last corner back to the
    // first), sorted by CompareMeshEdges.
    virtual void BuildEdgeRecords(std::vector<MeshEdgeRecord>& out);
    // Called once by StitchOpenEdges before it merges points.
    virtual void BeforeStitch() {}

    // Replaces the mesh by a copy of the lists (running corner totals per
    // face, 0-based point numbers per corner, points) and, when given, takes
    // the face normals (one per face) instead of computing them; stitches
    // when asked. False, with the mesh unchanged, when a list is missing or
    // the lists do not fit together (totals that fall or do not end at the
    // corner count, point numbers outside the points).
    bool Build(const std::vector<int32_t>* faceEnds, const std::vector<int32_t>* corners,
               const std::vector<Vector3>* points, bool stitch, const std::vector<Vector3>* normals);
    // The same, taking the lists over.
    bool Build(std::vector<int32_t>&& faceEnds, std::vector<int32_t>&& corners, std::vector<Vector3>&& points,
               bool stitch, std::vector<Vector3>* normals);
    // Closes the gaps of a surface whose neighbouring faces do not share
    // their points: each boundary edge (a, b) is paired with the later
    // boundary edge (u, w) nearest to it (u against b, w against a), among
    // those whose two ends lie within 1e-6 of the points' box diagonal of
    // them; u becomes b and w becomes a in every corner, and the points left
    // unused are removed. Edges with no such partner (a real opening) stay
    // open. Face ends, face normals and the scale are kept.
    void StitchOpenEdges();
    // Same face ends, corners, points and scale, compared exactly.
    bool IsSameMesh(const TTriangleMesh& other) const;

    int GetPointCount() const { return static_cast<int>(points_.size()); }
    const std::vector<int32_t>& GetFaceEnds() const { return faceEnds_; }
    const std::vector<int32_t>& GetCorners() const { return corners_; }
    const std::vector<Vector3>& GetPoints() const { return points_; }
    // The box of the scaled corners of every face; false (out unchanged)
    // without faces.
    bool GetScaledBounds(double lo[3], double hi[3]) const;

protected:
    void WriteShape(ObjectStreamWriter* writer) const override;
    // Counts and point numbers are checked: damage is the record error.
    void ReadShape(ObjectStreamReader* reader, bool edges) override;
    bool EdgeSegmentsStale() const override;

private:
    // First corner position (0-based) of a face (1-based).
    int32_t FaceStart(int face) const { return face <= 1 ? 0 : faceEnds_[static_cast<size_t>(face - 2)]; }
    void WritePoints(ObjectStreamWriter* writer, bool scaled) const;
    static bool Fits(const std::vector<int32_t>& faceEnds, const std::vector<int32_t>& corners, size_t points);

    std::vector<int32_t> faceEnds_;
    std::vector<int32_t> corners_;
    std::vector<Vector3> points_;
    // The "Show Planar Edges" switch the cached outline was built with; -1
    // when it is out of date.
    int segmentsBuiltWith_ = -1;
};
