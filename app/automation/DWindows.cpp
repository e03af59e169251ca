/*
 * Lists a document's 3D-window records for scripts by walking the world on every request. Nothing
 * is cached, so Count and Item follow records that come and go between calls.
 */
#include "app/automation/DWindows.h"

#include <string>

#include "app/automation/DCVObject.h"
#include "app/automation/ItemLookup.h"
#include "core/FourCC.h"
#include "core/TWorldObject.h"
#include "core/Tags.h"
#include "model/TWorld.h"

const MemberTable& DWindows::ClassMembers() {
    static const MemberTable table("DWindows", &DDocDispatchers::ClassMembers(), {
        DispatchMember::Property("Count", &DWindows::GetCount),
        DispatchMember::PropertyWithArgs("Item", &DWindows::GetItem),
    }, "Item");
    return table;
}

DispatchPtr DWindows::MakeFor(C3DDoc* document) { return MakeDispatch<DWindows>(document); }

std::vector<TWorldObject*> DWindows::Records() const {
    std::vector<TWorldObject*> records;
    GetDocument()->GetWorld().ForEachOfKind(tags::kViewWindowRecord,
                                            [&](TWorldObject* object) { records.push_back(object); });
    return records;
}

int32_t DWindows::GetCount() const { return static_cast<int32_t>(Records().size()); }

DispatchPtr DWindows::GetItem(const Variant& index) const {
    // One snapshot serves the count, the names and the final pick, so the position found fits the
    // same list.
    const std::vector<TWorldObject*> records = Records();
    const long position = FindItemPosition(index, static_cast<long>(records.size()), [&](long i) {
        return records[static_cast<size_t>(i - 1)]->GetName();
    });
    // Positions start at 1 and the vector at 0: position 2 gives records[1], and 0 means nothing
    // matched.
    if (position < 1) return DispatchPtr();
    return DCVObject::WrapObject(records[static_cast<size_t>(position - 1)]);
}
