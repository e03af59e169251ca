#pragma once
// The engine element of a revolute spring-damper about x, y or z: a
// revolute joint whose free rotation carries a torsion spring on the angle
// beyond a natural angle and a rotary damper on the angular velocity, each a
// power law with its own exponent. It also reports the current angle
// between its two coords.

#include <cstdint>
#include <string>

#include "model/TJointBase.h"

class TRotSpringDamper : public TJointBase {
public:
    // Spring, natural angle, spring exponent, damper, damper exponent.
    static constexpr long kParameterRecord = 100114;
    // "_SV_": spring coefficient, natural angle, damper coefficient.
    static constexpr FourCC kSpringAttribute{1286u};
    static constexpr FourCC kNaturalAngleAttribute{1195u};
    static constexpr FourCC kDamperAttribute{1288u};
    // "real", read-only: the current angle.
    static constexpr FourCC kCurrentAngleAttribute{1281u};
    // "long": the exponents as list indices, 3 - exponent.
    static constexpr FourCC kSpringExponentAttribute{1329u};
    static constexpr FourCC kDamperExponentAttribute{1333u};

    TRotSpringDamper();

    const ClassTagEntry& GetClassEntry() const override;

    const TCoefficientField& GetSpring() const { return spring_; }
    const TCoefficientField& GetNaturalAngle() const { return naturalAngle_; }
    const TCoefficientField& GetDamper() const { return damper_; }
    int16_t GetSpringExponent() const { return springExponent_; }
    int16_t GetDamperExponent() const { return damperExponent_; }
    // The freedom (3, 4, 5) and axis letter of the owner's code.
    int GetAxis() const;
    // The angle of the second coord about the axis, seen from the first; 0
    // unless the owner joins exactly two coords.
    double GetCurrentAngle() const;
    // The torque formula about the axis; "0.0" when neither part acts.
    std::string BuildTorqueText() const;

    // --- Element
    // Five locks and the torque about the axis.
    void CollectEngineTerms(EngineTermList& terms) override;
    void GetKindName(std::string& out) const override;
    void OnAttached() override;
    // 100114, then the element's records (100113 in its older layout).
    void WriteRecords(ObjectStreamWriter* writer) override;

    // --- Item: records 100114 and 100113; no joint limits.
    bool ReadRecord(long kind, ObjectStreamReader* reader) override;
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override;

    // --- Attributes
    bool GetRealAttr(FourCC attribute, double* value, double* min, double* max, TDimensionCode* dimension,
                     bool* editable) override;
    bool GetFormulaAttr(FourCC attribute, TFormulaField* value, double* min, double* max, TDimensionCode* dimension,
                        bool* editable) override;
    bool SetFormulaAttr(FourCC attribute, const TFormulaField* value) override;
    bool GetLongAttr(FourCC attribute, int32_t* value, bool* editable) override;
    bool SetLongAttr(FourCC attribute, int32_t value) override;

private:
    TCoefficientField spring_;
    TCoefficientField naturalAngle_;
    int16_t springExponent_ = 1;
    TCoefficientField damper_;
    int16_t damperExponent_ = 1;
};
