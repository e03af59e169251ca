/*
 * Keeps a meter's output columns in step with the engine, the view and the document. Adding or
 * removing columns changes columns_ first, then tells the view, if there is one, and then
 * announces an engine change. During a run each frame's values arrive in StoreFrameState in the
 * order RequestStateVariables asked for them, and RestoreFrame later hands a frame's samples back
 * to the formulas. Stream reading and the property attributes go through the same column methods,
 * so they announce the same changes. Objects that columns name are watched in leaving_ from
 * OnObjectLeaving until OnObjectDeleted drops the columns or the whole meter.
 */
#include "document/meters/TMeter.h"

#include <algorithm>
#include <utility>

#include "core/AttributeHandler.h"
#include "core/CVException.h"
#include "core/CoreClasses.h"
#include "core/EditRecorder.h"
#include "core/StringHelpers.h"
#include "core/StringTable.h"
#include "core/TEquationParser.h"
#include "core/TObjectStreamWriter.h"
#include "core/Tags.h"
#include "document/meters/CMeterView.h"
#include "document/meters/MeterStrings.h"
#include "document/meters/MeterViewLink.h"
#include "model/TWorld.h"

namespace {

// GetKindName reads this line of the table TWorldObject::kObjectKindNames.
constexpr int kMeterKindLine = 7;
// Recorded values grow by half their capacity, at least this many frames:
// a fixed step would copy every value again each few frames of a long run.
constexpr size_t kSampleGrowStep = 64;

// Not owned, and read once by each TMeter constructor: installing another factory affects only
// meters made afterwards, while existing ones keep the view they have.
MeterViewFactory* g_viewFactory = nullptr;

// The column of a tag in the table, -1 when it has none.
long ColumnOf(FourCC attribute, const uint32_t (&tags)[5]) {
    // The index in the table is the column number, so 1390 in kShowAttributes gives 2. A 0 in a
    // table marks a column without that attribute (x has no show flag) and matches nothing, not
    // even a zero attribute.
    for (long i = 0; i < 5; ++i)
        if (tags[i] != 0 && attribute.GetValue() == tags[i]) return i;
    return -1;
}

// Lengthens the vector to `size` and fills the new places with 0.0, so skipped frames read as 0.0;
// it never shortens. From an empty vector size 1 reserves 64; at capacity 64, size 65 asks for 64
// + max(32, 64) = 128; at capacity 192 the next step is 192 + 96 = 288. The outer max covers a
// jump to a frame far ahead.
void GrowSamples(std::vector<double>& samples, size_t size) {
    if (samples.size() >= size) return;
    if (samples.capacity() < size)
        samples.reserve(std::max(size, samples.capacity() + std::max(samples.capacity() / 2, kSampleGrowStep)));
    samples.resize(size, 0.0);
}

}  // namespace

void SetMeterViewFactory(MeterViewFactory* factory) { g_viewFactory = factory; }

MeterViewFactory* GetMeterViewFactory() { return g_viewFactory; }

// The factory receives the meter while it is still being constructed and has no columns; the view
// learns of columns later through OnColumnAdded.
TMeter::TMeter() {
    // Which curves the window shows, and their labels, keep the run. (A y
    // label cleared removes its column: that erases the run by itself, as
    // every change of the engine's outputs does.)
    for (uint32_t tag : kShowAttributes)
        if (tag != 0) NoRewindAttributeSet::Add(FourCC(tag), &ObjectIsA<TMeter>);
    for (uint32_t tag : kLabelAttributes) NoRewindAttributeSet::Add(FourCC(tag), &ObjectIsA<TMeter>);
    if (MeterViewFactory* factory = GetMeterViewFactory()) view_ = factory->CreateView(*this);
}

TMeter::~TMeter() {
    // The list is emptied before the calls, so nothing that runs during RemoveObserver finds an
    // object in leaving_. OnObjectDeleted has already taken out the objects that were destroyed.
    for (TWorldObject* object : std::exchange(leaving_, {})) object->RemoveObserver(this, false);
    // Members are destroyed in reverse order of declaration, which would take columns_ before
    // view_; the explicit reset lets the view go while the columns it shows still exist.
    view_.reset();
    columns_.clear();
}

std::unique_ptr<TaggedObject> TMeter::CreateObject() { return std::make_unique<TMeter>(); }

const ClassTagEntry& TMeter::GetClassEntry() const {
    // The comma expression registers the core classes before the lookup. As the initializer of a
    // local static it runs on the first call only.
    static const ClassTagEntry& entry = (RegisterCoreClasses(), ClassEntryFor(tags::kmetr));
    return entry;
}

void TMeter::WriteClassTag(ObjectStreamWriter* writer) { writer->WriteTag(tags::kmetr); }

// --- Columns

long TMeter::EnsureColumn(long i) {
    while (GetColumnCount() <= i) AddColumn();
    // Not necessarily i: with 5 columns and i = 2 nothing is added and the result is 4.
    return GetColumnCount() - 1;
}

std::string TMeter::DefaultColumnLabel(long index) {
    // Line 0 ("y") serves every column beyond the list.
    const long line = index + 1;
    std::string label = line >= 1 ? LoadSubString(meter_strings::kColumnLabels, static_cast<int>(line)) : "";
    if (label.empty()) label = LoadSubString(meter_strings::kColumnLabels, 0);
    return label;
}

void TMeter::AddColumn() {
    MeterColumn column;
    // Taken before push_back, while the count is still the index of the new column.
    column.label = DefaultColumnLabel(GetColumnCount());
    columns_.push_back(std::move(column));
    columns_.back().formula = std::make_unique<ReferenceFormula>(this);
    const long count = GetColumnCount();
    // The column is complete by now, formula included, so the view and the observers can read it
    // from within these calls.
    if (view_) view_->OnColumnAdded(count);
    NotifyChange(tags::kEngineChange);
    AnnounceColumns(tags::kColumnAdded, count - 1, 1);
}

void TMeter::RemoveColumns(long i, long n) {
    if (i < 0 || i >= GetColumnCount() || n <= 0) return;
    // Cut by subtraction, since i + n could overflow for a large n. With 5 columns, i = 3 and n =
    // 10, n becomes 2.
    n = std::min(n, GetColumnCount() - i);
    columns_.erase(columns_.begin() + i, columns_.begin() + i + n);
    if (view_) view_->OnColumnsRemoved(i, n);
    NotifyChange(tags::kEngineChange);
    AnnounceColumns(tags::kColumnsDeleted, i, n);
}

void TMeter::SetColumnCount(long n) {
    // At most one of the two calls below has work to do. From 3 columns, n = 5 adds two and the
    // removal then gets a count of 0; n = 1 adds none and removes columns 1 and 2. For n = 0
    // EnsureColumn gets -1 and adds nothing.
    if (n < 0) n = 0;
    EnsureColumn(n - 1);
    RemoveColumns(n, GetColumnCount() - n);
}

void TMeter::SetColumnFormula(long i, const TFormulaField& formula) {
    if (i < 0) return;
    // This has to come before the reference below is taken, since appending may move the vector's
    // elements. Gaps are filled as well: i = 4 on an empty meter also makes columns 0 to 3, with
    // empty formulas.
    EnsureColumn(i);
    MeterColumn& column = columns_[static_cast<size_t>(i)];
    // The same formula again (an undo step read back over the meter) asks
    // nothing new of the engine: the run it recorded stays.
    if (*column.formula == formula) return;
    *column.formula = formula;
    column.dimension = kDimUndefined;
    NotifyChange(tags::kEngineChange);
}

ReferenceFormula* TMeter::GetColumnFormula(long i) const {
    return HasColumn(i) ? columns_[static_cast<size_t>(i)].formula.get() : nullptr;
}

TDimensionCode TMeter::GetColumnDimension(long i) {
    if (!HasColumn(i)) return TDimensionCode();
    MeterColumn& column = columns_[static_cast<size_t>(i)];
    // A fresh column holds dimension 0, not kDimUndefined, so it is answered without parsing until
    // SetColumnFormula resets the code.
    if (column.dimension == kDimUndefined) {
        // The world keeps the parser as its manager; it is made on first use.
        if (TWorld* world = GetWorldOf(this)) {
            // Called only for its side effect of making the parser. A CVException from it ends
            // here and GetDimension is asked all the same.
            try {
                world->GetObjectByTag(tags::kPars);
            } catch (const CVException&) {
            }
        }
        TDimensionCode dimension;
        TEquationParser::GetDimension(&dimension, *column.formula);
        column.dimension = dimension;
    }
    return column.dimension;
}

void TMeter::SetColumnLabel(long i, const std::string& label) {
    // A label made from a template holds the measured object's name, which
    // alone may be as long as a document's text can be: it is kept to what a
    // document can hold, or every later save would fail.
    if (HasColumn(i)) columns_[static_cast<size_t>(i)].label = CutToBytes(label, TObjectStreamWriter::kMaxTextLength);
}

const std::string& TMeter::GetColumnLabel(long i) const {
    // Gives the returned reference something lasting to refer to when the column is missing. For
    // an existing column the reference holds only until columns are added or removed.
    static const std::string none;
    return HasColumn(i) ? columns_[static_cast<size_t>(i)].label : none;
}

void TMeter::SetColumnVisible(long i, bool visible) {
    // An unchanged flag returns before the notice. A real change does not announce kEngineChange,
    // since a hidden column is still requested and recorded like the others.
    if (!HasColumn(i) || columns_[static_cast<size_t>(i)].visible == visible) return;
    columns_[static_cast<size_t>(i)].visible = visible;
    NotifyChange(tags::kColumnVisibilityChanged);
}

bool TMeter::IsColumnVisible(long i) const { return HasColumn(i) && columns_[static_cast<size_t>(i)].visible; }

long TMeter::CountVisibleColumns() const {
    return static_cast<long>(std::count_if(columns_.begin(), columns_.end(),
                                           [](const MeterColumn& c) { return c.visible; }));
}

void TMeter::AnnounceColumns(FourCC tag, long index, long count) {
    NotifyObservers(TMeterColumnNotice(this, tag, index, count));
}

// --- Recorded values

long TMeter::GetSampleCount() const { return GetColumnSampleCount(0); }

long TMeter::GetColumnSampleCount(long column) const {
    return HasColumn(column) ? static_cast<long>(columns_[static_cast<size_t>(column)].samples.size()) : 0;
}

double TMeter::GetValue(long frame, long column) const {
    // GetColumnSampleCount is 0 for a missing column, so this one test covers a bad column as well
    // as a bad frame.
    if (frame < 0 || frame >= GetColumnSampleCount(column)) return 0.0;
    return columns_[static_cast<size_t>(column)].samples[static_cast<size_t>(frame)];
}

// --- Window

void TMeter::SetVisible(bool visible) {
    if (view_) view_->ShowWindow(visible);
}

bool TMeter::IsVisible() const { return view_ && view_->IsWindowVisible(); }

// --- Frame history

void TMeter::EraseHistoryAfter(long frame) {
    // The engine computes every column again from the first frame, so no
    // recorded value survives.
    for (MeterColumn& column : columns_) column.samples.clear();
    // The samples are already gone when the view is told, so it cannot read old ones. clear()
    // keeps the capacity of the vectors, which the next run fills again.
    if (view_) view_->OnHistoryCleared();
    TWorldObject::EraseHistoryAfter(frame);
}

void TMeter::RestoreFrame(long frame) {
    TWorldObject::RestoreFrame(frame);
    // A column without a sample for this frame leaves its formula's cached value as it was; unlike
    // in GetValue, no 0.0 takes its place.
    for (MeterColumn& column : columns_)
        if (frame >= 0 && static_cast<size_t>(frame) < column.samples.size())
            column.formula->SetCachedValue(column.samples[static_cast<size_t>(frame)]);
    if (view_) view_->OnFrameRestored(frame);
}

// Must agree with what RequestStateVariables asks for, StoreFrameState consumes and LoadFrameState
// fills: one value per column, then those of the base class.
long TMeter::GetStateValueCount() { return GetColumnCount() + TWorldObject::GetStateValueCount(); }

long TMeter::StoreFrameState(long frame, const double* values) {
    const long count = GetColumnCount();
    // A negative frame stores nothing, yet the columns' values still count as consumed, so the
    // positions after them hold. With 3 columns the base class starts at values + 3 either way.
    if (frame >= 0) {
        for (long i = 0; i < count; ++i) {
            std::vector<double>& samples = columns_[static_cast<size_t>(i)].samples;
            GrowSamples(samples, static_cast<size_t>(frame) + 1);
            samples[static_cast<size_t>(frame)] = values[i];
        }
        if (view_) view_->OnFrameStored(frame, values, count);
        NotifyChange(tags::kHistoryChanged);
    }
    return count + TWorldObject::StoreFrameState(frame, values + count);
}

long TMeter::LoadFrameState(long frame, double* values) {
    const long count = GetColumnCount();
    // A column without a sample for the frame still fills its slot, with 0.0, so the later values
    // keep their places.
    for (long i = 0; i < count; ++i) values[i] = GetValue(frame, i);
    return count + TWorldObject::LoadFrameState(frame, values + count);
}

long TMeter::RequestStateVariables(StateRequestList* list) {
    for (const MeterColumn& column : columns_) {
        // A number column asks for its number; the engine reads a formula
        // either way.
        std::string text;
        column.formula->GetDisplayText(text);
        list->AddStateVariable(text);
    }
    return GetColumnCount() + TWorldObject::RequestStateVariables(list);
}

// --- Stream

bool TMeter::ReadRecord(long kind, ObjectStreamReader* reader) {
    switch (kind) {
        case kFormulasRecord: {
            const long count = reader->ReadLong();
            if (count < 0) ThrowCVException(strings::kFileContainsErrors);
            // Read in full before the columns change, one formula at a time,
            // so a damaged count ends at the record's end and leaves the
            // meter as it was.
            std::vector<TFormulaField> formulas;
            for (long i = 0; i < count; ++i) {
                formulas.emplace_back();
                reader->ReadFormula(formulas.back());
            }
            // Surplus columns go and missing ones are made before the formulas are set. When count
            // and formulas are the same as before, no engine change is announced.
            SetColumnCount(count);
            for (long i = 0; i < count; ++i) SetColumnFormula(i, formulas[static_cast<size_t>(i)]);
            return true;
        }
        case kSamplesRecord: {
            const long stored = reader->ReadLong();
            if (stored < 0) ThrowCVException(strings::kFileContainsErrors);
            // Columns the file has beyond the meter's are left unread.
            const long count = std::min(stored, GetColumnCount());
            // Gathered in a separate list, so a failure part-way leaves the meter's own samples as
            // they were.
            std::vector<std::vector<double>> samples(static_cast<size_t>(count));
            for (long i = 0; i < count; ++i) {
                const long n = reader->ReadLong();
                if (n < 0) ThrowCVException(strings::kFileContainsErrors);
                std::vector<double>& values = samples[static_cast<size_t>(i)];
                // Appended one by one instead of reserving n at once, because n comes from the
                // file and a damaged count could ask for a huge block.
                for (long k = 0; k < n; ++k) values.push_back(reader->ReadReal());
            }
            // Columns past the stored count keep the samples they have.
            for (long i = 0; i < count; ++i)
                columns_[static_cast<size_t>(i)].samples = std::move(samples[static_cast<size_t>(i)]);
            NotifyChange(tags::kHistoryChanged);
            return true;
        }
        case kOldColumnsRecord: {
            const long count = reader->ReadLong();
            if (count < 0) ThrowCVException(strings::kFileContainsErrors);
            struct OldColumn {
                bool visible;
                TFormulaField formula;
                std::string label;
            };
            std::vector<OldColumn> read;
            // Each entry is a flag, a formula, a number and a label; all four must be read for the
            // next entry to start at the right place.
            for (long i = 0; i < count; ++i) {
                OldColumn column;
                column.visible = reader->ReadBool();
                reader->ReadFormula(column.formula);
                reader->ReadLong();  // not used any more
                column.label = reader->ReadString();
                read.push_back(std::move(column));
            }
            // Needed before the loop, because SetColumnVisible and SetColumnLabel do nothing for a
            // missing column.
            SetColumnCount(count);
            for (long i = 0; i < count; ++i) {
                const OldColumn& column = read[static_cast<size_t>(i)];
                SetColumnVisible(i, column.visible);
                SetColumnFormula(i, column.formula);
                SetColumnLabel(i, column.label);
            }
            return true;
        }
        default:
            return TWorldObject::ReadRecord(kind, reader);
    }
}

bool TMeter::WriteRecord(long kind, ObjectStreamWriter* writer) {
    switch (kind) {
        case kFormulasRecord:
            writer->WriteInt(static_cast<int>(GetColumnCount()));
            for (const MeterColumn& column : columns_) writer->WriteFormula(*column.formula);
            return true;
        case kSamplesRecord:
            // Each column writes its own sample count, since a column added after frames were
            // recorded may hold fewer values than column 0.
            writer->WriteInt(static_cast<int>(GetColumnCount()));
            for (const MeterColumn& column : columns_) {
                writer->WriteInt(static_cast<int>(column.samples.size()));
                for (double value : column.samples) writer->WriteReal(value);
            }
            return true;
        default:
            return TWorldObject::WriteRecord(kind, writer);
    }
}

void TMeter::WriteRecords(ObjectStreamWriter* writer) {
    // The formulas must precede the samples: on reading, the samples record fills only columns
    // that exist by then.
    writer->WriteRecord(this, kFormulasRecord, 0);
    // For other purposes the recorded run stays out and only the formulas describe the columns.
    if (writer->GetPurpose() == 0) writer->WriteRecord(this, kSamplesRecord, 0);
    TWorldObject::WriteRecords(writer);
}

bool TMeter::WriteExtraRecords(ObjectStreamWriter* writer, long purpose) {
    // The engine needs the formulas to compute the columns, not their samples. Other purposes get
    // nothing and the result false.
    if (purpose != kEngineDescriptionPurpose) return false;
    writer->WriteRecord(this, kFormulasRecord, 0);
    return true;
}

// --- Display

void TMeter::GetKindName(std::string& out) const {
    static const std::string name = LoadSubString(TWorldObject::kObjectKindNames, kMeterKindLine);
    out = name;
}

void TMeter::GetBaseName(std::string& out) const {
    // The base class gives the bracketed identifier, so meter 7 becomes "output[7]".
    TWorldObject::GetBaseName(out);
    out = "output" + out;
}

void TMeter::SetSubject(TWorldObject* world) {
    TWorldObject::SetSubject(world);
    // Runs after the base class has taken the new subject. A null world makes no frame.
    if (view_ && world) view_->CreateFrame(world);
}

// --- Objects leaving

bool TMeter::ColumnNames(long i, TWorldObject* object) const {
    return HasColumn(i) && columns_[static_cast<size_t>(i)].formula->ReferencesObject(object);
}

bool TMeter::ColumnNamesLeaving(long i) const {
    return std::any_of(leaving_.begin(), leaving_.end(), [&](TWorldObject* object) { return ColumnNames(i, object); });
}

bool TMeter::GoesWithLeaving() const {
    // Say x names no object, y1 names body 1 and y2 names body 2. With only body 1 leaving, y2
    // still names an object that stays, so the result is false; once body 2 leaves too it is true.
    // A meter without columns stays.
    if (columns_.empty()) return false;
    if (ColumnNamesLeaving(0)) return true;
    for (long i = 0; i < GetColumnCount(); ++i)
        if (!ColumnNamesLeaving(i) && !columns_[static_cast<size_t>(i)].formula->GetReferenceList().empty())
            return false;
    return true;
}

void TMeter::OnObjectLeaving(TWorldObject* object, EditRecorder* action) {
    bool names = false;
    // The search stops at the first column that names the object. A null object or the meter
    // itself never enters the loop and goes straight to the base class.
    for (long i = 0; object && object != this && i < GetColumnCount() && !names; ++i) names = ColumnNames(i, object);
    if (names) {
        // An object is listed and observed once, even when it is reported again. This must happen
        // before GoesWithLeaving, which judges by leaving_, and without an action too, since the
        // columns still have to go when the object is destroyed.
        if (std::find(leaving_.begin(), leaving_.end(), object) == leaving_.end()) {
            leaving_.push_back(object);
            object->AddObserver(this, false);
        }
        if (action) {
            // Objects leave one by one: a later one may turn a meter that
            // keeps some columns into one that goes (the whole object then
            // replaces the records), never the other way.
            if (GoesWithLeaving()) {
                action->AddWholeObject(this, false, true);
            } else {
                // Recorded while the columns are all still there: DropColumnsNaming removes them
                // only when the object is destroyed.
                action->AddChange(this, kFormulasRecord);
                action->AddChange(this, CMeterView::kSettingsRecord);
                action->AddChange(this, CMeterView::kVisibilityRecord);
            }
        }
    }
    TWorldObject::OnObjectLeaving(object, action);
}

bool TMeter::DropColumnsNaming(TWorldObject* gone) {
    if (ColumnNames(0, gone)) return true;
    // Runs from the last column down because a removal shifts later columns left. If columns 2 and
    // 3 both named the object, an upward loop would remove 2, find the old 3 in its place and step
    // past it.
    for (long i = GetColumnCount() - 1; i >= 1; --i)
        if (ColumnNames(i, gone)) RemoveColumns(i, 1);
    return std::all_of(columns_.begin(), columns_.end(),
                       [](const MeterColumn& column) { return column.formula->GetReferenceList().empty(); });
}

// Only an object found in leaving_ leads to column changes; for others `gone` stays null. Destroy
// is the last call, as the meter must not be used after it.
void TMeter::OnObjectDeleted(Observable* object, bool flag) {
    TWorldObject* gone = nullptr;
    for (auto it = leaving_.begin(); it != leaving_.end(); ++it) {
        // Compared as Observable pointers, the type the notice passes, because a conversion
        // between base and derived class may shift the address.
        if (static_cast<Observable*>(*it) != object) continue;
        gone = *it;
        // Taken out before Destroy can run, so the destructor does not call RemoveObserver on the
        // object that is going.
        leaving_.erase(it);
        break;
    }
    TWorldObject::OnObjectDeleted(object, flag);
    // Still whole here: its identifier tells which formulas named it.
    if (gone && DropColumnsNaming(gone)) Destroy();
}

// --- Attributes

bool TMeter::GetBoolAttr(FourCC attribute, bool* value, bool* editable) {
    const long i = ColumnOf(attribute, kShowAttributes);
    // A show or label row without a column is left to the base class, whereas a formula row is
    // always answered by the meter.
    if (i >= 0 && HasColumn(i)) {
        if (value) *value = IsColumnVisible(i);
        if (editable) *editable = true;
        return true;
    }
    return TWorldObject::GetBoolAttr(attribute, value, editable);
}

bool TMeter::SetBoolAttr(FourCC attribute, bool value) {
    const long i = ColumnOf(attribute, kShowAttributes);
    if (i >= 0 && HasColumn(i)) {
        SetColumnVisible(i, value);
        return true;
    }
    return TWorldObject::SetBoolAttr(attribute, value);
}

bool TMeter::GetFormulaAttr(FourCC attribute, TFormulaField* value, double* min, double* max,
                            TDimensionCode* dimension, bool* editable) {
    // For the meter's own rows min and max are left untouched.
    const long i = ColumnOf(attribute, kFormulaAttributes);
    if (i < 0) return TWorldObject::GetFormulaAttr(attribute, value, min, max, dimension, editable);
    if (HasColumn(i)) {
        if (value) *value = *columns_[static_cast<size_t>(i)].formula;
        if (dimension) *dimension = GetColumnDimension(i);
    } else {
        // A row the meter has no column for shows an empty formula.
        if (value) *value = TFormulaField();
        if (dimension) *dimension = TDimensionCode();
    }
    if (editable) *editable = true;
    return true;
}

bool TMeter::SetFormulaAttr(FourCC attribute, const TFormulaField* value) {
    const long i = ColumnOf(attribute, kFormulaAttributes);
    if (i < 0) return TWorldObject::SetFormulaAttr(attribute, value);
    // A known row counts as handled even without a value; nothing changes then.
    if (!value) return true;
    if (value->IsFormula() && value->GetText().empty()) {
        // Clearing a y row removes its column; the x column stays.
        if (i >= 1 && GetColumnCount() >= 2) RemoveColumns(i, 1);
    } else {
        // Filling a row past the last column also makes the ones between: y4 on a meter with x and
        // y1 adds columns 2, 3 and 4.
        SetColumnFormula(i, *value);
    }
    return true;
}

bool TMeter::GetStringAttr(FourCC attribute, std::string* value, bool* editable) {
    const long i = ColumnOf(attribute, kLabelAttributes);
    if (i >= 0 && HasColumn(i)) {
        if (value) *value = GetColumnLabel(i);
        if (editable) *editable = true;
        return true;
    }
    return TWorldObject::GetStringAttr(attribute, value, editable);
}

bool TMeter::SetStringAttr(FourCC attribute, const std::string& value) {
    const long i = ColumnOf(attribute, kLabelAttributes);
    if (i >= 0 && HasColumn(i)) {
        if (value.empty()) {
            // The x column keeps its label; clearing a y label drops that
            // column, but never the meter's only one.
            if (i >= 2 || (i == 1 && GetColumnCount() > 1)) RemoveColumns(i, 1);
            return true;
        }
        SetColumnLabel(i, value);
        // SetColumnLabel itself tells nobody, so the view is told here.
        if (view_) view_->OnColumnLabelChanged();
        return true;
    }
    return TWorldObject::SetStringAttr(attribute, value);
}
