/*
 * Leads scripts from a window record to its view and on to the view's camera. Each step looks the
 * target up afresh and gives an empty result when there is none.
 */
#include "app/automation/DWindow.h"

#include "app/automation/D3DObj.h"
#include "core/Observable.h"
#include "render/camera/TCameraBase.h"
#include "render/camera/TViewWindowRecord.h"
#include "render/views/C3DOpenGLView.h"

DWindow::DWindow(TViewWindowRecord* record) : DCVObject(record) {}

const MemberTable& DWindow::ClassMembers() {
    static const MemberTable table("DWindow", &DCVObject::ClassMembers(), {
        DispatchMember::Property("View", &DWindow::GetView),
    });
    return table;
}

TViewWindowRecord* DWindow::GetRecord() const { return dynamic_cast<TViewWindowRecord*>(GetObject()); }

DispatchPtr DWindow::GetView() {
    TViewWindowRecord* record = GetRecord();
    return record ? D3DView::WrapView(record->GetView()) : DispatchPtr();
}

// --- D3DView

D3DView::D3DView(C3DOpenGLView* view) : DObject(static_cast<Observable*>(view), Binding::Bound), view_(view) {}

const MemberTable& D3DView::ClassMembers() {
    static const MemberTable table("D3DView", &DObject::ClassMembers(), {
        DispatchMember::Property("Camera", &D3DView::GetCamera),
    });
    return table;
}

// The map compares keys by address, so this lookup must cast the view to Observable just as the
// constructor does; otherwise a registered wrapper could be missed and a second one made.
DispatchPtr D3DView::WrapView(C3DOpenGLView* view) {
    if (!view) return DispatchPtr();
    if (DObject* wrapper = FindWrapper(static_cast<Observable*>(view))) return DispatchPtr(wrapper);
    return MakeDispatch<D3DView>(view);
}

DispatchPtr D3DView::GetCamera() {
    TCameraBase* camera = view_ ? view_->GetCamera() : nullptr;
    return DCamera::WrapCamera(camera);
}

// Clearing the view first keeps GetCamera from reaching a view that is going away.
void D3DView::ObjectDeleted() {
    view_ = nullptr;
    DObject::ObjectDeleted();
}
