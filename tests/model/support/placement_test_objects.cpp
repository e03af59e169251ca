#include "support/placement_test_objects.h"

#include <mutex>

#include "core/ClassRegistry.h"
#include "model/ModelClasses.h"
#include "model/PlacementClasses.h"

namespace placement_test {

void RegisterPlacementTestClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterModelClasses();
        RegisterPlacementClasses();
        ClassRegistry& registry = ClassRegistry::Global();
        registry.Register(kBodyTag, FourCC("Mass"), false, &MakeTaggedObject<StandInBody>);
        registry.Register(kConstraintTag, FourCC("Cnst"), false, &MakeTaggedObject<StandInConstraint>);
    });
}

StandInSpaceManagerClass::StandInSpaceManagerClass() {
    RegisterPlacementTestClasses();
    previous_ = ClassEntryFor(FourCC("SMgr")).GetFactory();
    AttachClassFactory(FourCC("SMgr"), &MakeTaggedObject<StandInSpaceManager>);
}

StandInSpaceManagerClass::~StandInSpaceManagerClass() { AttachClassFactory(FourCC("SMgr"), previous_); }

StandInBody::StandInBody() { box = Box(-1, -1, -1, 1, 1, 1); }

const ClassTagEntry& StandInBody::GetClassEntry() const { return ClassEntryFor(kBodyTag); }

void StandInBody::WriteClassTag(ObjectStreamWriter* writer) {
    writer->WriteTag(kBodyTag);
    writer->WriteTag(FourCC("Mass"));
}

// The box is already the new one when observers are told; the old size reaches them through the
// notice. A resize to the same box is announced too.
void StandInBody::Resize(const TBoundingBox& newBox) {
    const TBoundingBox old = box;
    box = newBox;
    NotifyObservers(SizeChangeNotice(this, old, newBox));
}

const ClassTagEntry& StandInConstraint::GetClassEntry() const { return ClassEntryFor(kConstraintTag); }

void StandInConstraint::WriteClassTag(ObjectStreamWriter* writer) {
    writer->WriteTag(kConstraintTag);
    writer->WriteTag(FourCC("Cnst"));
}

// The object must not be null. Attaching it twice lists it twice and calls AddUser twice.
void StandInConstraint::Attach(T3DObject* object) {
    attachments.push_back(object);
    object->AddUser(this);
}

// Answers for a single frame: with loadFrame 3, a query for frame 4 returns false and leaves f and
// t untouched, so callers must check the result.
bool StandInConstraint::GetLoadsAt(long frame, Vector3& f, Vector3& t) {
    if (!hasLoads || frame != loadFrame) return false;
    f = force;
    t = torque;
    return true;
}

const ClassTagEntry& StandInSpaceManager::GetClassEntry() const { return ClassEntryFor(FourCC("SMgr")); }

void StandInSpaceManager::WriteClassTag(ObjectStreamWriter* writer) { writer->WriteTag(FourCC("SMgr")); }

// Only sends the notice; the object is neither removed nor destroyed here.
void AnnounceLeaving(TWorldObject* object, EditRecorder* action) {
    object->NotifyObservers(ObjectLeavingNotice(object, object, action));
}

TBoundingBox Box(double x0, double y0, double z0, double x1, double y1, double z1) {
    const double a[3] = {x0, y0, z0};
    const double b[3] = {x1, y1, z1};
    return TBoundingBox(a, b);
}

}  // namespace placement_test
