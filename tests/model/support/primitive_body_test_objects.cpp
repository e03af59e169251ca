/*
 * Registers the classes the primitive-body tests need and supplies a body built from vertex and
 * face lists, a cube mesh for it and a grid-snapping space manager. SetMesh just stores the lists
 * and marks shape and mass stale; BuildShapeGeometry then copies them into the geometry that the
 * constructor installed, while GetBoundingBox reads the stored vertices directly. Face corners are
 * 1-based vertex numbers throughout.
 */
#include "support/primitive_body_test_objects.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

#include "core/ClassRegistry.h"
#include "core/TBoundingBox.h"
#include "model/BodyClasses.h"
#include "model/PrimitiveBodyClasses.h"
#include "model/TShapeGeometry.h"
#include "model/TWorld.h"
#include "support/model_test_objects.h"

namespace primitive_test {

void RegisterPrimitiveTestClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        model_test::RegisterModelTestClasses();
        RegisterBodyClasses();
        RegisterPrimitiveBodyClasses();
        ClassRegistry::Global().Register(kMeshBodyTag, FourCC("Mass"), false, &MakeTaggedObject<MeshTestBody>);
    });
}

MeshTestBody::MeshTestBody() { SetShapeGeometry(std::make_unique<TPolyhedronGeometry>()); }

const ClassTagEntry& MeshTestBody::GetClassEntry() const { return ClassEntryFor(kMeshBodyTag); }

void MeshTestBody::WriteClassTag(ObjectStreamWriter* writer) {
    writer->WriteTag(kMeshBodyTag);
    TMassBody::WriteClassTag(writer);
}

void MeshTestBody::SetMesh(std::vector<Vector3> vertices, std::vector<std::vector<int>> faces) {
    vertices_ = std::move(vertices);
    faces_ = std::move(faces);
    InvalidateShapeGeometry();
    InvalidateMass();
}

void MeshTestBody::GetBoundingBox(TBoundingBox& out) const {
    out.Reset();
    for (const Vector3& v : vertices_) {
        double p[3];
        v.Get(p);
        out.AddPoint(p);
    }
}

void MeshTestBody::BuildShapeGeometry() {
    TShapeGeometry* shape = GetShapeGeometryIfAny();
    // The old shape goes first, since added vertices are numbered by position and leftovers would
    // shift the numbers the faces use. Vertices go in before the faces that refer to them.
    shape->Clear();
    for (const Vector3& v : vertices_) shape->AddVertex(v);
    for (const auto& face : faces_) {
        shape->SelectFace(shape->BeginFace());
        for (int v : face) shape->AddFaceVertex(v, true);
        shape->EndFace(true);
    }
}

void MakeCube(MeshTestBody& body, const Vector3& o, double e, bool reversed) {
    std::vector<Vector3> v;
    // Vertex 1 + x + 2y + 4z is the corner (x, y, z) of the unit cube.
    for (int i = 0; i < 8; ++i) v.push_back(o + Vector3(i & 1 ? e : 0, i & 2 ? e : 0, i & 4 ? e : 0));
    // Corner order sets the outward side: {1, 2, 6, 5} runs (0,0,0), (1,0,0), (1,0,1), (0,0,1), so
    // its normal points to -y. Reversing a list flips that normal.
    std::vector<std::vector<int>> faces = {
        {1, 3, 4, 2},  // z = 0, seen from below
        {5, 6, 8, 7},  // z = e
        {1, 2, 6, 5},  // y = 0
        {3, 7, 8, 4},  // y = e
        {1, 5, 7, 3},  // x = 0
        {2, 4, 8, 6},  // x = e
    };
    if (reversed)
        for (auto& f : faces) std::reverse(f.begin(), f.end());
    body.SetMesh(v, faces);
}

const ClassTagEntry& SnappingSpaceManager::GetClassEntry() const { return ClassEntryFor(FourCC("SMgr")); }

void SnappingSpaceManager::WriteClassTag(ObjectStreamWriter* writer) { writer->WriteTag(FourCC("SMgr")); }

bool SnappingSpaceManager::SnapValue(double* value, bool onlyIfSnapOn) {
    ++snapCalls;
    // A refused call leaves the value alone but has already been counted. With step 0.5, 1.3 gives
    // round(2.6) = 3 and becomes 1.5; halves round away from zero.
    if (onlyIfSnapOn && !snapOn_) return false;
    *value = std::round(*value / step_) * step_;
    return true;
}

void SnappingSpaceManager::GetWorkspaceExtent(TBoundingBox& out) { out.SetZero(); }

SnappingSpaceManager* AddSnappingSpaceManager(TWorld& world, double step, bool snapOn) {
    auto* manager = new SnappingSpaceManager(step, snapOn);
    manager->SetId(world.NewObjectId());
    world.AddChild(manager);
    return manager;
}

}  // namespace primitive_test
