#pragma once
// The vectors a body or a coord shows as arrows: which of the six the user
// turned on, their values at the shown frame, and, for the vectors only the
// engine can give, the extra state variables asked of it and their values
// kept per frame.
//
// The item hangs on its owner (a document item): its flags are the owner's
// boolean attributes 1414, 1392, 1399, 1417, 1394 and 1416, and its records
// follow the owner's own.

#include <vector>

#include "core/TDocItem.h"
#include "core/Vector3.h"

class TCoord;
class TMassBody;

namespace vector_attributes {
inline constexpr unsigned kShowVelocity = 1414;
inline constexpr unsigned kShowAcceleration = 1392;
inline constexpr unsigned kShowRotVelocity = 1399;
inline constexpr unsigned kShowRotAcceleration = 1417;
inline constexpr unsigned kShowForce = 1394;
inline constexpr unsigned kShowTorque = 1416;
}  // namespace vector_attributes

class TVectorDisplay : public TDocItem {
public:
    // Show velocity, acceleration, rotational velocity, rotational
    // acceleration.
    static constexpr long kMotionFlagsRecord = 100033;
    // Show force, torque.
    static constexpr long kLoadFlagsRecord = 100034;

    explicit TVectorDisplay(TWorldObject* owner);

    bool GetShowVelocity() const { return showVelocity_; }
    bool GetShowAcceleration() const { return showAcceleration_; }
    bool GetShowRotVelocity() const { return showRotVelocity_; }
    bool GetShowRotAcceleration() const { return showRotAcceleration_; }
    bool GetShowForce() const { return showForce_; }
    bool GetShowTorque() const { return showTorque_; }
    // Each stores a different value and calls its change operation; the
    // same value does nothing.
    void SetShowVelocity(bool show);
    void SetShowAcceleration(bool show);
    void SetShowRotVelocity(bool show);
    void SetShowRotAcceleration(bool show);
    void SetShowForce(bool show);
    void SetShowTorque(bool show);

    // The frame whose values the getters give; -1 before any.
    long GetCurrentFrame() const { return currentFrame_; }

    // The vectors at the current frame.
    virtual Vector3 GetVelocity() = 0;
    virtual Vector3 GetRotVelocity() = 0;
    virtual Vector3 GetAcceleration() = 0;
    virtual Vector3 GetRotAcceleration() = 0;
    virtual Vector3 GetForce() = 0;
    virtual Vector3 GetTorque() = 0;

    // --- TDocItem
    bool ReadRecord(long kind, ObjectStreamReader* reader) override;
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override;
    // The flag records (not in engine descriptions), then the rest.
    void WriteRecords(ObjectStreamWriter* writer) override;
    void RestoreFrame(long frame) override;

    // --- Attributes: the six flags.
    bool GetBoolAttr(FourCC attribute, bool* value, bool* editable) override;
    bool SetBoolAttr(FourCC attribute, bool value) override;

protected:
    // Change operations: each announces "Vecd"; those whose vector comes
    // from the engine also "engX", so the run is computed again with the
    // state variables it now needs.
    virtual void OnVelocityChanged();
    virtual void OnRotVelocityChanged();
    virtual void OnAccelerationChanged();
    virtual void OnRotAccelerationChanged();
    virtual void OnForceChanged();
    virtual void OnTorqueChanged();

    void AnnounceDisplayChange();
    void AnnounceEngineChange();

    // The stored vectors of a frame, zero outside the store.
    static Vector3 StoredAt(const std::vector<Vector3>& store, long frame);
    static void StoreAt(std::vector<Vector3>& store, long frame, const double* values);
    static void Truncate(std::vector<Vector3>& store, long frame);
    // The per-frame record: the frame count, then per frame the first store's
    // vector when `first` is shown and the second's when `second` is.
    static void WriteFrames(ObjectStreamWriter* writer, const std::vector<Vector3>& a, bool first,
                            const std::vector<Vector3>& b, bool second);
    static void ReadFrames(ObjectStreamReader* reader, std::vector<Vector3>& a, bool first, std::vector<Vector3>& b,
                           bool second);

private:
    bool* FlagFor(FourCC attribute);
    void SetFlag(bool& flag, bool show, void (TVectorDisplay::*changed)());

    long currentFrame_ = -1;
    bool showVelocity_ = false;
    bool showAcceleration_ = false;
    bool showRotVelocity_ = false;
    bool showRotAcceleration_ = false;
    bool showForce_ = false;
    bool showTorque_ = false;
};

// A body's vectors. Force and torque come from the engine: the force as
// mass times acceleration, the torque by Euler's equation from the
// rotational acceleration.
class TBodyVectorDisplay : public TVectorDisplay {
public:
    // Stored frames (documents only).
    static constexpr long kFramesRecord = 100038;

    explicit TBodyVectorDisplay(TMassBody* body);

    TMassBody* GetBody() const { return body_; }

    Vector3 GetVelocity() override;
    Vector3 GetRotVelocity() override;
    Vector3 GetAcceleration() override;
    Vector3 GetRotAcceleration() override;
    Vector3 GetForce() override;
    // I a + w x (I w).
    Vector3 GetTorque() override;

    // The stored engine values of a frame.
    Vector3 GetStoredForce(long frame) const { return StoredAt(force_, frame); }
    Vector3 GetStoredRotAcceleration(long frame) const { return StoredAt(rotAcceleration_, frame); }
    long GetStoredFrameCount() const { return static_cast<long>(force_.size()); }

    bool ReadRecord(long kind, ObjectStreamReader* reader) override;
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override;
    void WriteRecords(ObjectStreamWriter* writer) override;
    void EraseHistoryAfter(long frame) override;
    long GetStateValueCount() override;
    long StoreFrameState(long frame, const double* values) override;
    long LoadFrameState(long frame, double* values) override;
    long RequestStateVariables(StateRequestList* list) override;

protected:
    void OnForceChanged() override;
    void OnTorqueChanged() override;

private:
    TMassBody* body_;
    std::vector<Vector3> force_;
    std::vector<Vector3> rotAcceleration_;
};

// A coord's vectors. Its accelerations come from the engine; force and
// torque are the loads of the constraints attached to it.
class TPointVectorDisplay : public TVectorDisplay {
public:
    // Stored frames (documents only).
    static constexpr long kFramesRecord = 100035;

    explicit TPointVectorDisplay(TCoord* coord);

    TCoord* GetCoord() const { return coord_; }

    Vector3 GetVelocity() override;
    Vector3 GetRotVelocity() override;
    Vector3 GetAcceleration() override;
    Vector3 GetRotAcceleration() override;
    // In world axes.
    Vector3 GetForce() override;
    // As the constraint loads give it, in the coord's axes.
    Vector3 GetTorque() override;

    Vector3 GetStoredAcceleration(long frame) const { return StoredAt(acceleration_, frame); }
    Vector3 GetStoredRotAcceleration(long frame) const { return StoredAt(rotAcceleration_, frame); }
    long GetStoredFrameCount() const { return static_cast<long>(acceleration_.size()); }

    bool ReadRecord(long kind, ObjectStreamReader* reader) override;
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override;
    void WriteRecords(ObjectStreamWriter* writer) override;
    void EraseHistoryAfter(long frame) override;
    long GetStateValueCount() override;
    long StoreFrameState(long frame, const double* values) override;
    long LoadFrameState(long frame, double* values) override;
    long RequestStateVariables(StateRequestList* list) override;

protected:
    void OnAccelerationChanged() override;
    void OnRotAccelerationChanged() override;

private:
    TCoord* coord_;
    std::vector<Vector3> acceleration_;
    std::vector<Vector3> rotAcceleration_;
};

// The vector display of a body or a coord; null for anything else or when
// it has none.
TVectorDisplay* FindVectorDisplay(TWorldObject* object);
