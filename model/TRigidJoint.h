#pragma once
// The engine element of a rigid joint. Besides locking all six freedoms it
// chooses between an optimised joint, which the engine may treat as one body
// made of the two, and a measurable one, whose reaction force and torque
// meters can read. A new rigid joint is optimised wherever it can be.

#include <string>

#include "model/TJointBase.h"

class TRigidJoint : public TJointBase {
public:
    // The measurable flag, in documents.
    static constexpr long kMeasurableRecord = 100011;
    // Whether the joint is optimised, for the engine.
    static constexpr long kOptimizedRecord = 100012;
    // "bool": "Measureable" and "Optimized".
    static constexpr FourCC kMeasurableAttribute{1225u};
    static constexpr FourCC kOptimizedAttribute{1226u};

    TRigidJoint();

    // False when the owner can be split by a condition, or when a body it
    // joins has a mass or an inertia given by a formula: the engine can only
    // merge bodies whose mass properties are fixed.
    bool CanOptimize() const;
    bool IsOptimized() const { return !IsMeasurable() && CanOptimize(); }
    // A joint that cannot be optimised stays measurable.
    void SetMeasurable(bool measurable) override;

    // 100011 for the owner, then the element's records.
    void WriteRecords(ObjectStreamWriter* writer) override;
    // The engine description and assembly carry record 100012.
    bool WriteExtraRecords(ObjectStreamWriter* writer, long purpose) override;
    void GetKindName(std::string& out) const override;

    bool ReadRecord(long kind, ObjectStreamReader* reader) override;
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override;

    bool GetBoolAttr(FourCC attribute, bool* value, bool* editable) override;
    bool SetBoolAttr(FourCC attribute, bool value) override;
};
