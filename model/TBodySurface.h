#pragma once
// The lighting coefficients of a body's surface (ambient, diffuse,
// specular), kept as a document item of the body: they are reached as the
// body's attributes "Ambi", "Diff" and "Spec" and stored in the body's block
// as record 100015 without the body knowing them.

#include "core/TDocItem.h"

class TBodySurface : public TDocItem {
public:
    static constexpr long kSurfaceRecord = 100015;
    static constexpr double kDefaultAmbient = 0.5;
    static constexpr double kDefaultDiffuse = 0.9;
    static constexpr double kDefaultSpecular = 0.0;

    explicit TBodySurface(TWorldObject* owner);

    double GetAmbient() const { return ambient_; }
    double GetDiffuse() const { return diffuse_; }
    double GetSpecular() const { return specular_; }
    // Stores the three and announces "surf" through the owner, changed or
    // not (the views redraw on it).
    void Set(double ambient, double diffuse, double specular);

    // Each coefficient: minimum 0, dimensionless.
    bool GetRealAttr(FourCC attribute, double* value, double* min, double* max, TDimensionCode* dimension,
                     bool* editable) override;
    bool SetRealAttr(FourCC attribute, double value) override;

    // Record 100015 holds ambient, specular, diffuse in that order.
    bool ReadRecord(long kind, ObjectStreamReader* reader) override;
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override;
    void WriteRecords(ObjectStreamWriter* writer) override;

private:
    double ambient_ = kDefaultAmbient;
    double diffuse_ = kDefaultDiffuse;
    double specular_ = kDefaultSpecular;
};
