#pragma once
// The per-frame motion history of a body: for each computed frame its world
// frame, its velocity and its linear and angular accelerations, so that any
// recorded frame can be shown again, meters can read it and the document can
// store it. Frames are numbered from 0; the first frame is always 0.

#include <string>
#include <vector>

#include "core/CoordinateFrame.h"
#include "core/Vector3.h"
#include "model/TBodyBase.h"

class ObjectStreamReader;
class ObjectStreamWriter;
class StateRequestList;

struct BodyFrameRecord {
    CoordinateFrame frame;  // the body's world frame
    TVelocity velocity;
    Vector3 acceleration;
    Vector3 angularAcceleration;
};

class BodyFrameHistory {
public:
    // Frames with velocities; accelerations.
    static constexpr long kMotionRecord = 200119;
    static constexpr long kAccelerationRecord = 200122;
    // Values a body asks the engine for each frame: linear, then angular
    // acceleration.
    static constexpr long kStateValueCount = 6;

    long GetCount() const { return static_cast<long>(records_.size()); }
    long GetCapacity() const { return static_cast<long>(records_.capacity()); }
    long GetFirstFrame() const { return 0; }
    long GetLastFrame() const { return GetCount() - 1; }
    bool HasFrame(long frame) const { return frame >= 0 && frame < GetCount(); }

    // Grows with identity frames and zero motion, or drops the records past
    // the new count keeping the storage; 0 frees it. Growing past the
    // capacity reserves at least an eighth more (4 records at least), so a
    // run that adds one frame at a time copies each record a bounded number
    // of times on average however long it runs.
    void SetCount(long count);

    // Null outside 0..count-1.
    BodyFrameRecord* GetRecord(long frame);
    const BodyFrameRecord* GetRecord(long frame) const;

    // Grows the history to hold the frame when needed; the record takes the
    // frame and velocity and zero accelerations. False (nothing stored) for
    // a negative frame.
    bool StoreMotion(long frame, const CoordinateFrame& worldFrame, const TVelocity& velocity);
    // values[0..2] linear, values[3..5] angular acceleration. False, with
    // nothing stored, for a frame that has no record.
    bool StoreAccelerations(long frame, const double* values);
    // The reverse; zeros for a frame that has no record.
    bool LoadAccelerations(long frame, double* values) const;
    // Zero outside the recorded frames.
    void GetAcceleration(double out[3], long frame) const;
    void GetAngularAcceleration(double out[3], long frame) const;
    // Keeps frames 0..frame; a frame at or past the last removes nothing.
    void EraseAfter(long frame);

    // The engine output names: base name + ".a.x", ".a.y", ".a.z", ".alf.x",
    // ".alf.y", ".alf.z", in the order StoreAccelerations consumes them.
    static void RequestVariables(const std::string& baseName, StateRequestList* list);

    // Record 200119: count, then per record the frame (angles and matrix)
    // and the six velocity components. Reading replaces every record and
    // zeroes the accelerations.
    void WriteMotionRecord(ObjectStreamWriter& writer) const;
    void ReadMotionRecord(ObjectStreamReader& reader);
    // Record 200122: count, then per record the six accelerations. Reading
    // resizes the history and keeps the frames and velocities already there.
    void WriteAccelerationRecord(ObjectStreamWriter& writer) const;
    void ReadAccelerationRecord(ObjectStreamReader& reader);

private:
    std::vector<BodyFrameRecord> records_;
};
