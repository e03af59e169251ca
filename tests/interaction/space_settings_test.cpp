// The space manager's settings: rounding to the grid, the coupled world size
// and grid spacing, the clipping planes, the symbol size, the vector scales
// and colours, and how the attribute chain offers them.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "core/AttributeHandler.h"
#include "core/CommandSource.h"
#include "core/TDimensionCode.h"
#include "core/TFormulaField.h"
#include "interaction/TSpaceMgr.h"
#include "model/ColorHistory.h"
#include "model/RunServices.h"
#include "model/TBoxBody.h"
#include "model/TForce.h"
#include "support/space_test_support.h"

namespace space_settings_test_cpp {
namespace {

using namespace space_test;

namespace {

// NaN fails every ordered comparison, so it shows whether a range check also turns away a value
// that is neither too small nor too large.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The manager under test stands alone, outside any world, and the recorder collects the tags of
// its notices in the order they arrive. Tests that make several changes clear the recorder in
// between to look at one change by itself.
class SpaceSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterSpaceTestClasses();
        manager->AddObserver(&notices, true);
    }
    // Members are destroyed in reverse order, so the recorder goes before the manager. Removing it
    // here keeps the manager from holding a pointer to an observer that has already ended.
    void TearDown() override { manager->RemoveObserver(&notices, true); }

    // Reads through the attribute chain instead of the getter. An unknown tag is recorded as a
    // failure, and the preset 0 is returned.
    double Real(FourCC tag) {
        double value = 0, min = -kInf, max = kInf;
        TDimensionCode dimension;
        bool editable = true;
        EXPECT_TRUE(manager->GetRealAttr(tag, &value, &min, &max, &dimension, &editable));
        return value;
    }
    bool Bool(FourCC tag) {
        bool value = false, editable = true;
        EXPECT_TRUE(manager->GetBoolAttr(tag, &value, &editable));
        return value;
    }

    Owned<TSpaceMgr> manager{new TSpaceMgr()};
    NoticeRecorder notices;
};

TEST(RoundToStepTest, RoundsHalfwayTowardZeroSymmetrically) {
    // An exact half goes to the step nearer zero on both sides: 2.5 gives 2 and -2.5 gives -2.
    // With step 0.5, 0.7 is 1.4 steps and comes back as one step, 0.5. A step of zero or less
    // leaves the value alone. When zero is not allowed, a value that would round to it becomes one
    // full step with its own sign, so -0.3 gives -1.
    struct Case {
        double value, step;
        bool zeroAllowed;
        double expected;
    };
    const Case cases[] = {
        {0.5, 1, true, 0},    {1.5, 1, true, 1},     {-1.5, 1, true, -1}, {1.51, 1, true, 2},
        {2.5, 1, true, 2},    {-2.5, 1, true, -2},   {2.6, 1, true, 3},   {-2.6, 1, true, -3},
        {0.7, 0.5, true, 0.5}, {7.3, 0, true, 7.3}, {7.3, -1, true, 7.3}, {-7.3, -1, true, -7.3},
        {0.3, 1, false, 1},   {-0.3, 1, false, -1},  {0.3, 1, true, 0},   {1.2, 1, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " step " + std::to_string(c.step));
        EXPECT_DOUBLE_EQ(RoundToStep(c.value, c.step, c.zeroAllowed), c.expected);
    }
    // Negative zero comes back as plain zero.
    const double negativeZero = RoundToStep(-0.0, 1, true);
    // Both zeros compare equal, so this check passes for either; the sign bit tells them apart.
    EXPECT_EQ(negativeZero, 0.0);
    EXPECT_FALSE(std::signbit(negativeZero));
    // Infinity has no nearest step and comes back as it was.
    EXPECT_EQ(RoundToStep(kInf, 1, true), kInf);
}

TEST_F(SpaceSettingsTest, NewManagerHoldsTheStandardSettings) {
    EXPECT_EQ(manager->GetClassTag(), FourCC("SMgr"));
    EXPECT_TRUE(manager->IsKindOfTag(FourCC("Grup")));
    EXPECT_EQ(manager->GetWorldSize(), 11.0);
    EXPECT_EQ(manager->GetGridSpacing(), 1.0);
    EXPECT_TRUE(manager->IsSnapOn());
    EXPECT_TRUE(manager->IsAutoClipping());
    EXPECT_TRUE(manager->IsAutoSymbolSize());
    // The fixed size is stored beside the automatic one and has no effect while the size follows
    // the world: the symbol is 11 * 0.05 = 0.55, not 1.0.
    EXPECT_EQ(manager->GetFixedSymbolSize(), 1.0);
    EXPECT_DOUBLE_EQ(manager->GetSymbolSize(), 0.55);

    // The scale and colour arrays share one order: velocity, acceleration, force, then the
    // rotational velocity, rotational acceleration and torque. The index in the trace names the
    // vector that differs.
    const double scales[] = {manager->GetVelocityScale(),    manager->GetAccelerationScale(),
                             manager->GetForceScale(),       manager->GetRotVelocityScale(),
                             manager->GetRotAccelerationScale(), manager->GetTorqueScale()};
    const double expectedScales[] = {0.05, 0.03, 0.03, 0.01, 0.001, 0.005};
    const ColorRGB colors[] = {manager->GetVelocityColor(),    manager->GetAccelerationColor(),
                               manager->GetForceColor(),       manager->GetRotVelocityColor(),
                               manager->GetRotAccelerationColor(), manager->GetTorqueColor()};
    const ColorRGB expectedColors[] = {ColorRGB(1, 0, 0),     ColorRGB(0, 1, 0),           ColorRGB(0, 0, 1),
                                       ColorRGB(1, 0.5, 0.5), ColorRGB(0.65, 0.85, 0.3), ColorRGB(0.5, 0.5, 1)};
    for (int v = 0; v < 6; ++v) {
        SCOPED_TRACE(v);
        EXPECT_EQ(scales[v], expectedScales[v]);
        EXPECT_EQ(colors[v], expectedColors[v]);
    }
}

TEST_F(SpaceSettingsTest, SnapValueHonoursTheSwitchOnlyWhenAsked) {
    double value = 1.51;
    // The second argument says whether the snap switch counts. The result tells whether the value
    // was rounded, and a value that is not rounded stays untouched.
    EXPECT_TRUE(manager->SnapValue(&value, true));
    EXPECT_EQ(value, 2.0);

    EXPECT_TRUE(manager->SetSnap(false));
    EXPECT_EQ(notices.tags, Tags({"snap"}));
    // Setting the state it already has returns false and sends no second notice.
    EXPECT_FALSE(manager->SetSnap(false));
    EXPECT_EQ(notices.tags.size(), 1u);

    value = 1.51;
    EXPECT_FALSE(manager->SnapValue(&value, true));
    EXPECT_EQ(value, 1.51);
    // With false the switch is ignored, so the value is rounded although snap is off.
    EXPECT_TRUE(manager->SnapValue(&value, false));
    EXPECT_EQ(value, 2.0);

    // Each coordinate is rounded by itself with the same rule as a single value: -2.5 is an exact
    // half and goes to -2, and 2.6 goes to 3.
    double p[3] = {0.4, -2.5, 2.6};
    manager->SnapPoint(p, true);
    EXPECT_EQ(p[0], 0.4);
    manager->SnapPoint(p, false);
    EXPECT_EQ(p[0], 0.0);
    EXPECT_EQ(p[1], -2.0);
    EXPECT_EQ(p[2], 3.0);
}

// From world size 11 and spacing 1 each time.
TEST_F(SpaceSettingsTest, WorldSizeAndSpacingKeepTenToAHundredStepsAcross) {
    using namespace space_attributes;
    // The order is part of the expectation. This full set is sent when the world size changes and
    // takes the spacing along, or the other way round; a spacing that fits the present world size
    // sends "Grid" alone.
    const auto coupled = Tags({"ClpP", "Spce", "Grid"});
    // World size divided by spacing stays between 10 and 100. A new world size moves the spacing
    // by powers of ten: 500 / 1 is too many steps, so the spacing becomes 10 and leaves 50. A new
    // spacing moves the world size to the nearer limit: 11 / 5 is too few steps, so the size
    // becomes 10 * 5 = 50, and 11 / 0.05 is too many, so it becomes 100 * 0.05 = 5.
    struct Case {
        const char* name;
        FourCC tag;
        double value;
        double worldSize, spacing;
        std::vector<FourCC> notices;
    } cases[] = {
        {"world 3", kWorldSize, 3, 3, 0.1, coupled},
        {"world 500", kWorldSize, 500, 500, 10, coupled},
        {"world 2e9", kWorldSize, 2e9, 1e9, 1e7, coupled},
        {"world +inf", kWorldSize, kInf, 1e9, 1e7, coupled},
        {"world 0", kWorldSize, 0, 11, 1, {}},
        {"world -1", kWorldSize, -1, 11, 1, {}},
        {"world NaN", kWorldSize, kNaN, 11, 1, {}},
        {"world equal", kWorldSize, 11, 11, 1, {}},
        {"spacing 5", kGridSpacing, 5, 50, 5, coupled},
        {"spacing 0.05", kGridSpacing, 0.05, 5, 0.05, coupled},
        {"spacing 0.5", kGridSpacing, 0.5, 11, 0.5, Tags({"Grid"})},
        {"spacing 0", kGridSpacing, 0, 11, 1, {}},
        {"spacing -1", kGridSpacing, -1, 11, 1, {}},
        {"spacing NaN", kGridSpacing, kNaN, 11, 1, {}},
        {"spacing above 1e9", kGridSpacing, 2e9, 11, 1, {}},
        {"spacing equal", kGridSpacing, 1, 11, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Owned<TSpaceMgr> fresh(new TSpaceMgr());
        NoticeRecorder heard;
        fresh->AddObserver(&heard, true);
        // True means that the tag is known, not that the value was taken: refused values return it
        // too. The getters and the notices show what really happened.
        EXPECT_TRUE(fresh->SetRealAttr(c.tag, c.value));
        EXPECT_DOUBLE_EQ(fresh->GetWorldSize(), c.worldSize);
        EXPECT_DOUBLE_EQ(fresh->GetGridSpacing(), c.spacing);
        EXPECT_EQ(heard.tags, c.notices);
        // The recorder is declared after the manager and ends first, so it has to be taken off the
        // list before the iteration closes.
        fresh->RemoveObserver(&heard, true);
    }
}

TEST_F(SpaceSettingsTest, WorldSizeBelowTheSmallestStepStillEnds) {
    // A tenth of the smallest positive double rounds to zero, so no spacing can give this world
    // size its ten steps. The spacing has to stop above zero, because a spacing of zero could
    // never be scaled up again.
    ASSERT_TRUE(manager->SetRealAttr(space_attributes::kWorldSize, std::numeric_limits<double>::denorm_min()));
    EXPECT_GT(manager->GetGridSpacing(), 0.0);
    EXPECT_TRUE(manager->SetRealAttr(space_attributes::kWorldSize, 11));
    // The way back starts from a tiny spacing with few exact digits, so the test asks for the
    // range 11 / 100 to 11 / 10 instead of one number.
    EXPECT_GE(manager->GetGridSpacing(), 0.11);
    EXPECT_LE(manager->GetGridSpacing(), 1.1);
}

TEST_F(SpaceSettingsTest, AutomaticClippingFollowsSpacingAndTheWorldBox) {
    // Half the spacing; 30 times the side of the box (-2.2 .. 11).
    EXPECT_DOUBLE_EQ(manager->GetFrontClip(), 0.5);
    // The side is 11 + 2.2 = 13.2, and 30 * 13.2 = 396.
    EXPECT_DOUBLE_EQ(manager->GetBackClip(), 396.0);
    manager->SetRealAttr(space_attributes::kGridSpacing, 0.5);
    EXPECT_DOUBLE_EQ(manager->GetFrontClip(), 0.25);
    // 5 / 0.5 is exactly 10 steps, so the spacing stays. The box now runs from -1 to 5, and 30 * 6
    // = 180.
    manager->SetRealAttr(space_attributes::kWorldSize, 5);
    EXPECT_DOUBLE_EQ(manager->GetBackClip(), 180.0);
    EXPECT_DOUBLE_EQ(Real(space_attributes::kBackClip), 180.0);
}

TEST_F(SpaceSettingsTest, SettingOnePlaneSwitchesAutomaticOffAndPushesTheOther) {
    using namespace space_attributes;
    ASSERT_TRUE(manager->SetRealAttr(kBackClip, 100));
    EXPECT_FALSE(manager->IsAutoClipping());
    // The front plane keeps its automatic value.
    EXPECT_DOUBLE_EQ(manager->GetFrontClip(), 0.5);
    notices.tags.clear();

    // A front plane at 200 would lie behind the back plane at 100, so the back plane is pushed to
    // 1000 times the front one. Although both planes moved, one notice is sent.
    ASSERT_TRUE(manager->SetRealAttr(kFrontClip, 200));
    EXPECT_EQ(manager->GetFrontClip(), 200.0);
    EXPECT_DOUBLE_EQ(manager->GetBackClip(), 200000.0);
    EXPECT_EQ(notices.tags, Tags({"ClpP"}));

    Owned<TSpaceMgr> other(new TSpaceMgr());
    other->SetRealAttr(kFrontClip, 1);
    // The same ratio works the other way: a back plane at 0.5 lies before the front one at 1,
    // which is pulled in to 0.5 / 1000.
    other->SetRealAttr(kBackClip, 0.5);
    EXPECT_FALSE(other->IsAutoClipping());
    EXPECT_EQ(other->GetBackClip(), 0.5);
    EXPECT_DOUBLE_EQ(other->GetFrontClip(), 0.0005);

    // Changing the world no longer moves fixed planes.
    other->SetRealAttr(kWorldSize, 500);
    // Automatic planes would now stand at 5 and 18000, half of the spacing of 10 and 30 times the
    // side of 600.
    EXPECT_DOUBLE_EQ(other->GetFrontClip(), 0.0005);
    EXPECT_EQ(other->GetBackClip(), 0.5);
}

TEST_F(SpaceSettingsTest, PlanesOutsideTheirRangeAreIgnored) {
    using namespace space_attributes;
    // 1e-13 lies just under the smallest distance taken, 1e-12. Infinity is refused as well,
    // although the attribute reports it as the upper end of its range. A refused value must not
    // switch automatic clipping off either.
    for (double bad : {0.0, -1.0, 1e-13, kNaN, kInf}) {
        SCOPED_TRACE(bad);
        notices.tags.clear();
        EXPECT_TRUE(manager->SetRealAttr(kFrontClip, bad));
        EXPECT_TRUE(manager->SetRealAttr(kBackClip, bad));
        EXPECT_TRUE(manager->IsAutoClipping());
        EXPECT_TRUE(notices.tags.empty());
    }
    EXPECT_DOUBLE_EQ(manager->GetFrontClip(), 0.5);
}

TEST_F(SpaceSettingsTest, TurningAutomaticClippingOffKeepsThePlanesShown) {
    using namespace space_attributes;
    manager->SetRealAttr(kGridSpacing, 0.5);
    // The planes in force are copied before they stop following: 0.25 from the spacing of 0.5, and
    // 396 from the box.
    ASSERT_TRUE(manager->SetBoolAttr(kAutoClipping, false));
    EXPECT_FALSE(Bool(kAutoClipping));
    // The first "Grid" comes from the change of spacing, the other three from the switch.
    EXPECT_EQ(notices.tags, Tags({"Grid", "ClpP", "Spce", "Grid"}));
    // A spacing of 0.2 still makes 55 steps, so the world size stays; an automatic front plane
    // would now be 0.1.
    manager->SetRealAttr(kGridSpacing, 0.2);
    EXPECT_DOUBLE_EQ(manager->GetFrontClip(), 0.25);
    EXPECT_DOUBLE_EQ(manager->GetBackClip(), 396.0);
}

TEST_F(SpaceSettingsTest, SymbolSizeKeepsItsSizeWhenItStopsFollowingTheWorld) {
    using namespace space_attributes;
    // Switching off copies the size shown, 0.55, over the stored 1.0, so the symbols do not jump.
    ASSERT_TRUE(manager->SetBoolAttr(kAutoSymbolSize, false));
    EXPECT_DOUBLE_EQ(manager->GetFixedSymbolSize(), 0.55);
    EXPECT_DOUBLE_EQ(manager->GetSymbolSize(), 0.55);
    EXPECT_EQ(notices.tags, Tags({"ClpP", "Spce", "Grid"}));
    manager->SetRealAttr(kWorldSize, 500);
    EXPECT_DOUBLE_EQ(manager->GetSymbolSize(), 0.55);

    // Turning it on again follows the world; a fixed size turns it off.
    manager->SetBoolAttr(kAutoSymbolSize, true);
    // 500 * 0.05 = 25; the fixed 0.55 no longer counts.
    EXPECT_DOUBLE_EQ(manager->GetSymbolSize(), 25.0);
    notices.tags.clear();
    ASSERT_TRUE(manager->SetRealAttr(kFixedSymbolSize, 2.5));
    EXPECT_FALSE(manager->IsAutoSymbolSize());
    EXPECT_EQ(manager->GetSymbolSize(), 2.5);
    EXPECT_EQ(notices.tags, Tags({"ClpP", "Spce", "Grid"}));
    // Infinity is refused here too, and a refused size returns true like an accepted one.
    for (double bad : {0.0, -2.0, kNaN, kInf}) EXPECT_TRUE(manager->SetRealAttr(kFixedSymbolSize, bad));
    EXPECT_EQ(manager->GetSymbolSize(), 2.5);
}

TEST_F(SpaceSettingsTest, ScalesTakeOnlyNewPositiveValues) {
    // Pairs a tag with its getter, so that a tag wired to the wrong scale fails under its own
    // number.
    const struct {
        FourCC tag;
        double (TSpaceMgr::*get)();
    } scales[] = {{FourCC(1415u), &TSpaceMgr::GetVelocityScale},       {FourCC(1409u), &TSpaceMgr::GetAccelerationScale},
                  {FourCC(1407u), &TSpaceMgr::GetForceScale},          {FourCC(1410u), &TSpaceMgr::GetRotVelocityScale},
                  {FourCC(1406u), &TSpaceMgr::GetRotAccelerationScale}, {FourCC(1408u), &TSpaceMgr::GetTorqueScale}};
    for (const auto& s : scales) {
        SCOPED_TRACE(s.tag.GetValue());
        const double before = (manager.get()->*s.get)();
        notices.tags.clear();
        // The present value is in the list because setting it again must not send a notice.
        for (double ignored : {0.0, -1.0, before, kNaN}) EXPECT_TRUE(manager->SetRealAttr(s.tag, ignored));
        EXPECT_EQ((manager.get()->*s.get)(), before);
        EXPECT_TRUE(notices.tags.empty());
        // None of the default scales is 0.7, so this is a real change for all six.
        EXPECT_TRUE(manager->SetRealAttr(s.tag, 0.7));
        EXPECT_EQ((manager.get()->*s.get)(), 0.7);
        EXPECT_EQ(notices.tags, Tags({"Vecd"}));
    }
}

TEST_F(SpaceSettingsTest, RealAttributesGiveRangeDimensionAndWhenTheyMayBeEdited) {
    using namespace space_attributes;
    struct Case {
        FourCC tag;
        double min, max;
        // A scale turns a quantity into the length of its arrow, so its dimension is length
        // divided by that of the quantity.
        TDimensionCode dimension;
    } cases[] = {
        {kFrontClip, 1e-12, kInf, kDimLength},
        {kBackClip, 1e-12, kInf, kDimLength},
        {kFixedSymbolSize, 1e-12, kInf, kDimLength},
        {kWorldSize, 0, 1e9, kDimLength},
        {kGridSpacing, 0, 1e9, kDimLength},
        {FourCC(1415u), 0, kInf, kDimLength / kDimVelocity},
        {FourCC(1409u), 0, kInf, kDimLength / kDimAcceleration},
        {FourCC(1407u), 0, kInf, kDimLength / kDimForce},
        {FourCC(1410u), 0, kInf, kDimLength / kDimAngularVelocity},
        {FourCC(1406u), 0, kInf, kDimLength / kDimAngularAcceleration},
        {FourCC(1408u), 0, kInf, kDimLength / kDimTorque},
    };
    // Gives just the editable flag, which starts as true, so a false answer must come from the
    // manager.
    auto editable = [&](FourCC tag) {
        double value = 0, min = -kInf, max = kInf;
        TDimensionCode dimension;
        bool canEdit = true;
        manager->GetRealAttr(tag, &value, &min, &max, &dimension, &canEdit);
        return canEdit;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag.GetValue());
        // The limits start at infinity, so a finite limit in the table has to be filled in by the
        // call.
        double value = 0, min = -kInf, max = kInf;
        TDimensionCode dimension;
        bool canEdit = true;
        ASSERT_TRUE(manager->GetRealAttr(c.tag, &value, &min, &max, &dimension, &canEdit));
        EXPECT_EQ(min, c.min);
        EXPECT_EQ(max, c.max);
        EXPECT_EQ(dimension, c.dimension);
    }
    // Planes while automatic, the fixed size while automatic, the spacing
    // while snap is off: shown but not editable.
    EXPECT_FALSE(editable(kFrontClip));
    EXPECT_FALSE(editable(kBackClip));
    EXPECT_FALSE(editable(kFixedSymbolSize));
    EXPECT_TRUE(editable(kGridSpacing));
    EXPECT_TRUE(editable(kWorldSize));
    // The three switches are all turned off. That frees the planes and the fixed symbol size for
    // editing, but locks the spacing, which goes with snap being on.
    manager->SetBoolAttr(kAutoClipping, false);
    manager->SetBoolAttr(kAutoSymbolSize, false);
    manager->SetBoolAttr(kSnapOn, false);
    EXPECT_FALSE(manager->IsSnapOn());
    EXPECT_TRUE(editable(kFrontClip));
    EXPECT_TRUE(editable(kBackClip));
    EXPECT_TRUE(editable(kFixedSymbolSize));
    EXPECT_FALSE(editable(kGridSpacing));

    // Other tags go on down the chain, which does not know them.
    double value = 0, min = 0, max = 0;
    TDimensionCode dimension;
    bool canEdit = true;
    // False is kept for a tag that nobody in the chain knows; a known tag with a bad value still
    // returns true.
    EXPECT_FALSE(manager->GetRealAttr(FourCC(1342u), &value, &min, &max, &dimension, &canEdit));
    EXPECT_FALSE(manager->SetRealAttr(FourCC(1342u), 1.0));
}

TEST_F(SpaceSettingsTest, ColoursAreSetThroughTheChainWithVecd) {
    const struct {
        FourCC tag;
        const ColorRGB& (TSpaceMgr::*get)();
    } colors[] = {{FourCC(1397u), &TSpaceMgr::GetVelocityColor},       {FourCC(1393u), &TSpaceMgr::GetAccelerationColor},
                  {FourCC(1411u), &TSpaceMgr::GetForceColor},          {FourCC(1398u), &TSpaceMgr::GetRotVelocityColor},
                  {FourCC(1413u), &TSpaceMgr::GetRotAccelerationColor}, {FourCC(1395u), &TSpaceMgr::GetTorqueColor}};
    // All three parts are exact in binary, so the colour can be compared for equality after the
    // round trip.
    const ColorRGB grey(0.25, 0.5, 0.75);
    for (const auto& c : colors) {
        SCOPED_TRACE(c.tag.GetValue());
        notices.tags.clear();
        EXPECT_TRUE(manager->GetDoAttr(c.tag));
        ASSERT_TRUE(manager->SetColorAttr(c.tag, &grey));
        EXPECT_EQ((manager.get()->*c.get)(), grey);
        ColorRGB read;
        bool editable = true;
        ASSERT_TRUE(manager->GetColorAttr(c.tag, &read, &editable));
        EXPECT_EQ(read, grey);
        EXPECT_EQ(notices.tags, Tags({"Vecd"}));
    }
    // Not all command tags stand for a colour: these two are accepted as well, while 1400 is
    // turned down.
    EXPECT_TRUE(manager->GetDoAttr(FourCC(1439u)));
    EXPECT_TRUE(manager->GetDoAttr(FourCC(1371u)));
    EXPECT_FALSE(manager->GetDoAttr(FourCC(1400u)));
}

// The colour chooser the tests script: what it was shown, what it answers.
struct ScriptedChooser {
    // The chooser is installed as a plain function pointer and carries no object, so its script
    // lives in static members. They keep their values from test to test, which is why each test
    // sets the answer and the confirmation it needs.
    static inline ColorRef shown = 0;
    static inline ColorRef answer = 0;
    static inline bool confirm = false;
    // The argument works both ways: it brings in the preset colour and carries the answer out, but
    // on cancel it is left as it came.
    static bool Choose(ColorRef* color) {
        shown = *color;
        if (confirm) *color = answer;
        return confirm;
    }
};

class ColorChooserTest : public SpaceSettingsTest {
protected:
    void SetUp() override {
        SpaceSettingsTest::SetUp();
        SetColorChooser(&ScriptedChooser::Choose);
    }
    // The chooser is not part of the manager, so it would stay installed for later tests unless it
    // is taken out here.
    void TearDown() override {
        SetColorChooser(nullptr);
        SpaceSettingsTest::TearDown();
    }
};

TEST_F(ColorChooserTest, ChooserIsPresetAndItsAnswerStored) {
    ScriptedChooser::confirm = true;
    // Red sits in the lowest byte, then green, then blue: 0x00FF8000 is blue 255, green 128 and
    // red 0, which gives (0, 128/255, 1). The preset 0x000000FF is therefore the default pure red.
    ScriptedChooser::answer = 0x00FF8000;
    ASSERT_TRUE(manager->SetDoAttr(FourCC(1397u)));
    EXPECT_EQ(ScriptedChooser::shown, 0x000000FFu);
    EXPECT_EQ(manager->GetVelocityColor(), ColorRGB(0, 128.0 / 255.0, 1));
    EXPECT_EQ(notices.tags, Tags({"Vecd"}));

    // The two buttons beside rotational velocity and torque.
    ScriptedChooser::answer = 0x00000080;
    manager->SetDoAttr(FourCC(1395u));
    EXPECT_EQ(manager->GetTorqueColor(), ColorRGB(128.0 / 255.0, 0, 0));
    ScriptedChooser::answer = 0x00008000;
    manager->SetDoAttr(FourCC(1398u));
    EXPECT_EQ(manager->GetRotVelocityColor(), ColorRGB(0, 128.0 / 255.0, 0));
}

TEST_F(ColorChooserTest, CancelOrNoChooserChangesNothing) {
    // The answer is white, so an answer stored in spite of the cancel would replace the default
    // blue.
    ScriptedChooser::confirm = false;
    ScriptedChooser::answer = 0x00FFFFFF;
    EXPECT_TRUE(manager->SetDoAttr(FourCC(1411u)));
    EXPECT_EQ(manager->GetForceColor(), ColorRGB(0, 0, 1));
    SetColorChooser(nullptr);
    // Without a chooser the command still counts as handled and returns true, with nothing stored
    // and no notice sent.
    EXPECT_TRUE(manager->SetDoAttr(FourCC(1411u)));
    EXPECT_EQ(manager->GetForceColor(), ColorRGB(0, 0, 1));
    EXPECT_TRUE(notices.tags.empty());
}

TEST_F(SpaceSettingsTest, NoSettingRewindsARunButTheSameNumbersOnABodyOrAForceDo) {
    for (unsigned tag : {1265u, 1013u, 1014u, 1185u, 1183u, 1184u, 1186u, 1187u, 1415u, 1409u, 1407u, 1410u, 1406u,
                         1408u, 1397u, 1393u, 1411u, 1398u, 1413u, 1395u, 1439u, 1371u})
        EXPECT_TRUE(NoRewindAttributeSet::Keeps(FourCC(tag), *manager)) << tag;
    // A body's characteristic dimension and a force's x component go by the
    // numbers of the world size and the symbol size; the engine computes
    // with both.
    Owned<TBoxBody> body{new TBoxBody()};
    Owned<TForce> force{new TForce()};
    // The two assertions show that these classes really answer to the numbers. Otherwise the false
    // results below could simply mean that the tag is unknown to them.
    ASSERT_TRUE(body->SetRealAttr(FourCC(1265u), 0.5));
    TFormulaField load;
    ASSERT_TRUE(force->GetFormulaAttrValue(FourCC(1187u), &load));
    EXPECT_FALSE(NoRewindAttributeSet::Keeps(FourCC(1265u), *body));
    EXPECT_FALSE(NoRewindAttributeSet::Keeps(FourCC(1187u), *force));
}

// Stands in for the installed factory and notes the world it is given for a new handler and what
// the owner looks like when that handler ends.
class CountingFactory : public FeatureHandlerFactory {
public:
    class Handler : public CommandSource {
    public:
        // The handler keeps references to both, so the factory has to outlive it. Its destructor
        // asks the owner for its class tag: an owner already partly destroyed would no longer
        // answer as "SMgr".
        Handler(CountingFactory& factory, TWorldObject& owner) : factory_(factory), owner_(owner) {}
        // The owner must still be whole when its handler ends.
        ~Handler() override { factory_.ownerAliveAtEnd.push_back(owner_.GetClassTag() == FourCC("SMgr")); }

    private:
        CountingFactory& factory_;
        TWorldObject& owner_;
    };
    std::unique_ptr<CommandSource> CreateHandler(TWorldObject& owner, TWorldObject* world) override {
        worlds.push_back(world);
        return std::make_unique<Handler>(*this, owner);
    }
    std::vector<TWorldObject*> worlds;
    std::vector<bool> ownerAliveAtEnd;
};

TEST(SpaceHandlerTest, JoiningAWorldBuildsTheCommandHandlerThatEndsFirst) {
    RegisterSpaceTestClasses();
    CountingFactory factory;
    // The library's own factory comes back afterwards, for the tests that
    // follow in this process.
    FeatureHandlerFactory* installed = TSpaceMgr::GetHandlerFactory();
    TSpaceMgr::SetHandlerFactory(&factory);
    {
        // The inner scope ends the world, and with it the manager and its handler, before the
        // result is looked at.
        TWorld world;
        TSpaceMgr* manager = SpaceManagerOf(world);
        ASSERT_NE(manager, nullptr);
        EXPECT_NE(manager->GetCommandHandler(), nullptr);
        // Comparing the whole list checks two things: one handler was created, and it was given
        // this very world.
        EXPECT_EQ(factory.worlds, std::vector<TWorldObject*>{&world});
    }
    EXPECT_EQ(factory.ownerAliveAtEnd, std::vector<bool>{true});
    TSpaceMgr::SetHandlerFactory(nullptr);
    {
        TWorld world;
        // The new world is made after the factory was cleared, and its manager does without a
        // handler.
        EXPECT_EQ(SpaceManagerOf(world)->GetCommandHandler(), nullptr);
    }
    TSpaceMgr::SetHandlerFactory(installed);
}

}  // namespace

}  // namespace
}  // namespace space_settings_test_cpp
