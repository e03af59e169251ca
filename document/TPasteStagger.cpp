#include "document/TPasteStagger.h"

#include <atomic>
#include <cmath>

#include "core/CoreClasses.h"
#include "core/CoordinateFrame.h"
#include "core/TBoundingBox.h"
#include "core/Tags.h"
#include "model/InteractionServices.h"
#include "model/T3DObject.h"
#include "model/TEditPlaneMgr.h"
#include "model/TWorld.h"
#include "platform/Clock.h"

namespace {

// Grid spacing where the world has no space manager.
constexpr double kDefaultGridSpacing = 1.0;

std::atomic<uint32_t> nextSerial{1};
}  // namespace

TPasteStagger::TPasteStagger()
    : TGroup(true, true), pasted_(std::make_unique<ObservableList>(false)), serial_(nextSerial.fetch_add(1)) {}

TPasteStagger::~TPasteStagger() { pasted_.reset(); }

std::unique_ptr<TaggedObject> TPasteStagger::CreateObject() { return std::make_unique<TPasteStagger>(); }

const ClassTagEntry& TPasteStagger::GetClassEntry() const {
    static const ClassTagEntry& entry = (RegisterCoreClasses(), ClassEntryFor(kStaggerTag));
    return entry;
}

void TPasteStagger::WriteClassTag(ObjectStreamWriter* writer) { writer->WriteTag(kStaggerTag); }

// --- Stream

int32_t TPasteStagger::NewClipboardId() const {
    // Serials are small consecutive numbers and ticks of nearby copies differ
    // in their low bits alone, so a plain exclusive or lets one document's
    // copy stamp what another stamped a moment earlier. Spreading the serial
    // over the whole word (an odd multiplier keeps serials apart) takes the
    // stagger's identity out of the bits the time moves.
    return static_cast<int32_t>(ui::TickCount() ^ (serial_ * 0x9E3779B1u));
}

void TPasteStagger::ReadStamp(ObjectStreamReader* reader, int32_t countForNewId) {
    const auto id = static_cast<int32_t>(reader->ReadLong());
    pending_ = true;
    if (id != clipboardId_) {
        clipboardId_ = id;
        pasteCount_ = countForNewId;
    }
}

bool TPasteStagger::ReadRecord(long kind, ObjectStreamReader* reader) {
    switch (kind) {
        case kStateRecord: {
            clipboardId_ = static_cast<int32_t>(reader->ReadLong());
            pasteCount_ = static_cast<int32_t>(reader->ReadLong());
            double step[3];
            for (double& s : step) s = reader->ReadReal();
            // A damaged or foreign step would move every later paste to
            // nowhere; it is worked out anew instead.
            if (std::isfinite(step[0]) && std::isfinite(step[1]))
                step_.Set(step[0], step[1], 0.0);
            else
                step_.Set(0.0, 0.0, 0.0), pasteCount_ = 0;
            return true;
        }
        case kCopyStampRecord:
            ReadStamp(reader, 0);
            return true;
        case kCutStampRecord:
            ReadStamp(reader, -1);
            return true;
        default:
            return TGroup::ReadRecord(kind, reader);
    }
}

bool TPasteStagger::WriteRecord(long kind, ObjectStreamWriter* writer) {
    switch (kind) {
        case kStateRecord:
            writer->WriteLong(clipboardId_);
            writer->WriteLong(pasteCount_);
            writer->WriteReal(step_.x);
            writer->WriteReal(step_.y);
            writer->WriteReal(step_.z);
            return true;
        case kCopyStampRecord:
        case kCutStampRecord:
            clipboardId_ = NewClipboardId();
            pasteCount_ = kind == kCopyStampRecord ? 0 : -1;
            writer->WriteLong(clipboardId_);
            return true;
        default:
            return TGroup::WriteRecord(kind, writer);
    }
}

void TPasteStagger::WriteRecords(ObjectStreamWriter* writer) {
    writer->WriteRecord(this, kStateRecord, 0);
    TGroup::WriteRecords(writer);
}

bool TPasteStagger::WriteExtraRecords(ObjectStreamWriter* writer, long purpose) {
    switch (purpose) {
        case kCopyPurpose:
            writer->WriteRecord(this, kCopyStampRecord, 0);
            return true;
        case kCutPurpose:
            writer->WriteRecord(this, kCutStampRecord, 0);
            return true;
        default:
            return TGroup::WriteExtraRecords(writer, purpose);
    }
}

void TPasteStagger::RestoreStamp(int32_t clipboardId, int32_t pasteCount) {
    clipboardId_ = clipboardId;
    pasteCount_ = pasteCount;
}

// --- Pasting

void TPasteStagger::BeginPaste() { pending_ = false; }

void TPasteStagger::CollectPastedObjects(const ObjectArray& objects) {
    for (long i = 1; i <= objects.GetCount(); ++i) {
        TWorldObject* object = objects[i];
        if (object && object->IsKindOfTag(tags::k3Obj)) pasted_->Add(object);
    }
}

void TPasteStagger::EndPaste() {
    if (!pending_) return;
    OffsetPastedObjects();
    pending_ = false;
}

void TPasteStagger::DeriveStep() {
    TBoundingBox box;
    ComputeObjectsBox(*pasted_, box);
    // Without a 3D object there is no box: the step stays as it was.
    if (!box.IsFinite()) return;
    const double extentX = box.Max()[0] - box.Min()[0];
    const double extentY = box.Max()[1] - box.Min()[1];
    SpaceManagerServices* space = FindSpaceManager(GetWorldOf(this));
    const double spacing = space ? space->GetGridSpacing() : kDefaultGridSpacing;
    double x = 0.0;
    double y = 0.0;
    if (extentX < extentY)
        x = extentX + spacing;
    else
        y = extentY + spacing;
    if (space) {
        space->SnapValue(&x, true);
        space->SnapValue(&y, true);
    }
    step_.Set(x, y, 0.0);
}

void TPasteStagger::OffsetPastedObjects() {
    if (pasteCount_ <= 0) DeriveStep();
    ++pasteCount_;
    if (pasteCount_ > 0) {
        const Vector3 offset = step_ * static_cast<double>(pasteCount_);
        const double shift[3] = {offset.x, offset.y, offset.z};
        const T3DObject* plane = nullptr;
        if (TWorld* world = GetWorldOf(this))
            if (auto* planes = dynamic_cast<TEditPlaneMgr*>(world->FindObjectByTag(TEditPlaneMgr::kEditPlaneTag)))
                plane = planes->GetPlaneObject();
        // Moving an object may move others (its children): walk a copy of
        // the list, which drops objects that go away meanwhile.
        ObservableList objects(false);
        for (long i = 1; i <= pasted_->GetCount(); ++i) objects.Add((*pasted_)[i]);
        for (long i = 1; i <= objects.GetCount(); ++i) {
            auto* object = dynamic_cast<T3DObject*>(objects[i]);
            if (!object || object->GetParent()) continue;
            CoordinateFrame frame = object->GetFrameRelativeTo(plane);
            frame.Translate(shift);
            object->SetFrameRelativeTo(plane, frame);
        }
    }
    pasted_->RemoveAll();
}
