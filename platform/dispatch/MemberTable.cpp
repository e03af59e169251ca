/*
 * Finds members by name or id along a chain of class tables and calls them with checked, converted
 * arguments. Lookups and descriptions go through one Walk, so they agree on the order of tables
 * and the numbering of ids. A member that was found settles the argument count and types before it
 * enters its stored handler, so a refused argument means the C++ function has not run.
 */
#include "platform/dispatch/MemberTable.h"

#include <cmath>
#include <stdexcept>
#include <unordered_set>

#include "core/StringTable.h"
#include "platform/dispatch/DispatchException.h"

namespace member_table_cpp {

// Changes only A to Z, whatever the locale; other bytes, such as those of accented letters in
// UTF-8, must match exactly.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

// Must fold names just as SameName compares them, or Describe would hide different members from
// those the lookups pass over.
std::string LowerName(std::string_view name) {
    std::string lower(name);
    for (char& c : lower) c = LowerAscii(c);
    return lower;
}

// "2", or "1 to 2" when some arguments may be left out.
std::string ExpectedCount(const std::vector<ParamInfo>& params) {
    size_t required = 0;
    for (const ParamInfo& param : params)
        if (!param.optional) ++required;
    if (required == params.size()) return std::to_string(params.size());
    return std::to_string(required) + " to " + std::to_string(params.size());
}

// A number with a fraction (given as a number or as text) where a whole
// number is wanted: converting it would round it to another value without
// a word.
bool HasFraction(const Variant& argument, VarType wanted) {
    if (wanted != VarType::I4 && wanted != VarType::I2) return false;
    // A by-reference argument is judged by the value it refers to.
    const Variant value = argument.Dereferenced();
    if (value.GetType() != VarType::R8 && value.GetType() != VarType::BStr) return false;
    const std::optional<double> number = value.ToR8();
    // 2.5 differs from its floor 2 and is refused, while -3.0 equals its floor and passes. NaN
    // differs even from itself, so isfinite keeps it from counting as a fraction. Text that is no
    // number gives no value here and is left to ConvertTo.
    return number && std::isfinite(*number) && *number != std::floor(*number);
}

}  // namespace member_table_cpp

const char* MemberKindName(MemberKind kind) {
    switch (kind) {
    case MemberKind::Method: return "method";
    case MemberKind::Property: return "property";
    case MemberKind::PropertyWithArgs: return "property with arguments";
    }
    return "?";
}

// --- DispatchMember

DispatchMember&& DispatchMember::Optional(size_t firstOptional) && {
    // Marks everything from firstOptional to the end, so optional parameters always form a tail;
    // ConvertArguments relies on that. A position at or past the count marks nothing.
    for (size_t i = firstOptional; i < params_.size(); ++i) {
        // A left-out argument arrives as a missing Variant, which a parameter of another type
        // could not hold.
        if (params_[i].type != VarType::Variant || params_[i].out)
            throw std::logic_error("optional arguments of " + name_ + " must be Variants");
        params_[i].optional = true;
    }
    return std::move(*this);
}

std::vector<Variant> DispatchMember::ConvertArguments(const DispatchObject& self, const std::vector<Variant>& args,
                                                      size_t given, const std::string& className) const {
    // Testing the first parameter left out is enough, because those after an optional one are
    // optional too. With three parameters, the last two optional, 0 arguments fail on params_[0],
    // 1 to 3 pass and 4 are too many.
    if (given > params_.size() || (given < params_.size() && !params_[given].optional))
        ThrowDispatchException(dispatch_errors::kBadArgumentCount,
                               FormatStringResource(dispatch_strings::kBadArgumentCount,
                                                    {name_, className, member_table_cpp::ExpectedCount(params_),
                                                     std::to_string(given)}));
    std::vector<Variant> converted;
    converted.reserve(params_.size());
    for (size_t i = 0; i < params_.size(); ++i) {
        const ParamInfo& param = params_[i];
        const std::string position = std::to_string(i + 1);
        if (i >= given) {
            // Fills the gap so that the list has an entry for every parameter; the handler indexes
            // it by parameter position without checking its length.
            converted.push_back(Variant::Missing());
            continue;
        }
        const Variant& argument = args[i];
        // A caller may also pass a missing value explicitly in the middle of the list, which the
        // count check cannot notice.
        if (argument.IsMissing() && !param.optional)
            ThrowDispatchException(dispatch_errors::kArgumentNotOptional,
                                   FormatStringResource(dispatch_strings::kArgumentNotOptional,
                                                        {name_, className, position}));
        if (param.out) {
            // The caller's storage must take a value of the parameter's type.
            if (!argument.IsByRef() ||
                (argument.GetType() != param.type && argument.GetType() != VarType::Variant)) {
                const std::string wanted = std::string("reference to ") + VarTypeName(param.type);
                throw DispatchException(dispatch_errors::kTypeMismatch,
                                        FormatStringResource(dispatch_strings::kTypeMismatch,
                                                             {name_, className, position, wanted, argument.Describe()}))
                    .WithMismatch(i + 1, wanted);
            }
            // Passed on unconverted, since the member's result is stored through this reference
            // after the call.
            converted.push_back(argument);
            continue;
        }
        // Must come before ConvertTo, which would round 2.5 without an error. The object is asked
        // for the exception so that its class can raise its own.
        if (member_table_cpp::HasFraction(argument, param.type)) throw self.FractionRefused(name_, i + 1, argument);
        std::optional<Variant> value = argument.ConvertTo(param.type);
        if (!value)
            throw DispatchException(dispatch_errors::kTypeMismatch,
                                    FormatStringResource(dispatch_strings::kTypeMismatch,
                                                         {name_, className, position, VarTypeName(param.type),
                                                          argument.Describe()}))
                .WithMismatch(i + 1, VarTypeName(param.type));
        converted.push_back(std::move(*value));
    }
    return converted;
}

Variant DispatchMember::Invoke(DispatchObject& self, InvokeKind kind, const std::vector<Variant>& args,
                               const std::string& className) const {
    if (kind == InvokeKind::PropertyPut) {
        if (!put_)
            ThrowDispatchException(dispatch_errors::kReadOnly,
                                   FormatStringResource(dispatch_strings::kReadOnly, {name_, className}));
        // The value comes last; a put without one is short of an argument.
        if (args.empty())
            ThrowDispatchException(dispatch_errors::kBadArgumentCount,
                                   FormatStringResource(dispatch_strings::kBadArgumentCount,
                                                        {name_, className, std::to_string(params_.size() + 1), "0"}));
        const size_t given = args.size() - 1;
        // An exact match, so a put cannot leave out optional arguments. A property with one
        // argument needs two values here: given only one, `given` is 0 against 1 parameter, and
        // the message says 2 expected, 1 given.
        if (given != params_.size())
            ThrowDispatchException(dispatch_errors::kBadArgumentCount,
                                   FormatStringResource(dispatch_strings::kBadArgumentCount,
                                                        {name_, className, std::to_string(params_.size() + 1),
                                                         std::to_string(args.size())}));
        // `given` stops short of the value, which is converted separately below against putValue_.
        // A bad argument is therefore reported before a bad value.
        std::vector<Variant> converted = ConvertArguments(self, args, given, className);
        if (member_table_cpp::HasFraction(args.back(), putValue_.type))
            throw self.FractionRefused(name_, args.size(), args.back());
        std::optional<Variant> value = args.back().ConvertTo(putValue_.type);
        if (!value)
            throw DispatchException(dispatch_errors::kTypeMismatch,
                                    FormatStringResource(dispatch_strings::kTypeMismatch,
                                                         {name_, className, std::to_string(args.size()),
                                                          VarTypeName(putValue_.type), args.back().Describe()}))
                .WithMismatch(args.size(), VarTypeName(putValue_.type));
        // The setter takes the value as its last parameter, so it has to be appended after the
        // arguments.
        converted.push_back(std::move(*value));
        put_(self, converted);
        return Variant();
    }
    // A method call and a read are taken alike, as late-bound callers mix them.
    return call_(self, ConvertArguments(self, args, args.size(), className));
}

// --- MemberTable

MemberTable::MemberTable(std::string className, const MemberTable* base, std::vector<DispatchMember> members,
                         std::string defaultMember)
    : className_(std::move(className)),
      base_(base),
      members_(std::move(members)),
      defaultMember_(std::move(defaultMember)) {}

// The order of the walk is what makes a derived member win over a base's, since the lookups stop
// at the first match.
template <class Visit>
const DispatchMember* MemberTable::Walk(Visit visit) const {
    DispatchId level = 0;
    for (const MemberTable* table = this; table; table = table->base_, ++level) {
        DispatchId position = 0;
        for (const DispatchMember& member : table->members_) {
            ++position;
            // The third member of a direct base's table has id 3 + 65536 * 1 = 65539 here, but 3
            // in an object of the base class itself. An explicit id is used as it stands at every
            // depth, and its entry still takes up a position, so the members after it keep their
            // numbers. Inserting or reordering entries changes positional ids.
            const DispatchId id = member.GetExplicitId().value_or(position + kLevelStep * level);
            if (visit(member, id, *table)) return &member;
        }
    }
    return nullptr;
}

std::optional<DispatchId> MemberTable::GetIdOfName(std::string_view name) const {
    std::optional<DispatchId> found;
    Walk([&](const DispatchMember& member, DispatchId id, const MemberTable&) {
        if (!member_table_cpp::SameName(member.GetName(), name)) return false;
        found = id;
        return true;
    });
    return found;
}

const DispatchMember* MemberTable::FindByName(std::string_view name) const {
    return Walk([&](const DispatchMember& member, DispatchId, const MemberTable&) {
        return member_table_cpp::SameName(member.GetName(), name);
    });
}

const DispatchMember* MemberTable::FindById(DispatchId id) const {
    // Positions start at 1, so 0 is free to mean the default member. The name is looked up from
    // this table again: if a base names the default and a derived class declares a member of that
    // name, the derived one is called.
    if (id == 0) {
        const std::string alias = GetDefaultMemberName();
        return alias.empty() ? nullptr : FindByName(alias);
    }
    // A base's member hidden by name can still be reached by its own id, though Describe leaves it
    // out. If two entries share an id, the first one walked is found.
    return Walk([&](const DispatchMember&, DispatchId memberId, const MemberTable&) { return memberId == id; });
}

std::string MemberTable::GetDefaultMemberName() const {
    // An empty name means the table has no say, so a derived class can replace an inherited
    // default but not remove it.
    for (const MemberTable* table = this; table; table = table->base_)
        if (!table->defaultMember_.empty()) return table->defaultMember_;
    return std::string();
}

std::vector<MemberDescription> MemberTable::Describe() const {
    std::vector<MemberDescription> described;
    std::unordered_set<std::string> seen;
    // The visitor answers false every time, so the walk covers the whole chain instead of stopping
    // at a match.
    Walk([&](const DispatchMember& member, DispatchId id, const MemberTable& table) {
        // A derived class's member hides a base's of the same name.
        if (!seen.insert(member_table_cpp::LowerName(member.GetName())).second) return false;
        MemberDescription d;
        d.name = member.GetName();
        d.id = id;
        d.kind = member.GetKind();
        d.type = member.GetType();
        d.params = member.GetParams();
        d.readOnly = member.IsReadOnly();
        // The table the walk has reached, which may be a base's and not the one Describe was
        // called on.
        d.declaringClass = table.GetClassName();
        described.push_back(std::move(d));
        return false;
    });
    return described;
}
