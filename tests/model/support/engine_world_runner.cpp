#include "support/engine_world_runner.h"

#include <algorithm>
#include <cstring>

#include "core/ClassRegistry.h"
#include "core/CoordinateFrame.h"
#include "core/MemoryBlock.h"
#include "core/Quaternion.h"
#include "core/TFormulaField.h"
#include "core/TObjectStreamWriter.h"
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
const FourCC kSettingsTag("KEng");
const FourCC kBodyKind("Mass");
const FourCC kCoordKind("Poit");
constexpr int32_t kLongMax = 2147483647;
constexpr size_t kHeaderBytes = 48;
constexpr size_t kMotionValues = 13;
constexpr size_t kCoordValues = 7;

bool ById(const TWorldObject* a, const TWorldObject* b) { return a->GetId() < b->GetId(); }

// A joint that is switched off is not described at all.
bool IsDisabledJoint(TWorldObject* object) {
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

// --- Engine settings

EngineSettingsBlock::EngineSettingsBlock(const EngineSettings& settings) : settings_(settings) { SetId(90); }

const ClassTagEntry& EngineSettingsBlock::GetClassEntry() const { return ClassEntryFor(kSettingsTag); }

void EngineSettingsBlock::WriteClassTag(ObjectStreamWriter* writer) { writer->WriteTag(kSettingsTag); }

bool EngineSettingsBlock::WriteExtraRecords(ObjectStreamWriter* writer, long purpose) {
    if (purpose != kEngineDescriptionPurpose) return false;
    for (long kind : {42L, 44L, 1601L}) writer->WriteRecord(this, kind, 0);
    return true;
}

bool EngineSettingsBlock::WriteRecord(long kind, ObjectStreamWriter* writer) {
    switch (kind) {
        case 42:
            writer->WriteLong(settings_.integrator);
            writer->WriteBool(settings_.variableStep);
            writer->WriteLong(settings_.stepsPerFrame);
            writer->WriteReal(settings_.step);
            writer->WriteReal(settings_.positionError);
            writer->WriteReal(settings_.tolerance);
            writer->WriteReal(settings_.positionError);  // assembly error
            writer->WriteReal(0.0);
            for (long warn : {1, 1, 0, 1}) writer->WriteLong(warn);
            writer->WriteLong(0);
            for (int i = 0; i < 3; ++i) writer->WriteLong(kLongMax);
            return true;
        case 44:
            writer->WriteLong(0);
            for (int i = 0; i < 3; ++i) writer->WriteFormula(TFormulaField(settings_.gravity[i]));
            return true;
        case 1601:
            writer->WriteReal(0.01);
            return true;
        default:
            return TWorldObject::WriteRecord(kind, writer);
    }
}

EngineApi RealEngineApi() {
    EngineApi api;
    api.init_engine = &init_engine;
    api.free_engine = &free_engine;
    api.new_world = &new_world;
    api.free_world = &free_world;
    api.clear_world = &clear_world;
    api.read_world = &read_world;
    api.run_world = &run_world;
    api.parse_equation = &parse_equation;
    return api;
}

// --- Run

EngineWorldRun::EngineWorldRun(TWorld& world, const EngineSettings& settings) : frameTime_(settings.FrameTime()) {
    std::vector<TWorldObject*> bodies, coords, others;
    const ObservableList& children = world.GetChildren();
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

    EngineSettingsBlock settingsBlock(settings);
    TObjectStreamWriter writer(nullptr, kPurposeEngine);
    writer.WriteHeader();
    std::vector<TWorldObject*> written;
    for (const auto* list : {&bodies, &coords, &others})
        for (TWorldObject* object : *list)
            if (writer.WriteObjectFor(object, kEngineDescriptionPurpose)) written.push_back(object);
    writer.WriteObjectFor(&settingsBlock, kEngineDescriptionPurpose);
    writer.WriteEndOfObjects();
    const MemoryBlock* block = writer.GetBuffer();
    const auto* bytes = static_cast<const unsigned char*>(block->Data());
    description_.assign(bytes, bytes + block->GetSize());

    // The frame record: motions of the bodies, poses of the coords, then the
    // state values of every object that has any, by ascending id.
    size_t offset = 0;
    for (TWorldObject* body : bodies) {
        bodies_.push_back({body, offset, kMotionValues});
        offset += kMotionValues;
    }
    for (TWorldObject* coord : coords) {
        coords_.push_back({coord, offset, kCoordValues});
        offset += kCoordValues;
    }
    std::sort(written.begin(), written.end(), ById);
    for (TWorldObject* object : written) {
        const long n = object->GetStateValueCount();
        if (n <= 0) continue;
        states_.push_back({object, offset, static_cast<size_t>(n)});
        offset += static_cast<size_t>(n);
    }
    frameValues_ = offset;

    buffer_.assign(kHeaderBytes + 2 * 8 * frameValues_, 0);
    const int32_t format = 3, ring = 1;
    const double timeStep = 0.1;
    std::memcpy(buffer_.data() + 4, &format, 4);
    std::memcpy(buffer_.data() + 8, &timeStep, 8);
    std::memcpy(buffer_.data() + 32, &ring, 4);

    const EngineApi* api = EngineApi::Current();
    api->init_engine();
    world_ = api->new_world();
    std::vector<char> data(description_.begin(), description_.end());
    readResult_ = api->read_world(world_, data.data(), static_cast<pd_long>(data.size()));
}

EngineWorldRun::~EngineWorldRun() {
    if (const EngineApi* api = EngineApi::Current()) api->free_world(world_);
}

pd_long EngineWorldRun::Step(const void* parameters) {
    pd_terrors errors;
    std::memset(&errors, 0, sizeof errors);
    const pd_long result = EngineApi::Current()->run_world(world_, const_cast<void*>(parameters), buffer_.data(),
                                                           static_cast<pd_long>(buffer_.size()), nullptr, nullptr,
                                                           &errors);
    int32_t count = 0;
    std::memcpy(&count, buffer_.data() + 36, 4);
    frame_ = count - 1;
    return result;
}

double EngineWorldRun::Get(size_t index) const {
    const size_t record = frame_ <= 0 ? 0 : 1;
    double value;
    std::memcpy(&value, buffer_.data() + kHeaderBytes + (record * frameValues_ + index) * 8, 8);
    return value;
}

std::vector<double> EngineWorldRun::Motion(const TWorldObject* body) const {
    std::vector<double> out;
    for (const Slot& slot : bodies_)
        if (slot.object == body)
            for (size_t i = 0; i < slot.count; ++i) out.push_back(Get(slot.offset + i));
    return out;
}

std::vector<double> EngineWorldRun::State(const TWorldObject* object) const {
    std::vector<double> out;
    for (const Slot& slot : states_)
        if (slot.object == object)
            for (size_t i = 0; i < slot.count; ++i) out.push_back(Get(slot.offset + i));
    return out;
}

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
