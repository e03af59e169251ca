/*
 * Answers a script's questions about one constraint by fetching the model object through
 * GetConstraint on each call, so nothing read from it is stored here. The kind and the attachment
 * count come back as plain numbers, attachments and bodies as wrappers. A driven value is handed
 * out as a cell, through which the script then reads or writes it.
 */
#include "app/automation/DCnstr.h"

#include "app/automation/DCell.h"
#include "model/ConstraintTypeTable.h"
#include "model/TBodyBase.h"
#include "model/TConstraint.h"

DCnstr::DCnstr(TConstraint* constraint) : DCVObject(constraint) {}

const MemberTable& DCnstr::ClassMembers() {
    static const MemberTable table(
        "DCnstr", &DCVObject::ClassMembers(),
        {
            DispatchMember::Property("ConstraintType", &DCnstr::GetConstraintType, &DCnstr::SetConstraintType),
            DispatchMember::Property("NumAttachments", &DCnstr::GetNumAttachments),
            DispatchMember::Property("MotorValue", &DCnstr::GetMotorValue),
            DispatchMember::Property("ActuatorValue", &DCnstr::GetActuatorValue),
            DispatchMember::PropertyWithArgs("AttachedBody", &DCnstr::GetAttachedBody),
            DispatchMember::PropertyWithArgs("AttachedCoord", &DCnstr::GetAttachedCoord),
        });
    return table;
}

TConstraint* DCnstr::GetConstraint() const { return dynamic_cast<TConstraint*>(GetObject()); }

int32_t DCnstr::GetConstraintType() const {
    return ConstraintTypeTable::GetAutomationTypeNumber(GetConstraint()->GetTypeCode());
}

// The lookup is there for its error alone: assigning to a constraint that is gone still raises
// 1010.
void DCnstr::SetConstraintType(int32_t /*type*/) { GetConstraint(); }

int32_t DCnstr::GetNumAttachments() const { return static_cast<int32_t>(GetConstraint()->GetAttachmentCount()); }

// The lookup comes first so that a constraint that is gone is refused before a cell is handed out.
DispatchPtr DCnstr::GetMotorValue() {
    GetConstraint();
    return GetCell(kMotorValueCell);
}

DispatchPtr DCnstr::GetActuatorValue() {
    GetConstraint();
    return GetCell(kActuatorValueCell);
}

DispatchPtr DCnstr::GetAttachedBody(int32_t index) const {
    return WrapObject(GetConstraint()->GetAttachedBody(index));
}

DispatchPtr DCnstr::GetAttachedCoord(int32_t index) const { return WrapObject(GetConstraint()->GetAttachment(index)); }
