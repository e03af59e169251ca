/*
 * Tests how a TWorldObject and its attached TDocItems share work. A new item goes to the front of
 * the owner's item chain and is also linked into its attribute chain. Records, attributes, frame
 * values and history calls then travel from the owner through the items, newest first, until one
 * answers or the chain ends. The probe items write to a log held by the fixture, which makes that
 * order visible. The remaining tests cover deletion, the static NoRewindAttributeSet and the
 * visibility item.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/AttributeHandler.h"
#include "core/TDocItem.h"
#include "core/TVisibilityItem.h"
#include "core/TWorldObject.h"
#include "world_object_fakes.h"

namespace doc_item_test_cpp {
namespace {

using namespace testing_support;

namespace {

// An item that answers one record kind, one attribute and owns `states`
// per-frame values; it logs what reaches it.
class ProbeItem : public TDocItem {
public:
    // Passing the owner to the base attaches the item, so a plain new is enough in the tests. The
    // owner deletes whatever is still attached when it is destroyed, and the log must still exist
    // then because the destructor writes to it.
    ProbeItem(TWorldObject* owner, long kind, long states, std::vector<std::string>* log, std::string name)
        : TDocItem(owner), kind_(kind), states_(states), log_(log), name_(std::move(name)) {}
    ~ProbeItem() override { log_->push_back("~" + name_); }

    bool ReadRecord(long kind, ObjectStreamReader* reader) override {
        // Logged before the kind is compared, so an item that merely passes a record on shows up
        // too.
        log_->push_back(name_ + ".read " + std::to_string(kind));
        if (kind != kind_) return TDocItem::ReadRecord(kind, reader);
        // Consumes the single long that WriteRecord puts into the record body. Reader and writer
        // have to stay in step.
        reader->ReadLong();
        return true;
    }
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override {
        if (kind != kind_) return TDocItem::WriteRecord(kind, writer);
        writer->WriteLong(kind_);
        return true;
    }
    void WriteRecords(ObjectStreamWriter* writer) override {
        // The record is opened in the owner's name. Its body comes from WriteRecord above, which
        // is why the expected logs show "rec:502" followed by "long:502".
        writer->WriteRecord(GetOwner(), kind_, 0);
        TDocItem::WriteRecords(writer);
    }
    void EraseHistoryAfter(long frame) override {
        log_->push_back(name_ + ".erase " + std::to_string(frame));
        TDocItem::EraseHistoryAfter(frame);
    }
    long GetStateValueCount() override { return states_ + TDocItem::GetStateValueCount(); }
    // Takes the first states_ values and hands the rest down the chain with the pointer moved on.
    // The array must therefore hold as many values as GetStateValueCount reports. The return value
    // is the number consumed from here to the end of the chain.
    long StoreFrameState(long frame, const double* values) override {
        for (long i = 0; i < states_; ++i) stored.push_back(values[i]);
        return states_ + TDocItem::StoreFrameState(frame, values + states_);
    }
    long RequestStateVariables(StateRequestList* list) override {
        // Names have to be requested in the order in which StoreFrameState consumes values, own
        // ones first, or names and values would no longer match.
        for (long i = 0; i < states_; ++i) list->AddStateVariable(name_ + ".v" + std::to_string(i));
        return states_ + TDocItem::RequestStateVariables(list);
    }
    bool GetLongAttr(FourCC attribute, int32_t* value, bool* editable) override {
        if (attribute != FourCC("prob")) return TDocItem::GetLongAttr(attribute, value, editable);
        *value = static_cast<int32_t>(kind_);
        return true;
    }

    std::vector<double> stored;

private:
    long kind_;
    long states_;
    std::vector<std::string>* log_;
    std::string name_;
};

// An object whose class keeps a run for one of its attributes.
class DisplaySettings : public TWorldObject {};

class DocItemTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterClasses(); }
    std::vector<std::string> log;  // outlives the owner, whose items log their end
    Owned<TWorldObject> owner = Make<TWorldObject>();
};

TEST_F(DocItemTest, OwnerWithoutItemsAnswersZeroEverywhere) {
    double values[1] = {0};
    EXPECT_EQ(owner->GetFirstItem(), nullptr);
    EXPECT_EQ(owner->GetStateValueCount(), 0);
    EXPECT_EQ(owner->StoreFrameState(0, values), 0);
    EXPECT_EQ(owner->LoadFrameState(0, values), 0);
    LoggingWriter writer;
    EXPECT_EQ(owner->RequestStateVariables(&writer), 0);
    // With no item to ask, an unknown kind is refused and nothing reaches the writer.
    EXPECT_FALSE(owner->WriteRecord(777, &writer));
    EXPECT_TRUE(writer.log.empty());
    int32_t value = 0;
    bool editable = true;
    EXPECT_FALSE(owner->GetLongAttr(FourCC("prob"), &value, &editable));
}

TEST_F(DocItemTest, LastAttachedItemIsAskedFirstAndDeletingItRestoresTheOther) {
    auto* a = new ProbeItem(owner.get(), 501, 1, &log, "A");
    auto* b = new ProbeItem(owner.get(), 502, 2, &log, "B");
    EXPECT_EQ(owner->GetFirstItem(), b);
    EXPECT_EQ(b->GetNextItem(), a);
    EXPECT_EQ(owner->GetNext(), b);  // attribute chain: owner, B, A
    EXPECT_EQ(b->GetNext(), a);

    // A record only A knows passes B first; one nobody knows is skipped.
    ScriptedReader reader;
    // The one long that A reads from its record.
    reader.values = {5L};
    EXPECT_TRUE(owner->ReadRecord(501, &reader));
    EXPECT_EQ(log, (std::vector<std::string>{"B.read 501", "A.read 501"}));
    EXPECT_FALSE(owner->ReadRecord(999, &reader));
    // A record nobody answers is skipped by the owner, so reading can go on behind it.
    EXPECT_EQ(reader.skipped, 1);

    int32_t value = 0;
    bool editable = true;
    // Both items know this attribute. B is in front and answers 502, and A is not reached until B
    // is gone.
    EXPECT_TRUE(owner->GetLongAttr(FourCC("prob"), &value, &editable));
    EXPECT_EQ(value, 502);

    // Counts add up along the chain; values are consumed in chain order.
    EXPECT_EQ(owner->GetStateValueCount(), 3);
    const double values[] = {1.5, 2.5, 3.5};
    // B takes two values and passes on the array from index 2, where A finds 3.5. The result is 2
    // + 1 = 3.
    EXPECT_EQ(owner->StoreFrameState(0, values), 3);
    EXPECT_EQ(b->stored, (std::vector<double>{1.5, 2.5}));
    EXPECT_EQ(a->stored, (std::vector<double>{3.5}));

    delete b;
    EXPECT_EQ(owner->GetFirstItem(), a);
    EXPECT_EQ(owner->GetNext(), a);
    EXPECT_EQ(a->GetPrevious(), owner.get());
    EXPECT_TRUE(owner->GetLongAttr(FourCC("prob"), &value, &editable));
    EXPECT_EQ(value, 501);
}

TEST_F(DocItemTest, DeletingAMiddleItemKeepsBothChainsLinked) {
    auto* a = new ProbeItem(owner.get(), 501, 0, &log, "A");
    auto* b = new ProbeItem(owner.get(), 502, 0, &log, "B");
    auto* c = new ProbeItem(owner.get(), 503, 0, &log, "C");
    // The chain is C, B, A at this point, so removing B must join C and A in the item chain and in
    // both directions of the attribute chain.
    delete b;
    EXPECT_EQ(owner->GetFirstItem(), c);
    EXPECT_EQ(c->GetNextItem(), a);
    EXPECT_EQ(c->GetNext(), a);
    EXPECT_EQ(a->GetPrevious(), c);
}

TEST_F(DocItemTest, WritingAndHistoryPassAlongTheItemChain) {
    new ProbeItem(owner.get(), 501, 1, &log, "A");
    new ProbeItem(owner.get(), 502, 1, &log, "B");
    LoggingWriter writer;
    owner->WriteRecords(&writer);
    // The owner's own three records come first, then those of the items, newest first.
    EXPECT_EQ(writer.log, (std::vector<std::string>{"rec:10001", "bool:0", "rec:10005", "bool:0", "rec:200300",
                                                    "id:0", "rec:502", "long:502", "rec:501", "long:501"}));

    writer.log.clear();
    EXPECT_TRUE(owner->WriteExtraRecords(&writer, 1031));
    // One record holds the total count, 1 + 1 = 2, and then the names in chain order.
    EXPECT_EQ(writer.log, (std::vector<std::string>{"rec:1600", "int:2", "var:B.v0", "var:A.v0"}));

    NoticeRecorder recorder;
    owner->AddObserver(&recorder, true);
    owner->EraseHistoryAfter(4);
    EXPECT_EQ(log, (std::vector<std::string>{"B.erase 4", "A.erase 4"}));
    EXPECT_EQ(recorder.Tags(), (std::vector<std::string>{"hIst"}));
    // The recorder is a local that ends before the fixture's owner does, so it is taken off first.
    owner->RemoveObserver(&recorder, true);
}

TEST_F(DocItemTest, OwnerDeletesItsItems) {
    // Held by a plain pointer and not by Owned, because the test ends the object itself and then
    // reads the log.
    auto* doomed = new TWorldObject;
    new ProbeItem(doomed, 501, 0, &log, "A");
    new ProbeItem(doomed, 502, 0, &log, "B");
    doomed->Destroy();
    EXPECT_EQ(log, (std::vector<std::string>{"~B", "~A"}));
}

TEST_F(DocItemTest, NoRewindEntriesKeepTheRunOnlyOnObjectsOfTheirClassOrCarryingTheirItem) {
    // The set is static and shared between tests, so entries made earlier would upset the first
    // check below.
    NoRewindAttributeSet::Clear();
    // A display setting on the settings object; the same number may be a
    // value the engine computes with on any other object.
    const FourCC size(1265u);
    Owned<DisplaySettings> settings = Make<DisplaySettings>();
    EXPECT_FALSE(NoRewindAttributeSet::Keeps(size, *settings));
    NoRewindAttributeSet::Add(size, &ObjectIsA<DisplaySettings>);
    // Entering the same pair twice must be harmless.
    NoRewindAttributeSet::Add(size, &ObjectIsA<DisplaySettings>);
    EXPECT_TRUE(NoRewindAttributeSet::Contains(size));
    EXPECT_TRUE(NoRewindAttributeSet::Keeps(size, *settings));
    EXPECT_FALSE(NoRewindAttributeSet::Keeps(size, *owner));
    // An attribute without an entry is not kept, even on an object whose class has entries for
    // others.
    EXPECT_FALSE(NoRewindAttributeSet::Keeps(FourCC(1013u), *settings));

    // An item's attribute keeps the run on the owners that carry the item,
    // also behind other items, and on no other object.
    const FourCC shown = TVisibilityItem::kVisibleAttribute;
    new TVisibilityItem(settings.get());
    new ProbeItem(settings.get(), 501, 0, &log, "A");
    new ProbeItem(owner.get(), 502, 0, &log, "B");
    // The test makes no Add call for this attribute, so its entry must have been made by other
    // code since the Clear.
    EXPECT_TRUE(NoRewindAttributeSet::Keeps(shown, *settings));
    EXPECT_FALSE(NoRewindAttributeSet::Keeps(shown, *owner));
    // A second class entering the number keeps it on its objects too.
    NoRewindAttributeSet::Add(size, &ObjectCarries<ProbeItem>);
    // Entries for one number add up: a single matching test is enough. The owner is no
    // DisplaySettings but carries a ProbeItem, while the settings object meets both conditions.
    EXPECT_TRUE(NoRewindAttributeSet::Keeps(size, *owner));
    EXPECT_TRUE(NoRewindAttributeSet::Keeps(size, *settings));
    NoRewindAttributeSet::Clear();
    EXPECT_FALSE(NoRewindAttributeSet::Keeps(shown, *settings));
}

TEST_F(DocItemTest, VisibilityRecordHidesTheOwnerWithOneNotice) {
    auto* visibility = new TVisibilityItem(owner.get());
    EXPECT_TRUE(visibility->IsVisible());
    EXPECT_TRUE(NoRewindAttributeSet::Contains(FourCC(1031u)));

    NoticeRecorder recorder;
    owner->AddObserver(&recorder, true);
    ScriptedReader reader;
    reader.values = {0L};
    EXPECT_TRUE(owner->ReadRecord(10006, &reader));
    EXPECT_FALSE(visibility->IsVisible());
    EXPECT_EQ(recorder.Tags(), (std::vector<std::string>{"Visi"}));
    // The notice names the owner as its subject, not the item. The cast gives the address of the
    // Observable base, which can differ from that of the whole object.
    EXPECT_EQ(recorder.notices[0].subject, static_cast<Observable*>(owner.get()));

    visibility->SetVisible(false);  // unchanged: no notice
    EXPECT_EQ(recorder.notices.size(), 1u);

    // The attribute goes through the owner's chain.
    EXPECT_TRUE(owner->SetBoolAttr(FourCC(1031u), true));
    EXPECT_TRUE(visibility->IsVisible());
    bool shown = false;
    bool editable = true;
    EXPECT_TRUE(owner->GetBoolAttr(FourCC(1031u), &shown, &editable));
    EXPECT_TRUE(shown);
    // One notice for hiding and one for showing again. Neither the unchanged set nor reading the
    // attribute adds another.
    EXPECT_EQ(recorder.Count("Visi"), 2);

    LoggingWriter writer;
    owner->WriteRecords(&writer);
    EXPECT_EQ(writer.log, (std::vector<std::string>{"rec:10001", "bool:0", "rec:10005", "bool:0", "rec:200300",
                                                    "id:0", "rec:10006", "bool:1"}));
    owner->RemoveObserver(&recorder, true);
}

}  // namespace

}  // namespace
}  // namespace doc_item_test_cpp
