#pragma once
// The automation wrapper of an object placed in space (a body, a coord, a
// camera): a DCVObject with GetConfig, the object's frame relative to its
// parent as the origin's x, y, z and the three angles of its orientation, in
// internal units.

#include "app/automation/DCVObject.h"

class T3DObject;

class D3DObj : public DCVObject {
public:
    explicit D3DObj(T3DObject* object);

    static const MemberTable& ClassMembers();
    const MemberTable& GetMemberTable() const override { return ClassMembers(); }

    // --- Members
    void GetConfig(double* x, double* y, double* z, double* rx, double* ry, double* rz);

    // The wrapped object; 1010 once it is gone.
    T3DObject* Get3DObject() const;
};

// A coord's wrapper: GetConfig again, in a table of its own.
class DCoord : public D3DObj {
public:
    explicit DCoord(T3DObject* coord);

    static const MemberTable& ClassMembers();
    const MemberTable& GetMemberTable() const override { return ClassMembers(); }
};

// A camera's wrapper: GetConfig again, in a table of its own. Views hand out
// their camera's wrapper through WrapCamera.
class DCamera : public D3DObj {
public:
    explicit DCamera(T3DObject* camera);

    static const MemberTable& ClassMembers();
    const MemberTable& GetMemberTable() const override { return ClassMembers(); }

    // The camera's registered wrapper with a new reference, else a new one
    // with its first; null for no camera.
    static DispatchPtr WrapCamera(T3DObject* camera);
};
