#pragma once
// The accuracy and integration settings of one document's simulation
// ("KEng"): the integrator, fixed or variable step, the animation step
// (simulated time per frame), steps per frame, tolerances, significant
// digits and which engine warnings are shown. Written with the document and
// into the engine's world description; every change announces "engX", which
// erases the frame history.
//
// Attribute ids equal the control ids of the accuracy dialog.

#include <cstdint>
#include <memory>

#include "core/TGroup.h"
#include "model/TJointBase.h"
#include "resources/CommandIds.h"

class CAccuracyHandler;

class TEngineSettings : public TGroup, public EngineSettingsServices {
public:
    enum Integrator : long { kEuler = 0, kKuttaMerson = 3 };

    // Records.
    static constexpr long kIntegrationRecord = 42;    // engine
    static constexpr long kGravityRecord = 44;        // engine only
    static constexpr long kOrientationRecord = 43;
    static constexpr long kOverlapRecord = 1601;
    static constexpr long kSettingsRecord = 5410;
    // Older documents, read only.
    static constexpr long kOldIntegratorRecord = 41;
    static constexpr long kOldStepRecord = 5206;
    static constexpr long kOldOverlapWarningRecord = 5407;
    static constexpr long kOldStepsRecord = 5409;
    static constexpr long kResetRecord = 5411;
    // Purpose of the description written while joined constraints are
    // assembled.
    static constexpr long kAssemblyPurpose = cmd::kJoin;

    // Defaults.
    static constexpr long kDefaultIntegrator = kKuttaMerson;
    static constexpr long kDefaultStepsPerFrame = 2;
    static constexpr double kDefaultAnimationStep = 0.02;
    static constexpr double kDefaultPositionError = 0.01;
    static constexpr double kDefaultOrientationError = 0.017453292519943295;  // one degree
    static constexpr double kDefaultAssemblyError = 0.001;
    static constexpr double kDefaultOverlapFactor = 0.01;
    static constexpr int16_t kDefaultSignificantDigits = 5;

    TEngineSettings();
    ~TEngineSettings() override;

    // The registry factory for "KEng".
    static std::unique_ptr<TaggedObject> CreateObject();

    const ClassTagEntry& GetClassEntry() const override;
    void WriteClassTag(ObjectStreamWriter* writer) override;

    // --- Values
    // Simulated time per frame.
    double GetFrameTime() const { return animationStep_; }
    // The animation step over the steps per frame (the animation step itself
    // below one step per frame).
    double GetIntegrationStep() const;
    int16_t GetSignificantDigits() const { return significantDigits_; }
    // 10 to the minus significant digits.
    double GetTolerance() const;
    double GetAssemblyError() override { return assemblyError_; }
    // A tenth of the orientation configuration error.
    double GetScaledOrientationError() override { return 0.1 * orientationError_; }
    long GetIntegrator() const { return integrator_; }
    long GetStepsPerFrame() const { return stepsPerFrame_; }
    bool IsVariableStep() const { return variableStep_; }
    double GetPositionError() const { return positionError_; }
    double GetOrientationError() const { return orientationError_; }
    double GetOverlapFactor() const { return overlapFactor_; }
    bool WarnsInaccurateIntegration() const { return warnInaccurate_; }
    bool WarnsRedundantConstraints() const { return warnRedundant_; }
    bool WarnsInconsistentConstraints() const { return warnInconsistent_; }
    bool WarnsInitialOverlap() const { return warnOverlap_; }
    // Record 42's reserved long: 1 only while the description of a dynamic
    // assembly is written (the engine's hint of that mode), else 0. Never
    // announced: no saved document may carry it.
    long GetAssemblyFlag() const { return reserved_; }
    void SetAssemblyFlag(bool on) { reserved_ = on ? 1 : 0; }

    // Every value equals its default (reals compared exactly).
    bool IsAtDefaults() const;
    // Level 3 does nothing; any other level restores the defaults, announcing
    // "engX" when something was off them.
    void ResetToDefaults(long level);

    // --- Attributes
    bool GetBoolAttr(FourCC attribute, bool* value, bool* editable) override;
    bool SetBoolAttr(FourCC attribute, bool value) override;
    bool GetRealAttr(FourCC attribute, double* value, double* min, double* max, TDimensionCode* dimension,
                     bool* editable) override;
    bool SetRealAttr(FourCC attribute, double value) override;
    bool GetLongAttr(FourCC attribute, int32_t* value, bool* editable) override;
    bool SetLongAttr(FourCC attribute, int32_t value) override;
    bool GetDoAttr(FourCC attribute) override;
    bool SetDoAttr(FourCC attribute) override;

    // --- Records
    bool ReadRecord(long kind, ObjectStreamReader* reader) override;
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override;
    // 42, 5410, 43, 1601, then the group's records.
    void WriteRecords(ObjectStreamWriter* writer) override;
    // The engine's description: 42, 43, 44, 1601; while assembling: 42.
    bool WriteExtraRecords(ObjectStreamWriter* writer, long purpose) override;
    // Also makes the Accuracy command of the new world's document.
    void SetSubject(TWorldObject* world) override;
    CAccuracyHandler* GetAccuracyHandler() const { return handler_.get(); }

private:
    void AnnounceEngineChange();
    void RestoreDefaults();
    void WriteGravity(ObjectStreamWriter* writer);

    long reserved_ = 0;
    long integrator_ = kDefaultIntegrator;
    long stepsPerFrame_ = kDefaultStepsPerFrame;
    bool variableStep_ = true;
    double animationStep_ = kDefaultAnimationStep;
    double positionError_ = kDefaultPositionError;
    double orientationError_ = kDefaultOrientationError;
    double assemblyError_ = kDefaultAssemblyError;
    double overlapFactor_ = kDefaultOverlapFactor;
    int16_t significantDigits_ = kDefaultSignificantDigits;
    bool warnInaccurate_ = true;
    bool warnRedundant_ = false;
    bool warnInconsistent_ = true;
    bool warnOverlap_ = true;
    std::unique_ptr<CAccuracyHandler> handler_;
};
