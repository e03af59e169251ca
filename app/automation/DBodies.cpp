/*
 * Exposes the document's bodies as a script collection and creates new spheres in it. Add checks
 * the kind, commits the edit, puts the sphere into the world and then wraps it through
 * DCVObject::WrapObject, which picks the wrapper class by the object's kind.
 */
#include "app/automation/DBodies.h"

#include <algorithm>
#include <cctype>

#include "app/automation/AutomationErrors.h"
#include "app/automation/DCVObject.h"
#include "model/TObjectLists.h"
#include "model/TSphereBody.h"

namespace dbodies_cpp {

bool IsSphereKind(const std::string& kind) {
    static const std::string kSphere = "sphere";
    // The lengths must match first: std::equal takes only the start of the second text and would
    // read past its end for a longer kind.
    return kind.size() == kSphere.size() &&
           std::equal(kind.begin(), kind.end(), kSphere.begin(), [](char a, char b) {
               // tolower is undefined for negative values, which a plain char can hold for
               // non-ASCII letters, hence the cast.
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

}  // namespace dbodies_cpp

const MemberTable& DBodies::ClassMembers() {
    static const MemberTable table("DBodies", &DDocDispatchers::ClassMembers(),
                                   {
                                       DispatchMember::PropertyWithArgs("Item", &DBodies::GetItem),
                                       DispatchMember::Property("Count", &DBodies::GetCount),
                                       DispatchMember::Method("Remove", &DBodies::Remove),
                                       DispatchMember::Method("Add", &DBodies::Add),
                                   },
                                   "Item");
    return table;
}

const TIndexedArray<TWorldObject*>& DBodies::GetList() const { return GetObjectLists()->GetBodies(); }

DispatchPtr DBodies::Add(const std::string& kind) {
    // Checked before CommitEdit, so a refused kind leaves the document as it was.
    if (!dbodies_cpp::IsSphereKind(kind)) ThrowAutomationError(AutomationError::BodyTypeNotSupported, ShownText(kind));
    C3DDoc* document = GetDocument();
    CommitEdit();
    auto* sphere = new TSphereBody();
    AddToWorld(document, sphere);
    DispatchPtr wrapper = DCVObject::WrapObject(sphere);
    document->SetModifiedFlag(true);
    sphere->SetRadius(1.0);
    return wrapper;
}
