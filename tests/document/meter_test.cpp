// The meter: its columns and their notices, the properties rows, the frame
// operations the history calls, and its records against bytes written by
// hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/CVException.h"
#include "core/FileLayer.h"
#include "core/TFormulaField.h"
#include "document/meters/MeterViewLink.h"
#include "document/meters/TMeter.h"
#include "model/TWorld.h"
#include "scoped_restore.h"
#include "support/document_fixture.h"
#include "support/stream_bytes.h"

namespace meter_test_cpp {
namespace {

namespace {

using stream_bytes::Builder;
using stream_bytes::Bytes;
using stream_bytes::Record;

TFormulaField Formula(const char* text) {
    TFormulaField f;
    f.SetFormula(text);
    return f;
}

// The meter's notices in order; column notices as "clAD 1 2" (index, count).
class MeterNotices : public Observable {
public:
    // The destructor has to pass the same flag as here to remove this registration.
    explicit MeterNotices(TMeter* meter) : meter_(meter) { meter_->AddObserver(this, true); }
    ~MeterNotices() override {
        if (meter_) meter_->RemoveObserver(this, true);
    }
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable*) override {
        std::string text = tag.ToString();
        // Other notices, such as "engX" or "hIst", carry no column and are logged by their tag
        // alone.
        if (const auto* column = dynamic_cast<const TMeterColumnNotice*>(&notice)) {
            text += ' ';
            text += std::to_string(column->GetIndex());
            text += ' ';
            text += std::to_string(column->GetCount());
        }
        seen.push_back(text);
    }
    void OnObjectDeleted(Observable* object, bool) override {
        // The world may delete the meter before this observer goes. Forgetting the pointer keeps
        // the destructor from calling into a deleted object.
        if (object == meter_) meter_ = nullptr;
    }
    std::vector<std::string> seen;

private:
    TMeter* meter_;
};

class Requests : public StateRequestList {
public:
    // Keeps the texts in the order they are asked for, which is also the order in which the values
    // come back for each frame.
    void AddStateVariable(const std::string& text) override { texts.push_back(text); }
    std::vector<std::string> texts;
};

class MeterTest : public ::testing::Test {
protected:
    MeterTest() {
        meter = new TMeter();
        meter->SetId(100005);
        // The world takes the meter as its child; the fixture keeps a plain pointer and does not
        // delete it.
        world.AddChild(meter);
    }
    // Columns with the formulas given, in order.
    void SetFormulas(const std::vector<const char*>& texts) {
        // A meter starts with no columns, and setting a formula makes the missing column, so no
        // count has to be set first.
        for (size_t i = 0; i < texts.size(); ++i) meter->SetColumnFormula(static_cast<long>(i), Formula(texts[i]));
    }
    std::vector<std::string> FormulaTexts() const {
        std::vector<std::string> texts;
        for (long i = 0; i < meter->GetColumnCount(); ++i) texts.push_back(meter->GetColumnFormula(i)->GetText());
        return texts;
    }

    TWorld world;
    TMeter* meter = nullptr;
};

TEST_F(MeterTest, AMeterWithoutColumnsRecordsNothingAndAsksTheEngineForNothing) {
    EXPECT_EQ(meter->GetSampleCount(), 0);
    EXPECT_EQ(meter->CountVisibleColumns(), 0);
    EXPECT_EQ(meter->GetStateValueCount(), 0);
    Requests requests;
    EXPECT_EQ(meter->RequestStateVariables(&requests), 0);
    EXPECT_TRUE(requests.texts.empty());
    const double none[1] = {7.0};
    // The return value says how many values the meter used up. With no columns it is 0, and no
    // empty frames up to frame 3 are made either.
    EXPECT_EQ(meter->StoreFrameState(3, none), 0);
    EXPECT_EQ(meter->GetSampleCount(), 0);
    // Reading a frame and column that do not exist gives 0.0, not an error.
    EXPECT_EQ(meter->GetValue(0, 0), 0.0);
}

TEST_F(MeterTest, NamesAndKind) {
    std::string text;
    meter->GetBaseName(text);
    // Made from the id; GetName gives the same text as long as no name has been set.
    EXPECT_EQ(text, "output[100005]");
    EXPECT_EQ(meter->GetName(), "output[100005]");
    meter->GetKindName(text);
    EXPECT_EQ(text, "Meter");
    EXPECT_TRUE(meter->IsModelObject());
    EXPECT_TRUE(meter->IsKindOfTag(FourCC("metr")));
    EXPECT_FALSE(meter->IsVisible());  // no window without a view
}

TEST_F(MeterTest, ColumnChangesAnnounceTheEngineAndTheColumnsConcerned) {
    MeterNotices notices(meter);
    meter->SetColumnCount(3);
    // Columns are added one at a time, and for each the engine notice comes before the column's
    // own. Three columns give three pairs, not a single "clAD 0 3".
    EXPECT_EQ(notices.seen, (std::vector<std::string>{"engX", "clAD 0 1", "engX", "clAD 1 1", "engX", "clAD 2 1"}));
    EXPECT_EQ(meter->GetColumnLabel(0), "x");
    EXPECT_EQ(meter->GetColumnLabel(2), "y2");
    EXPECT_EQ(meter->GetColumnFormula(1)->GetText(), "");
    EXPECT_EQ(meter->CountVisibleColumns(), 3);

    notices.seen.clear();
    meter->SetColumnFormula(1, Formula("time"));
    EXPECT_EQ(notices.seen, (std::vector<std::string>{"engX"}));
    // A column that does not exist has the default dimension code, so callers need not check the
    // index first.
    EXPECT_EQ(meter->GetColumnDimension(5), TDimensionCode());

    // A count beyond the columns is cut to them; a start beyond does nothing.
    notices.seen.clear();
    meter->RemoveColumns(1, 10);
    EXPECT_EQ(notices.seen, (std::vector<std::string>{"engX", "clDL 1 2"}));
    EXPECT_EQ(meter->GetColumnCount(), 1);
    notices.seen.clear();
    // Index 1 is just past the only column, and the count asked for is the present one. Neither
    // changes anything, so neither may send a notice.
    meter->RemoveColumns(1, 1);
    meter->SetColumnCount(1);
    EXPECT_TRUE(notices.seen.empty());

    // Setting a formula far out makes the columns up to it.
    EXPECT_EQ(meter->EnsureColumn(0), 0);
    meter->SetColumnFormula(12, Formula("frame()"));
    // Index 12 needs 13 columns, so twelve are added to the one left. The default labels carry
    // their number up to "y11"; the next is a plain "y".
    EXPECT_EQ(meter->GetColumnCount(), 13);
    EXPECT_EQ(meter->GetColumnLabel(11), "y11");
    EXPECT_EQ(meter->GetColumnLabel(12), "y");

    notices.seen.clear();
    meter->SetColumnVisible(2, false);
    meter->SetColumnVisible(2, false);
    meter->SetColumnVisible(40, false);
    // Three calls give one notice: the second repeats the state and the third names a column that
    // does not exist. Hiding does not create column 40, so 12 of the 13 columns remain visible.
    EXPECT_EQ(notices.seen, (std::vector<std::string>{"colv"}));
    EXPECT_EQ(meter->CountVisibleColumns(), 12);
}

TEST_F(MeterTest, PropertiesRowsEditTheColumns) {
    const auto SetRow = [this](FourCC row, const char* text) {
        const TFormulaField formula = Formula(text);
        return meter->SetFormulaAttr(row, &formula);
    };
    // The rows stand for columns 0 to 4 in this order: x is column 0, y1 is column 1 and so on.
    const FourCC x(1127u), y1(1125u), y2(1129u), y3(1131u), y4(1133u);
    ASSERT_TRUE(SetRow(x, "time"));
    ASSERT_TRUE(SetRow(y1, "Body[3].p.x"));
    ASSERT_TRUE(SetRow(y2, "Body[3].p.y"));
    ASSERT_TRUE(SetRow(y3, "Body[3].p.z"));
    EXPECT_EQ(FormulaTexts(), (std::vector<std::string>{"time", "Body[3].p.x", "Body[3].p.y", "Body[3].p.z"}));

    // A row without a column reads as an empty formula.
    TFormulaField value(Formula("stale"));
    // Starts as false, and the formula as "stale", so that a call which succeeds without filling
    // its outputs is caught.
    bool editable = false;
    // Null may be passed for each output the caller does not want.
    ASSERT_TRUE(meter->GetFormulaAttr(y4, &value, nullptr, nullptr, nullptr, &editable));
    EXPECT_FALSE(value.IsFormula());
    EXPECT_EQ(value.GetValue(), 0.0);
    EXPECT_TRUE(editable);
    ASSERT_TRUE(meter->GetFormulaAttr(y2, &value, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(value.GetText(), "Body[3].p.y");

    // Clearing y2 removes its column, so y3 moves up; clearing x does nothing.
    ASSERT_TRUE(SetRow(y2, ""));
    // Rows are tied to positions, not to formulas: what was set through row y3 now belongs to
    // column 2, which is row y2.
    EXPECT_EQ(FormulaTexts(), (std::vector<std::string>{"time", "Body[3].p.x", "Body[3].p.z"}));
    ASSERT_TRUE(SetRow(x, ""));
    EXPECT_EQ(FormulaTexts(), (std::vector<std::string>{"time", "Body[3].p.x", "Body[3].p.z"}));

    // Show flags of existing y columns; a missing column is not answered.
    bool shown = false;
    ASSERT_TRUE(meter->GetBoolAttr(FourCC(1389u), &shown, nullptr));
    EXPECT_TRUE(shown);
    ASSERT_TRUE(meter->SetBoolAttr(FourCC(1390u), false));
    // Code 1390 is the flag of column 2, so 1389 is column 1 and 1391 is column 3, which went when
    // y2 was cleared.
    EXPECT_FALSE(meter->IsColumnVisible(2));
    EXPECT_FALSE(meter->GetBoolAttr(FourCC(1391u), &shown, nullptr));
    EXPECT_FALSE(meter->SetBoolAttr(FourCC(1401u), true));

    // Labels of the rows.
    ASSERT_TRUE(meter->SetStringAttr(FourCC(1291u), "Px"));
    std::string label;
    ASSERT_TRUE(meter->GetStringAttr(FourCC(1291u), &label, nullptr));
    EXPECT_EQ(label, "Px");
    EXPECT_EQ(meter->GetColumnLabel(1), "Px");
}

TEST_F(MeterTest, FramesAreStoredPerColumnAndShownAgain) {
    SetFormulas({"time", "Body[3].p.x"});
    MeterNotices notices(meter);
    // Holds one value more than the meter has columns, as the history passes a pointer into the
    // values of all objects. The returned 2 tells the caller where the next object's values begin.
    const double frame10[3] = {0.2, -1.5, 99.0};
    // Takes its two values; the rest belongs to the next object.
    EXPECT_EQ(meter->StoreFrameState(10, frame10), 2);
    EXPECT_EQ(notices.seen, (std::vector<std::string>{"hIst"}));
    // Frame 10 is stored first, so frames 0 to 9 are filled with zeros to keep the index equal to
    // the frame number. That makes 11 samples.
    ASSERT_EQ(meter->GetSampleCount(), 11);
    for (long f = 0; f < 10; ++f) {
        EXPECT_EQ(meter->GetValue(f, 0), 0.0);
        EXPECT_EQ(meter->GetValue(f, 1), 0.0);
    }
    EXPECT_EQ(meter->GetValue(10, 1), -1.5);
    const double frame4[2] = {0.08, 3.25};
    meter->StoreFrameState(4, frame4);
    // Storing an earlier frame replaces it in place and neither appends nor cuts the later ones.
    EXPECT_EQ(meter->GetSampleCount(), 11);

    double loaded[2] = {-1, -1};
    EXPECT_EQ(meter->LoadFrameState(4, loaded), 2);
    EXPECT_EQ(loaded[0], 0.08);
    EXPECT_EQ(loaded[1], 3.25);

    // A column added after the frames holds none: it keeps its formula value
    // and reads 0.0.
    meter->SetColumnFormula(2, Formula("frame()"));
    // A value no recorded frame holds. If restoring touched the column without samples, 42 would
    // turn into something else, most likely 0.
    meter->GetColumnFormula(2)->SetCachedValue(42.0);
    meter->RestoreFrame(4);
    // Restoring changes only the formula's value; its text stays, so the column can still be asked
    // of the engine.
    EXPECT_EQ(meter->GetColumnFormula(1)->GetValue(), 3.25);
    EXPECT_EQ(meter->GetColumnFormula(1)->GetText(), "Body[3].p.x");
    EXPECT_TRUE(meter->GetColumnFormula(1)->IsFormula());
    EXPECT_EQ(meter->GetColumnFormula(2)->GetValue(), 42.0);
    EXPECT_EQ(meter->GetValue(4, 2), 0.0);
    EXPECT_EQ(meter->GetColumnSampleCount(2), 0);

    // Erasing after any frame drops every recorded value.
    notices.seen.clear();
    meter->EraseHistoryAfter(5);
    EXPECT_EQ(meter->GetSampleCount(), 0);
    EXPECT_EQ(meter->GetColumnSampleCount(1), 0);
    EXPECT_EQ(notices.seen, (std::vector<std::string>{"hIst"}));
}

TEST_F(MeterTest, TheEngineIsAskedForOneOutputPerColumnInColumnOrder) {
    SetFormulas({"time", "mag(Body[3].v)", "Body[3].v.x"});
    meter->SetColumnFormula(3, TFormulaField(2.5));
    Requests requests;
    // The count must match what StoreFrameState takes per frame, or the objects after this one
    // would read shifted values. A constant column therefore asks too, with its number as text.
    EXPECT_EQ(meter->RequestStateVariables(&requests), 4);
    EXPECT_EQ(meter->GetStateValueCount(), 4);
    EXPECT_EQ(requests.texts, (std::vector<std::string>{"time", "mag(Body[3].v)", "Body[3].v.x", "2.5"}));
}

// --- Records

Bytes FormulaText(const std::string& text) {
    // A formula with text is a Long 0, a length of two bytes with the high byte first, the
    // characters, and a zero when their count is odd. "time" gives 00 04 and four characters;
    // "frame()" has seven and gets the zero. The length holds at most 65535.
    Builder b;
    b.Long(0);
    Bytes bytes = b.Get();
    bytes.push_back(static_cast<uint8_t>(text.size() >> 8));
    bytes.push_back(static_cast<uint8_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
    if (text.size() % 2) bytes.push_back(0);
    return bytes;
}

Bytes Text(const std::string& text) {
    // The same layout without the leading Long: "t" becomes 00 01, the letter and one zero.
    Bytes bytes{static_cast<uint8_t>(text.size() >> 8), static_cast<uint8_t>(text.size())};
    // Not a range insert: GCC 12 at -O3 takes one here for an overflow.
    std::copy(text.begin(), text.end(), std::back_inserter(bytes));
    if (text.size() % 2) bytes.push_back(0);
    return bytes;
}

TEST_F(MeterTest, DocumentsStoreFormulasAndRecordedValuesOtherPurposesOnlyFormulas) {
    SetFormulas({"time", "frame()"});
    const double frame1[2] = {0.02, 1.0};
    // Storing frame 1 first makes a frame 0 of zeros, which is why two values per column are
    // expected below.
    meter->StoreFrameState(1, frame1);

    const auto records = stream_bytes::DocumentRecords(meter);
    EXPECT_EQ(stream_bytes::Kinds(records), (std::vector<int32_t>{1600, 200119, 10001, 10005, 200300, 200207, 200301, 200208}));
    Builder formulas;
    formulas.Long(2).Append(FormulaText("time")).Append(FormulaText("frame()"));
    EXPECT_EQ(stream_bytes::BodyOf(records, 1600), formulas.Get());
    Builder samples;
    // Values are laid out column by column, not frame by frame: the number of columns, then for
    // each its own count and its values.
    samples.Long(2).Long(2).Real(0.0).Real(0.02).Long(2).Real(0.0).Real(1.0);
    EXPECT_EQ(stream_bytes::BodyOf(records, 200119), samples.Get());

    TObjectStreamWriter clipboard(nullptr, kPurposeClipboard);
    clipboard.WriteObject(meter);
    const auto copied = stream_bytes::BlockRecords(stream_bytes::WrittenBytes(clipboard));
    // The same list as for a document except for 200119, the recorded values: a copied meter
    // starts without a history.
    EXPECT_EQ(stream_bytes::Kinds(copied), (std::vector<int32_t>{1600, 10001, 10005, 200300, 200207, 200301, 200208}));

    const auto engine = stream_bytes::RecordsFor(meter, kEngineDescriptionPurpose);
    EXPECT_EQ(stream_bytes::Kinds(engine), (std::vector<int32_t>{1600}));
    EXPECT_EQ(stream_bytes::BodyOf(engine, 1600), formulas.Get());
    // A purpose the meter does not know writes no record at all, not an empty one.
    EXPECT_TRUE(stream_bytes::RecordsFor(meter, 32837).empty());
}

TMeter* ReadMeter(TWorld& world, const std::vector<Record>& records) {
    // Reads the records as a block of kind "metr" into the world and finds the meter again by its
    // id. The result is null when no such object was made, so callers check it first.
    stream_bytes::ReadBlockInto(&world, 100007, "metr", records);
    return dynamic_cast<TMeter*>(world.FindObjectById(100007));
}

TEST(MeterRecordsTest, FormulasAndValuesAreReadIntoTheColumns) {
    Builder formulas;
    // A leading Long 1 marks a constant followed by its number, where 0 marks a text. The third
    // column is therefore the plain value 2.5.
    formulas.Long(3).Append(FormulaText("time")).Append(FormulaText("Body[4].v.x")).Long(1).Real(2.5);
    // The file holds four columns of values: the meter has three, so the
    // last is left; the second column holds fewer frames.
    Builder samples;
    samples.Long(4).Long(2).Real(0.0).Real(0.02).Long(1).Real(-3.0).Long(2).Real(2.5).Real(2.5).Long(1).Real(9);
    TWorld world;
    // The formula record goes first because it makes the columns; the value record only fills
    // those that exist.
    TMeter* meter = ReadMeter(world, {{1600, formulas.Get()}, {200119, samples.Get()}});
    ASSERT_NE(meter, nullptr);
    ASSERT_EQ(meter->GetColumnCount(), 3);
    EXPECT_EQ(meter->GetColumnFormula(1)->GetText(), "Body[4].v.x");
    EXPECT_FALSE(meter->GetColumnFormula(2)->IsFormula());
    EXPECT_EQ(meter->GetColumnFormula(2)->GetValue(), 2.5);
    EXPECT_EQ(meter->GetSampleCount(), 2);
    EXPECT_EQ(meter->GetValue(1, 0), 0.02);
    EXPECT_EQ(meter->GetValue(0, 1), -3.0);
    // The short column keeps its own count of 1, while the meter as a whole reports 2 frames.
    EXPECT_EQ(meter->GetColumnSampleCount(1), 1);
    EXPECT_EQ(meter->GetValue(1, 2), 2.5);
}

TEST(MeterRecordsTest, TheOldColumnRecordIsReadWithVisibilityAndLabels) {
    Builder old;
    // For each column the record holds visibility, formula, one more Long and the label. The 77
    // and 78 must be read past for the label to be found, though no check looks at them.
    old.Long(2)
        .Long(1).Append(FormulaText("time")).Long(77).Append(Text("t"))
        .Long(0).Append(FormulaText("Body[4].p.z")).Long(78).Append(Text("height"));
    TWorld world;
    TMeter* meter = ReadMeter(world, {{200200, old.Get()}});
    ASSERT_NE(meter, nullptr);
    ASSERT_EQ(meter->GetColumnCount(), 2);
    EXPECT_TRUE(meter->IsColumnVisible(0));
    EXPECT_FALSE(meter->IsColumnVisible(1));
    EXPECT_EQ(meter->GetColumnFormula(1)->GetText(), "Body[4].p.z");
    EXPECT_EQ(meter->GetColumnLabel(0), "t");
    EXPECT_EQ(meter->GetColumnLabel(1), "height");
}

TEST(MeterRecordsTest, DamagedCountsFailTheReadWithoutReservingWhatTheyName) {
    Builder oneFormula;
    oneFormula.Long(1).Append(FormulaText("time"));
    // Negative counts are a file error; counts beyond the record run into
    // its end (the reader's end-of-data error) instead of reserving room.
    const struct {
        // Two kinds of failure are told apart by endOfData: a negative count is refused by itself
        // with code 1928, while a huge count is believed until the data runs out. The sample cases
        // include a formula record, since without a column no sample count would be tested.
        const char* what;
        std::vector<Record> records;
        bool endOfData;
    } cases[] = {
        {"negative formula count", {{1600, Builder().Long(-1).Get()}}, false},
        {"formula count beyond the record", {{1600, Builder().Long(0x7FFFFFFF).Long(1).Real(1).Get()}}, true},
        {"negative sample count", {{1600, oneFormula.Get()}, {200119, Builder().Long(1).Long(-5).Get()}}, false},
        {"sample count beyond the record",
         {{1600, oneFormula.Get()}, {200119, Builder().Long(1).Long(0x7FFFFFFF).Real(1).Get()}},
         true},
        {"old column count beyond the record", {{200200, Builder().Long(0x7FFFFFFF).Long(1).Get()}}, true},
    };
    for (const auto& c : cases) {
        // A new world for each case, so that nothing half read by one case is found by the next.
        TWorld world;
        try {
            ReadMeter(world, c.records);
            ADD_FAILURE() << c.what << " was read";
        } catch (const CVException& e) {
            EXPECT_FALSE(c.endOfData) << c.what;
            EXPECT_EQ(e.GetCode(), 1928) << c.what;
        } catch (const FileException&) {
            EXPECT_TRUE(c.endOfData) << c.what;
        }
    }
}

// A view that logs what the meter tells it.
class LoggingView : public MeterViewLink {
public:
    // Keeps only a reference: the log belongs to the factory and outlives the view, so even the
    // view's own end can be logged.
    explicit LoggingView(std::vector<std::string>& log) : log_(log) {}
    ~LoggingView() override { log_.push_back("gone"); }
    void OnColumnAdded(long count) override { log_.push_back("added " + std::to_string(count)); }
    void OnColumnsRemoved(long index, long count) override {
        log_.push_back("removed " + std::to_string(index) + " " + std::to_string(count));
    }
    void OnFrameStored(long frame, const double* values, long count) override {
        // Logs just the last value, cut to a whole number, which is enough to show that all values
        // arrived. It reads values[count - 1], so count must be at least 1.
        log_.push_back("stored " + std::to_string(frame) + " " + std::to_string(count) + " " +
                       std::to_string(static_cast<int>(values[count - 1])));
    }
    void OnHistoryCleared() override { log_.push_back("cleared"); }
    void OnFrameRestored(long frame) override { log_.push_back("restored " + std::to_string(frame)); }
    void CreateFrame(TWorldObject* world) override { log_.push_back(world ? "frame" : "frame of nothing"); }
    void ShowWindow(bool show) override {
        shown_ = show;
        log_.push_back(show ? "show" : "hide");
    }
    bool IsWindowVisible() const override { return shown_; }

private:
    std::vector<std::string>& log_;
    bool shown_ = false;
};

class LoggingViewFactory : public MeterViewFactory {
public:
    // Ownership passes to the meter through the unique_ptr, so the view ends with the meter.
    std::unique_ptr<MeterViewLink> CreateView(TMeter&) override { return std::make_unique<LoggingView>(log); }
    std::vector<std::string> log;
};

TEST(MeterAndViewTest, TheViewFollowsColumnsFramesAndVisibility) {
    // The factory is global; whichever one was set before comes back at the end, even if a check
    // leaves the test early.
    ScopedRestore<MeterViewFactory*> keepFactory(&GetMeterViewFactory, &SetMeterViewFactory);
    LoggingViewFactory factory;
    SetMeterViewFactory(&factory);
    {
        TWorld world;
        auto* meter = new TMeter();
        // Taken away as soon as the meter is built. The view is still told everything below, so it
        // must have been made in the constructor and not at first use.
        SetMeterViewFactory(nullptr);
        meter->SetId(100002);
        world.AddChild(meter);
        meter->SetColumnCount(2);
        const double values[2] = {1.0, 7.0};
        meter->StoreFrameState(0, values);
        meter->RestoreFrame(0);
        meter->RemoveColumns(0, 1);
        meter->EraseHistoryAfter(0);
        EXPECT_FALSE(meter->IsVisible());
        meter->SetVisible(true);
        EXPECT_TRUE(meter->IsVisible());
        // "frame" comes first and with a world, so the window is made when the meter joins the
        // world, before any column exists. The number after "added" is the new column count. The
        // window stays hidden until SetVisible asks for it.
        EXPECT_EQ(factory.log, (std::vector<std::string>{"frame", "added 1", "added 2", "stored 0 2 7", "restored 0",
                                                         "removed 0 1", "cleared", "show"}));
    }
    // Checked after the world has gone out of scope: destroying the world destroys the meter and,
    // with it, the view.
    EXPECT_EQ(factory.log.back(), "gone");
}

}  // namespace

}  // namespace
}  // namespace meter_test_cpp
