// Video export speed: the fifty-body scene of ViewScene.h, shown in a 640 x 480
// view, has a history of --frames frames (1,000 by default) computed in our
// engine; then the whole history is exported to AVI as Export Video does it
// (the exporter attached to the view, the file picked, every frame shown and
// drawn afresh off screen at the view's size, no meter drawn over it), once
// uncompressed and once through MJPEG, --repeat times each (2 by default; the
// fastest counts, since other work on the machine only slows a run down). For
// each it prints the frames per second of the whole export, the file's size,
// and where a frame's time goes:
//   capture: drawing the frame off screen and reading it back (the view's
//            CaptureFrame, timed during the export),
//   encode:  the writer alone on frames held in memory, into /dev/null (the
//            flip into the encoder's rows, the pixel format conversion and
//            the encoder),
//   write:   the same into a file, flushed to the disk as the export's commit
//            does, less encode: the file's own cost,
//   step and the rest: what the export takes besides: the history going to
//            the next frame with the shown view repainted, the progress
//            strip, the messages pumped between frames.
//
// It needs an X display with GL; without one, run it under Xvfb:
//   bench/video [--build DIR] [--frames=N] [--quality=Q] [--repeat=R] [--keep=DIR]
// (that script is xvfb-run with a 24-bit screen around pd3_video_bench).
// --quality is MJPEG's, 0..100 as the codec chooser's slider (75 by
// default); --keep writes the videos into DIR and leaves them there.

#include <unistd.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/BenchOptions.h"
#include "bench/ViewScene.h"
#include "core/FileLayer.h"
#include "document/export/TVideoExporter.h"
#include "document/export/VideoCaptureView.h"
#include "document/run/KHistory.h"
#include "model/TWorld.h"
#include "platform/AviWriter.h"
#include "platform/Dib24.h"
#include "platform/FilePicker.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
// Frames held in memory for timing the writer alone.
constexpr long kHeldFrames = 25;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The view as the exporter sees it, timing its captures.
class TimedCapture : public VideoCaptureView {
public:
    explicit TimedCapture(VideoCaptureView& view) : view_(view) {}
    CanvasSize GetCaptureSize() override { return view_.GetCaptureSize(); }
    TWorld* GetCaptureWorld() override { return view_.GetCaptureWorld(); }
    ColorRef GetCaptureBackground() override { return view_.GetCaptureBackground(); }
    std::unique_ptr<Dib24> CaptureFrame(int width, int height) override {
        const Clock::time_point start = Clock::now();
        std::unique_ptr<Dib24> image = view_.CaptureFrame(width, height);
        spent += Clock::now() - start;
        ++captures;
        return image;
    }

    Clock::duration spent{};
    long captures = 0;

private:
    VideoCaptureView& view_;
};

struct Mode {
    const char* name;
    const char* encoder;  // "" uncompressed
};

// What the compression chooser leaves behind once the encoder was picked
// and confirmed.
void ChooseCompression(const Mode& mode, int quality) {
    VideoCompressionState& state = TVideoExporter::Compression();
    state = VideoCompressionState{};
    if (!*mode.encoder) return;
    state.compressorChosen = true;
    state.rememberedHandler = mode.encoder;
    state.savedCopy.handler = mode.encoder;
    state.savedCopy.quality = quality * 100;
    state.settings = state.savedCopy;
}

// Seconds the writer takes for `count` frames from those held, into the file.
double TimeWriter(const std::string& path, const Mode& mode, int quality,
                  const std::vector<std::unique_ptr<Dib24>>& held, long count) {
    ChooseCompression(mode, quality);
    const VideoCompression compression =
        *mode.encoder ? ToVideoCompression(TVideoExporter::Compression().settings) : VideoCompression{};
    DiskFile file(path, DiskFile::Mode::Create);
    const Clock::time_point start = Clock::now();
    AviWriter writer(file, kWidth, kHeight, static_cast<int>(TVideoExporter::kFramesPerSecond), compression);
    for (long i = 0; i < count; ++i) writer.WriteFrame(i, *held[static_cast<size_t>(i) % held.size()]);
    writer.Finish();
    // As the export's commit does; /dev/null has nothing to push.
    if (path != "/dev/null") file.Flush();
    return Seconds(Clock::now() - start);
}

}  // namespace

int main(int argc, char** argv) {
    long frames = 1000;
    int quality = 75;
    int repeat = 2;
    std::string keepFolder;
    BenchOptions options("video bench");
    options.AddCount("--frames", &frames, 2);
    options.AddCount("--quality", &quality, 0, 100);
    options.AddCount("--repeat", &repeat, 1);
    options.AddText("--keep", &keepFolder, "a folder");
    if (!options.Parse(argc, argv, false)) return BenchOptions::kBadCommandLine;
    std::optional<fs::path> keep;
    if (!keepFolder.empty()) keep = fs::path(keepFolder);

    if (!PrepareGLApplication("video bench")) return 1;
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    std::unique_ptr<BenchViewScene> scene = MakeBenchViewScene("video bench", frames, kWidth, kHeight);
    if (!scene) return 1;
    TWorld& world = scene->document->GetWorld();
    auto* exporter = dynamic_cast<TVideoExporter*>(world.FindObjectByTag(FourCC(".AVI")));
    if (!exporter) {
        std::fprintf(stderr, "video bench: the document has no video export\n");
        return 1;
    }
    const CanvasSize size = scene->view->GetCaptureSize();
    if (size.cx != kWidth || size.cy != kHeight) {
        std::fprintf(stderr, "video bench: the view is %d x %d, not %d x %d\n", size.cx, size.cy, kWidth, kHeight);
        return 1;
    }

    fs::path folder;
    if (keep) {
        folder = *keep;
        fs::create_directories(folder);
    } else {
        std::string pattern = (fs::temp_directory_path() / "pd3-video-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::fprintf(stderr, "video bench: no temporary folder\n");
            return 1;
        }
        folder = pattern;
    }
    // The first drawing off screen compiles what later frames reuse.
    if (!scene->view->CaptureFrame(kWidth, kHeight)) {
        std::fprintf(stderr, "video bench: the view cannot be captured\n");
        return 1;
    }
    ui::ScriptedFilePicker picker;
    ui::SetFilePicker(&picker);
    TimedCapture timed(*scene->view);

    const Mode modes[] = {{"uncompressed", ""}, {"MJPEG", "mjpeg"}};
    struct Result {
        double seconds = 0;
        double captureSeconds = 0;
        uintmax_t bytes = 0;
        double encodeSeconds = 0;
        double writeSeconds = 0;
    };
    std::vector<Result> results(std::size(modes));
    int status = 0;
    for (int round = 0; round < repeat; ++round) {
        for (size_t m = 0; m < std::size(modes); ++m) {
            const Mode& mode = modes[m];
            ChooseCompression(mode, quality);
            const fs::path target = folder / (std::string(mode.name) + ".avi");
            picker.Answer(target.string());
            const int messagesBefore = scene->messages.count;
            timed.spent = {};
            timed.captures = 0;
            std::fprintf(stderr, "video bench: exporting %ld frames %s\n", scene->frames, mode.name);
            const Clock::time_point start = Clock::now();
            exporter->AttachView(&timed);
            const double seconds = Seconds(Clock::now() - start);
            std::error_code error;
            const uintmax_t bytes = fs::file_size(target, error);
            if (scene->messages.count != messagesBefore || exporter->GetExportedFrameCount() != scene->frames ||
                timed.captures != scene->frames || error) {
                std::fprintf(stderr, "video bench: the %s export did not complete (%ld of %ld frames)%s%s\n",
                             mode.name, exporter->GetExportedFrameCount(), scene->frames,
                             scene->messages.count != messagesBefore ? ": " : "", scene->messages.last.c_str());
                status = 1;
            }
            // Other work on the machine only ever slows an export down.
            Result& r = results[m];
            if (r.seconds == 0 || seconds < r.seconds) {
                r.seconds = seconds;
                r.captureSeconds = Seconds(timed.spent);
                r.bytes = bytes;
            }
        }
    }

    // The writer alone, on frames captured beforehand across the history.
    std::vector<std::unique_ptr<Dib24>> held;
    for (long i = 0; i < kHeldFrames; ++i) {
        scene->history->GoToFrame(i * (scene->frames - 1) / (kHeldFrames - 1));
        std::unique_ptr<Dib24> image = scene->view->CaptureFrame(kWidth, kHeight);
        if (!image) {
            std::fprintf(stderr, "video bench: a frame could not be captured\n");
            return 1;
        }
        held.push_back(std::move(image));
    }
    for (int round = 0; round < repeat; ++round) {
        for (size_t m = 0; m < std::size(modes); ++m) {
            try {
                Result& r = results[m];
                const double encode = TimeWriter("/dev/null", modes[m], quality, held, scene->frames);
                const fs::path scratch = folder / "writer-only.avi";
                const double write = TimeWriter(scratch.string(), modes[m], quality, held, scene->frames);
                fs::remove(scratch);
                if (round == 0 || encode < r.encodeSeconds) r.encodeSeconds = encode;
                if (round == 0 || write < r.writeSeconds) r.writeSeconds = write;
            } catch (const std::exception& e) {
                std::fprintf(stderr, "video bench: the writer alone failed: %s\n", e.what());
                status = 1;
            }
        }
    }
    ui::SetFilePicker(nullptr);
    TVideoExporter::Compression() = VideoCompressionState{};

    const double n = static_cast<double>(scene->frames);
    const double perFrame = 1000.0 / n;
    std::printf("%ld frames of %d x %d, MJPEG at quality %d of 100, the fastest of %d\n\n", scene->frames, kWidth,
                kHeight, quality, repeat);
    std::printf("| export | frames/s | file | ms/frame: capture | encode | write | step and the rest |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (size_t m = 0; m < std::size(modes); ++m) {
        const Result& r = results[m];
        const double write = std::max(0.0, r.writeSeconds - r.encodeSeconds);
        const double rest = r.seconds - r.captureSeconds - r.writeSeconds;
        std::printf("| %s | %.1f | %.1f MB | %.2f | %.2f | %.2f | %.2f |\n", modes[m].name, n / r.seconds,
                    static_cast<double>(r.bytes) / 1e6, r.captureSeconds * perFrame, r.encodeSeconds * perFrame,
                    write * perFrame, rest * perFrame);
    }
    if (!keep) fs::remove_all(folder);
    scene.reset();
    return status;
}
