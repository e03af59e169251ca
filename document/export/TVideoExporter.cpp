/*
 * Runs a video export from the save dialog to the finished AVI file. AttachView lends the view to
 * the exporter and starts the runner inherited from TFrameExporter, whose steps come back here:
 * BeginExport asks for path, meter and compression, OpenOutput creates the file and its writer,
 * ExportFrame adds one picture per frame, and EndExport keeps or drops the result. The two dialogs
 * edit the shared state behind Compression(), which OpenOutput turns into the writer's parameters.
 * The view pointer has to be set before the output is opened, and the writer must be gone before
 * the file it writes into.
 */
#include "document/export/TVideoExporter.h"

#include <algorithm>
#include <stdexcept>

#include "core/ClassRegistry.h"
#include "core/CoreClasses.h"
#include "core/FileLayer.h"
#include "core/ObjectStreamInterfaces.h"
#include "core/StringHelpers.h"
#include "core/Tags.h"
#include "core/UserMessages.h"
#include "document/DocumentWindows.h"
#include "document/MainWindow.h"
#include "document/export/MeterOverlay.h"
#include "document/export/VideoCaptureView.h"
#include "document/meters/CMeterView.h"
#include "document/meters/TMeter.h"
#include "document/run/KHistory.h"
#include "platform/Dib24.h"

namespace {

// The codec the chooser starts on.
constexpr const char* kPreselectedHandler = "msvc";
// What the chooser's fields show while their check box is off.
constexpr int kDefaultKeyFrameRate = 15;
constexpr int kDefaultDataRate = 300;

// A frame the view could not draw: the export ends with an error.
class CaptureFailed : public std::runtime_error {
public:
    // This text is not what the user reads: AttachView catches the type and shows its own message
    // with the output path.
    CaptureFailed() : std::runtime_error("a video frame could not be drawn") {}
};

// A view too small to make a video of is refused with its size, before
// the user chooses a file.
bool RefuseSmallView(CanvasSize size) {
    // Both sides must reach the minimum of 64: 64 x 64 passes, while 640 x 63 is refused.
    if (size.cx >= TVideoExporter::kMinimumFrameSide && size.cy >= TVideoExporter::kMinimumFrameSide) return false;
    ShowUserMessage(FormatText2(LoadResString(TVideoExporter::kViewTooSmallString), std::to_string(size.cx),
                                std::to_string(size.cy)),
                    MessageIcon::Warning);
    return true;
}

// An encoder without a name, as the uncompressed entry has, is listed by its description alone,
// which avoids an empty pair of brackets.
std::string ChooserEntry(const VideoEncoderInfo& encoder) {
    if (encoder.name.empty()) return encoder.description;
    return encoder.description + " (" + encoder.name + ")";
}

}  // namespace

// Names other than "msvc" pass through unchanged, including the empty one that stands for
// uncompressed.
std::string EncoderForHandler(const std::string& handler) {
    if (handler == "msvc") return "msvideo1";
    return handler;
}

// Negative numbers count as 0. A data rate takes precedence over the quality: with rate 300 and
// quality 7500 the writer gets 300 and -1, with rate 0 it gets 0 and 7500.
VideoCompression ToVideoCompression(const VideoCompressionSettings& settings) {
    VideoCompression c;
    c.encoder = EncoderForHandler(settings.handler);
    c.keyFrameInterval = std::max(settings.keyFrameRate, 0);
    c.dataRateKBps = std::max(settings.dataRate, 0);
    c.quality = c.dataRateKBps > 0 ? -1 : std::clamp(settings.quality, 0, 10000);
    return c;
}

// --- Compressor chooser

CVideoCompressionDialog::CVideoCompressionDialog(VideoCompressionSettings& settings)
    : ui::Dialog(kTemplate), settings_(settings) {}

const ui::CommandTable& CVideoCompressionDialog::ClassCommandTable() {
    static const ui::CommandTable table(&ui::Dialog::ClassCommandTable(), {
        ui::Notify(ui::notify::kClicked, kKeyFrameCheck, &CVideoCompressionDialog::OnCheckChanged),
        ui::Notify(ui::notify::kClicked, kDataRateCheck, &CVideoCompressionDialog::OnCheckChanged),
    });
    return table;
}

void CVideoCompressionDialog::OnCheckChanged() { EnableFields(); }

// Runs after each click on either check box and once when the dialog is filled, so a number can be
// edited only while its box is checked.
void CVideoCompressionDialog::EnableFields() {
    GetControl(kKeyFrameRate).Enable(GetControl(kKeyFrameCheck).GetCheck() == 1);
    GetControl(kDataRate).Enable(GetControl(kDataRateCheck).GetCheck() == 1);
}

// Serves both directions: it fills the controls from the settings and returns early, or, when
// saving, reads them back.
void CVideoCompressionDialog::DoDataExchange(ui::DataExchange& dx) {
    const std::vector<VideoEncoderInfo>& encoders = ListVideoEncoders();
    ui::Control& list = dx.Get(kCompressor);
    ui::Control& quality = dx.Get(kQuality);
    if (!dx.IsSaving()) {
        std::vector<std::string> items;
        int selection = 0;
        // The list holds encoder names, so "msvc" has to become "msvideo1" before comparing. A
        // handler that matches nothing leaves the selection at 0, the uncompressed entry.
        const std::string wanted = EncoderForHandler(settings_.handler);
        for (size_t i = 0; i < encoders.size(); ++i) {
            items.push_back(ChooserEntry(encoders[i]));
            if (encoders[i].name == wanted) selection = static_cast<int>(i);
        }
        list.SetItems(items);
        list.SetSelection(selection);
        quality.SetRange(0, 100);
        // The slider works in whole percent while the settings go up to 10000, so the division
        // drops the remainder: 7550 shows as 75 and is stored as 7500 on OK.
        quality.SetPosition(std::clamp(settings_.quality, 0, 10000) / 100);
        dx.Get(kKeyFrameCheck).SetCheck(settings_.keyFrameRate > 0 ? 1 : 0);
        dx.Get(kKeyFrameRate)
            .SetText(std::to_string(settings_.keyFrameRate > 0 ? settings_.keyFrameRate : kDefaultKeyFrameRate));
        dx.Get(kDataRateCheck).SetCheck(settings_.dataRate > 0 ? 1 : 0);
        dx.Get(kDataRate).SetText(std::to_string(settings_.dataRate > 0 ? settings_.dataRate : kDefaultDataRate));
        EnableFields();
        return;
    }
    // Checked first, then stored: a refused field leaves the settings alone.
    long keyFrames = 0, dataRate = 0;
    // An unchecked box skips its field, so the value stays 0, which means the codec's choice here
    // and no limit for the data rate below.
    if (dx.Get(kKeyFrameCheck).GetCheck() == 1) ui::ExchangeInt(dx, kKeyFrameRate, keyFrames, 1, 100000);
    if (dx.Get(kDataRateCheck).GetCheck() == 1) ui::ExchangeInt(dx, kDataRate, dataRate, 1, 1000000);
    const int selection = list.GetSelection();
    // Entry 0, no selection and an index past the end all store the empty handler. Other entries
    // store the encoder's own name, so "msvc" comes back as "msvideo1", which EncoderForHandler
    // accepts as it is.
    settings_.handler =
        selection > 0 && selection < static_cast<int>(encoders.size()) ? encoders[static_cast<size_t>(selection)].name
                                                                        : std::string();
    settings_.quality = std::clamp(quality.GetPosition(), 0, 100) * 100;
    settings_.keyFrameRate = static_cast<int>(keyFrames);
    settings_.dataRate = static_cast<int>(dataRate);
}

// --- File picker with the meter and the options

CAviOptionsDialog::CAviOptionsDialog(TVideoExporter* exporter)
    : CExportFileDialog(".avi", TVideoExporter::kFilterString, exporter, kTemplate), videoExporter_(exporter) {
    GetRequest().title = LoadSubString(TVideoExporter::kTextsString, 0);
    meterChoice = MeterChoiceOf(exporter->GetMeterList(), exporter->GetIncludedMeter());
}

const ui::CommandTable& CAviOptionsDialog::ClassCommandTable() {
    static const ui::CommandTable table(&ui::Dialog::ClassCommandTable(), {
        ui::Notify(ui::notify::kClicked, kOptions, &CAviOptionsDialog::OnOptions),
    });
    return table;
}

void CAviOptionsDialog::DoDataExchange(ui::DataExchange& dx) {
    CExportFileDialog::DoDataExchange(dx);
    ui::Control& list = dx.Get(kMeterList);
    if (!dx.IsSaving()) {
        // The "None" text takes the first place, which is why choice 0 means no meter and the
        // meters count from 1.
        FillMeterList(list, videoExporter_->GetMeterList(), LoadSubString(TVideoExporter::kTextsString, 1));
        dx.Get(kOptions).Enable(true);
    }
    // An empty list has no valid index: the choice stays as it was.
    if (!list.GetItems().empty()) ui::ExchangeListIndex(dx, kMeterList, meterChoice);
    if (meterChoice < 0) meterChoice = 0;
}

void CAviOptionsDialog::OnOptions() {
    VideoCompressionState& state = TVideoExporter::Compression();
    if (state.compressorChosen) {
        state.settings.handler = state.savedCopy.handler;
        state.settings.keyFrameRate = state.savedCopy.keyFrameRate;
        state.settings.dataRate = state.savedCopy.dataRate;
        state.settings.quality = state.savedCopy.quality;
    }
    state.settings.handler = kPreselectedHandler;
    CVideoCompressionDialog chooser(state.settings);
    // The chooser edits the shared settings directly, but until it has been confirmed once
    // OpenOutput ignores them and writes uncompressed video. The preselected codec therefore does
    // not affect the file after a first Cancel.
    if (chooser.DoModal() == ui::kIdOk) state.compressorChosen = true;
}

// --- Exporter

TVideoExporter::TVideoExporter() = default;

// Closing without keeping means Commit is not called, so an export cut short by destruction does
// not replace the target.
TVideoExporter::~TVideoExporter() { CloseOutput(false); }

std::unique_ptr<TaggedObject> TVideoExporter::CreateObject() { return std::make_unique<TVideoExporter>(); }

const ClassTagEntry& TVideoExporter::GetClassEntry() const {
    // The comma operator makes sure the core classes are registered before the lookup; as a static
    // initialiser this happens only on the first call.
    static const ClassTagEntry& entry = (RegisterCoreClasses(), ClassEntryFor(kVideoExporterTag));
    return entry;
}

// One function-level static serves every exporter, so a codec chosen for one document applies to
// the next one too.
VideoCompressionState& TVideoExporter::Compression() {
    static VideoCompressionState state;
    return state;
}

// The overlay was built on the meter's view and must not outlive it. The comparison comes before
// the base class handles the deletion, while the chosen meter can still be compared.
void TVideoExporter::OnObjectDeleted(Observable* object, bool flag) {
    if (GetIncludedMeter() && object == static_cast<Observable*>(GetIncludedMeter())) overlay_.reset();
    TFrameExporter::OnObjectDeleted(object, flag);
}

// A view of another kind casts to null, and the overload below then returns without exporting.
void TVideoExporter::AttachView(DocumentView* view) { AttachView(dynamic_cast<VideoCaptureView*>(view)); }

// Any output still open is discarded first. The view is stored before Export because OpenOutput
// and ExportFrame read it from the member, and it is cleared again after a normal end or a
// reported error.
void TVideoExporter::AttachView(VideoCaptureView* view) {
    view_ = nullptr;
    CloseOutput(false);
    if (!view) return;
    view_ = view;
    try {
        Export(view);
    } catch (const FileException& e) {
        // The error may name the temporary file; the user knows the target.
        ReportExportFileError(outputPath_.empty() ? e.GetFileName() : outputPath_, e.GetOsError());
    } catch (const VideoError& e) {
        ShowUserMessage(FormatText2(LoadResString(kCodecErrorString), Compression().settings.handler, e.what()),
                        MessageIcon::Error);
    } catch (const CaptureFailed&) {
        ShowUserMessage(FormatText1(LoadResString(kCaptureErrorString), outputPath_), MessageIcon::Error);
    }
    view_ = nullptr;
}

bool TVideoExporter::CreateProgressDialog(CExportProgressDlg& dialog) {
    dialog.Create();
    GetMainWindow().PlaceOverActiveFrame(dialog);
    return true;
}

// Returning false means nothing was opened, whether the view was missing or too small, the picker
// was cancelled or the output failed.
bool TVideoExporter::BeginExport(void* context) {
    auto* view = static_cast<VideoCaptureView*>(context);
    if (!view || RefuseSmallView(view->GetCaptureSize())) return false;
    CAviOptionsDialog dialog(this);
    VideoCompressionState& state = Compression();
    // A chosen codec keeps the key-frame rate, data rate and quality chosen
    // with it, not only its name: zeros would mean the poorest picture.
    state.settings = state.compressorChosen ? state.savedCopy : VideoCompressionSettings{};
    state.settings.handler = state.rememberedHandler;
    std::optional<std::string> path = dialog.Run();
    if (!path) return false;

    // Reached only after the picker was accepted, so cancelling it leaves the remembered handler
    // and the saved copy as they were.
    state.rememberedHandler = state.settings.handler;
    state.savedCopy = state.settings;
    SetIncludedMeter(MeterForChoice(dialog.meterChoice));
    return OpenOutput(*path);
}

// The path is stored before anything can fail, so that later error messages can name the target.
bool TVideoExporter::OpenOutput(const std::string& path) {
    CloseOutput(false);
    outputPath_ = path;
    if (!view_) return false;
    // Taken once: every frame is drawn at this size, whatever the window
    // does meanwhile.
    frameSize_ = view_->GetCaptureSize();
    // Checked again because the view may have shrunk since BeginExport measured it, before the
    // picker was shown.
    if (RefuseSmallView(frameSize_)) return false;
    const VideoCompressionState& state = Compression();
    const VideoCompression compression = state.compressorChosen ? ToVideoCompression(state.settings) : VideoCompression{};
    try {
        // The writer is given this saver's file, so the saver has to be created first.
        file_ = std::make_unique<SafeFileSave>(path);
        writer_ = std::make_unique<AviWriter>(file_->GetFile(), frameSize_.cx, frameSize_.cy,
                                              static_cast<int>(kFramesPerSecond), compression,
                                              view_->GetCaptureBackground());
    } catch (const FileException& e) {
        // The saver may already exist when the writer's constructor throws; this drops it before
        // the message appears.
        CloseOutput(false);
        ReportExportFileError(path, e.GetOsError());
        return false;
    } catch (const VideoError& e) {
        CloseOutput(false);
        ShowUserMessage(FormatText2(LoadResString(kCodecErrorString), compression.encoder, e.what()),
                        MessageIcon::Error);
        return false;
    }
    return true;
}

// Moving both members into locals leaves the exporter without output even if finishing throws.
// Locals are destroyed in reverse order, so the writer, declared second, goes before the file.
void TVideoExporter::CloseOutput(bool keep) {
    // The writer goes first: it writes into the saver's file.
    std::unique_ptr<SafeFileSave> file = std::move(file_);
    std::unique_ptr<AviWriter> writer = std::move(writer_);
    if (keep && writer && file) {
        // Finish has to complete the file before Commit puts it in place; if Finish throws, Commit
        // is skipped.
        writer->Finish();
        file->Commit();
    }
}

void TVideoExporter::AnnounceOnHistory(FourCC tag) {
    if (KHistory* history = FindHistory()) history->AnnounceChange(nullptr, tag);
}

void TVideoExporter::OnExportStarted() {
    overlay_.reset();
    // Cleared for each export, so an overlay that failed last time is tried again.
    overlayFailed_ = false;
    AnnounceOnHistory(tags::kRunStarted);
}

void TVideoExporter::ExportFrame(long frame) {
    if (!view_ || !writer_) return;
    std::unique_ptr<Dib24> image = view_->CaptureFrame(frameSize_.cx, frameSize_.cy);
    // The writer was opened for one fixed frame size, so a missing image or one of another size
    // ends the export instead of being written.
    if (!image || image->Width() != frameSize_.cx || image->Height() != frameSize_.cy) throw CaptureFailed();

    // With no meter, or a meter without a CMeterView, this is null and the frame is written
    // without an overlay.
    auto* meterView = GetIncludedMeter() ? dynamic_cast<CMeterView*>(GetIncludedMeter()->GetView()) : nullptr;
    if (meterView && !overlayFailed_) {
        // Built on the first frame that needs it and reused after that; only Draw and BlendOnto
        // run again for each frame.
        if (!overlay_) {
            try {
                overlay_ = std::make_unique<MeterOverlay>(*meterView, GetIncludedMeter()->GetName(), kMeterBackground, frameSize_);
            } catch (const DibError&) {
                overlayFailed_ = true;
            } catch (const std::bad_alloc&) {
                overlayFailed_ = true;
            }
            // Without its image the overlay is gone for this export, and the
            // meter is no longer included.
            if (overlayFailed_) SetIncludedMeter(nullptr);
        }
        if (overlay_) {
            overlay_->Draw();
            overlay_->BlendOnto(*image);
        }
    }
    // The writer counts from the start of the exported range: with first frame 30, frame 42 is
    // written as number 12.
    writer_->WriteFrame(frame - GetFirstFrame(), *image);
}

// The stop is announced before the file is closed, so listeners hear of it even if finishing the
// file throws. Endings other than Completed and Stopped discard the output.
void TVideoExporter::EndExport(ExportEnd how) {
    AnnounceOnHistory(tags::kRunStopped);
    overlay_.reset();
    CloseOutput(how == ExportEnd::Completed || how == ExportEnd::Stopped);
}

// --- Records

bool TVideoExporter::ReadRecord(long kind, ObjectStreamReader* reader) {
    // Only the reference is read here; the meter itself is set later, in ResolveReferences.
    if (kind != kMeterRecord) return TFrameExporter::ReadRecord(kind, reader);
    reader->ReadObjectReference(this, 0);
    return true;
}

bool TVideoExporter::WriteRecord(long kind, ObjectStreamWriter* writer) {
    if (kind != kMeterRecord) return TFrameExporter::WriteRecord(kind, writer);
    writer->WriteObjectId(GetIncludedMeter());
    return true;
}

void TVideoExporter::ResolveReferences(ObjectStreamReader* reader, long kind, short field, TWorldObject* target) {
    if (kind != kMeterRecord) {
        TFrameExporter::ResolveReferences(reader, kind, field, target);
        return;
    }
    // A target that is not a meter casts to null, which leaves the export without one.
    SetIncludedMeter(dynamic_cast<TMeter*>(target));
}

void TVideoExporter::WriteClassTag(ObjectStreamWriter* writer) { writer->WriteTag(kVideoExporterTag); }

void TVideoExporter::WriteRecords(ObjectStreamWriter* writer) {
    writer->WriteRecord(this, kMeterRecord, 0);
    TFrameExporter::WriteRecords(writer);
}
