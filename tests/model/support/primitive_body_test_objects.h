#pragma once
// Stand-ins for the tests of the body kinds, their faces and their history:
// a body of any polyhedral shape given by vertices and faces (mass
// properties then come from the generic integration over the faces), and a
// space manager that snaps to a grid.

#include <vector>

#include "core/TGroup.h"
#include "core/Vector3.h"
#include "model/BodyFaces.h"
#include "model/InteractionServices.h"
#include "support/space_manager_defaults.h"

class TWorld;

namespace primitive_test {

inline constexpr FourCC kMeshBodyTag("tPMB");  // under "Mass"

// Registers the model's classes, the body classes, the box and the sphere,
// and the stand-in body (idempotent).
void RegisterPrimitiveTestClasses();

class MeshTestBody : public TMassBody {
public:
    MeshTestBody();
    const ClassTagEntry& GetClassEntry() const override;
    void WriteClassTag(ObjectStreamWriter* writer) override;

    // Vertices by 1-based number; each face lists its corners in boundary
    // order. The shape and the mass go stale.
    void SetMesh(std::vector<Vector3> vertices, std::vector<std::vector<int>> faces);

    void GetBoundingBox(TBoundingBox& out) const override;
    long GetShapeRecordKind() const override { return 0; }
    void SetFromDrag(const CoordinateFrame&, const double[3], const double[3]) override {}
    void SetSize(const double[3]) override {}
    void BuildShapeGeometry() override;

private:
    std::vector<Vector3> vertices_;
    std::vector<std::vector<int>> faces_;
};

// The cube [o, o + edge]^3 with outward faces listed counter-clockwise seen
// from outside (or all reversed).
void MakeCube(MeshTestBody& body, const Vector3& o, double edge, bool reversed = false);

// Rounds to multiples of its step when snapping is on; counts the calls.
class SnappingSpaceManager : public TGroup, public DefaultSpaceServices {
public:
    explicit SnappingSpaceManager(double step = 0.5, bool snapOn = true)
        : TGroup(true, true), step_(step), snapOn_(snapOn) {}
    const ClassTagEntry& GetClassEntry() const override;
    void WriteClassTag(ObjectStreamWriter* writer) override;

    double GetSymbolSize() override { return symbolSize; }
    bool IsSnapOn() override { return snapOn_; }
    bool SnapValue(double* value, bool onlyIfSnapOn) override;
    void PublishWorldExtentSize() override {}
    void GetWorkspaceExtent(TBoundingBox& out) override;

    double symbolSize = 0.25;
    int snapCalls = 0;

private:
    double step_;
    bool snapOn_;
};

// Adds a new snapping space manager to the world and returns it.
SnappingSpaceManager* AddSnappingSpaceManager(TWorld& world, double step = 0.5, bool snapOn = true);

}  // namespace primitive_test
