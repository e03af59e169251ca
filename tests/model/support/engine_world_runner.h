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
#include <memory>
#include <string>
#include <vector>

#include "core/EngineApi.h"
#include "core/TWorldObject.h"
#include "core/Vector3.h"
#include "support/engine_harness.h"
#include "support/model_test_objects.h"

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

// The world's engine settings ("KEng") block for the settings above.
class EngineSettingsBlock : public engine_harness::EngineSettingsObject {
public:
    explicit EngineSettingsBlock(const EngineSettings& settings);

protected:
    engine_harness::Integration GetIntegration() const override;

private:
    EngineSettings settings_;
};

// Asks the engine for formula outputs through its state values, as a meter
// does: one value per formula text, in order ("normalforce(3,8).z").
class FormulaOutputs : public model_test::TestObject {
public:
    explicit FormulaOutputs(std::vector<std::string> formulas);
    long GetStateValueCount() override { return static_cast<long>(formulas_.size()); }
    long RequestStateVariables(StateRequestList* list) override;
    long StoreFrameState(long frame, const double* values) override;
    // The values of the frame last stored.
    const std::vector<double>& Last() const { return last_; }

private:
    std::vector<std::string> formulas_;
    std::vector<double> last_;
};

// The real engine's C functions as the program's entry-point table.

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

    pd_long ReadResult() const { return run_->ReadResult(); }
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
    std::vector<double> Values(const std::vector<Slot>& slots, const TWorldObject* object) const;

    std::vector<unsigned char> description_;
    std::vector<Slot> bodies_, coords_, states_;
    double frameTime_;
    std::unique_ptr<engine_harness::EngineRun> run_;
    long frame_ = -1;
};

}  // namespace integration
