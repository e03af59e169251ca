/*
 * Builds small joint worlds for tests and gives access to single records without a whole document.
 * JointWorld registers the classes first, then its adders create objects, give them ids and place
 * them in the world. RecordBody cuts one record's body out of a written stream, and ReadRecordBody
 * feeds such a body back to an element, so the two together make a round trip. Rows and
 * EngineTerms turn a constraint's terms into plain values that can be compared.
 */
#include "support/joint_test_objects.h"

#include <cstring>
#include <mutex>

#include "core/ClassRegistry.h"
#include "core/MemoryBlock.h"
#include "core/TMemoryStream.h"
#include "core/TObjectStreamReader.h"
#include "core/TFormulaField.h"
#include "core/TObjectStreamWriter.h"
#include "model/ConstraintTypeTable.h"
#include "model/JointClasses.h"
#include "support/placement_test_objects.h"
#include "support/primitive_body_test_objects.h"

namespace joint_test {

using model_test::operator+;

namespace {

std::unique_ptr<TPowerLawElement> MakeJointBase() { return std::make_unique<TJointBase>(); }

}  // namespace

void RegisterJointTestClasses() {
    static std::once_flag once;
    // Only the registrations are guarded; the factory below is set on every call, so each new
    // JointWorld puts the joint base back in place.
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

// Steps per frame and the variable-step flag keep the harness defaults, so a frame is two fixed
// steps: 0.01 with the default step of 0.005. The public fields are read on each call, so a change
// counts if made before the description is written.
engine_harness::Integration EngineSettings::GetIntegration() const {
    engine_harness::Integration integration;
    integration.integrator = integrator;
    integration.step = step;
    integration.positionError = 1e-6;
    integration.tolerance = 1e-9;
    integration.assemblyError = assemblyError;
    integration.gravity = Vector3(0.0, 0.0, gravityZ);
    return integration;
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
    // Comes after SetBody, so the frame is given in world terms to a coord that already has its
    // body.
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
    // The world picks this id, while the other adders take theirs from the test.
    settings->SetId(world.NewObjectId());
    world.AddChild(settings);
    return settings;
}

// --- Terms and records

std::vector<TermRow> Rows(const EngineTermList& terms) {
    std::vector<TermRow> rows;
    // Value and text are both copied whatever the term holds; isFormula tells which one to
    // compare.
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
    // Nothing but the opening, or less, means no record was written. A record with a zero length
    // gives the same empty result.
    if (bytes.size() < kOpening + 8) return {};
    // The length is stored with its high byte first, after the four bytes of the kind: 0, 0, 1, 4
    // means 260, so the body runs from byte 20 up to byte 280.
    const size_t length = (size_t{bytes[kOpening + 4]} << 24) | (size_t{bytes[kOpening + 5]} << 16) |
                          (size_t{bytes[kOpening + 6]} << 8) | size_t{bytes[kOpening + 7]};
    const size_t start = kOpening + 8;
    // A length that reaches beyond the buffer gives an empty result rather than a cut-off body.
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
    // Takes the reader past the header to the first byte of the body. The kind is passed by hand
    // below because the body carries neither kind nor length.
    reader.ReadHeader();
    element->ReadRecord(kind, &reader);
}

std::vector<unsigned char> Describe(std::initializer_list<TWorldObject*> objects) {
    return engine_harness::Describe(objects);
}

}  // namespace joint_test
