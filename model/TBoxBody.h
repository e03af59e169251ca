#pragma once
// The rectangular block ("MBox"): an axis-aligned box of width (x), length
// (y) and height (z) centred on the body's origin, with closed-form mass
// properties. The floor's ground is one too.

#include "model/TMassBody.h"

class TBoxBody : public TMassBody {
public:
    static constexpr long kSizeRecord = 100004;

    TBoxBody();
    ~TBoxBody() override;

    const ClassTagEntry& GetClassEntry() const override;

    double GetWidth() const { return size_[0]; }
    double GetLength() const { return size_[1]; }
    double GetHeight() const { return size_[2]; }
    void GetDimensions(double out[3]) const;
    // Nothing when all three equal the current sizes. Otherwise the shape and
    // the mass go stale, "Siz3" carries the old and new boxes, then "engX".
    void SetDimensions(const double size[3]);

    // --- Body kind
    long GetShapeRecordKind() const override { return kSizeRecord; }
    // Centred on the midpoint of the two points (moved along the sketch
    // frame's own axes), sized by their distance per axis.
    void SetFromDrag(const CoordinateFrame& sketch, const double first[3], const double second[3]) override;
    void SetSize(const double size[3]) override { SetDimensions(size); }
    // Sizes that are not positive become a tenth of the largest positive
    // one, or the world's marker size when none is positive.
    void ApplyDefaultSize() override;
    // Eight corners and six outward quadrilaterals.
    void BuildShapeGeometry() override;
    // Closed form (uniform and shape modes); custom values stay.
    void ComputeInertia() override;
    void GetBoundingBox(TBoundingBox& out) const override;
    // Half the largest size.
    double GetLargestExtent() const override;

    // --- World object
    bool ReadRecord(long kind, ObjectStreamReader* reader) override;
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override;
    // "MBox", then the body's tag.
    void WriteClassTag(ObjectStreamWriter* writer) override;
    // The size record, then the body's.
    void WriteRecords(ObjectStreamWriter* writer) override;
    void GetKindName(std::string& out) const override;

    // --- Attributes: 1340 width, 1167 length, 1264 height.
    bool GetRealAttr(FourCC attribute, double* value, double* min, double* max, TDimensionCode* dimension,
                     bool* editable) override;
    bool SetRealAttr(FourCC attribute, double value) override;

private:
    double size_[3] = {0.0, 0.0, 0.0};
};
