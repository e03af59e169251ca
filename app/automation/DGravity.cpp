/*
 * Lets scripts read and change the gravity of a document's world. No pointer to the gravity object
 * is kept: the members look it up by its tag on each call, so one that was replaced or removed is
 * never used stale. The setters compare the object's state before and after, and mark the document
 * modified when it really changed.
 */
#include "app/automation/DGravity.h"

#include <cmath>

#include "app/automation/AutomationEdit.h"
#include "app/automation/AutomationErrors.h"
#include "model/TGravity.h"
#include "model/TWorld.h"

namespace dgravity_cpp {

// Gravity types as scripts number them.
constexpr int32_t kScriptOff = 1;
constexpr int32_t kScriptUniform = 2;

}  // namespace dgravity_cpp

DGravity::DGravity(C3DDoc* document) : DDocDispatchers(document) {}

const MemberTable& DGravity::ClassMembers() {
    static const MemberTable table(
        "DGravity", &DDocDispatchers::ClassMembers(),
        {
            DispatchMember::Property("GravityType", &DGravity::GetGravityType, &DGravity::SetGravityType),
            DispatchMember::Method("GetGravityVector", &DGravity::GetGravityVector),
            DispatchMember::Method("SetGravityVector", &DGravity::SetGravityVector),
        });
    return table;
}

// Null when the tag finds nothing of this type; callers test for it.
TGravity* DGravity::GetGravity() const {
    return dynamic_cast<TGravity*>(GetDocument()->GetWorld().GetObjectByTag(TGravity::kGravityTag));
}

int32_t DGravity::GetGravityType() const {
    const TGravity* gravity = GetGravity();
    if (!gravity) return 0;
    switch (gravity->GetGravityType()) {
    case TGravity::kNone: return dgravity_cpp::kScriptOff;
    case TGravity::kUniform: return dgravity_cpp::kScriptUniform;
    default: return 0;
    }
}

void DGravity::SetGravityType(int32_t type) {
    TGravity* gravity = GetGravity();
    if (!gravity) return;
    const auto before = gravity->GetGravityType();
    if (type == dgravity_cpp::kScriptOff)
        gravity->SetGravityType(TGravity::kNone);
    else if (type == dgravity_cpp::kScriptUniform)
        gravity->SetGravityType(TGravity::kUniform);
    // Reading the type back covers ignored values too: with gravity off, 2 marks the document
    // modified, while 1 or 7 leaves the flag alone.
    if (gravity->GetGravityType() != before) GetDocument()->SetModifiedFlag(true);
}

void DGravity::GetGravityVector(double* x, double* y, double* z) const {
    const TGravity* gravity = GetGravity();
    Vector3 vector;
    if (gravity && gravity->GetGravityType() == TGravity::kUniform) vector = gravity->GetStoredVector();
    *x = vector.x;
    *y = vector.y;
    *z = vector.z;
}

// The components are checked before the gravity type, so a bad number raises an error even while
// gravity is off and the call would otherwise do nothing.
void DGravity::SetGravityVector(double x, double y, double z) {
    TGravity* gravity = GetGravity();
    // Only scripts hand these in unchecked; a component that is not a number
    // would reach the engine's description.
    RequireFinite(x, 1);
    RequireFinite(y, 2);
    RequireFinite(z, 3);
    if (!gravity || gravity->GetGravityType() != TGravity::kUniform) return;
    const Vector3 before = gravity->GetStoredVector();
    gravity->SetGravityVector(x, y, z);
    if (!(gravity->GetStoredVector() == before)) GetDocument()->SetModifiedFlag(true);
}
