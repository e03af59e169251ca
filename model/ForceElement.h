#pragma once
// The engine elements of an applied force and an applied torque: three
// formula-valued components acting at the constraint's one coord, in world
// axes or, when the load follows the body, in the axes of the body under the
// coord. The element also remembers which frame is shown, so that the load
// the engine reported for that frame can be displayed.

#include <string>

#include "core/TDimensionCode.h"
#include "core/Vector3.h"
#include "model/TPowerLawElement.h"

class LoadElementBase : public TPowerLawElement {
public:
    // The follows-body flag, written for the owner.
    static constexpr long kFollowsBodyRecord = 100116;
    // "bool": the follows-body flag.
    static constexpr FourCC kFollowsBodyAttribute{1194u};
    // No frame shown: no simulated value.
    static constexpr long kNoFrame = -1;

    const TCoefficientField& GetComponent(int axis) const { return components_[axis]; }
    // Assigns a component (0 x, 1 y, 2 z) when it differs; the constraint's
    // terms go stale.
    void SetComponent(int axis, const TFormulaField& value);
    // The current values of the three components; false when any of them is
    // a formula (its value is then only the last one evaluated).
    bool GetComponents(Vector3& out) const;

    bool FollowsBody() const { return followsBody_; }
    void SetFollowsBody(bool follows);
    long GetFrameIndex() const { return frameIndex_; }
    // The first engine component: 0 for a force, 3 for a torque.
    int32_t GetFirstIndex() const { return firstIndex_; }
    TDimensionCode GetDimension() const { return dimension_; }
    // The component attribute tags, x, y, z.
    FourCC GetComponentTag(int axis) const { return componentTags_[axis]; }

    // The load the engine reported for the frame shown, in world axes; false
    // (and zero) when there is none.
    virtual bool GetSimulatedValue(Vector3& out) const = 0;

    // --- Element
    // A load acts at one coord.
    long GetRequiredAttachmentCount() const override { return 1; }
    // Three load terms, x, y, z, at the element's engine components.
    void CollectEngineTerms(EngineTermList& terms) override;
    void OnAttached() override;

    // --- Item
    // Record 100116, then the base's (100113 and the rest of the chain).
    void WriteRecords(ObjectStreamWriter* writer) override;
    bool ReadRecord(long kind, ObjectStreamReader* reader) override;
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override;
    // A shown frame past the kept history is forgotten.
    void EraseHistoryAfter(long frame) override;
    void RestoreFrame(long frame) override;

    // --- Attributes: the components, the follows-body flag; the freedom
    // boxes of the constraint do not apply to a load.
    bool GetBoolAttr(FourCC attribute, bool* value, bool* editable) override;
    bool SetBoolAttr(FourCC attribute, bool value) override;
    bool GetFormulaAttr(FourCC attribute, TFormulaField* value, double* min, double* max, TDimensionCode* dimension,
                        bool* editable) override;
    bool SetFormulaAttr(FourCC attribute, const TFormulaField* value) override;

protected:
    LoadElementBase(int32_t firstIndex, FourCC x, FourCC y, FourCC z, TDimensionCode dimension);

    // The owner's recorded loads for the frame shown; `force` picks the
    // force, else the torque.
    bool RecordedLoad(bool force, Vector3& out) const;

private:
    int ComponentOf(FourCC attribute) const;

    TCoefficientField components_[3];
    bool followsBody_ = false;
    long frameIndex_ = kNoFrame;
    int32_t firstIndex_;
    FourCC componentTags_[3];
    TDimensionCode dimension_;
};

// "FrcG": a force, components 1187-1189.
class ForceElement : public LoadElementBase {
public:
    static constexpr FourCC kForceElementTag{"FrcG"};

    ForceElement();
    const ClassTagEntry& GetClassEntry() const override;
    // The recorded force of the frame shown, frame 0 included.
    bool GetSimulatedValue(Vector3& out) const override;
    // "Force".
    void GetKindName(std::string& out) const override;
};

// "TrqG": a torque, components 1191-1193.
class TorqueElement : public LoadElementBase {
public:
    static constexpr FourCC kTorqueElementTag{"TrqG"};

    TorqueElement();
    const ClassTagEntry& GetClassEntry() const override;
    // The recorded torque of the frame shown.
    bool GetSimulatedValue(Vector3& out) const override;
    // "Torque".
    void GetKindName(std::string& out) const override;
};

namespace load_kind_names {
// Lines of the object kind-name string.
inline constexpr unsigned kStringId = 1874;
inline constexpr int kForceLine = 9;
inline constexpr int kTorqueLine = 10;
// The kept texts.
const std::string& Force();
const std::string& Torque();
}  // namespace load_kind_names
