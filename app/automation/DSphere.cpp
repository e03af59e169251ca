/*
 * Lets scripts read and change a sphere's radius on top of the members every body has. Reads go
 * straight to the wrapped sphere; a write is checked first and marks the document modified when
 * the radius really changes.
 */
#include "app/automation/DSphere.h"

#include <cmath>

#include "app/automation/AutomationEdit.h"
#include "app/automation/AutomationErrors.h"
#include "model/TSphereBody.h"

DSphere::DSphere(TSphereBody* sphere) : DBody(sphere) {}

const MemberTable& DSphere::ClassMembers() {
    // The inherited members are listed again because their ids are fixed here; changing an id
    // would break callers that stored the number.
    static const MemberTable table(
        "DSphere", &DBody::ClassMembers(),
        {
            DispatchMember::Property("BodyType", &DBody::GetBodyType).WithId(1),
            DispatchMember::Property("Vertices", &DBody::GetVertices).WithId(2),
            DispatchMember::Property("NumVertices", &DBody::GetNumVertices).WithId(3),
            DispatchMember::Property("Faces", &DBody::GetFaces).WithId(4),
            DispatchMember::Property("NumFaces", &DBody::GetNumFaces).WithId(5),
            DispatchMember::Property("Transparency", &DBody::GetTransparency, &DBody::SetTransparency).WithId(6),
            DispatchMember::Property("Selected", &DCVObject::GetSelected, &DCVObject::SetSelected).WithId(7),
            DispatchMember::Method("GetConfig", &D3DObj::GetConfig).WithId(8),
            DispatchMember::Method("GetBoundingBoxExtents", &DBody::GetBoundingBoxExtents).WithId(9),
            DispatchMember::Method("SetBoundingBoxExtents", &DBody::SetBoundingBoxExtents).WithId(10),
            DispatchMember::PropertyWithArgs("ShowVector", &DBody::GetShowVector, &DBody::SetShowVector).WithId(11),
            DispatchMember::PropertyWithArgs("Color", &DBody::GetColor).WithId(12),
            DispatchMember::Property("Radius", &DSphere::GetRadius, &DSphere::SetRadius).WithId(kRadiusId),
        });
    return table;
}

TSphereBody* DSphere::GetSphere() const { return dynamic_cast<TSphereBody*>(GetObject()); }

double DSphere::GetRadius() const { return GetSphere()->GetRadius(); }

void DSphere::SetRadius(double radius) {
    TSphereBody* sphere = GetSphere();
    RequireFinite(radius, 1);
    // The negated test also turns away NaN, which fails every comparison. With a radius of 2,
    // setting -1 or 2 returns here and leaves the document unmarked, while 0 is accepted and
    // stored.
    if (!(radius >= 0.0) || radius == sphere->GetRadius()) return;
    sphere->SetRadius(radius);
    MarkDocumentModified(GetWorld());
}
