// The track setting of bodies and coords.

#include <gtest/gtest.h>

#include "core/AttributeHandler.h"
#include "core/TObjectStreamWriter.h"
#include "model/TTrackAttribute.h"
#include "model/TWorld.h"
#include "support/model_test_objects.h"

namespace track_attribute_test_cpp {
namespace {

using namespace model_test;

namespace {

// The setting goes by a plain number, while the notice it sends goes by a four-character tag.
const FourCC kTracked(1269u);
const FourCC kTrackNotice("Trak");

class TrackAttributeTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterModelTestClasses();
        object = new ColoredObject;
        object->SetId(100001);
        world.AddChild(object);
        // Observing starts after AddChild, so notices sent by the arrival itself are not in the
        // counts.
        object->AddObserver(&notices, true);
    }
    // Members are destroyed in reverse order, so notices goes before world and the object it owns.
    // The observer must be taken off here, while both ends still exist.
    void TearDown() override { object->RemoveObserver(&notices, true); }

    bool Ticked() {
        bool on = false;
        // The return value tells whether the object knows the setting at all. Without this check
        // an unhandled setting would pass for an unticked one, since on starts as false.
        EXPECT_TRUE(object->GetAttribute(attr_type::kBool, kTracked, &on, nullptr));
        return on;
    }
    void Tick(bool on) { ASSERT_TRUE(object->SetAttribute(attr_type::kBool, kTracked, &on)); }

    TWorld world;
    ColoredObject* object = nullptr;
    NoticeRecorder notices;
};

TEST_F(TrackAttributeTest, TickingTracksWith150PositionsOnce) {
    EXPECT_FALSE(Ticked());
    EXPECT_EQ(object->track->GetTrackLength(), 0);

    Tick(true);
    EXPECT_EQ(object->track->GetTrackLength(), 150);
    EXPECT_TRUE(object->track->IsTracking());
    EXPECT_TRUE(Ticked());
    EXPECT_EQ(notices.Count(kTrackNotice), 1);

    // Ticking what is already ticked changes nothing, so the count stays at 1.
    Tick(true);
    EXPECT_EQ(notices.Count(kTrackNotice), 1);

    Tick(false);
    EXPECT_EQ(object->track->GetTrackLength(), 0);
    EXPECT_EQ(notices.Count(kTrackNotice), 2);
}

TEST_F(TrackAttributeTest, SwitchingTracksKeepsAComputedRun) {
    EXPECT_TRUE(NoRewindAttributeSet::Keeps(kTracked, *object));
}

TEST_F(TrackAttributeTest, RecordLayout) {
    // 37 is a length that ticking never gives, so the record has to carry the length itself and
    // not just on or off.
    object->track->SetTrackLength(37);
    TObjectStreamWriter writer(nullptr, kPurposeDocument);
    writer.WriteRecord(object, TTrackAttribute::kTrackRecord, 0);
    writer.WriteEndOfObjects();
    EXPECT_EQ(BytesOf(*writer.DetachBuffer()),
              BlockStart(100001, kColoredTag) + Record(100022, Int32(37)) + kEnd + kEnd);
}

TEST_F(TrackAttributeTest, LengthsReadFromADocument) {
    struct Case {
        int32_t length;
        bool tracking;
    };
    // A length is kept as read, even -5, but only the positive ones here count as tracking.
    for (const Case c : {Case{37, true}, Case{-5, false}, Case{0, false}, Case{150, true}}) {
        TWorld loaded;
        ReadInto(loaded, StreamHeader() + BlockStart(100001, kColoredTag) + Record(100022, Int32(c.length)) +
                             kEnd + kEnd);
        auto* read = dynamic_cast<ColoredObject*>(loaded.FindObjectByTag(kColoredTag));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->track->GetTrackLength(), c.length);
        EXPECT_EQ(read->track->IsTracking(), c.tracking) << c.length;
    }
}

// A length other than 150 also shows as ticked, and unticking sets it to 0.
TEST_F(TrackAttributeTest, UntickingAReadLengthClearsIt) {
    object->track->SetTrackLength(37);
    EXPECT_TRUE(Ticked());
    Tick(false);
    EXPECT_EQ(object->track->GetTrackLength(), 0);
}

}  // namespace

}  // namespace
}  // namespace track_attribute_test_cpp
