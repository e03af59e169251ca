// Drawing speed of a 3D view: the fifty-body scene of ViewScene.h in an
// 800 x 600 view. A history of --frames frames (10,000 by default) is
// computed in our engine first; then Google Benchmark times
//   render/redraw: one frame drawn again with nothing changed,
//   render/scrub:  the frame history going to the next frame, which repaints
//                  the view at once,
// each finished on the GL side (glFinish), as frames per second, with the
// display lists compiled per step.
//
// It needs an X display with GL; without one, run it under Xvfb:
//   xvfb-run -a -s "-screen 0 1024x768x24" pd3_render_bench [--frames=N] [--image=FILE.png]
//       [Google Benchmark flags...]
// --image saves the view after the run, at its last frame.

#include <GL/gl.h>

#include <QApplication>
#include <QImage>
#include <QString>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "bench/BenchOptions.h"
#include "bench/ViewScene.h"
#include "document/run/KHistory.h"
#include "render/drawables/DisplayList.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

BenchViewScene* scene = nullptr;

void CountLists(benchmark::State& state, long before) {
    const double compiled = static_cast<double>(DisplayList::GetTotalCompileCount() - before);
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["lists/step"] = compiled / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
}

void Redraw(benchmark::State& state) {
    const long before = DisplayList::GetTotalCompileCount();
    for (auto _ : state) {
        scene->widget->makeCurrent();
        scene->view->OnDraw();
        glFinish();
    }
    CountLists(state, before);
}

void Scrub(benchmark::State& state) {
    long frame = scene->history->GetCurrentFrame();
    const long before = DisplayList::GetTotalCompileCount();
    for (auto _ : state) {
        frame = (frame + 1) % scene->frames;
        scene->history->GoToFrame(frame);
        scene->widget->makeCurrent();
        glFinish();
    }
    CountLists(state, before);
}

}  // namespace

int main(int argc, char** argv) {
    long frames = 10000;
    std::string image;
    BenchOptions options("render bench");
    options.AddCount("--frames", &frames, 2);
    options.AddText("--image", &image, "the name of a picture file");
    if (!options.Parse(argc, argv)) return BenchOptions::kBadCommandLine;

    if (!PrepareGLApplication("render bench")) return 1;
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    std::unique_ptr<BenchViewScene> owned = MakeBenchViewScene("render bench", frames, kWidth, kHeight);
    if (!owned) return 1;
    BenchViewScene& s = *owned;
    if (!image.empty() && !s.widget->grabFramebuffer().save(QString::fromStdString(image)))
        std::fprintf(stderr, "render bench: cannot write %s\n", image.c_str());
    scene = &s;

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RegisterBenchmark("render/redraw", Redraw)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("render/scrub", Scrub)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    scene = nullptr;
    owned.reset();
    return 0;
}
