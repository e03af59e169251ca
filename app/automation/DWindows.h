#pragma once
// The 3D windows of a document as scripts see them: its 3D-window records
// ('R_3D'), in world order, counted and found by 1-based position or name.
// Made per request; each item is the record's DWindow.

#include <cstdint>
#include <vector>

#include "app/automation/DDocDispatchers.h"
#include "platform/dispatch/Variant.h"

class TWorldObject;

class DWindows : public DDocDispatchers {
public:
    explicit DWindows(C3DDoc* document) : DDocDispatchers(document) {}

    static const MemberTable& ClassMembers();
    const MemberTable& GetMemberTable() const override { return ClassMembers(); }

    // The document's windows, for the document's `Windows`.
    static DispatchPtr MakeFor(C3DDoc* document);

    // --- Members (in their dispatch order)
    int32_t GetCount() const;
    DispatchPtr GetItem(const Variant& index) const;

private:
    std::vector<TWorldObject*> Records() const;
};
