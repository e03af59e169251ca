#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/Observable.h"
#include "core/ReferenceList.h"

namespace observable_test_cpp {
namespace {

namespace {

std::vector<std::string> events;

class Watcher : public Observable {
public:
    explicit Watcher(std::string name) : name(std::move(name)) {}
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override {
        events.push_back(name + " notify " + tag.ToString());
        lastNotice = &notice;
        lastSender = sender;
        if (onNotify) onNotify();
    }
    void OnObjectDeleted(Observable* object, bool flag) override {
        events.push_back(name + " deleted");
        if (onDeleted) onDeleted(object);
        Observable::OnObjectDeleted(object, flag);
    }
    std::string name;
    std::function<void()> onNotify;
    std::function<void(Observable*)> onDeleted;
    const ChangeNotice* lastNotice = nullptr;
    Observable* lastSender = nullptr;
};

// Made with new: Destroy deletes it.
class Subject : public Observable {
public:
    explicit Subject(int* destructions) : destructions_(destructions) {}
    ~Subject() override {
        ++*destructions_;
        events.push_back("subject gone");
    }

private:
    int* destructions_;
};

class ObservableTest : public ::testing::Test {
protected:
    void SetUp() override { events.clear(); }
};

}  // namespace

TEST_F(ObservableTest, UsesAreCountedPerObserver) {
    Observable subject;
    Watcher w("w");
    subject.AddObserver(&w, true);
    subject.AddObserver(&w, false);
    EXPECT_EQ(subject.GetObserverCount(), 1);
    subject.RemoveObserver(&w, true);
    const ObserverEntry* entry = subject.FindObserver(&w);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->useCount, 1);
    EXPECT_EQ(entry->notifyCount, 0);

    subject.NotifyChange("Name");
    EXPECT_TRUE(events.empty());  // no notices any more
    subject.NotifyObjectDeleted();
    EXPECT_EQ(events, (std::vector<std::string>{"w deleted"}));
    EXPECT_EQ(subject.GetObserverCount(), 0);

    Watcher stranger("s");
    subject.RemoveObserver(&stranger, true);  // not listed: nothing happens
}

TEST_F(ObservableTest, NoticesGoInOrderToAllButTheSender) {
    Observable subject;
    Watcher a("a"), b("b"), c("c");
    subject.AddObserver(&a, true);
    subject.AddObserver(&b, true);
    subject.AddObserver(&c, true);
    subject.AddObserver(&subject, true);  // never told its own notices
    TFrameNotice notice(&subject, 17);
    subject.NotifyObservers(notice);
    EXPECT_EQ(events, (std::vector<std::string>{"a notify FrAm", "b notify FrAm", "c notify FrAm"}));
    auto* frame = dynamic_cast<const TFrameNotice*>(b.lastNotice);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetFrame(), 17);
    EXPECT_TRUE(frame->MatchesTag("FrAm"));
    EXPECT_EQ(frame->GetSubject(), &subject);
    EXPECT_EQ(b.lastSender, &subject);

    events.clear();
    subject.RelayNotice(ChangeNotice(&a, "Move"), &b);
    EXPECT_EQ(events, (std::vector<std::string>{"a notify Move", "c notify Move"}));
}

TEST_F(ObservableTest, ObserversLeavingDuringANoticeDoNotDisturbTheOthers) {
    Observable subject;
    Watcher a("a"), b("b"), c("c"), d("d");
    for (Watcher* w : {&a, &b, &c, &d}) subject.AddObserver(w, true);
    b.onNotify = [&] { subject.RemoveObserver(&b, true); };
    subject.NotifyChange("Name");
    EXPECT_EQ(events, (std::vector<std::string>{"a notify Name", "b notify Name", "c notify Name", "d notify Name"}));

    events.clear();
    a.onNotify = [&] { subject.RemoveObserver(&a, true); subject.RemoveObserver(&c, true); };
    subject.NotifyChange("Name");
    EXPECT_EQ(events, (std::vector<std::string>{"a notify Name", "d notify Name"}));
    EXPECT_EQ(subject.GetObserverCount(), 1);
}

TEST_F(ObservableTest, DestroyWithoutObserversDeletesAtOnce) {
    int destructions = 0;
    (new Subject(&destructions))->Destroy();
    EXPECT_EQ(destructions, 1);
}

TEST_F(ObservableTest, DestroyTellsEveryObserverBeforeDeleting) {
    int destructions = 0;
    auto* subject = new Subject(&destructions);
    Watcher a("a"), b("b");
    subject->AddObserver(&a, false);
    subject->AddObserver(&b, true);
    // Observers asking the dying object to go are ignored: it is going.
    a.onDeleted = [](Observable* dying) { dying->OnObjectDeleted(nullptr, true); };
    subject->Destroy();
    EXPECT_EQ(destructions, 1);
    EXPECT_EQ(events, (std::vector<std::string>{"b deleted", "a deleted", "subject gone"}));
}

// Deletion asked for while the object tells its observers that it goes away
// runs exactly once, after all of them were told, whichever way it is asked.
TEST_F(ObservableTest, DeletionAskedForDuringTheDeletedNoticeRunsOnceAtTheEnd) {
    for (bool viaDestroy : {false, true}) {
        SCOPED_TRACE(viaDestroy ? "Destroy" : "OnObjectDeleted with flag");
        events.clear();
        int destructions = 0;
        auto* subject = new Subject(&destructions);
        Watcher a("a"), b("b"), c("c");
        for (Watcher* w : {&a, &b, &c}) subject->AddObserver(w, true);
        auto askToGo = [viaDestroy](Observable* dying) {
            if (viaDestroy)
                dying->Destroy();
            else
                dying->OnObjectDeleted(nullptr, true);
        };
        c.onDeleted = askToGo;
        b.onDeleted = askToGo;
        subject->NotifyObjectDeleted();
        EXPECT_EQ(destructions, 1);
        EXPECT_EQ(events, (std::vector<std::string>{"c deleted", "b deleted", "a deleted", "subject gone"}));
    }
}

TEST_F(ObservableTest, ThrowingObserverLeavesAutoDeleteRestored) {
    int destructions = 0;
    auto* subject = new Subject(&destructions);
    Watcher a("a");
    subject->AddObserver(&a, true);
    a.onDeleted = [](Observable*) { throw std::runtime_error("refused"); };
    EXPECT_THROW(subject->NotifyObjectDeleted(), std::runtime_error);
    EXPECT_EQ(destructions, 0);
    subject->OnObjectDeleted(nullptr, true);  // deletes at once again
    EXPECT_EQ(destructions, 1);
}

TEST_F(ObservableTest, SubjectDestroyedByAnObserverDuringANoticeEndsTheWalk) {
    int destructions = 0;
    auto* subject = new Subject(&destructions);
    Watcher a("a"), b("b");
    subject->AddObserver(&a, true);
    subject->AddObserver(&b, true);
    a.onNotify = [subject] { subject->Destroy(); };
    a.onDeleted = [&a](Observable*) { a.onNotify = nullptr; };
    subject->NotifyChange("Name");
    EXPECT_EQ(destructions, 1);
    EXPECT_EQ(events, (std::vector<std::string>{"a notify Name", "b deleted", "a deleted", "subject gone"}));
}

TEST(ReferenceList, NodesUnlinkThemselvesAndTheHeadUnlinksAll) {
    ReferenceNode a, c;
    auto list = std::make_unique<ReferenceList>();
    list->Link(&a);
    {
        ReferenceNode b(list.get());
        list->Link(&c);
        // Front insertion: c, b, a.
        EXPECT_EQ(list->Next(nullptr), &c);
        EXPECT_EQ(list->Next(&c), &b);
        EXPECT_EQ(list->Next(&b), &a);
        EXPECT_EQ(list->Next(&a), nullptr);
    }
    EXPECT_EQ(list->Next(&c), &a);  // the destroyed middle node left the order intact

    ReferenceNode copy(a);  // a copy joins the same list
    EXPECT_EQ(copy.GetList(), list.get());
    ReferenceList other;
    copy.Rebind(&other);
    EXPECT_EQ(other.Next(nullptr), &copy);
    EXPECT_EQ(list->Next(nullptr), &c);
    copy.Rebind(nullptr);
    EXPECT_TRUE(other.IsEmpty());
    other.Unlink(&a);  // a node of another list is left alone
    EXPECT_EQ(a.GetList(), list.get());

    list.reset();
    EXPECT_EQ(a.GetList(), nullptr);
    EXPECT_EQ(c.GetList(), nullptr);
    EXPECT_EQ(c.GetNext(), nullptr);
}

}  // namespace
}  // namespace observable_test_cpp
