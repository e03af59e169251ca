/*
 * Shows and saves the position and angles of the edited objects and writes the labels that name
 * their coordinate system. SetTarget takes the edit plane's object as reference system and
 * observes it. While that system's world frame is not the identity, ShowField converts world
 * frames into it and SaveField passes it along with the typed value; otherwise the local frame is
 * used. A move of the system marks the binder out of date, and its deletion drops the pointer.
 */
#include "document/dialogs/CPosPageHandler.h"

#include <cmath>
#include <limits>
#include <string>

#include "core/CoordinateFrame.h"
#include "core/FourCC.h"
#include "core/ObservableList.h"
#include "core/StringHelpers.h"
#include "core/StringTable.h"
#include "core/TDimensionCode.h"
#include "core/Tags.h"
#include "document/AttributeChangeRecord.h"
#include "document/dialogs/DialogValueBinder.h"
#include "model/ConstraintTypeTable.h"
#include "model/T3DObject.h"
#include "model/TBodyBase.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TEditPlaneMgr.h"
#include "model/TForce.h"
#include "model/TWorld.h"
#include "platform/DialogModel.h"

namespace pos_page_handler_cpp {

// The position fields: origin x, y, z, then the angles about x, y, z.
constexpr int kFields[6] = {1279, 1046, 1055, 1030, 1270, 1053};

// Parts of the words string.
enum SystemWord { kParentWord = 0, kRefWord = 1, kWorldWord = 2 };

// Values this small are rounding left over from composing frames.
constexpr double kShownAsZero = 1e-15;

std::string InSystem(const std::string& name) { return FormatStringResource(strings::kSystemCoordinates, {name}); }

std::string SystemWordIn(SystemWord word) { return InSystem(LoadSubString(strings::kSystemWords, word)); }

}  // namespace pos_page_handler_cpp

// A virtual call made while the base is being constructed cannot reach this class's SetTarget, so
// the target is applied here to find and observe the edit plane.
CPosPageHandler::CPosPageHandler(DialogValueBinder* binder) : TListenerBase(binder) { SetTarget(target_); }

// Stops observing first, so that the system does not keep a pointer to a dead observer.
CPosPageHandler::~CPosPageHandler() { Follow(nullptr); }

// The index in kFields is the component: 0 to 2 are the origin's x, y, z and 3 to 5 the angles, so
// 1270, at index 4, is the angle about y. Other ids give -1.
int CPosPageHandler::FieldComponent(int controlId) {
    for (int component = 0; component < 6; ++component)
        if (pos_page_handler_cpp::kFields[component] == controlId) return component;
    return -1;
}

void CPosPageHandler::SetTarget(TWorld* world) {
    TListenerBase::SetTarget(world);
    T3DObject* plane = nullptr;
    if (world) {
        if (auto* manager = dynamic_cast<TEditPlaneMgr*>(world->FindObjectByTag(TEditPlaneMgr::kEditPlaneTag, false)))
            plane = manager->GetPlaneObject();
    }
    Follow(plane);
}

void CPosPageHandler::Follow(T3DObject* system) {
    if (system == system_) return;
    if (system_) system_->RemoveObserver(this, true);
    system_ = system;
    if (system_) system_->AddObserver(this, true);
}

// A reference system that coincides with the world counts as none: the fields then show local
// frames, and the labels name the parent or the world.
bool CPosPageHandler::IsReferenced() const { return system_ && !system_->GetWorldFrame().IsIdentity(); }

void CPosPageHandler::OnObjectDeleted(Observable* object, bool flag) {
    // The system is going away, so the pointer is only cleared; left in place, a later Follow
    // would call RemoveObserver on a dead object.
    if (system_ && object == static_cast<Observable*>(system_)) system_ = nullptr;
    Observable::OnObjectDeleted(object, flag);
}

void CPosPageHandler::Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) {
    // The edited objects need not have moved: their shown coordinates change because the system
    // they are measured in did.
    if (tag == tags::kMove && system_ && sender == static_cast<Observable*>(system_) && binder_)
        binder_->MarkOutOfDate();
    Observable::Notify(tag, notice, sender);
}

bool CPosPageHandler::ExchangeControl(ui::Control* control, int controlId, bool save) {
    if (!control || !binder_) return TListenerBase::ExchangeControl(control, controlId, save);
    if (const int component = FieldComponent(controlId); component >= 0) {
        if (save) SaveField(control, component);
        else ShowField(control, component);
        return true;
    }
    if (save) return TListenerBase::ExchangeControl(control, controlId, save);
    std::string text;
    if (!LabelText(controlId, &text)) return TListenerBase::ExchangeControl(control, controlId, save);
    control->SetText(text);
    return true;
}

void CPosPageHandler::ShowField(ui::Control* control, int component) {
    binder_->AttachField(control, EditFieldRecord::kReal);
    const bool referenced = IsReferenced();
    CoordinateFrame frame;
    bool enabled = true, mixed = false;
    if (!binder_->GetFrameValue(referenced ? tags::kWorldFrame : tags::kLocalFrame, &frame, &enabled, &mixed)) {
        binder_->SetFieldText(control, std::string(), false);
        return;
    }
    // Both frames are in world terms, and the inverse takes the object into the system: with an
    // unrotated system at x = 2 and an object at x = 5, the field shows 3.
    if (referenced) frame = system_->GetInverseWorldFrame() * frame;
    double value = component < 3 ? frame.GetOrigin()[component] : frame.GetOrientation().GetAngle(component - 3);
    if (std::fabs(value) < pos_page_handler_cpp::kShownAsZero) value = 0.0;
    constexpr double kUnbounded = std::numeric_limits<double>::infinity();
    binder_->ShowRealValue(control, value, -kUnbounded, kUnbounded, component < 3 ? kDimLength : kDimAngle, enabled,
                           mixed);
}

void CPosPageHandler::SaveField(ui::Control* control, int component) {
    EditFieldRecord* record = binder_->FindField(control);
    // A text equal to the one last shown was not edited, so passing through a field makes no
    // change.
    if (!record || control->GetText() == record->shownText) return;
    bool isNumber = false;
    double value = 0.0;
    // A refused text has been reported and abandons the save.
    if (!binder_->ValidateField(control, &isNumber, &value)) {
        control->SetModified(false);
        return;
    }
    control->SetModified(false);
    // The number was typed in the system the field was shown in, so that system goes with it, or
    // null when none is in use. The field's own id serves as the tag.
    binder_->CommitAction(MakePositionChange(binder_->GetCommandId(), binder_->GetWorld(), !binder_->IsModal(),
                                             FourCC(static_cast<uint32_t>(pos_page_handler_cpp::kFields[component])),
                                             value, IsReferenced() ? system_ : nullptr));
}

// False means the id is no label of this page, and the caller turns to the base handler; true with
// an empty text blanks the label.
bool CPosPageHandler::LabelText(int controlId, std::string* text) {
    using pos_page_handler_cpp::InSystem;
    using pos_page_handler_cpp::SystemWordIn;
    ObservableList& objects = binder_->GetObjectList();
    // The kinds among the edited objects.
    bool bodies = false, coords = false;
    long bodyCount = 0;
    TWorldObject* firstBody = nullptr;
    TIndexedArrayIterator<TWorldObject*> it(&objects);
    while (it.Next()) {
        TWorldObject* object = *it.Current();
        if (!object) continue;
        if (object->IsKindOfTag(tags::kMass)) {
            bodies = true;
            if (!firstBody) firstBody = object;
            ++bodyCount;
        } else if (object->IsKindOfTag(tags::kCoord)) {
            coords = true;
        }
    }
    // Bodies and coords together get a common wording, and neither gives an empty label. bodyPart
    // matters only for bodies alone, so only then can 1215 and 1220 differ.
    auto kindLabel = [&](int bodyPart) {
        if (bodies && coords) return FormatStringResource(strings::kObjectXYZ);
        if (bodies) return LoadSubString(strings::kBodyXYZ, bodyPart);
        if (coords) return FormatStringResource(strings::kCoordXYZ);
        return std::string();
    };
    switch (controlId) {
        case 1214: {
            TWorldObject* parent = nullptr;
            bool enabled = true, mixed = false;
            const bool answered = binder_->GetLinkValue(tags::kParent, &parent, &enabled, &mixed);
            // The order of the tests matters: a reference system takes precedence over any parent,
            // differing parents get the general word, and a null parent means world coordinates.
            if (IsReferenced()) *text = SystemWordIn(pos_page_handler_cpp::kRefWord);
            else if (answered && mixed) *text = SystemWordIn(pos_page_handler_cpp::kParentWord);
            else if (!parent) *text = SystemWordIn(pos_page_handler_cpp::kWorldWord);
            else *text = InSystem(parent->GetName());
            return true;
        }
        case 1215:
        case 1217:
            *text = kindLabel(0);
            return true;
        case 1220:
            *text = kindLabel(1);
            return true;
        case 1216:
        case 1219:
            *text = SystemWordIn(pos_page_handler_cpp::kWorldWord);
            return true;
        case 1248:
            if (!firstBody) *text = std::string();
            else if (bodyCount > 1) *text = InSystem(FormatStringResource(strings::kSeveralBodies));
            else *text = InSystem(firstBody->GetName());
            return true;
        case 1255:
        case 1256: {
            TLoadConstraint* loads[2] = {nullptr, nullptr};
            long count = 0;
            TIndexedArrayIterator<TWorldObject*> each(&objects);
            while (each.Next()) {
                auto* load = dynamic_cast<TLoadConstraint*>(*each.Current());
                if (!load) continue;
                if (count < 2) loads[count] = load;
                ++count;
            }
            // A single load is named after its body only if it is body-relative and its attachment
            // 1 has a body; otherwise the label says world coordinates.
            if (count == 1) {
                TCoord* coord = loads[0]->GetAttachment(1);
                TWorldObject* body = coord ? coord->GetBody() : nullptr;
                *text = body && loads[0]->IsBodyRelative() ? InSystem(body->GetName())
                                                           : SystemWordIn(pos_page_handler_cpp::kWorldWord);
            } else if (count > 1 && !loads[0]->IsBodyRelative() && !loads[1]->IsBodyRelative()) {
                *text = SystemWordIn(pos_page_handler_cpp::kWorldWord);
            } else {
                *text = std::string();
            }
            return true;
        }
        case 1432: {
            *text = std::string();
            // Only a single motor gets a text; the early returns leave the label empty.
            if (objects.GetCount() != 1) return true;
            auto* motor = dynamic_cast<TConstraint*>(objects[1]);
            if (!motor || !ConstraintTypeTable::IsMotorCode(motor->GetTypeCode())) return true;
            const long mask = motor->GetFreeDofMask();
            const long axes[3] = {dof_mask::kRotateX, dof_mask::kRotateY, dof_mask::kRotateZ};
            TCoord* coord = motor->GetAttachment(1);
            // The first free rotation axis in the order x, y, z wins: with only kRotateY set, axis
            // is 1 and the string is kMotorXAxis + 1. The three axis strings must therefore have
            // consecutive ids.
            for (int axis = 0; axis < 3; ++axis) {
                if (!(mask & axes[axis])) continue;
                *text = FormatStringResource(strings::kMotorXAxis + static_cast<uint32_t>(axis),
                                             {coord ? coord->GetName() : std::string()});
                break;
            }
            return true;
        }
        default:
            return false;
    }
}
