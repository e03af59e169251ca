#pragma once
// Runs a world built with the model's own classes in our engine, the way the
// frame history will: the world is written as an engine description (writer
// purpose 3; bodies, then coords, each by ascending id, then every other
// child in the world's order, each with WriteObjectFor (object, 1031)),
// followed by an engine-settings block the test provides; the description
// goes through the program's engine entry-point table, and each computed
// frame is read back per object and handed to the objects' frame history.

#include <cstdint>
#include <map>
#include <vector>

#include "core/EngineApi.h"
#include "core/TWorldObject.h"
#include "core/Vector3.h"

class TWorld;

namespace integration {

// Registers every class the worlds use: bodies, coords, constraints, joints,
// loads, gravity and inputs (idempotent).
void RegisterIntegrationClasses();

// What the engine-settings block says.
struct EngineSettings {
    int32_t integrator = 3;  // Kutta-Merson
    bool variableStep = false;
    int32_t stepsPerFrame = 10;
    double step = 0.001;
    double positionError = 1e-7;
    double tolerance = 1e-8;
    Vector3 gravity;
    double FrameTime() const { return step * (stepsPerFrame > 1 ? stepsPerFrame : 1); }
};

// The world's engine settings ("KEng") as the engine reads them: records 42
// (integration), 44 (gravity as formula values) and 1601 (overlap factor).
class EngineSettingsBlock : public TWorldObject {
public:
    explicit EngineSettingsBlock(const EngineSettings& settings);
    const ClassTagEntry& GetClassEntry() const override;
    void WriteClassTag(ObjectStreamWriter* writer) override;
    bool WriteExtraRecords(ObjectStreamWriter* writer, long purpose) override;
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override;

private:
    EngineSettings settings_;
};

// The real engine's C functions as the program's entry-point table.
EngineApi RealEngineApi();

// One engine world loaded with a world's description, with a ring of one
// record after frame 0.
class EngineWorldRun {
public:
    // Writes the description and reads it into a new engine world through
    // the current entry-point table.
    EngineWorldRun(TWorld& world, const EngineSettings& settings);
    ~EngineWorldRun();
    EngineWorldRun(const EngineWorldRun&) = delete;
    EngineWorldRun& operator=(const EngineWorldRun&) = delete;

    pd_long ReadResult() const { return readResult_; }
    // Computes the next frame with the run-parameter block (may be null); the
    // engine's result code.
    pd_long Step(const void* parameters = nullptr);
    // The frame last computed (-1 before the first).
    long Frame() const { return frame_; }
    double Time() const { return static_cast<double>(frame_) * frameTime_; }
    // The body's 13 values of the last frame: position, quaternion w x y z,
    // velocity, angular velocity.
    std::vector<double> Motion(const TWorldObject* body) const;
    // The state values of the object in the last frame.
    std::vector<double> State(const TWorldObject* object) const;
    // Hands the last frame to the bodies' and the objects' frame history.
    void RecordFrame();
    // The description as written.
    const std::vector<unsigned char>& Description() const { return description_; }

private:
    struct Slot {
        TWorldObject* object;
        size_t offset;
        size_t count;
    };
    double Get(size_t index) const;

    std::vector<unsigned char> description_;
    std::vector<Slot> bodies_, coords_, states_;
    size_t frameValues_ = 0;
    double frameTime_;
    std::vector<unsigned char> buffer_;
    void* world_ = nullptr;
    pd_long readResult_ = -1;
    long frame_ = -1;
};

}  // namespace integration
