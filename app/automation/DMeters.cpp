/*
 * Presents the meters of a document to scripts and creates new ones. Counting, lookup and removal
 * are inherited and read the list through GetList, while Add puts a meter into the world, wraps it
 * and then fills in its first column.
 */
#include "app/automation/DMeters.h"

#include "app/automation/DCVObject.h"
#include "core/TFormulaField.h"
#include "document/meters/TMeter.h"
#include "model/TObjectLists.h"

namespace dmeters_cpp {
constexpr const char* kTimeColumn = "time";
}  // namespace dmeters_cpp

const MemberTable& DMeters::ClassMembers() {
    static const MemberTable table("DMeters", &DDocDispatchers::ClassMembers(),
                                   {
                                       DispatchMember::Property("Count", &DMeters::GetCount),
                                       DispatchMember::Method("Remove", &DMeters::Remove),
                                       DispatchMember::Method("Add", &DMeters::Add),
                                       DispatchMember::PropertyWithArgs("Item", &DMeters::GetItem),
                                   },
                                   "Item");
    return table;
}

const TIndexedArray<TWorldObject*>& DMeters::GetList() const { return GetObjectLists()->GetMeters(); }

DispatchPtr DMeters::Add() {
    // Fetching the document and committing the open edit come before the meter is made, so a
    // failure in either leaves no stray meter.
    C3DDoc* document = GetDocument();
    CommitEdit();
    auto* meter = new TMeter();
    // Should the world refuse the meter, AddToWorld destroys it and rethrows, so no cleanup is
    // needed here.
    AddToWorld(document, meter);
    // The wrapper is made first: it follows the columns made below through
    // the meter's column notices.
    DispatchPtr wrapper = DCVObject::WrapObject(meter);
    document->SetModifiedFlag(true);
    meter->EnsureColumn(1);
    meter->SetColumnLabel(0, dmeters_cpp::kTimeColumn);
    TFormulaField formula;
    formula.SetFormula(dmeters_cpp::kTimeColumn);
    meter->SetColumnFormula(0, formula);
    return wrapper;
}
