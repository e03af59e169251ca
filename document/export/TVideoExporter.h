#pragma once
// The video export (".AVI"): the frames of a document as one view draws them,
// written into an AVI file, uncompressed or through the codec chosen with
// "Options...", optionally with one meter's graph and name over the top-left
// corner of every frame.
//
// The frame size is taken from the view once per export, and each frame is
// drawn afresh at that size off screen, so covering or resizing the window
// meanwhile changes nothing. The file is written beside its target and
// replaces it only when the export completes or is stopped (then holding the
// frames written so far); an error or quitting leaves any old file as it was.
//
// The compression settings belong to the program run: all documents share
// them and they are not saved.
//
// Records: 200214 the included meter (a reference); then the runner's 200213.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/export/TFrameExporter.h"
#include "platform/CanvasGeometry.h"
#include "platform/AviWriter.h"

class AviWriter;
class Dib24;
class DocumentView;
class MeterOverlay;
class SafeFileSave;
class TMeter;
class TVideoExporter;
class VideoCaptureView;

// The compression settings of the program run.
struct VideoCompressionSettings {
    // The codec ("" uncompressed, "msvc" Microsoft Video 1, else FFmpeg's
    // encoder name), the key-frame rate (0: the codec's choice), the data
    // rate in KB/s (0: no limit) and the quality (0..10000).
    std::string handler;
    int keyFrameRate = 0;
    int dataRate = 0;
    int quality = 0;
    friend bool operator==(const VideoCompressionSettings&, const VideoCompressionSettings&) = default;
};

struct VideoCompressionState {
    VideoCompressionSettings settings;
    std::string rememberedHandler;
    VideoCompressionSettings savedCopy;
    // Set once the user confirmed the chooser; never cleared in a run.
    bool compressorChosen = false;
};

// The FFmpeg encoder a handler names ("msvc" is FFmpeg's msvideo1).
std::string EncoderForHandler(const std::string& handler);
// What the writer is given for the settings.
VideoCompression ToVideoCompression(const VideoCompressionSettings& settings);

// The chooser behind "Options...": uncompressed first, then every AVI codec
// that works here, with the key-frame rate, data rate and quality.
class CVideoCompressionDialog : public ui::Dialog {
public:
    static constexpr uint32_t kTemplate = 2142;
    static constexpr int kCompressor = 1001;
    static constexpr int kQuality = 1002;
    static constexpr int kKeyFrameCheck = 1003;
    static constexpr int kKeyFrameRate = 1004;
    static constexpr int kDataRateCheck = 1005;
    static constexpr int kDataRate = 1006;

    explicit CVideoCompressionDialog(VideoCompressionSettings& settings);
    static const ui::CommandTable& ClassCommandTable();
    const ui::CommandTable& GetCommandTable() const override { return ClassCommandTable(); }

protected:
    void DoDataExchange(ui::DataExchange& dx) override;

private:
    void OnCheckChanged();
    void EnableFields();

    VideoCompressionSettings& settings_;
};

// The save picker with the frame range, the meter to paint over the frames
// and "Options...".
class CAviOptionsDialog : public CExportFileDialog {
public:
    static constexpr uint32_t kTemplate = 2140;
    static constexpr int kMeterList = 1330;
    static constexpr int kOptions = 1221;

    explicit CAviOptionsDialog(TVideoExporter* exporter);
    static const ui::CommandTable& ClassCommandTable();
    const ui::CommandTable& GetCommandTable() const override { return ClassCommandTable(); }

    // 0: none; k: the k-th meter of the meter list.
    int meterChoice = 0;

protected:
    void DoDataExchange(ui::DataExchange& dx) override;

private:
    void OnOptions();
    TVideoExporter* videoExporter_;
};

class TVideoExporter : public TFrameExporter {
public:
    // The exporter's class tag.
    static constexpr FourCC kVideoExporterTag{".AVI"};
    static constexpr long kMeterRecord = 200214;
    static constexpr uint32_t kStripTemplate = 2141;
    static constexpr uint32_t kFramesPerSecond = 15;
    // Parts: the dialog title "Export Video", "None".
    static constexpr uint32_t kTextsString = 5120;
    static constexpr uint32_t kFilterString = 5121;
    static constexpr uint32_t kCodecErrorString = 5122;
    static constexpr uint32_t kCaptureErrorString = 5123;
    static constexpr uint32_t kViewTooSmallString = 5124;
    // The smallest view a video is made of, across and down, in pixels.
    static constexpr int kMinimumFrameSide = 64;
    // The meter window's background, behind the overlay.
    static constexpr ColorRef kMeterBackground = MakeColorRef(255, 255, 255);

    TVideoExporter();
    ~TVideoExporter() override;

    static std::unique_ptr<TaggedObject> CreateObject();
    const ClassTagEntry& GetClassEntry() const override;

    // The program run's compression settings.
    static VideoCompressionState& Compression();

    // Exports the frames as the view draws them; a view that cannot be
    // captured starts nothing. Errors are reported to the user here.
    void AttachView(DocumentView* view);
    void AttachView(VideoCaptureView* view);
    VideoCaptureView* GetView() const { return view_; }

    TMeter* GetIncludedMeter() const { return GetChosenMeter(); }
    void SetIncludedMeter(TMeter* meter) { SetChosenMeter(meter); }
    // The frame size of the export under way (or the last one).
    CanvasSize GetFrameSize() const { return frameSize_; }
    const MeterOverlay* GetOverlay() const { return overlay_.get(); }

    // --- Runner
    bool CreateProgressDialog(CExportProgressDlg& dialog) override;
    uint32_t GetProgressTemplate() const override { return kStripTemplate; }
    bool BeginExport(void* context) override;
    void OnExportStarted() override;
    void ExportFrame(long frame) override;
    void EndExport(ExportEnd how) override;
    std::string GetOutputName() const override { return outputPath_; }
    // Opens the file at the path with the program's compression; a message
    // naming the file or the codec and false when it cannot be.
    bool OpenOutput(const std::string& path);

    // --- World object
    bool ReadRecord(long kind, ObjectStreamReader* reader) override;
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override;
    void WriteClassTag(ObjectStreamWriter* writer) override;
    void WriteRecords(ObjectStreamWriter* writer) override;
    void ResolveReferences(ObjectStreamReader* reader, long kind, short field, TWorldObject* target) override;
    void OnObjectDeleted(Observable* object, bool flag) override;

private:
    void AnnounceOnHistory(FourCC tag);
    void CloseOutput(bool keep);

    VideoCaptureView* view_ = nullptr;
    std::string outputPath_;
    CanvasSize frameSize_{0, 0};
    std::unique_ptr<SafeFileSave> file_;
    std::unique_ptr<AviWriter> writer_;
    std::unique_ptr<MeterOverlay> overlay_;
    bool overlayFailed_ = false;
};
