#pragma once
// A meter ("metr"): the world object that measures a running simulation. It
// holds an ordered list of output columns, each a formula of the engine's
// formula language; the engine evaluates every column once per computed
// frame and the frame history hands the values over. The meter keeps one
// recorded value per column and frame, gives each column's formula the
// value of the frame on screen, and stores formulas and recorded values
// with the document. Column 0 is the quantity of the horizontal axis,
// columns 1 and up are the plotted quantities.
//
// Column changes announce "engX" (the engine must read the world again) and
// a TMeterColumnNotice "clAD" or "clDL"; a visibility change announces
// "colv"; recorded values change with "hIst".

#include <memory>
#include <string>
#include <vector>

#include "core/Observable.h"
#include "core/ReferenceFormula.h"
#include "core/TDimensionCode.h"
#include "core/TWorldObject.h"

class MeterViewLink;

// "clAD" (columns added) and "clDL" (columns removed): the first column
// concerned and how many.
class TMeterColumnNotice : public ChangeNotice {
public:
    TMeterColumnNotice(Observable* subject, FourCC tag, long index, long count)
        : ChangeNotice(subject, tag), index_(index), count_(count) {}
    long GetIndex() const { return index_; }
    long GetCount() const { return count_; }

private:
    long index_;
    long count_;
};

// One output column.
struct MeterColumn {
    std::unique_ptr<ReferenceFormula> formula;
    // Cached dimension of the formula; kDimUndefined until worked out again.
    TDimensionCode dimension{0u};
    // The recorded value of each frame, by frame number.
    std::vector<double> samples;
    bool visible = true;
    std::string label;
};

class TMeter : public TWorldObject {
public:
    // Records.
    static constexpr long kFormulasRecord = 1600;
    static constexpr long kSamplesRecord = 200119;
    static constexpr long kOldColumnsRecord = 200200;  // read only

    // Attributes of the meter's property page: the formulas of x, y1..y4
    // and the show flags of y1..y4.
    static constexpr uint32_t kFormulaAttributes[5] = {1127, 1125, 1129, 1131, 1133};
    static constexpr uint32_t kShowAttributes[5] = {0, 1389, 1390, 1391, 1401};
    // The labels of the same rows.
    static constexpr uint32_t kLabelAttributes[5] = {1062, 1291, 1292, 1294, 1296};

    // No columns; the view comes from the installed factory.
    TMeter();
    // The view goes first, then the columns.
    ~TMeter() override;

    static std::unique_ptr<TaggedObject> CreateObject();
    const ClassTagEntry& GetClassEntry() const override;

    // --- Columns
    long GetColumnCount() const { return static_cast<long>(columns_.size()); }
    // Appends columns until index i exists; returns the last index.
    long EnsureColumn(long i);
    // Appends a column: empty formula, dimension 0, no samples, visible, the
    // default label of its index.
    void AddColumn();
    // Removes columns i .. i + n - 1 (n cut to the columns there are;
    // nothing when i is not a column).
    void RemoveColumns(long i, long n);
    void SetColumnCount(long n);
    // Makes column i when missing and gives it a copy of the formula; its
    // dimension is worked out again on the next request.
    void SetColumnFormula(long i, const TFormulaField& formula);
    // Null for a missing column.
    ReferenceFormula* GetColumnFormula(long i) const;
    // Asks the equation parser when the cached code is undefined; 0 for a
    // missing column.
    TDimensionCode GetColumnDimension(long i);
    // Labels of missing columns: setting one makes nothing, reading one
    // gives empty text.
    void SetColumnLabel(long i, const std::string& label);
    const std::string& GetColumnLabel(long i) const;
    // Announces "colv" when the flag changes.
    void SetColumnVisible(long i, bool visible);
    bool IsColumnVisible(long i) const;
    long CountVisibleColumns() const;
    // The label a new column at the index gets: "x" for 0, "y1".."y11", "y"
    // beyond.
    static std::string DefaultColumnLabel(long index);

    // --- Recorded values
    // The number of recorded frames: the sample count of column 0 (0 without
    // columns).
    long GetSampleCount() const;
    // The recorded value; 0.0 for a frame the column holds no value for (a
    // column added after the frames were recorded) or a missing column.
    double GetValue(long frame, long column) const;
    // The samples a column holds (0 for a missing column).
    long GetColumnSampleCount(long column) const;

    // --- Window
    MeterViewLink* GetView() const { return view_.get(); }
    void SetVisible(bool visible);
    bool IsVisible() const;

    // --- Frame history: the meter's columns, in column order, come before
    // the values of its items.
    void EraseHistoryAfter(long frame) override;
    void RestoreFrame(long frame) override;
    long GetStateValueCount() override;
    long StoreFrameState(long frame, const double* values) override;
    long LoadFrameState(long frame, double* values) override;
    long RequestStateVariables(StateRequestList* list) override;

    // --- Stream
    bool ReadRecord(long kind, ObjectStreamReader* reader) override;
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override;
    void WriteClassTag(ObjectStreamWriter* writer) override;
    // 1600; 200119 for a document; then the root's records.
    void WriteRecords(ObjectStreamWriter* writer) override;
    // The engine description gets 1600.
    bool WriteExtraRecords(ObjectStreamWriter* writer, long purpose) override;

    // --- Display
    // "Meter".
    void GetKindName(std::string& out) const override;
    // "output[id]".
    void GetBaseName(std::string& out) const override;
    bool IsModelObject() const override { return true; }
    // Then the view makes its frame window in the world's document.
    void SetSubject(TWorldObject* world) override;

    // --- Objects leaving
    // An object a column names leaves the document. The columns that name
    // a leaving object cannot be computed any more: when the x column is
    // among them, or no other column names an object that stays, the meter
    // is recorded in the action to go as well; else its columns are
    // recorded, for the ones that go. The meter then watches the object,
    // and when it is destroyed drops those columns, or goes itself.
    void OnObjectLeaving(TWorldObject* object, EditRecorder* action) override;
    void OnObjectDeleted(Observable* object, bool flag) override;

    // --- Attributes
    bool GetBoolAttr(FourCC attribute, bool* value, bool* editable) override;
    bool SetBoolAttr(FourCC attribute, bool value) override;
    bool GetFormulaAttr(FourCC attribute, TFormulaField* value, double* min, double* max, TDimensionCode* dimension,
                        bool* editable) override;
    bool SetFormulaAttr(FourCC attribute, const TFormulaField* value) override;
    bool GetStringAttr(FourCC attribute, std::string* value, bool* editable) override;
    bool SetStringAttr(FourCC attribute, const std::string& value) override;

private:
    bool HasColumn(long i) const { return i >= 0 && i < GetColumnCount(); }
    void AnnounceColumns(FourCC tag, long index, long count);
    // Whether column i's formula names the object, or any leaving one.
    bool ColumnNames(long i, TWorldObject* object) const;
    bool ColumnNamesLeaving(long i) const;
    // Whether the meter measures nothing once the columns that name a
    // leaving object are gone.
    bool GoesWithLeaving() const;
    // Drops the columns that name the object; true when the meter should
    // go instead (its x column named it, or no column left names anything).
    bool DropColumnsNaming(TWorldObject* gone);

    std::unique_ptr<MeterViewLink> view_;
    std::vector<MeterColumn> columns_;
    // Objects a column names that are leaving the document, watched until
    // they are destroyed.
    std::vector<TWorldObject*> leaving_;
};
