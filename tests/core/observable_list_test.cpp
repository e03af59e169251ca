/*
 * Checks how object lists and observed numbers keep their links to the things they watch, through
 * changes and destruction. A list observes its elements and can itself be observed: an element's
 * notice goes to the list, and a list made with true passes it on to its own observers, where
 * recorders collect it. The later tests link dependents to observed numbers, a link known to both
 * sides that either side may end. Observers are held by plain address, so a recorder that would go
 * before its list is detached first.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/ObservableList.h"
#include "core/ObservedLong.h"
#include "core/TWorldObject.h"
#include "world_object_fakes.h"

namespace observable_list_test_cpp {
namespace {

using namespace testing_support;

namespace {

class ObservableListTest : public ::testing::Test {
protected:
    // Runs before each test, not once per suite, so RegisterClasses is called repeatedly in one
    // process.
    void SetUp() override { RegisterClasses(); }
};

TEST_F(ObservableListTest, AnnouncingListTellsAdditionsAndRemovalsWithTheElement) {
    auto a = Make<TWorldObject>();
    auto b = Make<TWorldObject>();
    ObservableList list(true);
    NoticeRecorder recorder;
    list.AddObserver(&recorder, true);

    list.Add(a.get());
    // Positions count from 1. Inserting at 1 moves a to position 2, which is why RemoveAt(2) below
    // takes out a and not b.
    list.InsertAt(b.get(), 1);
    EXPECT_EQ(list[1], b.get());
    EXPECT_EQ(list[2], a.get());
    list.RemoveAt(2);
    ASSERT_EQ(recorder.Tags(), (std::vector<std::string>{"Ladd", "Ladd", "LRem"}));
    EXPECT_EQ(recorder.notices[0].object, a.get());
    EXPECT_EQ(recorder.notices[1].object, b.get());
    EXPECT_EQ(recorder.notices[2].object, a.get());
    EXPECT_EQ(recorder.notices[2].subject, static_cast<Observable*>(&list));

    // The list watches what it holds, and only that.
    EXPECT_NE(b->FindObserver(&list), nullptr);
    EXPECT_EQ(a->FindObserver(&list), nullptr);
    // The recorder is declared after the list and so is destroyed before it. The list still holds
    // b and would announce its removal to the recorder while being destroyed.
    list.RemoveObserver(&recorder, true);
}

TEST_F(ObservableListTest, DeletedElementLeavesEveryListAndAnnouncingOnesSayLRem) {
    // A plain pointer, because the object is ended by its own Destroy call below and must not have
    // a holder that ends it again.
    auto* doomed = new TWorldObject;
    auto keeper = Make<TWorldObject>();
    ObservableList loud1(true), loud2(true), quiet(false);
    NoticeRecorder r1, r2, rq;
    loud1.AddObserver(&r1, true);
    loud2.AddObserver(&r2, true);
    quiet.AddObserver(&rq, true);
    for (ObservableList* list : {&loud1, &loud2, &quiet}) {
        list->Add(keeper.get());
        list->Add(doomed);
    }
    // Drops the Ladd notices of the setup, so what is recorded afterwards comes from the deletion
    // alone.
    r1.notices.clear();
    r2.notices.clear();
    EXPECT_TRUE(rq.notices.empty());  // a quiet list announces nothing

    doomed->Destroy();
    for (ObservableList* list : {&loud1, &loud2, &quiet}) {
        ASSERT_EQ(list->GetCount(), 1);
        EXPECT_EQ((*list)[1], keeper.get());
    }
    EXPECT_EQ(r1.Tags(), (std::vector<std::string>{"LRem"}));
    EXPECT_EQ(r2.Tags(), (std::vector<std::string>{"LRem"}));
    EXPECT_TRUE(rq.notices.empty());

    loud1.RemoveObserver(&r1, true);
    loud2.RemoveObserver(&r2, true);
    quiet.RemoveObserver(&rq, true);
}

TEST_F(ObservableListTest, AnnouncingListRelaysItsElementsNotices) {
    auto inside = Make<TWorldObject>();
    auto outside = Make<TWorldObject>();
    ObservableList loud(true), quiet(false);
    // Added before the recorders are attached, so no Ladd notice gets mixed in with the relayed
    // ones.
    loud.Add(inside.get());
    quiet.Add(inside.get());
    NoticeRecorder loudHeard, quietHeard;
    loud.AddObserver(&loudHeard, true);
    quiet.AddObserver(&quietHeard, true);

    inside->SetSelected(true);
    outside->SetSelected(true);
    ASSERT_EQ(loudHeard.Tags(), (std::vector<std::string>{"LKsl"}));
    // A relayed notice still names the element as subject and sender. In an LRem notice the
    // subject is the list.
    EXPECT_EQ(loudHeard.notices[0].subject, static_cast<Observable*>(inside.get()));
    EXPECT_EQ(loudHeard.notices[0].sender, static_cast<Observable*>(inside.get()));
    EXPECT_TRUE(quietHeard.notices.empty());

    loud.RemoveObserver(&loudHeard, true);
    quiet.RemoveObserver(&quietHeard, true);
}

TEST_F(ObservableListTest, ElementsAreFoundByTheirObservablePartThroughEveryChange) {
    auto a = Make<TWorldObject>();
    auto b = Make<TWorldObject>();
    auto outside = Make<TWorldObject>();
    ObservableList list(true);
    list.Add(a.get());
    list.Add(b.get());
    list.Add(a.get());  // held twice
    // Notices carry only the Observable part of an object. FindObservable turns that address into
    // a position, 0 if it is not held, and FindElement turns it back into the element or null.
    const Observable* partA = a.get();
    const Observable* partB = b.get();
    EXPECT_EQ(list.FindObservable(partA), 1);
    EXPECT_EQ(list.FindObservable(partB), 2);
    EXPECT_EQ(list.FindElement(partB), b.get());
    EXPECT_EQ(list.FindObservable(outside.get()), 0);
    EXPECT_EQ(list.FindElement(outside.get()), nullptr);
    EXPECT_EQ(list.FindElement(nullptr), nullptr);

    // A reordering keeps the elements; one of two places left keeps it held.
    list[1] = b.get();
    // The list goes from a, b, a through b, b, a to b, a, a. Neither element ever drops to zero
    // places, so both must stay held throughout.
    list[2] = a.get();
    EXPECT_EQ(list.FindObservable(partA), 2);
    list.RemoveAt(2);
    EXPECT_EQ(list.FindObservable(partA), 2);
    EXPECT_EQ(list.FindElement(partA), a.get());
    list.RemoveAt(2);
    EXPECT_EQ(list.FindObservable(partA), 0);
    EXPECT_EQ(list.FindElement(partA), nullptr);

    // Only elements' notices are relayed, also after they left.
    NoticeRecorder heard;
    list.AddObserver(&heard, true);
    a->SetSelected(true);
    b->SetSelected(true);
    // Takes out b, the last element left, which causes the LRem. The single LKsl before it came
    // from b, as a had already left.
    list.RemoveAt(1);
    b->SetSelected(false);
    EXPECT_EQ(heard.Tags(), (std::vector<std::string>{"LKsl", "LRem"}));
    list.RemoveObserver(&heard, true);
}

// The list knows an element's notice from the count of places the element's
// own observer entry keeps for it: watching an object is not holding it, and
// an element watched by many (where the entry is not walked for) is still
// known by the list's table.
TEST_F(ObservableListTest, OnlyHeldSendersAreRelayedHoweverTheyAreWatched) {
    auto held = Make<TWorldObject>();
    auto watched = Make<TWorldObject>();
    auto crowded = Make<TWorldObject>();
    auto crowdedOutside = Make<TWorldObject>();
    // Forty observers on an element make the crowded case. The same crowd also watches an object
    // outside the list, so both answers are tested under that condition.
    std::vector<std::unique_ptr<NoticeRecorder>> crowd(40);
    for (auto& r : crowd) {
        r = std::make_unique<NoticeRecorder>();
        crowded->AddObserver(r.get(), true);
        crowdedOutside->AddObserver(r.get(), true);
    }
    ObservableList list(true);
    list.Add(held.get());
    list.Add(held.get());
    list.Add(crowded.get());
    // Makes the list an observer without adding the object. The list hears its notices but must
    // not pass them on.
    watched->AddObserver(&list, true);
    crowdedOutside->AddObserver(&list, true);
    NoticeRecorder heard;
    list.AddObserver(&heard, true);

    struct Case {
        TWorldObject* sender;
        bool relayed;
    };
    for (const Case& c : {Case{held.get(), true}, Case{watched.get(), false}, Case{crowded.get(), true},
                          Case{crowdedOutside.get(), false}}) {
        heard.notices.clear();
        // Toggling makes sure that each call is a real change, whatever the state was before.
        c.sender->SetSelected(!c.sender->IsSelected());
        // The element held at two places is still relayed once, not once for each place.
        EXPECT_EQ(heard.Count("LKsl"), c.relayed ? 1 : 0) << c.sender->GetId();
        EXPECT_EQ(list.FindSender(c.sender), c.relayed ? c.sender : nullptr);
    }

    // One of two places left: still held; both left: no longer.
    list.RemoveAt(1);
    // The loop above left held selected. Deselecting and later selecting it again are therefore
    // real changes, so the silence at the end shows that it is no longer held.
    heard.notices.clear();
    held->SetSelected(false);
    EXPECT_EQ(heard.Count("LKsl"), 1);
    list.RemoveAt(1);
    heard.notices.clear();
    held->SetSelected(true);
    EXPECT_EQ(heard.Count("LKsl"), 0);
    EXPECT_EQ(list.FindSender(held.get()), nullptr);

    list.RemoveObserver(&heard, true);
    // The list was attached to these two by AddObserver and not by Add, so the test detaches it in
    // the same way.
    watched->RemoveObserver(&list, true);
    crowdedOutside->RemoveObserver(&list, true);
    for (auto& r : crowd) {
        crowded->RemoveObserver(r.get(), true);
        crowdedOutside->RemoveObserver(r.get(), true);
    }
}

TEST_F(ObservableListTest, DestroyingTheListRemovesEveryElementLastFirst) {
    auto a = Make<TWorldObject>();
    auto b = Make<TWorldObject>();
    NoticeRecorder recorder;
    {
        ObservableList list(true);
        list.Add(a.get());
        list.Add(b.get());
        // Attached after the additions, so only removals are recorded. The recorder lives outside
        // the block and outlasts the list, so it needs no RemoveObserver.
        list.AddObserver(&recorder, true);
    }
    ASSERT_EQ(recorder.Tags(), (std::vector<std::string>{"LRem", "LRem"}));
    EXPECT_EQ(recorder.notices[0].object, b.get());
    EXPECT_EQ(recorder.notices[1].object, a.get());
    // A count of zero shows that the dying list took itself off both elements and left no address
    // behind.
    EXPECT_EQ(a->GetObserverCount(), 0);
    EXPECT_EQ(b->GetObserverCount(), 0);
}

// A formula reference that names objects by identifier.
class IdReference : public ValueDependent {
public:
    explicit IdReference(std::vector<TWorldObject*> objects) : objects_(std::move(objects)) {}
    // Searches by the current identifier. Null means that no object has the key, and LinkByKey
    // then returns false, as with 99 below.
    ObservedLong* LookUpSubject(int32_t key) override {
        for (TWorldObject* o : objects_)
            if (o->GetId() == key) return &o->GetIdSubject();
        return nullptr;
    }
    void OnValueChanged(int32_t oldValue, int32_t newValue) override { changes.push_back({oldValue, newValue}); }
    void OnSubjectReleased(int32_t value) override { released.push_back(value); }

    std::vector<std::pair<int32_t, int32_t>> changes;
    std::vector<int32_t> released;

private:
    // Not owned: the objects must outlive the lookups made through this reference.
    std::vector<TWorldObject*> objects_;
};

TEST_F(ObservableListTest, IdentifierChangeReachesEachLinkedReferenceOnce) {
    auto object = Make<TWorldObject>();
    object->SetId(3);
    IdReference first({object.get()}), second({object.get()});
    EXPECT_TRUE(first.LinkByKey(3));
    EXPECT_TRUE(first.LinkByKey(3));  // linked once only
    second.AddSubject(&object->GetIdSubject());
    EXPECT_FALSE(second.LinkByKey(99));
    // Two links and not three: the repeated LinkByKey succeeded without adding one, and a link
    // made by AddSubject counts like one made by key.
    EXPECT_EQ(object->GetIdSubject().GetDependentCount(), 2);

    object->SetId(8);
    EXPECT_EQ(first.changes, (std::vector<std::pair<int32_t, int32_t>>{{3, 8}}));
    EXPECT_EQ(second.changes, (std::vector<std::pair<int32_t, int32_t>>{{3, 8}}));
}

TEST_F(ObservableListTest, DependencyLinksStaySymmetricWhicheverSideGoesFirst) {
    IdReference reference(std::vector<TWorldObject*>{});
    {
        ObservedLong subject(5);
        reference.AddSubject(&subject);
        EXPECT_TRUE(reference.DependsOn(&subject));
        EXPECT_TRUE(subject.HasDependent(&reference));
    }  // the subject goes: the reference is released
    EXPECT_EQ(reference.GetSubjectCount(), 0);
    EXPECT_EQ(reference.released, (std::vector<int32_t>{5}));

    ObservedLong subject(6);
    {
        IdReference shortLived(std::vector<TWorldObject*>{});
        subject.AddDependent(&shortLived);
        EXPECT_TRUE(shortLived.DependsOn(&subject));
    }  // the dependent goes: the subject forgets it
    EXPECT_EQ(subject.GetDependentCount(), 0);
    // The value is 7 from here on, which is why the release at the end of the test reports 7 and
    // not 6.
    subject.Set(7);  // must not reach the destroyed dependent

    subject.AddDependent(&reference);
    // Unlinking from the subject's side also tells the dependent that it was released, just as the
    // subject's destruction did with 5.
    subject.RemoveDependent(&reference);
    EXPECT_FALSE(reference.DependsOn(&subject));
    EXPECT_EQ(reference.released, (std::vector<int32_t>{5, 7}));
}

// A dependent that unlinks itself when told of a change.
class OneShotReference : public IdReference {
public:
    using IdReference::IdReference;
    // Records the change first and then unlinks. The loop ends only if subject_ is the one subject
    // this reference is linked to.
    void OnValueChanged(int32_t oldValue, int32_t newValue) override {
        IdReference::OnValueChanged(oldValue, newValue);
        while (GetSubjectCount() > 0) subject_->RemoveDependent(this);
    }
    // Not owned, and must be set before the first change arrives, since OnValueChanged calls
    // through it.
    ObservedLong* subject_ = nullptr;
};

TEST_F(ObservableListTest, DependentMayUnlinkWhileBeingTold) {
    ObservedLong subject(1);
    OneShotReference a(std::vector<TWorldObject*>{}), b(std::vector<TWorldObject*>{});
    a.subject_ = &subject;
    b.subject_ = &subject;
    subject.AddDependent(&a);
    subject.AddDependent(&b);
    // The first dependent told removes itself inside the call, so the subject's dependents shrink
    // from two to one while they are still being told. Both must hear the change exactly once.
    subject.Set(2);
    EXPECT_EQ(a.changes.size(), 1u);
    EXPECT_EQ(b.changes.size(), 1u);  // not skipped after a left
    EXPECT_EQ(subject.GetDependentCount(), 0);
}

}  // namespace

}  // namespace
}  // namespace observable_list_test_cpp
