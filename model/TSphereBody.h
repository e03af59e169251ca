#pragma once
// The solid sphere ("Sphr") centred on the body's origin. It builds no faces:
// the engine receives the radius itself, and picking and frames on its
// surface are worked out analytically.

#include "model/TMassBody.h"

class TSphereBody : public TMassBody {
public:
    static constexpr long kRadiusRecord = 100006;
    static const ColorRGB kDefaultSphereColor;

    TSphereBody();
    ~TSphereBody() override;

    const ClassTagEntry& GetClassEntry() const override;

    double GetRadius() const { return radius_; }
    // Nothing when equal. Otherwise the shape and the mass go stale and
    // "Siz3" carries the old and new boxes.
    void SetRadius(double radius);

    // --- Body kind
    long GetShapeRecordKind() const override { return kRadiusRecord; }
    // Centred on the first point; the radius is the larger in-plane (x or y)
    // distance of the two.
    void SetFromDrag(const CoordinateFrame& sketch, const double first[3], const double second[3]) override;
    // Half the largest component.
    void SetSize(const double size[3]) override;
    // A resize through a face keeps the three extents equal.
    void ConstrainResize(double size[3], bool* free, int face) override;
    // A radius that is not positive becomes the world's marker size.
    void ApplyDefaultSize() override;
    bool HasPolyhedralShape() const override { return false; }
    // Only empties the geometry.
    void BuildShapeGeometry() override;
    // 4/3 pi |r|^3.
    double GetVolume() override;
    // Closed form (uniform and shape modes); custom values stay.
    void ComputeInertia() override;
    void GetBoundingBox(TBoundingBox& out) const override;
    double GetLargestExtent() const override { return radius_; }
    // The frame on the sphere in the direction of p (body coordinates), its
    // z axis along the outward normal; with grid snapping on, both angles
    // snap to whole multiples of 10 degrees toward zero. The face is unused.
    void GetSurfaceFrame(CoordinateFrame& out, int face, const double p[3]) override;
    // Where the ray from p1 through p2 (world coordinates) first meets the
    // sphere; a ray that misses gives the surface point toward the ray's
    // point nearest the centre.
    void PickSurface(CoordinateFrame& out, int face, const double p1[3], const double p2[3]) override;

    // --- World object
    bool ReadRecord(long kind, ObjectStreamReader* reader) override;
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override;
    // "Sphr", then the body's tag.
    void WriteClassTag(ObjectStreamWriter* writer) override;
    void WriteRecords(ObjectStreamWriter* writer) override;
    // The radius first for the engine and the Join snapshot.
    bool WriteExtraRecords(ObjectStreamWriter* writer, long purpose) override;
    void GetKindName(std::string& out) const override;

    // --- Attributes: 1342 radius.
    bool GetRealAttr(FourCC attribute, double* value, double* min, double* max, TDimensionCode* dimension,
                     bool* editable) override;
    bool SetRealAttr(FourCC attribute, double value) override;

private:
    double radius_ = 0.0;
};
