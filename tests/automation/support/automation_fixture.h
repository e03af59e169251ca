#pragma once
// What the automation tests share: the render library's classes (and those
// below) and the automation library's wrappers registered and the scripted
// engine current in every test binary that includes this header; a wrapper
// class that stands in for the wrapper of each kind WrapObject knows; a
// fixture with a document whose makers are those stand-ins, and one whose
// objects get their real wrappers.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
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

// The code of the dispatch error the call raises (its text into
// `description` when given); 0 when it raises none.
int32_t DispatchErrorOf(const std::function<void()>& call, std::string* description = nullptr);

// The engine's formula parser rejects the text while this lives.
class ScopedParseError {
public:
    explicit ScopedParseError(const std::string& text);
    ~ScopedParseError();
    ScopedParseError(const ScopedParseError&) = delete;
    ScopedParseError& operator=(const ScopedParseError&) = delete;
};

// A document whose objects get their real wrappers, and a recording message
// sink.
class WorldObjectTest : public ::testing::Test {
protected:
    // Adds the object to the document's world and returns it.
    template <class T>
    T* Add(T* object, const std::string& name = {}) {
        doc.GetWorld().AddChild(object);
        if (!name.empty()) object->SetName(name);
        return object;
    }
    // The object's wrapper as class W (null when it is not one).
    template <class W>
    static DispatchRef<W> WrapAs(TWorldObject* object) {
        DispatchPtr wrapper = DCVObject::WrapObject(object);
        return DispatchRef<W>(dynamic_cast<W*>(wrapper.Get()));
    }

    RecordingMessageSink sink;
    ScopedUserMessageSink sinkScope{sink};
    C3DDoc doc;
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
