#include "support/load_test_objects.h"

#include <cstring>
#include <mutex>

#include "core/CoordinateFrame.h"
#include "core/MemoryBlock.h"
#include "core/TFormulaField.h"
#include "core/TObjectStreamWriter.h"
#include "model/LoadClasses.h"
#include "model/TSphereBody.h"
#include "model/TWorld.h"
#include "support/primitive_body_test_objects.h"

namespace load_test {

namespace {

constexpr int32_t kLongMax = 2147483647;
constexpr size_t kHeaderBytes = 48;

}  // namespace

void RegisterLoadTestClasses() {
    constraint_test::RegisterConstraintTestClasses();
    static std::once_flag once;
    std::call_once(once, [] {
        primitive_test::RegisterPrimitiveTestClasses();
        RegisterLoadClasses();
    });
}

model_test::Bytes WriteFor(TWorldObject* object, long purpose) {
    TObjectStreamWriter writer(nullptr, kPurposeEngine);
    writer.WriteHeader();
    writer.WriteObjectFor(object, purpose);
    writer.WriteEndOfObjects();
    return model_test::BytesOf(*writer.GetBuffer());
}

EngineSettingsBlock::EngineSettingsBlock(int32_t integrator, double step, double gravity)
    : integrator_(integrator), step_(step), gravity_(gravity) {
    SetId(90);
}

const ClassTagEntry& EngineSettingsBlock::GetClassEntry() const { return ClassEntryFor(FourCC("KEng")); }

void EngineSettingsBlock::WriteClassTag(ObjectStreamWriter* writer) { writer->WriteTag(FourCC("KEng")); }

bool EngineSettingsBlock::WriteExtraRecords(ObjectStreamWriter* writer, long purpose) {
    if (purpose != kEngineDescriptionPurpose) return false;
    for (long kind : {42L, 44L, 1601L}) writer->WriteRecord(this, kind, 0);
    return true;
}

bool EngineSettingsBlock::WriteRecord(long kind, ObjectStreamWriter* writer) {
    switch (kind) {
        case 42:
            writer->WriteLong(integrator_);
            writer->WriteBool(false);  // fixed step
            writer->WriteLong(2);      // steps per frame
            writer->WriteReal(step_);
            writer->WriteReal(0.01);   // position error
            writer->WriteReal(1e-5);   // tolerance
            writer->WriteReal(0.001);  // assembly error
            writer->WriteReal(0.0);
            for (long warn : {1, 1, 0, 1}) writer->WriteLong(warn);
            writer->WriteLong(0);
            for (int i = 0; i < 3; ++i) writer->WriteLong(kLongMax);
            return true;
        case 44:
            writer->WriteLong(0);
            writer->WriteFormula(TFormulaField(0.0));
            writer->WriteFormula(TFormulaField(0.0));
            writer->WriteFormula(TFormulaField(-gravity_));
            return true;
        case 1601:
            writer->WriteReal(0.01);
            return true;
        default:
            return TWorldObject::WriteRecord(kind, writer);
    }
}

model_test::Bytes Describe(const std::vector<TWorldObject*>& objects) {
    TObjectStreamWriter writer(nullptr, kPurposeEngine);
    writer.WriteHeader();
    for (TWorldObject* object : objects) writer.WriteObjectFor(object, kEngineDescriptionPurpose);
    writer.WriteEndOfObjects();
    return model_test::BytesOf(*writer.GetBuffer());
}

EngineRun::EngineRun(const model_test::Bytes& description, long frameValues)
    : frameValues_(frameValues), world_(new_world()) {
    init_engine();
    buffer_.assign(kHeaderBytes + 2 * 8 * static_cast<size_t>(frameValues_), 0);
    const int32_t format = 3;
    const double timeStep = 0.1;  // not used by the engine
    const int32_t ringLength = 1;
    std::memcpy(buffer_.data() + 4, &format, sizeof format);
    std::memcpy(buffer_.data() + 8, &timeStep, sizeof timeStep);
    std::memcpy(buffer_.data() + 32, &ringLength, sizeof ringLength);
    std::vector<char> data(description.begin(), description.end());
    readResult_ = read_world(world_, data.data(), static_cast<pd_long>(data.size()));
}

EngineRun::~EngineRun() { free_world(world_); }

pd_long EngineRun::Run() {
    pd_terrors errors;
    std::memset(&errors, 0, sizeof errors);
    return run_world(world_, nullptr, buffer_.data(), static_cast<pd_long>(buffer_.size()), nullptr, nullptr, &errors);
}

int32_t EngineRun::Count() const {
    int32_t count = 0;
    std::memcpy(&count, buffer_.data() + 36, sizeof count);
    return count;
}

std::vector<double> EngineRun::Frame(long frame) const {
    const size_t record = frame == 0 ? 0 : 1;
    std::vector<double> values(static_cast<size_t>(frameValues_));
    std::memcpy(values.data(), buffer_.data() + kHeaderBytes + record * values.size() * 8, values.size() * 8);
    return values;
}

TSphereBody* AddSphere(TWorld& world, int32_t id, double mass, double x, double y, double z) {
    auto* sphere = new TSphereBody();
    sphere->SetId(id);
    world.AddChild(sphere);
    sphere->SetBoolAttr(FourCC(1018u), true);  // the mass is given, not derived from a density
    sphere->SetMass(TFormulaField(mass));
    sphere->SetRadius(0.1);
    const double at[3] = {x, y, z};
    sphere->SetWorldFrame(CoordinateFrame(at));
    return sphere;
}

}  // namespace load_test
