#pragma once
// "SpDm": the linear spring-damper between the coords of its constraint. Its
// force is a spring part, a power of the stretch of the constraint's length
// beyond the natural length, plus a damper part, a power of the rate at which
// that length changes. The natural length can be reset to the current one.
//
// The properties page picks each exponent from a list whose index i stands
// for the exponent 3 - i (3, 2, 1, 0, -1, -2).

#include <cstdint>
#include <string>

#include "model/TPowerLawElement.h"

class TSpringDamper : public TPowerLawElement {
public:
    // "_SV_": spring coefficient, natural length, current length (read only),
    // damper coefficient.
    static constexpr FourCC kSpringAttribute{1119u};
    static constexpr FourCC kNaturalLengthAttribute{1115u};
    static constexpr FourCC kCurrentLengthAttribute{1116u};
    static constexpr FourCC kDamperAttribute{1120u};
    // "long": the exponents as list indices.
    static constexpr FourCC kSpringExponentAttribute{1117u};
    static constexpr FourCC kDamperExponentAttribute{1118u};
    // "DO__": make the natural length the current length.
    static constexpr FourCC kResetAttribute{1262u};

    TSpringDamper();
    const ClassTagEntry& GetClassEntry() const override;

    const TCoefficientField& GetSpring() const { return spring_; }
    const TCoefficientField& GetNaturalLength() const { return naturalLength_; }
    const TCoefficientField& GetDamper() const { return damper_; }
    int16_t GetSpringExponent() const { return springExponent_; }
    int16_t GetDamperExponent() const { return damperExponent_; }

    // The force text handed to the engine; empty when both coefficients are
    // a fixed 0 (or without owner).
    std::string BuildForceText() const;

    // --- Element
    // One load term with the force text, none for an empty text.
    void CollectEngineTerms(EngineTermList& terms) override;
    // A fixed natural length becomes the current length.
    void Hook3() override;
    // "Linear Spring/Damper".
    void GetKindName(std::string& out) const override;
    void OnAttached() override;

    // --- Item: record 100113.
    bool ReadRecord(long kind, ObjectStreamReader* reader) override;
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override;

    // --- Attributes
    bool GetFormulaAttr(FourCC attribute, TFormulaField* value, double* min, double* max, TDimensionCode* dimension,
                        bool* editable) override;
    bool GetLongAttr(FourCC attribute, int32_t* value, bool* editable) override;
    bool GetDoAttr(FourCC attribute) override;
    bool SetFormulaAttr(FourCC attribute, const TFormulaField* value) override;
    bool SetLongAttr(FourCC attribute, int32_t value) override;
    bool SetDoAttr(FourCC attribute) override;

private:
    TCoefficientField spring_;
    TCoefficientField naturalLength_;
    int16_t springExponent_ = 1;
    TCoefficientField damper_;
    int16_t damperExponent_ = 1;
};
