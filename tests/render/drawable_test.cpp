// Drawables: selection names, redraw notices, deletion with their object,
// and the drawable list that owns them.

#include <gtest/gtest.h>

#include <vector>

#include "core/CoreClasses.h"
#include "core/TWorldObject.h"
#include "render/drawables/DrawableList.h"
#include "render/drawables/TGLDrawable.h"

namespace drawable_test_cpp {
namespace {

namespace {

// Puts bare drawables, world objects and lists together and records who is told what. Notices
// travel from a world object to its drawable, from there to the lists that hold it, and from each
// list to its owner. Destruction takes the same path: an object takes its drawable along, which
// leaves its lists after their owners were told. A list in turn destroys the drawables still in
// it. Objects are released through Destroy(), and owners are declared before their lists because a
// list keeps a pointer to its owner.
class PlainDrawable : public TGLDrawable {
public:
    explicit PlainDrawable(TWorldObject* object = nullptr, int* destroyed = nullptr)
        : TGLDrawable(nullptr, object), destroyed_(destroyed) {}
    ~PlainDrawable() override {
        if (destroyed_) ++*destroyed_;
    }
    void Draw(const RenderRequest&) override {}

private:
    int* destroyed_;
};

// Records what reaches it through the list.
class RecordingOwner : public DrawableListOwner {
public:
    void OnDrawableChanged(TGLDrawable* drawable) override { changed.push_back(drawable); }
    void OnDrawableRemoving(TGLDrawable* drawable) override {
        removing.push_back(drawable);
        // IndexOf gives 0 for a drawable that isn't listed, since places count from 1.
        if (list) stillListedWhenTold = list->IndexOf(drawable) != 0;
    }
    std::vector<TGLDrawable*> changed;
    std::vector<TGLDrawable*> removing;
    // Filled in after construction, because the list needs its owner first. While it is null the
    // check above is skipped.
    DrawableList* list = nullptr;
    bool stillListedWhenTold = false;
};

// Counts "GLGL" notices from what it watches.
class RedrawCounter : public Observable {
public:
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override {
        if (tag == FourCC("GLGL")) ++redraws;
        // Passed on to the base class so that its own handling of notices still takes place.
        Observable::Notify(tag, notice, sender);
    }
    int redraws = 0;
};

class DrawableTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterCoreClasses(); }
};

TEST_F(DrawableTest, SelectionNamesCountUpAndAreNeverReused) {
    // Peeking doesn't use the name up: the next drawable made gets exactly this one.
    const uint32_t first = TGLDrawable::PeekNextPickName();
    EXPECT_GE(first, 1u);
    auto* a = new PlainDrawable;
    auto* b = new PlainDrawable;
    EXPECT_EQ(a->GetPickName(), first);
    EXPECT_EQ(b->GetPickName(), first + 1);
    a->Destroy();
    b->Destroy();
    auto* c = new PlainDrawable;
    // Destroying a and b does not give their names back, so the third drawable gets first + 2.
    EXPECT_EQ(c->GetPickName(), first + 2);
    c->Destroy();
}

TEST_F(DrawableTest, OnlyColourVisibilityAndSelectionNoticesOfTheOwnObjectAskForARedraw) {
    auto* object = new TWorldObject;
    auto* other = new TWorldObject;
    auto* drawable = new PlainDrawable(object);
    // The drawable now hears from a second object too, so it has to look at the sender and not
    // only at the tag.
    other->AddObserver(drawable, true);
    RedrawCounter counter;
    drawable->AddObserver(&counter, true);

    for (const char* tag : {"LKcl", "Visi", "LKsl"}) object->NotifyChange(FourCC(tag));
    EXPECT_EQ(counter.redraws, 3);
    // Each of these two notices fails one half of the condition: the first has the right sender
    // with the wrong tag, the second the right tag with the wrong sender.
    object->NotifyChange(FourCC("Name"));
    other->NotifyChange(FourCC("LKcl"));
    EXPECT_EQ(counter.redraws, 3);

    // The counter lives on the stack and the other object was hooked up by hand, so both links are
    // undone here before either end goes away.
    drawable->RemoveObserver(&counter, true);
    other->RemoveObserver(drawable, true);
    drawable->Destroy();
    other->Destroy();
    // The drawable took itself off its object's observers when it was destroyed.
    EXPECT_EQ(object->GetObserverCount(), 0);
    object->Destroy();
}

TEST_F(DrawableTest, ADrawableGoesWithItsObjectAndLeavesItsListAfterTheOwnerWasTold) {
    RecordingOwner owner;
    DrawableList list(&owner);
    owner.list = &list;
    auto* object = new TWorldObject;
    int destroyed = 0;
    auto* drawable = new PlainDrawable(object, &destroyed);
    auto* unrelated = new PlainDrawable;
    list.Append(drawable);
    list.Append(unrelated);

    // One call sets off the whole chain: the object takes its drawable along, the list tells its
    // owner while the drawable is still listed, and only then drops it. The unrelated drawable
    // moves up from place 2 to place 1.
    object->Destroy();
    EXPECT_EQ(destroyed, 1);
    ASSERT_EQ(owner.removing.size(), 1u);
    EXPECT_EQ(owner.removing[0], drawable);
    EXPECT_TRUE(owner.stillListedWhenTold);
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list[1], unrelated);
}

TEST_F(DrawableTest, TheListPassesRedrawRequestsAndFindsDrawablesByName) {
    RecordingOwner owner;
    DrawableList list(&owner);
    auto* a = new PlainDrawable;
    auto* b = new PlainDrawable;
    list.Append(a);
    list.Append(b);
    b->AnnounceChange();
    ASSERT_EQ(owner.changed.size(), 1u);
    EXPECT_EQ(owner.changed[0], b);
    EXPECT_EQ(list.FindByPickName(a->GetPickName()), a);
    EXPECT_EQ(list.FindByPickName(b->GetPickName()), b);
    // No drawable has been given this name yet, and an unknown name gives null.
    EXPECT_EQ(list.FindByPickName(b->GetPickName() + 1000), nullptr);
}

// A drawable held at two places stays listed until both are gone, and when
// it goes away it leaves both. A drawable in two lists has its requests
// passed by each, the one that knows it first as well as the other.
TEST_F(DrawableTest, ADrawableAtTwoPlacesIsListedUntilBothAreGone) {
    RecordingOwner owner;
    DrawableList list(&owner);
    owner.list = &list;
    auto* twice = new PlainDrawable;
    auto* other = new PlainDrawable;
    list.Append(twice);
    list.Append(other);
    list.Append(twice);
    // The list goes from twice, other, twice to other, twice. The remaining place still has to
    // pass requests on, and the owner is told once.
    list.RemoveAt(1);
    EXPECT_EQ(list.IndexOf(twice), 2);
    twice->AnnounceChange();
    EXPECT_EQ(owner.changed, (std::vector<TGLDrawable*>{twice}));

    // The same from the other end: twice, other, twice loses its last place and becomes twice,
    // other.
    list.InsertAt(twice, 1);
    list.RemoveAt(3);
    EXPECT_EQ(list.IndexOf(twice), 1);
    owner.changed.clear();
    twice->AnnounceChange();
    EXPECT_EQ(owner.changed, (std::vector<TGLDrawable*>{twice}));
    // The last place goes, and with it the link to the list: the next request reaches nobody.
    // Removing doesn't destroy the drawable, which is used again below.
    list.RemoveAt(1);
    EXPECT_EQ(list.IndexOf(twice), 0);
    owner.changed.clear();
    twice->AnnounceChange();
    EXPECT_TRUE(owner.changed.empty());

    RecordingOwner secondOwner;
    DrawableList second(&secondOwner);
    list.Append(twice);
    second.Append(twice);
    // Two places in one list still make a single link, so secondOwner hears of each change once
    // and not twice.
    second.Append(twice);
    owner.changed.clear();
    twice->AnnounceChange();
    EXPECT_EQ(owner.changed, (std::vector<TGLDrawable*>{twice}));
    EXPECT_EQ(secondOwner.changed, (std::vector<TGLDrawable*>{twice}));
    // Both lists forget it when it goes, the second at both places, each
    // owner told once.
    const Observable* gone = twice;  // its Observable part, found before it goes
    // The first list shrinks from other, twice to other alone, and the second from two places to
    // none.
    twice->Destroy();
    EXPECT_EQ(owner.removing, (std::vector<TGLDrawable*>{twice}));
    EXPECT_EQ(secondOwner.removing, (std::vector<TGLDrawable*>{twice}));
    EXPECT_EQ(list.IndexOf(gone), 0);
    EXPECT_EQ(second.GetCount(), 0);
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list[1], other);
}

TEST_F(DrawableTest, AWalkSurvivesDrawablesGoingAwayWhileItRuns) {
    RecordingOwner owner;
    DrawableList list(&owner);
    std::vector<TWorldObject*> objects;
    for (int i = 0; i < 4; ++i) {
        objects.push_back(new TWorldObject);
        list.Append(new PlainDrawable(objects.back()));
    }
    std::vector<uint32_t> visited;
    // The iterator starts before the first drawable, so Next() has to be called before Current().
    DrawableIterator it(&list);
    while (it.Next()) {
        TGLDrawable* drawable = *it.Current();
        // The name is kept instead of the pointer, because a visited drawable may be gone when the
        // walk ends.
        visited.push_back(drawable->GetPickName());
        // The second drawable's visit takes itself and the third away.
        if (visited.size() == 2) {
            // Of places 1 to 4 the second and third vanish while the walk stands on the second.
            // The fourth drawable moves to place 2 and must be visited next, neither skipped nor
            // lost. The pointer taken above is dead from here on.
            objects[1]->Destroy();
            objects[2]->Destroy();
        }
    }
    ASSERT_EQ(visited.size(), 3u);
    EXPECT_EQ(visited[2], list[2]->GetPickName());
    EXPECT_EQ(list.GetCount(), 2);
    objects[0]->Destroy();
    objects[3]->Destroy();
    EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(DrawableTest, DestroyingTheListDestroysItsDrawablesAndFreesTheirObjects) {
    auto* object = new TWorldObject;
    int destroyed = 0;
    {
        RecordingOwner owner;
        DrawableList list(&owner);
        list.Append(new PlainDrawable(object, &destroyed));
        // A drawable without an object belongs to the list in the same way; it just has nothing to
        // unhook from.
        list.Append(new PlainDrawable(nullptr, &destroyed));
        EXPECT_EQ(object->GetObserverCount(), 1);
    }
    // Leaving the block destroys the list and with it both drawables. The object stays alive, with
    // no observer left that points to freed memory.
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(object->GetObserverCount(), 0);
    object->Destroy();
}

}  // namespace

}  // namespace
}  // namespace drawable_test_cpp
