/*
 * Gives scripts a meter's columns, as recorded samples, current formula values and cell objects.
 * The wrapper keeps a list of cells parallel to the meter's columns, where a cell's property id is
 * its column index. Members that add or remove columns change just the meter; the list follows
 * through OnColumnsAdded and OnColumnsDeleted, which renumber it afterwards. Cells that leave the
 * list are disowned, which cuts them off from the meter even if a script still holds them.
 */
#include "app/automation/DMeter.h"

#include <algorithm>
#include <optional>

#include "app/automation/AutomationErrors.h"
#include "core/ReferenceFormula.h"
#include "document/meters/TMeter.h"

namespace dmeter_cpp {

// The frame number of a whole number, also behind references; nothing for
// any other value.
std::optional<long> FrameIndexOf(const Variant& frame) {
    const Variant value = frame.Dereferenced();
    // A value that is still a reference after dereferencing counts as no frame, so the type checks
    // below see plain values.
    if (value.IsByRef()) return std::nullopt;
    if (value.GetType() == VarType::I2) return value.GetI2();
    if (value.GetType() == VarType::I4) return value.GetI4();
    return std::nullopt;
}

}  // namespace dmeter_cpp

// --- DMeterCell

DMeterCell::DMeterCell(DMeter* owner, int32_t column, TMeter* meter) : DCell(owner, column), meter_(meter) {}

const MemberTable& DMeterCell::ClassMembers() {
    static const MemberTable table("DMeterCell", &DCell::ClassMembers(), {});
    return table;
}

TMeter* DMeterCell::GetMeter() const {
    // The owner answers 1010 once the meter is gone; a cell let go has no
    // owner.
    GetOwnerObject();
    return meter_;
}

std::string DMeterCell::GetFormulaText() {
    const ReferenceFormula* formula = GetMeter()->GetColumnFormula(GetColumn());
    if (!formula) return std::string();
    std::string text;
    formula->GetDisplayText(text);
    return text;
}

void DMeterCell::ApplyFormula(const TFormulaField& field) {
    TMeter* meter = GetMeter();
    // Never makes the column anew.
    if (GetColumn() < meter->GetColumnCount()) meter->SetColumnFormula(GetColumn(), field);
}

double DMeterCell::GetNumber() {
    const ReferenceFormula* formula = GetMeter()->GetColumnFormula(GetColumn());
    return formula ? formula->GetValue() : 0.0;
}

// --- DMeter

DMeter::DMeter(TMeter* meter) : DCVObject(meter) {
    // A null meter gives a wrapper without cells.
    const long count = meter ? meter->GetColumnCount() : 0;
    auto& cells = GetColumnCells();
    for (long i = 0; i < count; ++i) cells.push_back(MakeDispatch<DMeterCell>(this, static_cast<int32_t>(i), meter));
}

const MemberTable& DMeter::ClassMembers() {
    static const MemberTable table(
        "DMeter", &DCVObject::ClassMembers(),
        {
            DispatchMember::Property("NumColumns", &DMeter::GetNumColumns),
            DispatchMember::Property("Visible", &DMeter::GetVisible, &DMeter::SetVisible),
            DispatchMember::Method("x", &DMeter::X).Optional(0),
            DispatchMember::Method("y1", &DMeter::Y1).Optional(0),
            DispatchMember::Method("y2", &DMeter::Y2).Optional(0),
            DispatchMember::Method("y3", &DMeter::Y3).Optional(0),
            DispatchMember::Method("y4", &DMeter::Y4).Optional(0),
            DispatchMember::Method("DeleteColumn", &DMeter::DeleteColumn),
            DispatchMember::Method("AllocateColumns", &DMeter::AllocateColumns),
            DispatchMember::PropertyWithArgs("Column", &DMeter::GetColumn),
        });
    return table;
}

TMeter* DMeter::GetMeter() const { return dynamic_cast<TMeter*>(GetObject()); }

int32_t DMeter::GetNumColumns() const { return static_cast<int32_t>(GetMeter()->GetColumnCount()); }

bool DMeter::GetVisible() const { return GetMeter()->IsVisible(); }

void DMeter::SetVisible(bool visible) {
    TMeter* meter = GetMeter();
    if (meter->IsVisible() != visible) meter->SetVisible(visible);
}

void DMeter::CheckColumn(long column) const {
    if (column < 0 || column >= GetMeter()->GetColumnCount()) ThrowAutomationError(AutomationError::NoSuchColumn, column);
}

// The type of the argument picks the source: with 10 samples, the whole number 9 reads the last
// one and 10 raises an error, while a real 9.0 is no frame number and gives the formula's current
// value. A column without a formula then reads 0.
double DMeter::ReadColumn(int32_t column, const Variant& frame) const {
    CheckColumn(column);
    const TMeter* meter = GetMeter();
    if (std::optional<long> index = dmeter_cpp::FrameIndexOf(frame)) {
        if (*index < 0 || *index >= meter->GetSampleCount()) ThrowAutomationError(AutomationError::FrameBeyondHistory);
        return meter->GetValue(*index, column);
    }
    const ReferenceFormula* formula = meter->GetColumnFormula(column);
    return formula ? formula->GetValue() : 0.0;
}

void DMeter::DeleteColumn(int32_t column) {
    CheckColumn(column);
    // Comes after the column check, so a refused call leaves a pending edit alone.
    CommitEdit();
    GetMeter()->RemoveColumns(column, 1);
}

void DMeter::AllocateColumns(int32_t n) {
    TMeter* meter = GetMeter();
    // Each column is added and announced on its own: a huge count would
    // hold the program for as long as it takes.
    if (n > kMaxColumns) ThrowAutomationError(AutomationError::InvalidParameter, 1L);
    // Zero and negative counts end here as well, so n - 1 below is never negative.
    if (meter->GetColumnCount() >= n) return;
    CommitEdit();
    // EnsureColumn takes the index of the last column wanted, not a count: for n = 5 it is asked
    // for column 4.
    meter->EnsureColumn(n - 1);
}

DispatchPtr DMeter::GetColumn(int32_t column) {
    CheckColumn(column);
    auto& cells = GetColumnCells();
    // The check above asks the meter; this one guards the cell list itself, should it be shorter
    // than the meter's columns.
    if (static_cast<size_t>(column) >= cells.size()) ThrowAutomationError(AutomationError::NoSuchColumn, column);
    return cells[static_cast<size_t>(column)];
}

// --- Column notices

void DMeter::OnColumnsDeleted(long first, long count) {
    auto& cells = GetColumnCells();
    const long size = static_cast<long>(cells.size());
    if (first < 0 || first >= size || count <= 0) return;
    // Clipped to the cells held: with 5 cells, first 3 and count 10 releases cells 3 and 4.
    const long end = std::min(size, first + count);
    // Let go of each first, so that its end (when no script holds it) does
    // not come back to this wrapper's list while it changes.
    std::vector<DispatchRef<DCell>> released(std::make_move_iterator(cells.begin() + first),
                                             std::make_move_iterator(cells.begin() + end));
    cells.erase(cells.begin() + first, cells.begin() + end);
    for (DispatchRef<DCell>& cell : released) DisownCell(cell.Get());
    released.clear();
    // The cells behind the gap moved down and must learn their new column: after columns 1 and 2
    // of 5 go, old cells 3 and 4 become 1 and 2. Without this they would read the wrong column.
    RenumberCells();
}

void DMeter::OnColumnsAdded(long first, long count) {
    auto& cells = GetColumnCells();
    if (count <= 0) return;
    TMeter* meter = GetMeter();
    // A position past the end appends, which keeps the insert iterator valid.
    first = std::clamp(first, 0L, static_cast<long>(cells.size()));
    // The new cells are built aside, so that an error while making one leaves the list as it was.
    std::vector<DispatchRef<DCell>> added;
    added.reserve(static_cast<size_t>(count));
    for (long i = 0; i < count; ++i)
        added.push_back(MakeDispatch<DMeterCell>(this, static_cast<int32_t>(first + i), meter));
    cells.insert(cells.begin() + first, std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    // Cells after the insertion still carry their old index: two columns added at 1 turn old cell
    // 1 into 3.
    RenumberCells();
}

void DMeter::RenumberCells() {
    auto& cells = GetColumnCells();
    for (size_t i = 0; i < cells.size(); ++i)
        if (cells[i]) cells[i]->SetPropertyId(static_cast<int32_t>(i));
}

// The list is emptied before the cells are disowned, so a cell that ends here finds nothing of
// itself in it. The base class is told last, when no cell refers to this wrapper as its owner any
// more.
void DMeter::ObjectDeleted() {
    auto& cells = GetColumnCells();
    std::vector<DispatchRef<DCell>> released = std::move(cells);
    cells.clear();
    for (DispatchRef<DCell>& cell : released) DisownCell(cell.Get());
    released.clear();
    DCVObject::ObjectDeleted();
}
