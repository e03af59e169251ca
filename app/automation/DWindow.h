#pragma once
// A 3D window of a document (its 'R_3D' record) and the window's view as
// scripts see them. The record's DWindow gives the view's D3DView once the
// window is open (none while it is not: a document opened while the program
// is hidden has records without windows); the view gives its camera.

#include "app/automation/DCVObject.h"

class C3DOpenGLView;
class TViewWindowRecord;

class DWindow : public DCVObject {
public:
    explicit DWindow(TViewWindowRecord* record);

    static const MemberTable& ClassMembers();
    const MemberTable& GetMemberTable() const override { return ClassMembers(); }

    // --- Members
    DispatchPtr GetView();

    TViewWindowRecord* GetRecord() const;
};

// Bound to the view: detached (1010) when the view goes with its window.
class D3DView : public DObject {
public:
    explicit D3DView(C3DOpenGLView* view);

    static const MemberTable& ClassMembers();
    const MemberTable& GetMemberTable() const override { return ClassMembers(); }

    // The view's wrapper: the one registered, with a new reference, or a new
    // one. None for no view.
    static DispatchPtr WrapView(C3DOpenGLView* view);

    // --- Members
    DispatchPtr GetCamera();

    // --- DObject
    void ObjectDeleted() override;

private:
    C3DOpenGLView* view_;
};
