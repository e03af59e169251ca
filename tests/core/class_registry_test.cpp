/*
 * Checks a registry that maps four-character tags to entries, each with an optional parent and
 * factory, and answers kind tests by following the parents. The fixture's tests share the global
 * registry, filled by RegisterCoreClasses before each one, while the plain tests use local
 * registries. A tag must be registered before a factory can be attached, and the factory attached
 * before an object can be created. Failures arrive as CVException, whose code separates an empty
 * registry or a factory yielding null (-108) from a tag that can't be built (-25016).
 */
#include <gtest/gtest.h>

#include "core/CVException.h"
#include "core/ClassRegistry.h"
#include "core/CoreClasses.h"

namespace class_registry_test_cpp {
namespace {

namespace {

// Takes a plain function pointer, so the lambdas passed in can't capture anything. Exceptions of
// other types pass through and fail the test.
int32_t CodeOf(void (*f)()) {
    try {
        f();
    } catch (const CVException& e) {
        return e.GetCode();
    }
    return 1;  // no exception
}

// A class that registers in the global registry under "Sphr".
class SphereStandIn : public TaggedObject {
public:
    // The object's tag and kind tests are answered from this entry, so it must be the one whose
    // parent chain fits the class.
    const ClassTagEntry& GetClassEntry() const override { return ClassEntryFor("Sphr"); }
};

class ClassRegistryTest : public ::testing::Test {
protected:
    // The global registry outlives each test, so this runs against an already filled one from the
    // second test on and relies on repeated registration being harmless.
    void SetUp() override { RegisterCoreClasses(); }
};

}  // namespace

TEST_F(ClassRegistryTest, TableHasEveryClassOnceAndRegisteringAgainChangesNothing) {
    EXPECT_EQ(ClassRegistry::Global().Size(), 71u);
    RegisterCoreClasses();
    EXPECT_EQ(ClassRegistry::Global().Size(), 71u);
}

TEST_F(ClassRegistryTest, KindTestsFollowTheParentChain) {
    struct Case {
        const char* tag;
        const char* base;
        bool derived;
    };
    const Case cases[] = {
        {"MBox", "3Obj", true},  {"MBox", "MBox", true},  {"MBox", "Mass", true},  {"MBox", "_CV_", true},
        {"FRen", "R_3D", true},  {"FRen", "Grup", true},  {"Camr", "3Obj", true},  {"Grav", "GlCn", true},
        {"CADn", "CADl", true},  {".AVI", "Grup", true},  {"Wrld", "_CV_", true},  {"Rope", "_CV_", false},
        {"bush", "_CV_", false}, {"Cnst", "3Obj", false}, {"3Obj", "MBox", false}, {"zzzz", "_CV_", false},
        {"zzzz", "zzzz", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + " / " + c.base);
        // A registered tag counts as derived from itself, but an unknown one does not, even when
        // both arguments are equal.
        EXPECT_EQ(IsTagDerivedFrom(c.tag, c.base), c.derived);
    }
}

TEST_F(ClassRegistryTest, AbstractUnknownAndUnbuiltTagsRaise25016) {
    EXPECT_EQ(CodeOf([] { CreateObjectByTag("Grup"); }), -25016);
    EXPECT_EQ(CodeOf([] { CreateObjectByTag("Wrld"); }), -25016);
    EXPECT_EQ(CodeOf([] { CreateObjectByTag("atch"); }), -25016);
    EXPECT_EQ(CodeOf([] { CreateObjectByTag("zzzz"); }), -25016);
    // Registered, but its library has not attached a factory in this test.
    EXPECT_EQ(CodeOf([] { CreateObjectByTag("MBox"); }), -25016);
    try {
        CreateObjectByTag("Grup");
    } catch (const CVException& e) {
        EXPECT_EQ(e.GetExtra(), 0);
    }
    // An abstract class never takes a factory.
    EXPECT_EQ(CodeOf([] { AttachClassFactory("Mass", &MakeTaggedObject<SphereStandIn>); }), -25016);
    EXPECT_EQ(CodeOf([] { AttachClassFactory("zzzz", &MakeTaggedObject<SphereStandIn>); }), -25016);
}

TEST_F(ClassRegistryTest, AttachedFactoryCreatesObjectsThatKnowTheirKind) {
    // Nothing here detaches the factory again, so "Sphr" can be created for as long as the global
    // registry keeps it.
    AttachClassFactory("Sphr", &MakeTaggedObject<SphereStandIn>);
    std::unique_ptr<TaggedObject> object = CreateObjectByTag("Sphr");
    ASSERT_NE(object, nullptr);
    EXPECT_NE(dynamic_cast<SphereStandIn*>(object.get()), nullptr);
    FourCC tag;
    object->GetClassTag(tag);
    EXPECT_EQ(tag, "Sphr");
    EXPECT_TRUE(object->IsKindOfTag("Sphr"));
    EXPECT_TRUE(object->IsKindOfTag("Mass"));
    EXPECT_TRUE(object->IsKindOfTag("_CV_"));
    EXPECT_FALSE(object->IsKindOfTag("Cnst"));
    EXPECT_FALSE(object->IsKindOfTag("MBox"));
}

TEST(ClassRegistry, EmptyRegistryRaises108AndAnswersNoKindTest) {
    ClassRegistry empty;
    try {
        empty.Create("_CV_");
        FAIL() << "did not throw";
    } catch (const CVException& e) {
        EXPECT_EQ(e.GetCode(), -108);
    }
    // A kind test on an unknown tag answers false where Create throws, so callers can ask without
    // a handler.
    EXPECT_FALSE(empty.IsDerivedFrom("_CV_", "_CV_"));
}

TEST(ClassRegistry, FactoryYieldingNothingRaises108) {
    ClassRegistry registry;
    registry.Register("base", kNullTag);
    // The factory runs and returns null; the registry must turn that into an exception, so
    // Create's callers don't receive a null object.
    registry.Register("leaf", "base", false, [] { return std::unique_ptr<TaggedObject>(); });
    try {
        registry.Create("leaf");
        FAIL() << "did not throw";
    } catch (const CVException& e) {
        EXPECT_EQ(e.GetCode(), -108);
    }
    // A registry that is not empty but lacks the tag says -25016.
    try {
        registry.Create("none");
        FAIL() << "did not throw";
    } catch (const CVException& e) {
        EXPECT_EQ(e.GetCode(), -25016);
    }
}

TEST(ClassRegistry, ConflictingRegistrationsAreRefused) {
    ClassRegistry registry;
    registry.Register("base", kNullTag);
    registry.Register("othr", kNullTag);
    registry.Register("leaf", "base");
    EXPECT_NO_THROW(registry.Register("leaf", "base"));          // the same again
    EXPECT_THROW(registry.Register("leaf", "othr"), CVException);  // another parent
    // Only the third argument differs from the first registration, and that is enough for a
    // conflict.
    EXPECT_THROW(registry.Register("leaf", "base", true), CVException);
    EXPECT_THROW(registry.Register("kid_", "miss"), CVException);  // unknown parent
    // The repeat added no entry and the three refused calls left none behind, not even the one
    // with the unknown parent.
    EXPECT_EQ(registry.Size(), 3u);
    EXPECT_EQ(registry.Find("leaf")->GetParent(), registry.Find("base"));
}

}  // namespace
}  // namespace class_registry_test_cpp
