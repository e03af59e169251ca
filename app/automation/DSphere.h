#pragma once
// The automation wrapper of a sphere: the body's twelve members again under
// the fixed ids 1 to 12, and Radius under id 31.

#include "app/automation/DBody.h"

class TSphereBody;

class DSphere : public DBody {
public:
    static constexpr DispatchId kRadiusId = 31;

    explicit DSphere(TSphereBody* sphere);

    static const MemberTable& ClassMembers();
    const MemberTable& GetMemberTable() const override { return ClassMembers(); }

    // --- Members
    double GetRadius() const;
    // A radius below zero, or not finite, is ignored.
    void SetRadius(double radius);

    // The wrapped sphere; 1010 once it is gone.
    TSphereBody* GetSphere() const;
};
