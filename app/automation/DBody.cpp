#include "app/automation/DBody.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "app/automation/AutomationEdit.h"
#include "app/automation/AutomationErrors.h"
#include "app/automation/DCell.h"
#include "core/AttributeHandler.h"
#include "core/CoordinateFrame.h"
#include "core/StringHelpers.h"
#include "core/Tags.h"
#include "document/C3DDoc.h"
#include "model/T3DObject.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TMassBody.h"
#include "model/TObjectLists.h"
#include "model/TShapeGeometry.h"
#include "model/TWorld.h"
#include "render/camera/TVectorDisplay.h"

namespace dbody_cpp {

// The red, green and blue fields of the colour page.
constexpr int32_t kFirstColorCell = 1424;
// The refusal of a resize that would pull a joined constraint apart.
constexpr uint32_t kResizeSplitsConstraint = 61771;

// The joined constraints that hold coords placed on the body.
std::vector<TConstraint*> JoinedConstraintsOn(TMassBody* body) {
    std::vector<TConstraint*> joined;
    TObjectLists* lists = FindObjectLists(dynamic_cast<TWorld*>(body->GetWorld()));
    if (!lists) return joined;
    const TObjectLists::List& constraints = lists->GetConstraints();
    for (long i = 1; i <= constraints.GetCount(); ++i) {
        auto* constraint = dynamic_cast<TConstraint*>(constraints[i]);
        if (!constraint || !constraint->HasActivationCondition() || !constraint->IsActive()) continue;
        for (long k = 1; k <= constraint->GetAttachmentCount(); ++k) {
            const TCoord* coord = constraint->GetAttachment(k);
            if (coord && coord->GetBody() == body) {
                joined.push_back(constraint);
                break;
            }
        }
    }
    return joined;
}

}  // namespace dbody_cpp

DBody::DBody(TMassBody* body) : D3DObj(body) {}

const MemberTable& DBody::ClassMembers() {
    static const MemberTable table(
        "DBody", &D3DObj::ClassMembers(),
        {
            DispatchMember::Property("BodyType", &DBody::GetBodyType),
            DispatchMember::Property("Vertices", &DBody::GetVertices),
            DispatchMember::Property("NumVertices", &DBody::GetNumVertices),
            DispatchMember::Property("Faces", &DBody::GetFaces),
            DispatchMember::Property("NumFaces", &DBody::GetNumFaces),
            DispatchMember::Property("Transparency", &DBody::GetTransparency, &DBody::SetTransparency),
            DispatchMember::Property("Selected", &DCVObject::GetSelected, &DCVObject::SetSelected),
            DispatchMember::Method("GetConfig", &D3DObj::GetConfig),
            DispatchMember::Method("GetBoundingBoxExtents", &DBody::GetBoundingBoxExtents),
            DispatchMember::Method("SetBoundingBoxExtents", &DBody::SetBoundingBoxExtents),
            DispatchMember::PropertyWithArgs("ShowVector", &DBody::GetShowVector, &DBody::SetShowVector),
            DispatchMember::PropertyWithArgs("Color", &DBody::GetColor),
        });
    return table;
}

TMassBody* DBody::GetBody() const { return dynamic_cast<TMassBody*>(GetObject()); }

// --- Kind and shape

int32_t DBody::GetBodyType() const {
    static const FourCC kKinds[] = {tags::kSphr, tags::kMBox, tags::kPoly, tags::kPMsh, tags::kCyli};
    const TMassBody* body = GetBody();
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(kKinds)); ++i)
        if (body->IsKindOfTag(kKinds[i])) return i + 1;
    return 0;
}

Variant DBody::GetVertices() const {
    TShapeGeometry* shape = GetBody()->GetShapeGeometry();
    int count = 0;
    const Vector3* vertices = shape->GetVertexArray(&count);
    if (!vertices || count <= 0) return Variant();
    const Vector3& scale = shape->GetScale();
    std::vector<double> coordinates;
    coordinates.reserve(3 * static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        coordinates.push_back(vertices[i].x * scale.x);
        coordinates.push_back(vertices[i].y * scale.y);
        coordinates.push_back(vertices[i].z * scale.z);
    }
    return Variant::FromArrayR8(std::move(coordinates));
}

int32_t DBody::GetNumVertices() const {
    int count = 0;
    const Vector3* vertices = GetBody()->GetShapeGeometry()->GetVertexArray(&count);
    return vertices ? count : 0;
}

Variant DBody::GetFaces() const {
    TIndexList list;
    int faceCount = 0;
    GetBody()->GetShapeGeometry()->GetFaceIndexList(list, &faceCount);
    const long n = list.GetCount();
    if (n < 2) return Variant();
    std::vector<int32_t> faces;
    faces.reserve(static_cast<size_t>(n));
    // Each face's count is copied and its vertex numbers become 0-based; a
    // count that runs past the list ends the walk.
    for (long at = 1; at <= n;) {
        const int32_t corners = list[at];
        if (corners < 0 || corners > n - at) break;
        faces.push_back(corners);
        for (long c = 1; c <= corners; ++c) faces.push_back(list[at + c] - 1);
        at += corners + 1;
    }
    return Variant::FromArrayI4(std::move(faces));
}

int32_t DBody::GetNumFaces() const { return GetBody()->GetShapeGeometry()->GetFaceCount(); }

// --- Appearance and size

double DBody::GetTransparency() const { return GetBody()->GetTransparency() != 0 ? 0.5 : 0.0; }

void DBody::SetTransparency(double value) {
    TMassBody* body = GetBody();
    RequireFinite(value, 1);
    const int transparency = value != 0.0 ? 1 : 0;
    if ((body->GetTransparency() != 0) == (transparency != 0)) return;
    body->SetTransparency(transparency);
    MarkDocumentModified(GetWorld());
}

void DBody::GetBoundingBoxExtents(double* x, double* y, double* z) const {
    double extents[3];
    GetBody()->GetBoundingBoxExtents(extents);
    *x = extents[0];
    *y = extents[1];
    *z = extents[2];
}

void DBody::SetBoundingBoxExtents(double x, double y, double z) {
    TMassBody* body = GetBody();
    const double extents[3] = {x, y, z};
    // Only scripts hand these in unchecked: a value that is not a number
    // would spoil the mass, the world box and the engine's description, and
    // a body without thickness has no mass to simulate. A size too small
    // for a normal number (a denormal such as 5e-324) is taken as 0 is, as
    // the size fields of the properties window take it.
    for (long i = 0; i < 3; ++i) {
        if (extents[i] < 0.0) ThrowAutomationError(AutomationError::NegativeExtent);
        if (!(extents[i] >= std::numeric_limits<double>::min()) || !std::isfinite(extents[i]))
            ThrowAutomationError(AutomationError::InvalidParameter, i + 1);
    }
    double before[3];
    body->GetBoundingBoxExtents(before);
    if (before[0] == x && before[1] == y && before[2] == z) return;

    // The coords on the body move with its size. A joined constraint whose
    // coords would no longer meet would stop holding and let the body fall:
    // such a resize is refused, as a typed position that would split
    // constraints is, and the body is put back as it was.
    const std::vector<TConstraint*> joined = dbody_cpp::JoinedConstraintsOn(body);
    C3DDoc* document = GetWorld() ? GetWorld()->GetDocument() : nullptr;
    const bool wasModified = document && document->IsModified();
    CommitEdit();
    std::vector<std::pair<T3DObject*, CoordinateFrame>> placed;
    if (TObjectLists* lists = FindObjectLists(GetWorld())) {
        const TObjectLists::List& coords = lists->GetCoords();
        for (long i = 1; i <= coords.GetCount(); ++i)
            if (auto* coord = dynamic_cast<T3DObject*>(coords[i]); coord && coord->GetParent() == body)
                placed.emplace_back(coord, coord->GetLocalFrame());
    }
    body->SetSize(extents);
    const auto putBack = [&] {
        body->SetSize(before);
        for (const auto& [coord, frame] : placed) coord->SetLocalFrame(frame);
        for (TConstraint* constraint : joined) constraint->UpdateActive(true);
        if (document) document->SetModifiedFlag(wasModified);
    };
    // The shape works out its own sizes (a sphere takes half the largest
    // extent): one that came out as nothing is refused as 0 is.
    double after[3];
    body->GetBoundingBoxExtents(after);
    for (long i = 0; i < 3; ++i) {
        if (after[i] > 0.0 && std::isfinite(after[i])) continue;
        putBack();
        ThrowAutomationError(AutomationError::InvalidParameter, i + 1);
    }
    const auto apart = std::find_if(joined.begin(), joined.end(),
                                    [](TConstraint* constraint) { return !constraint->IsConditionMet(); });
    if (apart != joined.end()) {
        const std::string name = (*apart)->GetName();
        putBack();
        ThrowDispatchException(static_cast<int32_t>(AutomationError::InvalidParameter),
                               FormatResString2(dbody_cpp::kResizeSplitsConstraint, body->GetName(), name));
    }
}

bool DBody::IsVectorId(int32_t vectorId) {
    static const unsigned kIds[] = {vector_attributes::kShowAcceleration, vector_attributes::kShowForce,
                                    vector_attributes::kShowRotVelocity,  vector_attributes::kShowVelocity,
                                    vector_attributes::kShowTorque,       vector_attributes::kShowRotAcceleration};
    for (unsigned id : kIds)
        if (static_cast<int64_t>(id) == vectorId) return true;
    return false;
}

bool DBody::GetShowVector(int32_t vectorId) const {
    TMassBody* body = GetBody();
    if (!IsVectorId(vectorId)) return false;
    bool shown = false;
    bool readOnly = false;
    if (!body->GetAttribute(attr_type::kBool, FourCC(static_cast<uint32_t>(vectorId)), &shown, &readOnly)) return false;
    return shown;
}

void DBody::SetShowVector(int32_t vectorId, bool show) {
    TMassBody* body = GetBody();
    if (!IsVectorId(vectorId)) return;
    if (GetShowVector(vectorId) == show) return;
    body->SetAttribute(attr_type::kBool, FourCC(static_cast<uint32_t>(vectorId)), &show);
    MarkDocumentModified(GetWorld());
}

DispatchPtr DBody::GetColor(int32_t component) {
    GetBody();
    if (component < 1 || component > 3) return DispatchPtr();
    return GetCell(dbody_cpp::kFirstColorCell + component - 1);
}
