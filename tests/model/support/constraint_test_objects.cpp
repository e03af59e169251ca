#include "support/constraint_test_objects.h"

#include <algorithm>
#include <mutex>

#include "core/ClassRegistry.h"
#include "model/ConstraintClasses.h"
#include "model/ConstraintTypeTable.h"

namespace constraint_test {

namespace {

std::unique_ptr<TPowerLawElement> MakeStandInJoint() { return std::make_unique<StandInJoint>(); }

}  // namespace

void RegisterConstraintTestClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        placement_test::RegisterPlacementTestClasses();
        RegisterConstraintClasses();
        ClassRegistry::Global().Register(kJointTag, kNullTag, false, &MakeTaggedObject<StandInJoint>);
    });
}

StandInJointElements::StandInJointElements() : previousDefault_(GetDefaultElementFactory()) {
    RegisterConstraintTestClasses();
    SetDefaultElementFactory(&MakeStandInJoint);
    for (int i = 0; i < 3; ++i) {
        previous_[i] = GetElementFactory(kCodes[i]);
        RegisterElementFactory(kCodes[i], &MakeStandInJoint);
    }
}

StandInJointElements::~StandInJointElements() {
    for (int i = 0; i < 3; ++i) RegisterElementFactory(kCodes[i], previous_[i]);
    SetDefaultElementFactory(previousDefault_);
}

const ClassTagEntry& StandInJoint::GetClassEntry() const { return ClassEntryFor(kJointTag); }

// A set bit means free, so a mask of 68 (4 + 64) skips indices 2 and 5 and locks 0, 1, 3 and 4.
// Without an owner the mask is 0 and six terms result.
void StandInJoint::CollectEngineTerms(EngineTermList& terms) {
    const long mask = GetOwnerConstraint() ? GetOwnerConstraint()->GetFreeDofMask() : 0;
    const long bits[6] = {1, 2, 4, 16, 32, 64};
    for (int i = 0; i < 6; ++i)
        if (!(mask & bits[i])) terms.push_back(std::make_unique<EngineTerm>(1, i, 0, TFormulaField(0.0)));
}

bool Watcher::SawDeletionOf(const Observable* object) const {
    return std::find(deleted.begin(), deleted.end(), object) != deleted.end();
}

// The standIns member has already registered the classes by now, so this call changes nothing.
// Being declared before world, it also outlives it.
ConstraintWorld::ConstraintWorld() { RegisterConstraintTestClasses(); }

placement_test::StandInBody* ConstraintWorld::AddBody(int32_t id, double x, double y, double z) {
    auto* body = new placement_test::StandInBody();
    body->SetId(id);
    world.AddChild(body);
    const double origin[3] = {x, y, z};
    body->SetLocalFrame(CoordinateFrame(origin));
    return body;
}

TCoord* ConstraintWorld::AddCoord(int32_t id, placement_test::StandInBody* body, double x, double y, double z) {
    auto* coord = new TCoord();
    coord->SetId(id);
    world.AddChild(coord);
    // Attached before the frame is set, so x, y and z stay world coordinates even on a displaced
    // body.
    coord->SetBody(body, false);
    const double origin[3] = {x, y, z};
    coord->SetWorldFrame(CoordinateFrame(origin));
    return coord;
}

TConstraint* ConstraintWorld::AddConstraint(int32_t id, long code, std::initializer_list<TCoord*> coords) {
    auto* constraint = new TConstraint(code);
    constraint->SetId(id);
    world.AddChild(constraint);
    for (TCoord* coord : coords) constraint->AddAttachment(coord);
    return constraint;
}

// A zero marker, a 16-bit length, the text, and a zero byte if the length is odd. "50*time" has
// length 7 and takes 4 + 2 + 7 + 1 = 14 bytes; the length leaves out the padding.
model_test::Bytes FormulaText(const std::string& text) {
    using model_test::operator+;
    model_test::Bytes bytes = model_test::Int32(0);
    bytes.push_back(static_cast<unsigned char>(text.size() >> 8));
    bytes.push_back(static_cast<unsigned char>(text.size() & 0xFF));
    bytes.insert(bytes.end(), text.begin(), text.end());
    if (text.size() % 2) bytes.push_back(0);
    return bytes;
}

model_test::Bytes FormulaNumber(double value) {
    using model_test::operator+;
    return model_test::Int32(1) + model_test::Real64(value);
}

}  // namespace constraint_test
