/*
 * Carries a late-bound call from an object to a member of its class. Invoke by name turns the name
 * into an id through the class's table and then takes the same path as Invoke by id, which finds
 * the table entry and lets it convert the arguments and make the call. The object itself holds
 * only its reference count; what it answers to comes from GetMemberTable, which a derived class
 * overrides.
 */
#include "platform/dispatch/DispatchObject.h"

#include "core/StringTable.h"
#include "platform/dispatch/DispatchException.h"
#include "platform/dispatch/MemberTable.h"
#include "platform/dispatch/Variant.h"

uint32_t DispatchObject::AddRef() { return ++refs_; }

uint32_t DispatchObject::Release() {
    if (refs_ == 0) return 0;
    const uint32_t left = --refs_;
    // The count was copied to a local because the object may be deleted here, after which refs_
    // can no longer be read.
    if (left == 0) OnFinalRelease();
    return left;
}

void DispatchObject::OnFinalRelease() { delete this; }

const MemberTable& DispatchObject::ClassMembers() {
    // Built on first use, so a derived class's table can take this one's address while it is
    // itself being built.
    static const MemberTable table("DispatchObject", nullptr, {});
    return table;
}

const std::string& DispatchObject::GetClassName() const { return GetMemberTable().GetClassName(); }

std::optional<DispatchId> DispatchObject::GetIdOfName(std::string_view name) const {
    return GetMemberTable().GetIdOfName(name);
}

Variant DispatchObject::Invoke(DispatchId id, InvokeKind kind, const std::vector<Variant>& args) {
    // The caller's reference may be the last one, and a member may drop
    // others: the object stays until the call is over.
    DispatchPtr self(this);
    try {
        BeforeInvoke();
        const MemberTable& table = GetMemberTable();
        const DispatchMember* member = table.FindById(id);
        if (!member)
            ThrowDispatchException(dispatch_errors::kMemberNotFound,
                                   FormatStringResource(dispatch_strings::kMemberNotFound,
                                                        {std::to_string(id), table.GetClassName()}));
        // The class name passed on is that of the called object, even when a base's table declares
        // the member.
        return member->Invoke(*this, kind, args, table.GetClassName());
    } catch (...) {
        throw DispatchException::FromCurrentException();
    }
}

Variant DispatchObject::Invoke(std::string_view name, InvokeKind kind, const std::vector<Variant>& args) {
    // The lookup comes before BeforeInvoke, so an unknown name is reported as such even by an
    // object that would refuse the call.
    std::optional<DispatchId> id = GetIdOfName(name);
    if (!id)
        ThrowDispatchException(dispatch_errors::kUnknownName,
                               FormatStringResource(dispatch_strings::kUnknownName, {name, GetClassName()}));
    return Invoke(*id, kind, args);
}

Variant DispatchObject::Invoke(DispatchId id, InvokeKind kind) { return Invoke(id, kind, std::vector<Variant>()); }

Variant DispatchObject::Invoke(std::string_view name, InvokeKind kind) {
    return Invoke(name, kind, std::vector<Variant>());
}

std::vector<MemberDescription> DispatchObject::DescribeMembers() const { return GetMemberTable().Describe(); }

std::string DispatchObject::GetDefaultMemberName() const { return GetMemberTable().GetDefaultMemberName(); }

DispatchException DispatchObject::FractionRefused(const std::string& member, size_t position,
                                                  const Variant& given) const {
    const char* wanted = "whole number";
    return DispatchException(dispatch_errors::kTypeMismatch,
                             FormatStringResource(dispatch_strings::kTypeMismatch,
                                                  {member, GetClassName(), std::to_string(position), wanted,
                                                   given.Describe()}))
        .WithMismatch(position, wanted);
}
