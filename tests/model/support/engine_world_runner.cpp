/*
 * Turns a world into one engine run and maps the engine's flat frame record back to the objects it
 * came from. The constructor sorts the children into bodies, coords and others, writes them as a
 * description and gives each object a slot, an offset and a count of doubles in the record. Step
 * then advances the engine, Motion and State look values up through the slots, and RecordFrame
 * passes them on to the objects. The slots stay as the constructor made them, so objects must
 * neither leave the world nor change their number of state values during a run.
 */
#include "support/engine_world_runner.h"

#include <algorithm>
#include <utility>

#include "core/CoordinateFrame.h"
#include "core/Quaternion.h"
#include "model/TMassBody.h"
#include "model/ConstraintClasses.h"
#include "model/InputClasses.h"
#include "model/JointClasses.h"
#include "model/LoadClasses.h"
#include "model/TConstraint.h"
#include "model/TJointBase.h"
#include "model/TWorld.h"
#include "support/primitive_body_test_objects.h"

namespace integration {

namespace {
const FourCC kBodyKind("Mass");
const FourCC kCoordKind("Poit");
// Three for position, four for the quaternion, three each for velocity and angular velocity, as
// RecordFrame unpacks them. Each later offset builds on these widths, so a wrong one shifts all
// values behind it.
constexpr size_t kMotionValues = 13;
constexpr size_t kCoordValues = 7;

bool ById(const TWorldObject* a, const TWorldObject* b) { return a->GetId() < b->GetId(); }

// A joint that is switched off is not described at all.
bool IsDisabledJoint(TWorldObject* object) {
    // The joint is the constraint's element, not the constraint itself, hence the two casts. An
    // inactive constraint with another kind of element is still described.
    auto* constraint = dynamic_cast<TConstraint*>(object);
    return constraint && dynamic_cast<TJointBase*>(constraint->GetElement()) && !constraint->IsActive();
}
}  // namespace

void RegisterIntegrationClasses() {
    primitive_test::RegisterPrimitiveTestClasses();
    RegisterConstraintClasses();
    RegisterJointClasses();
    RegisterLoadClasses();
    RegisterInputClasses();
}

// --- Formula outputs

FormulaOutputs::FormulaOutputs(std::vector<std::string> formulas)
    : TestObject(model_test::kThingTag), formulas_(std::move(formulas)) {}

// The order of the requests fixes the order of the values: entry i given to StoreFrameState
// answers formula i.
long FormulaOutputs::RequestStateVariables(StateRequestList* list) {
    for (const std::string& formula : formulas_) list->AddStateVariable(formula);
    return GetStateValueCount();
}

long FormulaOutputs::StoreFrameState(long /*frame*/, const double* values) {
    // Copies the values, because RecordFrame passes a pointer into a vector that is gone after the
    // call. At least one double per formula must be there.
    last_.assign(values, values + formulas_.size());
    return GetStateValueCount();
}

// --- Engine settings

EngineSettingsBlock::EngineSettingsBlock(const EngineSettings& settings) : settings_(settings) { SetId(90); }

engine_harness::Integration EngineSettingsBlock::GetIntegration() const {
    engine_harness::Integration integration;
    integration.integrator = settings_.integrator;
    integration.variableStep = settings_.variableStep;
    integration.stepsPerFrame = settings_.stepsPerFrame;
    integration.step = settings_.step;
    integration.positionError = settings_.positionError;
    integration.tolerance = settings_.tolerance;
    // These settings have no assembly tolerance of their own, so the position error serves for
    // both, 1e-7 by default instead of the harness's 0.001.
    integration.assemblyError = settings_.positionError;
    integration.gravity = settings_.gravity;
    return integration;
}

// --- Run

EngineWorldRun::EngineWorldRun(TWorld& world, const EngineSettings& settings) : frameTime_(settings.FrameTime()) {
    std::vector<TWorldObject*> bodies, coords, others;
    const ObservableList& children = world.GetChildren();
    // The list counts from 1. A child skipped here, or a disabled joint below, gets neither a
    // block nor a slot.
    for (long i = 1; i <= children.GetCount(); ++i) {
        TWorldObject* child = children[i];
        if (!child || !child->IsPersistent()) continue;
        if (child->IsKindOfTag(kBodyKind))
            bodies.push_back(child);
        else if (child->IsKindOfTag(kCoordKind))
            coords.push_back(child);
        else if (!IsDisabledJoint(child))
            others.push_back(child);
    }
    std::sort(bodies.begin(), bodies.end(), ById);
    std::sort(coords.begin(), coords.end(), ById);

    // Lives only as long as this constructor, so no slot may keep a pointer to it.
    EngineSettingsBlock settingsBlock(settings);
    std::vector<TWorldObject*> order;
    for (const auto* list : {&bodies, &coords, &others}) order.insert(order.end(), list->begin(), list->end());
    std::vector<TWorldObject*> written;
    order.push_back(&settingsBlock);
    description_ = engine_harness::Describe(order, &written);
    // The settings block has no place in the frame record.
    written.erase(std::remove(written.begin(), written.end(), &settingsBlock), written.end());

    // The frame record: motions of the bodies, poses of the coords, then the
    // state values of every object that has any, by ascending id.
    size_t offset = 0;
    for (TWorldObject* body : bodies) {
        bodies_.push_back({body, offset, kMotionValues});
        offset += kMotionValues;
    }
    // Coords take up room even though their values come before the states: with two bodies and one
    // coord the states begin at 2 * 13 + 7 = 33.
    for (TWorldObject* coord : coords) {
        coords_.push_back({coord, offset, kCoordValues});
        offset += kCoordValues;
    }
    // The others were written in the world's order, so the ids need sorting again. With states
    // starting at 33, an object 3 with one value gets 33 and an object 5 with two gets 34 and 35,
    // whichever was written first. A body with state values has a slot here besides its motion
    // slot.
    std::sort(written.begin(), written.end(), ById);
    for (TWorldObject* object : written) {
        const long n = object->GetStateValueCount();
        if (n <= 0) continue;
        states_.push_back({object, offset, static_cast<size_t>(n)});
        offset += static_cast<size_t>(n);
    }

    // By now offset is the length of the whole record. The current entry-point table is
    // dereferenced, so it must be installed before a run is built.
    run_ = std::make_unique<engine_harness::EngineRun>(description_, static_cast<long>(offset),
                                                       *EngineApi::Current());
}

EngineWorldRun::~EngineWorldRun() = default;

pd_long EngineWorldRun::Step(const void* parameters) {
    const pd_long result = run_->Run(parameters);
    // Follows the engine's own count, so a step that adds no frame leaves frame_ where it was.
    // After the third frame the count is 3 and frame_ is 2.
    frame_ = run_->Count() - 1;
    return result;
}

// Matches by object address; an object without a slot gives an empty vector.
std::vector<double> EngineWorldRun::Values(const std::vector<Slot>& slots, const TWorldObject* object) const {
    std::vector<double> out;
    for (const Slot& slot : slots)
        if (slot.object == object)
            for (size_t i = 0; i < slot.count; ++i) out.push_back(run_->Value(frame_, slot.offset + i));
    return out;
}

std::vector<double> EngineWorldRun::Motion(const TWorldObject* body) const { return Values(bodies_, body); }

std::vector<double> EngineWorldRun::State(const TWorldObject* object) const { return Values(states_, object); }

// Needs a Step before it, since until then the values would be stored under frame -1.
void EngineWorldRun::RecordFrame() {
    for (const Slot& slot : bodies_) {
        auto* body = dynamic_cast<TMassBody*>(slot.object);
        if (!body) continue;
        const std::vector<double> m = Motion(body);
        const double origin[3] = {m[0], m[1], m[2]};
        body->StoreFrameMotion(frame_, CoordinateFrame(Quaternion(m[3], Vector3(m[4], m[5], m[6])), origin),
                               TVelocity(m[7], m[8], m[9], m[10], m[11], m[12]));
    }
    for (const Slot& slot : states_) {
        const std::vector<double> values = State(slot.object);
        slot.object->StoreFrameState(frame_, values.data());
    }
}

}  // namespace integration
