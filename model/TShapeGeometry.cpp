/*
 * Stores a surface as lists of points, faces and undirected edges that refer to one another by
 * 1-based numbers, and derives face normals and outline segments from them on demand. Faces are
 * filled through a single current face, set by SelectFace and dropped by EndFace, and edges are
 * registered as corners are added. Normals and segments are cached, and an empty cache means not
 * yet computed. The stream holds points and faces, and reading replays the normal building calls,
 * which registers the edges again.
 */
#include "model/TShapeGeometry.h"

#include <algorithm>
#include <optional>

#include "core/CVException.h"
#include "core/ObjectStreamInterfaces.h"
#include "core/TObjectStreamWriter.h"

// Returns only when the data is good, so callers may use the checked value straight afterwards.
void CheckShapeData(bool good) {
    if (!good) ThrowCVException(stream_codes::kRecordMalformed);
}

// --- TShapeGeometry

void TShapeGeometry::Clear() {
    // The scale is kept, so a shape that is cleared and rebuilt does not need it set again.
    normals_.clear();
    edgeSegments_.clear();
}

void TShapeGeometry::SetScale(double x, double y, double z) {
    if (x == scale_.x && y == scale_.y && z == scale_.z) return;
    scale_.Set(x, y, z);
    // The outline segments can stay: they hold unscaled points, and GetEdgeSegments hands out the
    // scale beside them.
    normals_.clear();
}

void TShapeGeometry::ComputeFaceNormals() {
    if (!normals_.empty()) return;
    const int faces = GetFaceCount();
    // Every face starts with this direction, which is what a face of fewer than three corners
    // keeps.
    normals_.assign(static_cast<size_t>(std::max(faces, 0)), Vector3(0.0, 0.0, 1.0));
    for (int f = 1; f <= faces; ++f) {
        const int k = GetFaceVertexCount(f);
        if (k < 3) continue;
        Vector3 first, previous, next;
        GetFaceVertex(first, f, 1);
        GetFaceVertex(previous, f, 2);
        Vector3 n;
        // Sums the cross products of a triangle fan around corner 1, so the sum's length is twice
        // the area of a flat face. For the unit square (0,0,0), (1,0,0), (1,1,0), (0,1,0) the two
        // triangles each give (0,0,-1); the sum (0,0,-2) becomes the normal (0,0,-1).
        for (int b = 2; b <= k - 1; ++b) {
            GetFaceVertex(next, f, b + 1);
            n += (next - first).Cross(previous - first);
            previous = next;
        }
        const double length = n.Length();
        // Corners on one line sum to zero; that vector is stored as it is, avoiding a division by
        // zero.
        if (length > 0.0) n *= 1.0 / length;
        normals_[static_cast<size_t>(f - 1)] = n;
    }
}

void TShapeGeometry::GetFaceNormal(int face, Vector3& out) {
    ComputeFaceNormals();
    if (face < 1 || static_cast<size_t>(face) > normals_.size()) {
        out = Vector3(0.0, 0.0, 1.0);
        return;
    }
    out = normals_[static_cast<size_t>(face - 1)];
}

// The result refers to the cache itself, so it changes with the next rebuild or Clear. A shape
// without edges leaves the cache empty and is built again at each call.
const std::vector<Vector3>& TShapeGeometry::GetEdgeSegments(Vector3& scale) {
    if (edgeSegments_.empty() || EdgeSegmentsStale()) {
        edgeSegments_.clear();
        BuildEdgeSegments(edgeSegments_);
    }
    scale = scale_;
    return edgeSegments_;
}

// No flags are stored, so the reader must be given the same `geometry` and `scale` choices.
void TShapeGeometry::Write(ObjectStreamWriter* writer, bool geometry, bool /*edges*/, bool scale) const {
    if (scale) {
        writer->WriteReal(scale_.x);
        writer->WriteReal(scale_.y);
        writer->WriteReal(scale_.z);
    }
    if (geometry) WriteShape(writer);
}

void TShapeGeometry::Read(ObjectStreamReader* reader, bool geometry, bool edges, bool scale) {
    if (geometry) Clear();
    if (scale) {
        const double x = reader->ReadReal();
        const double y = reader->ReadReal();
        const double z = reader->ReadReal();
        SetScale(x, y, z);
    }
    if (geometry) ReadShape(reader, edges);
}

// --- TGeometryFace

void TGeometryFace::AddFaceVertex(int vertex, bool registerEdge) {
    // Corners are 1-based, so the count is also the number of the last corner.
    const long count = vertices_.GetCount();
    if (count > 0) {
        const int last = vertices_[count];
        Vector3 u, v;
        owner_->GetVertex(u, last);
        owner_->GetVertex(v, vertex);
        // Compares places, not numbers. If vertices 4 and 5 coincide, adding 4, 5, 6 keeps 4 and 6
        // and registers the edge 4-6. Only the preceding corner is compared, not the first.
        if (u == v) return;
        if (registerEdge) owner_->GetEdgeIndex(last, vertex);
    }
    vertices_.Add(vertex);
}

void TGeometryFace::EndFace(bool closeEdge) {
    const long count = vertices_.GetCount();
    // One corner would give an edge from a vertex to itself. With two, the closing edge equals the
    // one already registered and is simply found again.
    if (closeEdge && count >= 2) owner_->GetEdgeIndex(vertices_[count], vertices_[1]);
}

int TGeometryFace::GetVertexNumber(int corner) const {
    if (corner < 1 || corner > vertices_.GetCount()) return 0;
    return vertices_[corner];
}

// --- TPolyhedronGeometry

TPolyhedronGeometry::~TPolyhedronGeometry() {
    for (long i = 1; i <= faces_.GetCount(); ++i) delete faces_[i];
}

// Points are not merged here: a repeated point gets a number of its own.
int TPolyhedronGeometry::AddVertex(const Vector3& point) {
    vertices_.Add(point);
    return GetVertexCount();
}

int TPolyhedronGeometry::BeginFace() {
    // The unique_ptr keeps the face until Add has returned, so an exception from Add does not leak
    // it. The new face is not made current; SelectFace does that.
    auto face = std::make_unique<TGeometryFace>(this);
    faces_.Add(face.get());
    face.release();  // the face list owns it now
    return GetFaceCount();
}

void TPolyhedronGeometry::Clear() {
    TShapeGeometry::Clear();
    // The current face is one of those deleted below, so the pointer has to be dropped with them.
    currentFace_ = nullptr;
    // Runs from the end so that removing an entry does not renumber those still to be deleted.
    for (long i = faces_.GetCount(); i >= 1; --i) {
        delete faces_[i];
        faces_.RemoveAt(i);
    }
    edges_.RemoveAll();
    vertices_.RemoveAll();
}

// Ordering the pair makes (7, 3) and (3, 7) the same edge. The list is sorted, so a number holds
// only until another edge is inserted: adding 1-4 to 1-2, 2-3 moves 2-3 from 2 to 3.
int TPolyhedronGeometry::GetEdgeIndex(int a, int b) {
    const IndexPair pair{std::min(a, b), std::max(a, b)};
    if (long found = edges_.Find(pair)) return static_cast<int>(found);
    return static_cast<int>(edges_.Add(pair));
}

// Faces and edges refer to points by number, and a shift leaves directions alone, so neither they
// nor the normals need changing.
void TPolyhedronGeometry::Translate(const Vector3& offset) {
    for (long i = 1; i <= vertices_.GetCount(); ++i) vertices_[i] += offset;
}

void TPolyhedronGeometry::GetVertex(Vector3& out, int vertex) const {
    if (vertex < 1 || vertex > vertices_.GetCount()) {
        out = Vector3();
        return;
    }
    out = vertices_[vertex];
}

const Vector3* TPolyhedronGeometry::GetVertexArray(int* count) const {
    *count = GetVertexCount();
    return *count > 0 ? vertices_.ElementAt(1) : nullptr;
}

// A triangle 1, 2, 3 followed by a triangle 1, 3, 4 appends 3, 1, 2, 3, 3, 1, 3, 4. What `out`
// already holds is kept.
void TPolyhedronGeometry::GetFaceIndexList(TIndexList& out, int* faceCount) const {
    *faceCount = GetFaceCount();
    for (long f = 1; f <= faces_.GetCount(); ++f) {
        const TGeometryFace* face = faces_[f];
        out.Add(face->GetVertexCount());
        for (int c = 1; c <= face->GetVertexCount(); ++c) out.Add(face->GetVertexNumber(c));
    }
}

bool TPolyhedronGeometry::SelectFace(int face) {
    // A failed selection leaves the earlier current face in place.
    if (face < 1 || face > faces_.GetCount()) return false;
    currentFace_ = faces_[face];
    return true;
}

void TPolyhedronGeometry::AddFaceVertex(int vertex, bool registerEdge) {
    if (currentFace_) currentFace_->AddFaceVertex(vertex, registerEdge);
}

void TPolyhedronGeometry::EndFace(bool closeEdge) {
    if (currentFace_) currentFace_->EndFace(closeEdge);
    // Until the next SelectFace, further corners are ignored.
    currentFace_ = nullptr;
}

const TGeometryFace* TPolyhedronGeometry::FaceAt(int face) const {
    return face >= 1 && face <= faces_.GetCount() ? faces_[face] : nullptr;
}

int TPolyhedronGeometry::GetFaceVertexCount(int face) const {
    const TGeometryFace* f = FaceAt(face);
    return f ? f->GetVertexCount() : 0;
}

void TPolyhedronGeometry::GetFaceVertex(Vector3& out, int face, int corner) const {
    const TGeometryFace* f = FaceAt(face);
    // A missing face or corner becomes vertex number 0, which GetVertex turns into the zero point.
    GetVertex(out, f ? f->GetVertexNumber(corner) : 0);
}

void TPolyhedronGeometry::BuildEdgeSegments(std::vector<Vector3>& out) {
    TIndexedArrayIterator<IndexPair> it(&edges_);
    while (it.Next()) {
        const IndexPair& edge = *it.Current();
        Vector3 low, high;
        GetVertex(low, edge.low);
        GetVertex(high, edge.high);
        out.push_back(low);
        out.push_back(high);
    }
}

void TPolyhedronGeometry::WriteShape(ObjectStreamWriter* writer) const {
    {
        // The inner block ends this scope before the one for the faces opens, so the two lists are
        // written side by side and not nested.
        OptionalStreamScope<TStreamRecordScope> scope(writer);
        writer->WriteInt(GetVertexCount());
        for (long i = 1; i <= vertices_.GetCount(); ++i) {
            OptionalStreamScope<TStreamValueScope> valueScope(writer);
            const Vector3& p = vertices_[i];
            writer->WriteReal(p.x);
            writer->WriteReal(p.y);
            writer->WriteReal(p.z);
        }
    }
    OptionalStreamScope<TStreamRecordScope> scope(writer);
    writer->WriteInt(GetFaceCount());
    for (long f = 1; f <= faces_.GetCount(); ++f) {
        OptionalStreamScope<TStreamRecordScope> faceScope(writer);
        const TGeometryFace* face = faces_[f];
        writer->WriteInt(face->GetVertexCount());
        OptionalStreamScope<TStreamValueScope> valueScope(writer);
        for (int c = 1; c <= face->GetVertexCount(); ++c) writer->WriteInt(face->GetVertexNumber(c));
    }
}

void TPolyhedronGeometry::ReadShape(ObjectStreamReader* reader, bool edges) {
    // Counts are not trusted for sizing anything: every element is read
    // before it is stored, so a false count ends at the end of the data.
    const long vertexCount = reader->ReadLong();
    CheckShapeData(vertexCount >= 0);
    for (long i = 0; i < vertexCount; ++i) {
        const double x = reader->ReadReal();
        const double y = reader->ReadReal();
        const double z = reader->ReadReal();
        AddVertex(Vector3(x, y, z));
    }
    const long faceCount = reader->ReadLong();
    CheckShapeData(faceCount >= 0);
    for (long f = 0; f < faceCount; ++f) {
        // The face is selected by the number just returned, and the corners go through
        // AddFaceVertex, so coinciding neighbours collapse and the face may keep fewer corners
        // than the data lists.
        SelectFace(BeginFace());
        const long corners = reader->ReadLong();
        CheckShapeData(corners >= 0);
        for (long c = 0; c < corners; ++c) {
            const long vertex = reader->ReadLong();
            // Checking against the count in the data is enough because Read has cleared the shape,
            // so the stored points are numbered 1 to vertexCount.
            CheckShapeData(vertex >= 1 && vertex <= vertexCount);
            AddFaceVertex(static_cast<int>(vertex), true);
        }
        EndFace(true);
    }
    // The pairs are read just to bring the stream past them; the edges were already registered
    // from the faces above.
    if (edges) {
        const long edgeCount = reader->ReadLong();
        CheckShapeData(edgeCount >= 0);
        for (long e = 0; e < edgeCount; ++e) {
            reader->ReadLong();
            reader->ReadLong();
        }
    }
}
