// Meters as scripts see them: the columns read by frame or by their
// formula's current value, columns made and deleted, and the column cells
// that follow them; a cell whose column went never reads or revives
// another.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/automation/DMeter.h"
#include "app/automation/ObjectWrapperMap.h"
#include "core/ReferenceFormula.h"
#include "core/TFormulaField.h"
#include "document/TActionMgr.h"
#include "document/meters/TMeter.h"
#include "document/run/KHistory.h"
#include "platform/dispatch/Variant.h"
#include "scripted_engine.h"
#include "support/automation_fixture.h"

namespace meter_automation_test_cpp {
namespace {

using automation_test::DispatchErrorOf;
using automation_test::ScopedParseError;
using automation_test::WorldObjectTest;

// MethodOrGet lets this one helper serve plain property reads such as NumColumns and members that
// take an index, such as Column and x.
Variant Call(DispatchObject& object, const std::string& name, std::vector<Variant> args = {}) {
    return object.Invoke(name, InvokeKind::MethodOrGet, args);
}

// The new value travels in the same list as the arguments; the puts in these tests take no
// arguments, so their list holds just the value.
void Put(DispatchObject& object, const std::string& name, std::vector<Variant> argsAndValue) {
    object.Invoke(name, InvokeKind::PropertyPut, argsAndValue);
}

// Tests must call AddMeter first: it sets the raw meter pointer that FormulaOf dereferences
// unchecked.
class MeterAutomationTest : public WorldObjectTest {
protected:
    // A meter with a column per formula, and its wrapper.
    DispatchRef<DMeter> AddMeter(const std::vector<std::string>& formulas) {
        meter = Add(new TMeter, "scope");
        // Setting the formula of a column that does not exist yet creates it, so filling from 0
        // upward gives one column per text: {"time", "2*time"} makes columns 0 and 1.
        for (size_t i = 0; i < formulas.size(); ++i)
            meter->SetColumnFormula(static_cast<long>(i), TFormulaField(formulas[i].c_str()));
        return WrapAs<DMeter>(meter);
    }
    // Reads the model directly, bypassing the wrapper, so it can confirm where a put made through
    // a cell really landed. The column must exist.
    std::string FormulaOf(long column) const { return meter->GetColumnFormula(column)->GetText(); }
    // Null when the world has no such object or it is of another type; callers dereference the
    // result unchecked.
    KHistory* History() { return dynamic_cast<KHistory*>(doc.GetWorld().FindObjectByTag(FourCC("Hist"))); }

    TMeter* meter = nullptr;
};

TEST_F(MeterAutomationTest, ColumnsReadTheRecordedSampleOfAFrameOrTheFormulasCurrentValue) {
    DispatchRef<DMeter> wrapper = AddMeter({"time", "2*time"});
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(Call(*wrapper, "NumColumns"), Variant::FromI4(2));
    std::string text;
    // x stands for column 0 and y1 for column 1, so y2 asks for a third column that this
    // two-column meter lacks. The message gives the zero-based index.
    EXPECT_EQ(DispatchErrorOf([&] { Call(*wrapper, "y2", {Variant::FromI4(0)}); }, &text), 1004);
    EXPECT_EQ(text, "The meter does not yet have the specified column 2.");
    // Without a frame argument the missing column is refused just the same.
    EXPECT_EQ(DispatchErrorOf([&] { Call(*wrapper, "y4"); }), 1004);

    ASSERT_TRUE(History()->RunTo(3, true));
    const long samples = meter->GetSampleCount();
    // Frames 0 to 3 make four samples. The reads below use all four frames, so the test stops here
    // if any is missing.
    ASSERT_GE(samples, 4);
    // The scripted engine writes frame * 1000 + position into each frame's
    // record: the samples of one column are 1000 apart from frame to frame.
    const double first = Call(*wrapper, "x", {Variant::FromI4(0)}).GetR8();
    EXPECT_EQ(first, meter->GetValue(0, 0));
    // A 16-bit integer counts as a frame number too. The position part of the sample cancels out
    // in the subtraction, leaving 1 * 1000.
    EXPECT_EQ(Call(*wrapper, "x", {Variant::FromI2(1)}).GetR8() - first, 1000.0);
    int32_t frame = 3;
    // The frame arrives by reference and has to be followed to its value: frame 3 less frame 0 is
    // 3 * 1000.
    EXPECT_EQ(Call(*wrapper, "y1", {Variant::RefI4(&frame)}).GetR8() - Call(*wrapper, "y1", {Variant::FromI4(0)}).GetR8(),
              3000.0);
    // One more level of indirection: a reference to a variant that itself holds the integer 2.
    Variant frameTwo = Variant::FromI4(2);
    EXPECT_EQ(Call(*wrapper, "x", {Variant::RefVariant(&frameTwo)}).GetR8() - first, 2000.0);

    // Frames count from 0, so the sample count is itself the first frame out of range: with 4
    // samples, 3 is the last that can be read. -1 tests the lower end.
    for (int32_t beyond : {static_cast<int32_t>(samples), -1}) {
        EXPECT_EQ(DispatchErrorOf([&] { Call(*wrapper, "x", {Variant::FromI4(beyond)}); }, &text), 1001) << beyond;
        EXPECT_EQ(text,
                  "The frame number specified exceeds the available simulation history.  Please run the simulation up "
                  "to the specified frame and try again.");
    }

    // Without a whole number: the formula's value at the frame on screen.
    const double current = meter->GetColumnFormula(0)->GetValue();
    // Moving the cached value by 0.5 makes it differ from what was just read, so the reads below
    // must come from the cached value and not from a fresh evaluation.
    meter->GetColumnFormula(0)->SetCachedValue(current + 0.5);
    // The argument's type decides, not whether it could be converted: 2.0 and "1" could name
    // frames 2 and 1, yet both give the current value, as an empty argument does.
    for (const Variant& other : {Variant(), Variant::FromR8(2.0), Variant::FromBStr("1")}) {
        EXPECT_EQ(Call(*wrapper, "x", {other}).GetR8(), current + 0.5) << other.Describe();
    }
    EXPECT_EQ(Call(*wrapper, "x").GetR8(), current + 0.5);
}

TEST_F(MeterAutomationTest, AllocateColumnsAddsMissingColumnsWithTheirCellsUpToABound) {
    DispatchRef<DMeter> wrapper = AddMeter({"time", "1"});
    // The argument is the total wanted, not a number to add; a total below the present 2 removes
    // nothing.
    wrapper->Invoke("AllocateColumns", InvokeKind::Method, {Variant::FromI4(1)});
    EXPECT_EQ(meter->GetColumnCount(), 2);
    wrapper->Invoke("AllocateColumns", InvokeKind::Method, {Variant::FromI4(3)});
    EXPECT_EQ(meter->GetColumnCount(), 3);
    // The wrapper's cells must keep pace with the meter's columns, including the one just added.
    EXPECT_EQ(wrapper->GetColumnCellCount(), 3);
    EXPECT_EQ(Call(*wrapper, "NumColumns"), Variant::FromI4(3));
    DispatchPtr third = Call(*wrapper, "Column", {Variant::FromI4(2)}).GetDispatch();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->GetClassName(), "DMeterCell");
    Put(*third, "Formula", {Variant::FromBStr("time*time")});
    EXPECT_EQ(FormulaOf(2), "time*time");
    EXPECT_EQ(Call(*third, "Formula"), Variant::FromBStr("time*time"));

    // A count no meter needs is refused before anything is made.
    std::string text;
    // The first value is the smallest one over the limit; the second is far beyond it.
    for (int32_t huge : {DMeter::kMaxColumns + 1, 100000000}) {
        EXPECT_EQ(DispatchErrorOf([&] { wrapper->Invoke("AllocateColumns", InvokeKind::Method, {Variant::FromI4(huge)}); },
                                  &text),
                  1009);
        EXPECT_EQ(text, "Parameter 1 is invalid.");
    }
    EXPECT_EQ(meter->GetColumnCount(), 3);
    EXPECT_EQ(wrapper->GetColumnCellCount(), 3);
    // A negative total is no error. Like any total below the present count, it changes nothing.
    wrapper->Invoke("AllocateColumns", InvokeKind::Method, {Variant::FromI4(-5)});
    EXPECT_EQ(meter->GetColumnCount(), 3);
}

TEST_F(MeterAutomationTest, ColumnCellsFollowTheirColumnsAndADeletedColumnsCellIsDetached) {
    DispatchRef<DMeter> wrapper = AddMeter({"time", "a", "b", "c"});
    DispatchPtr a = Call(*wrapper, "Column", {Variant::FromI4(1)}).GetDispatch();
    DispatchPtr c = Call(*wrapper, "Column", {Variant::FromI4(3)}).GetDispatch();
    ASSERT_NE(a, nullptr);
    // Asking twice for a column gives the same cell object, not a second one for the same column.
    EXPECT_EQ(Call(*wrapper, "Column", {Variant::FromI4(1)}).GetDispatch(), a);

    wrapper->Invoke("DeleteColumn", InvokeKind::Method, {Variant::FromI4(1)});
    EXPECT_EQ(meter->GetColumnCount(), 3);
    EXPECT_EQ(wrapper->GetColumnCellCount(), 3);
    // The cell of c moved with its column; the one of a serves nothing, and
    // its puts neither change another column nor make one.
    EXPECT_EQ(Call(*c, "Formula"), Variant::FromBStr("c"));
    Put(*c, "Formula", {Variant::FromBStr("c+1")});
    // Deleting column 1 moved c from index 3 to 2, so its cell must now write there.
    EXPECT_EQ(FormulaOf(2), "c+1");
    std::string text;
    EXPECT_EQ(DispatchErrorOf([&] { Call(*a, "Formula"); }, &text), 1010);
    EXPECT_EQ(text, "The object no longer exists.");
    EXPECT_EQ(DispatchErrorOf([&] { Put(*a, "Formula", {Variant::FromBStr("a")}); }), 1010);
    EXPECT_EQ(DispatchErrorOf([&] { Put(*a, "Value", {Variant::FromR8(1.0)}); }), 1010);
    EXPECT_EQ(meter->GetColumnCount(), 3);
    // b took over index 1, which a's cell used to have. A cell that still went by its old index
    // would have overwritten b.
    EXPECT_EQ(FormulaOf(1), "b");
    EXPECT_EQ(a->GetRefCount(), 1u);  // only this test holds it

    // Columns inserted by the meter itself get cells where they are.
    DispatchPtr b = Call(*wrapper, "Column", {Variant::FromI4(1)}).GetDispatch();
    // This goes straight to the meter, so the wrapper can learn of the two new columns only from
    // the meter itself.
    meter->SetColumnCount(5);
    EXPECT_EQ(wrapper->GetColumnCellCount(), 5);
    EXPECT_EQ(Call(*b, "Formula"), Variant::FromBStr("b"));
}

TEST_F(MeterAutomationTest, DeletingTheOnlyColumnLeavesNoneAndItsHeldCellDetached) {
    DispatchRef<DMeter> wrapper = AddMeter({"time"});
    DispatchPtr held = Call(*wrapper, "Column", {Variant::FromI4(0)}).GetDispatch();
    std::string text;
    // With a single column, index 1 is the first one past the end.
    EXPECT_EQ(DispatchErrorOf([&] { wrapper->Invoke("DeleteColumn", InvokeKind::Method, {Variant::FromI4(1)}); }, &text),
              1004);
    EXPECT_EQ(text, "The meter does not yet have the specified column 1.");

    wrapper->Invoke("DeleteColumn", InvokeKind::Method, {Variant::FromI4(0)});
    EXPECT_EQ(meter->GetColumnCount(), 0);
    EXPECT_EQ(wrapper->GetColumnCellCount(), 0);
    EXPECT_EQ(DispatchErrorOf([&] { Call(*wrapper, "Column", {Variant::FromI4(0)}); }, &text), 1004);
    EXPECT_EQ(text, "The meter does not yet have the specified column 0.");
    // A put that went through to the meter could bring column 0 back, since setting a missing
    // column's formula creates it, as AddMeter relies on.
    EXPECT_EQ(DispatchErrorOf([&] { Put(*held, "Formula", {Variant::FromBStr("time")}); }), 1010);
    EXPECT_EQ(meter->GetColumnCount(), 0);
}

TEST_F(MeterAutomationTest, ColumnEditsCommitAndARejectedFormulaKeepsTheOldOne) {
    DispatchRef<DMeter> wrapper = AddMeter({"time", "y"});
    ASSERT_TRUE(History()->RunTo(2, true));
    DispatchPtr cell = Call(*wrapper, "Column", {Variant::FromI4(1)}).GetDispatch();
    {
        ScopedParseError rejected("1+");
        std::string text;
        EXPECT_EQ(DispatchErrorOf([&] { Put(*cell, "Formula", {Variant::FromBStr("1+")}); }, &text), 1005);
        EXPECT_EQ(text, "The formula language entered as \"1+\" has a syntax error.");
    }
    EXPECT_EQ(FormulaOf(1), "y");
    // The refused edit did not rewind the run either, so frames are given up only for a formula
    // that is accepted.
    EXPECT_EQ(History()->GetCurrentFrame(), 2);

    // Rewound, and the new formula erased the frames computed with the old.
    Put(*cell, "Value", {Variant::FromR8(4.0)});
    EXPECT_EQ(History()->GetCurrentFrame(), -1);
    // A number put through Value is stored as a constant formula, which is why Formula then reads
    // "4".
    EXPECT_EQ(*meter->GetColumnFormula(1), TFormulaField(4.0));
    EXPECT_EQ(Call(*cell, "Value"), Variant::FromR8(4.0));
    EXPECT_EQ(Call(*cell, "Formula"), Variant::FromBStr("4"));
    EXPECT_EQ(Call(*wrapper, "y1").GetR8(), 4.0);

    // The edit above left the history at -1. Running again gives the deletion something to rewind;
    // otherwise the next check would pass without it.
    ASSERT_TRUE(History()->RunTo(2, true));
    wrapper->Invoke("DeleteColumn", InvokeKind::Method, {Variant::FromI4(0)});
    EXPECT_EQ(History()->GetCurrentFrame(), -1);
    EXPECT_FALSE(FindActionMgr(&doc.GetWorld(), false)->CanUndo());
}

TEST_F(MeterAutomationTest, AMeterDestroyedUnderItsHeldWrapperAndColumnCellLeavesBothDetached) {
    DispatchRef<DMeter> wrapper = AddMeter({"time", "y"});
    DispatchPtr cell = Call(*wrapper, "Column", {Variant::FromI4(1)}).GetDispatch();
    ASSERT_NE(cell, nullptr);
    meter->Destroy();
    // The pointer dangles once the meter is destroyed, so it is cleared for the rest of the test.
    meter = nullptr;

    // Column is called without its index and still answers 1010, so the check for a lost object
    // comes before any check of arguments.
    for (const char* member : {"NumColumns", "x", "Column", "Visible"})
        EXPECT_EQ(DispatchErrorOf([&] { Call(*wrapper, member, {}); }), 1010) << member;
    EXPECT_EQ(DispatchErrorOf([&] { wrapper->Invoke("AllocateColumns", InvokeKind::Method, {Variant::FromI4(4)}); }),
              1010);
    EXPECT_EQ(DispatchErrorOf([&] { wrapper->Invoke("DeleteColumn", InvokeKind::Method, {Variant::FromI4(0)}); }),
              1010);
    for (const char* member : {"Formula", "Value"}) {
        EXPECT_EQ(DispatchErrorOf([&] { Call(*cell, member); }), 1010) << member;
        EXPECT_EQ(DispatchErrorOf([&] { Put(*cell, member, {Variant::FromI4(1)}); }), 1010) << member;
    }

    // The cell was let go with the meter: only the test holds each.
    EXPECT_EQ(cell->GetRefCount(), 1u);
    EXPECT_EQ(wrapper->GetColumnCellCount(), 0);
    cell.Reset();
    EXPECT_EQ(wrapper->GetRefCount(), 1u);
    wrapper.Reset();
    // The map goes with its last wrapper, so a null instance shows that nothing else was still
    // holding this one.
    EXPECT_EQ(ObjectWrapperMap::Instance(), nullptr);
}

}  // namespace
}  // namespace meter_automation_test_cpp
