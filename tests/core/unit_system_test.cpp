// The unit system: presets, single unit choices, number formatting, its
// properties on the attribute chain, its stream records and the global
// instance.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/CVException.h"
#include "core/ClassRegistry.h"
#include "core/CoreClasses.h"
#include "core/NumberFormat.h"
#include "core/TEquationParser.h"
#include "core/TMemoryStream.h"
#include "core/TObjectStreamReader.h"
#include "core/TObjectStreamWriter.h"
#include "core/UnitSystemItem.h"
#include "support/hex_bytes.h"

namespace unit_system_test_cpp {
namespace {

using stream_test::Bytes;
using stream_test::Hex;
using stream_test::operator+;

namespace {

const FourCC kLengthTag("un_D");
const FourCC kMassTag("un_M");
const FourCC kAngleTag("unRt");
const FourCC kEnergyTag("unEN");

// Lets a unique_ptr end an Observable through Destroy() instead of a plain delete.
struct DestroyDeleter {
    void operator()(Observable* o) const {
        if (o) o->Destroy();
    }
};
template <class T>
using Owned = std::unique_ptr<T, DestroyDeleter>;

// Keeps the tags of the notices it receives, in order of arrival. Tests clear heard after their
// setup, so that a comparison covers only the step under test.
class NoticeLog : public Observable {
public:
    void Notify(const FourCC& tag, const ChangeNotice&, Observable*) override { heard.push_back(tag.ToString()); }
    long Count(const char* tag) const {
        long n = 0;
        for (const std::string& t : heard) n += t == tag ? 1 : 0;
        return n;
    }
    std::vector<std::string> heard;
};

// What a test compares of the chosen units: tag, index and label per record.
std::vector<std::string> UnitSnapshot(const UnitSystemItem& units) {
    std::vector<std::string> out;
    // Unit positions start at 1 and include the count itself.
    for (int i = 1; i <= units.GetUnitCount(); ++i) {
        const UnitRecord* r = units.GetUnitAt(i);
        // Tag, index and label together make a changed unit visible even if only one of them
        // differs. Factors are not part of the snapshot; tests that care check them separately.
        out.push_back(r->GetTag().ToString() + ":" + std::to_string(r->GetIndex()) + ":" + r->GetRawLabel());
    }
    return out;
}

int32_t LongAttr(UnitSystemItem& units, FourCC tag) {
    // A value no test expects, so an unanswered tag stands out. The expectation below is not
    // fatal, and the function still returns.
    int32_t value = -999;
    bool editable = true;
    EXPECT_TRUE(units.GetLongAttr(tag, &value, &editable)) << tag.ToString();
    return value;
}

// For a unit tag the bool property tells whether a unit is chosen, the long property gives its
// index and the string property its label.
bool BoolAttr(UnitSystemItem& units, FourCC tag) {
    bool value = false;
    bool editable = true;
    EXPECT_TRUE(units.GetBoolAttr(tag, &value, &editable)) << tag.ToString();
    return value;
}

std::string StringAttr(UnitSystemItem& units, FourCC tag) {
    std::string value;
    bool editable = true;
    EXPECT_TRUE(units.GetStringAttr(tag, &value, &editable)) << tag.ToString();
    return value;
}

// The value is in base units and comes out in the chosen display unit. Passing 0 for digits leaves
// the precision to the system's own setting.
std::string Format(UnitSystemItem& units, TDimensionCode d, short digits, double value) {
    std::string out;
    units.FormatValue(&out, d, 0, digits, value);
    return out;
}

// A group to read streams into.
class Context : public TGroup {
public:
    Context() : TGroup(false, true) {}
    // The objects a stream reader adds become children of this group and end with it, so pointers
    // to them are valid only while the context lives.
    ~Context() override { DestroyAllChildren(); }
    const ClassTagEntry& GetClassEntry() const override { return ClassEntryFor(FourCC("Wrld")); }
};

class UnitSystemTest : public ::testing::Test {
protected:
    // Runs once per suite, and the derived stream fixture is a suite of its own. In one process
    // the registration therefore happens repeatedly and has to tolerate that.
    static void SetUpTestSuite() {
        RegisterCoreClasses();
        RegisterUnitSystemClasses();
    }
    void SetUp() override { units->AddObserver(&log, true); }
    void TearDown() override {
        // The log is declared after the units and so is destroyed first. Removing it here keeps
        // the units from holding a dead observer while they are destroyed. The pointer is null
        // when a test has already reset it.
        if (units) units->RemoveObserver(&log, true);
    }

    Owned<UnitSystemItem> units{new UnitSystemItem};
    NoticeLog log;
};

// --- Construction and presets

TEST_F(UnitSystemTest, NewSystemIsGeneralWithThreeDigitsAndSiDegrees) {
    EXPECT_EQ(units->GetFormatMode(), UnitSystemItem::kGeneral);
    EXPECT_EQ(units->GetDigits(), 3);
    // A new system starts from preset 7, SI with degrees. The global instance starts from preset 1
    // instead, as its own test shows.
    EXPECT_EQ(units->GetPresetId(), 7);
    EXPECT_EQ(units->GetUnitLabel(kDimLength), "m");
    EXPECT_EQ(units->GetUnitLabel(kDimAngle), "deg");
    EXPECT_EQ(units->GetUnitLabel(kDimMass), "kg");
    EXPECT_TRUE(units->GetGroupFlag());
    EXPECT_EQ(units->GetClassTag(), FourCC("unit"));
    EXPECT_TRUE(units->IsKindOfTag(FourCC("Grup")));
}

TEST_F(UnitSystemTest, RegistryBuildsBothClassesByTag) {
    std::unique_ptr<TaggedObject> made = CreateObjectByTag(FourCC("unit"));
    auto* system = dynamic_cast<UnitSystemItem*>(made.get());
    ASSERT_NE(system, nullptr);
    // An object made by tag must have the same defaults as one made by its constructor, because
    // both run the same setup.
    EXPECT_EQ(system->GetPresetId(), 7);
    EXPECT_EQ(system->GetDigits(), 3);

    std::unique_ptr<TaggedObject> parser = CreateObjectByTag(FourCC("Pars"));
    ASSERT_NE(dynamic_cast<TEquationParser*>(parser.get()), nullptr);
    EXPECT_TRUE(parser->IsKindOfTag(FourCC("Grup")));
}

TEST_F(UnitSystemTest, PresetWithoutResourceChangesNothing) {
    // Moves away from the initial preset 7 first, so that falling back to the defaults would be
    // noticed as a change.
    units->ApplyPreset(2);
    const std::vector<std::string> before = UnitSnapshot(*units);
    log.heard.clear();

    units->ApplyPreset(3);
    EXPECT_EQ(units->GetPresetId(), 2);
    EXPECT_EQ(UnitSnapshot(*units), before);
    EXPECT_TRUE(log.heard.empty());
    // Through the attribute chain as the settings page does it.
    EXPECT_TRUE(units->SetLongAttr(unit_attributes::kPreset, 3));
    // The setter returned true although nothing changed: the result says that the tag was handled,
    // not that the preset exists.
    EXPECT_EQ(units->GetPresetId(), 2);
    EXPECT_EQ(UnitSnapshot(*units), before);
}

// Zero names no preset. It only changes the stored id, and the units of the earlier preset stay as
// they are.
TEST_F(UnitSystemTest, PresetZeroOnlyMarksTheSystemCustom) {
    units->ApplyPreset(2);
    const std::vector<std::string> before = UnitSnapshot(*units);
    units->ApplyPreset(0);
    EXPECT_EQ(units->GetPresetId(), 0);
    EXPECT_EQ(UnitSnapshot(*units), before);
}

TEST_F(UnitSystemTest, ApplyingAPresetLoadsItsUnitsAndAnnouncesUnit) {
    EXPECT_TRUE(units->SetLongAttr(unit_attributes::kPreset, 8));
    EXPECT_EQ(units->GetPresetId(), 8);
    EXPECT_EQ(LongAttr(*units, unit_attributes::kPreset), 8);
    // One notice for the whole preset, not one for each unit it loads.
    EXPECT_EQ(log.Count("Unit"), 1);
    // English (slugs): un_M 4, un_D 6, unRt 3, un_T 7, unFF 2, unWW 2, unCH 3.
    const struct {
        const char* tag;
        int32_t index;
        const char* label;
    } expected[] = {{"un_M", 4, "slug"}, {"un_D", 6, "in"}, {"unRt", 3, "deg"}, {"un_T", 7, "sec"},
                    {"unFF", 2, "lb"},   {"unWW", 2, "HP"}, {"unCH", 3, "statcoul"}, {"unEN", 0, ""}};
    for (const auto& e : expected) {
        EXPECT_EQ(LongAttr(*units, FourCC(e.tag)), e.index) << e.tag;
        EXPECT_EQ(StringAttr(*units, FourCC(e.tag)), e.label) << e.tag;
    }
    // Going back to a preset with "no unit" for energy keeps none.
    units->ApplyPreset(5);
    // Preset 5 gives energy a real unit first. Preset 1 then lists energy with index 0, which has
    // to clear MeV rather than leave it in place.
    EXPECT_EQ(StringAttr(*units, kEnergyTag), "MeV");
    units->ApplyPreset(1);
    EXPECT_EQ(LongAttr(*units, kEnergyTag), 0);
    EXPECT_FALSE(BoolAttr(*units, kEnergyTag));
}

// --- Single unit choices

TEST_F(UnitSystemTest, ChoosingOneUnitMakesTheSystemCustomAndFormattingFollows) {
    units->ApplyPreset(1);
    // Asked for before the change on purpose: only a label that is already cached can show that
    // the cache is dropped later.
    EXPECT_EQ(units->GetUnitLabel(kDimVelocity), "m/s");  // composed and cached
    log.heard.clear();

    EXPECT_TRUE(units->SetLongAttr(kLengthTag, 5));  // Feet
    EXPECT_EQ(units->GetPresetId(), 0);
    EXPECT_EQ(log.heard, std::vector<std::string>{"Unit"});
    EXPECT_EQ(LongAttr(*units, kLengthTag), 5);
    EXPECT_EQ(StringAttr(*units, kLengthTag), "ft");
    // Values go in as meters: 0.3048 / 0.3048 = 1 foot, and 3.048 gives 10.
    EXPECT_EQ(Format(*units, kDimLength, 0, 0.3048), "1");
    EXPECT_EQ(Format(*units, kDimLength, 0, 3.048), "10");
    // Composed units were built again from the new choice.
    EXPECT_EQ(units->GetUnitLabel(kDimVelocity), "ft/s");
    // Other quantities keep the preset's units.
    EXPECT_EQ(StringAttr(*units, kMassTag), "kg");
}

TEST_F(UnitSystemTest, ChoosingAMissingUnitFailsAndKeepsTheUnit) {
    units->ApplyPreset(1);
    EXPECT_EQ(units->GetUnitLabel(kDimVelocity), "m/s");
    for (int32_t index : {99, 65536 + 5}) {  // the second would wrap to feet in 16 bits
        // 65541 cut to 16 bits is 5, a valid index, so the range has to be checked on the full
        // 32-bit value. The throw must also come before any state changes: unit, composed label
        // and preset id are all compared afterwards.
        EXPECT_THROW(units->SetLongAttr(kLengthTag, index), CVException) << index;
        EXPECT_EQ(LongAttr(*units, kLengthTag), 1);
        EXPECT_EQ(units->GetUnitLabel(kDimLength), "m");
        EXPECT_EQ(units->GetUnitLabel(kDimVelocity), "m/s");
        EXPECT_EQ(units->GetPresetId(), 1);
    }
}

// --- Number format

TEST_F(UnitSystemTest, DigitsAreClampedToZeroThroughTwenty) {
    const struct {
        int32_t set;
        int32_t stored;
    } cases[] = {{25, 20}, {20, 20}, {5, 5}, {1, 1}, {0, 0}, {-1, 0}};
    for (const auto& c : cases) {
        log.heard.clear();
        EXPECT_TRUE(units->SetLongAttr(unit_attributes::kDigits, c.set));
        EXPECT_EQ(LongAttr(*units, unit_attributes::kDigits), c.stored) << c.set;
        // One notice per call, even if the stored value stays the same: the second case sets 20
        // over 20 and the last clamps -1 to the 0 already there.
        EXPECT_EQ(log.heard, std::vector<std::string>{"UDec"});
    }
}

// The caller's digits count only from 1 up to the system's setting. With 3 set, asking for 2 gives
// "0.12", while 5, 0 and -4 fall back to 3 digits.
TEST_F(UnitSystemTest, FormatValueAllowsFewerDigitsNeverMore) {
    units->SetDigits(3);
    const struct {
        short digits;
        const char* text;
    } cases[] = {{5, "0.123"}, {3, "0.123"}, {2, "0.12"}, {1, "0.1"}, {0, "0.123"}, {-4, "0.123"}};
    for (const auto& c : cases) EXPECT_EQ(Format(*units, kDimNone, c.digits, 0.123456), c.text) << c.digits;
}

TEST_F(UnitSystemTest, OneMeterInCgsFixedWithTwoDigitsIsOneHundred) {
    EXPECT_TRUE(units->SetLongAttr(unit_attributes::kPreset, 2));
    EXPECT_TRUE(units->SetBoolAttr(unit_attributes::kFixedFormat, true));
    EXPECT_TRUE(units->SetLongAttr(unit_attributes::kDigits, 2));
    // A centimeter is 0.01 m, so 1.0 is multiplied by 100 before the two decimals are added.
    EXPECT_EQ(Format(*units, kDimLength, 0, 1.0), "100.00");
    EXPECT_EQ(units->GetUnitLabel(kDimLength), "cm");
}

TEST_F(UnitSystemTest, EachModeFormatsInDisplayUnits) {
    // Length is in meters here, with a factor of 1, so the texts below show the effect of the mode
    // alone. With 3 digits, 1500 is "1.500e+3" in exponential mode and "1.5e+3" in general mode,
    // which drops trailing zeros. Exponents carry a sign but no leading zero.
    units->ApplyPreset(1);
    const struct {
        int mode;
        double value;
        const char* text;
    } cases[] = {
        {UnitSystemItem::kExponential, 1500.0, "1.500e+3"},
        {UnitSystemItem::kExponential, -0.00025, "-2.500e-4"},
        {UnitSystemItem::kExponential, 0.0, "0.000e+0"},
        {UnitSystemItem::kFixed, 2.5, "2.500"},
        {UnitSystemItem::kGeneral, 1500.0, "1.5e+3"},
        {UnitSystemItem::kGeneral, 2.0, "2"},
        // Infinite, huge (counted as infinite) and undefined values.
        {UnitSystemItem::kFixed, std::numeric_limits<double>::infinity(), "INF"},
        {UnitSystemItem::kExponential, -1e121, "-INF"},
        {UnitSystemItem::kFixed, std::nan(""), "NAN"},
    };
    for (const auto& c : cases) {
        units->SetFormatMode(c.mode);
        EXPECT_EQ(Format(*units, kDimLength, 0, c.value), c.text) << c.mode << " " << c.value;
    }
    // Angles in degrees under preset 7.
    units->ApplyPreset(7);
    units->SetFormatMode(UnitSystemItem::kFixed);
    units->SetDigits(1);
    // Pi radians give 180 only because the degree factor is exact enough to survive the rounding
    // to one decimal.
    EXPECT_EQ(Format(*units, kDimAngle, 0, kPi), "180.0");
}

TEST_F(UnitSystemTest, FormatModeChoicesAreRadioButtons) {
    const struct {
        FourCC tag;
        int mode;
    } choices[] = {{unit_attributes::kExponentialFormat, UnitSystemItem::kExponential},
                   {unit_attributes::kFixedFormat, UnitSystemItem::kFixed},
                   {unit_attributes::kGeneralFormat, UnitSystemItem::kGeneral}};
    // With the fixed format chosen, the calls are false, true, false. The last false must not undo
    // the choice, so switching a mode off is accepted but has no effect; switching another one on
    // replaces it.
    for (const auto& chosen : choices) {
        // Written back the way a page writes all three, the checked one last
        // or first: only the one switched on counts.
        for (const auto& other : choices) EXPECT_TRUE(units->SetBoolAttr(other.tag, other.tag == chosen.tag));
        EXPECT_EQ(units->GetFormatMode(), chosen.mode);
        for (const auto& other : choices)
            EXPECT_EQ(BoolAttr(*units, other.tag), other.tag == chosen.tag) << chosen.mode;
    }
    units->SetFormatMode(9);
    EXPECT_EQ(units->GetFormatMode(), UnitSystemItem::kGeneral);
}

TEST_F(UnitSystemTest, WidestNumberTextIsDigitsPlusNineZeros) {
    std::string text;
    units->GetWidestNumberText(&text);
    // 3 digits and 9 more give 12 zeros.
    EXPECT_EQ(text, "000000000000");
    units->SetDigits(20);
    // The same string is used again: the call replaces its content and does not append to it.
    units->GetWidestNumberText(&text);
    EXPECT_EQ(text, std::string(29, '0'));
}

// --- Other properties

TEST_F(UnitSystemTest, AngleFlagAndChosenUnitsAndMoreAction) {
    EXPECT_TRUE(units->SetBoolAttr(unit_attributes::kAngleFlag, true));
    EXPECT_TRUE(BoolAttr(*units, unit_attributes::kAngleFlag));
    EXPECT_TRUE(units->GetAngleFlag());
    // Changing the angle flag is announced as a number format change, "UDec", and not as a change
    // of units.
    EXPECT_EQ(log.heard, std::vector<std::string>{"UDec"});

    // These follow from preset 7, which has a length unit and degrees but chooses no unit for
    // energy.
    EXPECT_TRUE(BoolAttr(*units, kLengthTag));
    EXPECT_FALSE(BoolAttr(*units, kEnergyTag));
    EXPECT_EQ(StringAttr(*units, kAngleTag), "deg");

    EXPECT_TRUE(units->GetDoAttr(unit_attributes::kMore));
    // Picking one unit turns the named preset into a custom system, and the action's state goes
    // from true to false with it.
    units->SetLongAttr(kLengthTag, 2);
    EXPECT_FALSE(units->GetDoAttr(unit_attributes::kMore));

    // Tags the system does not know pass along the chain, which has no one else.
    int32_t value = 0;
    bool editable = true;
    EXPECT_FALSE(units->GetLongAttr(FourCC("zzzz"), &value, &editable));
    EXPECT_FALSE(units->SetLongAttr(FourCC("zzzz"), 1));
}

TEST(UnitSystemPresetList, PositionsAndIdsMapBothWays) {
    // The names of string 1815 in order, and the preset each stands for.
    const int idAt[] = {4, 5, 2, 0, 9, 8, 7, 1};
    for (int position = 0; position < 8; ++position) {
        // Checks both directions with one table. Position 3 stands for id 0, the custom system, so
        // the list has an entry for a state that is not a loadable preset.
        EXPECT_EQ(UnitSystemItem::PresetIdFromListPosition(position), idAt[position]);
        EXPECT_EQ(UnitSystemItem::ListPositionFromPresetId(idAt[position]), position);
    }
    // Ids without a list entry fall back to position 0. That is also the place of preset 4, so the
    // way back does not return the id that was asked for.
    EXPECT_EQ(UnitSystemItem::ListPositionFromPresetId(3), 0);
    EXPECT_EQ(UnitSystemItem::ListPositionFromPresetId(42), 0);
}

// --- Settings command

class CountingHandler : public CommandSource {
public:
    // Counts living handlers in a counter owned by someone else, which must outlive the handler
    // because the destructor writes to it.
    explicit CountingHandler(int* live) : live_(live) { ++*live_; }
    ~CountingHandler() override { --*live_; }

private:
    int* live_;
};

// Records what it was asked to build for and hands the new handler to the caller. The two pointers
// are kept for comparison only and own nothing.
class CountingFactory : public NumbersUnitsHandlerFactory {
public:
    std::unique_ptr<CommandSource> CreateHandler(UnitSystemItem& item, TWorldObject* world) override {
        lastItem = &item;
        lastWorld = world;
        return std::make_unique<CountingHandler>(&live);
    }
    UnitSystemItem* lastItem = nullptr;
    TWorldObject* lastWorld = nullptr;
    int live = 0;
};

TEST_F(UnitSystemTest, SettingTheWorldBuildsTheSettingsCommandThroughTheFactory) {
    Context world;
    units->SetSubject(&world);
    // Without a factory, setting the subject still works and leaves the handler null.
    EXPECT_EQ(units->GetNumbersUnitsHandler(), nullptr);  // no factory installed
    // Clears the subject so that the next call is a real change from none to the world.
    units->SetSubject(nullptr);

    CountingFactory factory;
    // The factory is a local object known to the program by pointer, so the test has to take it
    // back at its end.
    SetNumbersUnitsHandlerFactory(&factory);
    units->SetSubject(&world);
    EXPECT_EQ(factory.lastItem, units.get());
    EXPECT_EQ(factory.lastWorld, &world);
    EXPECT_NE(units->GetNumbersUnitsHandler(), nullptr);
    EXPECT_EQ(factory.live, 1);
    units->SetSubject(nullptr);
    // Clearing the subject destroys the handler at once; it is not kept for a later world.
    EXPECT_EQ(factory.live, 0);
    units->SetSubject(&world);
    // Destroying the units must release the handler as well. It also has to happen before the
    // factory leaves scope, since the handler's destructor writes to the factory's counter.
    // TearDown then finds a null pointer and skips the observer.
    units.reset();
    EXPECT_EQ(factory.live, 0);
    SetNumbersUnitsHandlerFactory(nullptr);
}

// --- Global instance

TEST(GlobalUnitSystem, IsSiRadiansMadeOnceUntilReleased) {
    // This test does not use the fixture, so it registers the classes it needs itself.
    RegisterCoreClasses();
    UnitSystemItem* first = GetGlobalUnitSystem();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetGlobalUnitSystem(), first);
    EXPECT_EQ(first->GetPresetId(), 1);
    EXPECT_EQ(first->GetUnitLabel(kDimAngle), "rad");
    // Marks the first instance. Comparing addresses after the release would prove little, since a
    // new object may get the same memory; digits back at 3 show that it is new.
    first->SetDigits(9);
    ReleaseGlobalUnitSystem();
    UnitSystemItem* second = GetGlobalUnitSystem();
    EXPECT_EQ(second->GetDigits(), 3);
    EXPECT_EQ(second->GetPresetId(), 1);
    ReleaseGlobalUnitSystem();
    ReleaseGlobalUnitSystem();  // nothing left to release
}

// --- Stream records

Bytes BigEndian32(uint32_t v) {
    // Puts the highest byte first whatever the byte order of the machine: 10000 becomes 00 00 27
    // 10.
    return Bytes{static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                 static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
}

// A record is its kind, the length of its body and the body. The length is taken from the body, so
// the two agree even for bodies that are wrong in other ways.
Bytes Record(uint32_t kind, const Bytes& body) {
    return BigEndian32(kind) + BigEndian32(static_cast<uint32_t>(body.size())) + body;
}

// A stream holding one "unit" block with the given records.
Bytes UnitStream(const Bytes& records) {
    using stream_test::StreamHeader;
    // The records stand between the head of the block and the FF FF FF FF that closes it; the
    // end-of-objects mark then closes the stream.
    return StreamHeader() + Hex("00 00 00 07 \"unit\" 20 20 20 20") + records + Hex("FF FF FF FF") +
           stream_test::kEndOfObjects;
}

class UnitSystemStreamTest : public UnitSystemTest {
protected:
    static Bytes Write(UnitSystemItem& item) {
        // The header, the object and the end mark must be written in this order to give a stream
        // that Read can take. The bytes are copied out because the buffer is reached through the
        // local writer.
        TObjectStreamWriter writer(nullptr, kPurposeDocument);
        writer.WriteHeader();
        writer.WriteObject(&item);
        writer.WriteEndOfObjects();
        const MemoryBlock& block = *writer.GetBuffer();
        return Bytes(block.Data(), block.Data() + block.GetSize());
    }

    // Reads the stream and answers the unit system it held.
    UnitSystemItem* Read(const Bytes& bytes) {
        MemoryBlock block(static_cast<long>(bytes.size()));
        std::memcpy(block.Data(), bytes.data(), bytes.size());
        TMemoryStream stream(block);
        // The reader puts what it builds into the context, which keeps ownership, so callers must
        // not delete the result.
        TObjectStreamReader reader(&stream, &context);
        reader.ReadAll();
        reader.FinishLoading();
        if (context.GetChildCount() < 1) return nullptr;
        // Children are counted from 1, so the count is the position of the last one. A test that
        // reads twice gets the newer object. The result is null if that child is of another class.
        return dynamic_cast<UnitSystemItem*>(context.GetChildren()[context.GetChildCount()]);
    }

    // The body of the first record of that kind in a written stream.
    static Bytes RecordBody(const Bytes& stream, uint32_t kind) {
        const Bytes head = BigEndian32(kind);
        // Tries each byte position instead of following the stream's structure. The limit i + 8
        // leaves room for the kind and the length.
        for (size_t i = 0; i + 8 <= stream.size(); ++i) {
            if (!std::equal(head.begin(), head.end(), stream.begin() + static_cast<long>(i))) continue;
            // Widened before shifting, so a high byte of 0x80 or more does not overflow a signed
            // int.
            const size_t length = (size_t(stream[i + 4]) << 24) | (size_t(stream[i + 5]) << 16) |
                                  (size_t(stream[i + 6]) << 8) | size_t(stream[i + 7]);
            // Data may happen to contain the bytes of the kind. A hit whose length runs past the
            // end cannot be a record, so the search goes on.
            if (i + 8 + length > stream.size()) continue;
            return Bytes(stream.begin() + static_cast<long>(i + 8),
                         stream.begin() + static_cast<long>(i + 8 + length));
        }
        // A missing record and one with an empty body look the same to the caller.
        return {};
    }

    Context context;
};

TEST_F(UnitSystemStreamTest, RecordsAreWrittenInTheirLayout) {
    units->ApplyPreset(1);
    units->SetDigits(4);
    // Composed units exist only once they have been asked for. Without this call before writing,
    // record 10001 would not hold the velocity entry checked below.
    EXPECT_EQ(units->GetUnitLabel(kDimVelocity), "m/s");  // the one composed unit
    const Bytes stream = Write(*units);

    // Record 10000: digits, the mode as a 32-bit word (general stays 2),
    // preset, unit count, then per unit its tag, index and entry. The first
    // unit of preset 1 is the kilogram: 0x10000000, "kg", factors 1.0.
    const Bytes units10000 = RecordBody(stream, 10000);
    // Digits 4, mode 2, preset 1 and 0x10 = 16 units, followed by the first unit. Only this
    // beginning is compared, and the size check below keeps the range within the body.
    const Bytes head = Hex("00 00 00 04 | 00 00 00 02 | 00 00 00 01 | 00 00 00 10 |"
                           "\"un_M\" 00 00 00 01 | 10 00 00 00 | 00 02 \"kg\" |"
                           "3F F0 00 00 00 00 00 00 | 3F F0 00 00 00 00 00 00");
    ASSERT_GE(units10000.size(), head.size());
    EXPECT_EQ(Bytes(units10000.begin(), units10000.begin() + static_cast<long>(head.size())), head);

    // Record 10001: the composed units, each as an entry (an odd label is
    // padded to an even length).
    EXPECT_EQ(RecordBody(stream, 10001), Hex("00 00 00 01 | 01 F0 00 00 | 00 03 \"m/s\" 00 |"
                                             "3F F0 00 00 00 00 00 00 | 3F F0 00 00 00 00 00 00"));
    // The unit system writes no name record of its own before them.
    EXPECT_EQ(RecordBody(stream, 10005), Bytes{});
}

TEST_F(UnitSystemStreamTest, CustomSystemKeepsTheUnitsItStored) {
    units->ApplyPreset(1);  // radians, unlike a new system's degrees
    units->SetLongAttr(kLengthTag, 5);  // feet: the system is now custom
    units->SetFormatMode(UnitSystemItem::kFixed);
    units->SetDigits(6);
    // Builds the composed velocity unit, so that there is one to write and to find again after
    // reading.
    EXPECT_EQ(units->GetUnitLabel(kDimVelocity), "ft/s");

    UnitSystemItem* read = Read(Write(*units));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetPresetId(), 0);
    EXPECT_EQ(read->GetFormatMode(), UnitSystemItem::kFixed);
    EXPECT_EQ(read->GetDigits(), 6);
    EXPECT_EQ(UnitSnapshot(*read), UnitSnapshot(*units));
    // Degrees here would mean that the units came from the new object's own defaults and not from
    // the stream.
    EXPECT_EQ(read->GetUnitLabel(kDimAngle), "rad");
    EXPECT_EQ(Format(*read, kDimLength, 0, 0.3048), "1.000000");
    // The composed units came back from record 10001.
    ASSERT_EQ(read->GetCompoundUnitCount(), 1);
    EXPECT_EQ(read->GetCompoundUnitAt(1)->GetLabel(), "ft/s");
    // One foot per second is 0.3048 m/s. The tolerance allows for rounding in the composed factor.
    EXPECT_DOUBLE_EQ(read->GetCompoundUnitAt(1)->GetFromDisplay(), 0.3048);
}

TEST_F(UnitSystemStreamTest, NamedPresetRoundTrips) {
    units->ApplyPreset(2);
    units->SetFormatMode(UnitSystemItem::kExponential);
    UnitSystemItem* read = Read(Write(*units));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetPresetId(), 2);
    EXPECT_EQ(read->GetFormatMode(), UnitSystemItem::kExponential);
    // The mode is stored beside the preset id, so a system can keep a named preset and still
    // differ from a new one in its number format.
    EXPECT_EQ(UnitSnapshot(*read), UnitSnapshot(*units));
    EXPECT_EQ(read->GetUnitLabel(kDimMass), "g");
}

TEST_F(UnitSystemStreamTest, NamedPresetReloadsItsUnitsOverStoredOnes) {
    // Preset 2 (CGS) stored with inches for length: reading shows centimeters,
    // as the preset defines them.
    const Bytes inches = Hex("\"un_D\" 00 00 00 06 | 01 00 00 00 | 00 02 \"in\" |"
                             "40 43 AF 5E BD 7A F5 EC | 3F 9A 02 75 25 46 0A A6");
    // Digits 3, mode 2, preset 2 and one unit. The preset id is what matters: because it is not 0,
    // the units of the program replace those in the record.
    const Bytes head = Hex("00 00 00 03 00 00 00 02 00 00 00 02 00 00 00 01");
    UnitSystemItem* read = Read(UnitStream(Record(10000, head + inches)));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetPresetId(), 2);
    EXPECT_EQ(StringAttr(*read, kLengthTag), "cm");
    // The index has to follow the label: 2 for centimeters, not the stored 6 for inches.
    EXPECT_EQ(LongAttr(*read, kLengthTag), 2);
}

TEST_F(UnitSystemStreamTest, StoredNumberFormatIsClampedAndRetiredUnitsDropped) {
    // Custom, digits 25, mode 7; a retired "un_L" unit, then feet for length.
    const Bytes retired = Hex("\"un_L\" 00 00 00 01 | 01 00 00 00 | 00 01 \"L\" 00 |"
                              "3F F0 00 00 00 00 00 00 | 3F F0 00 00 00 00 00 00");
    const Bytes feet = Hex("\"un_D\" 00 00 00 05 | 01 00 00 00 | 00 02 \"ft\" |"
                           "40 0A 3F 28 FC A3 F2 8F | 3F D3 81 D7 DB F4 87 FD");
    // The first word is 0x19 = 25 digits, then mode 7, preset 0 and two units. With preset 0 the
    // stored units count, since there is no preset to load them from.
    UnitSystemItem* read =
        Read(UnitStream(Record(10000, Hex("00 00 00 19 00 00 00 07 00 00 00 00 00 00 00 02") + retired + feet)));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetDigits(), 20);
    EXPECT_EQ(read->GetFormatMode(), UnitSystemItem::kGeneral);
    EXPECT_EQ(read->GetPresetId(), 0);
    // The dropped unit still has to be read to its end, including the pad byte after its
    // one-letter label. Otherwise the feet entry behind it would be read from the wrong place.
    EXPECT_EQ(read->FindUnitRecord(FourCC("un_L")), nullptr);
    EXPECT_EQ(StringAttr(*read, kLengthTag), "ft");
    EXPECT_EQ(LongAttr(*read, kLengthTag), 5);
    EXPECT_DOUBLE_EQ(read->GetFromDisplayFactor(kDimLength), 0.3048);

    // Negative digits and modes read as 0 and general.
    read = Read(UnitStream(Record(10000, Hex("FF FF FF FF FF FF FF FF 00 00 00 00 00 00 00 00"))));
    // The words FF FF FF FF are taken as signed, so both are -1. Digits then clamp to 0 instead of
    // becoming a huge count that clamps to 20.
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetDigits(), 0);
    EXPECT_EQ(read->GetFormatMode(), UnitSystemItem::kGeneral);
}

TEST_F(UnitSystemStreamTest, OlderRecordLoadsUnitsByIndexFromTheProgram) {
    // Record 10002: custom, two units given by tag and index only.
    const Bytes body = Hex("00 00 00 03 00 00 00 01 00 00 00 00 00 00 00 02 |"
                           "\"un_D\" 00 00 00 02 | \"un_M\" 00 00 00 02");
    UnitSystemItem* read = Read(UnitStream(Record(10002, body)));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetUnitCount(), 2);  // the older form replaces the whole list
    EXPECT_EQ(StringAttr(*read, kLengthTag), "cm");
    EXPECT_EQ(StringAttr(*read, kMassTag), "g");
    EXPECT_EQ(read->GetFormatMode(), UnitSystemItem::kFixed);
    // The factor comes from the centimeter record: 1 / 0.01 = 100.
    EXPECT_DOUBLE_EQ(read->GetToDisplayFactor(kDimLength), 100.0);
}

TEST_F(UnitSystemStreamTest, NegativeCountsAreFileErrors) {
    // The last word is the unit count, here -1; the record below starts with a composed-unit count
    // of -2. Read as unsigned, either would ask for billions of entries.
    const Bytes negativeUnits = Record(10000, Hex("00 00 00 03 00 00 00 02 00 00 00 00 FF FF FF FF"));
    const Bytes negativeCompound = Record(10001, Hex("FF FF FF FE"));
    for (const Bytes& record : {negativeUnits, negativeCompound}) {
        try {
            Read(UnitStream(record));
            // Notes the failure without leaving the test, so the second record is still tried.
            ADD_FAILURE() << "no exception";
        } catch (const CVException& e) {
            EXPECT_EQ(e.GetCode(), 1928);
        }
        // The object that was being read when the error came must not stay behind in the group.
        // This also gives the next round an empty context.
        EXPECT_EQ(context.GetChildCount(), 0);
    }
}

}  // namespace

}  // namespace
}  // namespace unit_system_test_cpp
