/*
 * Creates inputs and binds them to parameters of the selected constraint. FindInputBinding is the
 * one table of which command fits which constraint type; the update handler uses it to enable an
 * item and the command handler to get the fields to bind, so the two agree. The command handler
 * then commits a TInsertInputAction, which hands back the inputs through a vector, and selects and
 * shows them. ComputeInputRange stands apart from the handler and works on plain numbers only.
 */
#include "interaction/CInsertInputHandler.h"

#include <cmath>
#include <vector>

#include "core/CVException.h"
#include "core/NumberFormat.h"
#include "core/ObservableList.h"
#include "core/Tags.h"
#include "document/TSelectMgr.h"
#include "interaction/TInsertInputAction.h"
#include "model/AttachmentElement.h"
#include "model/ConstraintTypeTable.h"
#include "model/TActuator.h"
#include "model/TConstraint.h"
#include "model/TInput.h"
#include "model/TInputMgr.h"
#include "model/TMotor.h"
#include "model/TSpringDamper.h"
#include "model/TWorld.h"
#include "resources/CommandIds.h"

namespace insert_input_handler_cpp {

namespace codes = constraint_codes;

// The components of a force and of a torque element.
const FourCC kForceX(1187u), kForceY(1188u), kForceZ(1189u);
const FourCC kTorqueX(1191u), kTorqueY(1192u), kTorqueZ(1193u);

bool IsRevoluteMotor(long code) { return code == codes::kMotorX || code == codes::kMotorY || code == codes::kMotorZ; }

// Binding for a single field; only the first slot of the field and name arrays is filled, so
// readers must stop at fieldCount.
InputBinding One(FourCC type, FourCC field, int namePart, bool symmetric) {
    InputBinding b;
    b.typeAttribute = type;
    b.fieldCount = 1;
    b.fields[0] = field;
    b.nameParts[0] = namePart;
    b.symmetric = symmetric;
    return b;
}

// Binding for the three components of a vector, with no boolean attribute to set and ranges
// symmetric about zero. Name parts run on from the first: 8 gives 8, 9 and 10 for x, y and z.
InputBinding Three(FourCC x, FourCC y, FourCC z, int firstNamePart) {
    InputBinding b;
    b.typeAttribute = kNullTag;
    b.fieldCount = 3;
    b.fields[0] = x;
    b.fields[1] = y;
    b.fields[2] = z;
    for (int i = 0; i < 3; ++i) b.nameParts[i] = firstNamePart + i;
    b.symmetric = true;
    return b;
}

}  // namespace insert_input_handler_cpp

// Each successful case uses the comma operator to fill `out` and then return true. On false `out`
// is left untouched, so its contents count only after a true result.
bool FindInputBinding(uint32_t command, long code, InputBinding& out) {
    namespace here = insert_input_handler_cpp;
    namespace codes = constraint_codes;
    using insert_input_handler_cpp::One;
    using insert_input_handler_cpp::Three;
    const bool actuator = code == codes::kLinearActuator;
    const bool motor = here::IsRevoluteMotor(code);
    const bool springDamper = code == codes::kSpringDamper;
    switch (command) {
        case cmd::kInputForce:
            if (actuator) return out = One(TActuator::kForceAttribute, TActuator::kValueAttribute, 0, true), true;
            if (code == codes::kForce) return out = Three(here::kForceX, here::kForceY, here::kForceZ, 1), true;
            return false;
        case cmd::kInputLength:
            if (actuator) return out = One(TActuator::kLengthAttribute, TActuator::kValueAttribute, 4, false), true;
            return false;
        case cmd::kInputVelocity:
            if (actuator) return out = One(TActuator::kVelocityAttribute, TActuator::kValueAttribute, 5, true), true;
            return false;
        case cmd::kInputAcceleration:
            if (actuator)
                return out = One(TActuator::kAccelerationAttribute, TActuator::kValueAttribute, 6, true), true;
            return false;
        case cmd::kInputTorque:
            if (motor) return out = One(TMotor::kTorqueAttribute, TMotor::kValueAttribute, 7, true), true;
            if (code == codes::kTorque) return out = Three(here::kTorqueX, here::kTorqueY, here::kTorqueZ, 8), true;
            return false;
        case cmd::kInputRotation:
            if (motor) return out = One(TMotor::kOrientationAttribute, TMotor::kValueAttribute, 11, true), true;
            return false;
        case cmd::kInputRotationalVelocity:
            if (motor) return out = One(TMotor::kAngularVelocityAttribute, TMotor::kValueAttribute, 12, true), true;
            return false;
        case cmd::kInputRotationalAcceleration:
            if (motor)
                return out = One(TMotor::kAngularAccelerationAttribute, TMotor::kValueAttribute, 13, true), true;
            return false;
        case cmd::kInputSpringConstant:
            if (springDamper) return out = One(kNullTag, TSpringDamper::kSpringAttribute, 14, false), true;
            return false;
        case cmd::kInputRestLength:
            if (springDamper) return out = One(kNullTag, TSpringDamper::kNaturalLengthAttribute, 15, false), true;
            // These three types share name part 4 with the actuator's length, while the spring's
            // rest length has a part of its own.
            if (code == codes::kRope || code == codes::kRod || code == codes::kSeparator)
                return out = One(kNullTag, AttachmentElement::kLengthAttribute, 4, false), true;
            return false;
        case cmd::kInputDamperConstant:
            if (springDamper) return out = One(kNullTag, TSpringDamper::kDamperAttribute, 16, false), true;
            return false;
        default:
            return false;
    }
}

// Scales the limits to display units first, then fills in what is missing. With v = 3.7, t = 1 and
// no limits, the upper end is 37 cut to 30, giving -30 to 30 when symmetric and 0 to 30 otherwise.
void ComputeInputRange(double v, double min, double max, double t, bool symmetric, double& low, double& high) {
    min *= t;
    max *= t;
    // Only the missing upper limit is derived from the value; a finite one is kept as scaled.
    if (!std::isfinite(max)) {
        max = v * t * 10.0;
        TruncateToLeadingDigit(max);
    }
    // Symmetry wins over a lower limit that was passed in: limits of 2 and 5 become -5 and 5.
    if (symmetric)
        min = -max;
    else if (!std::isfinite(min))
        min = 0.0;
    // Happens for instance when v is 0 and there are no limits: the result is -1 to 1 when
    // symmetric, 0 to 1 otherwise.
    if (max == min) {
        low = symmetric ? max - 1.0 : min;
        high = max + 1.0;
        return;
    }
    // A negative value gives limits below zero, which come out turned over;
    // limits that were the right way round stay so.
    low = std::fmin(min, max);
    // With v = -3.7, no limits and no symmetry, max is -30 and min is 0, so the ends are swapped
    // to -30 and 0.
    high = std::fmax(min, max);
}

// --- Handler

CInsertInputHandler::CInsertInputHandler(TInputMgr* manager, TWorldObject* world)
    : CCohandler(manager, Lifetime::OwnedByOwner, world) {}

const ui::CommandTable& CInsertInputHandler::ClassCommandTable() {
    // The lambda runs once, on the first call, and builds the table from kAll; a command added to
    // that list is routed without further changes here.
    static const ui::CommandTable table = [] {
        std::vector<ui::CommandEntry> entries;
        for (uint32_t id : insert_input_commands::kAll) {
            // A range of one id is used because OnInsertInput takes the id as a parameter, which
            // lets one method serve the whole submenu.
            entries.push_back(ui::CommandRange(id, id, &CInsertInputHandler::OnInsertInput));
            entries.push_back(ui::UpdateRange(id, id, &CInsertInputHandler::OnUpdateInsertInput));
        }
        return ui::CommandTable(&CCohandler::ClassCommandTable(), std::move(entries));
    }();
    return table;
}

namespace insert_input_handler_cpp {

class HandlerFactory : public FeatureHandlerFactory {
public:
    std::unique_ptr<CommandSource> CreateHandler(TWorldObject& owner, TWorldObject* world) override {
        auto* manager = dynamic_cast<TInputMgr*>(&owner);
        if (!manager) return nullptr;
        return std::make_unique<CInsertInputHandler>(manager, world);
    }
};

}  // namespace insert_input_handler_cpp

FeatureHandlerFactory& CInsertInputHandler::Factory() {
    static insert_input_handler_cpp::HandlerFactory factory;
    return factory;
}

TWorld* CInsertInputHandler::GetWorld() const { return GetWorldOf(GetOwner()); }

TConstraint* CInsertInputHandler::GetSelectedConstraint() const {
    TWorld* world = GetWorld();
    auto* selection = world ? dynamic_cast<TSelectMgr*>(world->FindObjectByTag(tags::kSelectionManager)) : nullptr;
    // Exactly one object must be selected; none, or several, count as no target.
    if (!selection || selection->GetSelection().GetCount() != 1) return nullptr;
    // The list is indexed from 1, so this is its first and only element.
    TWorldObject* only = selection->GetSelection()[1];
    if (!only || !only->IsKindOfTag(tags::kCnst)) return nullptr;
    return dynamic_cast<TConstraint*>(only);
}

void CInsertInputHandler::OnUpdateInsertInput(ui::CmdUI& state) {
    if (!GetOwner()) {
        state.Enable(false);
        return;
    }
    // Generic binds nothing and so needs no selected constraint. It has to be settled before
    // FindInputBinding, which returns false for it.
    if (state.id == cmd::kInputGeneric) {
        state.Enable(true);
        return;
    }
    InputBinding binding;
    TConstraint* target = GetSelectedConstraint();
    state.Enable(target && FindInputBinding(state.id, target->GetTypeCode(), binding));
}

void CInsertInputHandler::OnInsertInput(uint32_t id) {
    TWorld* world = GetWorld();
    if (!world) return;
    InputBinding binding;
    TConstraint* target = nullptr;
    // For Generic the target stays null and the binding keeps its default of no fields. Any other
    // command looks up target and binding afresh rather than relying on the last menu update, and
    // does nothing if they no longer fit.
    if (id != cmd::kInputGeneric) {
        target = GetSelectedConstraint();
        if (!target || !FindInputBinding(id, target->GetTypeCode(), binding)) return;
    }
    // Filled through the pointer given to the action, so it must outlive the commit and is read
    // only after it.
    std::vector<TInput*> inputs;
    try {
        (new TInsertInputAction(id, world, target, binding, &inputs))->Commit();
    } catch (const CVException& e) {
        // Code 0: the commit has reported its failure already.
        if (e.GetCode() != 0) throw;
        // A failed commit leaves before any input is selected or shown.
        return;
    }
    // Selecting and showing are not part of the undo step.
    auto* selection = dynamic_cast<TSelectMgr*>(world->FindObjectByTag(tags::kSelectionManager));
    for (TInput* input : inputs) {
        // Without a selection manager the inputs are still made visible.
        if (selection) selection->SelectOnly(input);
        input->SetVisible(true);
    }
}
