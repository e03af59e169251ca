/*
 * Fills the tables through which world objects and documents get their script wrappers. Each
 * registration pairs an object tag with a function made from the MakeWrapperOf template, and two
 * more give DDocument its makers for windows and the GL context. Only function pointers are handed
 * over here; no wrapper is created until one of them is called.
 */
#include "app/automation/AutomationClasses.h"

#include "app/automation/D3DObj.h"
#include "app/automation/DBody.h"
#include "app/automation/DCnstr.h"
#include "app/automation/DDocument.h"
#include "app/automation/DGLContext.h"
#include "app/automation/DInput.h"
#include "app/automation/DMeter.h"
#include "app/automation/DSphere.h"
#include "app/automation/DWindow.h"
#include "app/automation/DWindows.h"
#include "core/Tags.h"
#include "document/meters/TMeter.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TInput.h"
#include "model/TSphereBody.h"
#include "render/camera/TViewWindowRecord.h"

namespace automation_classes_cpp {

// A new wrapper of class W for an object of class T; none when the object
// is not one.
template <class W, class T>
DispatchPtr MakeWrapperOf(TWorldObject* object) {
    // The cast checks the object's real class, so a null object or one whose class does not match
    // its tag gives an empty pointer, not a wrapper around the wrong type.
    T* typed = dynamic_cast<T*>(object);
    return typed ? DispatchPtr(MakeDispatch<W>(typed)) : DispatchPtr();
}

}  // namespace automation_classes_cpp

void RegisterAutomationClasses() {
    using automation_classes_cpp::MakeWrapperOf;
    DCVObject::SetWrapperMaker(tags::kSphr, &MakeWrapperOf<DSphere, TSphereBody>);
    DCVObject::SetWrapperMaker(tags::kMass, &MakeWrapperOf<DBody, TMassBody>);
    DCVObject::SetWrapperMaker(tags::kCoord, &MakeWrapperOf<DCoord, TCoord>);
    DCVObject::SetWrapperMaker(tags::kmetr, &MakeWrapperOf<DMeter, TMeter>);
    DCVObject::SetWrapperMaker(tags::kInpt, &MakeWrapperOf<DInput, TInput>);
    DCVObject::SetWrapperMaker(tags::kCnst, &MakeWrapperOf<DCnstr, TConstraint>);
    DCVObject::SetWrapperMaker(tags::kViewWindowRecord, &MakeWrapperOf<DWindow, TViewWindowRecord>);
    DDocument::SetWindowsMaker(&DWindows::MakeFor);
    DDocument::SetGLContextMaker(&DGLContext::Make);
}
