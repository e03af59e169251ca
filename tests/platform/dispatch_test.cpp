// The dispatch layer: dispatch ids by table position and class level, names
// without regard to case, the default member, argument checks and
// conversions, by-reference and optional arguments, how failures become
// dispatch errors, reference counts, and the table of running objects.

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/CVException.h"
#include "platform/dispatch/ActiveObjectTable.h"
#include "platform/dispatch/DispatchException.h"
#include "platform/dispatch/DispatchObject.h"
#include "platform/dispatch/MemberTable.h"
#include "platform/dispatch/Variant.h"

namespace dispatch_test_cpp {
namespace {

// Three levels: Shape <- Round <- Ball. Shape and Ball both have a Radius.
class Shape : public DispatchObject {
public:
    // The counter is borrowed and may be null; when given, it must outlive the object, because the
    // destructor writes to it.
    explicit Shape(int* deleted = nullptr) : deleted_(deleted) {}
    ~Shape() override {
        if (deleted_) ++*deleted_;
    }
    // Built on the first call and kept for the rest of the run. The order of the entries sets
    // their ids, so inserting one in the middle renumbers those after it. The last argument names
    // the default member, the one id 0 reaches.
    static const MemberTable& ClassMembers() {
        static const MemberTable table("Shape", &DispatchObject::ClassMembers(),
                                       {
                                           DispatchMember::Property("Name", &Shape::GetName, &Shape::SetName),
                                           DispatchMember::Property("Area", &Shape::GetArea),
                                           DispatchMember::Property("Radius", &Shape::GetShapeRadius),
                                           DispatchMember::Method("Fail", &Shape::Fail),
                                           DispatchMember::Method("LetGo", &Shape::LetGo),
                                       },
                                       "Name");
        return table;
    }
    // Being virtual, this hands out the most derived table even when the object is held through a
    // plain DispatchObject pointer.
    const MemberTable& GetMemberTable() const override { return ClassMembers(); }

    std::string GetName() const { return name; }
    void SetName(const std::string& value) { name = value; }
    double GetArea() const { return 12.5; }
    // Differs from Ball's 0.5 so that a test can tell which of the two Radius members answered.
    double GetShapeRadius() const { return -1.0; }
    // Throws what the argument picks.
    void Fail(int32_t how) {
        // Each choice stands for one kind of failure at the dispatch boundary: a ready dispatch
        // error, the program's own exception, a standard exception, and a thrown int that no
        // handler for std::exception would catch.
        switch (how) {
        case 1: throw DispatchException(1004, "The meter does not yet have the specified column 2.");
        // There is no break, so this case relies on the call throwing; if it returned, control
        // would run on into case 3.
        case 2: ThrowCVException(1928);
        case 3: throw std::runtime_error("the bearing seized");
        default: throw 42;
        }
    }

    // Drops the reference the caller holds, then goes on.
    std::string LetGo() {
        // After this line the caller may hold no reference, yet name is still read below. That
        // works only while Invoke keeps the object alive for the length of the call. The holder
        // must have been set beforehand.
        holder->Reset();
        return name;
    }

    std::string name = "shape";
    // Points at the caller's own smart pointer and owns nothing; LetGo resets what it points to.
    DispatchPtr* holder = nullptr;

private:
    int* deleted_;
};

class Round : public Shape {
public:
    using Shape::Shape;
    static const MemberTable& ClassMembers() {
        // Passing Shape's table as the parent is what makes inherited members reachable, and it
        // puts their ids one level step further up.
        static const MemberTable table("Round", &Shape::ClassMembers(),
                                       {
                                           DispatchMember::Method("Scale", &Round::Scale),
                                           DispatchMember::Method("Measure", &Round::Measure),
                                           DispatchMember::Method("Read", &Round::Read).Optional(1),
                                           DispatchMember::PropertyWithArgs("Shown", &Round::IsShown, &Round::SetShown),
                                       });
        return table;
    }
    const MemberTable& GetMemberTable() const override { return ClassMembers(); }

    int32_t Scale(int32_t a, int32_t b) { return a * b; }
    // The pointer parameters are what the table describes as by-reference arguments. The first is
    // only written, while the second is read and then raised, so it needs a value on entry.
    void Measure(double* length, int32_t* count) {
        *length = 2.25;
        *count += 1;
    }
    std::string Read(int32_t column, const Variant& frame) {
        // Keeps a copy so that a test can look at the argument, and at its type, after the call is
        // over.
        lastFrame = frame;
        return std::to_string(column) + (frame.IsMissing() ? " now" : " at frame");
    }
    bool IsShown(int32_t id) const { return id == shownId; }
    // Only one id is remembered: showing 1393 after 1414 replaces it, and switching off puts back
    // 0.
    void SetShown(int32_t id, bool on) { shownId = on ? id : 0; }

    Variant lastFrame;
    int32_t shownId = 0;
};

class Ball : public Round {
public:
    using Round::Round;
    static const MemberTable& ClassMembers() {
        // The explicit id 31 replaces Radius's positional id but does not shift the others: Weight
        // is second in the list and still gets 2.
        static const MemberTable table("Ball", &Round::ClassMembers(),
                                       {
                                           DispatchMember::Property("Radius", &Ball::GetRadius, &Ball::SetRadius)
                                               .WithId(31),
                                           DispatchMember::Property("Weight", &Ball::GetWeight),
                                       });
        return table;
    }
    const MemberTable& GetMemberTable() const override { return ClassMembers(); }

    double GetRadius() const { return radius; }
    void SetRadius(double value) { radius = value; }
    double GetWeight() const { return 3.0; }

    double radius = 0.5;
};

constexpr DispatchId kLevel = MemberTable::kLevelStep;

// Returns the code of a call that is expected to fail. A call that succeeds is recorded as a test
// failure before 0 is returned, which matters because 0 is also the code given to foreign
// exceptions. Other exception types are not caught here.
int32_t CodeOf(DispatchObject& object, const std::string& name, InvokeKind kind, const std::vector<Variant>& args) {
    try {
        object.Invoke(name, kind, args);
    } catch (const DispatchException& e) {
        return e.GetCode();
    }
    ADD_FAILURE() << name << " did not fail";
    return 0;
}

// Does the same as CodeOf but hands back the whole error, for tests that also check its text and
// source.
DispatchException ErrorOf(DispatchObject& object, const std::string& name, InvokeKind kind,
                          const std::vector<Variant>& args) {
    try {
        object.Invoke(name, kind, args);
    } catch (const DispatchException& e) {
        return e;
    }
    ADD_FAILURE() << name << " did not fail";
    return DispatchException(0, "");
}

TEST(DispatchIdsTest, IdsAreThePositionPlusOneStepPerClassLevelUnlessGiven) {
    auto ball = MakeDispatch<Ball>();
    auto round = MakeDispatch<Round>();
    // Ids count from the object's own class. Scale is first in Round's table, so it is 1 on a
    // Round but 1 + kLevel on a Ball, and Name moves from one step to two in the same way.
    const struct {
        DispatchObject* object;
        const char* name;
        DispatchId id;
    } cases[] = {
        {ball.Get(), "Radius", 31},  // explicit, and hides Shape's
        {ball.Get(), "Weight", 2},
        {ball.Get(), "Scale", 1 + kLevel},
        {ball.Get(), "Read", 3 + kLevel},
        {ball.Get(), "Name", 1 + 2 * kLevel},
        {ball.Get(), "Area", 2 + 2 * kLevel},
        {round.Get(), "Scale", 1},
        {round.Get(), "Name", 1 + kLevel},
        {round.Get(), "Radius", 3 + kLevel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.object->GetClassName()) + "." + c.name);
        EXPECT_EQ(c.object->GetIdOfName(c.name), c.id);
    }
    // Looking up an unknown name gives an empty result; only invoking one is an error.
    EXPECT_EQ(ball->GetIdOfName("Bounce"), std::nullopt);

    // Ids reach the members they stand for, the hidden one included.
    EXPECT_EQ(ball->Invoke(31, InvokeKind::PropertyGet), Variant::FromR8(0.5));
    // Radius is third in Shape's table, two levels above Ball, so this id goes past the override
    // and returns Shape's -1.0.
    EXPECT_EQ(ball->Invoke(3 + 2 * kLevel, InvokeKind::PropertyGet), Variant::FromR8(-1.0));
    EXPECT_EQ(ball->Invoke(1 + kLevel, InvokeKind::Method, {Variant::FromI4(6), Variant::FromI4(7)}),
              Variant::FromI4(42));
}

TEST(DispatchIdsTest, NamesMatchWithoutCaseAndTheDerivedTableFirst) {
    auto ball = MakeDispatch<Ball>();
    EXPECT_EQ(ball->GetIdOfName("RADIUS"), 31);
    EXPECT_EQ(ball->GetIdOfName("radius"), 31);
    // Writes through one spelling and reads back through another; checking the field directly
    // shows that Ball's setter ran.
    ball->Invoke("rAdIuS", InvokeKind::PropertyPut, {Variant::FromR8(2.0)});
    EXPECT_DOUBLE_EQ(ball->radius, 2.0);
    EXPECT_EQ(ball->Invoke("RADIUS", InvokeKind::PropertyGet), Variant::FromR8(2.0));
}

TEST(DispatchIdsTest, IdZeroIsTheNearestDefaultMember) {
    auto ball = MakeDispatch<Ball>();
    // Neither Ball nor Round names a default member, so the search goes on up to Shape and finds
    // Name there.
    EXPECT_EQ(ball->GetDefaultMemberName(), "Name");
    ball->Invoke(0, InvokeKind::PropertyPut, {Variant::FromBStr("pendulum bob")});
    EXPECT_EQ(ball->name, "pendulum bob");
    EXPECT_EQ(ball->Invoke(0, InvokeKind::PropertyGet), Variant::FromBStr("pendulum bob"));
}

TEST(DispatchIdsTest, TheDescriptionListsWhatACallerCanReachOnce) {
    auto ball = MakeDispatch<Ball>();
    std::vector<MemberDescription> members = ball->DescribeMembers();
    std::vector<std::string> names;
    for (const MemberDescription& m : members) names.push_back(m.name);
    // Ball's own members come first, then Round's, then Shape's, each in table order. The three
    // tables hold 2 + 4 + 5 entries, and Shape's hidden Radius is left out, which gives ten names.
    EXPECT_EQ(names, (std::vector<std::string>{"Radius", "Weight", "Scale", "Measure", "Read", "Shown", "Name", "Area",
                                               "Fail", "LetGo"}));
    // A name that is not listed yields a default description, so the expectations below report a
    // mismatch instead of reading past the list.
    auto find = [&](const std::string& name) {
        for (const MemberDescription& m : members)
            if (m.name == name) return m;
        return MemberDescription{};
    };
    MemberDescription radius = find("Radius");
    EXPECT_EQ(radius.id, 31);
    EXPECT_EQ(radius.kind, MemberKind::Property);
    EXPECT_EQ(radius.type, VarType::R8);
    EXPECT_FALSE(radius.readOnly);
    EXPECT_EQ(radius.declaringClass, "Ball");
    EXPECT_TRUE(find("Area").readOnly);
    MemberDescription measure = find("Measure");
    EXPECT_EQ(measure.kind, MemberKind::Method);
    // A method returning void is described with the type Empty.
    EXPECT_EQ(measure.type, VarType::Empty);
    // The two flags are optional and by reference, in that order: both pointers of Measure set the
    // second, and Read's frame sets the first.
    EXPECT_EQ(measure.params, (std::vector<ParamInfo>{{VarType::R8, false, true}, {VarType::I4, false, true}}));
    MemberDescription read = find("Read");
    EXPECT_EQ(read.type, VarType::BStr);
    EXPECT_EQ(read.params, (std::vector<ParamInfo>{{VarType::I4, false, false}, {VarType::Variant, true, false}}));
    MemberDescription shown = find("Shown");
    EXPECT_EQ(shown.kind, MemberKind::PropertyWithArgs);
    EXPECT_EQ(shown.type, VarType::Bool);
    // Only the index counts as a parameter; the property's value is described by type instead.
    EXPECT_EQ(shown.params, (std::vector<ParamInfo>{{VarType::I4, false, false}}));
    EXPECT_EQ(shown.id, 4 + kLevel);
}

TEST(DispatchCallTest, TheLayersOwnFailuresHaveDistinctCodesAndNameMemberAndClass) {
    auto ball = MakeDispatch<Ball>();
    const struct {
        const char* what;
        const char* name;
        InvokeKind kind;
        std::vector<Variant> args;
        int32_t code;
        std::vector<std::string> mentions;
    } cases[] = {
        {"unknown name", "Bounce", InvokeKind::Method, {}, dispatch_errors::kUnknownName, {"Bounce", "Ball"}},
        {"three arguments for two",
         "Scale",
         InvokeKind::Method,
         {Variant::FromI4(1), Variant::FromI4(2), Variant::FromI4(3)},
         dispatch_errors::kBadArgumentCount,
         {"Scale", "Ball", "2", "3"}},
        {"text for a long",
         "Scale",
         InvokeKind::Method,
         {Variant::FromI4(1), Variant::FromBStr("x")},
         dispatch_errors::kTypeMismatch,
         {"Scale", "Ball", "Argument 2", "Long", "\"x\""}},
        {"put on a read-only property",
         "Area",
         InvokeKind::PropertyPut,
         {Variant::FromR8(1.0)},
         dispatch_errors::kReadOnly,
         {"Area", "Ball"}},
    };
    // Collects the codes so that the size check after the loop proves the four kinds of failure
    // never share one.
    std::set<int32_t> codes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DispatchException e = ErrorOf(*ball, c.name, c.kind, c.args);
        EXPECT_EQ(e.GetCode(), c.code);
        EXPECT_EQ(e.GetSource(), "Pendula 3D");
        for (const std::string& word : c.mentions)
            EXPECT_NE(e.GetDescription().find(word), std::string::npos) << e.GetDescription();
        codes.insert(e.GetCode());
    }
    EXPECT_EQ(codes.size(), 4u);

    // Further misuses of the same kinds.
    EXPECT_EQ(CodeOf(*ball, "Scale", InvokeKind::Method, {Variant::FromI4(1)}), dispatch_errors::kBadArgumentCount);
    // A plain property takes no arguments on a get, so an extra one is a count error and not a
    // type error.
    EXPECT_EQ(CodeOf(*ball, "Weight", InvokeKind::PropertyGet, {Variant::FromI4(1)}),
              dispatch_errors::kBadArgumentCount);
    // Putting to a method is answered like putting to a property without a setter.
    EXPECT_EQ(CodeOf(*ball, "Scale", InvokeKind::PropertyPut, {Variant::FromI4(1)}), dispatch_errors::kReadOnly);
    // The count is right here, but a required argument is marked as missing, which has its own
    // code. Leaving the argument out altogether, as above, is a count error.
    EXPECT_EQ(CodeOf(*ball, "Scale", InvokeKind::Method, {Variant::FromI4(1), Variant::Missing()}),
              dispatch_errors::kArgumentNotOptional);
    EXPECT_EQ(CodeOf(*ball, "Radius", InvokeKind::PropertyPut, {Variant::FromBStr("wide")}),
              dispatch_errors::kTypeMismatch);
    // CodeOf goes by name, so a call by id needs its own try block. With no name to quote, the
    // message must carry the id.
    try {
        ball->Invoke(77, InvokeKind::Method);
        ADD_FAILURE() << "id 77 answered";
    } catch (const DispatchException& e) {
        EXPECT_EQ(e.GetCode(), dispatch_errors::kMemberNotFound);
        EXPECT_NE(e.GetDescription().find("77"), std::string::npos);
    }
    // Nothing was changed by the failed calls.
    EXPECT_DOUBLE_EQ(ball->radius, 0.5);
}

TEST(DispatchCallTest, ArgumentsConvertToTheParameterTypes) {
    auto ball = MakeDispatch<Ball>();
    // Text and a floating-point number both become whole numbers when they stand for one exactly:
    // "3" and 2.0 give 3 * 2 = 6.
    EXPECT_EQ(ball->Invoke("Scale", InvokeKind::Method, {Variant::FromBStr("3"), Variant::FromR8(2.0)}),
              Variant::FromI4(6));
    // A number with a fraction is no whole number: rounding it would pass
    // a neighbour on without a word.
    for (const Variant& fraction : {Variant::FromR8(2.5), Variant::FromBStr("2.5"), Variant::FromR8(-0.5)})
        EXPECT_EQ(CodeOf(*ball, "Scale", InvokeKind::Method, {Variant::FromI4(3), fraction}),
                  dispatch_errors::kTypeMismatch);
    // Conversion also runs towards text: the number 7 arrives at the string setter as "7".
    ball->Invoke("Name", InvokeKind::PropertyPut, {Variant::FromI4(7)});
    EXPECT_EQ(ball->name, "7");
    // A by-reference argument may feed a by-value parameter; its current value is read, giving 3 *
    // 5 = 15. MethodOrGet reaches a method too.
    int32_t by = 5;
    EXPECT_EQ(ball->Invoke("Scale", InvokeKind::MethodOrGet, {Variant::FromI2(3), Variant::RefI4(&by)}),
              Variant::FromI4(15));
}

TEST(DispatchCallTest, AnOmittedOptionalArrivesAsMissing) {
    auto ball = MakeDispatch<Ball>();
    EXPECT_EQ(ball->Invoke("Read", InvokeKind::Method, {Variant::FromI4(2)}), Variant::FromBStr("2 now"));
    EXPECT_TRUE(ball->lastFrame.IsMissing());
    // Leaving the argument out and passing an explicit Missing must look the same to the member.
    EXPECT_EQ(ball->Invoke("Read", InvokeKind::Method, {Variant::FromI4(2), Variant::Missing()}),
              Variant::FromBStr("2 now"));
    EXPECT_EQ(ball->Invoke("Read", InvokeKind::Method, {Variant::FromI4(2), Variant::FromI4(10)}),
              Variant::FromBStr("2 at frame"));
    // A Variant parameter receives the argument with its own type, so the number stays an I4.
    EXPECT_EQ(ball->lastFrame, Variant::FromI4(10));
    // Only frame may be omitted; without column the call has too few arguments.
    EXPECT_EQ(CodeOf(*ball, "Read", InvokeKind::Method, {}), dispatch_errors::kBadArgumentCount);
}

TEST(DispatchCallTest, ByReferenceArgumentsReceiveTheValuesGivenBack) {
    auto ball = MakeDispatch<Ball>();
    double length = 0.0;
    int32_t count = 4;
    ball->Invoke("Measure", InvokeKind::Method, {Variant::RefR8(&length), Variant::RefI4(&count)});
    EXPECT_DOUBLE_EQ(length, 2.25);
    EXPECT_EQ(count, 5);  // in and out

    // A reference to a Variant takes the value with its type.
    Variant lengthHolder, countHolder = Variant::FromBStr("9");
    // The text "9" is converted to 9 for the call and raised to 10. What comes back is an I4, so
    // the holder changes type as well as value.
    ball->Invoke("Measure", InvokeKind::Method,
                 {Variant::RefVariant(&lengthHolder), Variant::RefVariant(&countHolder)});
    EXPECT_EQ(lengthHolder, Variant::FromR8(2.25));
    EXPECT_EQ(countHolder, Variant::FromI4(10));

    // A value, or a reference to another type, has nowhere to take it.
    EXPECT_EQ(CodeOf(*ball, "Measure", InvokeKind::Method, {Variant::FromR8(0.0), Variant::RefI4(&count)}),
              dispatch_errors::kTypeMismatch);
    std::string text;
    // A writable reference must match the parameter's type exactly, since the result would have to
    // be stored in the caller's variable; a string cannot take a double.
    EXPECT_EQ(CodeOf(*ball, "Measure", InvokeKind::Method, {Variant::RefBStr(&text), Variant::RefI4(&count)}),
              dispatch_errors::kTypeMismatch);
    EXPECT_EQ(count, 5);  // untouched by the failed calls
}

TEST(DispatchCallTest, APropertyWithArgumentsTakesThemBeforeTheValue) {
    auto ball = MakeDispatch<Ball>();
    ball->Invoke("Shown", InvokeKind::PropertyPut, {Variant::FromI4(1414), Variant::FromBool(true)});
    EXPECT_EQ(ball->shownId, 1414);
    EXPECT_EQ(ball->Invoke("Shown", InvokeKind::PropertyGet, {Variant::FromI4(1414)}), Variant::FromBool(true));
    EXPECT_EQ(ball->Invoke("Shown", InvokeKind::PropertyGet, {Variant::FromI4(1393)}), Variant::FromBool(false));
    // A put needs the index and the value, two arguments in all; with one it is refused before the
    // setter runs.
    EXPECT_EQ(CodeOf(*ball, "Shown", InvokeKind::PropertyPut, {Variant::FromBool(true)}),
              dispatch_errors::kBadArgumentCount);
}

TEST(DispatchBoundaryTest, EveryFailureLeavesAsADispatchError) {
    auto ball = MakeDispatch<Ball>();
    // The member's own dispatch error keeps its code and text, and the program's name is given as
    // the source.
    DispatchException own = ErrorOf(*ball, "Fail", InvokeKind::Method, {Variant::FromI4(1)});
    EXPECT_EQ(own.GetCode(), 1004);
    EXPECT_EQ(own.GetDescription(), "The meter does not yet have the specified column 2.");
    EXPECT_EQ(own.GetSource(), "Pendula 3D");

    DispatchException program = ErrorOf(*ball, "Fail", InvokeKind::Method, {Variant::FromI4(2)});
    EXPECT_EQ(program.GetCode(), 1928);
    EXPECT_EQ(program.GetDescription(), "Could not complete your request because the file contains errors.");
    EXPECT_EQ(program.GetSource(), "Pendula 3D");

    // A standard exception has no code to pass on, so 0 is used along with its what() text.
    DispatchException library = ErrorOf(*ball, "Fail", InvokeKind::Method, {Variant::FromI4(3)});
    EXPECT_EQ(library.GetCode(), 0);
    EXPECT_EQ(library.GetDescription(), "the bearing seized");

    // A thrown int carries no text at all, so a fixed sentence takes its place.
    DispatchException other = ErrorOf(*ball, "Fail", InvokeKind::Method, {Variant::FromI4(4)});
    EXPECT_EQ(other.GetCode(), 0);
    EXPECT_EQ(other.GetDescription(), "No error message is available.");
}

TEST(DispatchLifetimeTest, AnObjectIsDeletedAtItsLastReleaseAndNotBefore) {
    int deleted = 0;
    DispatchPtr first = MakeDispatch<Ball>(&deleted);
    EXPECT_EQ(first->GetRefCount(), 1u);
    {
        Variant held = Variant::FromDispatch(first);
        Variant copy = held;
        EXPECT_EQ(first->GetRefCount(), 3u);
        // Moving hands the reference over without touching the count, so it stays 3. The reset and
        // the emptied Variant then take away one each, leaving only copy, which goes at the end of
        // the scope.
        DispatchPtr moved = std::move(first);
        EXPECT_EQ(moved->GetRefCount(), 3u);
        moved.Reset();
        held = Variant();
        EXPECT_EQ(copy.GetDispatch()->GetRefCount(), 1u);
        EXPECT_EQ(deleted, 0);
    }
    EXPECT_EQ(deleted, 1);

    // A member that drops the caller's last reference finishes first.
    DispatchRef<Ball> only = MakeDispatch<Ball>(&deleted);
    // After this move, caller holds the only reference, so the reset inside LetGo really is the
    // last one.
    DispatchPtr caller = std::move(only);
    // The raw pointer adds no reference. It is used for the call below and must not be touched
    // afterwards.
    Ball* raw = static_cast<Ball*>(caller.Get());
    raw->holder = &caller;
    EXPECT_EQ(raw->Invoke("LetGo", InvokeKind::Method), Variant::FromBStr("shape"));
    EXPECT_EQ(caller, nullptr);
    EXPECT_EQ(deleted, 2);

    // A reference given up by Detach is released by whoever takes it.
    DispatchRef<Ball> ball = MakeDispatch<Ball>(&deleted);
    Ball* detached = ball.Detach();
    DispatchRef<Ball> adopted = DispatchRef<Ball>::Adopt(detached);
    // Detach gives up the pointer without lowering the count and Adopt takes it without raising
    // it, so the count is still 1.
    EXPECT_EQ(detached->GetRefCount(), 1u);
    adopted.Reset();
    EXPECT_EQ(deleted, 3);
}

TEST(ActiveObjectTableTest, ObjectsAreFoundByProgramIdInAnyCaseUntilRevoked) {
    int deleted = 0;
    ActiveObjectTable table;
    DispatchPtr application = MakeDispatch<Ball>(&deleted);
    DispatchPtr second = MakeDispatch<Ball>(&deleted);
    const uint32_t cookie = table.Register("PD3D.APPLICATION", application);
    // Registers the same name in another case on purpose: both entries stay, each with its own
    // cookie.
    const uint32_t later = table.Register("pd3d.Application", second);
    EXPECT_NE(cookie, 0u);
    EXPECT_NE(later, cookie);
    // An empty name or a null object is refused with 0, so 0 is never a valid cookie.
    EXPECT_EQ(table.Register("", application), 0u);
    EXPECT_EQ(table.Register("PD3D.Document", nullptr), 0u);

    // With two entries under one name, the earlier registration answers.
    EXPECT_EQ(table.Get("pd3d.application"), application);
    EXPECT_EQ(table.Get("PD3D.Document"), nullptr);
    // One reference is the test's own and one is the table's; the lookups above left none behind.
    EXPECT_EQ(application->GetRefCount(), 2u);

    EXPECT_TRUE(table.Revoke(cookie));
    EXPECT_FALSE(table.Revoke(cookie));
    EXPECT_EQ(application->GetRefCount(), 1u);
    // With the first entry gone, the later one under the same name takes over.
    EXPECT_EQ(table.Get("PD3D.APPLICATION"), second);

    // The table's reference keeps an object the program let go of.
    second.Reset();
    EXPECT_EQ(deleted, 0);
    EXPECT_TRUE(table.Revoke(later));
    // Only the second object has gone; application is still held by the test.
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(table.GetCount(), 0u);
}

}  // namespace
}  // namespace dispatch_test_cpp
