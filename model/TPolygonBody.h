#pragma once
// The extruded polygon ("Poly"): a prism made by extruding a closed 2-D
// outline along the body's z axis. The outline is kept in the size it was
// drawn in (its natural size); the body's width, length and depth scale it.
// While it is being sketched the outline is open and the body is a polyline;
// once closed it is a solid whose faces run counter-clockwise seen from
// outside, with its mass properties integrated over that surface.

#include "model/TMassBody.h"

class TPolygonBody : public TMassBody {
public:
    static constexpr long kOutlineRecord = 100007;
    static const ColorRGB kDefaultPolygonColor;

    // One outline point in the sketch plane.
    struct OutlinePoint {
        double x = 0.0;
        double y = 0.0;
        friend bool operator==(const OutlinePoint& a, const OutlinePoint& b) { return a.x == b.x && a.y == b.y; }
    };
    using Outline = TIndexedArray<OutlinePoint>;

    TPolygonBody();
    ~TPolygonBody() override;

    const ClassTagEntry& GetClassEntry() const override;

    // --- Outline
    const Outline& GetVertices() const { return *outline_; }
    bool IsOutlineClosed() const { return closed_; }
    bool IsDepthSketching() const { return depthSketching_; }
    bool IsDownward() const { return downward_; }
    // Width (x), length (y), depth (z).
    const Vector3& GetDimensions() const { return size_; }
    // The outline's own extent (depth 0).
    const Vector3& GetNaturalSize() const { return natural_; }
    // Stores every component that is finite and non-zero; the others keep
    // their value. While the depth is dragged a negative depth is stored as
    // its magnitude and marks the extrusion as downward. A change makes the
    // shape and the mass stale and sends "Siz3".
    void SetDimensions(const Vector3& size);
    // Drops a point equal to the one kept before it, and a last point equal
    // to the first.
    void RemoveDuplicatePoints();

    // --- Sketching; points arrive in the sketch frame as the anchor and the
    // pointer, and the body sits at the anchor.
    // Fixes the rubber-band point where the pointer is and starts a new one;
    // a click on the last fixed point adds nothing.
    void AddOutlinePoint(const CoordinateFrame& sketch, const double anchor[3], const double pointer[3]);
    // Moves the rubber-band point to the pointer.
    void MoveLastOutlinePoint(const CoordinateFrame& sketch, const double anchor[3], const double pointer[3]);
    // Removes the rubber-band point (count 1) or it and the point before it
    // (count 2); with three points or more left the outline is closed.
    // Answers whether it was closed.
    bool RemoveOutlinePoints(long count);
    // Sizes the extrusion by the pointer's height above the sketch plane.
    void DragDepth(const CoordinateFrame& sketch, const double anchor[3], const double pointer[3]);
    // Ends the depth drag: the solid is centred on its origin along z, the
    // origin moved so that the solid stays where it was drawn.
    void FinishOutline();

    // --- Body kind
    bool IsShapeComplete() const override { return closed_ && !depthSketching_; }
    long GetShapeRecordKind() const override { return kOutlineRecord; }
    // The body sits at the first point; width and length are the in-plane
    // distances, the depth the z difference.
    void SetFromDrag(const CoordinateFrame& sketch, const double first[3], const double second[3]) override;
    // Keeps the integrated volume.
    void SetComputedVolume(double volume) override;
    void SetSize(const double size[3]) override;
    // Sizes that are not positive become a tenth of the largest one, or the
    // world's marker size when none is positive.
    void ApplyDefaultSize() override;
    void BuildShapeGeometry() override;
    // The volume of the closed surface.
    double GetVolume() override;
    // Outline points + 2 when closed, else 0.
    int GetFaceCount() override;
    void GetBoundingBox(TBoundingBox& out) const override;
    // Half the largest size of the bounding box widened to hold the origin.
    double GetLargestExtent() const override;

    // --- World object
    bool ReadRecord(long kind, ObjectStreamReader* reader) override;
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override;
    // "Poly", then the body's tag.
    void WriteClassTag(ObjectStreamWriter* writer) override;
    // The outline record, then the body's.
    void WriteRecords(ObjectStreamWriter* writer) override;
    void GetKindName(std::string& out) const override;

    // --- Attributes: 1340 width, 1167 length, 1264 depth.
    bool GetRealAttr(FourCC attribute, double* value, double* min, double* max, TDimensionCode* dimension,
                     bool* editable) override;
    bool SetRealAttr(FourCC attribute, double value) override;

private:
    // Point i (1-based) scaled to the body's size once the outline is closed.
    OutlinePoint ScaledPoint(long i) const;
    // The outline's 2-D extent; false when it has no point.
    bool OutlineExtent(double lo[2], double hi[2]) const;
    // The natural size becomes the outline's extent and the size follows it.
    void RefreshNaturalSize();
    // The shape goes stale and "BRep" is announced even when it was not
    // built.
    void AnnounceShapeChange();
    // Mass and volume go stale together.
    void InvalidateMassAndVolume();
    // How many points the rest of an outline record can hold.
    static long MaxPointsInRecord(ObjectStreamReader* reader);

    Vector3 size_;
    Vector3 natural_;
    double volume_ = 0.0;
    bool volumeValid_ = false;
    std::unique_ptr<Outline> outline_;
    bool closed_ = false;
    bool depthSketching_ = false;
    bool downward_ = false;
};
