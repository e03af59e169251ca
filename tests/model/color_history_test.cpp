// The colour record and the per-frame colour history.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/AttributeHandler.h"
#include "core/CVException.h"
#include "core/MemoryBlock.h"
#include "core/TMemoryStream.h"
#include "core/TObjectStreamTextReader.h"
#include "core/TFormulaField.h"
#include "core/TObjectStreamWriter.h"
#include "model/ColorHistory.h"
#include "model/TWorld.h"
#include "support/model_test_objects.h"

namespace color_history_test_cpp {
namespace {

using namespace model_test;

namespace {

// Drives ColorHistory the way its owner does and checks what it keeps for each frame. Calls on the
// owner run down a chain of attached items, and each item takes its own values from the front of
// one shared array and hands on the rest, so a wrong count in one item shifts the values of those
// behind it. The first fixture works in memory with a second item behind the history to expose
// such shifts. The second writes the colour to streams, compares the bytes, and reads them back
// into a fresh TWorld. Channels hold either a number or a formula, and only formula channels take
// values from the array.
const FourCC kColorNotice("LKcl");
// Expected once when a channel is a formula before or after a change, and not at all when one
// number replaces another.
const FourCC kEngineNotice("engX");

// An item behind the colour history in its owner's chain, with one value per
// frame of its own.
class TrailingItem : public TDocItem {
public:
    explicit TrailingItem(TWorldObject* owner) : TDocItem(owner) {}
    // Adds its own single value to the count of the items behind it. With no formula channel the
    // owner therefore reports 1, and one formula channel raises that to 2.
    long GetStateValueCount() override { return 1 + TDocItem::GetStateValueCount(); }
    // Takes the first value left over by the items in front and passes the advanced pointer on.
    // The return value is the number consumed from here to the end of the chain. The frame number
    // is not looked at, so values for negative frames are recorded too.
    long StoreFrameState(long frame, const double* values) override {
        received.push_back(values[0]);
        return 1 + TDocItem::StoreFrameState(frame, values + 1);
    }
    // Mirrors StoreFrameState. The constant 42.0 marks the slot this item was given, which shows
    // whether the history in front advanced the pointer by the right amount.
    long LoadFrameState(long frame, double* values) override {
        values[0] = 42.0;
        return 1 + TDocItem::LoadFrameState(frame, values + 1);
    }
    std::vector<double> received;
};

// Keeps the requested texts in the order of arrival, because that order must match the order in
// which the engine's values are later handed to StoreFrameState.
class Requests : public StateRequestList {
public:
    void AddStateVariable(const std::string& text) override { texts.push_back(text); }
    std::vector<std::string> texts;
};

class ColorHistoryTest : public ::testing::Test {
protected:
    // The order of construction matters: the item attached later sits in front, so the history
    // must be created after the trailing item to be served first. The fixture keeps plain pointers
    // to both items and never deletes them; the owner is the only object it holds through Owned.
    void SetUp() override {
        RegisterModelTestClasses();
        owner.reset(new TestObject(kThingTag));
        trailing = new TrailingItem(owner.get());  // attached first: last in the chain
        history = new ColorHistory(owner.get(), ColorRGB(0, 0, 0.3));
        owner->AddObserver(&notices, true);
    }
    // The recorder is declared after the owner and so is destroyed before it. Without this call
    // the owner would still refer to a dead observer while it is being destroyed.
    void TearDown() override { owner->RemoveObserver(&notices, true); }

    // Requires a real change, since SetChannel returns false when the field is already the same. A
    // failed assertion leaves this helper only, and the calling test goes on.
    void SetFormula(ColorHistory::Channel channel, const char* text) {
        ASSERT_TRUE(history->SetChannel(channel, TFormulaField(text), nullptr));
    }
    ColorRGB Color() const { return history->GetColor(); }

    Owned<TWorldObject> owner;
    TrailingItem* trailing = nullptr;
    ColorHistory* history = nullptr;
    NoticeRecorder notices;
};

TEST_F(ColorHistoryTest, ChannelsStartAsTheInitialColour) {
    EXPECT_EQ(Color(), ColorRGB(0, 0, 0.3));
    EXPECT_FALSE(history->GetChannel(ColorHistory::kBlue).IsFormula());
    EXPECT_EQ(history->GetChannel(ColorHistory::kBlue).GetValue(), 0.3);
    EXPECT_EQ(history->GetFormulaChannelCount(), 0);
    // Only the trailing item has state.
    EXPECT_EQ(owner->GetStateValueCount(), 1);
}

// Each case is stored in a frame of its own and read back from the history. An engine value of
// -0.2 is stored as 0 and 1.7 as 1, while 0.25 and the two limits pass unchanged.
TEST_F(ColorHistoryTest, FormulaValuesAreClampedToTheUnitRange) {
    SetFormula(ColorHistory::kRed, "sin(t)");
    struct Case {
        double engine;
        double stored;
    };
    const Case cases[] = {{-0.2, 0.0}, {1.7, 1.0}, {1.0, 1.0}, {0.0, 0.0}, {0.25, 0.25}};
    long frame = 0;
    for (const Case& c : cases) {
        // The second value belongs to the trailing item, which reads one value behind the red
        // channel's. The array must have as many entries as the chain consumes.
        const double values[] = {c.engine, 0.0};
        owner->StoreFrameState(frame, values);
        ColorRGB stored;
        ASSERT_TRUE(history->GetStoredColor(frame, &stored)) << c.engine;
        EXPECT_EQ(stored.r, c.stored) << c.engine;
        EXPECT_EQ(stored.b, 0.3);  // fixed channels keep the current colour
        ++frame;
    }
}

// Had the history taken a value for each of its three channels, the trailing item would not find
// 7.0 in its slot and the counts would not be 2.
TEST_F(ColorHistoryTest, OneFormulaChannelConsumesExactlyOneValue) {
    SetFormula(ColorHistory::kRed, "t");
    EXPECT_EQ(owner->GetStateValueCount(), 2);

    const double values[] = {0.5, 7.0};
    EXPECT_EQ(owner->StoreFrameState(0, values), 2);
    EXPECT_EQ(trailing->received, std::vector<double>{7.0});

    // The start value -1 lies outside the unit range, so a slot that was not written cannot pass
    // for a colour channel.
    double loaded[2] = {-1, -1};
    EXPECT_EQ(owner->LoadFrameState(0, loaded), 2);
    EXPECT_EQ(loaded[0], Color().r);
    EXPECT_EQ(loaded[1], 42.0);
}

// Blue is given its formula before red, yet red is requested first: the order is that of the
// channels and not that of the calls. The total stays at 2 because the trailing item requests no
// variable.
TEST_F(ColorHistoryTest, FormulaChannelsAreRequestedInChannelOrder) {
    SetFormula(ColorHistory::kBlue, "b");
    SetFormula(ColorHistory::kRed, "r");
    Requests requests;
    EXPECT_EQ(owner->RequestStateVariables(&requests), 2);
    EXPECT_EQ(requests.texts, (std::vector<std::string>{"r", "b"}));

    // Values come in the same order.
    const double values[] = {0.1, 0.9, 0.0};
    // Traced through the chain, 0.1 goes to red, 0.9 to blue and 0.0 to the trailing item. Green
    // is fixed, takes no value and keeps its current 0.
    owner->StoreFrameState(0, values);
    ColorRGB stored;
    ASSERT_TRUE(history->GetStoredColor(0, &stored));
    EXPECT_EQ(stored, ColorRGB(0.1, 0.0, 0.9));
}

// An equal formula and an equal number both count as no change. SetChannel then returns false,
// sends no notice and leaves the one stored frame alone.
TEST_F(ColorHistoryTest, SettingTheSameFieldChangesNothing) {
    SetFormula(ColorHistory::kGreen, "g");
    const double values[] = {0.4, 0.0};
    owner->StoreFrameState(0, values);
    // Setting the formula above has already sent notices, which must not be counted here.
    notices.tags.clear();

    EXPECT_FALSE(history->SetChannel(ColorHistory::kGreen, TFormulaField("g"), nullptr));
    EXPECT_FALSE(history->SetChannel(ColorHistory::kBlue, TFormulaField(0.3), nullptr));
    EXPECT_TRUE(notices.tags.empty());
    EXPECT_EQ(history->GetHistorySize(), 1);
}

TEST_F(ColorHistoryTest, ChangingAChannelEmptiesTheHistoryAndAnnounces) {
    struct Case {
        const char* name;
        TFormulaField before;
        TFormulaField after;
        double shown;
        bool engineNotice;
    };
    const Case cases[] = {
        {"number to number", TFormulaField(0.2), TFormulaField(0.7), 0.7, false},
        {"number to formula", TFormulaField(0.2), TFormulaField("t"), 0.5, true},
        {"formula to number", TFormulaField("t"), TFormulaField(0.0), 0.0, true},
        {"formula to formula", TFormulaField("t"), TFormulaField("2*t"), 0.5, true},
    };
    for (const Case& c : cases) {
        // The result is not checked, because the field may already be in place: the second case
        // leaves "t" in red and the third starts from "t".
        history->SetChannel(ColorHistory::kRed, c.before, nullptr);
        // Red takes one value when it is a formula and none when it is a number. The array has
        // room for either case plus the trailing item.
        const double values[] = {0.3, 0.3, 0.0};
        owner->StoreFrameState(0, values);
        notices.tags.clear();

        double shown = -1;
        EXPECT_TRUE(history->SetChannel(ColorHistory::kRed, c.after, &shown)) << c.name;
        EXPECT_EQ(shown, c.shown) << c.name;
        EXPECT_EQ(history->GetHistorySize(), 0) << c.name;
        EXPECT_EQ(notices.Count(kColorNotice), 1) << c.name;
        EXPECT_EQ(notices.Count(kEngineNotice), c.engineNotice ? 1 : 0) << c.name;
    }
}

// SetColor turns each channel into a number, so green holds 0.5 instead of "g". The frame stored
// under the formulas goes as well, since it no longer describes the colour.
TEST_F(ColorHistoryTest, FixedColourReplacesEveryFormula) {
    SetFormula(ColorHistory::kRed, "r");
    SetFormula(ColorHistory::kGreen, "g");
    const double values[] = {0.1, 0.2, 0.0};
    owner->StoreFrameState(0, values);

    history->SetColor(ColorRGB(0.6, 0.5, 0.4));
    EXPECT_EQ(history->GetFormulaChannelCount(), 0);
    EXPECT_EQ(history->GetChannel(ColorHistory::kGreen).GetValue(), 0.5);
    EXPECT_EQ(history->GetHistorySize(), 0);
    EXPECT_EQ(Color(), ColorRGB(0.6, 0.5, 0.4));
}

// In memory, a computed black is kept apart from a frame that was never stored. Restoring frame 0
// must show black, whereas restoring the skipped frame 2 leaves the colour as it was.
TEST_F(ColorHistoryTest, RestoreFrameShowsStoredColoursIncludingBlack) {
    SetFormula(ColorHistory::kRed, "r");
    SetFormula(ColorHistory::kGreen, "g");
    SetFormula(ColorHistory::kBlue, "b");
    // Three formula channels take three values, and the fourth is for the trailing item.
    const double black[] = {0, 0, 0, 0};
    const double red[] = {1, 0, 0, 0};
    owner->StoreFrameState(0, black);
    owner->StoreFrameState(1, red);
    owner->StoreFrameState(3, red);  // frame 2 skipped

    owner->RestoreFrame(1);
    EXPECT_EQ(Color(), ColorRGB(1, 0, 0));
    owner->RestoreFrame(0);
    EXPECT_EQ(Color(), ColorRGB(0, 0, 0));
    EXPECT_TRUE(history->GetChannel(ColorHistory::kRed).IsFormula());  // channels stay

    // Shows red first, so that leaving the colour unchanged at frame 2 can be told from switching
    // to black.
    owner->RestoreFrame(1);
    owner->RestoreFrame(2);  // nothing stored there
    EXPECT_EQ(Color(), ColorRGB(1, 0, 0));
    // Shows black first for the same reason: frames 4 and -1 must leave it, although the last
    // stored frame is red.
    owner->RestoreFrame(0);
    owner->RestoreFrame(4);  // beyond the history
    owner->RestoreFrame(-1);
    EXPECT_EQ(Color(), ColorRGB(0, 0, 0));
}

// Skipping the store must not skip the count. The history still advances past 0.7, or the trailing
// item would receive that value instead of 3.0.
TEST_F(ColorHistoryTest, NegativeFramesAreNotStoredButTheirValuesAreConsumed) {
    SetFormula(ColorHistory::kRed, "r");
    const double values[] = {0.7, 3.0};
    EXPECT_EQ(owner->StoreFrameState(-1, values), 2);
    EXPECT_EQ(history->GetHistorySize(), 0);
    EXPECT_EQ(trailing->received, std::vector<double>{3.0});
}

// The frame named is the last one kept, so the new size is frame + 1, limited to the present size:
// 4 leaves 5 entries, -1 leaves none and 20 leaves all 10.
TEST_F(ColorHistoryTest, EraseHistoryAfterCutsTheHistory) {
    SetFormula(ColorHistory::kRed, "r");
    auto fill = [&] {
        for (long frame = 0; frame < 10; ++frame) {
            const double values[] = {0.5, 0.0};
            owner->StoreFrameState(frame, values);
        }
    };
    struct Case {
        long frame;
        long size;
    };
    for (const Case c : {Case{4, 5}, Case{-1, 0}, Case{9, 10}, Case{20, 10}, Case{0, 1}}) {
        // The previous case may have cut the history. Storing frames 0 to 9 again brings it back
        // to 10 entries.
        fill();
        ASSERT_EQ(history->GetHistorySize(), 10);
        owner->EraseHistoryAfter(c.frame);
        EXPECT_EQ(history->GetHistorySize(), c.size) << c.frame;
    }
}

// Attributes 1424 and 1425 reach the red and green channels, and 1038 the whole colour. Setting
// takes a pointer to the field itself, while reading a formula goes through a
// FormulaAttributeValue.
TEST_F(ColorHistoryTest, ChannelAttributesReadAndWriteTheFormulas) {
    TFormulaField formula("t/2");
    ASSERT_TRUE(owner->SetAttribute(attr_type::kFormula, FourCC(1425u), &formula));
    EXPECT_TRUE(history->GetChannel(ColorHistory::kGreen).IsFormula());
    EXPECT_EQ(Color(), ColorRGB(0, 0.5, 0.3));  // a formula not evaluated yet shows 0.5

    TFormulaField read;
    FormulaAttributeValue value;
    // The attribute value only points to the field that receives the result, so it must be
    // connected before GetAttribute is called.
    value.value = &read;
    ASSERT_TRUE(owner->GetAttribute(attr_type::kFormula, FourCC(1425u), &value, nullptr));
    EXPECT_EQ(read, formula);

    const TFormulaField number(0.8);
    ASSERT_TRUE(owner->SetAttribute(attr_type::kFormula, FourCC(1424u), &number));
    // Red now shows its number, while green is still an unevaluated formula and keeps showing 0.5.
    EXPECT_EQ(Color(), ColorRGB(0.8, 0.5, 0.3));

    ColorRGB color;
    ASSERT_TRUE(owner->GetAttribute(attr_type::kColor, FourCC(1038u), &color, nullptr));
    EXPECT_EQ(color, ColorRGB(0.8, 0.5, 0.3));
    // Writing the whole colour also replaces the formula left in green, which brings the number of
    // formula channels to 0.
    const ColorRGB grey(0.5, 0.5, 0.5);
    ASSERT_TRUE(owner->SetAttribute(attr_type::kColor, FourCC(1038u), &grey));
    EXPECT_EQ(history->GetFormulaChannelCount(), 0);
    EXPECT_EQ(Color(), grey);
}

TEST_F(ColorHistoryTest, ColourCommandUsesTheInstalledChooser) {
    EXPECT_TRUE(owner->GetAttribute(attr_type::kDo, FourCC(1038u), nullptr, nullptr));
    // Without a chooser nothing changes.
    ASSERT_TRUE(owner->SetAttribute(attr_type::kDo, FourCC(1038u), nullptr));
    EXPECT_EQ(Color(), ColorRGB(0, 0, 0.3));

    // Static storage lets the lambda below record the colour without capturing anything.
    static ColorRef presented;
    // The chooser gets the current colour as its starting value and overwrites it in place.
    // Returning true accepts the choice.
    SetColorChooser([](ColorRef* c) {
        presented = *c;
        *c = MakeColorRef(255, 0, 0);
        return true;
    });
    ASSERT_TRUE(owner->SetAttribute(attr_type::kDo, FourCC(1038u), nullptr));
    // The chooser is not part of the fixture and would stay installed for tests that run later.
    SetColorChooser(nullptr);
    EXPECT_EQ(presented, ColorRGB(0, 0, 0.3).ToCOLORREF());
    EXPECT_EQ(Color(), ColorRGB(1, 0, 0));
}

// --- Records

class ColorRecordTest : public ::testing::Test {
protected:
    // The identifier 100001 is the one the expected bytes name in their block start. The object is
    // handed to the world, and the fixture keeps a plain pointer to it.
    void SetUp() override {
        RegisterModelTestClasses();
        object = new ColoredObject;
        object->SetId(100001);
        world.AddChild(object);
    }

    // Writes the whole world as a stream that ReadBack can take as it is. The purpose decides what
    // is included: the history goes into documents but not into clipboard or change set copies.
    Bytes WriteObject(long purpose) {
        TObjectStreamWriter writer(nullptr, purpose);
        world.WriteObjects(writer);
        return BytesOf(*writer.DetachBuffer());
    }
    // Writes a single record without a stream header, so expected bytes begin at the block start.
    // They end with two end marks, one for the block and one for the stream.
    Bytes WriteOneRecord(long kind) {
        TObjectStreamWriter writer(nullptr, kPurposeDocument);
        writer.WriteRecord(object, kind, 0);
        writer.WriteEndOfObjects();
        return BytesOf(*writer.DetachBuffer());
    }
    // The colour history of the one object a stream holds.
    ColorHistory* ReadBack(TWorld& into, const Bytes& bytes) {
        ReadInto(into, bytes);
        auto* read = dynamic_cast<ColoredObject*>(into.FindObjectByTag(kColoredTag));
        // Null means that the object is absent or of another class, which callers check first. The
        // result belongs to the world read into and must not outlive it.
        return read ? read->color : nullptr;
    }

    TWorld world;
    ColoredObject* object = nullptr;
};

// Each channel starts with a number telling its form: 0 is followed by the formula's text, 1 by a
// double. The record holds red, green and blue in that order.
TEST_F(ColorRecordTest, ChannelRecordLayout) {
    ASSERT_TRUE(object->color->SetChannel(ColorHistory::kRed, TFormulaField("t"), nullptr));
    object->color->SetChannel(ColorHistory::kGreen, TFormulaField(0.5), nullptr);
    object->color->SetChannel(ColorHistory::kBlue, TFormulaField(1.0), nullptr);

    const Bytes body = Int32(0) + Hex("00 01 \"t\" 00") + Int32(1) + Real64(0.5) + Int32(1) + Real64(1.0);
    EXPECT_EQ(WriteOneRecord(1009), BlockStart(100001, kColoredTag) + Record(1009, body) + kEnd + kEnd);
}

// Storing only frame 1 makes a history of two entries. Frame 0 is written as three zeros, and
// frame 1 as the computed red 0.25 with the current green 0 and blue 0.3. Neither the formula nor
// the stored frame has changed the current colour, so record 10008 still has red 0.
TEST_F(ColorRecordTest, HistoryAndColourRecordLayout) {
    ColorHistory& color = *object->color;
    color.SetChannel(ColorHistory::kRed, TFormulaField("t"), nullptr);
    const double values[] = {0.25};
    object->StoreFrameState(1, values);

    const Bytes history = Int32(2) + Real64(0) + Real64(0) + Real64(0) + Real64(0.25) + Real64(0) + Real64(0.3);
    EXPECT_EQ(WriteOneRecord(1010), BlockStart(100001, kColoredTag) + Record(1010, history) + kEnd + kEnd);
    const Bytes colour = Real64(0) + Real64(0) + Real64(0.3);
    EXPECT_EQ(WriteOneRecord(10008), BlockStart(100001, kColoredTag) + Record(10008, colour) + kEnd + kEnd);
}

TEST_F(ColorRecordTest, DocumentsRoundTripTheFormulasAndTheHistory) {
    ColorHistory& color = *object->color;
    color.SetChannel(ColorHistory::kRed, TFormulaField("t"), nullptr);
    color.SetChannel(ColorHistory::kGreen, TFormulaField(0.25), nullptr);
    color.SetChannel(ColorHistory::kBlue, TFormulaField("1-t"), nullptr);
    const double frame0[] = {0.0, 0.0};
    const double frame1[] = {0.75, 0.5};
    object->StoreFrameState(0, frame0);  // black, but computed: stored
    object->StoreFrameState(1, frame1);
    // Makes the current colour differ from that of a new object. Otherwise the last check could
    // not show that the saved red and blue are not applied to formula channels.
    object->RestoreFrame(1);

    TWorld loaded;
    ColorHistory* read = ReadBack(loaded, WriteObject(kPurposeDocument));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetChannel(ColorHistory::kRed), TFormulaField("t"));
    EXPECT_EQ(read->GetChannel(ColorHistory::kGreen), TFormulaField(0.25));
    EXPECT_EQ(read->GetChannel(ColorHistory::kBlue), TFormulaField("1-t"));
    ASSERT_EQ(read->GetHistorySize(), 2);
    ColorRGB stored;
    EXPECT_TRUE(read->GetStoredColor(1, &stored));
    // Green is fixed: it keeps the colour's own channel.
    EXPECT_EQ(stored, ColorRGB(0.75, 0, 0.5));
    // A file has no mark of its own: black still reads as "nothing stored".
    EXPECT_FALSE(read->GetStoredColor(0, &stored));
    // With formula channels the saved colour is not applied to them; the
    // fixed green shows its number.
    EXPECT_EQ(read->GetColor(), ColorRGB(0, 0.25, 0.3));
}

// A fixed channel set beside a formula one, as the properties window and
// scripts set them (attributes 1424 to 1426), is what the document keeps:
// read back, the colour shows it, and a later save and read keep it when
// the formula goes too.
TEST_F(ColorRecordTest, FixedChannelsBesideFormulasSurviveSavingTwice) {
    // The return type is void because ASSERT_TRUE needs that. A failure leaves the lambda, not the
    // test.
    auto setChannel = [](TWorldObject& owner, uint32_t attribute, const TFormulaField& field) {
        ASSERT_TRUE(owner.SetAttribute(attr_type::kFormula, FourCC(attribute), &field));
    };
    setChannel(*object, 1424u, TFormulaField("t"));
    setChannel(*object, 1425u, TFormulaField(0.1));

    TWorld once;
    ColorHistory* read = ReadBack(once, WriteObject(kPurposeDocument));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetChannel(ColorHistory::kGreen), TFormulaField(0.1));
    EXPECT_EQ(read->GetColor().g, 0.1);

    auto* readObject = dynamic_cast<ColoredObject*>(once.FindObjectByTag(kColoredTag));
    ASSERT_NE(readObject, nullptr);
    // Removes the last formula, so the second save describes a fully fixed colour. Blue was never
    // set and must still be its initial 0.3.
    setChannel(*readObject, 1424u, TFormulaField(0.5));
    TObjectStreamWriter writer(nullptr, kPurposeDocument);
    once.WriteObjects(writer);
    TWorld twice;
    read = ReadBack(twice, BytesOf(*writer.DetachBuffer()));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetChannel(ColorHistory::kRed), TFormulaField(0.5));
    EXPECT_EQ(read->GetChannel(ColorHistory::kGreen), TFormulaField(0.1));
    EXPECT_EQ(read->GetChannel(ColorHistory::kBlue), TFormulaField(0.3));
    EXPECT_EQ(read->GetColor(), ColorRGB(0.5, 0.1, 0.3));
}

// A file whose colour record disagrees with its fixed channels (saved so
// before the colour followed them) is read as its channels say.
TEST_F(ColorRecordTest, FixedChannelsOutrankADisagreeingColourRecord) {
    // The two records disagree about green alone: 0.1 here against 0.6 in the colour record. The
    // colour record comes second in the stream, so simply applying the last one read would give
    // 0.6.
    const Bytes channels = Int32(1) + Real64(0.5) + Int32(1) + Real64(0.1) + Int32(1) + Real64(0.1);
    TWorld loaded;
    ColorHistory* read =
        ReadBack(loaded, StreamHeader() + BlockStart(100001, kColoredTag) + Record(1009, channels) +
                             Record(10008, Real64(0.5) + Real64(0.6) + Real64(0.1)) + kEnd + kEnd);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetChannel(ColorHistory::kGreen), TFormulaField(0.1));
    EXPECT_EQ(read->GetColor(), ColorRGB(0.5, 0.1, 0.1));
}

// Both copying purposes keep the formula in red but drop the stored frame.
TEST_F(ColorRecordTest, CopiesLeaveTheHistoryOut) {
    object->color->SetChannel(ColorHistory::kRed, TFormulaField("t"), nullptr);
    const double values[] = {0.75};
    object->StoreFrameState(0, values);

    for (long purpose : {kPurposeClipboard, kPurposeChangeSet}) {
        TWorld loaded;
        ColorHistory* read = ReadBack(loaded, WriteObject(purpose));
        ASSERT_NE(read, nullptr);
        EXPECT_TRUE(read->GetChannel(ColorHistory::kRed).IsFormula()) << purpose;
        EXPECT_EQ(read->GetHistorySize(), 0) << purpose;
    }
}

TEST_F(ColorRecordTest, FixedColoursComeFromTheColourRecord) {
    object->color->SetColor(ColorRGB(0.2, 0.4, 0.6));
    TWorld loaded;
    ColorHistory* read = ReadBack(loaded, WriteObject(kPurposeDocument));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetColor(), ColorRGB(0.2, 0.4, 0.6));
    EXPECT_EQ(read->GetFormulaChannelCount(), 0);
}

// The object reports one state value although its colour has no formula. Judging by the object's
// total would wrongly treat the saved colour as computed and not apply it.
TEST_F(ColorRecordTest, FixedColoursAreReadBehindOtherFrameState) {
    // Other items' per-frame values do not make the saved colour a computed one.
    TWorld loaded;
    ReadInto(loaded, StreamHeader() + BlockStart(100001, kStatefulTag) +
                         Record(10008, Real64(0.25) + Real64(0.5) + Real64(1)) + kEnd + kEnd);
    auto* read = dynamic_cast<ColoredObject*>(loaded.FindObjectByTag(kStatefulTag));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetStateValueCount(), 1);
    EXPECT_EQ(read->color->GetColor(), ColorRGB(0.25, 0.5, 1));
}

// Record 10007 holds integers scaled by 65536, so 32768 reads as 0.5 and 16384 as 0.25. Record
// 10008 holds the doubles directly.
TEST_F(ColorRecordTest, OlderColourRecordsAreRead) {
    struct Case {
        const char* name;
        Bytes record;
        ColorRGB expected;
    };
    const Case cases[] = {
        {"16-bit channels", Record(10007, Int32(32768) + Int32(0) + Int32(16384)), ColorRGB(0.5, 0, 0.25)},
        {"channel doubles", Record(10008, Real64(1) + Real64(0.5) + Real64(0)), ColorRGB(1, 0.5, 0)},
    };
    for (const Case& c : cases) {
        TWorld loaded;
        ColorHistory* read =
            ReadBack(loaded, StreamHeader() + BlockStart(100001, kColoredTag) + c.record + kEnd + kEnd);
        ASSERT_NE(read, nullptr) << c.name;
        EXPECT_EQ(read->GetColor(), c.expected) << c.name;
        // A fixed colour read this way is also what the channels say.
        EXPECT_EQ(read->GetChannel(ColorHistory::kRed).GetValue(), c.expected.r) << c.name;
    }
}

// An entry takes three doubles, so the data has room for two. A negative count, one entry too many
// and the largest 32-bit count must each throw and leave no half-read object in the world.
TEST_F(ColorRecordTest, HistorySizesTheRecordCannotHoldAreRefused) {
    const Bytes twoEntries = Real64(0.5) + Real64(0) + Real64(0) + Real64(1) + Real64(0) + Real64(0);
    for (int32_t size : {-1, 3, 0x7FFFFFFF}) {
        TWorld loaded;
        const Bytes stream =
            StreamHeader() + BlockStart(100001, kColoredTag) + Record(1010, Int32(size) + twoEntries) + kEnd + kEnd;
        EXPECT_THROW(ReadInto(loaded, stream), CVException) << size;
        EXPECT_EQ(loaded.GetChildCount(), 0) << size;
    }
    // An empty record holds no entry: the count read after it belongs to
    // the data that follows and must size nothing.
    {
        TWorld loaded;
        const Bytes stream = StreamHeader() + BlockStart(100001, kColoredTag) + Record(1010, {}) +
                             Int32(0x7FFFFFFF) + twoEntries + kEnd + kEnd;
        EXPECT_THROW(ReadInto(loaded, stream), CVException);
        EXPECT_EQ(loaded.GetChildCount(), 0);
    }
    // The text form: a record of one token holds the count and no entry.
    {
        TWorld loaded;
        const std::string text = "FZZX \"Pd3D\" \"2\" \"IE64\" \"\" \"\" \"\" \"\" \"\"\n"
                                 "{ 100001 \"tCol\"; \"    \"; { 1010; 0; 1; 2147483647 } -1 }\n-1\n";
        // The block is exactly as long as the text, and no terminating zero is copied.
        MemoryBlock block(static_cast<long>(text.size()));
        std::memcpy(block.Data(), text.data(), text.size());
        TMemoryStream input(block);
        TObjectStreamTextReader reader(&input, &loaded);
        EXPECT_THROW(reader.ReadAll(), CVException);
        EXPECT_EQ(loaded.GetChildCount(), 0);
    }
    // The size the record holds is accepted.
    TWorld loaded;
    // The same bytes with a matching count are read, which shows that the refusals above come from
    // the count and not from the form of the stream.
    ColorHistory* read = ReadBack(
        loaded, StreamHeader() + BlockStart(100001, kColoredTag) + Record(1010, Int32(2) + twoEntries) + kEnd + kEnd);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetHistorySize(), 2);
}

}  // namespace

}  // namespace
}  // namespace color_history_test_cpp
