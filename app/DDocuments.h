#pragma once
// The open documents as scripts see them: counted, found by 1-based
// position or by title (in any letter case), and opened from a file. Not
// bound to a document: a new one is made for each request.

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/automation/AutomationErrors.h"
#include "platform/dispatch/DispatchObject.h"
#include "platform/dispatch/MemberTable.h"
#include "platform/dispatch/Variant.h"

class C3DApp;

class DDocuments : public DispatchObject {
public:
    explicit DDocuments(C3DApp* app) : app_(app) {}

    static const MemberTable& ClassMembers();
    const MemberTable& GetMemberTable() const override { return ClassMembers(); }

    // --- Members (in their dispatch order)
    // Text: the first document whose title matches; otherwise a number (a
    // double too), the document at that position. None when nothing is.
    DispatchPtr GetItem(const Variant& index);
    int32_t GetCount() const;
    // Text: the file opened, error 1002 when it cannot be; anything else
    // opens nothing and gives none.
    DispatchPtr Open(const Variant& path);

    DispatchException FractionRefused(const std::string& member, size_t position,
                                      const Variant& given) const override {
        return WholeNumberRefused(member, position, given);
    }

private:
    C3DApp* app_;
};
