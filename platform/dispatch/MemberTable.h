#pragma once
// A class's table of named members for the dispatch layer, and how a member
// reaches a C++ member function.
//
// Each class that offers members has one table, which points at its base
// class's table; a dispatch object answers through the table of its most
// derived class. A member's dispatch id is its 1-based position in the table
// that declares it, plus 65536 for every table between the called object's
// class and that table (so the same member has different ids in objects of
// different depth), unless the entry gives an explicit id. Id 0 is the
// class's default member: an alias of a named member, given by the nearest
// table that names one. Names match without regard to case, the derived
// class's table first.
//
// Members are made from member functions; the C++ types fix the automation
// types:
//
//     int32_t  Long        int16_t  Integer      double  Double
//     bool     Boolean     std::string (or const&)  String
//     DispatchPtr / DispatchRef<T>  Object      Variant (or const&)  Variant
//     std::vector<double> / <int32_t>  arrays (results)
//     double*, int32_t*, int16_t*, std::string*, Variant*: by-reference
//         arguments through which the member hands a value back
//
//     const MemberTable& DThing::ClassMembers() {
//         static const MemberTable table("DThing", &DObject::ClassMembers(), {
//             DispatchMember::Property("Count", &DThing::GetCount),               // read-only
//             DispatchMember::Property("Name", &DThing::GetName, &DThing::SetName),
//             DispatchMember::PropertyWithArgs("Shown", &DThing::IsShown, &DThing::SetShown),
//             DispatchMember::Method("GetSize", &DThing::GetSize),  // void GetSize(double* x, double* y)
//             DispatchMember::Method("Read", &DThing::Read).Optional(0),  // double Read(const Variant& frame)
//         }, "Name");
//         return table;
//     }
//     const MemberTable& GetMemberTable() const override { return ClassMembers(); }
//
// Optional arguments must be Variants; one the caller leaves out arrives as
// a missing Variant.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/dispatch/DispatchObject.h"
#include "platform/dispatch/Variant.h"

enum class MemberKind : uint8_t {
    Method,
    Property,          // a value, read (and written unless read-only)
    PropertyWithArgs,  // a value chosen by arguments, read (and written)
};

const char* MemberKindName(MemberKind kind);

struct ParamInfo {
    VarType type = VarType::Variant;
    bool optional = false;
    bool out = false;  // by reference: the member may hand a value back

    bool operator==(const ParamInfo&) const = default;
};

// What a generic caller needs to know of one member.
struct MemberDescription {
    std::string name;
    DispatchId id = 0;
    MemberKind kind = MemberKind::Method;
    // A method's result (Empty: none), a property's value.
    VarType type = VarType::Empty;
    // A method's arguments, the arguments of a property that takes some.
    std::vector<ParamInfo> params;
    bool readOnly = false;  // properties only
    std::string declaringClass;
};

namespace dispatch_detail {

template <class T>
inline constexpr bool kIsDispatchRef = false;
template <class T>
inline constexpr bool kIsDispatchRef<DispatchRef<T>> = true;

template <class T>
inline constexpr bool kUnsupported = false;

// How a C++ parameter type takes its argument: Info describes it, the
// constructor reads the (converted) Variant, Get hands the value to the
// function, Finish writes a by-reference value back.
template <class T>
struct Arg {
    static_assert(kUnsupported<T>, "this parameter type has no automation type");
};

template <class T, VarType kType>
struct ValueArg {
    static ParamInfo Info() { return ParamInfo{kType, false, false}; }
    explicit ValueArg(const Variant& argument) {
        if (std::optional<Variant> converted = argument.ConvertTo(kType)) Read(*converted);
    }
    const T& Get() const { return value; }
    void Finish() {}
    void Read(const Variant& v) {
        if constexpr (kType == VarType::I2) value = v.GetI2();
        else if constexpr (kType == VarType::I4) value = v.GetI4();
        else if constexpr (kType == VarType::R8) value = v.GetR8();
        else if constexpr (kType == VarType::Bool) value = v.GetBool();
        else if constexpr (kType == VarType::BStr) value = v.GetBStr();
        else if constexpr (kType == VarType::Dispatch) value = v.GetDispatch();
        else value = v;
    }
    T value{};
};

template <>
struct Arg<int16_t> : ValueArg<int16_t, VarType::I2> {
    using ValueArg::ValueArg;
};
template <>
struct Arg<int32_t> : ValueArg<int32_t, VarType::I4> {
    using ValueArg::ValueArg;
};
template <>
struct Arg<double> : ValueArg<double, VarType::R8> {
    using ValueArg::ValueArg;
};
template <>
struct Arg<bool> : ValueArg<bool, VarType::Bool> {
    using ValueArg::ValueArg;
};
template <>
struct Arg<std::string> : ValueArg<std::string, VarType::BStr> {
    using ValueArg::ValueArg;
};
template <>
struct Arg<DispatchPtr> : ValueArg<DispatchPtr, VarType::Dispatch> {
    using ValueArg::ValueArg;
};
template <>
struct Arg<Variant> : ValueArg<Variant, VarType::Variant> {
    using ValueArg::ValueArg;
};

// A by-reference argument: the function gets a pointer to a local that
// starts with the caller's value; what it leaves there goes back.
template <class T, VarType kType>
struct OutArg {
    static ParamInfo Info() { return ParamInfo{kType, false, true}; }
    explicit OutArg(const Variant& argument) : reference(argument) {
        if (std::optional<Variant> current = argument.ConvertTo(kType)) {
            ValueArg<T, kType> initial(*current);
            value = initial.value;
        }
    }
    T* Get() { return &value; }
    void Finish() {
        if constexpr (kType == VarType::I2) reference.StoreThroughRef(Variant::FromI2(value));
        else if constexpr (kType == VarType::I4) reference.StoreThroughRef(Variant::FromI4(value));
        else if constexpr (kType == VarType::R8) reference.StoreThroughRef(Variant::FromR8(value));
        else if constexpr (kType == VarType::BStr) reference.StoreThroughRef(Variant::FromBStr(value));
        else reference.StoreThroughRef(value);
    }
    const Variant& reference;
    T value{};
};

template <>
struct Arg<int16_t*> : OutArg<int16_t, VarType::I2> {
    using OutArg::OutArg;
};
template <>
struct Arg<int32_t*> : OutArg<int32_t, VarType::I4> {
    using OutArg::OutArg;
};
template <>
struct Arg<double*> : OutArg<double, VarType::R8> {
    using OutArg::OutArg;
};
template <>
struct Arg<std::string*> : OutArg<std::string, VarType::BStr> {
    using OutArg::OutArg;
};
template <>
struct Arg<Variant*> : OutArg<Variant, VarType::Variant> {
    using OutArg::OutArg;
};

// Parameters by value and by const reference take their argument alike.
template <class T>
using ArgOf = Arg<std::conditional_t<std::is_pointer_v<T>, T, std::remove_cvref_t<T>>>;

template <class R>
VarType ResultType() {
    using T = std::remove_cvref_t<R>;
    if constexpr (std::is_void_v<T>) return VarType::Empty;
    else if constexpr (std::is_same_v<T, bool>) return VarType::Bool;
    else if constexpr (std::is_same_v<T, int16_t>) return VarType::I2;
    else if constexpr (std::is_same_v<T, int32_t>) return VarType::I4;
    else if constexpr (std::is_same_v<T, double>) return VarType::R8;
    else if constexpr (std::is_same_v<T, std::string>) return VarType::BStr;
    else if constexpr (kIsDispatchRef<T>) return VarType::Dispatch;
    else if constexpr (std::is_same_v<T, Variant>) return VarType::Variant;
    else if constexpr (std::is_same_v<T, std::vector<double>>) return VarType::ArrayR8;
    else if constexpr (std::is_same_v<T, std::vector<int32_t>>) return VarType::ArrayI4;
    else static_assert(kUnsupported<T>, "this result type has no automation type");
}

template <class R>
Variant ToVariant(R&& result) {
    using T = std::remove_cvref_t<R>;
    if constexpr (std::is_same_v<T, bool>) return Variant::FromBool(result);
    else if constexpr (std::is_same_v<T, int16_t>) return Variant::FromI2(result);
    else if constexpr (std::is_same_v<T, int32_t>) return Variant::FromI4(result);
    else if constexpr (std::is_same_v<T, double>) return Variant::FromR8(result);
    else if constexpr (std::is_same_v<T, std::string>) return Variant::FromBStr(std::forward<R>(result));
    else if constexpr (kIsDispatchRef<T>) return Variant::FromDispatch(DispatchPtr(std::forward<R>(result)));
    else if constexpr (std::is_same_v<T, Variant>) return std::forward<R>(result);
    else if constexpr (std::is_same_v<T, std::vector<double>>) return Variant::FromArrayR8(std::forward<R>(result));
    else if constexpr (std::is_same_v<T, std::vector<int32_t>>) return Variant::FromArrayI4(std::forward<R>(result));
    else static_assert(kUnsupported<T>, "this result type has no automation type");
}

template <class... A>
struct TypeList {};

// The parts of a member function's type.
template <class F>
struct FunctionTraits;
template <class C, class R, class... A>
struct FunctionTraits<R (C::*)(A...)> {
    using Class = C;
    using Result = R;
    using Args = TypeList<A...>;
};
template <class C, class R, class... A>
struct FunctionTraits<R (C::*)(A...) const> : FunctionTraits<R (C::*)(A...)> {};
template <class C, class R, class... A>
struct FunctionTraits<R (C::*)(A...) noexcept> : FunctionTraits<R (C::*)(A...)> {};
template <class C, class R, class... A>
struct FunctionTraits<R (C::*)(A...) const noexcept> : FunctionTraits<R (C::*)(A...)> {};

template <class... A>
std::vector<ParamInfo> ParamsOf(TypeList<A...>) {
    return {ArgOf<A>::Info()...};
}

template <class... A>
constexpr size_t CountOf(TypeList<A...>) {
    return sizeof...(A);
}

template <class F, class... A, size_t... I>
Variant CallWith(DispatchObject& self, F function, const std::vector<Variant>& args, TypeList<A...>,
                 std::index_sequence<I...>) {
    using Traits = FunctionTraits<F>;
    using R = typename Traits::Result;
    auto& object = dynamic_cast<typename Traits::Class&>(self);
    std::tuple<ArgOf<A>...> holders(args[I]...);
    static_cast<void>(holders);  // a function without parameters has nothing to hold
    if constexpr (std::is_void_v<R>) {
        (object.*function)(std::get<I>(holders).Get()...);
        (std::get<I>(holders).Finish(), ...);
        return Variant();
    } else {
        Variant result = ToVariant((object.*function)(std::get<I>(holders).Get()...));
        (std::get<I>(holders).Finish(), ...);
        return result;
    }
}

// Calls a member function with the arguments in order (as many as it takes).
template <class F>
Variant Call(DispatchObject& self, F function, const std::vector<Variant>& args) {
    using Args = typename FunctionTraits<F>::Args;
    return CallWith(self, function, args, Args(), std::make_index_sequence<CountOf(Args())>());
}

// The type of a setter's last parameter (the value).
template <class L>
struct LastParam;
template <class A>
struct LastParam<TypeList<A>> {
    using Type = A;
};
template <class A, class B, class... Rest>
struct LastParam<TypeList<A, B, Rest...>> : LastParam<TypeList<B, Rest...>> {};

}  // namespace dispatch_detail

class DispatchMember {
public:
    using CallHandler = std::function<Variant(DispatchObject& self, const std::vector<Variant>& args)>;

    // A method: the function's parameters are the arguments, its result the
    // call's result.
    template <class F>
    static DispatchMember Method(std::string name, F function) {
        using Traits = dispatch_detail::FunctionTraits<F>;
        DispatchMember member(std::move(name), MemberKind::Method,
                              dispatch_detail::ResultType<typename Traits::Result>(),
                              dispatch_detail::ParamsOf(typename Traits::Args()));
        member.call_ = [function](DispatchObject& self, const std::vector<Variant>& args) {
            return dispatch_detail::Call(self, function, args);
        };
        return member;
    }

    // A read-only property: a getter without parameters.
    template <class G>
    static DispatchMember Property(std::string name, G getter) {
        using Traits = dispatch_detail::FunctionTraits<G>;
        static_assert(dispatch_detail::CountOf(typename Traits::Args()) == 0, "a property's getter takes nothing");
        return Getter(std::move(name), MemberKind::Property, getter);
    }
    // A property with a setter taking the value.
    template <class G, class S>
    static DispatchMember Property(std::string name, G getter, S setter) {
        static_assert(dispatch_detail::CountOf(typename dispatch_detail::FunctionTraits<S>::Args()) == 1,
                      "a property's setter takes the value");
        DispatchMember member = Property(std::move(name), getter);
        member.SetSetter(setter);
        return member;
    }
    // A read-only property chosen by arguments: the getter's parameters.
    template <class G>
    static DispatchMember PropertyWithArgs(std::string name, G getter) {
        return Getter(std::move(name), MemberKind::PropertyWithArgs, getter);
    }
    // The same with a setter taking the getter's arguments, then the value.
    template <class G, class S>
    static DispatchMember PropertyWithArgs(std::string name, G getter, S setter) {
        static_assert(dispatch_detail::CountOf(typename dispatch_detail::FunctionTraits<S>::Args()) ==
                          dispatch_detail::CountOf(typename dispatch_detail::FunctionTraits<G>::Args()) + 1,
                      "the setter takes the getter's arguments and the value");
        DispatchMember member = PropertyWithArgs(std::move(name), getter);
        member.SetSetter(setter);
        return member;
    }

    // An explicit dispatch id in place of the one given by position.
    DispatchMember&& WithId(DispatchId id) && {
        explicitId_ = id;
        return std::move(*this);
    }
    // The arguments from this position (0-based) on may be left out; they
    // must be Variants.
    DispatchMember&& Optional(size_t firstOptional) &&;

    const std::string& GetName() const { return name_; }
    MemberKind GetKind() const { return kind_; }
    VarType GetType() const { return type_; }
    const std::vector<ParamInfo>& GetParams() const { return params_; }
    bool IsReadOnly() const { return kind_ != MemberKind::Method && !put_; }
    const std::optional<DispatchId>& GetExplicitId() const { return explicitId_; }

    // Checks and converts the arguments and calls the member on `self`
    // (whose class is `className`, for messages).
    Variant Invoke(DispatchObject& self, InvokeKind kind, const std::vector<Variant>& args,
                   const std::string& className) const;

private:
    DispatchMember(std::string name, MemberKind kind, VarType type, std::vector<ParamInfo> params)
        : name_(std::move(name)), kind_(kind), type_(type), params_(std::move(params)) {}

    template <class G>
    static DispatchMember Getter(std::string name, MemberKind kind, G getter) {
        using Traits = dispatch_detail::FunctionTraits<G>;
        static_assert(!std::is_void_v<typename Traits::Result>, "a property's getter gives its value");
        DispatchMember member(std::move(name), kind, dispatch_detail::ResultType<typename Traits::Result>(),
                              dispatch_detail::ParamsOf(typename Traits::Args()));
        member.call_ = [getter](DispatchObject& self, const std::vector<Variant>& args) {
            return dispatch_detail::Call(self, getter, args);
        };
        return member;
    }
    template <class S>
    void SetSetter(S setter) {
        using Value = typename dispatch_detail::LastParam<typename dispatch_detail::FunctionTraits<S>::Args>::Type;
        putValue_ = dispatch_detail::ArgOf<Value>::Info();
        // The arguments come with the value last, as the setter takes them.
        put_ = [setter](DispatchObject& self, const std::vector<Variant>& argsAndValue) {
            return dispatch_detail::Call(self, setter, argsAndValue);
        };
    }
    // Checks the count of `args` against the parameters and converts each;
    // left-out optional arguments become missing.
    std::vector<Variant> ConvertArguments(const DispatchObject& self, const std::vector<Variant>& args, size_t given,
                                          const std::string& className) const;

    std::string name_;
    MemberKind kind_;
    VarType type_;
    std::vector<ParamInfo> params_;
    std::optional<DispatchId> explicitId_;
    CallHandler call_;
    CallHandler put_;
    ParamInfo putValue_;
};

class MemberTable {
public:
    // `base` is the base class's table (null only for the root);
    // `defaultMember` names the member that id 0 stands for.
    MemberTable(std::string className, const MemberTable* base, std::vector<DispatchMember> members,
                std::string defaultMember = {});
    MemberTable(const MemberTable&) = delete;
    MemberTable& operator=(const MemberTable&) = delete;

    const std::string& GetClassName() const { return className_; }
    const MemberTable* GetBase() const { return base_; }
    const std::vector<DispatchMember>& GetMembers() const { return members_; }

    // Seen from an object whose class has this table:
    std::optional<DispatchId> GetIdOfName(std::string_view name) const;
    // The member with that id (0: the default member); null for none.
    const DispatchMember* FindById(DispatchId id) const;
    const DispatchMember* FindByName(std::string_view name) const;
    std::vector<MemberDescription> Describe() const;
    // The nearest table's default member name; empty when none has one.
    std::string GetDefaultMemberName() const;

    static constexpr DispatchId kLevelStep = 65536;

private:
    // Calls `visit(member, id)` for each member, derived first, until it
    // answers true; the member it stopped at, or null.
    template <class Visit>
    const DispatchMember* Walk(Visit visit) const;

    std::string className_;
    const MemberTable* base_;
    std::vector<DispatchMember> members_;
    std::string defaultMember_;
};
