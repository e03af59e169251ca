#include "support/joint_test_objects.h"

#include <cstring>
#include <mutex>

#include "core/ClassRegistry.h"
#include "core/MemoryBlock.h"
#include "core/TMemoryStream.h"
#include "core/TObjectStreamReader.h"
#include "core/TFormulaField.h"
#include "core/TObjectStreamWriter.h"
#include "engine/include/pdeng3d.h"
#include "model/ConstraintTypeTable.h"
#include "model/JointClasses.h"
#include "support/placement_test_objects.h"
#include "support/primitive_body_test_objects.h"

namespace joint_test {

using model_test::operator+;

namespace {

const FourCC kSettingsTag("KEng");
constexpr int32_t kLongMax = 2147483647;

std::unique_ptr<TPowerLawElement> MakeJointBase() { return std::make_unique<TJointBase>(); }

}  // namespace

void RegisterJointTestClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        placement_test::RegisterPlacementTestClasses();
        primitive_test::RegisterPrimitiveTestClasses();
        RegisterJointClasses();
    });
    // Another helper of this folder may have put its stand-in in the joint
    // base's place.
    SetDefaultElementFactory(&MakeJointBase);
}

// --- Engine settings

EngineSettings::EngineSettings(double assemblyError, double orientationError)
    : assemblyError(assemblyError), orientationError(orientationError) {}

const ClassTagEntry& EngineSettings::GetClassEntry() const { return ClassEntryFor(kSettingsTag); }

void EngineSettings::WriteClassTag(ObjectStreamWriter* writer) { writer->WriteTag(kSettingsTag); }

bool EngineSettings::WriteExtraRecords(ObjectStreamWriter* writer, long purpose) {
    if (purpose != kEngineDescriptionPurpose) return false;
    for (long kind : {42L, 44L, 1601L}) writer->WriteRecord(this, kind, 0);
    return true;
}

bool EngineSettings::WriteRecord(long kind, ObjectStreamWriter* writer) {
    switch (kind) {
        case 42:
            writer->WriteLong(integrator);
            writer->WriteBool(false);  // fixed step
            writer->WriteLong(2);      // steps per frame
            writer->WriteReal(step);
            writer->WriteReal(1e-6);   // position error
            writer->WriteReal(1e-9);   // tolerance
            writer->WriteReal(assemblyError);
            writer->WriteReal(0.0);
            for (long warn : {1, 1, 0, 1}) writer->WriteLong(warn);
            writer->WriteLong(0);
            for (int i = 0; i < 3; ++i) writer->WriteLong(kLongMax);
            return true;
        case 44:
            writer->WriteLong(0);
            writer->WriteFormula(TFormulaField(0.0));
            writer->WriteFormula(TFormulaField(0.0));
            writer->WriteFormula(TFormulaField(gravityZ));
            return true;
        case 1601:
            writer->WriteReal(0.01);
            return true;
        default:
            return TWorldObject::WriteRecord(kind, writer);
    }
}

// --- World

JointWorld::JointWorld() { RegisterJointTestClasses(); }

TBodyBase* JointWorld::AddBody(int32_t id, double x, double y, double z) {
    auto* body = new placement_test::StandInBody();
    body->SetId(id);
    world.AddChild(body);
    const double origin[3] = {x, y, z};
    body->SetLocalFrame(CoordinateFrame(origin));
    return body;
}

TCoord* JointWorld::AddCoord(int32_t id, TBodyBase* body, const CoordinateFrame& frame) {
    auto* coord = new TCoord();
    coord->SetId(id);
    world.AddChild(coord);
    coord->SetBody(body, false);
    coord->SetWorldFrame(frame);
    return coord;
}

TCoord* JointWorld::AddCoord(int32_t id, TBodyBase* body, double x, double y, double z) {
    const double origin[3] = {x, y, z};
    return AddCoord(id, body, CoordinateFrame(origin));
}

TConstraint* JointWorld::AddConstraint(int32_t id, long code, std::initializer_list<TCoord*> coords) {
    auto* constraint = new TConstraint(code);
    constraint->SetId(id);
    world.AddChild(constraint);
    for (TCoord* coord : coords) constraint->AddAttachment(coord);
    return constraint;
}

EngineSettings* JointWorld::AddEngineSettings(double assemblyError, double orientationError) {
    auto* settings = new EngineSettings(assemblyError, orientationError);
    settings->SetId(world.NewObjectId());
    world.AddChild(settings);
    return settings;
}

// --- Terms and records

std::vector<TermRow> Rows(const EngineTermList& terms) {
    std::vector<TermRow> rows;
    for (const auto& term : terms)
        rows.push_back({term->group, term->index, term->kind, term->value.IsFormula(), term->value.GetValue(),
                        term->value.GetText()});
    return rows;
}

std::vector<TermRow> EngineTerms(TConstraint* constraint) {
    constraint->CollectTerms();
    return Rows(constraint->GetTerms());
}

model_test::Bytes RecordBody(TWorldObject* object, long kind) {
    TObjectStreamWriter writer(nullptr, kPurposeDocument);
    writer.WriteRecord(object, kind, 0);
    const model_test::Bytes bytes = model_test::BytesOf(*writer.GetBuffer());
    // Block opening (id, class tag, blank tag), then kind and length.
    constexpr size_t kOpening = 12;
    if (bytes.size() < kOpening + 8) return {};
    const size_t length = (size_t{bytes[kOpening + 4]} << 24) | (size_t{bytes[kOpening + 5]} << 16) |
                          (size_t{bytes[kOpening + 6]} << 8) | size_t{bytes[kOpening + 7]};
    const size_t start = kOpening + 8;
    if (bytes.size() < start + length) return {};
    return model_test::Bytes(bytes.begin() + static_cast<long>(start),
                             bytes.begin() + static_cast<long>(start + length));
}

namespace {

// A reader that can be pointed at a bare record body after the header.
class RecordReader : public TObjectTableReader {
public:
    using TObjectTableReader::TObjectTableReader;
    using TObjectTableReader::ReadHeader;
};

}  // namespace

void ReadRecordBody(TPowerLawElement* element, long kind, const model_test::Bytes& body, TWorld* context) {
    const model_test::Bytes bytes = model_test::StreamHeader() + body;
    MemoryBlock block(static_cast<long>(bytes.size()));
    std::memcpy(block.Data(), bytes.data(), bytes.size());
    TMemoryStream stream(block);
    RecordReader reader(&stream, context);
    reader.ReadHeader();
    element->ReadRecord(kind, &reader);
}

std::vector<unsigned char> Describe(std::initializer_list<TWorldObject*> objects) {
    TObjectStreamWriter writer(nullptr, kPurposeEngine);
    writer.WriteHeader();
    for (TWorldObject* object : objects) writer.WriteObjectFor(object, kEngineDescriptionPurpose);
    writer.WriteEndOfObjects();
    return model_test::BytesOf(*writer.GetBuffer());
}

// --- Engine run

namespace {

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

EngineRun::EngineRun(const std::vector<unsigned char>& description, long frameValues)
    : frameValues_(frameValues), world_(new_world()) {
    init_engine();
    buffer_.assign(48 + 2 * 8 * static_cast<size_t>(frameValues_), 0);
    Put<int32_t>(buffer_, 4, 3);    // format
    Put<double>(buffer_, 8, 0.1);   // the program's "time step", unused
    Put<int32_t>(buffer_, 32, 1);   // ring length
    std::vector<char> data(description.begin(), description.end());
    readResult_ = read_world(world_, data.data(), static_cast<pd_long>(data.size()));
}

EngineRun::~EngineRun() { free_world(world_); }

int32_t EngineRun::Run() {
    pd_terrors errors;
    std::memset(&errors, 0, sizeof errors);
    return run_world(world_, nullptr, buffer_.data(), static_cast<pd_long>(buffer_.size()), nullptr, nullptr,
                     &errors);
}

int32_t EngineRun::Count() const { return Get<int32_t>(buffer_, 36); }

std::vector<double> EngineRun::Frame(long frame) const {
    const size_t record = frame == 0 ? 0 : 1;
    std::vector<double> values(static_cast<size_t>(frameValues_));
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = Get<double>(buffer_, 48 + (record * values.size() + i) * 8);
    return values;
}

}  // namespace joint_test
