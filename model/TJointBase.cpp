/*
 * Turns the freedoms of the owning constraint into a lower and an upper limit per freedom, and
 * uses these both as engine terms and to clamp how the later coords stand relative to coord 1.
 * Freedoms 0 to 2 are translations, 3 to 5 rotations. Clamping and term collection first derive
 * the limits anew from the owner's mask, so limits set by a joint kind or read from a record last
 * only until then. Without an owner the mask is 0 and there are no coords. A watcher on the
 * owner's attachment list deactivates the constraint when a coord is removed.
 */
#include "model/TJointBase.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/ClassRegistry.h"
#include "core/CoordinateFrame.h"
#include "core/ObservableList.h"
#include "core/StringHelpers.h"
#include "model/ConstraintTypeTable.h"
#include "model/TBodyBase.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TWorld.h"

namespace {

// Marks an open side of a limit pair: comparisons never exceed it, and no limit term is made for
// it.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Kind names of constraints, one per line.

// The owner's mask bit of each freedom.
constexpr long kFreedomBits[TJointBase::kFreedomCount] = {
    dof_mask::kTranslateX, dof_mask::kTranslateY, dof_mask::kTranslateZ,
    dof_mask::kRotateX,    dof_mask::kRotateY,    dof_mask::kRotateZ,
};

// Subtracting 1 clears the lowest set bit and sets those below it, so the AND is 0 only for one
// bit: 4 & 3 is 0, but 6 & 5 is 4.
bool IsSingleBit(long bits) { return bits != 0 && (bits & (bits - 1)) == 0; }

// Zero regardless of the sign bit.
bool IsZeroLimit(double value) { return value == 0.0; }

}  // namespace

// Null when there is no world, no settings object, or one without this interface; callers must be
// ready for that.
EngineSettingsServices* FindEngineSettings(TWorld* world) {
    if (!world) return nullptr;
    return dynamic_cast<EngineSettingsServices*>(world->FindObjectByTag(EngineSettingsServices::kSettingsTag, false));
}

// --- Watching the coord list

void TJointBase::ListWatcher::Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) {
    // An owner in destruction is left alone, since emptying its list then must not change its
    // active state.
    TConstraint* owner = joint_.GetOwnerConstraint();
    if (tag == ObservableList::kRemoveNotice && sender == static_cast<const Observable*>(joint_.attachments_) && owner &&
        !owner->IsBeingDestroyed())
        owner->SetActive(false);
    Observable::Notify(tag, notice, sender);
}

// Clearing the pointer keeps a later Watch from unsubscribing from a list that is gone.
void TJointBase::ListWatcher::OnObjectDeleted(Observable* object, bool /*flag*/) {
    // The watcher lives inside the joint: it is never deleted on its own.
    if (object == static_cast<const Observable*>(joint_.attachments_)) joint_.attachments_ = nullptr;
}

// --- Construction

TJointBase::TJointBase() : watcher_(*this) {
    std::fill(std::begin(lower_), std::end(lower_), -kInfinity);
    std::fill(std::begin(upper_), std::end(upper_), kInfinity);
}

// Unsubscribes while the watcher member still exists; otherwise the list would keep a pointer into
// a destroyed joint.
TJointBase::~TJointBase() { Watch(nullptr); }

const ClassTagEntry& TJointBase::GetClassEntry() const {
    static const ClassTagEntry& entry = ClassEntryFor(kJointElementTag);
    return entry;
}

// Leaves the old list before the pointer is replaced, so the watcher observes at most one list;
// null just ends the watching.
void TJointBase::Watch(const ObservableList* list) {
    // Watching does not change the list.
    if (attachments_) const_cast<ObservableList*>(attachments_)->RemoveObserver(&watcher_, true);
    attachments_ = list;
    if (attachments_) const_cast<ObservableList*>(attachments_)->AddObserver(&watcher_, true);
}

// --- Kind and limits

void TJointBase::LockAll() {
    // Equal limits mean locked: AppendLimitTerms turns such a pair into a single equality.
    std::fill(std::begin(lower_), std::end(lower_), 0.0);
    std::fill(std::begin(upper_), std::end(upper_), 0.0);
}

void TJointBase::Free(int freedom) {
    lower_[freedom] = -kInfinity;
    upper_[freedom] = kInfinity;
}

// Bits 0 to 2 of the kind free the rotations, and bits 4 and 5, counted from 16, pick at most one
// free translation. Kind 33 frees rotation 3 through bit 0, and (33 - 16) & 48 = 16 frees
// translation 0. Kind 21 frees rotations 3 and 5, and 5 & 48 = 0 frees no translation.
void TJointBase::ApplyJointKind(long kind) {
    LockAll();
    for (int axis = 0; axis < 3; ++axis)
        if (kind & (1L << axis)) Free(3 + axis);
    switch ((kind - 16) & 48) {
        case 16: Free(0); break;
        case 32: Free(1); break;
        case 48: Free(2); break;
        default: break;
    }
}

void TJointBase::SetJointKind(long kind) {
    // An unchanged kind leaves the present limits as they are and does not notify the owner.
    if (kind == jointKind_) return;
    jointKind_ = kind;
    ApplyJointKind(kind);
    OwnerChanged();
}

long TJointBase::GetOwnerMask() const {
    const TConstraint* owner = GetOwnerConstraint();
    return owner ? owner->GetFreeDofMask() : 0;
}

// Overwrites all twelve limits, leaving each freedom either locked at 0 or fully open. With no
// owner everything is locked.
void TJointBase::ResetLimitsFromFreedoms() {
    LockAll();
    const long mask = GetOwnerMask();
    for (int i = 0; i < kFreedomCount; ++i)
        if (mask & kFreedomBits[i]) Free(i);
}

// The tolerance only decides whether to clamp; a clamped value goes to the limit itself. With
// limits 0 to 0 and tolerance 0.01, 0.005 stays and gives false, while 0.03 becomes 0 and gives
// true.
bool TJointBase::ClampValue(double& value, int freedom, double tolerance) const {
    if (value > upper_[freedom] + tolerance) {
        value = upper_[freedom];
        return true;
    }
    if (value < lower_[freedom] - tolerance) {
        value = lower_[freedom];
        return true;
    }
    return false;
}

// Returns whether the frame was altered, which callers use as the test for a violated limit. It
// also rewrites the joint's stored limits.
bool TJointBase::ClampFrameToLimits(CoordinateFrame& frame) {
    double positionTolerance = 0.0;
    double angleTolerance = 0.0;
    const TConstraint* owner = GetOwnerConstraint();
    // Without settings both tolerances stay 0, so any deviation of a locked freedom is clamped.
    if (EngineSettingsServices* settings = FindEngineSettings(owner ? dynamic_cast<TWorld*>(owner->GetWorld()) : nullptr)) {
        positionTolerance = settings->GetAssemblyError();
        angleTolerance = settings->GetScaledOrientationError();
    }
    ResetLimitsFromFreedoms();

    bool changed = false;
    Vector3 origin = frame.GetOrigin();
    bool originChanged = false;
    // The |= does not short-circuit, so each axis is clamped even after an earlier one has
    // changed.
    for (int i = 0; i < 3; ++i) originChanged |= ClampValue(origin[i], i, positionTolerance);
    if (originChanged) {
        frame.SetOrigin(origin);
        changed = true;
    }

    // A false result here is not yet a violation, it only leads to the check angle by angle. With
    // tolerance 0 the test cannot pass, as even an angle of 0 is not below 0; the angles then
    // decide.
    if (IsOrientationWithinTolerance(frame, angleTolerance)) return changed;
    double angles[3];
    bool anglesChanged = false;
    for (int k = 0; k < 3; ++k) {
        angles[k] = frame.GetOrientation().GetAngle(k);
        anglesChanged |= ClampValue(angles[k], 3 + k, angleTolerance);
    }
    // The orientation is rebuilt only after a real clamp, so an accepted one is not disturbed by
    // rounding through its angles.
    if (anglesChanged) {
        frame.SetOrientation(Orientation(angles[0], angles[1], angles[2]));
        changed = true;
    }
    return changed;
}

// A turn about X leaves row 0 at (1, 0, 0), so with X free only that row need hold still, and
// likewise for Y and Z. With no free rotation all three rows must match their axes; with several,
// the first free one in the order X, Y, Z selects the row.
bool TJointBase::IsOrientationWithinTolerance(const CoordinateFrame& frame, double tolerance) const {
    Matrix34 m;
    frame.GetOrientation().GetMatrix34(m);
    const Vector3 axes[3] = {Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)};
    auto rowPasses = [&](int row) {
        const double* r = m.Row(row);
        return AxisAngleBelow(axes[row], Vector3(r[0], r[1], r[2]), tolerance);
    };
    const long rotations = GetOwnerMask() & dof_mask::kRotations;
    if (rotations == 0) return rowPasses(0) && rowPasses(1) && rowPasses(2);
    if (rotations & dof_mask::kRotateX) return rowPasses(0);
    if (rotations & dof_mask::kRotateY) return rowPasses(1);
    return rowPasses(2);
}

// Only a's length is divided out, so b must have unit length, as a row of a rotation matrix has.
// The tolerance is in radians: a cosine of 0.5 is an angle of about 1.047.
bool TJointBase::AxisAngleBelow(const Vector3& a, const Vector3& b, double tolerance) {
    // Rounding can carry the cosine of a tiny angle past 1, where acos has no
    // answer.
    const double cosine = std::clamp(a.Dot(b) / a.Length(), -1.0, 1.0);
    return std::acos(cosine) < tolerance;
}

bool TJointBase::IsPointToPointOwner() const {
    const TConstraint* owner = GetOwnerConstraint();
    if (!owner) return false;
    switch (owner->GetTypeCode()) {
        case constraint_codes::kSpringDamper:
        case constraint_codes::kRope:
        case constraint_codes::kRod:
        case constraint_codes::kSeparator:
        case constraint_codes::kLinearActuator:
            return true;
        default:
            return false;
    }
}

// --- Coords

long TJointBase::GetCoordCount() const {
    // A count of 0 without an owner keeps the loops over coords from running.
    const TConstraint* owner = GetOwnerConstraint();
    return owner ? owner->GetAttachmentCount() : 0;
}

// Coords count from 1, and coord 1 is the reference for all the others.
TCoord* TJointBase::GetCoord(long index) const {
    const TConstraint* owner = GetOwnerConstraint();
    return owner ? owner->GetAttachment(index) : nullptr;
}

// --- Element

void TJointBase::AttachTo(TConstraint* owner) {
    TPowerLawElement::AttachTo(owner);
    Watch(owner ? &owner->GetAttachments() : nullptr);
    // The kind is set directly, not through SetJointKind, so the limits are applied even when the
    // kind is the same, and OwnerChanged is not called here.
    jointKind_ = owner ? owner->GetTypeCode() : kDefaultJointKind;
    ApplyJointKind(jointKind_);
}

// Adds one term for a locked freedom, one for each finite side otherwise, and none when both sides
// are open: minus infinity to 5 gives just an upper limit.
void TJointBase::AppendLimitTerms(EngineTermList& terms, int i) const {
    if (lower_[i] == upper_[i]) {
        terms.push_back(
            std::make_unique<EngineTerm>(EngineTerm::kPosition, i, EngineTerm::kEqual, TFormulaField(upper_[i])));
        return;
    }
    if (upper_[i] < kInfinity)
        terms.push_back(
            std::make_unique<EngineTerm>(EngineTerm::kPosition, i, EngineTerm::kUpperLimit, TFormulaField(upper_[i])));
    if (lower_[i] > -kInfinity)
        terms.push_back(
            std::make_unique<EngineTerm>(EngineTerm::kPosition, i, EngineTerm::kLowerLimit, TFormulaField(lower_[i])));
}

void TJointBase::CollectEngineTerms(EngineTermList& terms) {
    ResetLimitsFromFreedoms();
    for (int i = 0; i < kFreedomCount; ++i) AppendLimitTerms(terms, i);
}

// Holds free freedoms at zero velocity instead of leaving them out, so there is one term per
// freedom. With only one rotation free, that is five position equalities and one velocity term.
void TJointBase::CollectConstantTerms(EngineTermList& terms) {
    ResetLimitsFromFreedoms();
    const long mask = GetOwnerMask();
    for (int i = 0; i < kFreedomCount; ++i) {
        if (mask & kFreedomBits[i])
            terms.push_back(
                std::make_unique<EngineTerm>(EngineTerm::kVelocity, i, EngineTerm::kEqual, TFormulaField(0.0)));
        else
            AppendLimitTerms(terms, i);
    }
}

// Tests copies of the frames, so no coord moves. Fewer than two coords, or a missing first one,
// count as met.
bool TJointBase::IsConditionMet() {
    TCoord* first = GetCoord(1);
    for (long k = 2; k <= GetCoordCount(); ++k) {
        TCoord* coord = GetCoord(k);
        if (!first || !coord) continue;
        CoordinateFrame frame = coord->GetFrameRelativeTo(first);
        if (ClampFrameToLimits(frame)) return false;
    }
    return true;
}

// Assembles by moving bodies: a coord outside its limits is brought back by placing its whole
// body. Coords without a body are skipped, and the owner is activated even if nothing had to move.
void TJointBase::Hook1() {
    TCoord* first = GetCoord(1);
    for (long k = 2; first && k <= GetCoordCount(); ++k) {
        TCoord* coord = GetCoord(k);
        if (!coord) continue;
        TBodyBase* body = coord->GetBody();
        if (!body) continue;
        CoordinateFrame frame = coord->GetFrameRelativeTo(first);
        if (!ClampFrameToLimits(frame)) continue;
        // Taken before the body moves. The clamped coord relative to coord 1, times the body
        // relative to its coord, gives the body relative to coord 1, so the order of the product
        // matters.
        const CoordinateFrame bodyInCoord = body->GetFrameRelativeTo(coord);
        body->SetFrameRelativeTo(first, frame * bodyInCoord);
    }
    if (TConstraint* owner = GetOwnerConstraint()) owner->SetActive(true);
}

// Moves the coords themselves rather than their bodies, so coords without a body are adjusted too.
void TJointBase::Hook2() {
    TCoord* first = GetCoord(1);
    for (long k = 2; first && k <= GetCoordCount(); ++k) {
        TCoord* coord = GetCoord(k);
        if (!coord) continue;
        CoordinateFrame frame = coord->GetFrameRelativeTo(first);
        if (ClampFrameToLimits(frame)) coord->SetFrameRelativeTo(first, frame);
    }
    if (TConstraint* owner = GetOwnerConstraint()) owner->SetActive(true);
}

// Yields the correction that leads from the present frame to the clamped one, so frame * out is
// the clamped frame. An unrotated coord at x = 3 with x locked gives a shift of -3. Identity means
// nothing to correct or a missing coord.
void TJointBase::GetFrame(CoordinateFrame& out, long index) {
    out.SetIdentity();
    TCoord* first = GetCoord(1);
    TCoord* coord = GetCoord(index);
    if (!first || !coord) return;
    const CoordinateFrame frame = coord->GetFrameRelativeTo(first);
    CoordinateFrame clamped = frame;
    if (!ClampFrameToLimits(clamped)) return;
    out = frame.Inverse() * clamped;
}

// Yields the clamped frame itself, not the correction. A bad index, or a coord without a body,
// gives identity.
void TJointBase::GetAttachmentFrame(short index, CoordinateFrame& out) {
    out.SetIdentity();
    if (index < 1 || index > GetCoordCount()) return;
    TCoord* first = GetCoord(1);
    TCoord* coord = GetCoord(index);
    if (!first || !coord || !coord->GetBody()) return;
    CoordinateFrame frame = coord->GetFrameRelativeTo(first);
    ClampFrameToLimits(frame);
    out = frame;
}

// The result tells whether both coords exist, not whether anything was clamped; no body is needed.
bool TJointBase::GetConstrainedFrame(long index, CoordinateFrame& out) {
    TCoord* first = GetCoord(1);
    TCoord* coord = GetCoord(index);
    if (!first || !coord) {
        out.SetIdentity();
        return false;
    }
    out = coord->GetFrameRelativeTo(first);
    ClampFrameToLimits(out);
    return true;
}

// Picks the name by the free translations (none or one) and free rotations (none, one or all): one
// translation with all rotations is part 5. Other combinations, such as two translations, leave
// out untouched.
void TJointBase::GetKindName(std::string& out) const {
    const long mask = GetOwnerMask();
    const long translations = mask & dof_mask::kTranslations;
    const long rotations = mask & dof_mask::kRotations;
    int part = -1;
    if (translations == 0) {
        if (rotations == 0)
            part = 0;
        else if (rotations == dof_mask::kRotations)
            part = 2;
        else if (IsSingleBit(rotations))
            part = 1;
    } else if (IsSingleBit(translations)) {
        if (rotations == 0)
            part = 3;
        else if (rotations == dof_mask::kRotations)
            part = 5;
        else if (IsSingleBit(rotations))
            part = 4;
    }
    if (part >= 0) out = LoadSubString(TWorldObject::kConstraintKindNames, part);
}

// --- Records

bool TJointBase::ReadRecord(long kind, ObjectStreamReader* reader) {
    switch (kind) {
        case kJointKindRecord:
            // A changed kind resets all limits, so limits read earlier are lost.
            SetJointKind(reader->ReadLong());
            return true;
        case kLockedGroupsRecord:
            // Both flags are read only to move past them; WriteRecord derives them from the
            // limits.
            reader->ReadBool();
            reader->ReadBool();
            return true;
        case kDataRecord:
            // Lower before upper, freedom by freedom: the same order as in WriteRecord, which must
            // change along with it.
            for (int i = 0; i < kFreedomCount; ++i) {
                lower_[i] = reader->ReadReal();
                upper_[i] = reader->ReadReal();
            }
            OwnerChanged();
            return true;
        default:
            return TPowerLawElement::ReadRecord(kind, reader);
    }
}

bool TJointBase::WriteRecord(long kind, ObjectStreamWriter* writer) {
    switch (kind) {
        case kJointKindRecord:
            writer->WriteInt(static_cast<int>(jointKind_));
            return true;
        case kLockedGroupsRecord: {
            // Each flag is true only if all three of its freedoms are limited to 0 on both sides.
            bool translationsZero = true;
            bool rotationsZero = true;
            for (int i = 0; i < 3; ++i) {
                translationsZero = translationsZero && IsZeroLimit(lower_[i]) && IsZeroLimit(upper_[i]);
                rotationsZero = rotationsZero && IsZeroLimit(lower_[3 + i]) && IsZeroLimit(upper_[3 + i]);
            }
            writer->WriteBool(translationsZero);
            writer->WriteBool(rotationsZero);
            return true;
        }
        case kDataRecord:
            for (int i = 0; i < kFreedomCount; ++i) {
                writer->WriteReal(lower_[i]);
                writer->WriteReal(upper_[i]);
            }
            return true;
        default:
            return TPowerLawElement::WriteRecord(kind, writer);
    }
}

// --- Attributes

bool TJointBase::GetLongAttr(FourCC attribute, int32_t* value, bool* editable) {
    if (attribute != kJointKindAttribute) return TPowerLawElement::GetLongAttr(attribute, value, editable);
    *value = static_cast<int32_t>(jointKind_);
    return true;
}

bool TJointBase::SetLongAttr(FourCC attribute, int32_t value) {
    if (attribute != kJointKindAttribute) return TPowerLawElement::SetLongAttr(attribute, value);
    SetJointKind(value);
    // Notifies the owner even when the kind is unchanged and SetJointKind returned early.
    OwnerChanged();
    return true;
}
