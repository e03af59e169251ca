// Meter data export speed: the fifty-body scene of ViewScene.h, shown in a
// 640 x 480 view, gets --meters meters of six columns each (time and the x,
// y, z, speed and angular speed of one body), and a history of --frames
// frames (200 by default) computed in our engine with them; then File >
// Export Meters writes every meter's values over the whole history, as the
// command does (the file picked, the progress window up, messages pumped
// between frames), --repeat times (3 by default; the fastest counts). It
// prints the time per frame and per value written: an export costs in
// proportion to its frames times its columns, whatever the views show.
//
// It needs an X display with GL; without one, run it under Xvfb:
//   xvfb-run -s "-screen 0 1280x1024x24" pd3_meter_export_bench [--frames=N] [--meters=N] [--repeat=R]

#include <unistd.h>

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/BenchOptions.h"
#include "bench/ViewScene.h"
#include "core/TFormulaField.h"
#include "document/export/TMeterExporter.h"
#include "document/meters/TMeter.h"
#include "document/run/KHistory.h"
#include "model/TBodyBase.h"
#include "model/TWorld.h"
#include "platform/FilePicker.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kColumns = 6;

// A column formula as the user types it.
TFormulaField Formula(const std::string& text) {
    TFormulaField field;
    field.SetFormula(text);
    return field;
}

// A meter reading one body: time, position x, y, z, speed and angular speed.
void AddMeter(TWorld& world, TBodyBase* body) {
    auto* meter = new TMeter();
    world.AddChild(meter);
    const std::string id = std::to_string(body->GetId());
    const char* reads[kColumns] = {nullptr, ".p.x", ".p.y", ".p.z", ".v.x", ".w.y"};
    meter->SetColumnCount(kColumns);
    meter->SetColumnFormula(0, Formula("time"));
    for (int c = 1; c < kColumns; ++c) {
        std::string formula = "Body[";
        formula.append(id).append("]").append(reads[c]);
        meter->SetColumnFormula(c, Formula(formula));
    }
}

}  // namespace

int main(int argc, char** argv) {
    long frames = 200;
    long meters = 10;
    long repeat = 3;
    BenchOptions options("meter export bench");
    options.AddCount("--frames", &frames, 2);
    options.AddCount("--meters", &meters, 1, 50);
    options.AddCount("--repeat", &repeat, 1);
    if (!options.Parse(argc, argv, false)) return BenchOptions::kBadCommandLine;

    if (!PrepareGLApplication("meter export bench")) return 1;
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    std::unique_ptr<BenchViewScene> scene = MakeBenchViewScene("meter export bench", 2, kWidth, kHeight);
    if (!scene) return 1;
    TWorld& world = scene->document->GetWorld();
    auto* exporter = dynamic_cast<TMeterExporter*>(world.FindObjectByTag(FourCC(".DAT")));
    if (!exporter) {
        std::fprintf(stderr, "meter export bench: the document has no meter export\n");
        return 1;
    }
    long added = 0;
    const ObservableList& children = world.GetChildren();
    for (long i = 1; i <= children.GetCount() && added < meters; ++i) {
        if (auto* body = dynamic_cast<TBodyBase*>(children[i])) {
            AddMeter(world, body);
            ++added;
        }
    }
    std::fprintf(stderr, "meter export bench: computing %ld frames with %ld meters\n", frames, added);
    if (!scene->history->RunTo(frames - 1, false) || scene->history->GetLastFrame() != frames - 1) {
        std::fprintf(stderr, "meter export bench: the run stopped at frame %ld\n", scene->history->GetLastFrame());
        return 1;
    }
    scene->history->GoToFrame(0);
    QApplication::processEvents();

    std::string pattern = (fs::temp_directory_path() / "pd3-meter-export-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::fprintf(stderr, "meter export bench: no temporary folder\n");
        return 1;
    }
    const fs::path folder = pattern;
    const fs::path target = folder / "meters.txt";
    ui::ScriptedFilePicker picker;
    ui::SetFilePicker(&picker);
    double best = 0;
    int status = 0;
    for (long round = 0; round < repeat; ++round) {
        picker.Answer(target.string());
        const int messagesBefore = scene->messages.count;
        const Clock::time_point start = Clock::now();
        exporter->ExportMeter(nullptr);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (scene->messages.count != messagesBefore || exporter->GetExportedFrameCount() != frames) {
            std::fprintf(stderr, "meter export bench: the export did not complete (%ld of %ld frames)\n",
                         exporter->GetExportedFrameCount(), frames);
            status = 1;
        }
        if (best == 0 || seconds < best) best = seconds;
    }
    ui::SetFilePicker(nullptr);
    std::error_code error;
    const uintmax_t bytes = fs::file_size(target, error);
    fs::remove_all(folder, error);

    const double values = static_cast<double>(frames) * static_cast<double>(added * kColumns);
    std::printf("| frames | meters x columns | file | export | ms/frame | us/value |\n|---|---|---|---|---|---|\n");
    std::printf("| %ld | %ld x %d | %.0f KB | %.3f s | %.3f | %.2f |\n", frames, added, kColumns,
                static_cast<double>(bytes) / 1024.0, best, 1000.0 * best / static_cast<double>(frames),
                1e6 * best / values);
    return status;
}
