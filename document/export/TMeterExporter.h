#pragma once
// The meter data export (".DAT"): the recorded values of the document's
// meters over a range of frames, as a tab-separated text file with an
// optional four-line header and one line per frame. Every line ends with LF
// and every field of the rows of names, labels and values is followed by a
// TAB. Numbers are written in the document's display units.
//
// The file is written beside its target and replaces it only when the export
// completes or is stopped; an error or quitting leaves the old file as it was.
//
// Records: 200204 include header, include x-column; then the runner's 200213.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/CCohandler.h"
#include "document/export/TFrameExporter.h"
#include "resources/CommandIds.h"

class SafeFileSave;
class TMeter;
class TMeterExporter;
class UnitSystemItem;

// "Export Meters...": enabled while there is something to export.
class CExportMetersHandler : public CCohandler {
public:
    static constexpr uint32_t kCommand = cmd::kExportMeters;

    CExportMetersHandler(TMeterExporter* exporter, TWorldObject* world);

    static const ui::CommandTable& ClassCommandTable();
    const ui::CommandTable& GetCommandTable() const override { return ClassCommandTable(); }

private:
    void OnExportMeters();
    void OnUpdateExportMeters(ui::CmdUI& state);
};

// The save picker with the frame range, the meter to export and the two
// layout choices.
class CExportMetersDialog : public CExportFileDialog {
public:
    static constexpr uint32_t kTemplate = 2143;
    static constexpr int kMeterList = 1238;
    static constexpr int kIncludeHeader = 1236;
    static constexpr int kIncludeXColumn = 1346;

    explicit CExportMetersDialog(TMeterExporter* exporter);

    int includeHeader = 1;
    int includeXColumn = 1;
    // 0: all meters; k: the k-th meter of the meter list.
    int meterChoice = 0;

protected:
    void DoDataExchange(ui::DataExchange& dx) override;

private:
    TMeterExporter* meterExporter_;
};

class TMeterExporter : public TFrameExporter {
public:
    // The exporter's class tag.
    static constexpr FourCC kExporterTag{".DAT"};
    static constexpr long kSettingsRecord = 200204;
    // Parts: dialog title, "Data from %s", "on %s", "All Meters".
    static constexpr uint32_t kTextsString = 5112;
    static constexpr uint32_t kFilterString = 5117;

    TMeterExporter();
    ~TMeterExporter() override;

    static std::unique_ptr<TaggedObject> CreateObject();
    const ClassTagEntry& GetClassEntry() const override;

    // Holds the meter (none: all meters) and runs the export.
    void ExportMeter(TMeter* meter);
    bool AcceptsMeter(TMeter* meter) const;
    TMeter* GetMeter() const { return GetChosenMeter(); }
    void SetMeter(TMeter* meter) { SetChosenMeter(meter); }
    bool GetIncludeHeader() const { return includeHeader_; }
    bool GetIncludeXColumn() const { return includeXColumn_; }
    void SetIncludeHeader(bool on) { includeHeader_ = on; }
    void SetIncludeXColumn(bool on) { includeXColumn_ = on; }
    CExportMetersHandler* GetHandler() const { return handler_.get(); }

    // --- Runner
    bool CanExport() override;
    bool BeginExport(void* context) override;
    void OnExportStarted() override;
    void ExportFrame(long frame) override;
    // The values come from the meters' records: the world stays where it is.
    bool ShowsEachFrame() const override { return false; }
    void EndExport(ExportEnd how) override;
    std::string GetOutputName() const override { return outputPath_; }
    // Opens the output at the path (replacing a file there only once the
    // export keeps it).
    void OpenOutput(const std::string& path);

    // --- World object
    bool ReadRecord(long kind, ObjectStreamReader* reader) override;
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override;
    void WriteClassTag(ObjectStreamWriter* writer) override;
    void WriteRecords(ObjectStreamWriter* writer) override;
    void SetSubject(TWorldObject* world) override;

private:
    struct ExportedMeter {
        TMeter* meter;
        std::vector<long> columns;
    };
    std::vector<ExportedMeter> ExportedMeters() const;
    UnitSystemItem* Units() const;
    void WriteLine(const std::string& line);

    bool includeXColumn_ = true;
    bool includeHeader_ = true;
    std::unique_ptr<SafeFileSave> output_;
    std::string outputPath_;
    std::unique_ptr<CExportMetersHandler> handler_;
};

// "Thursday, March 05, 2026": the date in English whatever the locale; the
// weekday comes from the calendar.
std::string FormatLongDate(int year, int month, int day);
