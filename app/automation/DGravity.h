#pragma once
// The document's gravity for scripts: off or a uniform vector, and the
// vector. The gravity object is made in the world when it is missing.

#include <cstdint>

#include "app/automation/DDocDispatchers.h"

class TGravity;

class DGravity : public DDocDispatchers {
public:
    explicit DGravity(C3DDoc* document);

    static const MemberTable& ClassMembers();
    const MemberTable& GetMemberTable() const override { return ClassMembers(); }

    // --- Members
    // 1 off, 2 a uniform vector, 0 any other kind of gravity.
    int32_t GetGravityType() const;
    // 1 turns gravity off, 2 on as a uniform vector; other values are
    // ignored.
    void SetGravityType(int32_t type);
    // The vector while gravity is uniform; 0, 0, 0 otherwise.
    void GetGravityVector(double* x, double* y, double* z) const;
    // Only while gravity is uniform, and only with three finite components.
    void SetGravityVector(double x, double y, double z);

    // The document's gravity object; 1010 once the document is gone.
    TGravity* GetGravity() const;
};
