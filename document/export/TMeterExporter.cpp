/*
 * Writes the values recorded by a document's meters as TAB-separated text, one line for each
 * exported frame. The base class drives the run: BeginExport asks for the file and the options,
 * OnExportStarted adds the optional heading, ExportFrame appends a line, and EndExport commits or
 * drops the output. ExportedMeters decides which meters and columns take part, and both the
 * heading and the frame lines ask it anew. Their columns therefore line up as long as the meters
 * and their visible columns stay the same during the run.
 */
#include "document/export/TMeterExporter.h"

#include <chrono>

#include "core/CVException.h"
#include "core/ClassRegistry.h"
#include "core/CoreClasses.h"
#include "core/FileLayer.h"
#include "core/ObjectStreamInterfaces.h"
#include "core/StringHelpers.h"
#include "core/Tags.h"
#include "core/UnitSystemItem.h"
#include "document/meters/TMeter.h"
#include "model/TWorld.h"
#include "platform/Clock.h"

namespace {

}  // namespace

// The names are fixed English ones, whatever the locale, and the day has at least two digits:
// 2024, 3, 5 gives "Tuesday, March 05, 2024". An impossible date loses its weekday but keeps the
// rest, so 2023, 2, 30 gives ", February 30, 2023".
std::string FormatLongDate(int year, int month, int day) {
    static const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    static const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                          "July",    "August",   "September", "October", "November", "December"};
    const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                           std::chrono::day(static_cast<unsigned>(day))};
    // c_encoding counts from 0 for Sunday, the order of kDays. The value 7 marks a date without a
    // weekday, for which sys_days would give no meaningful result.
    const unsigned dayOfWeek = date.ok() ? std::chrono::weekday(std::chrono::sys_days(date)).c_encoding() : 7u;
    const std::string weekday = dayOfWeek < 7 ? kDays[dayOfWeek] : "";
    const std::string monthName = month >= 1 && month <= 12 ? kMonths[month - 1] : "";
    // Built by appending: GCC 12 at -O3 misreads an insert at the front as an
    // overlapping copy (-Wrestrict).
    std::string dd = day >= 0 && day < 10 ? "0" : "";
    dd += std::to_string(day);
    return weekday + ", " + monthName + " " + dd + ", " + std::to_string(year);
}

// --- Command

CExportMetersHandler::CExportMetersHandler(TMeterExporter* exporter, TWorldObject* world)
    : CCohandler(exporter, Lifetime::OwnedByOwner, world) {}

const ui::CommandTable& CExportMetersHandler::ClassCommandTable() {
    static const ui::CommandTable table(&CCohandler::ClassCommandTable(), {
        ui::Command(kCommand, &CExportMetersHandler::OnExportMeters),
        ui::Update(kCommand, &CExportMetersHandler::OnUpdateExportMeters),
    });
    return table;
}

void CExportMetersHandler::OnExportMeters() {
    auto* exporter = dynamic_cast<TMeterExporter*>(GetOwner());
    if (!exporter) return;
    try {
        // Null means no single meter, so the dialog opens on the entry for all meters and the user
        // can narrow it there.
        exporter->ExportMeter(nullptr);
    } catch (const FileException& e) {
        // The error may name the temporary file; the user knows the target.
        ReportExportFileError(exporter->GetOutputName().empty() ? e.GetFileName() : exporter->GetOutputName(),
                              e.GetOsError());
    }
}

void CExportMetersHandler::OnUpdateExportMeters(ui::CmdUI& state) {
    auto* exporter = dynamic_cast<TMeterExporter*>(GetOwner());
    state.Enable(exporter && exporter->CanExport());
}

// --- Dialog

CExportMetersDialog::CExportMetersDialog(TMeterExporter* exporter)
    : CExportFileDialog(".txt", TMeterExporter::kFilterString, exporter, kTemplate), meterExporter_(exporter) {
    GetRequest().title = LoadSubString(TMeterExporter::kTextsString, 0);
    // The dialog works on copies of the exporter's settings. BeginExport copies them back only
    // after a path was chosen, so cancelling changes nothing.
    includeHeader = exporter->GetIncludeHeader() ? 1 : 0;
    includeXColumn = exporter->GetIncludeXColumn() ? 1 : 0;
    meterChoice = MeterChoiceOf(exporter->GetMeterList(), exporter->GetMeter());
}

void CExportMetersDialog::DoDataExchange(ui::DataExchange& dx) {
    CExportFileDialog::DoDataExchange(dx);
    ui::ExchangeCheck(dx, kIncludeHeader, includeHeader);
    ui::ExchangeCheck(dx, kIncludeXColumn, includeXColumn);
    // The list is filled only on the way to the screen, and before the index is exchanged, as the
    // selection needs its entries. Refilling it while saving would lose the user's choice before
    // it is read.
    if (!dx.IsSaving())
        FillMeterList(dx.Get(kMeterList), meterExporter_->GetMeterList(), LoadSubString(TMeterExporter::kTextsString, 3));
    ui::ExchangeListIndex(dx, kMeterList, meterChoice);
    // A list without a selection yields a negative index, which is taken as entry 0, all meters.
    if (meterChoice < 0) meterChoice = 0;
}

// --- Exporter

TMeterExporter::TMeterExporter() = default;

// The handler refers to the exporter as its owner, so it is destroyed while the exporter is still
// whole.
TMeterExporter::~TMeterExporter() { handler_.reset(); }

std::unique_ptr<TaggedObject> TMeterExporter::CreateObject() { return std::make_unique<TMeterExporter>(); }

const ClassTagEntry& TMeterExporter::GetClassEntry() const {
    static const ClassTagEntry& entry = (RegisterCoreClasses(), ClassEntryFor(kExporterTag));
    return entry;
}

void TMeterExporter::ExportMeter(TMeter* meter) {
    // This is only the initial choice: BeginExport replaces it with the meter picked in the
    // dialog.
    SetMeter(meter);
    Export(nullptr);
}

// With a meter chosen, every other one is refused; with none chosen, each meter that has a visible
// column is accepted.
bool TMeterExporter::AcceptsMeter(TMeter* meter) const {
    if (!meter) return false;
    if (GetMeter() && meter != GetMeter()) return false;
    return meter->CountVisibleColumns() > 0;
}

std::vector<TMeterExporter::ExportedMeter> TMeterExporter::ExportedMeters() const {
    std::vector<ExportedMeter> out;
    for (TMeter* meter : GetMeterList()) {
        if (!AcceptsMeter(meter)) continue;
        ExportedMeter exported{meter, {}};
        // Column 0 is the x-column, so leaving it out means starting at 1. With columns 0 and 2
        // visible out of three, the result is 0 and 2 with the x-column, and 2 alone without it.
        for (long c = includeXColumn_ ? 0 : 1; c < meter->GetColumnCount(); ++c)
            if (meter->IsColumnVisible(c)) exported.columns.push_back(c);
        // A meter whose only visible column is the x-column left out has
        // nothing to show, not even its name.
        if (!exported.columns.empty()) out.push_back(std::move(exported));
    }
    return out;
}

// The world's own unit system goes first; the global one stands in when there is no world or it
// has none. The const_cast is there because GetWorldOf takes a non-const object.
UnitSystemItem* TMeterExporter::Units() const {
    TWorld* world = GetWorldOf(const_cast<TMeterExporter*>(this));
    if (!world) return GetGlobalUnitSystem();
    auto* units = dynamic_cast<UnitSystemItem*>(world->GetObjectByTag(tags::kUnitSystem));
    return units ? units : GetGlobalUnitSystem();
}

// Meters count here even if none of their columns is visible; that is sorted out later by
// AcceptsMeter.
bool TMeterExporter::CanExport() { return TFrameExporter::CanExport() && !GetMeterList().empty(); }

bool TMeterExporter::BeginExport(void* /*context*/) {
    CExportMetersDialog dialog(this);
    std::optional<std::string> path = dialog.Run();
    if (!path) return false;
    SetMeter(MeterForChoice(dialog.meterChoice));
    includeXColumn_ = dialog.includeXColumn != 0;
    includeHeader_ = dialog.includeHeader != 0;
    // The output is opened last, so the chosen options are already stored if opening it throws.
    OpenOutput(*path);
    return true;
}

void TMeterExporter::OpenOutput(const std::string& path) {
    // An output left from before is released uncommitted before the new one is created, which
    // matters when both have the same path. The path is stored ahead of opening, so it is known
    // even if that fails.
    output_.reset();
    outputPath_ = path;
    output_ = std::make_unique<SafeFileSave>(path);
}

void TMeterExporter::WriteLine(const std::string& line) {
    // Without an open output the line is silently dropped.
    if (!output_) return;
    std::string bytes = line;
    bytes += '\n';
    output_->GetFile().Write(bytes.data(), static_cast<int64_t>(bytes.size()));
}

void TMeterExporter::OnExportStarted() {
    // Without the heading the first line of the file is already that of the first frame.
    if (!includeHeader_) return;
    const std::vector<ExportedMeter> meters = ExportedMeters();
    WriteLine(FormatPrintf(LoadSubString(kTextsString, 1), {GetDefaultFileName()}));
    const ui::LocalDateTime now = ui::GetClock().LocalNow();
    WriteLine(FormatPrintf(LoadSubString(kTextsString, 2),
                           {FormatLongDate(now.year, now.month, now.day)}));
    std::string names;
    // Each name is followed by as many TABs as its meter has columns, so the next name stands
    // above its own first column. Meters A with three columns and B with two give A, three TABs,
    // B, two TABs.
    for (const ExportedMeter& m : meters) names += m.meter->GetName() + std::string(m.columns.size(), '\t');
    WriteLine(names);
    UnitSystemItem* units = Units();
    std::string labels;
    for (const ExportedMeter& m : meters) {
        for (long c : m.columns) {
            labels += m.meter->GetColumnLabel(c);
            const std::string unit = units->GetUnitLabel(m.meter->GetColumnDimension(c));
            // A column without a unit shows its bare label; a label "Vx" with the unit "m/s"
            // becomes "Vx (m/s)".
            if (!unit.empty()) labels += " (" + unit + ")";
            labels += '\t';
        }
    }
    WriteLine(labels);
}

void TMeterExporter::ExportFrame(long frame) {
    UnitSystemItem* units = Units();
    std::string line;
    // The meters are looked up again for each frame, so no meter pointer is kept from one frame to
    // the next.
    for (const ExportedMeter& m : ExportedMeters()) {
        for (long c : m.columns) {
            // A frame the meter holds no value for leaves its field empty.
            if (frame >= 0 && frame < m.meter->GetColumnSampleCount(c)) {
                std::string text;
                units->FormatValue(&text, m.meter->GetColumnDimension(c), 0, units->GetDigits(),
                                   m.meter->GetValue(frame, c));
                line += text;
            }
            // The TAB is written with or without a value, so a missing one does not shift the
            // columns after it. As in the label line, the last field ends with a TAB too.
            line += '\t';
        }
    }
    WriteLine(line);
}

void TMeterExporter::EndExport(ExportEnd how) {
    // The output is moved into a local first, so the exporter holds none afterwards, even if
    // Commit throws. For Quit and Failed it is destroyed uncommitted, and the target is not
    // replaced.
    std::unique_ptr<SafeFileSave> output = std::move(output_);
    if (output && (how == ExportEnd::Completed || how == ExportEnd::Stopped)) output->Commit();
}

// --- Records

bool TMeterExporter::ReadRecord(long kind, ObjectStreamReader* reader) {
    if (kind != kSettingsRecord) return TFrameExporter::ReadRecord(kind, reader);
    // The order, header before x-column, must match WriteRecord. Both values are read before
    // either flag changes, so a read that throws leaves the settings as they were.
    const long header = reader->ReadLong();
    const long xColumn = reader->ReadLong();
    includeHeader_ = header != 0;
    includeXColumn_ = xColumn != 0;
    return true;
}

bool TMeterExporter::WriteRecord(long kind, ObjectStreamWriter* writer) {
    if (kind != kSettingsRecord) return TFrameExporter::WriteRecord(kind, writer);
    writer->WriteLong(includeHeader_ ? 1 : 0);
    writer->WriteLong(includeXColumn_ ? 1 : 0);
    return true;
}

void TMeterExporter::WriteClassTag(ObjectStreamWriter* writer) { writer->WriteTag(kExporterTag); }

void TMeterExporter::WriteRecords(ObjectStreamWriter* writer) {
    writer->WriteRecord(this, kSettingsRecord, 0);
    TFrameExporter::WriteRecords(writer);
}

void TMeterExporter::SetSubject(TWorldObject* world) {
    TFrameExporter::SetSubject(world);
    // The handler belongs to one world, so a change of world replaces it and a null world leaves
    // the exporter without its command.
    handler_.reset();
    if (world) handler_ = std::make_unique<CExportMetersHandler>(this, world);
}
