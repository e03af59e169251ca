/*
 * Supplies the world's input list to the shared collection code, which works on whatever GetList
 * answers, and makes new inputs for scripts.
 */
#include "app/automation/DInputs.h"

#include "app/automation/DCVObject.h"
#include "model/TInput.h"
#include "model/TObjectLists.h"

const MemberTable& DInputs::ClassMembers() {
    static const MemberTable table("DInputs", &DDocDispatchers::ClassMembers(),
                                   {
                                       DispatchMember::PropertyWithArgs("Item", &DInputs::GetItem),
                                       DispatchMember::Property("Count", &DInputs::GetCount),
                                       DispatchMember::Method("Remove", &DInputs::Remove),
                                       DispatchMember::Method("Add", &DInputs::Add),
                                   },
                                   "Item");
    return table;
}

const TIndexedArray<TWorldObject*>& DInputs::GetList() const { return GetObjectLists()->GetInputs(); }

// The document is fetched first, so that a document already gone raises its error before an input
// is created. The input joins the world before it is wrapped, and the modified flag is set once
// both have worked.
DispatchPtr DInputs::Add() {
    C3DDoc* document = GetDocument();
    CommitEdit();
    auto* input = new TInput();
    AddToWorld(document, input);
    DispatchPtr wrapper = DCVObject::WrapObject(input);
    document->SetModifiedFlag(true);
    return wrapper;
}
