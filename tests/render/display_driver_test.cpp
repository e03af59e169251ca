// Driver versions, the driver rules at the first context, the workaround
// setting, the view surface format and the screen-depth check.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/UserMessages.h"
#include "platform/SettingsStore.h"
#include "render/views/TVersionNumber.h"
#include "render/views/ViewPixelFormat.h"

namespace display_driver_test_cpp {
namespace {

namespace {

// Checks version parsing and comparison as plain values, then drives the display functions with
// made-up renderer texts and settings. Those functions share state between calls: an installed
// settings store, a dialog callback, the last renderer texts and the workaround flag. The fixture
// therefore installs a private store and resets the state around each test. Warnings land in a
// recording sink, so a test reads back their texts and icons instead of showing them.
struct ParseCase {
    const char* text;
    int major, minor, release, build;
};

TEST(TVersionNumberTest, ParsesFieldsAndFillsMissingOnesOfValidVersions) {
    const ParseCase cases[] = {
        {"1.1", 1, 1, 0, 0},
        {"", -1, -1, -1, -1},
        {"2.0.9", 2, 0, 9, 0},
        {"2.00.10", 2, 0, 10, 0},
        {"1.1.19.7", 1, 1, 19, 7},
        {"4.5.0.9.9", 4, 5, 0, 9},
        {"7", 7, 0, 0, 0},
        {"1.", 1, 0, 0, 0},
    };
    for (const ParseCase& c : cases) {
        TVersionNumber v;
        v.Parse(c.text);
        EXPECT_EQ(v.major, c.major) << c.text;
        EXPECT_EQ(v.minor, c.minor) << c.text;
        EXPECT_EQ(v.release, c.release) << c.text;
        EXPECT_EQ(v.build, c.build) << c.text;
    }
    TVersionNumber empty;
    empty.Parse("");
    EXPECT_FALSE(empty.IsValid());
    TVersionNumber one;
    one.Parse("1.1");
    EXPECT_TRUE(one.IsValid());
}

TEST(TVersionNumberTest, OlderThanComparesFieldByFieldAndStopsAtMissingFields) {
    // The limit has no build (-1), so the comparison ends after the release: 2.0.10 parses to
    // build 0 and still isn't older. "1.9.99" is older because the major field decides, 1 against
    // 2, before 99 is set against 10.
    const TVersionNumber limit(2, 0, 10, -1);
    struct Case {
        const char* text;
        bool older;
    } cases[] = {{"2.0.9", true}, {"1.9.99", true}, {"2.0.10", false}, {"2.0.11", false}, {"3", false}};
    for (const Case& c : cases) {
        TVersionNumber v;
        v.Parse(c.text);
        EXPECT_EQ(v.IsOlderThan(limit), c.older) << c.text;
    }
    // The comparison is strict: equal versions are not older, and one step in the last field is
    // enough to make a version older.
    EXPECT_FALSE(TVersionNumber(1, 2, 3, 4).IsOlderThan(1, 2, 3, 4));
    EXPECT_TRUE(TVersionNumber(1, 2, 3, 4).IsOlderThan(1, 2, 3, 5));
    // A version with major -1 is older than nothing, not even 9.9.9.9. An unreadable driver
    // version thus can't set off a warning about an old driver.
    EXPECT_FALSE(TVersionNumber(-1, 0, 0, 0).IsOlderThan(9, 9, 9, 9));
}

TEST(DriverVersionTextTest, IsTheSecondBlankSeparatedWord) {
    EXPECT_EQ(DriverVersionText("1.1 2.0.9 beta"), "2.0.9");
    EXPECT_EQ(DriverVersionText("1.1 2.0.9"), "2.0.9");
    // With a single word there is no second one to take, so the whole text is the result.
    EXPECT_EQ(DriverVersionText("1.1.19"), "1.1.19");
    EXPECT_EQ(DriverVersionText(""), "");
}

// A settings store in a private folder, installed for the views.
class DisplayDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the real folder name over the six X characters in place, so the pattern
        // has to be a writable string that is kept afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "pd3-render-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        store_ = std::make_unique<ui::SettingsStore>(folder_ + "/settings.json", std::vector<std::string>{});
        // Only a raw pointer is handed over; the fixture goes on owning the store.
        SetViewSettingsStore(store_.get());
        ResetDisplayStateForTesting();
    }
    void TearDown() override {
        // The store dies with the fixture after this method, so its pointer is withdrawn first.
        SetViewSettingsStore(nullptr);
        // A test's dialog callback can hold references to locals of the test body, which are gone
        // by now; an empty function takes its place.
        SetDisplayConfigurationDialog({});
        ResetDisplayStateForTesting();
        std::filesystem::remove_all(folder_);
    }

    // Each TEST_F body is a class derived from the fixture and can't reach the private store_
    // itself.
    ui::SettingsStore& Settings() { return *store_; }

    RecordingMessageSink messages_;
    // Holds a reference to messages_, so it must be declared after it: members are destroyed in
    // reverse order, and the sink goes before what it writes to.
    ScopedUserMessageSink sink_{messages_};

private:
    std::string folder_;
    std::unique_ptr<ui::SettingsStore> store_;
};

TEST_F(DisplayDriverTest, OldElsaAnd3DlabsDriversAreWarnedAboutWithTheirTexts) {
    // The driver version is the second word, 2.0.9, which is below 2.0.10. The leading 1.1 takes
    // no part in the rule.
    DetectRenderer({"ELSA", "GLoria", "1.1 2.0.9"});
    // Fatal on purpose: without an entry, reading messages[0] below would run past the end of the
    // vector.
    ASSERT_EQ(messages_.messages.size(), 1u);
    EXPECT_EQ(messages_.messages[0].text,
              "Your ELSA graphics card has an old driver that does not work well with Pendula 3D.\n\n"
              "Please upgrade your ELSAOGL.DLL driver to at least version 2.00.10");
    EXPECT_EQ(messages_.messages[0].icon, MessageIcon::None);
    EXPECT_TRUE(IsRendererDetected());

    // Each detection is judged anew, so a second one in the same process adds its own message.
    // Here 1.1.19 falls just short of 1.1.20.
    DetectRenderer({"3Dlabs", "Permedia", "1.1 1.1.19"});
    ASSERT_EQ(messages_.messages.size(), 2u);
    EXPECT_EQ(messages_.messages[1].text,
              "For better redendering please update the 3DLabs video driver.\n\n"
              "Install display driver version 2.9 or greater (GL version 1.1.20).  Contact your graphics board "
              "vendor for details.");
    EXPECT_EQ(messages_.messages[1].icon, MessageIcon::Information);
}

TEST_F(DisplayDriverTest, CurrentDriversOtherVendorsAndUnreadableVersionsAreNotWarnedAbout) {
    DetectRenderer({"ELSA", "GLoria", "1.1 2.0.10"});
    DetectRenderer({"3Dlabs", "Permedia", "1.1 1.1.20"});
    DetectRenderer({"ELSA", "GLoria", "1.1 "});  // empty driver version: not valid
    // Vendor names are compared with their case: "elsa" gets no warning although 2.0.9 is old
    // enough for one.
    DetectRenderer({"elsa", "GLoria", "1.1 2.0.9"});
    DetectRenderer({"Mesa", "llvmpipe (LLVM 15.0.6, 256 bits)", "4.5 (Compatibility Profile) Mesa 22.3.6"});
    EXPECT_TRUE(messages_.messages.empty());
    // The texts kept are those of the last detection, not of the first.
    EXPECT_EQ(GetRendererTexts().vendor, "Mesa");
    EXPECT_EQ(GetRendererTexts().renderer, "llvmpipe (LLVM 15.0.6, 256 bits)");
    EXPECT_EQ(GetRendererTexts().version, "4.5 (Compatibility Profile) Mesa 22.3.6");
    EXPECT_EQ(GetWorkaroundFlags(), 0);
}

TEST_F(DisplayDriverTest, DynamicPicturesSetsTheWorkaroundUnlessTheSettingSaysOtherwise) {
    // No setting is stored yet, so the vendor alone decides and the flag becomes 1.
    DetectRenderer({"Dynamic Pictures Inc.", "Oxygen", "1.1"});
    ApplyWorkaroundSetting();
    EXPECT_EQ(GetWorkaroundFlags(), 1);

    // A stored 0 outranks the vendor rule.
    Settings().SetInt("Environment", "OpenGL Workaround", 0);
    ApplyWorkaroundSetting();
    EXPECT_EQ(GetWorkaroundFlags(), 0);

    // The stored number counts only as zero or not zero: 5 gives flag 1, not 5.
    Settings().SetInt("Environment", "OpenGL Workaround", 5);
    ApplyWorkaroundSetting();
    EXPECT_EQ(GetWorkaroundFlags(), 1);
    EXPECT_TRUE(messages_.messages.empty());
}

TEST_F(DisplayDriverTest, TheDialogShowsTheRendererAndStoresTheInverseOfItsBox) {
    DetectRenderer({"Vendor V", "Renderer R", "Version 1"});
    DisplayConfiguration shown;
    bool confirm = true;
    bool tick = false;
    // Plays the user: it copies what the dialog was given, then sets the box to tick and answers
    // with confirm. Both are captured by reference, so changing them later steers the next call
    // without installing a new callback.
    SetDisplayConfigurationDialog([&](DisplayConfiguration& config) {
        shown = config;
        config.optimizedTracking = tick;
        return confirm;
    });

    ShowDisplayConfiguration();
    // The box is the inverse of the flag: flag 0 shows it ticked. The callback clears it and
    // confirms, which turns the flag to 1 and stores 1.
    EXPECT_TRUE(shown.optimizedTracking);
    EXPECT_EQ(shown.vendor, "Vendor V");
    EXPECT_EQ(shown.renderer, "Renderer R");
    EXPECT_EQ(shown.version, "Version 1");
    EXPECT_EQ(GetWorkaroundFlags(), 1);
    // The default of -1 would show up if nothing had been stored.
    EXPECT_EQ(Settings().GetInt("Environment", "OpenGL Workaround", -1), 1);

    // Cancelled: nothing changes, whatever the box says.
    confirm = false;
    tick = true;
    ShowDisplayConfiguration();
    EXPECT_FALSE(shown.optimizedTracking);
    EXPECT_EQ(GetWorkaroundFlags(), 1);

    confirm = true;
    // tick is still true from the cancelled round, so this time the ticked box is accepted and the
    // flag goes back to 0.
    ShowDisplayConfiguration();
    EXPECT_EQ(GetWorkaroundFlags(), 0);
    EXPECT_EQ(Settings().GetInt("Environment", "OpenGL Workaround", -1), 0);
}

TEST_F(DisplayDriverTest, SurfaceFormatFollowsSoftwareGLAndZBuffer) {
    ViewPixelFormat format;
    // Nothing is stored yet, so these are the defaults: 24 depth bits and no software renderer.
    ASSERT_TRUE(ChooseViewPixelFormat(0, format));
    EXPECT_EQ(format.redBits, 8);
    EXPECT_EQ(format.greenBits, 8);
    EXPECT_EQ(format.blueBits, 8);
    EXPECT_EQ(format.alphaBits, 0);
    EXPECT_EQ(format.depthBits, 24);
    EXPECT_TRUE(format.doubleBuffer);
    EXPECT_FALSE(format.softwareRenderer);

    Settings().SetText("Environment", "SoftwareGL", "0");
    Settings().SetText("Environment", "ZBuffer", "16");
    ASSERT_TRUE(ChooseViewPixelFormat(0, format));
    EXPECT_FALSE(format.softwareRenderer);
    EXPECT_EQ(format.depthBits, 16);

    Settings().SetText("Environment", "SoftwareGL", "1");
    // Only the leading digits of the text count: "32bits" gives 32.
    Settings().SetText("Environment", "ZBuffer", "32bits");
    ASSERT_TRUE(ChooseViewPixelFormat(0, format));
    EXPECT_TRUE(format.softwareRenderer);
    EXPECT_EQ(format.depthBits, 32);
}

TEST_F(DisplayDriverTest, AnEightBitScreenIsReportedOncePerProcessAtTheFirstActivation) {
    CheckScreenDepth(8);
    // The second call finds the check already done and adds nothing.
    CheckScreenDepth(8);
    ASSERT_EQ(messages_.messages.size(), 1u);
    EXPECT_EQ(messages_.messages[0].text,
              "The screen depth has been changed. PD3D views will not display correctly until the original screen "
              "depth is restored, or PD3D is restarted.");
    EXPECT_EQ(messages_.messages[0].icon, MessageIcon::Information);

    ResetDisplayStateForTesting();
    // After the reset this is the first check again, and it passes at 24 bits. That uses up the
    // one check, so the 8 bits that follow go unreported. The count stays at 1 because the reset
    // leaves messages_ alone.
    CheckScreenDepth(24);
    CheckScreenDepth(8);
    EXPECT_EQ(messages_.messages.size(), 1u);
}

}  // namespace

}  // namespace
}  // namespace display_driver_test_cpp
