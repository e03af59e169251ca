#pragma once
// The automation wrapper of a meter, and the value cell of one of its
// columns.
//
// A DMeter holds one DMeterCell per meter column, in column order, from its
// construction on; the meter's column notices keep them in step. The cells of
// removed columns, and every cell once the meter is destroyed, are let go:
// a script that still holds one gets error 1010 from it, never the column
// that took its place.

#include <cstdint>
#include <string>

#include "app/automation/DCVObject.h"
#include "app/automation/DCell.h"
#include "platform/dispatch/Variant.h"

class DMeter;
class TMeter;

class DMeterCell : public DCell {
public:
    DMeterCell(DMeter* owner, int32_t column, TMeter* meter);

    static const MemberTable& ClassMembers();
    const MemberTable& GetMemberTable() const override { return ClassMembers(); }

    int32_t GetColumn() const { return GetPropertyId(); }

    // --- DCell: the column's formula.
    std::string GetFormulaText() override;
    void ApplyFormula(const TFormulaField& field) override;
    double GetNumber() override;
    // A column takes any finite number.
    void GetLimits(double*, double*) override {}

private:
    // The meter, reached only while the cell belongs to a live wrapper.
    TMeter* GetMeter() const;

    TMeter* meter_;
};

class DMeter : public DCVObject {
public:
    // Most columns AllocateColumns makes.
    static constexpr int32_t kMaxColumns = 1024;

    explicit DMeter(TMeter* meter);

    static const MemberTable& ClassMembers();
    const MemberTable& GetMemberTable() const override { return ClassMembers(); }

    // --- Members
    int32_t GetNumColumns() const;
    // The meter window exists and shows.
    bool GetVisible() const;
    void SetVisible(bool visible);
    // Columns 0 (x) to 4 (y4); see ReadColumn.
    double X(const Variant& frame) const { return ReadColumn(0, frame); }
    double Y1(const Variant& frame) const { return ReadColumn(1, frame); }
    double Y2(const Variant& frame) const { return ReadColumn(2, frame); }
    double Y3(const Variant& frame) const { return ReadColumn(3, frame); }
    double Y4(const Variant& frame) const { return ReadColumn(4, frame); }
    // Error 1004 for a column the meter does not have.
    void DeleteColumn(int32_t column);
    // At least n columns; error 1009 for n above kMaxColumns, with nothing
    // changed.
    void AllocateColumns(int32_t n);
    // The column's cell; error 1004 for a column the meter does not have.
    DispatchPtr GetColumn(int32_t column);

    // A column's value: with a whole-number frame, the sample recorded for
    // that frame (error 1001 beyond the samples); otherwise (nothing, a real
    // number, text) the current value of the column's formula. Error 1004
    // for a column the meter does not have.
    double ReadColumn(int32_t column, const Variant& frame) const;

    // The wrapped meter; 1010 once it is gone.
    TMeter* GetMeter() const;
    // The cells held for the columns.
    long GetColumnCellCount() { return static_cast<long>(GetColumnCells().size()); }

    // --- DObject
    void ObjectDeleted() override;
    void OnColumnsDeleted(long first, long count) override;
    void OnColumnsAdded(long first, long count) override;

private:
    // Every cell's property id becomes its position.
    void RenumberCells();
    // Error 1004 unless the meter has the column.
    void CheckColumn(long column) const;
};
