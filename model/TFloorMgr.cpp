/*
 * Holds a plain pointer to a box and pairs it with an observer registration, which SetFloor moves
 * from the old box to the new one. The pointer is filled by toggling or by a reference resolved
 * while a document is read, and it is cleared when the box reports its deletion. Only the box's id
 * goes into the manager's own record, so loading takes two steps: ReadRecord asks for the
 * reference and ResolveReferences receives the object.
 */
#include "model/TFloorMgr.h"

#include <algorithm>
#include <utility>

#include "core/CoreClasses.h"
#include "core/StringHelpers.h"
#include "core/EditRecorder.h"
#include "model/DocumentServices.h"
#include "model/InteractionServices.h"
#include "model/RunServices.h"
#include "model/TBoxBody.h"
#include "model/TWorld.h"

namespace {
const ColorRGB kGroundColor(0.6, 0.6, 1.0);
}  // namespace

TFloorMgr::TFloorMgr() : TGroup(true, true) {}

TFloorMgr::~TFloorMgr() {
    handler_.reset();
    // The pointer is cleared and the observer removed before Destroy, so the dying box cannot call
    // back into a manager that is itself being torn down.
    if (TBoxBody* floor = std::exchange(floor_, nullptr)) {
        floor->RemoveObserver(this, false);
        floor->Destroy();
    }
}

std::unique_ptr<TaggedObject> TFloorMgr::CreateObject() { return std::make_unique<TFloorMgr>(); }

const ClassTagEntry& TFloorMgr::GetClassEntry() const {
    // The comma runs the registration before the lookup, and the static limits both to the first
    // call.
    static const ClassTagEntry& entry = (RegisterCoreClasses(), ClassEntryFor(kFloorManagerTag));
    return entry;
}

void TFloorMgr::WriteClassTag(ObjectStreamWriter* writer) { writer->WriteTag(kFloorManagerTag); }

bool TFloorMgr::HasFloor(bool* out) const {
    *out = floor_ != nullptr;
    return true;
}

// Moves the observation but destroys nothing: a caller that wants the old box gone must keep its
// own pointer to it.
void TFloorMgr::SetFloor(TBoxBody* floor) {
    if (floor == floor_) return;
    if (floor_) floor_->RemoveObserver(this, false);
    floor_ = floor;
    if (floor_) floor_->AddObserver(this, false);
}

void TFloorMgr::SetFloorReference(TWorldObject* object) {
    auto* box = dynamic_cast<TBoxBody*>(object);
    // Null passes this test and clears the floor; only an existing object of another class is
    // ignored.
    if (object && !box) return;
    SetFloor(box);
}

void TFloorMgr::ToggleFloor() {
    if (TBoxBody* floor = floor_) {
        SetFloor(nullptr);
        floor->Destroy();
        return;
    }

    TWorld* world = GetWorldOf(this);
    SpaceManagerServices* space = GetSpaceManager(world);
    if (!space) return;
    TBoundingBox b;
    space->GetWorkspaceExtent(b);
    // Set before the size is taken, since the ground's top does not depend on the workspace's
    // height.
    b.Max()[2] = 0.0;
    double size[3];
    b.GetSize(size);
    // A workspace without a horizontal extent gives no ground to stand on.
    if (!b.IsFinite() || !(size[0] > 0.0) || !(size[1] > 0.0)) return;

    // The workspace grown by m on every side, m thick, its top at z = 0.
    const double m = 0.2 * std::min(size[0], size[1]);
    // A workspace of 10 by 5 gives m = 1, so the ground becomes 12 by 7 by 1 with its centre at z
    // = -0.5.
    b.Min()[2] = -m;
    b.Min()[0] -= m;
    b.Max()[0] += m;
    b.Min()[1] -= m;
    b.Max()[1] += m;

    auto* ground = new TBoxBody();
    SetFloor(ground);
    // Measured again, because the box has grown since the first call.
    b.GetSize(size);
    ground->SetDimensions(size);
    ground->SetColor(kGroundColor);
    double centre[3];
    b.GetCenter(centre);
    ground->SetWorldFrame(CoordinateFrame(centre));
    ground->SetAnchored(true);
    ground->SetId(world->NewObjectId());
    try {
        world->AddChild(ground);
    } catch (...) {
        // A failed insertion must not leave floor_ pointing at the box destroyed next.
        SetFloor(nullptr);
        ground->Destroy();
        throw;
    }
    ground->SetName(LoadResString(kGroundName));
}

std::unique_ptr<EditRecorder> TFloorMgr::CreateCommandAction(unsigned commandId) {
    if (commandId == kToggleCommand) return MakeFloorAction(commandId, *this);
    return TGroup::CreateCommandAction(commandId);
}

// --- World object

void TFloorMgr::OnObjectDeleted(Observable* object, bool flag) {
    // The box is already going, so the pointer is just dropped; SetFloor would try to unregister
    // from it.
    if (floor_ && object == static_cast<Observable*>(floor_)) floor_ = nullptr;
    TGroup::OnObjectDeleted(object, flag);
}

bool TFloorMgr::ReadRecord(long kind, ObjectStreamReader* reader) {
    if (kind == kFloorRecord) {
        reader->ReadObjectReference(this, 0);
        return true;
    }
    return TGroup::ReadRecord(kind, reader);
}

bool TFloorMgr::WriteRecord(long kind, ObjectStreamWriter* writer) {
    if (kind == kFloorRecord) {
        writer->WriteObjectId(floor_);
        return true;
    }
    return TGroup::WriteRecord(kind, writer);
}

void TFloorMgr::ResolveReferences(ObjectStreamReader* reader, long kind, short field, TWorldObject* target) {
    if (kind == kFloorRecord) {
        SetFloorReference(target);
        return;
    }
    TGroup::ResolveReferences(reader, kind, field, target);
}

void TFloorMgr::WriteRecords(ObjectStreamWriter* writer) {
    writer->WriteRecord(this, kFloorRecord, 0);
    TGroup::WriteRecords(writer);
}

void TFloorMgr::SetSubject(TWorldObject* world) {
    TGroup::SetSubject(world);
    handler_.reset();
    if (world)
        if (FeatureHandlerFactory* factory = GetGroundPlaneHandlerFactory())
            handler_ = factory->CreateHandler(*this, world);
}
