#pragma once
// What the automation tests share: the render library's classes (and those
// below) registered and the scripted engine current in every test binary
// that includes this header; a wrapper class that stands in for the
// wrapper of each kind WrapObject knows; and a fixture with a document whose
// makers are those stand-ins.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/automation/DCVObject.h"
#include "core/UserMessages.h"
#include "document/C3DDoc.h"

class TWorldObject;

namespace automation_test {

class AutomationEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;
};

inline ::testing::Environment* const kAutomationEnvironment =
    ::testing::AddGlobalTestEnvironment(new AutomationEnvironment);

// The wrapper a test maker makes: it tells which kind's maker made it,
// counts how many of its kind ended, and records the meter column notices
// it was given.
class KindWrapper : public DCVObject {
public:
    KindWrapper(TWorldObject* object, std::string kind);
    ~KindWrapper() override;

    static const MemberTable& ClassMembers();
    const MemberTable& GetMemberTable() const override { return ClassMembers(); }

    std::string GetKind() const { return kind_; }
    void OnColumnsDeleted(long first, long count) override;
    void OnColumnsAdded(long first, long count) override;

    // Wrappers of this class ended so far.
    static int& Ends();
    // "clDL 1 2", "clAD 0 1", ...
    std::vector<std::string> columnNotices;

private:
    std::string kind_;
};

// Gives every kind WrapObject knows a maker of KindWrappers; the makers
// before it come back at the end.
class ScopedKindMakers {
public:
    ScopedKindMakers();
    ~ScopedKindMakers();
    ScopedKindMakers(const ScopedKindMakers&) = delete;
    ScopedKindMakers& operator=(const ScopedKindMakers&) = delete;

private:
    std::vector<WrapperMaker> previous_;
};

// A document with the test makers and a recording message sink.
class AutomationTest : public ::testing::Test {
protected:
    // Adds the object to the document's world and returns it.
    template <class T>
    T* Add(T* object, const std::string& name = {}) {
        doc.GetWorld().AddChild(object);
        if (!name.empty()) object->SetName(name);
        return object;
    }
    // The wrapper WrapObject gives, as a KindWrapper (null for none).
    static KindWrapper* AsKindWrapper(const DispatchPtr& wrapper);

    RecordingMessageSink sink;
    ScopedUserMessageSink sinkScope{sink};
    ScopedKindMakers makers;
    C3DDoc doc;
};

}  // namespace automation_test
