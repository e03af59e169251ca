/*
 * Checks how AttributeHandler's generic GetAttribute and SetAttribute turn a type tag and an
 * untyped pointer into typed calls, and how requests pass along a chain of handlers. Node is the
 * handler under test: it answers a few fixed attributes, records what its setters receive, and
 * leaves the rest to the base class. The later tests cover TTriState's merging and toggling, and
 * the process-wide NoRewindAttributeSet.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/AttributeHandler.h"
#include "core/CVException.h"

namespace attribute_handler_test_cpp {
namespace {

namespace {

// Answers "long" attribute `tag` with `value`, "real" "Leng" (read-only when
// asked), "xfrc" "Xfrm" and records every setter call.
class Node : public AttributeHandler {
public:
    explicit Node(FourCC tag = "Numb", int32_t value = 0) : tag_(tag), value_(value) {}

    bool GetLongAttr(FourCC attribute, int32_t* value, bool* editable) override {
        // A tag that is not the node's own gets the base class's answer, which lets tests tell
        // this node's replies from others.
        if (attribute != tag_) return AttributeHandler::GetLongAttr(attribute, value, editable);
        *value = value_;
        // The flag is written only to refuse editing; otherwise the caller's starting value
        // stands, and the tests see which one GetAttribute chose.
        if (readOnly) *editable = false;
        return true;
    }
    bool GetRealAttr(FourCC attribute, double* value, double* min, double* max, TDimensionCode* dimension,
                     bool* editable) override {
        if (attribute != "Leng") return AttributeHandler::GetRealAttr(attribute, value, min, max, dimension, editable);
        *value = 2.5;
        // Only the lower limit and the dimension are filled in, so the upper limit still shows the
        // default.
        if (limited) {
            *min = 0.0;
            *dimension = TDimensionCode::FromExponents(0, 1, 0);
        }
        return true;
    }
    // Claims the attribute without writing a frame, so the test may pass a null value.
    bool GetTransformAttr(FourCC attribute, CoordinateFrame* value, bool* editable) override {
        if (attribute != "Xfrm") return AttributeHandler::GetTransformAttr(attribute, value, editable);
        return true;
    }
    bool GetDoAttr(FourCC attribute) override { return attribute == "Go__" || AttributeHandler::GetDoAttr(attribute); }

    bool SetLongAttr(FourCC attribute, int32_t value) override {
        if (attribute != tag_) return AttributeHandler::SetLongAttr(attribute, value);
        // Throwing means that the value is refused, whereas returning false means that the
        // attribute is not handled.
        if (value < 0) ThrowCVException(0);
        value_ = value;
        return true;
    }
    // std::to_string writes six decimals, so 1.5 is recorded as "real 1.500000".
    bool SetRealAttr(FourCC a, double v) override { return Record(a, "real " + std::to_string(v)); }
    bool SetBoolAttr(FourCC a, bool v) override { return Record(a, v ? "bool 1" : "bool 0"); }
    bool SetStringAttr(FourCC a, const std::string& v) override { return Record(a, "pstr " + v); }
    bool SetTriStateAttr(FourCC a, TTriState v) override {
        return Record(a, "mixs " + std::to_string(static_cast<int>(v.Get())));
    }
    bool SetDoAttr(FourCC a) override { return Record(a, "DO__"); }
    bool SetLinkAttr(FourCC a, TWorldObject* v) override { return Record(a, v ? "link set" : "link null"); }

    bool readOnly = false;
    bool limited = false;
    std::string lastSet;
    int32_t value() const { return value_; }

private:
    // Accepts only "Attr"; for another tag lastSet stays as it was and the setter reports the
    // attribute as not handled.
    bool Record(FourCC attribute, const std::string& what) {
        if (attribute != "Attr") return false;
        lastSet = what;
        return true;
    }
    FourCC tag_;
    int32_t value_;
};

}  // namespace

TEST(AttributeHandler, LoneBaseNodeAnswersNothing) {
    AttributeHandler node;
    RealAttributeValue real;
    // Starts as true so that a write by a failed request would show.
    bool readOnly = true;
    EXPECT_FALSE(node.GetAttribute("real", "Leng", &real, &readOnly));
    EXPECT_TRUE(readOnly);  // untouched
    int32_t n = 0;
    EXPECT_FALSE(node.GetAttribute("long", "Numb", &n, &readOnly));
    EXPECT_FALSE(node.GetAttribute("DO__", "Go__", nullptr, &readOnly));
    double d = 1.0;
    EXPECT_FALSE(node.SetAttribute("real", "Leng", &d));
    // A type tag the handler does not know is refused like an unknown attribute.
    EXPECT_FALSE(node.SetAttribute("zzzz", "Leng", &d));
}

TEST(AttributeHandler, RealDefaultsToInfiniteLimitsAndNoDimension) {
    Node node;
    RealAttributeValue real;
    // Filler values that the call must overwrite with its defaults, as the node sets neither
    // limits nor dimension yet.
    real.min = real.max = 7.0;
    real.dimension = TDimensionCode(0x1230u);
    bool readOnly = true;
    ASSERT_TRUE(node.GetAttribute("real", "Leng", &real, &readOnly));
    EXPECT_EQ(real.value, 2.5);
    EXPECT_TRUE(std::isinf(real.min) && real.min < 0);
    EXPECT_TRUE(std::isinf(real.max) && real.max > 0);
    EXPECT_EQ(real.dimension.GetValue(), 0u);
    EXPECT_FALSE(readOnly);

    node.limited = true;
    ASSERT_TRUE(node.GetAttribute("real", "Leng", &real, &readOnly));
    EXPECT_EQ(real.min, 0.0);
    // The node gave no upper limit, so infinity remains beside its own minimum of 0.
    EXPECT_TRUE(std::isinf(real.max));
    EXPECT_EQ(real.dimension, TDimensionCode::FromExponents(0, 1, 0));
}

TEST(AttributeHandler, ReadOnlyFlagFollowsTheAnsweringNode) {
    Node node("Numb", 42);
    int32_t n = 0;
    // Set against the expected answer, so the call has to clear it.
    bool readOnly = true;
    ASSERT_TRUE(node.GetAttribute("long", "Numb", &n, &readOnly));
    EXPECT_EQ(n, 42);
    EXPECT_FALSE(readOnly);
    node.readOnly = true;
    ASSERT_TRUE(node.GetAttribute("long", "Numb", &n, &readOnly));
    EXPECT_TRUE(readOnly);
    // An operation is never read-only.
    readOnly = true;
    EXPECT_TRUE(node.GetAttribute("DO__", "Go__", nullptr, &readOnly));
    EXPECT_FALSE(readOnly);
}

// The frame can be read, yet the generic setter returns false for its type.
TEST(AttributeHandler, FramesCannotBeSetThroughTheGenericSetter) {
    Node node;
    bool readOnly = true;
    EXPECT_TRUE(node.GetAttribute("xfrc", "Xfrm", nullptr, &readOnly));
    EXPECT_FALSE(node.SetAttribute("xfrc", "Xfrm", nullptr));
}

TEST(AttributeHandler, GenericSetterReachesTheTypedSetter) {
    const std::string text = "hello";
    const double real = 1.5;
    const bool flag = true;
    const TTriState mixed(TTriState::kMixed);
    // A link is passed as the address of the pointer, so a null link still comes with a valid
    // value pointer.
    TWorldObject* const link = nullptr;
    struct Case {
        const char* type;
        const void* value;
        std::string expected;
    };
    // Each value's C++ type must match its tag, because the setter receives only a void pointer.
    // The mixed state is recorded by its number, 2.
    const Case cases[] = {
        {"pstr", &text, "pstr hello"}, {"real", &real, "real 1.500000"}, {"bool", &flag, "bool 1"},
        {"mixs", &mixed, "mixs 2"},    {"DO__", nullptr, "DO__"},        {"link", &link, "link null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // A new node for each case, so that text left by the previous one cannot satisfy the
        // check.
        Node node;
        EXPECT_TRUE(node.SetAttribute(c.type, "Attr", c.value));
        EXPECT_EQ(node.lastSet, c.expected);
        EXPECT_FALSE(node.SetAttribute(c.type, "Othr", c.value));
    }
    // Tested apart from the table because Node stores a long under its own tag instead of
    // recording it.
    Node node("Numb", 1);
    const int32_t n = 9;
    EXPECT_TRUE(node.SetAttribute("long", "Numb", &n));
    EXPECT_EQ(node.value(), 9);
}

// InsertAfter puts a node directly behind the owner, so the chain reads owner, second, first. Both
// items answer "Shrd", and the reply 3 shows that the nearer one wins.
TEST(AttributeHandler, RequestsTravelTheChainAndRefusalsPropagate) {
    Node owner("Ownr", 1);
    Node first("Shrd", 2);
    Node second("Shrd", 3);
    owner.InsertAfter(&first);
    owner.InsertAfter(&second);  // the latest item is asked first after the owner
    EXPECT_EQ(owner.GetNext(), &second);
    EXPECT_EQ(second.GetNext(), &first);
    EXPECT_EQ(first.GetPrevious(), &second);

    int32_t n = 0;
    bool readOnly = true;
    ASSERT_TRUE(owner.GetAttribute("long", "Shrd", &n, &readOnly));
    EXPECT_EQ(n, 3);
    const int32_t negative = -1;
    // The exception from the item's setter must reach the caller of the owner, not turn into a
    // false result.
    EXPECT_THROW(owner.SetAttribute("long", "Shrd", &negative), CVException);

    {
        Node middle("Midl", 4);
        // The chain is now owner, second, middle, first, until the block's end destroys middle.
        second.InsertAfter(&middle);
        ASSERT_TRUE(owner.GetAttribute("long", "Midl", &n, &readOnly));
        EXPECT_EQ(n, 4);
    }
    // The destroyed middle node left its neighbours linked to each other.
    EXPECT_EQ(second.GetNext(), &first);
    EXPECT_EQ(first.GetPrevious(), &second);
    EXPECT_FALSE(owner.GetAttribute("long", "Midl", &n, &readOnly));
    // "Shrd" is answered in this chain, but not under an unknown type tag.
    EXPECT_FALSE(owner.GetAttribute("bogs", "Shrd", &n, &readOnly));
}

// Merge combines two states and returns whether the outcome is mixed. Unset is neutral, equal
// states stay as they are, on with off becomes mixed, and mixed stays mixed.
TEST(TTriState, MergeToggleAndCheck) {
    using T = TTriState;
    struct Merge {
        T::Value a, b, result;
        bool mixed;
    };
    const Merge merges[] = {
        {T::kUnset, T::kOn, T::kOn, false},      {T::kOn, T::kOff, T::kMixed, true},
        {T::kOn, T::kUnset, T::kOn, false},      {T::kOff, T::kOff, T::kOff, false},
        {T::kMixed, T::kOn, T::kMixed, true},    {T::kUnset, T::kUnset, T::kUnset, false},
    };
    for (const Merge& m : merges) {
        SCOPED_TRACE(testing::Message() << m.a << " + " << m.b);
        T state(m.a);
        EXPECT_EQ(state.Merge(T(m.b)), m.mixed);
        EXPECT_EQ(state.Get(), m.result);
    }
    T fromBool;
    EXPECT_TRUE(fromBool.IsUnset());
    // The first merge turns unset into on, which is not mixed; merging false into that gives
    // mixed.
    EXPECT_FALSE(fromBool.MergeBool(true));
    EXPECT_TRUE(fromBool.MergeBool(false));

    // Toggling swaps on and off and leaves mixed and unset alone.
    EXPECT_EQ(T(T::kOff).Toggled().Get(), T::kOn);
    EXPECT_EQ(T(T::kOn).Toggled().Get(), T::kOff);
    EXPECT_EQ(T(T::kMixed).Toggled().Get(), T::kMixed);
    EXPECT_EQ(T(T::kUnset).Toggled().Get(), T::kUnset);

    // An unset state gives check value 2, neither the 1 of on nor the 0 of off.
    EXPECT_EQ(T().GetCheck(), 2);
    EXPECT_EQ(T(T::kOn).GetCheck(), 1);
    EXPECT_EQ(T(T::kOff).GetCheck(), 0);
    T unset;
    // Turns only unset into off; the state that is on below must survive the same call.
    unset.ClearIfUnset();
    EXPECT_EQ(unset.Get(), T::kOff);
    T on(T::kOn);
    on.ClearIfUnset();
    EXPECT_EQ(on.Get(), T::kOn);
}

// A predicate for Add that accepts any object; Contains is asked by tag alone here.
bool CoversEveryObject(const TWorldObject& /*object*/) { return true; }

TEST(NoRewindAttributeSet, MembershipOnly) {
    // The set is shared by the whole process, so the test empties it before and after use.
    NoRewindAttributeSet::Clear();
    EXPECT_FALSE(NoRewindAttributeSet::Contains(FourCC(1031u)));
    NoRewindAttributeSet::Add(FourCC(1031u), &CoversEveryObject);
    // Adding the same tag twice is allowed, and a single Clear still removes it.
    NoRewindAttributeSet::Add(FourCC(1031u), &CoversEveryObject);
    EXPECT_TRUE(NoRewindAttributeSet::Contains(FourCC(1031u)));
    EXPECT_FALSE(NoRewindAttributeSet::Contains("Name"));
    NoRewindAttributeSet::Clear();
    EXPECT_FALSE(NoRewindAttributeSet::Contains(FourCC(1031u)));
}

}  // namespace
}  // namespace attribute_handler_test_cpp
