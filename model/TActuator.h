#pragma once
// "Actr": the linear actuator between the coords of its constraint. It
// drives the constraint's length by one quantity chosen by its mode: a force
// pushing the coords apart, the length itself, its rate of change or its
// second derivative, given by a formula-valued number. In length mode a
// fixed value can be reset to the current length.

#include <cstdint>
#include <string>

#include "model/TPowerLawElement.h"

class TActuator : public TPowerLawElement {
public:
    enum Mode : int32_t { kForce = 0, kLength = 1, kVelocity = 2, kAcceleration = 3 };

    // Records: the mode (100009) and the value (100113), both for the owner.
    static constexpr long kModeRecord = 100009;
    // "_SV_": the value.
    static constexpr FourCC kValueAttribute{1176u};
    // "bool": one per mode.
    static constexpr FourCC kForceAttribute{1175u};
    static constexpr FourCC kLengthAttribute{1172u};
    static constexpr FourCC kVelocityAttribute{1173u};
    static constexpr FourCC kAccelerationAttribute{1174u};
    // "DO__": take the current length as the value (length mode).
    static constexpr FourCC kResetAttribute{1258u};
    // The type code the element takes once it hangs on a constraint.
    static constexpr long kAttachedTypeCode = 3208;

    TActuator();
    const ClassTagEntry& GetClassEntry() const override;

    const TCoefficientField& GetValue() const { return value_; }
    long GetTypeCode() const { return typeCode_; }
    int32_t GetMode() const { return mode_; }
    // Stores the mode; values other than the four modes are ignored, as the
    // engine has no meaning for them.
    void SetMode(int32_t mode);
    static bool IsValidMode(long mode) { return mode >= kForce && mode <= kAcceleration; }

    // --- Element
    void AttachTo(TConstraint* owner) override;
    // One term driving the mode's quantity with the value.
    void CollectEngineTerms(EngineTermList& terms) override;
    // In length mode a fixed value becomes the current length.
    void Hook3() override;
    // "Linear Actuator".
    void GetKindName(std::string& out) const override;
    void OnAttached() override;

    // --- Item
    // Record 100009, then the base's (100113 and the rest of the chain).
    void WriteRecords(ObjectStreamWriter* writer) override;
    bool ReadRecord(long kind, ObjectStreamReader* reader) override;
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override;

    // --- Attributes
    bool GetBoolAttr(FourCC attribute, bool* value, bool* editable) override;
    bool GetFormulaAttr(FourCC attribute, TFormulaField* value, double* min, double* max, TDimensionCode* dimension,
                        bool* editable) override;
    bool GetDoAttr(FourCC attribute) override;
    bool SetBoolAttr(FourCC attribute, bool value) override;
    bool SetFormulaAttr(FourCC attribute, const TFormulaField* value) override;
    bool SetDoAttr(FourCC attribute) override;

private:
    // The mode a mode attribute stands for; -1 for other tags.
    static int32_t ModeOf(FourCC attribute);

    TCoefficientField value_;
    long typeCode_ = 0;
    int32_t mode_ = kForce;
};
