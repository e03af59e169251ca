/*
 * Exercises a group of world objects: adding, removing, finding and destroying children, and the
 * notices that go with it. A recorder observes the group and collects the tags it sends, "IAdd"
 * and "IRem", while the group in turn observes its children and passes their notices to
 * OnChildChanged. The group does not own its children, so tests keep them in owning pointers or
 * destroy them by hand.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/ClassRegistry.h"
#include "core/TGroup.h"
#include "world_object_fakes.h"

namespace group_test_cpp {
namespace {

using namespace testing_support;

namespace {

// A group that records its children's notices and can be told to refuse a child.
class History : public TGroup {
public:
    History() : TGroup(true, true) {}
    const ClassTagEntry& GetClassEntry() const override { return ClassEntryFor(FourCC("Hist")); }

    void OnChildChanged(const FourCC& tag, const ChangeNotice& /*notice*/, TWorldObject* child) override {
        changed.push_back({tag, child});
    }
    void OnChildAdded(TWorldObject* child) override {
        // Throws before the base class handler runs, so AddChild is interrupted partway and has to
        // undo what it did.
        if (refuse) throw std::runtime_error("refused");
        TGroup::OnChildAdded(child);
    }

    std::vector<std::pair<FourCC, TWorldObject*>> changed;
    bool refuse = false;
};

// Logs its own destruction.
class Logged : public TWorldObject {
public:
    Logged(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}
    ~Logged() override { log_->push_back(name_); }

private:
    // Not owned. The log must outlive the object, since the destructor writes to it.
    std::vector<std::string>* log_;
    std::string name_;
};

class GroupTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterClasses();
        group->AddObserver(&recorder, true);
    }
    // Detaches the recorder while both it and the group are still alive; the members are destroyed
    // only after this.
    void TearDown() override { group->RemoveObserver(&recorder, true); }

    NoticeRecorder recorder;
    Owned<History> group = Make<History>();
};

TEST_F(GroupTest, NewGroupIsEmptyWithItsFlagsAndGeneratedName) {
    EXPECT_EQ(group->GetChildCount(), 0);
    EXPECT_TRUE(group->GetGroupFlag());
    EXPECT_TRUE(group->IsPersistent());
    EXPECT_EQ(group->GetId(), 10000);
    group->SetId(100001);
    // With no name set, the name is made from the class tag and the id.
    EXPECT_EQ(group->GetName(), "Hist[100001]");

    TWorldObject plain;
    EXPECT_FALSE(plain.GetGroupFlag());
}

TEST_F(GroupTest, AddingTwiceGivesOneEntryAndOneIAdd) {
    auto child = Make<TWorldObject>();
    group->AddChild(child.get());
    group->AddChild(child.get());
    EXPECT_EQ(group->GetChildCount(), 1);
    ASSERT_EQ(recorder.Tags(), (std::vector<std::string>{"IAdd"}));
    EXPECT_EQ(recorder.notices[0].object, child.get());
    EXPECT_EQ(recorder.notices[0].subject, static_cast<Observable*>(group.get()));

    group->RemoveChild(child.get());
    group->RemoveChild(child.get());  // no longer a child: nothing happens
    EXPECT_EQ(recorder.Tags(), (std::vector<std::string>{"IAdd", "IRem"}));
    EXPECT_EQ(recorder.notices[1].object, child.get());
}

TEST_F(GroupTest, DestroyedChildLeavesTheGroupWithIRem) {
    // A raw pointer, because the test destroys this child itself; an owning pointer would do so a
    // second time.
    auto* child = new TWorldObject;
    auto keeper = Make<TWorldObject>();
    group->AddChild(child);
    group->AddChild(keeper.get());
    // Drops the two IAdd notices so that only the effect of the destruction is left to check.
    recorder.notices.clear();

    child->Destroy();
    EXPECT_EQ(group->GetChildCount(), 1);
    EXPECT_TRUE(group->HasChild(keeper.get()));
    EXPECT_EQ(recorder.Tags(), (std::vector<std::string>{"IRem"}));
}

TEST_F(GroupTest, RefusedChildLeavesTheListAsItWas) {
    auto first = Make<TWorldObject>();
    auto refused = Make<TWorldObject>();
    group->AddChild(first.get());
    group->refuse = true;
    // The exception reaches the caller, but the group is left with its one earlier child.
    EXPECT_THROW(group->AddChild(refused.get()), std::runtime_error);
    EXPECT_EQ(group->GetChildCount(), 1);
    EXPECT_FALSE(group->HasChild(refused.get()));
    EXPECT_EQ(refused->GetObserverCount(), 0);  // the child list let go of it
}

TEST_F(GroupTest, RemoveAllKeepsChildrenAliveAndDestroyAllDestroysLastFirst) {
    std::vector<std::string> log;
    auto* a = new Logged(&log, "a");
    auto* b = new Logged(&log, "b");
    auto* c = new Logged(&log, "c");
    for (TWorldObject* o : {static_cast<TWorldObject*>(a), static_cast<TWorldObject*>(b),
                            static_cast<TWorldObject*>(c)})
        group->AddChild(o);

    group->RemoveAllChildren();
    EXPECT_EQ(group->GetChildCount(), 0);
    EXPECT_TRUE(log.empty());
    // Removing all children still sends one notice for each.
    EXPECT_EQ(recorder.Count("IRem"), 3);

    // The same three objects can be added again, as removal neither destroyed them nor left them
    // marked as children.
    for (TWorldObject* o : {static_cast<TWorldObject*>(a), static_cast<TWorldObject*>(b),
                            static_cast<TWorldObject*>(c)})
        group->AddChild(o);
    // Destroys the objects themselves, from the last child to the first. The pointers a, b and c
    // must not be used after this.
    group->DestroyAllChildren();
    EXPECT_EQ(log, (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(group->GetChildCount(), 0);
}

TEST_F(GroupTest, ChildNoticesReachOnChildChangedAndOthersDoNot) {
    auto child = Make<TWorldObject>();
    auto stranger = Make<TWorldObject>();
    group->AddChild(child.get());
    // The group now hears this object too, so a notice's arrival is not enough: OnChildChanged
    // must be reached only for objects in the child list.
    stranger->AddObserver(group.get(), true);  // heard, but not a child

    child->SetSelected(true);
    stranger->SetSelected(true);
    ASSERT_EQ(group->changed.size(), 1u);
    EXPECT_EQ(group->changed[0].first, FourCC("LKsl"));
    EXPECT_EQ(group->changed[0].second, child.get());
    // The stranger goes away at the end of the test while the group lives on, so the link between
    // them is cut first.
    stranger->RemoveObserver(group.get(), true);
}

TEST_F(GroupTest, FindsChildrenByExactName) {
    auto a = Make<TWorldObject>();
    auto b = Make<TWorldObject>();
    a->SetName("Body");
    b->SetId(2);
    group->AddChild(a.get());
    group->AddChild(b.get());
    EXPECT_EQ(group->FindObjectByName("Body"), a.get());
    EXPECT_EQ(group->FindObjectByName("body"), nullptr);
    // Object b was given only an id, and is found by the name generated from it. The search is
    // case-sensitive, as "body" shows.
    EXPECT_EQ(group->FindObjectByName("[2]"), b.get());
}

TEST_F(GroupTest, DestroyingTheGroupLeavesChildrenAlive) {
    auto child = Make<TWorldObject>();
    auto* doomed = new History;
    doomed->AddChild(child.get());
    doomed->Destroy();
    // The group must stop observing its children as it goes. Otherwise the next line would send a
    // notice to a destroyed object.
    EXPECT_EQ(child->GetObserverCount(), 0);
    child->SetSelected(true);  // nobody left to tell
}

}  // namespace

}  // namespace
}  // namespace group_test_cpp
