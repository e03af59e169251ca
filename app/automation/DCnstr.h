#pragma once
// The automation wrapper of a constraint or force element: its kind as the
// automation type number, its attachments and the bodies under them, and the
// value cells of a motor's and an actuator's driven value.

#include <cstdint>

#include "app/automation/DCVObject.h"

class TConstraint;

class DCnstr : public DCVObject {
public:
    // The value fields of the motor and actuator pages.
    static constexpr int32_t kMotorValueCell = 1181;
    static constexpr int32_t kActuatorValueCell = 1176;

    explicit DCnstr(TConstraint* constraint);

    static const MemberTable& ClassMembers();
    const MemberTable& GetMemberTable() const override { return ClassMembers(); }

    // --- Members
    // 1 to 15 by kind, 0 for a kind scripts have no number for.
    int32_t GetConstraintType() const;
    // The kind is not changed this way; the value is taken and ignored.
    void SetConstraintType(int32_t type);
    int32_t GetNumAttachments() const;
    // The cells of the driven value; of a constraint that is no motor or
    // actuator they read 0 and take nothing.
    DispatchPtr GetMotorValue();
    DispatchPtr GetActuatorValue();
    // The wrapper of the body under the attachment at the 1-based index;
    // none for an index outside the list or a coord on the ground.
    DispatchPtr GetAttachedBody(int32_t index) const;
    // The wrapper of the attachment at the 1-based index; none outside the
    // list.
    DispatchPtr GetAttachedCoord(int32_t index) const;

    // The wrapped constraint; 1010 once it is gone.
    TConstraint* GetConstraint() const;
};
