#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/Observable.h"
#include "core/ReferenceList.h"
#include "core/Tags.h"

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

// Past a few dozen observers the subject keeps them in a set as well; the
// order of notices and the counts of uses must not notice the difference,
// whichever way the observers come and go across that size.
TEST_F(ObservableTest, ManyObserversKeepTheirOrderAndCountsWhileTheyComeAndGo) {
    struct Uses {
        Watcher* watcher;
        int use;
        int notify;
    };
    std::vector<std::unique_ptr<Watcher>> watchers;
    for (int i = 0; i < 80; ++i) watchers.push_back(std::make_unique<Watcher>("w" + std::to_string(i)));
    Observable subject;
    std::vector<Uses> model;  // in the order the subject must keep
    std::mt19937 random(7);
    size_t fewest = 80, most = 0;
    auto check = [&] {
        ASSERT_EQ(subject.GetObserverCount(), static_cast<long>(model.size()));
        for (const auto& w : watchers) {
            auto it = std::find_if(model.begin(), model.end(), [&](const Uses& u) { return u.watcher == w.get(); });
            const ObserverEntry* entry = subject.FindObserver(w.get());
            if (it == model.end()) {
                ASSERT_EQ(entry, nullptr) << w->name;
                continue;
            }
            ASSERT_NE(entry, nullptr) << w->name;
            EXPECT_EQ(entry->useCount, it->use);
            EXPECT_EQ(entry->notifyCount, it->notify);
        }
        events.clear();
        subject.NotifyChange("Name");
        std::vector<std::string> expected;
        for (const Uses& u : model)
            if (u.notify > 0) expected.push_back(u.watcher->name + " notify Name");
        EXPECT_EQ(events, expected);
    };
    // Up to all 80, down to a handful, and up again: across the set's
    // making and dropping more than once.
    for (int phase = 0; phase < 3; ++phase) {
        const bool growing = phase != 1;
        for (int op = 0; op < 400; ++op) {
            // Shrinking, mostly observers that are there leave.
            Watcher* w = !growing && !model.empty() && random() % 4 != 0
                             ? model[random() % model.size()].watcher
                             : watchers[random() % watchers.size()].get();
            const bool wantsNotify = random() % 2 == 0;
            auto it = std::find_if(model.begin(), model.end(), [&](const Uses& u) { return u.watcher == w; });
            if (growing == (random() % 4 != 0)) {
                subject.AddObserver(w, wantsNotify);
                if (it == model.end()) it = model.insert(model.end(), Uses{w, 0, 0});
                ++it->use;
                it->notify += wantsNotify ? 1 : 0;
            } else {
                subject.RemoveObserver(w, wantsNotify);
                if (it == model.end()) continue;
                --it->use;
                if (wantsNotify && it->notify > 0) --it->notify;
                if (it->use == 0) model.erase(it);
            }
            if (phase > 0) fewest = std::min(fewest, model.size());
            most = std::max(most, model.size());
            if (op % 50 == 49) check();
        }
        check();
    }
    EXPECT_GE(most, 60u);
    EXPECT_LE(fewest, 12u);
    // Told of the subject's end last first, each once.
    events.clear();
    subject.NotifyObjectDeleted();
    std::vector<std::string> expected;
    for (auto u = model.rbegin(); u != model.rend(); ++u) expected.push_back(u->watcher->name + " deleted");
    EXPECT_EQ(events, expected);
    EXPECT_EQ(subject.GetObserverCount(), 0);
}

// With a single observer the notice is passed without a live walk; what the
// observer does meanwhile must come out as it does with several.
TEST_F(ObservableTest, ASoleObserverMayLeaveAddOthersOrEndTheSubjectWhileBeingTold) {
    Observable subject;
    Watcher a("a"), b("b");
    subject.AddObserver(&a, true);
    a.onNotify = [&] { subject.AddObserver(&b, true); };
    subject.NotifyChange("Name");
    EXPECT_EQ(events, (std::vector<std::string>{"a notify Name"}));  // b came after the walk's end
    a.onNotify = [&] { subject.RemoveObserver(&a, true); };
    events.clear();
    subject.NotifyChange("Name");
    EXPECT_EQ(events, (std::vector<std::string>{"a notify Name", "b notify Name"}));
    events.clear();
    subject.NotifyChange("Name");
    EXPECT_EQ(events, (std::vector<std::string>{"b notify Name"}));
    // Neither the sender nor an observer without notices is told.
    subject.RelayNotice(ChangeNotice(&subject, "Move"), &b);
    subject.RemoveObserver(&b, true);
    subject.AddObserver(&b, false);
    subject.NotifyChange("Name");
    EXPECT_EQ(events, (std::vector<std::string>{"b notify Name"}));
    subject.RemoveObserver(&b, false);

    int destructions = 0;
    auto* doomed = new Subject(&destructions);
    doomed->AddObserver(&a, true);
    a.onNotify = [doomed] { doomed->Destroy(); };
    a.onDeleted = [&a](Observable*) { a.onNotify = nullptr; };
    events.clear();
    doomed->NotifyChange("Name");
    EXPECT_EQ(destructions, 1);
    EXPECT_EQ(events, (std::vector<std::string>{"a notify Name", "a deleted", "subject gone"}));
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

// A member (a world object observing its world) is told every notice but
// those of children coming and going; observers that follow the children
// are told those in the order they came, whether they follow from the
// start or begin (or stop) later, whether the subject keeps its observers
// in a table or walks them, and while observers leave from anywhere.
TEST_F(ObservableTest, MembersAreToldAllButTheChildNoticesAndTheOthersKeepTheirOrder) {
    struct Uses {
        Watcher* watcher;
        int use = 0;
        int notify = 0;
        int member = 0;
    };
    std::vector<std::unique_ptr<Watcher>> watchers;
    for (int i = 0; i < 90; ++i) watchers.push_back(std::make_unique<Watcher>("w" + std::to_string(i)));
    Observable subject;
    std::vector<Uses> model;
    std::mt19937 random(23);
    auto told = [&](bool childNotice) {
        std::vector<std::string> expected;
        for (const Uses& u : model)
            if (childNotice ? u.notify > u.member : u.notify > 0) expected.push_back(u.watcher->name + " notify IAdd");
        return expected;
    };
    auto check = [&] {
        ASSERT_EQ(subject.GetObserverCount(), static_cast<long>(model.size()));
        for (const Uses& u : model) {
            const ObserverEntry* entry = subject.FindObserver(u.watcher);
            ASSERT_NE(entry, nullptr) << u.watcher->name;
            EXPECT_EQ(entry->useCount, u.use);
            EXPECT_EQ(entry->notifyCount, u.notify);
            EXPECT_EQ(entry->memberCount, u.member);
        }
        events.clear();
        subject.NotifyChildObservers(ChangeNotice(&subject, tags::kChildAdded));
        EXPECT_EQ(events, told(true));
        events.clear();
        subject.NotifyChange("IAdd");
        EXPECT_EQ(events, told(false));
    };
    // Three rounds up to all 90 and down to a few, with each kind of use.
    for (int round = 0; round < 3; ++round) {
        for (int op = 0; op < 600; ++op) {
            const bool growing = op < 300;
            Watcher* w = !growing && !model.empty() ? model[random() % model.size()].watcher
                                                    : watchers[random() % watchers.size()].get();
            auto it = std::find_if(model.begin(), model.end(), [&](const Uses& u) { return u.watcher == w; });
            const int kind = static_cast<int>(random() % 3);  // 0 silent, 1 notices, 2 member
            if (growing == (random() % 5 != 0)) {
                if (kind == 2)
                    subject.AddMember(w);
                else
                    subject.AddObserver(w, kind == 1);
                if (it == model.end()) it = model.insert(model.end(), Uses{w});
                ++it->use;
                it->notify += kind != 0 ? 1 : 0;
                it->member += kind == 2 ? 1 : 0;
            } else {
                // Only uses it has, so the counts stay those of the model.
                if (it == model.end()) continue;
                if (it->member > 0 && kind == 2) {
                    subject.RemoveMember(w);
                    --it->member;
                    --it->notify;
                } else if (it->notify > it->member && kind == 1) {
                    subject.RemoveObserver(w, true);
                    --it->notify;
                } else if (it->use > it->notify) {
                    subject.RemoveObserver(w, false);
                } else {
                    continue;
                }
                if (--it->use == 0) model.erase(it);
            }
            if (op % 60 == 59) check();
        }
    }
    check();
    events.clear();
    subject.NotifyObjectDeleted();
    std::vector<std::string> expected;
    for (auto u = model.rbegin(); u != model.rend(); ++u) expected.push_back(u->watcher->name + " deleted");
    EXPECT_EQ(events, expected);
}

// An observer that begins to follow the children while they are being
// announced is told when its place comes after the one being told; one
// that stops is not told any more.
TEST_F(ObservableTest, FollowingTheChildrenBeginsAndEndsDuringAnAnnouncement) {
    Observable subject;
    Watcher a("a"), b("b"), c("c"), d("d");
    subject.AddMember(&a);
    subject.AddObserver(&b, true);
    subject.AddMember(&c);
    subject.AddObserver(&d, true);
    b.onNotify = [&] {
        subject.AddObserver(&c, true);    // c, after b: told now
        subject.RemoveObserver(&d, true);  // d stops following
    };
    subject.NotifyChildObservers(ChangeNotice(&subject, tags::kChildRemoved));
    EXPECT_EQ(events, (std::vector<std::string>{"b notify IRem", "c notify IRem"}));
    b.onNotify = nullptr;
    subject.RemoveMember(&a);
    subject.RemoveObserver(&b, true);
    subject.RemoveObserver(&c, true);
    subject.RemoveMember(&c);
    EXPECT_EQ(subject.GetObserverCount(), 0);
}

}  // namespace
}  // namespace observable_test_cpp
