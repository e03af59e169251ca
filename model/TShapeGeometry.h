#pragma once
// The polyhedral description of a body's surface: faces of vertices, from
// which outline edges are drawn, face normals are taken for shading, mass
// properties are integrated, and which is stored with the body.
//
// TShapeGeometry holds what every shape shares (face normals, a per-axis
// scale, a cache of outline segments); TPolyhedronGeometry is the general
// polyhedron of the box, sphere, cylinder and extruded polygon, built face by
// face:
//     Clear; AddVertex for every point; then per face BeginFace,
//     SelectFace (the returned number), AddFaceVertex (vertex, true) per
//     corner in boundary order, EndFace (true).
// Vertex, face and corner numbers are 1-based.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/TIndexedArray.h"
#include "core/TSortedArray.h"
#include "core/Vector3.h"

class ObjectStreamReader;
class ObjectStreamWriter;

using TVector3List = TIndexedArray<Vector3>;
using TIndexList = TIndexedArray<int32_t>;

// An undirected edge as two vertex numbers, low then high.
struct IndexPair {
    int32_t low = 0;
    int32_t high = 0;

    friend bool operator==(const IndexPair& a, const IndexPair& b) { return a.low == b.low && a.high == b.high; }
    // By low, then high.
    friend bool operator<(const IndexPair& a, const IndexPair& b) {
        return a.low < b.low || (a.low == b.low && a.high < b.high);
    }
};

// Pairs kept in ascending order (by low, then high): binary find, sorted
// insertion and a randomized quicksort come from the sorted array.
class TSortedIndexPairList : public TSortedArray<IndexPair> {
public:
    using TSortedArray<IndexPair>::TSortedArray;
};

// Shape data that cannot be right: throws the stream's damaged-record error,
// which the reader reports as a damaged file.
void CheckShapeData(bool good);

class TShapeGeometry {
public:
    TShapeGeometry() = default;
    virtual ~TShapeGeometry() = default;
    TShapeGeometry(const TShapeGeometry&) = delete;
    TShapeGeometry& operator=(const TShapeGeometry&) = delete;

    // Returns the new vertex number.
    virtual int AddVertex(const Vector3& point) = 0;
    // Returns the new face number.
    virtual int BeginFace() = 0;
    // Drops the cached normals and outline segments.
    virtual void Clear();
    // The 1-based number of the undirected edge (a, b), registered when new.
    virtual int GetEdgeIndex(int a, int b) = 0;
    virtual void Translate(const Vector3& offset) = 0;
    // The stored point (no scale applied); zero for a number that names no
    // vertex.
    virtual void GetVertex(Vector3& out, int vertex) const = 0;
    // The stored points and their count; null when there are none.
    virtual const Vector3* GetVertexArray(int* count) const = 0;
    // Appends, per face in order, its vertex count followed by its 1-based
    // vertex numbers; faceCount receives the number of faces.
    virtual void GetFaceIndexList(TIndexList& out, int* faceCount) const = 0;
    // The stream form: the scale factors when `scale`; the shape itself when
    // `geometry`. Outline edges are never written (`edges` is ignored).
    virtual void Write(ObjectStreamWriter* writer, bool geometry, bool edges, bool scale) const;
    // Reads what Write wrote (clearing first when `geometry`); with `edges`
    // an old edge table follows the shape and is passed over. Damaged shape
    // data (negative counts, vertex numbers out of range) throws the record
    // error, which the stream reader reports as a damaged file.
    virtual void Read(ObjectStreamReader* reader, bool geometry, bool edges, bool scale);
    // Makes the face current for AddFaceVertex; false when it does not exist.
    virtual bool SelectFace(int face) = 0;
    // Adds a corner to the current face (nothing when none is current).
    virtual void AddFaceVertex(int vertex, bool registerEdge) = 0;
    // Closes the current face (registering the closing edge when asked).
    virtual void EndFace(bool closeEdge) = 0;
    virtual int GetFaceCount() const = 0;
    // 0 for a number that names no face.
    virtual int GetFaceVertexCount(int face) const = 0;
    // The face's corner-th point; zero outside the face.
    virtual void GetFaceVertex(Vector3& out, int face, int corner) const = 0;
    // New factors drop the cached normals; the same factors change nothing.
    virtual void SetScale(double x, double y, double z);
    // Appends the two end points of every outline segment.
    virtual void BuildEdgeSegments(std::vector<Vector3>& out) = 0;

    const Vector3& GetScale() const { return scale_; }
    // Computes the per-face normals when none are cached.
    void ComputeFaceNormals();
    // The unit normal of the face: (0, 0, 1) for a face of fewer than three
    // corners, zero for a degenerate one. The fan of a face listed
    // counter-clockwise seen from a side gives the normal away from that
    // side.
    void GetFaceNormal(int face, Vector3& out);
    // The outline segments (built on first use, and again when the shape
    // says they are stale; elements 2k and 2k+1 of the vector are one
    // segment) as unscaled points, with the scale to apply.
    const std::vector<Vector3>& GetEdgeSegments(Vector3& scale);

protected:
    // One per face, face f at index f - 1; empty until computed.
    std::vector<Vector3>& FaceNormals() { return normals_; }

    // Writes and reads the shape proper (after the scale).
    virtual void WriteShape(ObjectStreamWriter* writer) const = 0;
    virtual void ReadShape(ObjectStreamReader* reader, bool edges) = 0;
    // True when the cached outline segments no longer fit the shape (they are
    // then built again); the cache is otherwise emptied only by Clear.
    virtual bool EdgeSegmentsStale() const { return false; }

private:
    std::vector<Vector3> normals_;
    Vector3 scale_{1.0, 1.0, 1.0};
    std::vector<Vector3> edgeSegments_;
};

class TPolyhedronGeometry;

// One face of a polyhedron: its vertex numbers in boundary order.
class TGeometryFace {
public:
    explicit TGeometryFace(TPolyhedronGeometry* owner) : owner_(owner) {}

    // Repeated points collapse: a vertex at the same place as the last corner
    // is not added. With registerEdge the edge from the last corner is
    // registered with the owner.
    void AddFaceVertex(int vertex, bool registerEdge);
    // Registers the edge from the last corner back to the first (when asked
    // and the face has two corners or more).
    void EndFace(bool closeEdge);

    int GetVertexCount() const { return static_cast<int>(vertices_.GetCount()); }
    // The corner's vertex number (1-based corner); 0 outside the face.
    int GetVertexNumber(int corner) const;

private:
    TIndexList vertices_;
    TPolyhedronGeometry* owner_;
};

class TPolyhedronGeometry : public TShapeGeometry {
public:
    TPolyhedronGeometry() = default;
    ~TPolyhedronGeometry() override;

    int AddVertex(const Vector3& point) override;
    int BeginFace() override;
    void Clear() override;
    int GetEdgeIndex(int a, int b) override;
    void Translate(const Vector3& offset) override;
    void GetVertex(Vector3& out, int vertex) const override;
    const Vector3* GetVertexArray(int* count) const override;
    void GetFaceIndexList(TIndexList& out, int* faceCount) const override;
    bool SelectFace(int face) override;
    void AddFaceVertex(int vertex, bool registerEdge) override;
    void EndFace(bool closeEdge) override;
    int GetFaceCount() const override { return static_cast<int>(faces_.GetCount()); }
    int GetFaceVertexCount(int face) const override;
    void GetFaceVertex(Vector3& out, int face, int corner) const override;
    // Per edge in list order: its low vertex, then its high vertex.
    void BuildEdgeSegments(std::vector<Vector3>& out) override;

    int GetVertexCount() const { return static_cast<int>(vertices_.GetCount()); }
    const TSortedIndexPairList& GetEdges() const { return edges_; }

protected:
    void WriteShape(ObjectStreamWriter* writer) const override;
    void ReadShape(ObjectStreamReader* reader, bool edges) override;

private:
    const TGeometryFace* FaceAt(int face) const;

    TVector3List vertices_;
    TIndexedArray<TGeometryFace*> faces_;  // owned
    TSortedIndexPairList edges_;
    TGeometryFace* currentFace_ = nullptr;
};
