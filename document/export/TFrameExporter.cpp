/*
 * Takes the frames of a run's history one by one and hands them to ExportFrame while a progress
 * window is up. Export halts the run, settles the range and asks BeginExport; once that agrees,
 * the loop runs and EndExport is told whether it completed, stopped, quit or failed. Messages are
 * pumped around each frame, which is how RequestStop gets through while the loop holds control.
 * The history and the chosen meter are observed rather than owned, and their pointers are cleared
 * when they are deleted. The dialogs here choose the file, the range and the meter.
 */
#include "document/export/TFrameExporter.h"

#include <cstring>

#include "core/CVException.h"
#include "core/FileLayer.h"
#include "core/ObjectStreamInterfaces.h"
#include "core/StringHelpers.h"
#include "core/UserMessages.h"
#include "document/C3DDoc.h"
#include "document/MainWindow.h"
#include "document/meters/TMeter.h"
#include "document/run/KHistory.h"
#include "model/RunServices.h"
#include "model/TObjectLists.h"
#include "model/TWorld.h"
#include "platform/Clock.h"
#include "platform/Loop.h"


// Each %d or %s takes the next argument as ready-made text, whichever letter it has: "%d of %d"
// with 3 and 40 gives "3 of 40". Placeholders beyond the last argument stay as written, other
// percent signs are copied unchanged, and inserted text is not searched again.
std::string FormatPrintf(const std::string& pattern, std::initializer_list<std::string> args) {
    std::string out;
    auto next = args.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '%' && i + 1 < pattern.size() && (pattern[i + 1] == 'd' || pattern[i + 1] == 's') &&
            next != args.end()) {
            out += *next++;
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

void ReportExportFileError(const std::string& path, int osError) {
    // Zero or a negative code names no system error, so a fixed phrase gives the reason.
    std::string reason = osError > 0 ? std::string(std::strerror(osError)) : std::string("the file could not be written");
    ShowUserMessage(FormatText2(LoadResString(TFrameExporter::kFileErrorString), path, reason), MessageIcon::Error);
}

// --- Progress window

CExportProgressDlg::CExportProgressDlg(TFrameExporter* exporter, uint32_t templateId)
    : ui::Dialog(templateId), exporter_(exporter) {}

void CExportProgressDlg::OnOK() {
    // This just sets the request and does not close the window. Export notices it at its next
    // check and destroys the window itself.
    if (exporter_) exporter_->RequestStop();
}

// --- File picker with the frame range

CExportFileDialog::CExportFileDialog(const std::string& defaultExtension, uint32_t filterStringId,
                                     TFrameExporter* exporter, uint32_t templateId)
    : ui::Dialog(templateId), exporter_(exporter) {
    request_.mode = ui::FileRequest::Mode::Save;
    request_.defaultExtension = defaultExtension;
    request_.filter = LoadResString(filterStringId);
    request_.hideReadOnly = true;
    request_.promptOverwrite = true;
    if (exporter_) {
        request_.initialName = exporter_->GetDefaultFileName();
        first = exporter_->GetFirstFrame();
        last = exporter_->GetLastFrame();
        // Without a history the upper limit keeps its initial value.
        if (KHistory* history = exporter_->FindHistory()) maxFrame_ = history->GetLastFrame();
    }
}

std::optional<std::string> CExportFileDialog::Run() {
    request_.panel = this;
    std::optional<std::string> path = ui::PickFile(request_);
    // The range goes back to the exporter when a file was picked; cancelling leaves the exporter's
    // range as it was.
    if (path && exporter_) exporter_->SetRange(first, last);
    return path;
}

void CExportFileDialog::DoDataExchange(ui::DataExchange& dx) {
    ui::ExchangeInt(dx, kFirstFrame, first, minFrame_, maxFrame_);
    ui::ExchangeInt(dx, kLastFrame, last, minFrame_, maxFrame_);
}

// The given text is entry 0 and the meters follow from entry 1, the numbering that MeterChoiceOf
// and MeterForChoice share. Without meters the list is empty, lacking even that first entry, and
// disabled.
void CExportFileDialog::FillMeterList(ui::Control& list, const std::vector<TMeter*>& meters, const std::string& first) {
    std::vector<std::string> items;
    if (!meters.empty()) {
        items.push_back(first);
        for (TMeter* meter : meters) items.push_back(meter->GetName());
    }
    list.SetItems(items);
    list.Enable(!meters.empty());
}

// The second meter gives 2. Null gives 0, and so does a meter that is no longer in the list.
int CExportFileDialog::MeterChoiceOf(const std::vector<TMeter*>& meters, const TMeter* meter) {
    for (size_t i = 0; i < meters.size(); ++i)
        if (meter && meters[i] == meter) return static_cast<int>(i + 1);
    return 0;
}

// --- Runner

TFrameExporter::TFrameExporter() : TGroup(true, true) {}

TFrameExporter::~TFrameExporter() {
    // The field is used directly, because FindHistory could look up a history and register with it
    // in the middle of destruction.
    if (history_) history_->RemoveObserver(this, true);
    SetChosenMeter(nullptr);
}

KHistory* TFrameExporter::FindHistory() {
    // The pointer can be kept between calls because the exporter observes the history and
    // OnObjectDeleted clears it. While no history is found, the next call searches again.
    if (history_) return history_;
    TWorld* world = GetWorldOf(this);
    if (!world) return nullptr;
    history_ = dynamic_cast<KHistory*>(world->FindObjectByTag(RunHistoryServices::kHistoryTag));
    if (history_) history_->AddObserver(this, true);
    return history_;
}

void TFrameExporter::OnObjectDeleted(Observable* object, bool flag) {
    // Clearing the pointers keeps the destructor and SetChosenMeter from calling RemoveObserver on
    // an object that is gone.
    if (history_ && object == static_cast<Observable*>(history_)) history_ = nullptr;
    if (chosenMeter_ && object == static_cast<Observable*>(chosenMeter_)) chosenMeter_ = nullptr;
    TGroup::OnObjectDeleted(object, flag);
}

void TFrameExporter::SetChosenMeter(TMeter* meter) {
    // Choosing the same meter again must not touch the registration; otherwise the old meter is
    // released before the new one is observed. Null just releases.
    if (meter == chosenMeter_) return;
    if (chosenMeter_) chosenMeter_->RemoveObserver(this, true);
    chosenMeter_ = meter;
    if (chosenMeter_) chosenMeter_->AddObserver(this, true);
}

std::vector<TMeter*> TFrameExporter::GetMeterList() const {
    std::vector<TMeter*> meters;
    TWorld* world = GetWorldOf(const_cast<TFrameExporter*>(this));
    TObjectLists* lists = world ? FindObjectLists(world) : nullptr;
    if (!lists) return meters;
    const TObjectLists::List& list = lists->GetMeters();
    // This list counts from 1, unlike the vector being filled.
    for (long i = 1; i <= list.GetCount(); ++i)
        if (auto* meter = dynamic_cast<TMeter*>(list[i])) meters.push_back(meter);
    return meters;
}

TMeter* TFrameExporter::MeterForChoice(int choice) const {
    const std::vector<TMeter*> meters = GetMeterList();
    // Choice 0 is the entry ahead of the meters and gives null, as does a choice out of range;
    // choice 1 is the first meter. The list is collected anew, so a choice holds just as long as
    // the meters stay the same.
    if (choice <= 0 || choice > static_cast<int>(meters.size())) return nullptr;
    return meters[static_cast<size_t>(choice - 1)];
}

bool TFrameExporter::CanExport() {
    KHistory* history = FindHistory();
    // Frames count from 0, so a last frame of 0 still means one frame to export.
    return history && history->GetLastFrame() >= 0;
}

bool TFrameExporter::CreateProgressDialog(CExportProgressDlg& dialog) {
    dialog.Create();
    return true;
}

std::string TFrameExporter::GetDefaultFileName() const {
    TWorld* world = GetWorldOf(const_cast<TFrameExporter*>(this));
    C3DDoc* document = world ? world->GetDocument() : nullptr;
    if (!document) return {};
    // A document without a path gives its title instead.
    const std::string& name = document->GetPathName().empty() ? document->GetTitle() : document->GetPathName();
    return StripExtension(name);
}

bool TFrameExporter::PumpMessages() { return PumpMessagesNow(); }

std::string TFrameExporter::TimeLeftText(uint32_t elapsedMs, long first, long frame, long last) {
    // Early on there is no estimate. The second test also keeps the division below from dividing
    // by zero.
    if (elapsedMs <= 3000 || frame <= first) return {};
    // Distances are in frame numbers here and in the next step, so skipped frames weigh equally in
    // both. After 10000 ms with first 0, frame 20 and last 100, a frame takes 500 ms and the 81
    // frames from this one on take 40 seconds.
    const uint64_t msPerFrame = elapsedMs / static_cast<uint64_t>(frame - first);
    const uint64_t seconds = static_cast<uint64_t>(last - frame + 1) * msPerFrame / 1000;
    if (seconds < 50) return LoadSubString(kTimeLeftString, 2);
    // A minute counts as 50 seconds, to the nearest whole count.
    const uint64_t minutes = (seconds + 25) / 50;
    if (minutes == 1) return LoadSubString(kTimeLeftString, 1);
    return FormatText1(LoadSubString(kTimeLeftString, 0), std::to_string(minutes));
}

void TFrameExporter::AdjustRange() {
    // history_ is used unchecked: the caller must have had a result from FindHistory, as Export
    // has through CanExport.
    const long end = history_->GetLastFrame();
    if (firstFrame_ <= 0) firstFrame_ = 0;
    if (lastFrame_ > end) lastFrame_ = end;
    // Frames computed since the range was set extend it to the new end.
    if (lastKnownEnd_ < end) lastKnownEnd_ = lastFrame_ = end;
}

void TFrameExporter::ShowProgress(CExportProgressDlg& dialog, long frame, uint32_t elapsedMs) {
    // Both figures count frame numbers in the range, not images made: with a skip of 5 the text
    // goes 1, 6, 11.
    const long count = lastFrame_ - firstFrame_ + 1;
    const std::string done = std::to_string(frame - firstFrame_ + 1);
    const std::string timeLeft = TimeLeftText(elapsedMs, firstFrame_, frame, lastFrame_);
    const std::string text =
        timeLeft.empty()
            ? FormatPrintf(LoadSubString(kFrameCountString, 0), {done, std::to_string(count)})
            : FormatPrintf(LoadSubString(kFrameCountString, 1), {done, std::to_string(count), timeLeft});
    dialog.GetControl(CExportProgressDlg::kFrameText).SetText(text);
}

void TFrameExporter::Export(void* context) {
    if (!CanExport()) return;
    stopRequested_ = false;
    exportedFrames_ = 0;
    KHistory* history = FindHistory();
    history->StopRun();
    // Taken once the run is halted and before the loop moves the history, so that the same frame
    // can be shown again at the end.
    const long shownFrame = history->GetCurrentFrame();
    AdjustRange();

    // A refusal ends the export before any window appears, and EndExport is not called.
    if (!BeginExport(context)) return;

    ExportEnd end = ExportEnd::Completed;
    {
        // Declared before the dialog, so it outlives it. Its callback leads to the same stop
        // request as the dialog's button.
        MainWindowBusyScope busy([this] { RequestStop(); });
        CExportProgressDlg dialog(this, GetProgressTemplate());
        try {
            CreateProgressDialog(dialog);
            progress_ = &dialog;
            const long count = lastFrame_ - firstFrame_ + 1;
            dialog.GetControl(CExportProgressDlg::kFrameText)
                .SetText(FormatPrintf(LoadSubString(kFrameCountString, 0), {"1", std::to_string(count)}));
            dialog.ShowWindow(true);
            // Frame numbers as they are: no 16-bit packing, so long runs show
            // their progress too.
            ui::Control& bar = dialog.GetControl(CExportProgressDlg::kProgressBar);
            bar.SetRange(static_cast<int>(firstFrame_), static_cast<int>(lastFrame_));
            bar.SetPosition(static_cast<int>(firstFrame_ - 1));

            OnExportStarted();
            const uint32_t start = ui::TickCount();
            // A step of 0 would keep the loop on one frame for good, so 1 is the least. With a
            // step of 5 the range 0 to 12 gives the frames 0, 5 and 10.
            const long skip = history->GetSkipCount() < 1 ? 1 : history->GetSkipCount();
            bool quitting = false;
            const bool showEachFrame = ShowsEachFrame();
            for (long frame = firstFrame_; !stopRequested_ && frame <= lastFrame_; frame += skip) {
                if (showEachFrame) history->GoToFrame(frame);
                // Pumping before the frame lets a waiting stop request take effect without
                // exporting this frame; pumping after it catches one that came in meanwhile. A
                // true result means the program is quitting, and that outranks a stop request when
                // the outcome is chosen below.
                if ((quitting = PumpMessages()) || stopRequested_) break;
                ExportFrame(frame);
                ++exportedFrames_;
                bar.SetPosition(static_cast<int>(frame));
                ShowProgress(dialog, frame, ui::TickCount() - start);
                if ((quitting = PumpMessages()) || stopRequested_) break;
            }
            end = quitting ? ExportEnd::Quit : stopRequested_ ? ExportEnd::Stopped : ExportEnd::Completed;
        } catch (...) {
            progress_ = nullptr;
            // Whatever EndExport throws is dropped here, so that the exception passed on is the
            // one that broke the export.
            try {
                EndExport(ExportEnd::Failed);
            } catch (...) {
            }
            throw;
        }
        // Cleared before EndExport runs, so the pointer is already null for anything called from
        // there.
        progress_ = nullptr;
        EndExport(end);
        dialog.Destroy();
    }
    // A message appears for a requested stop alone, and just when there is an output name to put
    // in it.
    if (end == ExportEnd::Stopped && !GetOutputName().empty())
        ShowUserMessage(FormatText2(LoadResString(kStoppedString), GetOutputName(), std::to_string(exportedFrames_)),
                        MessageIcon::Information);
    // The earlier frame is shown again if there was one and the history still reaches that far.
    if (shownFrame >= 0 && shownFrame <= history->GetLastFrame()) history->GoToFrame(shownFrame);
}

// --- Records

bool TFrameExporter::ReadRecord(long kind, ObjectStreamReader* reader) {
    if (kind != kRangeRecord) return TGroup::ReadRecord(kind, reader);
    // All three values are read before any field changes, so a read that throws leaves the old
    // range whole.
    const long first = reader->ReadLong();
    const long last = reader->ReadLong();
    const long end = reader->ReadLong();
    firstFrame_ = first, lastFrame_ = last, lastKnownEnd_ = end;
    return true;
}

bool TFrameExporter::WriteRecord(long kind, ObjectStreamWriter* writer) {
    if (kind != kRangeRecord) return TGroup::WriteRecord(kind, writer);
    // The order must match ReadRecord, since the record is three plain numbers without labels.
    writer->WriteLong(firstFrame_);
    writer->WriteLong(lastFrame_);
    writer->WriteLong(lastKnownEnd_);
    return true;
}

void TFrameExporter::WriteRecords(ObjectStreamWriter* writer) {
    writer->WriteRecord(this, kRangeRecord, 0);
    TGroup::WriteRecords(writer);
}
