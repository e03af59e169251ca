#pragma once
// What every model test that hands a world to the real engine needs: the
// world's engine-settings ("KEng") block, the description of a list of
// objects, and one engine world computing frames into a ring of one record
// after frame 0.

#include <cstdint>
#include <vector>

#include "core/EngineApi.h"
#include "core/TWorldObject.h"
#include "core/Vector3.h"
#include "core/linked/LinkedEngine.h"

namespace engine_harness {

// What the integration (42) and gravity (44) records say.
struct Integration {
    int32_t integrator = 3;  // Kutta-Merson
    bool variableStep = false;
    int32_t stepsPerFrame = 2;
    double step = 0.001;
    double positionError = 0.01;
    double tolerance = 1e-5;
    double assemblyError = 0.001;
    Vector3 gravity;
    double FrameTime() const { return step * (stepsPerFrame > 1 ? stepsPerFrame : 1); }
};

// The world's engine settings as the engine reads them: records 42
// (integration), 44 (gravity as formula values) and 1601 (overlap factor).
// Subclasses say what the records hold at the time they are written.
class EngineSettingsObject : public TWorldObject {
public:
    const ClassTagEntry& GetClassEntry() const override;
    void WriteClassTag(ObjectStreamWriter* writer) override;
    bool WriteExtraRecords(ObjectStreamWriter* writer, long purpose) override;
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override;

protected:
    virtual Integration GetIntegration() const = 0;
};

// Settings fixed at construction (id 90).
class FixedEngineSettings : public EngineSettingsObject {
public:
    explicit FixedEngineSettings(const Integration& integration);
    double FrameTime() const { return integration_.FrameTime(); }

protected:
    Integration GetIntegration() const override { return integration_; }

private:
    Integration integration_;
};

// The engine description of the objects, in the order given, with the
// stream header and end. `written`, when given, receives the objects that
// wrote a block.
std::vector<unsigned char> Describe(const std::vector<TWorldObject*>& objects,
                                    std::vector<TWorldObject*>* written = nullptr);

// One engine world over a description, computing frames into a ring of one
// record after frame 0. Each record has room for `frameValues` doubles (more
// than the frame needs is allowed).
class EngineRun {
public:
    EngineRun(const std::vector<unsigned char>& description, long frameValues, const EngineApi& api = LinkedEngineApi());
    ~EngineRun();
    EngineRun(const EngineRun&) = delete;
    EngineRun& operator=(const EngineRun&) = delete;

    pd_long ReadResult() const { return readResult_; }
    // Computes the next frame with the run-parameter block (may be null); the
    // engine's result code.
    pd_long Run(const void* parameters = nullptr);
    // The frames computed so far.
    int32_t Count() const;
    // The values of the frame (frame 0, or the one computed last).
    std::vector<double> Frame(long frame) const;
    // One value of the frame; frame -1 (none computed yet) reads frame 0's
    // record.
    double Value(long frame, size_t index) const;

private:
    EngineApi api_;
    size_t frameValues_;
    std::vector<unsigned char> buffer_;
    void* world_ = nullptr;
    pd_long readResult_ = -1;
};

}  // namespace engine_harness
