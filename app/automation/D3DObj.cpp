/*
 * Lets scripts read where an object sits in space. GetConfig fetches the wrapped object through
 * Get3DObject and copies its local frame out as six numbers. The coord and camera wrappers add no
 * reading of their own: their member tables point at the same GetConfig and name the D3DObj table
 * as their base.
 */
#include "app/automation/D3DObj.h"

#include "core/CoordinateFrame.h"
#include "model/T3DObject.h"

D3DObj::D3DObj(T3DObject* object) : DCVObject(object) {}

const MemberTable& D3DObj::ClassMembers() {
    static const MemberTable table("D3DObj", &DCVObject::ClassMembers(),
                                   {DispatchMember::Method("GetConfig", &D3DObj::GetConfig)});
    return table;
}

T3DObject* D3DObj::Get3DObject() const { return dynamic_cast<T3DObject*>(GetObject()); }

// The object is fetched before any output is written, so a call on a destroyed object raises with
// all six values untouched.
void D3DObj::GetConfig(double* x, double* y, double* z, double* rx, double* ry, double* rz) {
    const CoordinateFrame& frame = Get3DObject()->GetLocalFrame();
    const Vector3& origin = frame.GetOrigin();
    const Orientation& orientation = frame.GetOrientation();
    *x = origin.x;
    *y = origin.y;
    *z = origin.z;
    *rx = orientation.GetAngle(0);
    *ry = orientation.GetAngle(1);
    *rz = orientation.GetAngle(2);
}

// --- DCoord

DCoord::DCoord(T3DObject* coord) : D3DObj(coord) {}

const MemberTable& DCoord::ClassMembers() {
    static const MemberTable table("DCoord", &D3DObj::ClassMembers(),
                                   {DispatchMember::Method("GetConfig", &D3DObj::GetConfig)});
    return table;
}

// --- DCamera

DCamera::DCamera(T3DObject* camera) : D3DObj(camera) {}

const MemberTable& DCamera::ClassMembers() {
    static const MemberTable table("DCamera", &D3DObj::ClassMembers(),
                                   {DispatchMember::Method("GetConfig", &D3DObj::GetConfig)});
    return table;
}

DispatchPtr DCamera::WrapCamera(T3DObject* camera) {
    if (!camera) return DispatchPtr();
    // Without this lookup a second request would give one camera two wrappers, each with its own
    // cell cache.
    if (DObject* wrapper = FindWrapper(camera)) return DispatchPtr(wrapper);
    return MakeDispatch<DCamera>(camera);
}
