/*
 * Turns world objects into an engine description and runs it through a table of engine functions.
 * Describe produces the bytes, the EngineRun constructor loads them into a new engine world, and
 * Run lets the engine fill one result buffer. Count, Value and Frame only read that buffer, so
 * they are meaningful after Run.
 */
#include "support/engine_harness.h"

#include <cstring>

#include "core/ClassRegistry.h"
#include "core/MemoryBlock.h"
#include "core/TFormulaField.h"
#include "core/TObjectStreamWriter.h"

namespace engine_harness {

namespace {

const FourCC kSettingsTag("KEng");
constexpr int32_t kLongMax = 2147483647;
constexpr size_t kHeaderBytes = 48;

// Copies in the machine's own byte order, and memcpy avoids alignment trouble at any offset. The
// caller must keep at + sizeof(T) within the buffer.
template <class T>
void Put(std::vector<unsigned char>& buffer, size_t at, T value) {
    std::memcpy(buffer.data() + at, &value, sizeof value);
}

template <class T>
T Get(const std::vector<unsigned char>& buffer, size_t at) {
    T value;
    std::memcpy(&value, buffer.data() + at, sizeof value);
    return value;
}

}  // namespace

// --- Engine settings

const ClassTagEntry& EngineSettingsObject::GetClassEntry() const { return ClassEntryFor(kSettingsTag); }

void EngineSettingsObject::WriteClassTag(ObjectStreamWriter* writer) { writer->WriteTag(kSettingsTag); }

// For any other purpose nothing is written and false is returned. Each kind listed here needs a
// case in WriteRecord, which supplies its contents.
bool EngineSettingsObject::WriteExtraRecords(ObjectStreamWriter* writer, long purpose) {
    if (purpose != kEngineDescriptionPurpose) return false;
    for (long kind : {42L, 44L, 1601L}) writer->WriteRecord(this, kind, 0);
    return true;
}

bool EngineSettingsObject::WriteRecord(long kind, ObjectStreamWriter* writer) {
    switch (kind) {
        // The record has no field names, so order and width of these writes are the format; adding
        // or moving one shifts whatever follows.
        case 42: {
            const Integration in = GetIntegration();
            writer->WriteLong(in.integrator);
            writer->WriteBool(in.variableStep);
            writer->WriteLong(in.stepsPerFrame);
            writer->WriteReal(in.step);
            writer->WriteReal(in.positionError);
            writer->WriteReal(in.tolerance);
            writer->WriteReal(in.assemblyError);
            writer->WriteReal(0.0);
            for (long warn : {1, 1, 0, 1}) writer->WriteLong(warn);
            writer->WriteLong(0);
            for (int i = 0; i < 3; ++i) writer->WriteLong(kLongMax);
            return true;
        }
        case 44: {
            const Vector3 gravity = GetIntegration().gravity;
            writer->WriteLong(0);
            // Gravity goes out as three constant formula fields, not as plain reals.
            for (int i = 0; i < 3; ++i) writer->WriteFormula(TFormulaField(gravity[i]));
            return true;
        }
        case 1601:
            writer->WriteReal(0.01);
            return true;
        default:
            return TWorldObject::WriteRecord(kind, writer);
    }
}

FixedEngineSettings::FixedEngineSettings(const Integration& integration) : integration_(integration) { SetId(90); }

// --- Description

std::vector<unsigned char> Describe(const std::vector<TWorldObject*>& objects, std::vector<TWorldObject*>* written) {
    TObjectStreamWriter writer(nullptr, kPurposeEngine);
    writer.WriteHeader();
    for (TWorldObject* object : objects)
        if (writer.WriteObjectFor(object, kEngineDescriptionPurpose) && written) written->push_back(object);
    writer.WriteEndOfObjects();
    const MemoryBlock* block = writer.GetBuffer();
    const auto* bytes = static_cast<const unsigned char*>(block->Data());
    // Copied out because the writer that holds the block ends with this function.
    return std::vector<unsigned char>(bytes, bytes + block->GetSize());
}

// --- Run

EngineRun::EngineRun(const std::vector<unsigned char>& description, long frameValues, const EngineApi& api)
    : api_(api), frameValues_(static_cast<size_t>(frameValues)) {
    // The header is followed by two records of doubles: 10 values per frame need 48 + 2 * 8 * 10 =
    // 208 bytes. Zero filling gives the fields not set below a known start.
    buffer_.assign(kHeaderBytes + 2 * 8 * frameValues_, 0);
    Put<int32_t>(buffer_, 4, 3);   // format
    Put<double>(buffer_, 8, 0.1);  // the program's "time step", unused by the engine
    Put<int32_t>(buffer_, 32, 1);  // ring length
    api_.init_engine();
    world_ = api_.new_world();
    // read_world takes a mutable pointer, so it gets a copy and the caller's description stays
    // untouched.
    std::vector<char> data(description.begin(), description.end());
    readResult_ = api_.read_world(world_, data.data(), static_cast<pd_long>(data.size()));
}

EngineRun::~EngineRun() { api_.free_world(world_); }

pd_long EngineRun::Run(const void* parameters) {
    pd_terrors errors;
    // Cleared for each run, so no error state carries over from an earlier one.
    std::memset(&errors, 0, sizeof errors);
    return api_.run_world(world_, const_cast<void*>(parameters), buffer_.data(), static_cast<pd_long>(buffer_.size()),
                          nullptr, nullptr, &errors);
}

int32_t EngineRun::Count() const { return Get<int32_t>(buffer_, 36); }

double EngineRun::Value(long frame, size_t index) const {
    // Frame 0 is the first record, and any later frame, 1 as well as 50, reads the second. With 10
    // values per frame, frame 5 and index 3 lead to offset 48 + 13 * 8 = 152. The index must stay
    // below the frame's value count, or it runs into the next record.
    const size_t record = frame <= 0 ? 0 : 1;
    return Get<double>(buffer_, kHeaderBytes + (record * frameValues_ + index) * 8);
}

std::vector<double> EngineRun::Frame(long frame) const {
    std::vector<double> values(frameValues_);
    for (size_t i = 0; i < values.size(); ++i) values[i] = Value(frame, i);
    return values;
}

}  // namespace engine_harness
