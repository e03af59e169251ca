#include "support/manager_test_objects.h"

#include <gtest/gtest.h>

#include <mutex>

#include "core/ClassRegistry.h"
#include "model/Joiner.h"
#include "model/ModelClasses.h"
#include "model/TFloorMgr.h"
#include "model/TWorld.h"
#include "support/primitive_body_test_objects.h"

namespace manager_test {

namespace {
const FourCC kSelectionTag("Sele");
const FourCC kSpaceTag("SMgr");
}  // namespace

void RegisterManagerTestClasses() {
    static std::once_flag once;
    // Another thread arriving here waits until the first has finished, so the tags are registered
    // once per process.
    std::call_once(once, [] {
        primitive_test::RegisterPrimitiveTestClasses();
        RegisterModelClasses();
        ClassRegistry::Global().Register(kGridTag, FourCC("gRID"), false, &MakeTaggedObject<StandInGrid>);
    });
    // Each time: the class factories a suite attaches go back when it ends.
    AttachClassFactory(kSelectionTag, &MakeTaggedObject<StandInSelection>);
}

// --- Selection

StandInSelection::StandInSelection() : TGroup(true, false) {}

const ClassTagEntry& StandInSelection::GetClassEntry() const { return ClassEntryFor(kSelectionTag); }

void StandInSelection::WriteClassTag(ObjectStreamWriter* writer) { writer->WriteTag(kSelectionTag); }

// The flag is set before the duplicate check. Selecting a listed object again therefore sets its
// flag anew but adds no second entry and sends no notice.
void StandInSelection::Select(TWorldObject* object) {
    object->SetSelected(true);
    if (selection_.Find(object)) return;
    selection_.Add(object);
    selection_.NotifyObservers(TListNotice(&selection_, FourCC("Ladd"), object));
}

void StandInSelection::Deselect(TWorldObject* object) {
    object->SetSelected(false);
    // Find counts from 1 and gives 0 for an absent object, so the index doubles as the presence
    // test. An unlisted object just has its flag cleared.
    if (long index = selection_.Find(object)) {
        selection_.RemoveAt(index);
        selection_.NotifyObservers(TListNotice(&selection_, FourCC("LRem"), object));
    }
}

// Works from the back: with three objects, entries 3, 2 and 1 go in turn, provided observers leave
// the list alone. The loop ends because Deselect shortens the list, and each removal sends its own
// notice.
void StandInSelection::DeselectAll() {
    while (long count = selection_.GetCount()) Deselect(selection_[count]);
}

// --- Grid

StandInGrid::StandInGrid() { SetPersistent(false); }

const ClassTagEntry& StandInGrid::GetClassEntry() const { return ClassEntryFor(kGridTag); }

void StandInGrid::WriteClassTag(ObjectStreamWriter* writer) { writer->WriteTag(kGridTag); }

// --- Space manager

ExtentSpaceManager::ExtentSpaceManager() : TGroup(true, false) {}

const ClassTagEntry& ExtentSpaceManager::GetClassEntry() const { return ClassEntryFor(kSpaceTag); }

void ExtentSpaceManager::WriteClassTag(ObjectStreamWriter* writer) { writer->WriteTag(kSpaceTag); }

// --- Handlers and actions

std::unique_ptr<CommandSource> RecordingHandlerFactory::CreateHandler(TWorldObject& owner, TWorldObject* world) {
    // Both lists grow by one per call, so owners[i] and worlds[i] belong to the same request.
    owners.push_back(&owner);
    worlds.push_back(world);
    return std::make_unique<CommandSource>();
}

namespace {
std::unique_ptr<EditRecorder> MakeList(TWorld* world, bool modifies) {
    auto action = std::make_unique<MadeAction>("list", 0);
    action->world = world;
    action->modifies = modifies;
    return action;
}

// The world stays null here, as this maker is not given one. The target is a borrowed pointer and
// must outlive any look at it through the action.
std::unique_ptr<EditRecorder> MakeDialog(unsigned commandId, unsigned dialogId, TWorldObject* target, bool undoable,
                                         bool modifies) {
    auto action = std::make_unique<MadeAction>("dialog", commandId);
    action->dialogId = dialogId;
    action->target = target;
    action->undoable = undoable;
    action->modifies = modifies;
    return action;
}

std::unique_ptr<EditRecorder> MakeFloor(unsigned commandId, TFloorMgr& manager) {
    auto action = std::make_unique<MadeAction>("floor", commandId);
    action->target = &manager;
    return action;
}

std::unique_ptr<EditRecorder> MakeJoin(unsigned commandId, TWorld* world, Joiner& joiner) {
    auto action = std::make_unique<MadeAction>("join", commandId);
    action->world = world;
    action->target = &joiner;
    return action;
}
}  // namespace

ScopedActionMakers::ScopedActionMakers() {
    SetObjectListActionMaker(&MakeList);
    SetDialogEditActionMaker(&MakeDialog);
    SetFloorActionMaker(&MakeFloor);
    SetJoinConstraintActionMaker(&MakeJoin);
}

// Sets null instead of the makers that were there before, so two such scopes must not overlap: the
// end of the inner one would leave the outer without makers.
ScopedActionMakers::~ScopedActionMakers() {
    SetObjectListActionMaker(nullptr);
    SetDialogEditActionMaker(nullptr);
    SetFloorActionMaker(nullptr);
    SetJoinConstraintActionMaker(nullptr);
}

// A null action fails like one of another class, since the cast yields null for both. EXPECT_NE
// lets the test run on, so callers check the result before reading it. The pointer is valid as
// long as the action lives.
const MadeAction* AsMade(const std::unique_ptr<EditRecorder>& action) {
    const auto* made = dynamic_cast<const MadeAction*>(action.get());
    EXPECT_NE(made, nullptr) << "no action, or one of another class";
    return made;
}

void ExpectSameFrame(const CoordinateFrame& actual, const CoordinateFrame& expected, double tolerance) {
    // The origin and the ends of the three unit axes fix both position and orientation. Frames
    // that differ by a turn of 0.001 about z agree at the origin but are about 0.001 apart in y at
    // (1, 0, 0).
    for (const Vector3& p : {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)}) {
        const Vector3 a = actual.TransformPoint(p);
        const Vector3 e = expected.TransformPoint(p);
        EXPECT_NEAR(a.x, e.x, tolerance) << "point " << p.x << p.y << p.z;
        EXPECT_NEAR(a.y, e.y, tolerance) << "point " << p.x << p.y << p.z;
        EXPECT_NEAR(a.z, e.z, tolerance) << "point " << p.x << p.y << p.z;
    }
}

}  // namespace manager_test
