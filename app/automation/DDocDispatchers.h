#pragma once
// The base of the automation objects that serve one document (its
// collections and settings objects). It joins the document's list of
// dispatchers when made and leaves it when destroyed. When the document goes
// first, the object only forgets it: it lives on for whoever holds it and
// answers every later call with dispatch error 1010.

#include <cstddef>
#include <string>

#include "app/automation/AutomationErrors.h"
#include "document/C3DDoc.h"
#include "platform/dispatch/DispatchObject.h"
#include "platform/dispatch/MemberTable.h"

class TObjectLists;

class DDocDispatchers : public DispatchObject, public DocumentDispatcher {
public:
    explicit DDocDispatchers(C3DDoc* document);
    ~DDocDispatchers() override;

    static const MemberTable& ClassMembers();
    const MemberTable& GetMemberTable() const override { return ClassMembers(); }

    // The document; 1010 once it is gone.
    C3DDoc* GetDocument() const;
    bool IsDetached() const { return detached_; }
    // The world's lists of bodies, constraints, coords, meters and inputs.
    TObjectLists* GetObjectLists() const;
    // Commits the not undoable edit that precedes a change of the world.
    void CommitEdit();

    // --- DocumentDispatcher
    void DetachFromDocument() override;

    DispatchException FractionRefused(const std::string& member, size_t position,
                                      const Variant& given) const override {
        return WholeNumberRefused(member, position, given);
    }

protected:
    void BeforeInvoke() override;

private:
    C3DDoc* document_;
    bool detached_ = false;
};
