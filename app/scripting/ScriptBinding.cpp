#include "app/scripting/ScriptBinding.h"

#include <pybind11/eval.h>
#include <pybind11/pybind11.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/Interruption.h"
#include "core/StringTable.h"
#include "platform/Loop.h"
#include "platform/dispatch/DispatchException.h"
#include "platform/dispatch/MemberTable.h"
#include "platform/dispatch/Variant.h"

namespace py = pybind11;

namespace script_binding {
namespace {

// The thread that runs the script: the interpreter's main thread, the
// program's user-interface thread.
std::atomic<std::thread::id>& ScriptThread() {
    static std::atomic<std::thread::id> thread;
    return thread;
}

bool OnScriptThread() { return std::this_thread::get_id() == ScriptThread().load(std::memory_order_relaxed); }

// --- A call into the program
//
// A call that blocks (a run computed while the script waits, a save, an open,
// a merge) asks the interruption poll often. The first time it does, the
// call lets the interpreter go, so that the script's other threads (a
// watchdog, a progress printer) run meanwhile; about every kSignalCheck it
// takes it back for a moment to run the signal handlers that wait (Ctrl+C's
// KeyboardInterrupt, an alarm, a SIGTERM handler). When one raises, the call
// is asked to stop, and its exception is what the call raises. An ordinary
// call never lets the interpreter go.
constexpr std::chrono::milliseconds kSignalCheck{50};

struct CallState {
    bool inCall = false;
    PyThreadState* released = nullptr;
    std::chrono::steady_clock::time_point lastCheck;
    // What a signal handler raised: it ends the call.
    PyObject* errorType = nullptr;
    PyObject* errorValue = nullptr;
    PyObject* errorTrace = nullptr;
};

CallState& Call() {
    static CallState state;
    return state;
}

bool PollDuringCall() {
    if (!OnScriptThread()) return false;
    CallState& call = Call();
    if (!call.inCall) return false;
    if (call.errorType) return true;
    const auto now = std::chrono::steady_clock::now();
    if (call.released) {
        if (now - call.lastCheck < kSignalCheck) return false;
        PyEval_RestoreThread(std::exchange(call.released, nullptr));
    }
    call.lastCheck = now;
    // Python code that runs here (a handler, a finalizer it lets go) finds
    // the call going on: the program refuses it until the call ends.
    if (PyErr_CheckSignals() < 0) PyErr_Fetch(&call.errorType, &call.errorValue, &call.errorTrace);
    call.released = PyEval_SaveThread();
    return call.errorType != nullptr;
}

// One call into the program; the interpreter is held again once it ends.
class CallScope {
public:
    CallScope() { Call().inCall = true; }
    ~CallScope() {
        CallState& call = Call();
        if (call.released) PyEval_RestoreThread(std::exchange(call.released, nullptr));
        call.inCall = false;
    }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

    // Raises what a signal handler raised during the call, if one did.
    static void RaiseInterruption() {
        CallState& call = Call();
        if (!call.errorType) return;
        PyErr_Restore(std::exchange(call.errorType, nullptr), std::exchange(call.errorValue, nullptr),
                      std::exchange(call.errorTrace, nullptr));
        throw py::error_already_set();
    }
};

// The program's objects are let go on the script's thread and outside a
// call: a thread of the script's own may drop the last reference to one
// while a call runs (or at any time), and a signal handler may during a
// call. Those wait here for the script's next call.
struct LaterReleases {
    std::mutex mutex;
    std::vector<DispatchPtr> objects;
    std::atomic<bool> waiting{false};
};

LaterReleases& Later() {
    static LaterReleases later;
    return later;
}

void LetGo(DispatchPtr& object) {
    if (!object || (OnScriptThread() && !Call().inCall)) return;
    LaterReleases& later = Later();
    std::lock_guard<std::mutex> lock(later.mutex);
    later.objects.push_back(std::move(object));
    later.waiting.store(true, std::memory_order_release);
}

void ReleaseWaiting() {
    LaterReleases& later = Later();
    if (!later.waiting.load(std::memory_order_acquire)) return;
    std::vector<DispatchPtr> objects;
    {
        std::lock_guard<std::mutex> lock(later.mutex);
        objects.swap(later.objects);
        later.waiting.store(false, std::memory_order_relaxed);
    }
    objects.clear();
}

// A script's handle on a dispatch object. `source` is the object whose
// member gave this one, held for as long as the script holds this one: a
// value cell answers through the wrapper it came from, which Python would
// otherwise let go at once in `doc.Meters[0].Column(1).Formula = "time"`.
struct ScriptObject {
    ScriptObject(DispatchPtr objectGiven, DispatchPtr sourceGiven)
        : object(std::move(objectGiven)), source(std::move(sourceGiven)) {}
    ScriptObject(const ScriptObject&) = default;
    ScriptObject(ScriptObject&&) noexcept = default;
    ScriptObject& operator=(const ScriptObject&) = default;
    ScriptObject& operator=(ScriptObject&&) noexcept = default;
    ~ScriptObject() {
        LetGo(object);
        LetGo(source);
    }

    DispatchPtr object;
    DispatchPtr source;
};

// A method, or a property that takes arguments, of one object: called, or
// (a property) indexed.
struct ScriptMember {
    ScriptMember(DispatchPtr objectGiven, MemberDescription memberGiven)
        : object(std::move(objectGiven)), member(std::move(memberGiven)) {}
    ScriptMember(const ScriptMember&) = default;
    ScriptMember(ScriptMember&&) noexcept = default;
    ScriptMember& operator=(const ScriptMember&) = default;
    ScriptMember& operator=(ScriptMember&&) noexcept = default;
    ~ScriptMember() { LetGo(object); }

    DispatchPtr object;
    MemberDescription member;
};

// The module's classes, kept by the class of its objects (see MakeModule):
// the errors its calls raise and the class of the members it gives.
constexpr const char* kModuleKin = "_pendula3d_kin";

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

// The module's class of one kind (KinIndex), kept by the class of its
// objects so that it stays while any of them does: a finalizer that runs
// when the interpreter ends, after the module went, still gets members and
// errors. None once the class is gone.
enum KinIndex { kDispatchError, kAttributeError, kTypeError, kMemberClass };

py::object Kin(KinIndex index) {
    py::handle objectClass = py::detail::get_type_handle(typeid(ScriptObject), false);
    if (!objectClass) return py::none();
    py::object kin = py::reinterpret_steal<py::object>(PyObject_GetAttrString(objectClass.ptr(), kModuleKin));
    if (!kin || !PyTuple_Check(kin.ptr()) || PyTuple_GET_SIZE(kin.ptr()) <= index) {
        PyErr_Clear();
        return py::none();
    }
    return py::reinterpret_borrow<py::object>(PyTuple_GET_ITEM(kin.ptr(), index));
}

// Raises the dispatch error as the module's exception of its kind.
[[noreturn]] void RaiseDispatchError(const DispatchException& error) {
    KinIndex kind = kDispatchError;
    switch (error.GetCode()) {
    case dispatch_errors::kUnknownName:
    case dispatch_errors::kMemberNotFound:
    case dispatch_errors::kReadOnly:
        kind = kAttributeError;
        break;
    case dispatch_errors::kTypeMismatch:
    case dispatch_errors::kBadArgumentCount:
    case dispatch_errors::kArgumentNotOptional:
        kind = kTypeError;
        break;
    default:
        break;
    }
    py::object type = Kin(kind);
    if (type.is_none()) throw py::value_error(error.GetDescription());
    py::object raised = type(error.GetCode(), TextOf(error.GetDescription()), TextOf(error.GetSource()));
    PyErr_SetObject(type.ptr(), raised.ptr());
    throw py::error_already_set();
}

// The program's objects live on the user-interface thread, which runs the
// script; a thread the script started would reach them while the program
// goes on alone (windows, timers and the run's messages belong to that one
// thread), so it is refused before it gets there. So is Python code that
// runs while a call of the script waits (a signal handler, a finalizer):
// the program is in the middle of that call.
void RequireScriptThread() {
    ui::Loop* loop = ui::Loop::Current();
    if ((loop && !loop->IsUiThread()) || !OnScriptThread())
        throw std::runtime_error("Pendula 3D's objects can only be used from the thread that runs the script");
    if (Call().inCall)
        throw std::runtime_error(
            "Pendula 3D's objects cannot be used while a call of the script is under way (from a signal handler or "
            "a finalizer that runs meanwhile)");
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

std::string PythonTypeName(py::handle value) { return Py_TYPE(value.ptr())->tp_name; }

// A member of `object` named `name` (for errors), called with `args`; `given`
// holds the script's own values at the same positions (none where the
// binding put one of its own), which a type error names as Python sees them.
Variant Invoke(const DispatchPtr& object, DispatchId id, const std::string& name, InvokeKind kind,
               const std::vector<Variant>& args, const std::vector<py::handle>& given = {}) {
    RequireScriptThread();
    ReleaseWaiting();
    LetLoopTurn();
    Variant result;
    std::optional<DispatchException> failure;
    {
        CallScope call;
        try {
            result = object->Invoke(id, kind, args);
        } catch (const DispatchException& error) {
            failure = error;
        } catch (...) {
            failure = DispatchException::FromCurrentException();
        }
    }
    // An interruption is what the call raises, whatever the call made of it.
    CallScope::RaiseInterruption();
    if (!failure) return result;
    const size_t position = failure->GetMismatchPosition();
    if (failure->GetCode() == dispatch_errors::kTypeMismatch && position > 0 && position <= given.size() &&
        given[position - 1])
        RaiseDispatchError(DispatchException(
            dispatch_errors::kTypeMismatch,
            FormatStringResource(dispatch_strings::kTypeMismatch,
                                 {name, object->GetClassName(), std::to_string(position), failure->GetMismatchWanted(),
                                  "a value of type " + PythonTypeName(given[position - 1])})));
    RaiseDispatchError(*failure);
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
    // Where a number is wanted, True and False count as Python counts them:
    // a dispatch boolean would convert to -1.
    if (PyBool_Check(value.ptr()) &&
        (slot.wanted == VarType::I2 || slot.wanted == VarType::I4 || slot.wanted == VarType::R8))
        return Variant::FromI4(value.ptr() == Py_True ? 1 : 0);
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

// The arguments of a call, with the script's values beside them.
struct Arguments {
    std::vector<Variant> values;
    std::vector<py::handle> given;

    void Add(const DispatchPtr& object, const MemberDescription& member, py::handle value, bool asArgument,
             VarType wanted) {
        values.push_back(ToVariant(value, asArgument, {object, member.name, values.size() + 1, wanted}));
        given.push_back(value);
    }
    void AddOwn(Variant value) {
        values.push_back(std::move(value));
        given.emplace_back();
    }
};

// Members take their arguments by position: their parameters have no names.
void RefuseKeywords(const DispatchPtr& object, const std::string& member, const py::kwargs& keywords) {
    if (keywords.empty()) return;
    std::string names;
    for (auto item : keywords) names += (names.empty() ? "" : ", ") + BytesOf(item.first);
    throw py::type_error(object->GetClassName() + (member.empty() ? "" : "." + member) +
                         " takes its arguments by position only; it was given " + names + " by name");
}

Arguments ArgumentsOf(const DispatchPtr& object, const MemberDescription& member, const py::args& args) {
    Arguments arguments;
    for (py::handle arg : args) arguments.Add(object, member, arg, true, ParamType(member, arguments.values.size()));
    return arguments;
}

// The arguments of a key: a tuple gives several.
Arguments ArgumentsOfKey(const DispatchPtr& object, const MemberDescription& member, py::handle key) {
    Arguments arguments;
    if (py::isinstance<py::tuple>(key)) {
        for (py::handle item : key)
            arguments.Add(object, member, item, true, ParamType(member, arguments.values.size()));
    } else {
        arguments.Add(object, member, key, true, ParamType(member, 0));
    }
    return arguments;
}

// --- Members

py::object CallMethod(const ScriptMember& self, const py::args& args) {
    const std::vector<ParamInfo>& params = self.member.params;
    // Outs are never passed: each gets a place of its own to come back in.
    std::vector<Variant> outs(params.size());
    Arguments arguments;
    size_t next = 0;
    for (size_t i = 0; i < params.size(); ++i) {
        if (params[i].out) arguments.AddOwn(Variant::RefVariant(&outs[i]));
        else if (next < args.size())
            arguments.Add(self.object, self.member, args[next++], true, params[i].type);
        else arguments.AddOwn(Variant::Missing());
    }
    for (; next < args.size(); ++next) arguments.Add(self.object, self.member, args[next], true, VarType::Variant);

    const Variant result = Invoke(self.object, self.member.id, self.member.name, InvokeKind::Method,
                                  arguments.values, arguments.given);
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

py::object CallMember(const ScriptMember& self, const py::args& args, const py::kwargs& keywords) {
    // Before the arguments, which take references on the program's objects.
    RequireScriptThread();
    RefuseKeywords(self.object, self.member.name, keywords);
    if (self.member.kind == MemberKind::Method) return CallMethod(self, args);
    const Arguments arguments = ArgumentsOf(self.object, self.member, args);
    return FromVariant(Invoke(self.object, self.member.id, self.member.name, InvokeKind::PropertyGet,
                              arguments.values, arguments.given),
                       self.object);
}

py::object GetMemberItem(const ScriptMember& self, py::handle key) {
    RequireScriptThread();
    if (self.member.kind == MemberKind::Method)
        throw py::type_error("the method " + self.member.name + " is called, not indexed");
    const Arguments arguments = ArgumentsOfKey(self.object, self.member, key);
    return FromVariant(Invoke(self.object, self.member.id, self.member.name, InvokeKind::PropertyGet,
                              arguments.values, arguments.given),
                       self.object);
}

void SetMemberItem(const ScriptMember& self, py::handle key, py::handle value) {
    RequireScriptThread();
    if (self.member.kind == MemberKind::Method)
        throw py::type_error("the method " + self.member.name + " takes no value");
    Arguments arguments = ArgumentsOfKey(self.object, self.member, key);
    arguments.Add(self.object, self.member, value, false, self.member.type);
    Invoke(self.object, self.member.id, self.member.name, InvokeKind::PropertyPut, arguments.values,
           arguments.given);
}

// --- Objects

py::object GetAttribute(const ScriptObject& self, const py::str& attribute) {
    const std::string name = BytesOf(attribute);
    // Python's own protocols ask for names the objects never have.
    if (name.size() > 1 && name[0] == '_' && name[1] == '_') throw py::attribute_error(name);
    const MemberDescription& member = FindMember(self.object, name);
    if (member.kind == MemberKind::Property)
        return FromVariant(Invoke(self.object, member.id, member.name, InvokeKind::PropertyGet, {}), self.object);
    return py::cast(ScriptMember{self.object, member});
}

void SetAttribute(const ScriptObject& self, const py::str& attribute, py::handle value) {
    const MemberDescription& member = FindMember(self.object, BytesOf(attribute));
    Arguments arguments;
    arguments.Add(self.object, member, value, false, member.type);
    Invoke(self.object, member.id, member.name, InvokeKind::PropertyPut, arguments.values, arguments.given);
}

int32_t CountOf(const ScriptObject& self) {
    if (!IsCollection(self.object)) throw py::type_error(self.object->GetClassName() + " is no collection");
    const Variant count =
        Invoke(self.object, *self.object->GetIdOfName("Count"), "Count", InvokeKind::PropertyGet, {});
    return count.ToI4().value_or(0);
}

// An object is true, as any Python object is; a collection is true when it
// holds something, as a list is. Without this Python would take the length
// of every object to test it, and fail on those that are no collection.
bool IsTrue(const ScriptObject& self) { return !IsCollection(self.object) || CountOf(self) > 0; }

py::object ItemAt(const ScriptObject& self, int32_t position) {
    const DispatchId id = *self.object->GetIdOfName("Item");
    return FromVariant(Invoke(self.object, id, "Item", InvokeKind::PropertyGet, {Variant::FromI4(position)}),
                       self.object);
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

// Objects come from the program's members only: one made by the class
// itself would stand for nothing (`Object.__new__(Object)` would give an
// object no call may touch). Every way to the class's making is refused:
// the class and its subclasses, and object.__new__ and the base class's
// __new__, which Python refuses for a class whose own making differs.
PyObject* RefuseNew(PyTypeObject* type, PyObject*, PyObject*) {
    PyErr_Format(PyExc_TypeError,
                 "%s objects cannot be made by a script: they come from Application and the members of what it "
                 "gives",
                 type->tp_name);
    return nullptr;
}

PyObject* RefuseNewCall(PyObject*, PyObject* args, PyObject*) {
    PyObject* first = PyTuple_Size(args) > 0 ? PyTuple_GetItem(args, 0) : nullptr;
    if (!first || !PyType_Check(first)) {
        PyErr_SetString(PyExc_TypeError, "__new__ takes the class to make");
        return nullptr;
    }
    return RefuseNew(reinterpret_cast<PyTypeObject*>(first), nullptr, nullptr);
}

void RefuseMaking(py::handle classObject) {
    auto* type = reinterpret_cast<PyTypeObject*>(classObject.ptr());
    // `Class.__new__`, and a subclass's, which finds it.
    static PyMethodDef refuse{"__new__", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&RefuseNewCall)),
                              METH_VARARGS | METH_KEYWORDS, nullptr};
    py::object function = py::reinterpret_steal<py::object>(PyCFunction_NewEx(&refuse, nullptr, nullptr));
    if (!function) throw py::error_already_set();
    py::object method = py::reinterpret_steal<py::object>(PyStaticMethod_New(function.ptr()));
    if (!method || PyDict_SetItemString(type->tp_dict, "__new__", method.ptr()) < 0) throw py::error_already_set();
    // Calling the class, and the base classes' __new__ (which compare it).
    type->tp_new = &RefuseNew;
    PyType_Modified(type);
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
    ScriptThread().store(std::this_thread::get_id(), std::memory_order_relaxed);
    static PyModuleDef definition{};
    definition = PyModuleDef{PyModuleDef_HEAD_INIT, "pendula3d", "Pendula 3D's objects for scripts", -1,
                             nullptr, nullptr, nullptr, nullptr, nullptr};
    py::module_ module = py::reinterpret_steal<py::module_>(PyModule_Create(&definition));
    if (!module) throw py::error_already_set();

    // The errors are made in a scope of their own: the module's, which ends
    // up holding Application, would stay as long as they do.
    py::dict errors;
    errors["__name__"] = "pendula3d";
    errors["__builtins__"] = py::module_::import("builtins");
    py::exec(kErrorClasses, errors);
    for (const char* name : {"DispatchError", "DispatchAttributeError", "DispatchTypeError"})
        module.attr(name) = errors[name];

    py::class_<ScriptObject> objectClass(module, "Object");
    objectClass.def("__getattr__", &GetAttribute)
        .def("__setattr__", &SetAttribute)
        .def("__call__",
             [](const ScriptObject& self, const py::args& args, const py::kwargs& keywords) {
                 RequireScriptThread();
                 const MemberDescription member = DefaultMember(self.object);
                 RefuseKeywords(self.object, member.name, keywords);
                 const Arguments arguments = ArgumentsOf(self.object, member, args);
                 return FromVariant(Invoke(self.object, 0, member.name, InvokeKind::MethodOrGet, arguments.values,
                                           arguments.given),
                                    self.object);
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

    py::class_<ScriptMember> memberClass(module, "Member");
    memberClass.def("__call__", &CallMember)
        .def("__getitem__", &GetMemberItem)
        .def("__setitem__", &SetMemberItem)
        .def("__repr__", [](const ScriptMember& self) {
            return "<pendula3d.Member " + self.object->GetClassName() + "." + self.member.name + ">";
        });

    RefuseMaking(objectClass);
    RefuseMaking(memberClass);
    // The class of the objects keeps the others for as long as any object
    // lives (Kin): finalizers that run as the interpreter ends, after the
    // module went, still get members and the module's errors.
    py::setattr(objectClass, kModuleKin,
                py::make_tuple(errors["DispatchError"], errors["DispatchAttributeError"], errors["DispatchTypeError"],
                               memberClass));

    interruption::SetPoll(&PollDuringCall);
    py::module_::import("sys").attr("modules")["pendula3d"] = module;
    return module;
}

void EndModule() {
    interruption::SetPoll(nullptr);
    ReleaseWaiting();
}

}  // namespace script_binding
