#pragma once
// The constraint force and torque of every computed frame, kept as a
// document item of the constraint: it asks the engine for the six values
// each frame, stores them per frame, saves them with the document and hands
// them out by frame.

#include <vector>

#include "core/TDocItem.h"
#include "core/Vector3.h"

class ForceTorqueRecord : public TDocItem {
public:
    // The stored frames (documents only).
    static constexpr long kRecord = 100013;
    static constexpr long kValueCount = 6;

    explicit ForceTorqueRecord(TWorldObject* owner);

    // The stored vector of a frame; zero for a negative frame or one beyond
    // the stored ones.
    Vector3 GetForce(long frame) const;
    Vector3 GetTorque(long frame) const;
    // The same into `out`; false (and zero) when the frame holds nothing.
    bool GetForceAt(long frame, Vector3& out) const;
    bool GetTorqueAt(long frame, Vector3& out) const;
    long GetFrameCount() const { return static_cast<long>(force_.size()); }

    bool ReadRecord(long kind, ObjectStreamReader* reader) override;
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override;
    // Record 100013 when a document is written.
    void WriteRecords(ObjectStreamWriter* writer) override;
    // Keeps frames 0..frame.
    void EraseHistoryAfter(long frame) override;
    long GetStateValueCount() override;
    long StoreFrameState(long frame, const double* values) override;
    long LoadFrameState(long frame, double* values) override;
    // The owner's base name with ".force.x" ... ".torque.z".
    long RequestStateVariables(StateRequestList* list) override;

private:
    std::vector<Vector3> force_;
    std::vector<Vector3> torque_;
};
