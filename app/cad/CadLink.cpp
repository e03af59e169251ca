/*
 * Keeps the tie between an object of the document and its counterpart in a CAD model through
 * merging, deletion, undo and the file stream. The base link observes its object; when that object
 * is set, cleared or destroyed, it calls OnLinkedObjectChanged, where subclasses cast their typed
 * pointers anew, and then sends kLinkNotice, from which the merge object learns of the new object.
 * The UpdateFrom methods compare colour, mass, anchoring and transparency with the values stored
 * in the link, not with those of the document. Reading takes two steps: ReadRecord fills the plain
 * fields, and ResolveReferences supplies the object.
 */
#include "app/cad/CadLink.h"

#include <utility>

#include "core/CoreClasses.h"
#include "core/EditRecorder.h"
#include "core/StringHelpers.h"
#include "core/TFormulaField.h"
#include "core/TObjectStreamWriter.h"
#include "model/T3DObject.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TMassBody.h"
#include "model/TMeshBody.h"

namespace cad_link_cpp {
// Reference field of the linked object in record 200224.
constexpr short kLinkedField = 0;

// The core classes are registered before the tag is looked up. Callers keep the entry in a static
// reference, so each class looks it up once.
const ClassTagEntry& EntryFor(FourCC tag) {
    RegisterCoreClasses();
    return ClassEntryFor(tag);
}
}  // namespace cad_link_cpp

// --- CadLink

CadLink::CadLink(TWorldObject* object, std::string identifier) : identifier_(std::move(identifier)) {
    if (!object) return;
    // Set directly, not through SetLinkedObject: a virtual call from this constructor would not
    // reach a subclass, which is why the subclass constructors set their typed pointers
    // themselves.
    linked_ = object;
    linked_->AddObserver(this, true);
    object->GetColorAttr(kColorAttribute, &color_, nullptr);
}

CadLink::~CadLink() {
    // An object that outlives the link must not go on notifying it. One that went first has
    // already cleared linked_ in OnObjectDeleted.
    if (linked_) linked_->RemoveObserver(this, true);
    linked_ = nullptr;
}

// Makes an empty link for the stream; its fields and its object arrive while the records are read.
std::unique_ptr<TaggedObject> CadLink::CreateObject() { return std::make_unique<CadLink>(); }

const ClassTagEntry& CadLink::GetClassEntry() const {
    static const ClassTagEntry& entry = cad_link_cpp::EntryFor(cad_tags::kLink);
    return entry;
}

void CadLink::SetLinkedObject(TWorldObject* object) {
    // Setting the same object again must not add a second observer, but it still clears the
    // deleted flag and sends the notice.
    if (object != linked_) {
        if (linked_) linked_->RemoveObserver(this, true);
        linked_ = object;
        if (linked_) linked_->AddObserver(this, true);
    }
    if (linked_) deleted_ = false;
    // The typed pointers change before the notice goes out, so a receiver sees a link that agrees
    // with itself.
    OnLinkedObjectChanged();
    NotifyChange(kLinkNotice);
}

void CadLink::UpdateColour(TWorldObject* fromModel) {
    ColorRGB color;
    if (!fromModel || !fromModel->GetColorAttr(kColorAttribute, &color, nullptr)) return;
    // The stored colour decides, not the object's. If red is stored and the user painted the
    // object blue, a model that is still red changes nothing; a model that is now green turns both
    // the stored colour and the object green.
    if (color == color_) return;
    color_ = color;
    if (linked_) linked_->SetColorAttr(kColorAttribute, &color);
}

std::string CadLink::GetDisplayName() const {
    if (!linked_) return displayName_;
    std::string description;
    linked_->GetDescription(description);
    return description;
}

void CadLink::OnObjectDeleted(Observable* object, bool flag) {
    if (linked_ && object == static_cast<Observable*>(linked_)) {
        // The description is taken while the pointer is still set; afterwards GetDisplayName has
        // only this copy to show. The object is going away, so no RemoveObserver is needed.
        linked_->GetDescription(displayName_);
        linked_ = nullptr;
        deleted_ = true;
        OnLinkedObjectChanged();
        NotifyChange(kLinkNotice);
    }
    TWorldObject::OnObjectDeleted(object, flag);
}

bool CadLink::ReadRecord(long kind, ObjectStreamReader* reader) {
    switch (kind) {
        case cad_records::kIdentifier:
            identifier_ = reader->ReadString();
            // Only asks for the object; it is delivered to ResolveReferences under this same
            // record kind and field number.
            reader->ReadObjectReference(this, cad_link_cpp::kLinkedField);
            return true;
        case cad_records::kColor: {
            const double red = reader->ReadReal();
            const double green = reader->ReadReal();
            const double blue = reader->ReadReal();
            color_ = ColorRGB(red, green, blue);
            return true;
        }
        case cad_records::kDisplayName:
            displayName_ = reader->ReadString();
            return true;
        case cad_records::kDeleted:
            deleted_ = reader->ReadBool();
            return true;
        default:
            return TWorldObject::ReadRecord(kind, reader);
    }
}

bool CadLink::WriteRecord(long kind, ObjectStreamWriter* writer) {
    switch (kind) {
        case cad_records::kIdentifier:
            writer->WriteString(identifier_);
            writer->WriteObjectId(linked_);
            return true;
        case cad_records::kColor:
            writer->WriteReal(color_.r);
            writer->WriteReal(color_.g);
            writer->WriteReal(color_.b);
            return true;
        case cad_records::kDisplayName:
            // The description holds the object's name, which alone may be as
            // long as a document's text can be.
            writer->WriteString(CutToBytes(GetDisplayName(), TObjectStreamWriter::kMaxTextLength));
            return true;
        case cad_records::kDeleted:
            writer->WriteBool(deleted_);
            return true;
        default:
            return TWorldObject::WriteRecord(kind, writer);
    }
}

void CadLink::WriteClassTag(ObjectStreamWriter* writer) { writer->WriteTag(cad_tags::kLink); }

void CadLink::ResolveReferences(ObjectStreamReader* reader, long kind, short field, TWorldObject* target) {
    if (kind == cad_records::kIdentifier && field == cad_link_cpp::kLinkedField) {
        // Redoing a deletion reads the link's record before the object goes:
        // the object is gone for the link as if it had been deleted now.
        if (!target && linked_) {
            // Reached only by a link that still had an object. While a file is being loaded
            // linked_ is null, so a missing target leaves the name and the flag to their own
            // records.
            linked_->GetDescription(displayName_);
            deleted_ = true;
        }
        // With an object this clears the deleted flag, as when a deletion is undone; with null it
        // leaves the flag as it is.
        SetLinkedObject(target);
        return;
    }
    TWorldObject::ResolveReferences(reader, kind, field, target);
}

void CadLink::OnObjectLeaving(TWorldObject* object, EditRecorder* action) {
    // Recorded while linked_ still names the object, so the saved record holds its id and undo can
    // find it again. Without an action there is nothing to record into.
    if (action && object && object == linked_) action->AddChange(this, cad_records::kIdentifier);
    TWorldObject::OnObjectLeaving(object, action);
}

void CadLink::WriteRecords(ObjectStreamWriter* writer) {
    writer->WriteRecord(this, cad_records::kIdentifier, 0);
    writer->WriteRecord(this, cad_records::kColor, 0);
    writer->WriteRecord(this, cad_records::kDisplayName, 0);
    writer->WriteRecord(this, cad_records::kDeleted, 0);
}

// --- CadConstraintLink

CadConstraintLink::CadConstraintLink(TConstraint* constraint, std::string identifier)
    : CadLink(constraint, std::move(identifier)), constraint_(constraint) {}

std::unique_ptr<TaggedObject> CadConstraintLink::CreateObject() { return std::make_unique<CadConstraintLink>(); }

const ClassTagEntry& CadConstraintLink::GetClassEntry() const {
    static const ClassTagEntry& entry = cad_link_cpp::EntryFor(cad_tags::kConstraintLink);
    return entry;
}

void CadConstraintLink::WriteClassTag(ObjectStreamWriter* writer) {
    // The class's own tag comes first, then that of its base: CADn, then CADl.
    writer->WriteTag(cad_tags::kConstraintLink);
    CadLink::WriteClassTag(writer);
}

void CadConstraintLink::Refresh() {
    if (constraint_) constraint_->UpdateActive(true);
}

// The cast gives null for a missing object and also for one of another kind, hence the check in
// Refresh.
void CadConstraintLink::OnLinkedObjectChanged() { constraint_ = dynamic_cast<TConstraint*>(GetLinkedObject()); }

// --- CadObjectLink

CadObjectLink::CadObjectLink(T3DObject* object, std::string identifier)
    : CadLink(object, std::move(identifier)), object_(object) {}

// UpdateFrom is not virtual, and each subclass version hides this one. Called through a
// CadObjectLink pointer, a body link would take over colour and frame only, so call it on the most
// derived type.
void CadObjectLink::UpdateFrom(T3DObject* fromModel) {
    if (!fromModel) return;
    UpdateColour(fromModel);
    if (object_) object_->SetWorldFrame(fromModel->GetWorldFrame());
}

void CadObjectLink::OnLinkedObjectChanged() { object_ = dynamic_cast<T3DObject*>(GetLinkedObject()); }

// --- CadCoordLink

CadCoordLink::CadCoordLink(TCoord* coord, std::string identifier) : CadObjectLink(coord, std::move(identifier)) {}

std::unique_ptr<TaggedObject> CadCoordLink::CreateObject() { return std::make_unique<CadCoordLink>(); }

const ClassTagEntry& CadCoordLink::GetClassEntry() const {
    static const ClassTagEntry& entry = cad_link_cpp::EntryFor(cad_tags::kCoordLink);
    return entry;
}

void CadCoordLink::WriteClassTag(ObjectStreamWriter* writer) {
    writer->WriteTag(cad_tags::kCoordLink);
    // CadObjectLink has no tag of its own, so the base tag comes straight from CadLink.
    CadLink::WriteClassTag(writer);
}

// --- CadMassLink

CadMassLink::CadMassLink(TMassBody* body, std::string identifier)
    : CadObjectLink(body, std::move(identifier)), body_(body) {
    // Without a body the header's defaults stay until the records are read; otherwise the body's
    // present values become the basis for the next comparison.
    if (!body_) return;
    anchored_ = body_->IsAnchored();
    mass_ = body_->GetMass();
    transparency_ = body_->GetTransparency();
}

void CadMassLink::UpdateFrom(TMassBody* fromModel) {
    if (!fromModel) return;
    CadObjectLink::UpdateFrom(fromModel);
    if (!body_) return;

    const double mass = fromModel->GetMass();
    // With 2.0 stored and 3.0 set by the user, a model still at 2.0 leaves the 3.0 alone, while a
    // model at 2.5 sets both to 2.5. A body with a given density or a mass formula keeps its mass,
    // and mass_ keeps the old value too, so the difference is found again at a later merge.
    if (mass != mass_ && !body_->IsDensitySpecified() && !body_->IsMassFormula()) {
        mass_ = mass;
        body_->SetMass(TFormulaField(mass));
    }
    // The link stores no moments to compare with, so they are taken at every merge in which both
    // bodies use custom inertia.
    if (body_->GetInertiaMode() == TMassBody::kInertiaCustom &&
        fromModel->GetInertiaMode() == TMassBody::kInertiaCustom)
        body_->SetMomentsOfInertia(fromModel->GetMomentsOfInertia());
    if (fromModel->IsAnchored() != anchored_) {
        anchored_ = fromModel->IsAnchored();
        body_->SetAnchored(anchored_);
    }
    if (fromModel->GetTransparency() != transparency_) {
        transparency_ = fromModel->GetTransparency();
        body_->SetTransparency(transparency_);
    }
}

bool CadMassLink::ReadRecord(long kind, ObjectStreamReader* reader) {
    switch (kind) {
        case cad_records::kAnchored:
            anchored_ = reader->ReadBool();
            return true;
        case cad_records::kMassAndTransparency:
            // Mass before transparency, the order in which WriteRecord puts them.
            mass_ = reader->ReadReal();
            transparency_ = reader->ReadLong();
            return true;
        default:
            return CadObjectLink::ReadRecord(kind, reader);
    }
}

bool CadMassLink::WriteRecord(long kind, ObjectStreamWriter* writer) {
    switch (kind) {
        case cad_records::kAnchored:
            writer->WriteBool(anchored_);
            return true;
        case cad_records::kMassAndTransparency:
            writer->WriteReal(mass_);
            writer->WriteLong(transparency_);
            return true;
        default:
            return CadObjectLink::WriteRecord(kind, writer);
    }
}

void CadMassLink::WriteRecords(ObjectStreamWriter* writer) {
    writer->WriteRecord(this, cad_records::kAnchored, 0);
    writer->WriteRecord(this, cad_records::kMassAndTransparency, 0);
    // The base adds the identifier, colour, name and deleted records after these two.
    CadObjectLink::WriteRecords(writer);
}

void CadMassLink::OnLinkedObjectChanged() {
    // Each level calls its base first, so that object_, body_ and, in a body link, mesh_ all
    // follow the same linked object.
    CadObjectLink::OnLinkedObjectChanged();
    body_ = dynamic_cast<TMassBody*>(GetLinkedObject());
}

// --- CadBodyLink

CadBodyLink::CadBodyLink(TMeshBody* body, std::string identifier)
    : CadMassLink(body, std::move(identifier)), mesh_(body) {}

std::unique_ptr<TaggedObject> CadBodyLink::CreateObject() { return std::make_unique<CadBodyLink>(); }

const ClassTagEntry& CadBodyLink::GetClassEntry() const {
    static const ClassTagEntry& entry = cad_link_cpp::EntryFor(cad_tags::kBodyLink);
    return entry;
}

void CadBodyLink::WriteClassTag(ObjectStreamWriter* writer) {
    writer->WriteTag(cad_tags::kBodyLink);
    CadLink::WriteClassTag(writer);
}

void CadBodyLink::UpdateFrom(TMeshBody* fromModel) {
    if (!fromModel) return;
    // Colour, frame and mass properties are settled before the mesh is exchanged.
    CadMassLink::UpdateFrom(fromModel);
    if (mesh_) mesh_->SwapMesh(fromModel);
}

void CadBodyLink::OnLinkedObjectChanged() {
    CadMassLink::OnLinkedObjectChanged();
    mesh_ = dynamic_cast<TMeshBody*>(GetLinkedObject());
}

// --- CadModelInfo

std::unique_ptr<TaggedObject> CadModelInfo::CreateObject() { return std::make_unique<CadModelInfo>(); }

const ClassTagEntry& CadModelInfo::GetClassEntry() const {
    static const ClassTagEntry& entry = cad_link_cpp::EntryFor(cad_tags::kModelInfo);
    return entry;
}

void CadModelInfo::WriteClassTag(ObjectStreamWriter* writer) { writer->WriteTag(cad_tags::kModelInfo); }

bool CadModelInfo::ReadRecord(long kind, ObjectStreamReader* reader) {
    if (kind == cad_records::kSystemKind) {
        // The merge copies this number from the info object it finds in the model; without the
        // record it stays at the default, 1.
        kind_ = static_cast<int32_t>(reader->ReadLong());
        return true;
    }
    return TWorldObject::ReadRecord(kind, reader);
}
