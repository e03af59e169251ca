#pragma once
// The polygon-mesh body ("PMsh"): a rigid body whose surface is an imported
// triangle mesh. It reads binary STL files into its TTriangleMesh, keeps a
// cached bounding box and volume, resizes by scaling the mesh per axis, can
// move its origin to its centre of mass and convert imported coordinates
// from the document's length unit, and stores the mesh in the document.
//
// The mesh is never rebuilt from a size: it changes only by import, reading,
// scaling, recentring and stitching, and each change announces "BRep" for
// the drawables.

#include <string>

#include "model/TMassBody.h"

class TTriangleMesh;
class UnitFormatter;

class TMeshBody : public TMassBody {
public:
    static constexpr long kMeshRecord = 100017;          // scale, points, faces
    static constexpr long kScaleRecord = 100018;         // scale only
    static constexpr long kStitchedMeshRecord = 100037;  // read only: as 100017, then stitched
    static constexpr long kOldMeshRecord = 100014;       // read only: points and faces, no scale
    static constexpr long kRecentreRecord = 100016;      // read only: recentre once loaded
    static constexpr long kConvertUnitsRecord = 100020;  // read only: convert units once loaded
    static constexpr long kSourceFileRecord = 50004;     // read only: an STL file to import
    static const ColorRGB kDefaultMeshColor;

    TMeshBody();
    ~TMeshBody() override;

    const ClassTagEntry& GetClassEntry() const override;

    TTriangleMesh& GetMesh() const { return *mesh_; }
    const std::string& GetSourcePath() const { return sourcePath_; }

    // Replaces the mesh by the facets of a binary STL file (welded by exact
    // coordinates, stitched when asked), converts from the document's length
    // unit when asked, and refreshes the caches. A refused file leaves the
    // mesh empty and throws CVException 1932 (the facet number as extra
    // value); a file that cannot be opened throws FileException and changes
    // nothing.
    void ReadStlFile(const std::string& path, bool convertUnits, bool stitch);
    // Scales the mesh per axis so that the bounding box takes the extents; a
    // zero extent, or an axis along which the mesh is flat, keeps its scale.
    // Announces "Siz3" with the old and new boxes.
    void SetExtents(const Vector3& extents);
    Vector3 GetExtents() const;
    // The shape announces "BRep"; mass properties and volume go stale.
    void RefreshAfterMeshChange();
    // Exchanges the meshes of the two bodies unless they are the same mesh;
    // always true.
    bool SwapMesh(TMeshBody* other);
    // Moves the mesh so that its centre of mass is the body origin, and the
    // origin by as much, so that the surface keeps its place in the world.
    void RecentreOnCentreOfMass();
    // Takes the mesh's coordinates (and the body's place) as given in the
    // unit system's length unit; nothing without a unit system.
    void ConvertImportUnits(UnitFormatter* units);

    // --- Body kind
    long GetShapeRecordKind() const override { return kScaleRecord; }
    void SetFromDrag(const CoordinateFrame&, const double[3], const double[3]) override {}
    void SetComputedVolume(double volume) override;
    void SetSize(const double size[3]) override;
    // Announces "BRep" (when the shape was marked valid) and keeps the shape
    // valid: the mesh is the shape.
    void InvalidateShapeGeometry() override;
    void BuildShapeGeometry() override {}
    // The volume of the closed surface.
    double GetVolume() override;
    void GetBoundingBox(TBoundingBox& out) const override;

    // --- World object
    bool ReadRecord(long kind, ObjectStreamReader* reader) override;
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override;
    // "PMsh", then the body's tag.
    void WriteClassTag(ObjectStreamWriter* writer) override;
    // The mesh record goes into a change only for the size attributes.
    bool WantsRecord(long kind, long word) const override;
    void ResolveReferences(ObjectStreamReader* reader, long kind, short field, TWorldObject* target) override;
    // The mesh record, then the body's.
    void WriteRecords(ObjectStreamWriter* writer) override;
    void GetKindName(std::string& out) const override;

    // --- Attributes: 1340, 1167, 1264, the extents along x, y, z.
    bool GetRealAttr(FourCC attribute, double* value, double* min, double* max, TDimensionCode* dimension,
                     bool* editable) override;
    bool SetRealAttr(FourCC attribute, double value) override;

private:
    // The box of the scaled corners; kept as it was for a mesh without faces.
    void RecomputeBoundingBox();
    // The closed surface's mass properties (volume and centre of mass).
    void SurfaceMassProperties(double centroid[3], double* volume);
    // After a mesh record: the shape announced, the caches made stale.
    void AfterMeshRecord();
    // The world's unit system, while loading also among the objects read.
    static UnitFormatter* FindUnitSystem(TWorldObject* world, ObjectStreamReader* reader);

    std::string sourcePath_;
    double boxMin_[3] = {0.0, 0.0, 0.0};
    double boxMax_[3] = {1e-20, 1e-20, 1e-20};
    double volume_ = 0.0;
    bool volumeValid_ = false;
    TTriangleMesh* mesh_;  // the body's shape geometry
};
