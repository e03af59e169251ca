/*
 * Ties bodies together through an ordered list of coords and one element that supplies the
 * physics. The type code picks the element, the element fills the list of engine terms, and
 * records and attributes read or change these parts. The constraint observes its coord list: a
 * coord removed outside a replacement ends the constraint, at once or after the list operation
 * under way. Refresh marks the terms stale and announces the change, and CollectTerms rebuilds
 * them on demand. On loading, the active state is applied last, because it depends on the element.
 */
#include "model/TConstraint.h"

#include "core/CVException.h"
#include "core/FlagScope.h"
#include "core/ObjectLeaving.h"
#include "core/ObservableList.h"
#include "core/StringHelpers.h"
#include "core/StringTable.h"
#include "core/EditRecorder.h"
#include "core/TObjectStreamWriter.h"
#include "core/TVisibilityItem.h"
#include "core/Tags.h"
#include "model/AttachmentElement.h"
#include "model/ColorHistory.h"
#include "model/ConstraintTypeTable.h"
#include "model/DocumentServices.h"
#include "model/ForceTorqueRecord.h"
#include "model/InteractionServices.h"
#include "model/TBodyBase.h"
#include "model/TPowerLawElement.h"
#include "model/TWorld.h"

namespace {

// Sent after a coord or body has been selected through one of the four name attributes below.
const FourCC kJumpNotice("jump");

const FourCC kRotateXOnly(1091u);
const FourCC kRotateYOnly(1092u);
const FourCC kRotateZOnly(1319u);
const FourCC kNoRotation(1094u);
const FourCC kAllRotations(1095u);
const FourCC kTranslateXOnly(1096u);
const FourCC kTranslateYOnly(1097u);
const FourCC kTranslateZOnly(1098u);
const FourCC kNoTranslation(1099u);
const FourCC kAllTranslations(1100u);
const FourCC kAlwaysActive(1368u);
const FourCC kActiveWhen(1369u);
const FourCC kActivationFormula(1370u);
const FourCC kCurrentLength(1186u);
const FourCC kFirstCoord("Att1");
const FourCC kSecondCoord("Att2");
const FourCC kFirstBody("Bod1");
const FourCC kSecondBody("Bod2");

// Coord position attributes: x, y, z.
const FourCC kCoordAxis[3] = {FourCC(1279u), FourCC(1046u), FourCC(1055u)};

const char* const kNoCoordText = "(none)";
const char* const kGroundText = "background";

// The single-axis boxes of each group and the bit each stands for.
struct AxisBox {
    FourCC attribute;
    long bit;
    // The whole triple the bit belongs to, so that a change to rotations leaves the translations
    // alone, and the reverse.
    long group;
};
const AxisBox kAxisBoxes[] = {
    {kRotateXOnly, dof_mask::kRotateX, dof_mask::kRotations},
    {kRotateYOnly, dof_mask::kRotateY, dof_mask::kRotations},
    {kRotateZOnly, dof_mask::kRotateZ, dof_mask::kRotations},
    {kTranslateXOnly, dof_mask::kTranslateX, dof_mask::kTranslations},
    {kTranslateYOnly, dof_mask::kTranslateY, dof_mask::kTranslations},
    {kTranslateZOnly, dof_mask::kTranslateZ, dof_mask::kTranslations},
};

// The "none" and "all" boxes of each group.
struct GroupBox {
    FourCC attribute;
    long group;
    bool all;
};
const GroupBox kGroupBoxes[] = {
    {kNoRotation, dof_mask::kRotations, false},
    {kAllRotations, dof_mask::kRotations, true},
    {kNoTranslation, dof_mask::kTranslations, false},
    {kAllTranslations, dof_mask::kTranslations, true},
};

}  // namespace

const ColorRGB TConstraint::kDefaultColor(0.1215, 0.7176, 0.0784);

// The constraint's coords. A coord that goes away leaves the list, which
// makes the constraint destroy itself; that waits until the list is done.
class TConstraint::AttachmentList : public ObservableList {
public:
    explicit AttachmentList(TConstraint& owner) : ObservableList(true), owner_(owner) {}

    void OnObjectDeleted(Observable* object, bool flag) override {
        TConstraint& owner = owner_;
        // The removal notice reaches Notify while the hold is in place, so the destruction is only
        // marked there and carried out by EndHold once the list has finished.
        owner.WithDeferredDestruction([&] { ObservableList::OnObjectDeleted(object, flag); });
        // The owner, and this list with it, may be gone here.
    }

private:
    TConstraint& owner_;
};

// Runs the operation with destruction held back. Holds may nest, and only the outermost one
// destroys. The constraint may be gone when this returns, so a caller must not touch a member
// afterwards.
template <class F>
void TConstraint::WithDeferredDestruction(F&& operation) {
    BeginHold();
    try {
        operation();
    } catch (...) {
        // Without this an exception would leave the depth above zero, and a pending destruction
        // would never be carried out.
        EndHold();
        throw;
    }
    EndHold();
}

// With two nested holds the first call takes the depth from 2 to 1 and returns; the second reaches
// 0 and destroys, if a coord was lost in between.
void TConstraint::EndHold() {
    if (--holdDepth_ > 0 || !destroyPending_) return;
    // Cleared first, so that a hold opened and closed during Destroy does not start it a second
    // time.
    destroyPending_ = false;
    Destroy();
}

// --- Construction

TConstraint::TConstraint(long typeCode, bool withVisibility)
    : attachments_(std::make_unique<AttachmentList>(*this)), activation_(this) {
    // This subscription brings the list's removal notices to Notify.
    attachments_->AddObserver(this, true);
    // Items go to the front of the chain: the load record ends up last, so
    // its six state values follow those of the colour.
    loadHistory_ = new ForceTorqueRecord(this);
    color_ = new ColorHistory(this, kDefaultColor);
    if (withVisibility) new TVisibilityItem(this);
    // The constant 1 stands for "always active"; GetBoolAttr reads it back through IsNonZero.
    activation_.SetValue(1.0);
    if (typeCode != constraint_codes::kNone) {
        // The code is set before the element, because SetElement already sends notices and whoever
        // answers them should see the new type.
        typeCode_ = typeCode;
        SetElement(CreateElementByType(typeCode));
    }
}

TConstraint::~TConstraint() {
    // The list is silenced and replacing_ raised before the coords go, since their removal would
    // otherwise make Notify call Destroy on an object already in its destructor.
    attachments_->RemoveObserver(this, true);
    replacing_ = true;
    DetachAll();
    element_.reset();
    terms_.clear();
    extraTerms_.clear();
}

const ClassTagEntry& TConstraint::GetClassEntry() const {
    static const ClassTagEntry& entry = ClassEntryFor(tags::kCnst);
    return entry;
}

// --- Attachments

const ObservableList& TConstraint::GetAttachments() const { return *attachments_; }

long TConstraint::GetAttachmentCount() const { return attachments_->GetCount(); }

TCoord* TConstraint::GetAttachment(long index) const {
    // Positions count from 1; anything outside the list gives null, which callers use to test for
    // a missing coord.
    if (index < 1 || index > attachments_->GetCount()) return nullptr;
    // Only coords ever enter the list.
    return static_cast<TCoord*>((*attachments_)[index]);
}

// Null has two meanings here: there is no such coord, or the coord sits on no body. GetStringAttr
// shows the latter as the background.
TBodyBase* TConstraint::GetAttachedBody(long index) const {
    TCoord* coord = GetAttachment(index);
    return coord ? coord->GetBody() : nullptr;
}

// The link has two sides, the list here and the coord's users; the methods that add or remove a
// coord keep both in step.
void TConstraint::AddAttachment(TCoord* coord) {
    if (!coord) return;
    attachments_->Add(coord);
    coord->AddUser(this);
    NotifyObservers(AttachmentChangeNotice(this, coord, nullptr));
}

// Takes a coord out for good, which normally ends the constraint. The hold lets the change notice
// go out while the constraint still exists; destruction follows when the hold ends. A null coord
// removes nothing but is still announced.
void TConstraint::RemoveAttachment(TCoord* coord) {
    WithDeferredDestruction([&] {
        if (coord) {
            coord->RemoveUser(this);
            // Find gives a position from 1, or 0 for a coord that is not in the list.
            if (long index = attachments_->Find(coord)) attachments_->RemoveAt(index);
        }
        NotifyObservers(AttachmentChangeNotice(this, nullptr, coord));
    });
}

// Swaps a coord without ending the constraint: replacing_ keeps Notify from treating the removal
// as a loss. A null new coord just takes the old one out.
void TConstraint::ReplaceAttachment(TCoord* oldCoord, TCoord* newCoord) {
    if (oldCoord == newCoord) return;
    {
        FlagScope replacing(replacing_);
        long index = oldCoord ? attachments_->Find(oldCoord) : 0;
        if (oldCoord) oldCoord->RemoveUser(this);
        if (index) attachments_->RemoveAt(index);
        if (newCoord) {
            // The new coord takes the old one's position, as order matters for the first and
            // second ends and for the path length. In A, B, C, replacing B by D gives A, D, C;
            // with no old coord found, D goes to position 4.
            attachments_->InsertAt(newCoord, index ? index : attachments_->GetCount() + 1);
            newCoord->AddUser(this);
        }
    }
    // Sent once the swap is complete, so observers find the new list and replacing_ back to its
    // former value.
    NotifyObservers(AttachmentChangeNotice(this, newCoord, oldCoord));
}

// Empties the list from the end without destroying the constraint and without attachment notices.
// The destructor uses it, and so does ReadRecord before it takes in stored coords.
void TConstraint::DetachAll() {
    FlagScope replacing(replacing_);
    while (long count = attachments_->GetCount()) {
        if (TCoord* coord = GetAttachment(count)) coord->RemoveUser(this);
        attachments_->RemoveAt(count);
    }
}

// --- Kind

void TConstraint::GetTypeName(std::string& out) const { out = ConstraintTypeTable::GetTypeName(typeCode_); }

bool TConstraint::IsPointToPoint() const { return IsPointToPointCode(typeCode_); }

bool TConstraint::IsPointToPointCode(long code) { return ConstraintTypeTable::IsPointToPointCode(code); }

long TConstraint::GetFreeDofMask() const { return ConstraintTypeTable::GetFreeDofMask(typeCode_, element_ != nullptr); }

void TConstraint::ChangeTypeCode(long code) {
    typeCode_ = code;
    // When no element can be made for the code, the present one stays.
    if (auto element = CreateElementByType(code)) SetElement(std::move(element));
    // Forced, because the new element may have another activation condition or none, and a state
    // left from the old type would be meaningless.
    UpdateActive(true);
}

// --- Element and terms

void TConstraint::SetElement(std::unique_ptr<TPowerLawElement> element) {
    // The old element goes first, even if the new one is null; passing null is thus a way to
    // remove it.
    DeleteElement();
    if (!element) return;
    // The element is attached before it is stored, and the hook runs last, when element_ is
    // already set.
    element->AttachTo(this);
    element_ = std::move(element);
    Refresh();
    ElementHook3();
}

void TConstraint::DeleteElement() {
    element_.reset();
    Refresh();
}

// Only marks the terms; they are rebuilt when CollectTerms is next called, so several changes in a
// row cost one rebuild.
void TConstraint::Refresh() {
    termsCurrent_ = false;
    AnnounceEngineChange();
}

void TConstraint::CollectTerms() {
    if (termsCurrent_) return;
    while (!terms_.empty()) terms_.pop_back();
    FillTerms();
    // Must come after FillTerms: that may create a missing element, and SetElement then clears
    // this flag through Refresh.
    termsCurrent_ = true;
}

void TConstraint::CollectConstantTerms() {
    // The ordinary terms are brought up to date first, which also creates a missing element that
    // the next line needs.
    CollectTerms();
    if (element_) element_->CollectConstantTerms(extraTerms_);
}

long TConstraint::GetRequiredAttachmentCount() const { return element_ ? element_->GetRequiredAttachmentCount() : 0; }

void TConstraint::AnnounceEngineChange() {
    NotifyChange(tags::kEngineChange);
    NotifyChange(kGoalNotice);
}

// --- Geometry and display

double TConstraint::GetLinkLength() const {
    // The length set on a link element, not the measured distance, which GetTotalLength gives.
    // Elements of another class have none and report 0.
    const auto* link = dynamic_cast<const AttachmentElement*>(element_.get());
    return link ? link->GetLength() : 0.0;
}

double TConstraint::GetTotalLength() const {
    // The path through the coords in order, which is the length the engine
    // holds a rope or rod of more than two coords to.
    double length = 0.0;
    // Origins (0, 0, 0), (3, 4, 0) and (3, 4, 2) add up to 5 + 2 = 7. Fewer than two coords give
    // 0.
    for (long i = 2; i <= GetAttachmentCount(); ++i) {
        const TCoord* a = GetAttachment(i - 1);
        const TCoord* b = GetAttachment(i);
        length += (b->GetWorldFrame().GetOrigin() - a->GetWorldFrame().GetOrigin()).Length();
    }
    return length;
}

void TConstraint::GetColor(ColorRGB& out) const { out = color_->GetColor(); }

double TConstraint::GetSymbolSize() const { return GetWorldSymbolSize(this); }

bool TConstraint::IsShown() {
    bool shown = false;
    bool editable = true;
    // Asked as an attribute, so the element may answer before the visibility item. If nobody
    // answers, as can happen when the constraint was built without that item, it counts as hidden.
    return GetBoolAttr(TVisibilityItem::kVisibleAttribute, &shown, &editable) && shown;
}

bool TConstraint::GetLoadsAt(long frame, Vector3& force, Vector3& torque) {
    if (!element_ || !element_->IsMeasurable()) return false;
    // The result speaks for the force alone; the torque is fetched too, but whether one was stored
    // is not reported.
    const bool stored = loadHistory_->GetForceAt(frame, force);
    loadHistory_->GetTorqueAt(frame, torque);
    return stored;
}

// --- World object

void TConstraint::Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) {
    // The three tests single out a real loss: a removal, from this constraint's own list, not part
    // of a swap or of DetachAll.
    if (tag == ObservableList::kRemoveNotice && sender == static_cast<Observable*>(attachments_.get()) && !replacing_) {
        // Destroying the constraint here would pull the list from under the
        // operation that is removing the coord.
        if (holdDepth_ > 0) {
            destroyPending_ = true;
        } else {
            Destroy();
            // Nothing may follow Destroy, not even the base class's Notify, since the object may
            // be gone.
            return;
        }
    }
    // A moved coord moves the constraint, so the notice is passed on in its own name to those who
    // draw or follow it.
    if (tag == tags::kMove && attachments_->FindSender(sender)) NotifyChange(tags::kMove);
    TWorldObject::Notify(tag, notice, sender);
}

void TConstraint::WriteClassTag(ObjectStreamWriter* writer) { writer->WriteTag(tags::kCnst); }

// Written as a count, 0 or 1, followed by that many tags; ReadElementTags relies on this form.
void TConstraint::WriteElementTag(ObjectStreamWriter* writer) {
    if (!element_) {
        writer->WriteInt(0);
        return;
    }
    writer->WriteInt(1);
    writer->WriteTag(element_->GetClassTag());
}

void TConstraint::WriteTermList(ObjectStreamWriter* writer, const EngineTermList& terms) {
    writer->WriteInt(static_cast<int>(terms.size()));
    for (const auto& term : terms) {
        writer->WriteInt(term->group);
        writer->WriteInt(term->index);
        writer->WriteInt(term->kind);
        writer->WriteFormula(term->value);
    }
}

bool TConstraint::WriteRecord(long kind, ObjectStreamWriter* writer) {
    switch (kind) {
        case kActiveRecord:
            writer->WriteInt(active_ ? 1 : 0);
            return true;
        case kTypeRecord:
            writer->WriteInt(static_cast<int>(typeCode_));
            // For an element code the element's data follow the code directly, since the code is
            // enough to recreate the element. Other codes are followed by the element's tag.
            // ReadRecord makes the same split, so the two must change together.
            if (ConstraintTypeTable::IsElementCode(typeCode_)) {
                if (element_) element_->WriteRecord(TPowerLawElement::kDataRecord, writer);
            } else {
                WriteElementTag(writer);
            }
            return true;
        case kElementRecord:
            WriteElementTag(writer);
            return true;
        case kAttachmentsRecord:
            writer->WriteInt(static_cast<int>(GetAttachmentCount()));
            for (long i = 1; i <= GetAttachmentCount(); ++i) writer->WriteObjectId(GetAttachment(i));
            return true;
        case kActivationRecord:
            writer->WriteFormula(activation_);
            return true;
        case kTermsRecord:
            // The terms may be stale, as changes only mark them; this brings them up to date
            // before they are counted.
            CollectTerms();
            WriteTermList(writer, terms_);
            return true;
        case kConstantTermsRecord:
            CollectConstantTerms();
            WriteTermList(writer, extraTerms_);
            // These terms are gathered for this one record and dropped right away, so none carry
            // over into the next write.
            extraTerms_.clear();
            return true;
        case kOwnerActiveRecord:
            if (element_) {
                writer->WriteInt(1);
                writer->WriteBool(element_->IsOwnerActive());
            } else {
                writer->WriteInt(0);
            }
            return true;
        case kEngineClassRecord:
            writer->WriteInt(IsPointToPoint() ? 2 : 3);
            writer->WriteObjectId(nullptr);
            return true;
        default:
            return TWorldObject::WriteRecord(kind, writer);
    }
}

void TConstraint::WriteRecords(ObjectStreamWriter* writer) {
    // A constraint without an element is left out entirely, including the base class's records.
    if (!element_) return;
    // The active state is stored first but applied last on reading, through a deferred reference.
    writer->WriteRecord(this, kActiveRecord, 0);
    writer->WriteRecord(this, kTypeRecord, 0);
    writer->WriteRecord(this, kAttachmentsRecord, 0);
    writer->WriteRecord(this, kActivationRecord, 0);
    TWorldObject::WriteRecords(writer);
}

bool TConstraint::WriteExtraRecords(ObjectStreamWriter* writer, long purpose) {
    if (!element_) return false;
    bool wrote = false;
    switch (purpose) {
        case kCopyPurpose:
        case kCutPurpose: {
            WriteRecords(writer);
            // The coords go along with the copy so that it is complete by itself. This needs the
            // object writer; with another kind, the records alone are written.
            auto* streamWriter = dynamic_cast<TObjectStreamWriter*>(writer);
            for (long i = 1; streamWriter && i <= GetAttachmentCount(); ++i) {
                TCoord* coord = GetAttachment(i);
                // When WriteObjectFor reports that it wrote nothing for this purpose, the coord is
                // written as a plain object.
                if (!streamWriter->WriteObjectFor(coord, purpose)) streamWriter->WriteObject(coord);
            }
            wrote = true;
            break;
        }
        case kEngineDescriptionPurpose:
            // An inactive constraint is still described, with its coords, element and activation
            // formula, but without terms or the element's own records.
            if (active_) element_->WriteExtraRecords(writer, purpose);
            writer->WriteRecord(this, kEngineClassRecord, 0);
            writer->WriteRecord(this, kAttachmentsRecord, 0);
            if (active_) writer->WriteRecord(this, kTermsRecord, 0);
            writer->WriteRecord(this, kElementRecord, 0);
            writer->WriteRecord(this, kActivationRecord, 0);
            wrote = true;
            break;
        case kAssemblyPurpose:
            if (active_) element_->WriteExtraRecords(writer, purpose);
            writer->WriteRecord(this, kEngineClassRecord, 0);
            writer->WriteRecord(this, kAttachmentsRecord, 0);
            // Unlike the engine description, this writes the constant terms even for an inactive
            // constraint, and leaves out the activation formula.
            writer->WriteRecord(this, kConstantTermsRecord, 0);
            writer->WriteRecord(this, kElementRecord, 0);
            wrote = true;
            break;
        default:
            break;
    }
    // The base call stands on the left so that it always runs; behind "wrote ||" it would be
    // skipped once something had been written.
    return TWorldObject::WriteExtraRecords(writer, purpose) || wrote;
}

void TConstraint::ReadElementTags(ObjectStreamReader* reader) {
    // The old element goes before the count is read, so a stored count of 0 leaves the constraint
    // without one. Should there be several tags, each element replaces the one before.
    DeleteElement();
    const long count = reader->ReadLong();
    for (long i = 0; i < count; ++i) {
        FourCC tag;
        reader->ReadTag(tag);
        // Only an engine element may hang on a constraint: any other class
        // (or an unknown tag) is damage in the file.
        std::unique_ptr<TaggedObject> object;
        try {
            object = CreateObjectByTag(tag);
        } catch (const CVException&) {
            ThrowCVException(strings::kFileContainsErrors);
        }
        auto* element = dynamic_cast<TPowerLawElement*>(object.get());
        if (!element) ThrowCVException(strings::kFileContainsErrors);
        // Both pointers name the same object, so ownership is given up here before it is taken
        // again on the next line. Until then a throw still frees it.
        object.release();
        SetElement(std::unique_ptr<TPowerLawElement>(element));
    }
}

bool TConstraint::ReadRecord(long kind, ObjectStreamReader* reader) {
    switch (kind) {
        case kTermsRecord:
            // Terms are rebuilt from the element.
            reader->SkipRecord();
            return true;
        case kAttachmentsRecord: {
            // The stored list replaces the present one. References are only registered here; the
            // coords arrive later through ResolveReferences, which adds them one by one.
            DetachAll();
            const long count = reader->ReadLong();
            for (long i = 0; i < count; ++i) reader->ReadObjectReference(this, 0);
            return true;
        }
        case kElementRecord:
            ReadElementTags(reader);
            return true;
        case kTypeRecord: {
            const long code = reader->ReadLong();
            if (!ConstraintTypeTable::IsElementCode(code)) {
                typeCode_ = code;
                ReadElementTags(reader);
                Refresh();
                return true;
            }
            DeleteElement();
            typeCode_ = code;
            if (auto element = CreateElementByType(code)) {
                // The element has to exist and be attached before it can read its own data, which
                // follow the code in the same record.
                SetElement(std::move(element));
                element_->ReadRecord(TPowerLawElement::kDataRecord, reader);
            }
            return true;
        }
        case kActivationRecord:
            reader->ReadFormula(activation_);
            AnnounceEngineChange();
            return true;
        case kActiveRecord:
            // Applied once the element and the coords are in place.
            reader->AddDeferredReference(this, reader->ReadBool() ? 1 : 0);
            return true;
        default:
            return TWorldObject::ReadRecord(kind, reader);
    }
}

void TConstraint::ResolveReferences(ObjectStreamReader* reader, long kind, short field, TWorldObject* target) {
    if (kind == kAttachmentsRecord) {
        // A reference that leads to something other than a coord is ignored, which keeps the cast
        // in GetAttachment valid.
        if (auto* coord = dynamic_cast<TCoord*>(target)) AddAttachment(coord);
        return;
    }
    if (kind == kActiveRecord) {
        // SetActive turns false into true when there is no activation condition, and the condition
        // comes from the element. Applied before the element was there, a stored "inactive" would
        // be lost.
        SetActive(field != 0);
        return;
    }
    TWorldObject::ResolveReferences(reader, kind, field, target);
}

void TConstraint::OnObjectLeaving(TWorldObject* object, EditRecorder* action) {
    // A constraint needing two coords and having two would be left with 2 - 1 = 1, which is too
    // few, so it is recorded whole. A rope through three coords keeps two and stays, and nothing
    // is recorded for it here.
    if (object && attachments_->Find(object) && !replacing_ &&
        GetAttachmentCount() - 1 < GetRequiredAttachmentCount()) {
        // The constraint goes with its coord, and with it what depends on
        // it alone (a meter of its tension). Told again for a second coord,
        // each records nothing new.
        if (action) action->AddWholeObject(this, false, true);
        AnnounceObjectLeaving(this, action);
    } else if (action && object) {
        // The object is not one of the coords, but it may be a body that carries one. Then the
        // active state is recorded, once, however many coords the body carries.
        if (!attachments_->Find(object)) {
            for (long i = 1; i <= GetAttachmentCount(); ++i) {
                TBodyBase* body = GetAttachedBody(i);
                if (body && static_cast<TWorldObject*>(body) == object) {
                    action->AddChange(this, kActiveRecord);
                    break;
                }
            }
        }
    }
    TWorldObject::OnObjectLeaving(object, action);
}

void TConstraint::GetDescription(std::string& out, bool withState) const {
    TWorldObject::GetDescription(out);
    // The form that marks the state is used just for a constraint switched off by its own
    // condition.
    if (withState && HasActivationCondition() && !IsActive())
        out = FormatSubString1(strings::kDescriptionForms, 3, out);
}

void TConstraint::GetKindName(std::string& out) const {
    out.clear();
    if (element_) element_->GetKindName(out);
}

void TConstraint::GetBaseName(std::string& out) const {
    TWorldObject::GetBaseName(out);
    out = "constraint" + out;
}

void TConstraint::OnIdChanged(int32_t oldId, int32_t newId) {
    TWorldObject::OnIdChanged(oldId, newId);
    // Terms built under the old identifier name a constraint that is gone.
    Refresh();
}

// --- Own virtual operations

bool TConstraint::HasActivationCondition() const { return element_ && element_->HasActivationCondition(); }

bool TConstraint::IsAlwaysActive() const {
    // Without support for activation, or without an answer to the attribute, a constraint counts
    // as always active.
    if (!SupportsActivation()) return true;
    bool value = true;
    bool editable = true;
    // Through the attribute, so an element that answers it has its say.
    if (!const_cast<TConstraint*>(this)->GetBoolAttr(kAlwaysActive, &value, &editable)) return true;
    return value;
}

void TConstraint::GetElementFrame(CoordinateFrame& out, long word) {
    if (element_)
        element_->GetFrame(out, word);
    else
        out.SetIdentity();
}

void TConstraint::ElementHook1() {
    if (element_) element_->Hook1();
}

void TConstraint::ElementHook2() {
    if (element_) element_->Hook2();
}

void TConstraint::ElementHook3() {
    if (element_) element_->Hook3();
}

// Brings the active state in line with the element's condition. Unforced, it can only switch off:
// once the condition fails, the constraint stays off even if the condition holds again, until a
// forced call decides anew. Without a condition, a forced call switches it on.
void TConstraint::UpdateActive(bool force) {
    if (!HasActivationCondition()) {
        if (force) SetActive(true);
        return;
    }
    if (!force && !active_) return;
    if (!element_->IsConditionMet())
        SetActive(false);
    else if (force)
        SetActive(true);
}

bool TConstraint::IsConditionMet() { return !(HasActivationCondition() && !element_->IsConditionMet()); }

void TConstraint::SetActive(bool active) {
    // A constraint without a condition cannot be switched off; a request to do so leaves it active
    // or makes it active.
    if (!HasActivationCondition()) active = true;
    // The engine is told of real changes only, so repeated calls with the same state cost nothing.
    if (active == active_) return;
    active_ = active;
    AnnounceEngineChange();
}

void TConstraint::FillTerms() {
    // An element code is enough to recreate its element, so a missing one is made here, just
    // before its terms are needed.
    if (ConstraintTypeTable::IsElementCode(typeCode_) && !element_) {
        if (auto element = CreateElementByType(typeCode_)) SetElement(std::move(element));
    }
    if (element_) element_->CollectEngineTerms(terms_);
}

// --- Attributes

bool TConstraint::GetFreedomBox(FourCC attribute, bool* value, bool* editable) {
    // Point-to-point links have no freedom boxes, so the attribute is left to the next in line.
    if (IsPointToPoint() || !element_) return false;
    const long mask = GetFreeDofMask();
    bool enabled = false;
    bool found = false;
    // An axis box is on when its axis is the only free one of its triple. With X alone free, the X
    // box is on; with X and Y free, none of the triple's single, "none" or "all" boxes is on.
    for (const AxisBox& box : kAxisBoxes) {
        if (box.attribute != attribute) continue;
        *value = (mask & box.group) == box.bit;
        enabled = (mask & box.group) != 0;
        found = true;
    }
    for (const GroupBox& box : kGroupBoxes) {
        if (box.attribute != attribute) continue;
        *value = (mask & box.group) == (box.all ? box.group : 0);
        enabled = *value;
        found = true;
    }
    if (!found) return false;
    // Editing is only ever withdrawn here, for a box that does not apply to a type outside the
    // joints; otherwise the caller's value stays.
    if (!enabled && !ConstraintTypeTable::IsJointCode(typeCode_)) *editable = false;
    return true;
}

bool TConstraint::SetFreedomBox(FourCC attribute, bool value) {
    if (IsPointToPoint() || !element_) return false;
    long mask = GetFreeDofMask();
    bool found = false;
    for (const AxisBox& box : kAxisBoxes) {
        if (box.attribute != attribute) continue;
        // The triple is cleared first, so ticking Y after X leaves Y alone free. Unticking an axis
        // box leaves no axis of that triple free.
        mask &= ~box.group;
        if (value) mask |= box.bit;
        found = true;
    }
    for (const GroupBox& box : kGroupBoxes) {
        if (box.attribute != attribute) continue;
        // Clearing "none" or "all" picks nothing: another box says what is free.
        if (value) mask = box.all ? (mask | box.group) : (mask & ~box.group);
        found = true;
    }
    if (!found) return false;
    // The freedoms are not stored on their own: the mask is turned into a type code, and a
    // different code means a new element through ChangeTypeCode.
    const long code = ConstraintTypeTable::CodeForMask(typeCode_, mask);
    if (code != typeCode_) ChangeTypeCode(code);
    return true;
}

bool TConstraint::GetBoolAttr(FourCC attribute, bool* value, bool* editable) {
    // The element is asked first and can override what follows; the freedom boxes come next, then
    // the constraint's own attributes and the base class's.
    if (element_ && element_->GetBoolAttr(attribute, value, editable)) return true;
    if (GetFreedomBox(attribute, value, editable)) return true;
    if (attribute == kAlwaysActive || attribute == kActiveWhen) {
        const bool always = activation_.IsNonZero();
        *value = attribute == kAlwaysActive ? always : !always;
        return true;
    }
    return TWorldObject::GetBoolAttr(attribute, value, editable);
}

bool TConstraint::SetBoolAttr(FourCC attribute, bool value) {
    if (element_ && element_->SetBoolAttr(attribute, value)) return true;
    if (SetFreedomBox(attribute, value)) return true;
    if (attribute == kAlwaysActive) {
        // Clearing either box of this pair changes nothing but counts as handled, since the choice
        // is made by ticking the other one.
        if (value) {
            activation_.SetValue(1.0);
            AnnounceEngineChange();
        }
        return true;
    }
    if (attribute == kActiveWhen) {
        if (value) {
            // The starting formula evaluates to 1, so the switch to a formula does not by itself
            // turn the constraint off.
            activation_.SetFormula("(1.0)");
            AnnounceEngineChange();
        }
        return true;
    }
    return TWorldObject::SetBoolAttr(attribute, value);
}

// Null means either that the attribute is no coord axis or that the coord is missing, and callers
// pass both on to the base class. The axis is written only on a match.
TCoord* TConstraint::CoordForAttribute(FourCC attribute, int* which) const {
    for (int i = 0; i < 3; ++i) {
        if (attribute == kFirstAttachmentAxes[i]) {
            *which = i;
            return GetAttachment(1);
        }
        if (attribute == kSecondAttachmentAxes[i]) {
            *which = i;
            return GetAttachment(2);
        }
    }
    return nullptr;
}

bool TConstraint::GetRealAttr(FourCC attribute, double* value, double* min, double* max, TDimensionCode* dimension,
                              bool* editable) {
    if (attribute == kCurrentLength) {
        *value = GetTotalLength();
        *min = 0.0;
        *dimension = kDimLength;
        *editable = false;
        return true;
    }
    int axis = 0;
    if (TCoord* coord = CoordForAttribute(attribute, &axis)) {
        // The coord fills in value, range and dimension, and its word on editing is then
        // overruled: through the constraint, positions are reported as read-only.
        if (!coord->GetRealAttr(kCoordAxis[axis], value, min, max, dimension, editable)) return false;
        *editable = false;
        return true;
    }
    return TWorldObject::GetRealAttr(attribute, value, min, max, dimension, editable);
}

bool TConstraint::SetRealAttr(FourCC attribute, double value) {
    int axis = 0;
    if (TCoord* coord = CoordForAttribute(attribute, &axis)) return coord->SetRealAttr(kCoordAxis[axis], value);
    // The unit is set through the first coord; without one the base class decides.
    if (attribute == tags::kPositionUnit) {
        if (TCoord* coord = GetAttachment(1)) return coord->SetRealAttr(attribute, value);
    }
    return TWorldObject::SetRealAttr(attribute, value);
}

bool TConstraint::GetFormulaAttr(FourCC attribute, TFormulaField* value, double* min, double* max,
                                 TDimensionCode* dimension, bool* editable) {
    if (element_ && element_->GetFormulaAttr(attribute, value, min, max, dimension, editable)) return true;
    if (attribute == kActivationFormula) {
        *value = static_cast<const TFormulaField&>(activation_);
        *min = 0.0;
        *max = 1.0;
        return true;
    }
    return TWorldObject::GetFormulaAttr(attribute, value, min, max, dimension, editable);
}

bool TConstraint::SetFormulaAttr(FourCC attribute, const TFormulaField* value) {
    if (element_ && element_->SetFormulaAttr(attribute, value)) return true;
    if (attribute == kActivationFormula) {
        // The formula is assigned directly, so the engine has to be told here.
        activation_ = *value;
        AnnounceEngineChange();
        return true;
    }
    return TWorldObject::SetFormulaAttr(attribute, value);
}

bool TConstraint::GetLongAttr(FourCC attribute, int32_t* value, bool* editable) {
    if (attribute == kTypeAttribute) {
        *value = static_cast<int32_t>(ConstraintTypeTable::NormalizeCode(typeCode_));
        return true;
    }
    return TWorldObject::GetLongAttr(attribute, value, editable);
}

bool TConstraint::SetLongAttr(FourCC attribute, int32_t value) {
    if (attribute == kTypeAttribute) {
        if (value == typeCode_) return true;
        ChangeTypeCode(value);
        // False tells the caller that the constraint has no element after the change.
        return element_ != nullptr;
    }
    return TWorldObject::SetLongAttr(attribute, value);
}

bool TConstraint::GetStringAttr(FourCC attribute, std::string* value, bool* editable) {
    const bool first = attribute == kFirstCoord || attribute == kFirstBody;
    const bool second = attribute == kSecondCoord || attribute == kSecondBody;
    if (first || second) {
        TCoord* coord = GetAttachment(first ? 1 : 2);
        // The two ends differ when empty: a missing first coord is left to the base class, a
        // missing second one is shown as "(none)" and cannot be edited.
        if (!coord) {
            if (first) return TWorldObject::GetStringAttr(attribute, value, editable);
            *value = kNoCoordText;
            *editable = false;
            return true;
        }
        if (attribute == kFirstCoord || attribute == kSecondCoord) {
            *value = coord->GetName();
        } else {
            TBodyBase* body = coord->GetBody();
            *value = body ? body->GetName() : std::string(kGroundText);
        }
        return true;
    }
    return TWorldObject::GetStringAttr(attribute, value, editable);
}

bool TConstraint::SetStringAttr(FourCC attribute, const std::string& value) {
    const bool coordAttribute = attribute == kFirstCoord || attribute == kSecondCoord;
    if (coordAttribute || attribute == kFirstBody || attribute == kSecondBody) {
        // Setting one of these names renames nothing; it works as a jump to the coord or its body.
        // The old selection is dropped first so that the target ends up as the only one selected.
        if (SelectionManagerServices* selection = GetSelectionManager(GetWorldOf(this))) selection->DeselectAll();
        TCoord* coord = GetAttachment(attribute == kFirstCoord || attribute == kFirstBody ? 1 : 2);
        TWorldObject* target = coord;
        if (coord && !coordAttribute) target = coord->GetBody();
        // There is no target when the coord is missing or sits on the background; the selection
        // then stays empty, and the notice still goes out.
        if (target) target->SetSelected(true);
        NotifyChange(kJumpNotice);
        TWorldObject::SetStringAttr(attribute, value);
        return true;
    }
    return TWorldObject::SetStringAttr(attribute, value);
}
