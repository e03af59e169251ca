#include "support/automation_fixture.h"

#include <utility>

#include "app/automation/AutomationClasses.h"
#include "core/EngineApi.h"
#include "render/RenderClasses.h"
#include "scripted_engine.h"

namespace automation_test {

void AutomationEnvironment::SetUp() {
    RegisterRenderClasses();
    RegisterAutomationClasses();
    scripted::SetScript(scripted::Script{});
    EngineApi::SetCurrent(&scripted::ScriptedEngineApi());
}

void AutomationEnvironment::TearDown() { EngineApi::SetCurrent(nullptr); }

// --- KindWrapper

KindWrapper::KindWrapper(TWorldObject* object, std::string kind) : DCVObject(object), kind_(std::move(kind)) {}

// The count runs on through the whole process, so a test compares it with the value it had before.
KindWrapper::~KindWrapper() { ++Ends(); }

int& KindWrapper::Ends() {
    static int ends = 0;
    return ends;
}

const MemberTable& KindWrapper::ClassMembers() {
    static const MemberTable table("KindWrapper", &DCVObject::ClassMembers(),
                                   {DispatchMember::Property("Kind", &KindWrapper::GetKind)});
    return table;
}

void KindWrapper::OnColumnsDeleted(long first, long count) {
    columnNotices.push_back("clDL " + std::to_string(first) + " " + std::to_string(count));
}

void KindWrapper::OnColumnsAdded(long first, long count) {
    columnNotices.push_back("clAD " + std::to_string(first) + " " + std::to_string(count));
}

// --- Makers

namespace {

// A maker is given only the object, so the kind's index is fixed as a template argument, one
// function per kind.
template <size_t kKind>
DispatchPtr MakeKindWrapper(TWorldObject* object) {
    return MakeDispatch<KindWrapper>(object, DCVObject::WrapperKinds()[kKind].ToString());
}

// Entry i serves WrapperKinds()[i]; the constructor below indexes this array for every kind, so it
// needs at least as many entries.
constexpr WrapperMaker kMakers[] = {&MakeKindWrapper<0>, &MakeKindWrapper<1>, &MakeKindWrapper<2>,
                                    &MakeKindWrapper<3>, &MakeKindWrapper<4>, &MakeKindWrapper<5>,
                                    &MakeKindWrapper<6>};

}  // namespace

ScopedKindMakers::ScopedKindMakers() {
    for (size_t i = 0; i < DCVObject::WrapperKinds().size(); ++i)
        previous_.push_back(DCVObject::SetWrapperMaker(DCVObject::WrapperKinds()[i], kMakers[i]));
}

ScopedKindMakers::~ScopedKindMakers() {
    for (size_t i = 0; i < previous_.size(); ++i)
        DCVObject::SetWrapperMaker(DCVObject::WrapperKinds()[i], previous_[i]);
}

// --- Helpers

int32_t DispatchErrorOf(const std::function<void()>& call, std::string* description) {
    // Other exception types pass through to the caller, and without an error the description is
    // left as it was.
    try {
        call();
    } catch (const DispatchException& e) {
        if (description) *description = e.GetDescription();
        return e.GetCode();
    }
    return 0;
}

// Replaces the whole script, and the destructor installs an empty one, so nested instances do not
// add up.
ScopedParseError::ScopedParseError(const std::string& text) {
    scripted::Script script;
    script.parseErrors[std::vector<char>(text.begin(), text.end())] = 1;
    scripted::SetScript(script);
}

ScopedParseError::~ScopedParseError() { scripted::SetScript(scripted::Script{}); }

KindWrapper* AutomationTest::AsKindWrapper(const DispatchPtr& wrapper) {
    return dynamic_cast<KindWrapper*>(wrapper.Get());
}

}  // namespace automation_test
