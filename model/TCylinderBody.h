#pragma once
// The solid right circular cylinder ("Cyli"): its axis is the body's z axis
// and it is centred on the body's origin. The surface is a prism of n facets
// (3..200) whose faces run counter-clockwise seen from outside; the mass
// properties are those of the true cylinder, in closed form. Points and rays
// map onto the caps or the side analytically for attaching coords.

#include "model/TMassBody.h"

class TCylinderBody : public TMassBody {
public:
    static constexpr long kSizeRecord = 100005;
    static constexpr long kMinFacets = 3;
    static constexpr long kMaxFacets = 200;
    static constexpr long kDefaultFacets = 16;
    static const ColorRGB kDefaultCylinderColor;

    TCylinderBody();
    ~TCylinderBody() override;

    const ClassTagEntry& GetClassEntry() const override;

    double GetRadius() const { return radius_; }
    double GetHeight() const { return height_; }
    long GetFacetCount() const { return facetCount_; }
    // Clamped to 3..200. A new count makes the shape stale and announces
    // "BRep" and "engX".
    void SetFacetCount(long count);
    // Nothing when both equal the stored values. Otherwise the shape and the
    // mass go stale and "Siz3" carries the old and new boxes.
    void SetRadiusAndHeight(double radius, double height);

    // --- Body kind
    long GetShapeRecordKind() const override { return kSizeRecord; }
    // The first point is the centre of the base circle in the sketch frame;
    // the radius is the larger in-plane distance, the height the z distance.
    void SetFromDrag(const CoordinateFrame& sketch, const double first[3], const double second[3]) override;
    // Radius half the larger of x and y, height z.
    void SetSize(const double size[3]) override;
    // Resizing through a side face keeps the section round; through a cap
    // it stays free.
    void ConstrainResize(double size[3], bool* free, int face) override;
    // Where the ray from p1 through p2 (world coordinates) meets the caps or
    // the side; a ray that passes by gives the side point nearest to it.
    void PickSurface(CoordinateFrame& out, int face, const double p1[3], const double p2[3]) override;
    // The frame on the cap or side nearest p (body coordinates): on a cap its
    // z axis along the cap's normal, on the side along the outward radius.
    // With grid snapping on, cap points snap to the grid (kept on the cap)
    // and side points to 10 degree steps and grid heights.
    void GetSurfaceFrame(CoordinateFrame& out, int face, const double p[3]) override;
    // A radius or height that is not positive becomes the world's marker size.
    void ApplyDefaultSize() override;
    void BuildShapeGeometry() override;
    // pi r^2 h.
    double GetVolume() override;
    // Closed form (uniform and shape modes); custom values stay.
    void ComputeInertia() override;
    void GetBoundingBox(TBoundingBox& out) const override;

    // --- World object
    bool ReadRecord(long kind, ObjectStreamReader* reader) override;
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override;
    // "Cyli", then the body's tag.
    void WriteClassTag(ObjectStreamWriter* writer) override;
    // The size record, then the body's.
    void WriteRecords(ObjectStreamWriter* writer) override;
    void GetKindName(std::string& out) const override;

    // --- Attributes: 1342 radius, 1264 height, 1343 facet count.
    bool GetRealAttr(FourCC attribute, double* value, double* min, double* max, TDimensionCode* dimension,
                     bool* editable) override;
    bool SetRealAttr(FourCC attribute, double value) override;
    bool GetLongAttr(FourCC attribute, int32_t* value, bool* editable) override;
    bool SetLongAttr(FourCC attribute, int32_t value) override;

private:
    long facetCount_ = kDefaultFacets;
    double height_ = 0.0;
    double radius_ = 0.0;
};
