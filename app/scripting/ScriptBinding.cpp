#include "app/scripting/ScriptBinding.h"

#include <pybind11/eval.h>
#include <pybind11/pybind11.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/StringTable.h"
#include "platform/Loop.h"
#include "platform/dispatch/DispatchException.h"
#include "platform/dispatch/MemberTable.h"
#include "platform/dispatch/Variant.h"

namespace py = pybind11;

namespace script_binding {
namespace {

// The errors of the running interpreter's module.
struct ModuleErrors {
    py::object dispatchError;
    py::object attributeError;
    py::object typeError;
};
std::unique_ptr<ModuleErrors>& Errors() {
    static std::unique_ptr<ModuleErrors> errors;
    return errors;
}

// A script's handle on a dispatch object. `source` is the object whose
// member gave this one, held for as long as the script holds this one: a
// value cell answers through the wrapper it came from, which Python would
// otherwise let go at once in `doc.Meters[0].Column(1).Formula = "time"`.
struct ScriptObject {
    DispatchPtr object;
    DispatchPtr source;
};

// A method, or a property that takes arguments, of one object: called, or
// (a property) indexed.
struct ScriptMember {
    DispatchPtr object;
    MemberDescription member;
};

// Text for the layer, which takes UTF-8. A str that is no UTF-8 text (its
// surrogate escapes stand for the bytes of a name that is not: what
// os.listdir gives for such a file) goes as those bytes, encoded as Python's
// own open encodes a path; bytes go as they are.
std::string BytesOf(py::handle value) {
    if (PyBytes_Check(value.ptr())) {
        char* data = nullptr;
        Py_ssize_t size = 0;
        if (PyBytes_AsStringAndSize(value.ptr(), &data, &size) < 0) throw py::error_already_set();
        return std::string(data, static_cast<size_t>(size));
    }
    Py_ssize_t size = 0;
    if (const char* text = PyUnicode_AsUTF8AndSize(value.ptr(), &size))
        return std::string(text, static_cast<size_t>(size));
    PyErr_Clear();
    // A surrogate that escapes no byte raises Python's own encoding error.
    py::object encoded = py::reinterpret_steal<py::object>(PyUnicode_EncodeFSDefault(value.ptr()));
    if (!encoded) throw py::error_already_set();
    return BytesOf(encoded);
}

// Text from the layer as a str; bytes that are no UTF-8 text (a path the
// system gave) come as surrogate escapes, as os.listdir gives them, so that
// the str names the same file again.
py::str TextOf(const std::string& bytes) {
    PyObject* text = PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), nullptr);
    if (!text) {
        PyErr_Clear();
        text = PyUnicode_DecodeFSDefaultAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size()));
    }
    if (!text) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(text);
}

// Raises the dispatch error as the module's exception of its kind.
[[noreturn]] void RaiseDispatchError(const DispatchException& error) {
    ModuleErrors* errors = Errors().get();
    if (!errors) throw py::value_error(error.GetDescription());
    py::object type = errors->dispatchError;
    switch (error.GetCode()) {
    case dispatch_errors::kUnknownName:
    case dispatch_errors::kMemberNotFound:
    case dispatch_errors::kReadOnly:
        type = errors->attributeError;
        break;
    case dispatch_errors::kTypeMismatch:
    case dispatch_errors::kBadArgumentCount:
    case dispatch_errors::kArgumentNotOptional:
        type = errors->typeError;
        break;
    default:
        break;
    }
    py::object raised = type(error.GetCode(), TextOf(error.GetDescription()), TextOf(error.GetSource()));
    PyErr_SetObject(type.ptr(), raised.ptr());
    throw py::error_already_set();
}

// The program's objects live on the user-interface thread, which runs the
// script; a thread the script started would reach them while the program
// goes on alone (windows, timers and the run's messages belong to that one
// thread), so it is refused before it gets there.
void RequireScriptThread() {
    ui::Loop* loop = ui::Loop::Current();
    if (loop && !loop->IsUiThread())
        throw std::runtime_error("Pendula 3D's objects can only be used from the thread that runs the script");
}

// How often a script's calls let the toolkit's own events through
// (repaints, timers, a shown window's input), which cannot be counted
// without handling them.
constexpr std::chrono::milliseconds kToolkitTurn{10};

// Lets the message loop deliver what waits and run one idle round, when
// something waits for it: a posted message (a run started without waiting
// posts one per frame, and goes on once it was handled and the loop went
// idle), an idle hook that asked for another round, or the toolkit, every
// kToolkitTurn. A call on a still document costs only its own work.
void LetLoopTurn() {
    static std::chrono::steady_clock::time_point lastTurn;
    static bool idleWanted = false;
    ui::Loop* loop = ui::Loop::Current();
    if (!loop || !loop->IsUiThread() || loop->IsQuitRequested()) return;
    const auto now = std::chrono::steady_clock::now();
    if (!idleWanted && !loop->HasPostedMessages() && now - lastTurn < kToolkitTurn) return;
    lastTurn = now;
    if (loop->HasPending()) loop->PumpOne();
    idleWanted = loop->RunIdle(0);
}

Variant Invoke(const DispatchPtr& object, DispatchId id, InvokeKind kind, const std::vector<Variant>& args) {
    RequireScriptThread();
    LetLoopTurn();
    try {
        return object->Invoke(id, kind, args);
    } catch (const DispatchException& error) {
        RaiseDispatchError(error);
    } catch (...) {
        RaiseDispatchError(DispatchException::FromCurrentException());
    }
}

// The member descriptions of an object's class, made once per class.
const std::vector<MemberDescription>& MembersOf(const DispatchObject& object) {
    static std::unordered_map<const MemberTable*, std::vector<MemberDescription>> members;
    const MemberTable* table = &object.GetMemberTable();
    auto found = members.find(table);
    if (found == members.end()) found = members.emplace(table, object.DescribeMembers()).first;
    return found->second;
}

// The member a name stands for; raises the layer's error for an unknown
// name.
const MemberDescription& FindMember(const DispatchPtr& object, const std::string& name) {
    RequireScriptThread();
    if (std::optional<DispatchId> id = object->GetIdOfName(name)) {
        for (const MemberDescription& member : MembersOf(*object))
            if (member.id == *id) return member;
    }
    // The layer names the member and the class in its error.
    try {
        object->Invoke(name, InvokeKind::PropertyGet);
    } catch (const DispatchException& error) {
        RaiseDispatchError(error);
    }
    throw py::attribute_error(name);
}

// The description of the default member (id 0), for the errors of a call
// of the object itself.
MemberDescription DefaultMember(const DispatchPtr& object) {
    const std::string name = object->GetDefaultMemberName();
    if (std::optional<DispatchId> id = object->GetIdOfName(name)) {
        for (const MemberDescription& member : MembersOf(*object))
            if (member.id == *id) return member;
    }
    MemberDescription none;
    none.name = name;
    return none;
}

bool HasMember(const DispatchPtr& object, const char* name) { return object->GetIdOfName(name).has_value(); }

bool IsCollection(const DispatchPtr& object) { return HasMember(object, "Count") && HasMember(object, "Item"); }

// --- Values

// A Python value that no dispatch value stands for: what the caller gave.
struct UnpassableValue {
    std::string given;
};

// Where a value goes, for the error that names it: the member, the
// argument's 1-based position and the type the member takes there.
struct ValueSlot {
    const DispatchPtr& object;
    const std::string& member;
    size_t position;
    VarType wanted;
};

std::string PythonTypeName(py::handle value) { return Py_TYPE(value.ptr())->tp_name; }

// A number for a list of doubles; Python's OverflowError for an int beyond
// any double.
double NumberOf(py::handle value) {
    const double number = PyFloat_AsDouble(value.ptr());
    if (number == -1.0 && PyErr_Occurred()) throw py::error_already_set();
    return number;
}

Variant ToVariant(py::handle value, bool asArgument) {
    if (value.is_none()) return asArgument ? Variant::Missing() : Variant();
    if (PyBool_Check(value.ptr())) return Variant::FromBool(value.ptr() == Py_True);
    if (PyLong_Check(value.ptr())) {
        // A number beyond 32 bits goes as a double, which the layer refuses
        // where it wants a whole number.
        int overflow = 0;
        const long long number = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
        if (overflow == 0 && number == -1 && PyErr_Occurred()) throw py::error_already_set();
        if (overflow == 0 && number >= std::numeric_limits<int32_t>::min() &&
            number <= std::numeric_limits<int32_t>::max())
            return Variant::FromI4(static_cast<int32_t>(number));
        return Variant::FromR8(NumberOf(value));
    }
    if (PyFloat_Check(value.ptr())) return Variant::FromR8(PyFloat_AS_DOUBLE(value.ptr()));
    if (PyUnicode_Check(value.ptr()) || PyBytes_Check(value.ptr())) return Variant::FromBStr(BytesOf(value));
    if (py::isinstance<ScriptObject>(value)) return Variant::FromDispatch(value.cast<ScriptObject&>().object);
    if (PyList_Check(value.ptr()) || PyTuple_Check(value.ptr())) {
        bool whole = true;
        std::vector<double> numbers;
        for (py::handle item : value) {
            if (PyBool_Check(item.ptr()) || !(PyLong_Check(item.ptr()) || PyFloat_Check(item.ptr())))
                throw UnpassableValue{"a " + PythonTypeName(value) + " with a value of type " + PythonTypeName(item)};
            whole = whole && PyLong_Check(item.ptr());
            numbers.push_back(NumberOf(item));
        }
        if (whole) {
            std::vector<int32_t> ints;
            for (double number : numbers) {
                if (number < std::numeric_limits<int32_t>::min() || number > std::numeric_limits<int32_t>::max())
                    return Variant::FromArrayR8(std::move(numbers));
                ints.push_back(static_cast<int32_t>(number));
            }
            return Variant::FromArrayI4(std::move(ints));
        }
        return Variant::FromArrayR8(std::move(numbers));
    }
    throw UnpassableValue{"a value of type " + PythonTypeName(value)};
}

// The value for a slot of a member; a value that cannot go there raises
// the layer's own type error, which names the member.
Variant ToVariant(py::handle value, bool asArgument, const ValueSlot& slot) {
    try {
        return ToVariant(value, asArgument);
    } catch (const UnpassableValue& unpassable) {
        RaiseDispatchError(DispatchException(
            dispatch_errors::kTypeMismatch,
            FormatStringResource(dispatch_strings::kTypeMismatch,
                                 {slot.member, slot.object->GetClassName(), std::to_string(slot.position),
                                  VarTypeName(slot.wanted), unpassable.given})));
    }
}

// A value that a member of `source` gave.
py::object FromVariant(const Variant& given, const DispatchPtr& source) {
    const Variant value = given.Dereferenced();
    switch (value.GetType()) {
    case VarType::I2:
        return py::int_(value.GetI2());
    case VarType::I4:
        return py::int_(value.GetI4());
    case VarType::R8:
        return py::float_(value.GetR8());
    case VarType::Bool:
        return py::bool_(value.GetBool());
    case VarType::BStr:
        return TextOf(value.GetBStr());
    case VarType::Dispatch:
        if (!value.GetDispatch()) return py::none();
        return py::cast(ScriptObject{value.GetDispatch(), source});
    case VarType::ArrayR8: {
        py::list list;
        for (double number : value.GetArrayR8()) list.append(number);
        return list;
    }
    case VarType::ArrayI4: {
        py::list list;
        for (int32_t number : value.GetArrayI4()) list.append(number);
        return list;
    }
    default:
        return py::none();
    }
}

// The type a member takes at a 0-based position of its arguments.
VarType ParamType(const MemberDescription& member, size_t index) {
    return index < member.params.size() ? member.params[index].type : VarType::Variant;
}

std::vector<Variant> ArgumentsOf(const DispatchPtr& object, const MemberDescription& member, const py::args& args) {
    std::vector<Variant> values;
    for (py::handle arg : args)
        values.push_back(
            ToVariant(arg, true, {object, member.name, values.size() + 1, ParamType(member, values.size())}));
    return values;
}

// The arguments of a key: a tuple gives several.
std::vector<Variant> ArgumentsOfKey(const DispatchPtr& object, const MemberDescription& member, py::handle key) {
    std::vector<Variant> values;
    if (py::isinstance<py::tuple>(key)) {
        for (py::handle item : key)
            values.push_back(
                ToVariant(item, true, {object, member.name, values.size() + 1, ParamType(member, values.size())}));
    } else {
        values.push_back(ToVariant(key, true, {object, member.name, 1, ParamType(member, 0)}));
    }
    return values;
}

// --- Members

py::object CallMethod(const ScriptMember& self, const py::args& args) {
    const std::vector<ParamInfo>& params = self.member.params;
    // Outs are never passed: each gets a place of its own to come back in.
    std::vector<Variant> outs(params.size());
    std::vector<Variant> values;
    size_t next = 0;
    for (size_t i = 0; i < params.size(); ++i) {
        if (params[i].out) values.push_back(Variant::RefVariant(&outs[i]));
        else if (next < args.size())
            values.push_back(ToVariant(args[next++], true, {self.object, self.member.name, i + 1, params[i].type}));
        else values.push_back(Variant::Missing());
    }
    for (; next < args.size(); ++next)
        values.push_back(
            ToVariant(args[next], true, {self.object, self.member.name, values.size() + 1, VarType::Variant}));

    const Variant result = Invoke(self.object, self.member.id, InvokeKind::Method, values);
    std::vector<py::object> results;
    if (self.member.type != VarType::Empty) results.push_back(FromVariant(result, self.object));
    bool hasOuts = false;
    for (size_t i = 0; i < params.size(); ++i) {
        if (!params[i].out) continue;
        hasOuts = true;
        results.push_back(FromVariant(outs[i], self.object));
    }
    if (!hasOuts) return results.empty() ? py::none() : results.front();
    if (results.size() == 1) return results.front();
    py::tuple tuple(results.size());
    for (size_t i = 0; i < results.size(); ++i) tuple[i] = results[i];
    return tuple;
}

py::object CallMember(const ScriptMember& self, const py::args& args) {
    if (self.member.kind == MemberKind::Method) return CallMethod(self, args);
    return FromVariant(
        Invoke(self.object, self.member.id, InvokeKind::PropertyGet, ArgumentsOf(self.object, self.member, args)),
        self.object);
}

py::object GetMemberItem(const ScriptMember& self, py::handle key) {
    if (self.member.kind == MemberKind::Method)
        throw py::type_error("the method " + self.member.name + " is called, not indexed");
    return FromVariant(
        Invoke(self.object, self.member.id, InvokeKind::PropertyGet, ArgumentsOfKey(self.object, self.member, key)),
        self.object);
}

void SetMemberItem(const ScriptMember& self, py::handle key, py::handle value) {
    if (self.member.kind == MemberKind::Method)
        throw py::type_error("the method " + self.member.name + " takes no value");
    std::vector<Variant> values = ArgumentsOfKey(self.object, self.member, key);
    values.push_back(ToVariant(value, false, {self.object, self.member.name, values.size() + 1, self.member.type}));
    Invoke(self.object, self.member.id, InvokeKind::PropertyPut, values);
}

// --- Objects

py::object GetAttribute(const ScriptObject& self, const py::str& attribute) {
    const std::string name = BytesOf(attribute);
    // Python's own protocols ask for names the objects never have.
    if (name.size() > 1 && name[0] == '_' && name[1] == '_') throw py::attribute_error(name);
    const MemberDescription& member = FindMember(self.object, name);
    if (member.kind == MemberKind::Property)
        return FromVariant(Invoke(self.object, member.id, InvokeKind::PropertyGet, {}), self.object);
    return py::cast(ScriptMember{self.object, member});
}

void SetAttribute(const ScriptObject& self, const py::str& attribute, py::handle value) {
    const MemberDescription& member = FindMember(self.object, BytesOf(attribute));
    Invoke(self.object, member.id, InvokeKind::PropertyPut,
           {ToVariant(value, false, {self.object, member.name, 1, member.type})});
}

int32_t CountOf(const ScriptObject& self) {
    if (!IsCollection(self.object)) throw py::type_error(self.object->GetClassName() + " is no collection");
    const Variant count = Invoke(self.object, *self.object->GetIdOfName("Count"), InvokeKind::PropertyGet, {});
    return count.ToI4().value_or(0);
}

// An object is true, as any Python object is; a collection is true when it
// holds something, as a list is. Without this Python would take the length
// of every object to test it, and fail on those that are no collection.
bool IsTrue(const ScriptObject& self) { return !IsCollection(self.object) || CountOf(self) > 0; }

py::object ItemAt(const ScriptObject& self, int32_t position) {
    const DispatchId id = *self.object->GetIdOfName("Item");
    return FromVariant(Invoke(self.object, id, InvokeKind::PropertyGet, {Variant::FromI4(position)}), self.object);
}

py::object GetIndexed(const ScriptObject& self, py::handle key) {
    const int32_t count = CountOf(self);
    if (py::isinstance<py::bool_>(key) || !py::isinstance<py::int_>(key))
        throw py::type_error(self.object->GetClassName() + " indices must be integers (Item takes names)");
    // Past either end, however far, as a list answers.
    int overflow = 0;
    long long index = PyLong_AsLongLongAndOverflow(key.ptr(), &overflow);
    if (overflow == 0 && index == -1 && PyErr_Occurred()) throw py::error_already_set();
    if (overflow == 0 && index < 0) index += count;
    if (overflow != 0 || index < 0 || index >= count)
        throw py::index_error(self.object->GetClassName() + " index out of range");
    return ItemAt(self, static_cast<int32_t>(index + 1));
}

py::object Iterate(const ScriptObject& self) {
    const int32_t count = CountOf(self);
    py::list items;
    for (int32_t position = 1; position <= count; ++position) items.append(ItemAt(self, position));
    return items.attr("__iter__")();
}

py::list MemberNames(const ScriptObject& self) {
    py::list names;
    for (const MemberDescription& member : MembersOf(*self.object)) names.append(member.name);
    return names;
}

// The errors, as Python classes of the module.
constexpr const char* kErrorClasses = R"(
class DispatchError(Exception):
    """A call into Pendula 3D failed: code, description and source."""
    def __init__(self, code, description, source=""):
        super().__init__(code, description, source)
        self.code = code
        self.description = description
        self.source = source
    def __str__(self):
        return f"{self.code}: {self.description}"

class DispatchAttributeError(DispatchError, AttributeError):
    """No member of that name, or a property that cannot be set."""

class DispatchTypeError(DispatchError, TypeError):
    """Arguments the member does not take."""
)";

}  // namespace

py::object Wrap(const DispatchPtr& object) {
    if (!object) return py::none();
    return py::cast(ScriptObject{object, DispatchPtr()});
}

py::module_ MakeModule() {
    static PyModuleDef definition{};
    definition = PyModuleDef{PyModuleDef_HEAD_INIT, "pendula3d", "Pendula 3D's objects for scripts", -1,
                             nullptr, nullptr, nullptr, nullptr, nullptr};
    py::module_ module = py::reinterpret_steal<py::module_>(PyModule_Create(&definition));
    if (!module) throw py::error_already_set();

    py::dict scope = module.attr("__dict__");
    py::exec(kErrorClasses, scope);
    auto errors = std::make_unique<ModuleErrors>();
    errors->dispatchError = scope["DispatchError"];
    errors->attributeError = scope["DispatchAttributeError"];
    errors->typeError = scope["DispatchTypeError"];
    Errors() = std::move(errors);

    py::class_<ScriptObject>(module, "Object")
        .def("__getattr__", &GetAttribute)
        .def("__setattr__", &SetAttribute)
        .def("__call__",
             [](const ScriptObject& self, const py::args& args) {
                 const std::vector<Variant> values = ArgumentsOf(self.object, DefaultMember(self.object), args);
                 return FromVariant(Invoke(self.object, 0, InvokeKind::MethodOrGet, values), self.object);
             })
        .def("__len__", &CountOf)
        .def("__bool__", &IsTrue)
        .def("__iter__", &Iterate)
        .def("__getitem__", &GetIndexed)
        .def("__eq__",
             [](const ScriptObject& self, py::handle other) -> py::object {
                 if (!py::isinstance<ScriptObject>(other)) return py::reinterpret_borrow<py::object>(Py_NotImplemented);
                 return py::bool_(self.object == other.cast<const ScriptObject&>().object);
             })
        .def("__ne__",
             [](const ScriptObject& self, py::handle other) -> py::object {
                 if (!py::isinstance<ScriptObject>(other)) return py::reinterpret_borrow<py::object>(Py_NotImplemented);
                 return py::bool_(!(self.object == other.cast<const ScriptObject&>().object));
             })
        .def("__hash__", [](const ScriptObject& self) { return std::hash<const void*>()(self.object.Get()); })
        .def("__dir__", &MemberNames)
        .def("__repr__", [](const ScriptObject& self) {
            return "<pendula3d.Object " + self.object->GetClassName() + ">";
        });

    py::class_<ScriptMember>(module, "Member")
        .def("__call__", &CallMember)
        .def("__getitem__", &GetMemberItem)
        .def("__setitem__", &SetMemberItem)
        .def("__repr__", [](const ScriptMember& self) {
            return "<pendula3d.Member " + self.object->GetClassName() + "." + self.member.name + ">";
        });

    py::module_::import("sys").attr("modules")["pendula3d"] = module;
    return module;
}

void EndModule() { Errors().reset(); }

}  // namespace script_binding
