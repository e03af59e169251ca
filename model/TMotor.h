#pragma once
// The engine element of a revolute motor about x, y or z. It locks the three
// translations and the two other rotations and drives the free rotation by
// one quantity chosen by its mode: a torque, an angle, an angular velocity or
// an angular acceleration, given by a formula. A new motor turns at pi/2
// radians per second.

#include <string>

#include "model/TJointBase.h"

class TMotor : public TJointBase {
public:
    enum Mode : int32_t { kTorque = 1, kOrientation = 2, kAngularVelocity = 3, kAngularAcceleration = 4 };
    // "_SV_": the driven value.
    static constexpr FourCC kValueAttribute{1181u};
    // "bool": the mode buttons.
    static constexpr FourCC kTorqueAttribute{1180u};
    static constexpr FourCC kOrientationAttribute{1177u};
    static constexpr FourCC kAngularVelocityAttribute{1178u};
    static constexpr FourCC kAngularAccelerationAttribute{1179u};

    TMotor();

    const ClassTagEntry& GetClassEntry() const override;

    int32_t GetMode() const { return mode_; }
    const TCoefficientField& GetValue() const { return value_; }
    // The dimension of the value in the current mode.
    TDimensionCode GetValueDimension() const;
    // The freedom the motor drives, by the owner's code.
    int GetMotorAxis() const;

    // --- Element
    // Five locks, then the drive of the motor axis.
    void CollectEngineTerms(EngineTermList& terms) override;
    void GetKindName(std::string& out) const override;
    void OnAttached() override;

    // --- Item: mode and value in record 100113; no joint limits.
    bool ReadRecord(long kind, ObjectStreamReader* reader) override;
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override;

    // --- Attributes
    bool GetBoolAttr(FourCC attribute, bool* value, bool* editable) override;
    bool SetBoolAttr(FourCC attribute, bool value) override;
    bool GetFormulaAttr(FourCC attribute, TFormulaField* value, double* min, double* max, TDimensionCode* dimension,
                        bool* editable) override;
    bool SetFormulaAttr(FourCC attribute, const TFormulaField* value) override;

private:
    int32_t mode_ = kAngularVelocity;
    TCoefficientField value_;
};
