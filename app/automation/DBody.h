#pragma once
// The automation wrapper of a body: its kind, the vertices and faces of its
// shape, transparency, bounding-box size, the vectors it shows and the value
// cells of its colour. A sphere's wrapper is a DSphere (DSphere.h).

#include <cstdint>

#include "app/automation/D3DObj.h"
#include "platform/dispatch/Variant.h"

class TMassBody;

class DBody : public D3DObj {
public:
    explicit DBody(TMassBody* body);

    static const MemberTable& ClassMembers();
    const MemberTable& GetMemberTable() const override { return ClassMembers(); }

    // --- Members
    // 1 sphere, 2 box, 3 extruded polygon, 4 polygon mesh, 5 cylinder, 0
    // another kind.
    int32_t GetBodyType() const;
    // x, y, z of every vertex of the shape in vertex order, scaled; empty
    // for a shape without vertices.
    Variant GetVertices() const;
    int32_t GetNumVertices() const;
    // Per face its vertex count, then its vertices as 0-based positions in
    // Vertices; empty for a shape without faces.
    Variant GetFaces() const;
    int32_t GetNumFaces() const;
    // 0.5 for a transparent body, 0 for an opaque one.
    double GetTransparency() const;
    // Any value but zero (of either sign) makes the body transparent.
    void SetTransparency(double value);
    void GetBoundingBoxExtents(double* x, double* y, double* z) const;
    // Resizes the shape to the extents, as the kind resizes (a sphere takes
    // half the largest). Error 1006 for an extent below zero or not finite,
    // with nothing changed.
    void SetBoundingBoxExtents(double x, double y, double z);
    // Whether the vector of that display id (1392, 1394, 1399, 1414, 1416,
    // 1417) is shown; false for any other id.
    bool GetShowVector(int32_t vectorId) const;
    // Any other id changes nothing.
    void SetShowVector(int32_t vectorId, bool show);
    // The value cell of the red (1), green (2) or blue (3) channel; none for
    // another component.
    DispatchPtr GetColor(int32_t component);

    // The wrapped body; 1010 once it is gone.
    TMassBody* GetBody() const;
    // The vector display ids ShowVector knows.
    static bool IsVectorId(int32_t vectorId);
};
