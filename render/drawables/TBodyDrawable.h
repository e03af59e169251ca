#pragma once
// The drawable of a body drawn from its shape geometry (boxes, polygon
// meshes, extruded polygons): filled faces with outward normals in shaded
// mode, the outline edges in wire frame, each kept as a display list in the
// body's own coordinates. Colour and placement are applied outside the
// lists, so moving, recolouring or selecting the body recompiles nothing; a
// new size, mesh or transparency does.
//
// Selection passes emit the faces directly, never through a list: a naming
// pass names each face (0, then the face number from 1) below the
// drawable's own name.

#include <vector>

#include "core/Vector3.h"
#include "render/drawables/DisplayList.h"
#include "render/drawables/EarClipping.h"
#include "render/drawables/TObjectDrawable.h"

class TMassBody;
class TPolygonBody;
class TShapeGeometry;

class TBodyDrawable : public TObjectDrawable {
public:
    TBodyDrawable(const GLContextProvider* context, TMassBody* body);

    // Only in wire frame and shaded mode.
    void Draw(const RenderRequest& request) override;
    // "Siz3", "BRep" and "Tran" from the body rebuild the lists.
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override;
    bool IsOpaque(const RenderRequest& request) override;
    void DrawPickBox(const RenderRequest& request) override;
    bool UsesPickBox(const Vector3& worldPoint) override;
    void DrawGeometry(const RenderRequest& request) override;

    TMassBody* GetMassBody() const;
    const DisplayList& GetShadedList() const { return shadedList_; }
    const DisplayList& GetWireList() const { return wireList_; }

protected:
    // Every face as triangles with its outward normal; with `named`, each
    // face under its own selection name.
    void EmitFaces(TShapeGeometry& shape, bool named);
    // The outline edges as lines, scaled by the shape's factors.
    void EmitEdges(TShapeGeometry& shape);

private:
    void EmitFace(TShapeGeometry& shape, int face, const Vector3& outward);

    DisplayList shadedList_;
    DisplayList wireList_;
    // The planar-edges switch the wire list was compiled under: mesh edges
    // follow it.
    bool wireShowsPlanarEdges_ = false;
    std::vector<Vector3> corners_;
    std::vector<FaceTriangle> triangles_;
};

// An extruded polygon: while its outline is still open (being sketched) a
// polyline in its plane, then a solid like any body.
class TPolygonBodyDrawable : public TBodyDrawable {
public:
    TPolygonBodyDrawable(const GLContextProvider* context, TPolygonBody* body);
    void DrawGeometry(const RenderRequest& request) override;
};
