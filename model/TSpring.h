#pragma once
// "Spng": a linear spring between the coords of its constraint. Its force is
// the stiffness times a power of the stretch of the constraint's length
// beyond the free length, pulling back when stretched. The free length can
// be reset to the current length.

#include <cstdint>

#include "model/TPowerLawElement.h"

class TSpring : public TPowerLawElement {
public:
    // "_SV_": stiffness and free length; "long": the exponent.
    static constexpr FourCC kStiffnessAttribute{"sprK"};
    static constexpr FourCC kFreeLengthAttribute{"sprL"};
    static constexpr FourCC kExponentAttribute{"exp "};

    TSpring();
    const ClassTagEntry& GetClassEntry() const override;

    const TCoefficientField& GetStiffness() const { return stiffness_; }
    const TCoefficientField& GetFreeLength() const { return freeLength_; }
    int16_t GetExponent() const { return exponent_; }

    // --- Element
    // One load term: the power-law text of the stretch of the length.
    void CollectEngineTerms(EngineTermList& terms) override;
    // A fixed free length becomes the current length.
    void Hook3() override;
    void OnAttached() override;

    // --- Item: record 100113 holds exponent, stiffness and free length.
    bool ReadRecord(long kind, ObjectStreamReader* reader) override;
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override;

    // --- Attributes
    bool GetFormulaAttr(FourCC attribute, TFormulaField* value, double* min, double* max, TDimensionCode* dimension,
                        bool* editable) override;
    bool GetLongAttr(FourCC attribute, int32_t* value, bool* editable) override;
    bool SetFormulaAttr(FourCC attribute, const TFormulaField* value) override;
    bool SetLongAttr(FourCC attribute, int32_t value) override;

private:
    TCoefficientField stiffness_;
    TCoefficientField freeLength_;
    int16_t exponent_ = 1;
};

// Sets a fixed length field to the owner's current length when they differ;
// a formula, or an owner without two coords to measure between, leaves the
// field alone. True when the field changed.
bool ResetFieldToCurrentLength(TPowerLawElement& element, TCoefficientField& field);
