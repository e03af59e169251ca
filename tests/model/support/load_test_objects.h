#pragma once
// Helpers for the tests of forces, torques, springs, spring-dampers and
// actuators: registration, the bytes an object writes for the engine, and a
// small harness that hands a world description to the real engine and reads
// back its frames.

#include <cstdint>
#include <vector>

#include "core/TWorldObject.h"
#include "engine/include/pdeng3d.h"
#include "support/constraint_test_objects.h"

class TSphereBody;

namespace load_test {

// The constraint test classes, the body kinds and the load classes
// (idempotent).
void RegisterLoadTestClasses();

// One object written for a purpose into an engine stream, with header and
// end.
model_test::Bytes WriteFor(TWorldObject* object, long purpose);

// The engine settings of a world as the document writes them for the
// engine: fixed-step integration with the integrator and step given, two
// steps per frame, a uniform gravity along -z.
class EngineSettingsBlock : public TWorldObject {
public:
    EngineSettingsBlock(int32_t integrator, double step, double gravity);
    const ClassTagEntry& GetClassEntry() const override;
    void WriteClassTag(ObjectStreamWriter* writer) override;
    bool WriteExtraRecords(ObjectStreamWriter* writer, long purpose) override;
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override;
    // The time between two frames.
    double FrameTime() const { return 2 * step_; }

private:
    int32_t integrator_;
    double step_;
    double gravity_;
};

// The engine description of the objects, written in the order given (bodies,
// then coords, then the rest, as a run writes them).
model_test::Bytes Describe(const std::vector<TWorldObject*>& objects);

// One engine world over a description, with a ring of one record after
// frame 0.
class EngineRun {
public:
    // `frameValues`: the doubles of one frame record.
    EngineRun(const model_test::Bytes& description, long frameValues);
    ~EngineRun();
    EngineRun(const EngineRun&) = delete;
    EngineRun& operator=(const EngineRun&) = delete;

    pd_long ReadResult() const { return readResult_; }
    // Computes the next frame; the engine's result code.
    pd_long Run();
    int32_t Count() const;
    // The record of the frame computed last (frame 0 has its own).
    std::vector<double> Frame(long frame) const;

private:
    long frameValues_;
    void* world_;
    std::vector<unsigned char> buffer_;
    pd_long readResult_ = -1;
};

// A sphere of radius 0.1 with the mass given, at the point, in the world.
TSphereBody* AddSphere(TWorld& world, int32_t id, double mass, double x, double y, double z);

}  // namespace load_test
