// Drawing speed of a 3D view: 50 bodies (boxes, spheres, cylinders and
// L-shaped extrusions, a quarter of each), each swinging from its own
// revolute joint, in an 800 x 600 view. The run is computed in our engine
// first; then Google Benchmark times
//   render/redraw: one frame drawn again with nothing changed,
//   render/scrub:  a jump to a frame chosen at random, which repaints the
//                  view at once as the frame history shows it,
// each finished on the GL side (glFinish), as frames per second.
//
// It needs an X display with GL; without one, run it under Xvfb:
//   xvfb-run -a -s "-screen 0 1024x768x24" pd3_render_bench [--frames=N] [--image=FILE.png]
//       [Google Benchmark flags...]
// --image saves the view as the scene is built, before the run.

#include <GL/gl.h>
#include <stdlib.h>

#include <QApplication>
#include <QImage>
#include <QString>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/CoordinateFrame.h"
#include "core/EngineApi.h"
#include "core/Orientation.h"
#include "core/TFormulaField.h"
#include "core/TTemplateLoader.h"
#include "core/UserMessages.h"
#include "document/DocumentClasses.h"
#include "document/run/KHistory.h"
#include "engine/include/pdeng3d.h"
#include "model/ModelClasses.h"
#include "model/TBoxBody.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TCylinderBody.h"
#include "model/TPolygonBody.h"
#include "model/TSphereBody.h"
#include "model/TWorld.h"
#include "render/RenderClasses.h"
#include "render/qt/GLViewWidget.h"
#include "render/qt/ViewSurfaceFormat.h"
#include "render/views/COpenGLView.h"

namespace {

constexpr int kBodies = 50;
constexpr int kPerRow = 10;
constexpr double kSpacing = 3.0;
constexpr int kWidth = 800;
constexpr int kHeight = 600;

EngineApi RealEngine() {
    EngineApi api;
    api.init_engine = &init_engine;
    api.free_engine = &free_engine;
    api.new_world = &new_world;
    api.free_world = &free_world;
    api.clear_world = &clear_world;
    api.read_world = &read_world;
    api.run_world = &run_world;
    api.parse_equation = &parse_equation;
    return api;
}

// A view whose camera is the frame it was last given; nothing is picked.
class BenchView : public COpenGLView {
public:
    Vector3 CameraToWorld(const Vector3& eye) override { return camera.TransformPoint(eye); }
    void PickObjects(int, int, int, int, PickHitList&, int, int, const PickHitList*) override {}
    void GetPixelSize(int, int, double& w, double& h) override { w = h = 0.0; }
    CoordinateFrame camera;
};

// An L of side 0.6 extruded 0.2 along z, sketched at the origin.
TPolygonBody* MakeL() {
    auto* l = new TPolygonBody();
    const CoordinateFrame sketch;
    const double anchor[3] = {0, 0, 0};
    const double corners[6][2] = {{0, 0}, {0.6, 0}, {0.6, 0.3}, {0.3, 0.3}, {0.3, 0.6}, {0, 0.6}};
    for (const auto& corner : corners) {
        const double pointer[3] = {corner[0], corner[1], 0};
        l->AddOutlinePoint(sketch, anchor, pointer);
    }
    l->RemoveOutlinePoints(1);
    const double top[3] = {0, 0, 0.2};
    l->DragDepth(sketch, anchor, top);
    l->FinishOutline();
    return l;
}

TMassBody* MakeBody(int kind) {
    switch (kind) {
        case 0: {
            auto* box = new TBoxBody();
            const double size[3] = {0.5, 0.4, 0.3};
            box->SetDimensions(size);
            return box;
        }
        case 1: {
            auto* sphere = new TSphereBody();
            sphere->SetRadius(0.3);
            return sphere;
        }
        case 2: {
            auto* cylinder = new TCylinderBody();
            cylinder->SetRadiusAndHeight(0.25, 0.5);
            return cylinder;
        }
        default:
            return MakeL();
    }
}

// Ten bodies to a row, five rows; each 1 kg, 1 m below its own joint about
// y, let go at angles from 0.1 to 0.6 rad.
void BuildPendulums(TWorld& world) {
    static const ColorRGB colors[4] = {ColorRGB(0.8, 0.2, 0.2), ColorRGB(0.2, 0.8, 0.2), ColorRGB(0.2, 0.2, 0.8),
                                       ColorRGB(0.8, 0.2, 0.8)};
    for (int i = 0; i < kBodies; ++i) {
        const double x = kSpacing * (i % kPerRow), y = kSpacing * (i / kPerRow), tilt = 0.1 + 0.01 * i;
        TMassBody* body = MakeBody(i % 4);
        body->SetColor(colors[i % 4]);
        world.AddChild(body);
        body->SetBoolAttr(FourCC(1018u), true);  // mass given
        body->SetMass(TFormulaField(1.0));
        // Hung 1 m below the joint first, so the hook's place on the body
        // is 1 m above its centre.
        const double below[3] = {x, y, -1};
        body->SetWorldFrame(CoordinateFrame(below));
        const double top[3] = {x, y, 0};
        auto* pivot = new TCoord();
        world.AddChild(pivot);
        pivot->SetWorldFrame(CoordinateFrame(top));
        auto* hook = new TCoord();
        world.AddChild(hook);
        hook->SetBody(body, false);
        hook->SetWorldFrame(CoordinateFrame(top));
        auto* joint = new TConstraint(2002);
        world.AddChild(joint);
        joint->AddAttachment(pivot);
        joint->AddAttachment(hook);
        const double start[3] = {x - std::sin(tilt), y, -std::cos(tilt)};
        body->SetWorldFrame(CoordinateFrame(Orientation(0, tilt, 0), start));
    }
}

struct Scene {
    EngineApi api = RealEngine();
    ScopedEngineApi scope{&api};
    TWorld world;
    KHistory* history = nullptr;
    BenchView* view = nullptr;
    std::unique_ptr<GLViewWidget> widget;
    long frames = 0;
};

Scene* scene = nullptr;

void Redraw(benchmark::State& state) {
    scene->widget->makeCurrent();
    for (auto _ : state) {
        scene->view->OnDraw();
        glFinish();
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void Scrub(benchmark::State& state) {
    std::mt19937 random(12345);
    std::uniform_int_distribution<long> frame(0, scene->frames - 1);
    for (auto _ : state) {
        scene->history->GoToFrame(frame(random));
        scene->widget->makeCurrent();
        glFinish();
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The toolkit wants a private runtime folder.
void EnsureRuntimeFolder() {
    if (std::getenv("XDG_RUNTIME_DIR")) return;
    std::string pattern = (std::filesystem::temp_directory_path() / "pd3-runtime-XXXXXX").string();
    if (mkdtemp(pattern.data())) setenv("XDG_RUNTIME_DIR", pattern.c_str(), 1);
}

}  // namespace

int main(int argc, char** argv) {
    long frames = 1000;
    const char* image = nullptr;
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--frames=", 9) == 0)
            frames = std::max(2L, std::atol(argv[i] + 9));
        else if (std::strncmp(argv[i], "--image=", 8) == 0)
            image = argv[i] + 8;
        else
            rest.push_back(argv[i]);
    }
    int restCount = static_cast<int>(rest.size());

    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "render bench: no X display; run it under xvfb-run\n");
        return 1;
    }
    EnsureRuntimeFolder();
    ApplyViewSurfaceFormat();
    int qtArgc = 1;
    QApplication application(qtArgc, argv);

    StderrMessageSink messages;
    ScopedUserMessageSink sink(messages);
    RegisterDocumentClasses();
    RegisterModelClasses();
    RegisterRenderClasses();
    auto owned = std::make_unique<Scene>();
    Scene& s = *owned;
    TTemplateLoader(&s.world, kManagersTemplate).Load(nullptr);
    s.history = dynamic_cast<KHistory*>(s.world.FindObjectByTag(FourCC("Hist")));
    if (!s.history) {
        std::fprintf(stderr, "no frame history\n");
        return 1;
    }

    // Seen from above the middle of the rows, tilted towards them.
    auto view = std::make_unique<BenchView>();
    s.view = view.get();
    const Orientation tilt(0.8, 0.0, 0.0);
    Vector3 eye(0, 0, 33);
    tilt.RotateVector(eye);
    const double at[3] = {kSpacing * (kPerRow - 1) / 2 + eye.x, kSpacing * 2 + eye.y, -1 + eye.z};
    s.view->camera = CoordinateFrame(tilt, at);
    s.view->SetCamera(s.view->camera);
    s.view->SetShadingMode(1);
    BuildPendulums(s.world);
    s.view->AttachWorld(&s.world);
    s.widget = std::make_unique<GLViewWidget>(std::move(view));
    s.widget->resize(kWidth, kHeight);
    s.widget->show();
    for (int i = 0; i < 20 && !s.widget->isValid(); ++i) QApplication::processEvents(QEventLoop::AllEvents, 50);
    QApplication::processEvents();

    if (image && !s.widget->grabFramebuffer().save(QString::fromLocal8Bit(image)))
        std::fprintf(stderr, "render bench: cannot write %s\n", image);

    std::fprintf(stderr, "render bench: computing %ld frames of %d bodies\n", frames, kBodies);
    s.history->Load();
    if (!s.history->RunTo(frames - 1, false)) {
        std::fprintf(stderr, "the run stopped at frame %ld\n", s.history->GetLastFrame());
        return 1;
    }
    s.frames = s.history->GetLastFrame() + 1;
    scene = &s;

    benchmark::Initialize(&restCount, rest.data());
    benchmark::RegisterBenchmark("render/redraw", Redraw)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("render/scrub", Scrub)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    scene = nullptr;
    s.widget.reset();
    owned.reset();
    return 0;
}
