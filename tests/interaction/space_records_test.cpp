// The space manager in documents: the managers template, its four records
// byte for byte, older and damaged records, and a document that asks for
// its world size to be fitted when it is read.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>

#include "core/MemoryBlock.h"
#include "core/TObjectStreamWriter.h"
#include "interaction/TSpaceMgr.h"
#include "model/InteractionServices.h"
#include "support/space_test_support.h"

namespace space_records_test_cpp {
namespace {

using namespace space_test;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

void ExpectCube(const TBoundingBox& box, double lo, double hi) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(box.Min()[i], lo) << i;
        EXPECT_DOUBLE_EQ(box.Max()[i], hi) << i;
    }
}

// The manager a stream read into an empty world.
TSpaceMgr* ReadManager(TWorld& world, const Bytes& bytes) {
    // The lookup goes by class tag, and the cast gives null when the stream left no space manager
    // behind, so callers assert the pointer before using it.
    ReadInto(world, bytes);
    return dynamic_cast<TSpaceMgr*>(world.FindObjectByTag(FourCC("SMgr")));
}

Bytes Rgb(double r, double g, double b) { return Real64(r) + Real64(g) + Real64(b); }

class SpaceRecordsTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterSpaceTestClasses(); }
};

TEST_F(SpaceRecordsTest, ManagersTemplateGivesAOneMetreGrid) {
    TWorld world;
    LoadManagersTemplate(world);
    auto* manager = dynamic_cast<TSpaceMgr*>(world.FindObjectByTag(FourCC("SMgr")));
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetId(), 10000);
    EXPECT_EQ(manager->GetWorldSize(), 1.0);
    EXPECT_EQ(manager->GetGridSpacing(), 0.02);
    EXPECT_TRUE(manager->IsSnapOn());
    EXPECT_DOUBLE_EQ(manager->GetSymbolSize(), 0.05);
    EXPECT_DOUBLE_EQ(GetWorldSymbolSize(&world), 0.05);
    EXPECT_EQ(manager->GetVelocityScale(), 0.05);
    EXPECT_EQ(manager->GetTorqueColor(), ColorRGB(0.5, 0.5, 1));
    // The box runs from a fifth of the world size below zero up to the world size. Its side of 1.2
    // times 30 gives the back plane of 36, and the front plane is half of the 0.02 spacing.
    ExpectCube(manager->GetWorldBox(), -0.2, 1.0);
    EXPECT_DOUBLE_EQ(manager->GetFrontClip(), 0.01);
    EXPECT_DOUBLE_EQ(manager->GetBackClip(), 36.0);

    // Switching automatic clipping off keeps those planes.
    manager->SetBoolAttr(space_attributes::kAutoClipping, false);
    // An automatic back plane would move to 30 * (50 + 10) = 1800 here.
    manager->SetRealAttr(space_attributes::kWorldSize, 50);
    EXPECT_DOUBLE_EQ(manager->GetFrontClip(), 0.01);
    EXPECT_DOUBLE_EQ(manager->GetBackClip(), 36.0);

    TWorld bare;
    // A world without the template has a manager with the built-in settings, so the symbol size is
    // 11 * 0.05 = 0.55 and the box starts at -11 / 5.
    TSpaceMgr* fresh = SpaceManagerOf(bare);
    EXPECT_EQ(fresh->GetWorldSize(), 11.0);
    EXPECT_EQ(fresh->GetGridSpacing(), 1.0);
    EXPECT_DOUBLE_EQ(GetWorldSymbolSize(&bare), 0.55);
    ExpectCube(fresh->GetWorldBox(), -2.2, 11.0);
}

TEST_F(SpaceRecordsTest, ManagerWritesItsFourRecordsBeforeTheRootsAndReadsThemBack) {
    TWorld world;
    TSpaceMgr* manager = SpaceManagerOf(world);
    using namespace space_attributes;
    // At 500 the old spacing of 1 would make 500 steps, so the manager raises it to 10, and the
    // first record must carry that coupled value.
    manager->SetRealAttr(kWorldSize, 500);
    ASSERT_EQ(manager->GetGridSpacing(), 10.0);
    manager->SetSnap(false);
    // Setting the back plane switches automatic clipping off. As 0.25 lies in front of 900,
    // neither assignment pushes the other plane, and both reach the record as given.
    manager->SetRealAttr(kBackClip, 900);
    manager->SetRealAttr(kFrontClip, 0.25);
    manager->SetRealAttr(kFixedSymbolSize, 2.5);
    // Both arrays follow the record's order: velocity, acceleration, force, rotational velocity,
    // rotational acceleration, torque. Index v therefore pairs a scale with the colour written
    // right after it.
    const unsigned scaleTags[] = {1415, 1409, 1407, 1410, 1406, 1408};
    const unsigned colorTags[] = {1397, 1393, 1411, 1398, 1413, 1395};
    for (int v = 0; v < 6; ++v) {
        // The six scales differ from one another, so two exchanged entries would show in the
        // bytes. Multiples of 0.125 are exact in binary and bring no rounding into the comparison.
        manager->SetRealAttr(FourCC(scaleTags[v]), 1.5 + v);
        const ColorRGB color(0.125 * v, 0.25, 1.0 - 0.125 * v);
        manager->SetColorAttr(FourCC(colorTags[v]), &color);
    }

    Bytes vectors;
    for (int v = 0; v < 6; ++v) vectors = vectors + Real64(1.5 + v) + Rgb(0.125 * v, 0.25, 1.0 - 0.125 * v);
    // The first three records end in a switch, here 0 for snap, automatic clipping and automatic
    // symbol size, all turned off above. The back plane precedes the front one. The first end mark
    // closes the manager's block, the second the stream.
    const Bytes expected = StreamHeader() + BlockStart(manager->GetId(), FourCC("SMgr")) +
                           Record(100011, Real64(500) + Real64(10) + Int32(0)) +
                           Record(200218, Real64(900) + Real64(0.25) + Int32(0)) +
                           Record(200219, Real64(2.5) + Int32(0)) + Record(100033, vectors) + RootRecords() + kEnd +
                           kEnd;
    const Bytes written = WriteAlone(*manager);
    EXPECT_EQ(written, expected);

    TWorld other;
    TSpaceMgr* read = ReadManager(other, written);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetWorldSize(), 500.0);
    EXPECT_FALSE(read->IsAutoClipping());
    EXPECT_EQ(read->GetBackClip(), 900.0);
    // Writing the copy again compares the scales and colours too, without asking for them one by
    // one.
    EXPECT_EQ(WriteAlone(*read), expected);
}

TEST_F(SpaceRecordsTest, TemplateManagerSurvivesSavingAndReadingUnchanged) {
    TWorld world;
    LoadManagersTemplate(world);
    auto* manager = dynamic_cast<TSpaceMgr*>(world.FindObjectByTag(FourCC("SMgr")));
    ASSERT_NE(manager, nullptr);
    const Bytes first = WriteAlone(*manager);
    TWorld other;
    TSpaceMgr* read = ReadManager(other, first);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(WriteAlone(*read), first);
    EXPECT_TRUE(read->IsAutoClipping());
    EXPECT_DOUBLE_EQ(read->GetFrontClip(), 0.01);
}

TEST_F(SpaceRecordsTest, OlderExtentsRecordAndTheUnusedRecordAreRead) {
    TWorld world;
    // In the older record six extents follow the switch. Their numbers differ from 7 and 0.5, so
    // one mistaken for the size or the spacing would be noticed.
    const Bytes six = Real64(1) + Real64(2) + Real64(3) + Real64(4) + Real64(5) + Real64(6);
    TSpaceMgr* manager = ReadManager(
        world, StreamHeader() + BlockStart(10000, FourCC("SMgr")) +
                   Record(100008, Real64(7) + Real64(0.5) + Int32(0) + six) + Record(100019, Int32(42)) +
                   Record(200219, Real64(0.3) + Int32(0)) + kEnd + kEnd);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetWorldSize(), 7.0);
    EXPECT_EQ(manager->GetGridSpacing(), 0.5);
    EXPECT_FALSE(manager->IsSnapOn());
    EXPECT_FALSE(manager->IsAutoSymbolSize());
    EXPECT_EQ(manager->GetSymbolSize(), 0.3);
}

TEST_F(SpaceRecordsTest, DamagedLengthsInRecordsKeepTheCurrentValues) {
    // The first pair of numbers goes into the record, the second is expected afterwards. A refused
    // number leaves its default, 11 or 1, and does not affect its neighbour. A world size above
    // 1e9 is cut to 1e9, while such a spacing is refused. The last case keeps 0.5, so reading does
    // not fit the spacing to the size.
    struct Case {
        const char* name;
        double worldSize, spacing;
        double expectedWorldSize, expectedSpacing;
    } cases[] = {
        {"spacing 0", 20, 0, 20, 1},
        {"spacing -1", 20, -1, 20, 1},
        {"spacing NaN", 20, kNaN, 20, 1},
        {"spacing above 1e9", 20, 2e9, 20, 1},
        {"world size 0", 0, 0.5, 11, 0.5},
        {"world size NaN", kNaN, 0.5, 11, 0.5},
        {"world size 5e9", 5e9, 0.5, 1e9, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TWorld world;
        TSpaceMgr* manager = ReadManager(world, StreamHeader() + BlockStart(10000, FourCC("SMgr")) +
                                                    Record(100011, Real64(c.worldSize) + Real64(c.spacing) + Int32(1)) +
                                                    kEnd + kEnd);
        ASSERT_NE(manager, nullptr);
        EXPECT_EQ(manager->GetWorldSize(), c.expectedWorldSize);
        EXPECT_EQ(manager->GetGridSpacing(), c.expectedSpacing);
        // A later change of the world size finds a spacing and returns.
        manager->SetRealAttr(space_attributes::kWorldSize, 3);
        EXPECT_DOUBLE_EQ(manager->GetWorldSize(), 3.0);
        EXPECT_GT(manager->GetGridSpacing(), 0.0);
        // At least ten steps must fit into the new size; the small allowance absorbs rounding.
        EXPECT_LE(10 * manager->GetGridSpacing(), 3.0 + 1e-12);
    }

    // A plane of 0 is not taken; the other one is.
    TWorld world;
    TSpaceMgr* manager = ReadManager(world, StreamHeader() + BlockStart(10000, FourCC("SMgr")) +
                                                Record(200218, Real64(50) + Real64(0) + Int32(0)) +
                                                Record(200219, Real64(0) + Int32(0)) + kEnd + kEnd);
    ASSERT_NE(manager, nullptr);
    EXPECT_FALSE(manager->IsAutoClipping());
    EXPECT_EQ(manager->GetBackClip(), 50.0);
    EXPECT_DOUBLE_EQ(manager->GetFrontClip(), 0.5);
    // The refused size leaves the stored default of 1.0, and with the switch read as 0 that one
    // counts, not the automatic 11 * 0.05.
    EXPECT_EQ(manager->GetSymbolSize(), 1.0);
}

TEST_F(SpaceRecordsTest, DocumentAskingForItsWorldSizeGetsItFittedOnce) {
    TWorld world;
    LoadManagersTemplate(world);
    auto* manager = dynamic_cast<TSpaceMgr*>(world.FindObjectByTag(FourCC("SMgr")));
    ASSERT_NE(manager, nullptr);
    // A 4 x 2 x 1 box centred at (1, 0, 0.5), then the notifier.
    ReadTextInto(world,
                 "FZZX\n"
                 "\"*3D*\"\t\"2\"\t\"IE80\"\t\"Wind\"\t\"\"\t\"\"\t\"\"\t\"\"\n"
                 "{\n\t100000\n\t\"MBox\";\t\"Mass\";\t\"    \";\n"
                 "\t{\n\t\t100004;\n\t\t0;3\n\t\t4 2 1\n\t}\n"
                 "\t{\n\t\t50005;\n\t\t0;7\n\t\t0 1 0 0.5 0 0 0\n\t}\n"
                 "\t-1\n}\n"
                 "{\n\t100001\n\t\"Asyz\";\t\"    \";\n\t-1\n}\n"
                 "-1\n");
    ASSERT_EQ(manager->GetChildCount(), 1);
    // The longest side of the body becomes the world size. The old spacing of 0.02 would make 200
    // steps, so it rises to 0.2, which makes 20. The symbol size is 4 * 0.05 and the back plane 30
    // * 4.
    EXPECT_DOUBLE_EQ(manager->GetWorldSize(), 4.0);
    EXPECT_DOUBLE_EQ(manager->GetGridSpacing(), 0.2);
    EXPECT_DOUBLE_EQ(manager->GetSymbolSize(), 0.2);
    EXPECT_DOUBLE_EQ(manager->GetFrontClip(), 0.1);
    EXPECT_DOUBLE_EQ(manager->GetBackClip(), 120.0);

    // The request is not saved with the document.
    TObjectStreamWriter writer(nullptr, kPurposeDocument);
    world.WriteObjects(writer);
    const MemoryBlock& block = *writer.GetBuffer();
    // Passing the length keeps zero bytes in the buffer from cutting the string short.
    const std::string saved(reinterpret_cast<const char*>(block.Data()), static_cast<size_t>(block.GetSize()));
    // Finding the body's tag shows that tags can be searched for in these bytes; without that, the
    // absent notifier would prove nothing.
    EXPECT_NE(saved.find("MBox"), std::string::npos);
    EXPECT_EQ(saved.find("Asyz"), std::string::npos);

    // A body added later widens the box, not the grid.
    AddSphere(world, 1, 10, 0, 0);
    // Centre 10 plus radius 1 gives 11 along x. A second fitting would have changed the world size
    // of 4 as well.
    EXPECT_DOUBLE_EQ(manager->GetWorldBox().Max()[0], 11.0);
    EXPECT_DOUBLE_EQ(manager->GetWorldSize(), 4.0);
}

}  // namespace

}  // namespace
}  // namespace space_records_test_cpp
