#pragma once
// The base of the exports that walk the recorded frames of a document (meter
// data, video): it keeps the range of frames to export, lets its subclass open
// the output, shows every frame of the range in turn and hands it over, shows
// a modeless progress window with a Stop button and an estimate of the time
// left, and puts the document back on the frame it showed.
//
// Records: 200213 first frame, last frame, last known end.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/TGroup.h"
#include "platform/Dialog.h"
#include "platform/FilePicker.h"

class KHistory;
class TFrameExporter;
class TMeter;

// How an export ended; the subclass keeps its output for the first two.
enum class ExportEnd {
    Completed,  // every frame of the range was written
    Stopped,    // the user stopped it: the frames written so far are kept
    Quit,       // the program is quitting: the unfinished output is dropped
    Failed,     // an error: the unfinished output is dropped
};

// The modeless progress window: Stop (the OK button) asks the exporter to
// stop after the frame it is writing.
class CExportProgressDlg : public ui::Dialog {
public:
    static constexpr uint32_t kTemplate = 2100;
    static constexpr int kProgressBar = 1345;
    static constexpr int kFrameText = 1352;

    explicit CExportProgressDlg(TFrameExporter* exporter, uint32_t templateId = kTemplate);
    TFrameExporter* GetExporter() const { return exporter_; }

protected:
    void OnOK() override;
    // Escape does not close a window the export still writes into.
    void OnCancel() override {}

private:
    TFrameExporter* exporter_;
};

// The save-file picker of an export with its panel of extra controls: the
// frame range fields (1324 first, 1102 last), each checked against the
// recorded frames. Subclasses add their own controls to the panel's template
// and exchange them after the base.
class CExportFileDialog : public ui::Dialog {
public:
    static constexpr int kFirstFrame = 1324;
    static constexpr int kLastFrame = 1102;

    CExportFileDialog(const std::string& defaultExtension, uint32_t filterStringId, TFrameExporter* exporter,
                      uint32_t templateId);

    // Shows the picker with the panel; the chosen path, nothing when
    // cancelled. The frame range is stored into the exporter only then.
    std::optional<std::string> Run();

    ui::FileRequest& GetRequest() { return request_; }
    long GetMinFrame() const { return minFrame_; }
    long GetMaxFrame() const { return maxFrame_; }
    long first = 0;
    long last = -1;

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
    // A meter list: `first` (no meter, or all of them) and then the meters'
    // names; empty and disabled without meters.
    static void FillMeterList(ui::Control& list, const std::vector<TMeter*>& meters, const std::string& first);
    // The list index of the meter (0: not in the list).
    static int MeterChoiceOf(const std::vector<TMeter*>& meters, const TMeter* meter);

    TFrameExporter* exporter_;

private:
    ui::FileRequest request_;
    long minFrame_ = 0;
    long maxFrame_ = 0;
};

class TFrameExporter : public TGroup {
public:
    static constexpr long kRangeRecord = 200213;
    // Part 0 "%d of %d frames", part 1 "%d of %d frames ( %s )".
    static constexpr uint32_t kFrameCountString = 5111;
    // Parts 0 "About %1 minutes to go", 1 "About one minute to go", 2 "Less
    // than a minute to go".
    static constexpr uint32_t kTimeLeftString = 5110;
    static constexpr uint32_t kFileErrorString = 5115;
    static constexpr uint32_t kStoppedString = 5116;

    TFrameExporter();
    ~TFrameExporter() override;

    // --- The export's steps, for subclasses
    // A history with a computed frame.
    virtual bool CanExport();
    // Makes the progress window modeless.
    virtual bool CreateProgressDialog(CExportProgressDlg& dialog);
    // The template of the progress window.
    virtual uint32_t GetProgressTemplate() const { return CExportProgressDlg::kTemplate; }
    // Asks for the output and opens it; false cancels the export.
    virtual bool BeginExport(void* context) = 0;
    // The progress window is shown, no frame written yet.
    virtual void OnExportStarted() {}
    // Writes one frame; the document shows it when ShowsEachFrame says so.
    virtual void ExportFrame(long frame) = 0;
    // Whether the document goes to each frame before it is written: an
    // export that reads recorded values only spares the world's move and
    // the repaint of every view that follows it.
    virtual bool ShowsEachFrame() const { return true; }
    // Closes the output, keeping or dropping it as `how` says.
    virtual void EndExport(ExportEnd how) { (void)how; }
    // The file the export writes, for the message of a stopped export.
    virtual std::string GetOutputName() const { return {}; }

    // Runs one export over the range; the context goes to BeginExport.
    void Export(void* context);
    void RequestStop() { stopRequested_ = true; }
    bool IsStopRequested() const { return stopRequested_; }
    // The document's path, or its title without one, without the file
    // name's extension.
    std::string GetDefaultFileName() const;
    // Delivers the waiting messages, then runs idle processing; true when
    // the program is quitting.
    static bool PumpMessages();
    // The time-left text for the frames still to go, empty while too little
    // time has passed to tell.
    static std::string TimeLeftText(uint32_t elapsedMs, long first, long frame, long last);

    KHistory* FindHistory();
    // The meters of the world's meter list, in its order.
    std::vector<TMeter*> GetMeterList() const;
    long GetFirstFrame() const { return firstFrame_; }
    long GetLastFrame() const { return lastFrame_; }
    long GetLastKnownEnd() const { return lastKnownEnd_; }
    void SetRange(long first, long last) { firstFrame_ = first, lastFrame_ = last; }
    // The progress window while an export runs, else null.
    CExportProgressDlg* GetProgressDialog() const { return progress_; }
    // Frames handed to ExportFrame by the last export.
    long GetExportedFrameCount() const { return exportedFrames_; }

    // --- World object
    bool ReadRecord(long kind, ObjectStreamReader* reader) override;
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override;
    void WriteRecords(ObjectStreamWriter* writer) override;
    void OnObjectDeleted(Observable* object, bool flag) override;

protected:
    // The meter the export is about (exported, or drawn over the frames),
    // observed: deleting it leaves none.
    TMeter* GetChosenMeter() const { return chosenMeter_; }
    void SetChosenMeter(TMeter* meter);
    // The meter at an index of a meter list (see MeterChoiceOf); null for
    // none.
    TMeter* MeterForChoice(int choice) const;

private:
    void AdjustRange();
    void ShowProgress(CExportProgressDlg& dialog, long frame, uint32_t elapsedMs);

    KHistory* history_ = nullptr;
    long firstFrame_ = 0;
    long lastFrame_ = -1;
    long lastKnownEnd_ = -1;
    bool stopRequested_ = false;
    CExportProgressDlg* progress_ = nullptr;
    long exportedFrames_ = 0;
    TMeter* chosenMeter_ = nullptr;
};

// "%d" and "%s" replaced by the arguments in order, as printf would.
std::string FormatPrintf(const std::string& pattern, std::initializer_list<std::string> args);
// Tells the user that the export's file could not be written, and why.
void ReportExportFileError(const std::string& path, int osError);
