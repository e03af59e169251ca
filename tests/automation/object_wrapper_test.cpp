// Wrappers of world objects: one wrapper per object while it is held, the
// class chosen by the first matching kind, the DCVObject members, the cell
// cache, meter column notices reaching the wrapper, and what a wrapper and
// its cells do once their object is gone; the wrapper map lives exactly as
// long as its wrappers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/automation/AutomationErrors.h"
#include "app/automation/DCVObject.h"
#include "app/automation/DCell.h"
#include "app/automation/ObjectWrapperMap.h"
#include "core/TWorldObject.h"
#include "document/meters/TMeter.h"
#include "model/TBoxBody.h"
#include "model/TCoord.h"
#include "model/TForce.h"
#include "model/TInput.h"
#include "model/TSphereBody.h"
#include "platform/dispatch/Variant.h"
#include "render/camera/TCameraBase.h"
#include "render/camera/TGrid.h"
#include "render/camera/TViewWindowRecord.h"
#include "support/automation_fixture.h"

namespace object_wrapper_test_cpp {
namespace {

using automation_test::AutomationTest;
using automation_test::DispatchErrorOf;
using automation_test::KindWrapper;

// The tags an object announces.
class NoticeRecorder : public Observable {
public:
    // The subject must not be null. The flag passed here is repeated on removal, so that both
    // calls speak of the same registration.
    explicit NoticeRecorder(Observable* subject) : subject_(subject) { subject_->AddObserver(this, true); }
    ~NoticeRecorder() override {
        // OnObjectDeleted clears the pointer when the subject dies first, so a recorder that
        // outlives it does not touch freed memory.
        if (subject_) subject_->RemoveObserver(this, true);
    }
    void Notify(const FourCC& tag, const ChangeNotice&, Observable*) override { tags.push_back(tag.ToString()); }
    void OnObjectDeleted(Observable*, bool) override { subject_ = nullptr; }
    // Kept in order of arrival, repeats included, so a test can check both the sequence and the
    // number of notices.
    std::vector<std::string> tags;

private:
    Observable* subject_;
};

// Returns 0 when the call succeeds. It passes no arguments, not even a value for a put, so a put
// tested this way must be refused before the missing value matters.
int32_t ErrorCode(DispatchObject& object, const std::string& name, InvokeKind kind = InvokeKind::PropertyGet) {
    try {
        object.Invoke(name, kind);
    } catch (const DispatchException& e) {
        return e.GetCode();
    }
    return 0;
}

class ObjectWrapperTest : public AutomationTest {};

TEST_F(ObjectWrapperTest, AnObjectKeepsItsWrapperWhileItIsHeldAndGetsANewOneAfter) {
    auto* box = Add(new TBoxBody);
    // The count runs on from earlier wrappers, so the checks compare with this starting value
    // instead of a fixed number.
    const int ends = KindWrapper::Ends();
    const long observers = box->GetObserverCount();
    EXPECT_EQ(ObjectWrapperMap::Instance(), nullptr);

    DispatchPtr first = DCVObject::WrapObject(box);
    ASSERT_NE(first, nullptr);
    DispatchPtr again = DCVObject::WrapObject(box);
    EXPECT_EQ(again, first);
    // Both pointers share one wrapper, and each holds its own reference.
    EXPECT_EQ(first->GetRefCount(), 2u);
    EXPECT_EQ(DObject::FindWrapper(box), first.Get());
    ASSERT_NE(ObjectWrapperMap::Instance(), nullptr);
    EXPECT_EQ(ObjectWrapperMap::Instance()->GetWrapperCount(), 1);
    // Wrapping the same body twice adds one observer, not two.
    EXPECT_EQ(box->GetObserverCount(), observers + 1);

    again.Reset();
    first.Reset();
    // Two references were dropped but a single wrapper ended, and it did so at the last release.
    EXPECT_EQ(KindWrapper::Ends(), ends + 1);
    EXPECT_EQ(DObject::FindWrapper(box), nullptr);
    EXPECT_EQ(ObjectWrapperMap::Instance(), nullptr);
    // The body no longer lists the map among its observers.
    EXPECT_EQ(box->GetObserverCount(), observers);

    DispatchPtr fresh = DCVObject::WrapObject(box);
    ASSERT_NE(fresh, nullptr);
    // A new object may reuse the old address, so comparing pointers would prove nothing. The
    // reference count of 1 and the second end counted below show that this is another wrapper.
    EXPECT_EQ(fresh->GetRefCount(), 1u);
    fresh.Reset();
    EXPECT_EQ(KindWrapper::Ends(), ends + 2);
}

TEST_F(ObjectWrapperTest, TheFirstMatchingKindChoosesTheMaker) {
    // In each row, maker is the tag that the wrapper's Kind must report. The sphere row depends on
    // order: a sphere matches 'Mass' as well, but 'Sphr' is tried first.
    const struct {
        const char* what;
        TWorldObject* object;
        const char* maker;  // null: no wrapper
    } cases[] = {
        {"sphere (also a 'Mass')", Add(new TSphereBody), "Sphr"},
        {"box", Add(new TBoxBody), "Mass"},
        {"coord", Add(new TCoord), "Poit"},
        {"meter", Add(new TMeter), "metr"},
        {"input", Add(new TInput), "Inpt"},
        {"force element", Add(new TForce), "Cnst"},
        {"3D-window record", Add(new TViewWindowRecord), "R_3D"},
        {"camera", Add(new TCamera), nullptr},
        {"grid", Add(new TGrid), nullptr},
        {"nothing", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DispatchPtr wrapper = DCVObject::WrapObject(c.object);
        // Objects of a kind without a maker, and a null object, give a null wrapper and no error.
        if (!c.maker) {
            EXPECT_EQ(wrapper, nullptr);
            continue;
        }
        ASSERT_NE(AsKindWrapper(wrapper), nullptr);
        EXPECT_EQ(wrapper->Invoke("Kind", InvokeKind::PropertyGet), Variant::FromBStr(c.maker));
    }

    // The kind that matches first decides, even without a maker of its own.
    auto* sphere = Add(new TSphereBody);
    // Setting a maker returns the one it replaces, and null takes it away. The sphere would still
    // match 'Mass', which has a maker as the box row shows, but the search does not go on to it.
    WrapperMaker sphereMaker = DCVObject::SetWrapperMaker("Sphr", nullptr);
    EXPECT_EQ(DCVObject::WrapObject(sphere), nullptr);
    // Puts the saved maker back so that spheres can be wrapped again.
    DCVObject::SetWrapperMaker("Sphr", sphereMaker);
    EXPECT_EQ(DCVObject::SetWrapperMaker("Camr", sphereMaker), nullptr);
}

TEST_F(ObjectWrapperTest, TypeNumbersTheKindsAndIdIsTheObjectsIdentifier) {
    // Type is coarser than the choice of maker: box and sphere both report 1 though their makers
    // differ. The window record has a wrapper but no number of its own, so it reports 0.
    const struct {
        const char* what;
        TWorldObject* object;
        int32_t type;
    } cases[] = {
        {"box", Add(new TBoxBody), 1},        {"sphere", Add(new TSphereBody), 1},
        {"coord", Add(new TCoord), 2},        {"force element", Add(new TForce), 3},
        {"meter", Add(new TMeter), 4},        {"input", Add(new TInput), 5},
        {"3D-window record", Add(new TViewWindowRecord), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DispatchPtr wrapper = DCVObject::WrapObject(c.object);
        ASSERT_NE(wrapper, nullptr);
        EXPECT_EQ(wrapper->Invoke("Type", InvokeKind::PropertyGet), Variant::FromI4(c.type));
        EXPECT_EQ(wrapper->Invoke("ID", InvokeKind::PropertyGet), Variant::FromI4(c.object->GetId()));
        // The put carries no value and still fails as read-only, so that check comes before the
        // one on arguments.
        EXPECT_EQ(ErrorCode(*wrapper, "Type", InvokeKind::PropertyPut), dispatch_errors::kReadOnly);
    }
}

TEST_F(ObjectWrapperTest, NameKeepsNamesUniqueAndSelectedAnnouncesTheChange) {
    auto* crank = Add(new TBoxBody, "crank");
    auto* rod = Add(new TBoxBody, "rod");
    DispatchPtr wrapper = DCVObject::WrapObject(crank);
    ASSERT_NE(wrapper, nullptr);

    // Name is the default member.
    EXPECT_EQ(wrapper->Invoke(0, InvokeKind::PropertyGet), Variant::FromBStr("crank"));
    // A name another object has, in any letter case, is refused.
    for (const std::string taken : {"rod", "ROD"}) {
        std::string text;
        // The two spellings get the same refusal, and the message repeats the name as the caller
        // wrote it.
        EXPECT_EQ(DispatchErrorOf([&] { wrapper->Invoke("Name", InvokeKind::PropertyPut, {Variant::FromBStr(taken)}); },
                                  &text),
                  1009);
        EXPECT_EQ(text, "Could not change the name of crank to \"" + taken +
                            "\" because another object already has that name, or the name is not valid.");
    }
    // A name a document cannot keep is refused with its own reason.
    const struct {
        // The first name is built with an explicit length of 3, because a plain literal would end
        // at the NUL and arrive as "a". The second exceeds the limit of 32767 with 40000
        // characters.
        std::string name, reason;
    } unkept[] = {
        {std::string("a\0b", 3), "Could not change the name of crank: a name cannot hold a NUL character."},
        {std::string(40000, 'x'),
         "Could not change the name of crank: a name holds at most 32767 characters, and this one has 40000."},
    };
    for (const auto& c : unkept) {
        std::string text;
        EXPECT_EQ(DispatchErrorOf([&] { wrapper->Invoke("Name", InvokeKind::PropertyPut, {Variant::FromBStr(c.name)}); },
                                  &text),
                  1009);
        EXPECT_EQ(text, c.reason);
    }
    // After four refused puts neither object's name has changed.
    EXPECT_EQ(crank->GetName(), "crank");
    EXPECT_EQ(rod->GetName(), "rod");
    wrapper->Invoke(0, InvokeKind::PropertyPut, {Variant::FromBStr("flywheel")});
    EXPECT_EQ(crank->GetName(), "flywheel");

    // Created after the renaming, so that notices from it cannot mix with those of the selection.
    NoticeRecorder recorder(crank);
    wrapper->Invoke("Selected", InvokeKind::PropertyPut, {Variant::FromBool(true)});
    EXPECT_TRUE(crank->IsSelected());
    EXPECT_EQ(recorder.tags, (std::vector<std::string>{"LKsl"}));
    EXPECT_EQ(wrapper->Invoke("Selected", InvokeKind::PropertyGet), Variant::FromBool(true));
    // No change, no notice.
    wrapper->Invoke("Selected", InvokeKind::PropertyPut, {Variant::FromI4(-1)});
    // The integer -1 converts to true, which the object already was, so the tag recorded by the
    // first put is still the only one.
    EXPECT_EQ(recorder.tags.size(), 1u);
}

TEST_F(ObjectWrapperTest, CellsAreCachedPerPropertyWhileTheirOwnerLives) {
    auto* box = Add(new TBoxBody);
    // The temporary pointer lets go at the end of this statement, leaving owner as the sole holder
    // of the wrapper. The release further down can therefore really end it.
    DispatchRef<DCVObject> owner(dynamic_cast<DCVObject*>(DCVObject::WrapObject(box).Get()));
    ASSERT_NE(owner, nullptr);
    DispatchRef<DCell> red = owner->GetCell(1424);
    EXPECT_EQ(owner->GetCell(1424), red);
    DispatchRef<DCell> green = owner->GetCell(1425);
    // The property number is the cache key, so another number gives another cell.
    EXPECT_NE(green, red);
    EXPECT_EQ(red->GetOwner(), owner.Get());
    EXPECT_EQ(red->GetPropertyId(), 1424);
    EXPECT_EQ(owner->GetCachedCellCount(), 2);
    EXPECT_EQ(red->GetRefCount(), 2u);  // the cache and the test
    green.Reset();
    // Dropping the test's reference does not empty the cache, which holds its own until the owner
    // ends.
    EXPECT_EQ(owner->GetCachedCellCount(), 2);

    // The owner goes first: the cell lives on without it, serving nothing.
    owner.Reset();
    EXPECT_EQ(red->GetOwner(), nullptr);
    // The cache's reference went with the owner, taking the count from 2 to 1.
    EXPECT_EQ(red->GetRefCount(), 1u);
    try {
        red->CommitEdit();
        // Reached only if nothing was thrown; without it a commit that wrongly succeeded would
        // pass unnoticed.
        ADD_FAILURE() << "an ownerless cell committed";
    } catch (const DispatchException& e) {
        EXPECT_EQ(e.GetCode(), 1010);
    }
    EXPECT_EQ(ErrorCode(*red, "Formula"), 1010);
}

TEST_F(ObjectWrapperTest, ADestroyedObjectLeavesItsWrapperAndCellsDetachedUntilReleased) {
    auto* sphere = Add(new TSphereBody, "bob");
    const int ends = KindWrapper::Ends();
    DispatchPtr wrapper = DCVObject::WrapObject(sphere);
    DispatchRef<DCell> cell = dynamic_cast<DCVObject*>(wrapper.Get())->GetCell(1424);
    ASSERT_NE(cell, nullptr);

    // The address is converted to the base class while the sphere is alive, and afterwards serves
    // purely as a lookup key that is never dereferenced.
    const Observable* key = sphere;
    sphere->Destroy();
    EXPECT_EQ(DObject::FindWrapper(key), nullptr);
    ASSERT_NE(ObjectWrapperMap::Instance(), nullptr);
    // The key goes as soon as the object is destroyed, but the map stays because the wrapper is
    // still held.
    EXPECT_EQ(ObjectWrapperMap::Instance()->GetKeyCount(), 0);
    EXPECT_TRUE(dynamic_cast<DObject*>(wrapper.Get())->IsDetached());

    // Every member, a put and the default member alike.
    for (const char* member : {"Name", "ID", "Type", "Selected", "Kind"}) {
        SCOPED_TRACE(member);
        try {
            wrapper->Invoke(member, InvokeKind::PropertyGet);
            ADD_FAILURE() << "a detached wrapper answered";
        } catch (const DispatchException& e) {
            EXPECT_EQ(e.GetCode(), 1010);
            EXPECT_EQ(e.GetDescription(), "The object no longer exists.");
            EXPECT_EQ(e.GetSource(), "Pendula 3D");
        }
    }
    // Writable members are refused too, and with the error for a lost object, although the put has
    // no value.
    EXPECT_EQ(ErrorCode(*wrapper, "Selected", InvokeKind::PropertyPut), 1010);
    try {
        wrapper->Invoke(0, InvokeKind::PropertyPut, {Variant::FromBStr("again")});
        ADD_FAILURE() << "a detached wrapper took a name";
    } catch (const DispatchException& e) {
        EXPECT_EQ(e.GetCode(), 1010);
    }
    try {
        cell->Invoke(1, InvokeKind::PropertyGet);
        ADD_FAILURE() << "a detached cell answered";
    } catch (const DispatchException& e) {
        EXPECT_EQ(e.GetCode(), 1010);
    }
    // CommitEdit is called directly here, not through Invoke, so it has to check for the lost
    // object itself.
    EXPECT_THROW(cell->CommitEdit(), DispatchException);
    EXPECT_THROW(dynamic_cast<DCVObject*>(wrapper.Get())->CommitEdit(), DispatchException);

    // Each is freed once, at its own last release; the map with the last
    // wrapper.
    wrapper.Reset();
    // Compared with the count taken before Destroy: losing the sphere detached the wrapper without
    // ending it, and this release ends it once.
    EXPECT_EQ(KindWrapper::Ends(), ends + 1);
    EXPECT_EQ(ObjectWrapperMap::Instance(), nullptr);
    // The cell outlives its wrapper, so its link back must be cleared; left as it was, it would
    // point at freed memory.
    EXPECT_EQ(cell->GetOwner(), nullptr);
    EXPECT_THROW(cell->Invoke(1, InvokeKind::PropertyGet), DispatchException);
    cell.Reset();
}

TEST_F(ObjectWrapperTest, AWrappedMetersColumnNoticesReachItsWrapper) {
    auto* meter = Add(new TMeter);
    auto* other = Add(new TMeter);
    DispatchPtr wrapper = DCVObject::WrapObject(meter);
    KindWrapper* meterWrapper = AsKindWrapper(wrapper);
    ASSERT_NE(meterWrapper, nullptr);

    // The meter starts without columns, so asking for column 1 makes columns 0 and 1, with a
    // notice for each.
    meter->EnsureColumn(1);
    meter->RemoveColumns(0, 2);
    other->EnsureColumn(0);  // not wrapped: nobody is told
    // A notice reads as tag, first column, number of columns. The two additions are told one by
    // one, while the removal of both columns is a single "clDL 0 2". Had the other meter's
    // addition got through, a further "clAD 0 1" would break the match.
    EXPECT_EQ(meterWrapper->columnNotices, (std::vector<std::string>{"clAD 0 1", "clAD 1 1", "clDL 0 2"}));
}

}  // namespace
}  // namespace object_wrapper_test_cpp
