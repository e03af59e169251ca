// What each step of building, editing and closing a document costs per
// object as the document grows: documents of 1,000, 10,000 and 100,000
// bodies, built and taken through every step a user or a script takes them
// through, each step timed on its own and divided by the objects it handles.
// A step whose cost per object grows with the document shows a ratio of its
// largest size to its smallest well above 1.
//
// Two documents at each size, each made like File > New (the new-document
// template) with what a document window adds to it, its 3D view (without GL)
// and its object and connection lists (headless):
//   spheres  N spheres of radius 0.1 on a grid, each with a coord;
//   chain    N spheres in a row, each turning about a revolute joint with the
//            one before it (the first with the ground): 2N coords, N joints.
// The steps, in order, each on the document as the steps before left it:
//   add bodies        Bodies.Add("Sphere") through the automation layer, as a
//                     script calls it, N times;
//   count bodies      the Bodies collection's Count once;
//   place bodies      each body moved to its place;
//   add coords        the coords made and added to the world, each put on its
//                     body;
//   add joints        (chain) the revolutes made, added and attached;
//   select all        Edit > Select All;
//   copy, paste       Edit > Copy, then Edit > Paste (the copy arrives beside
//                     the original, which doubles the document);
//   undo paste        Edit > Undo of the paste;
//   delete            Edit > Delete of everything selected (Select All first,
//                     untimed);
//   undo delete, redo delete, undo again: Edit > Undo, Redo, Undo;
//   save              the document written to a file;
//   run one frame     RunTo(1) through the automation layer: the world handed
//                     to the engine and its first frame computed and shown;
//   close             the window's views and lists let go, then the document;
//   open              the saved file opened into a new document, with its
//                     window's views and lists;
//   close opened      that document closed as above;
//   import            File > Import of the saved file into a new document;
//   close imported.
// Every object of the document counts for the steps on the whole document;
// the add steps count what they add. Times are the process's CPU time (the
// machine is shared; its wall time is printed beside).
//
// Then, in the program itself (`pendula3d --automation`, windowless), the
// script of a user building a document of N spheres: Documents.Open of an
// empty document, N times Bodies.Add("Sphere"), len(doc.Bodies), Remove of
// the last 1,000 (a tenth below 10,000), SaveAs, Close; the script times its
// own steps, the benchmark the whole process (its start included). The
// resident size the bodies added is taken from the script's process.
//
// Each document and each program run is one child process, pinned to one
// core; a step that runs past the budget ends its document there (the
// steps after it show "—").
//
//   pd3_scale_bench [--sizes=1000,10000,100000] [--budget=S] [--program=FILE]
//                   [--kinds=spheres,chain,script]

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BenchOptions.h"
#include "OneCore.h"
#include "QuietToolView.h"
#include "SphereStl.h"
#include "app/ProgramWiring.h"
#include "app/automation/DDocument.h"
#include "app/import/TImportMgr.h"
#include "core/CoordinateFrame.h"
#include "core/EngineApi.h"
#include "core/Tags.h"
#include "core/UserMessages.h"
#include "core/linked/LinkedEngine.h"
#include "document/C3DDoc.h"
#include "document/lists/ListRowModel.h"
#include "document/lists/ListRowView.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TObjectLists.h"
#include "model/TSphereBody.h"
#include "model/TWorld.h"
#include "platform/Clipboard.h"
#include "platform/dispatch/Variant.h"
#include "render/camera/TCameraBase.h"
#include "render/camera/TCameraMgr.h"
#include "resources/CommandIds.h"

namespace scale_bench_cpp {

constexpr long kRevolute = 2004;

std::vector<long> sizes = {1000, 10000, 100000};
int budgetSeconds = 300;
std::string program = PD3_PROGRAM;
std::string kinds = "spheres,chain,script";

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// One finished step, as a child reports it to the parent: "name|cpu|wall|objects".
void Report(int fd, const std::string& name, double cpu, double wall, long objects) {
    char line[256];
    const int n = std::snprintf(line, sizeof line, "%s|%.6f|%.6f|%ld\n", name.c_str(), cpu, wall, objects);
    if (n > 0 && ::write(fd, line, size_t(n)) < 0) std::_Exit(3);
}

// A document with what its window adds: a 3D view without GL, and the
// object and connection lists without a toolkit.
struct Window {
    explicit Window(std::unique_ptr<C3DDoc> d) : doc(std::move(d)) {
        TWorld& world = doc->GetWorld();
        view.SetHost(&host);
        view.OnSize(quiet_tool_view::kWidth, quiet_tool_view::kHeight);
        doc->AddView(&view);
        view.AttachWorld(&world);
        view.SetShadingMode(1);
        if (auto* cameras = dynamic_cast<TCameraMgr*>(world.FindObjectByTag(tags::kCameraManager)))
            if (TCameraBase* camera = cameras->GetFirstCamera()) view.AttachCamera(camera);
        objects = std::make_unique<ListRowView>();
        connections = std::make_unique<ListRowView>(false);
        objects->GetList().SetColumns(ListRowView::ObjectListColumns());
        connections->GetList().SetColumns(ListRowView::ConnectionListColumns());
        model = new ListRowModel(objects.get(), connections.get());
        world.AddChild(model);
        Idle();
    }
    // What the window does when it closes: its views let go of the world,
    // its lists take their rows with them, then the document goes.
    void Close() {
        view.AttachCamera(nullptr);
        view.AttachWorld(nullptr);
        doc->RemoveView(&view);
        objects.reset();
        connections.reset();
        model = nullptr;
        doc.reset();
        view.SetHost(nullptr);
    }
    ~Window() {
        if (doc) Close();
    }
    // What idle processing does after each step: the lists catch up.
    void Idle() {
        if (model) model->Flush();
    }
    TWorld& World() { return doc->GetWorld(); }
    // As the program's command routing does, an exception ends the
    // command, not the program; here it ends the run.
    void Command(uint32_t id) {
        try {
            doc->OnCmdMsg(id, ui::kCommandCode, nullptr);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "scale bench: command %u failed: %s\n", id, e.what());
            std::_Exit(4);
        }
        Idle();
    }
    long ObjectCount() {
        TObjectLists* lists = FindObjectLists(&World());
        return lists->GetBodies().GetCount() + lists->GetCoords().GetCount() + lists->GetConstraints().GetCount();
    }

    std::unique_ptr<C3DDoc> doc;
    quiet_tool_view::QuietHost host;
    quiet_tool_view::OneHitView view;
    std::unique_ptr<ListRowView> objects;
    std::unique_ptr<ListRowView> connections;
    ListRowModel* model = nullptr;
};

std::unique_ptr<C3DDoc> NewDocument() {
    auto doc = std::make_unique<C3DDoc>();
    doc->LoadTemplate(215);
    return doc;
}

CoordinateFrame At(double x, double y, double z) {
    const double origin[3] = {x, y, z};
    return CoordinateFrame(origin);
}

// The steps of one document, reported to `fd` as each ends.
void RunDocument(int fd, const std::string& kind, long n, const std::string& folder) {
    const bool chain = kind == "chain";
    const std::string file = folder + "/" + kind + "-" + std::to_string(n) + ".pd3";
    auto window = std::make_unique<Window>(NewDocument());
    std::vector<TSphereBody*> bodies;
    bodies.reserve(size_t(n));

    double cpu = 0, wall = 0;
    auto start = [&] {
        cpu = CpuSeconds();
        wall = WallSeconds();
    };
    auto done = [&](const char* name, long objects) {
        const double c = CpuSeconds() - cpu, w = WallSeconds() - wall;
        Report(fd, name, c, w, objects);
    };

    {
        DispatchRef<DDocument> document = DDocument::ForDocument(window->doc.get());
        DispatchPtr collection = document->Invoke("Bodies", InvokeKind::PropertyGet).GetDispatch();
        start();
        for (long i = 0; i < n; ++i) {
            DispatchPtr body = collection->Invoke("Add", InvokeKind::Method, {Variant::FromBStr("Sphere")}).GetDispatch();
            (void)body;
        }
        window->Idle();
        done("add bodies", n);
        start();
        const long counted = document->Invoke("Bodies", InvokeKind::PropertyGet)
                                 .GetDispatch()
                                 ->Invoke("Count", InvokeKind::PropertyGet)
                                 .GetI4();
        done("count bodies", n);
        if (counted != n) {
            std::fprintf(stderr, "scale bench: %ld bodies counted, %ld added\n", counted, n);
            std::_Exit(4);
        }
    }
    const TIndexedArray<TWorldObject*>& listed = FindObjectLists(&window->World())->GetBodies();
    for (long i = 1; i <= listed.GetCount(); ++i) bodies.push_back(dynamic_cast<TSphereBody*>(listed[i]));

    // A square grid 0.5 apart, or a row 0.5 apart for the chain.
    const long side = std::max(1L, long(std::ceil(std::sqrt(double(n)))));
    auto place = [&](long i) { return chain ? At(0.5 * double(i), 0, 0) : At(0.5 * double(i % side), 0.5 * double(i / side), 0); };
    start();
    for (long i = 0; i < n; ++i) {
        bodies[size_t(i)]->SetRadius(0.1);
        bodies[size_t(i)]->SetWorldFrame(place(i));
    }
    window->Idle();
    done("place bodies", n);

    TWorld& world = window->World();
    auto coordOn = [&](TSphereBody* body, const CoordinateFrame& at) {
        auto* coord = new TCoord();
        coord->SetId(world.NewObjectId());
        world.AddChild(coord);
        coord->SetBody(body, false);
        coord->SetWorldFrame(at);
        return coord;
    };
    std::vector<TCoord*> before, after;
    start();
    for (long i = 0; i < n; ++i) {
        if (chain) {
            // One on the body before (the ground for the first) and one on
            // this body, both at the joint half way between.
            before.push_back(coordOn(i ? bodies[size_t(i - 1)] : nullptr, At(0.5 * double(i) - 0.25, 0, 0)));
            after.push_back(coordOn(bodies[size_t(i)], At(0.5 * double(i) - 0.25, 0, 0)));
        } else {
            coordOn(bodies[size_t(i)], place(i));
        }
    }
    window->Idle();
    done("add coords", chain ? 2 * n : n);
    if (chain) {
        start();
        for (long i = 0; i < n; ++i) {
            auto* joint = new TConstraint(kRevolute);
            joint->SetId(world.NewObjectId());
            world.AddChild(joint);
            joint->AddAttachment(before[size_t(i)]);
            joint->AddAttachment(after[size_t(i)]);
            joint->SetActive(true);
        }
        window->Idle();
        done("add joints", n);
    }
    bodies.clear();
    before.clear();
    after.clear();

    const long objects = window->ObjectCount();
    auto timed = [&](const char* name, uint32_t command, long count) {
        start();
        window->Command(command);
        done(name, count);
    };
    timed("select all", cmd::kSelectAll, objects);
    timed("copy", cmd::kCopy, objects);
    timed("paste", cmd::kPaste, objects);
    if (window->ObjectCount() != 2 * objects) {
        std::fprintf(stderr, "scale bench: the paste left %ld objects of %ld\n", window->ObjectCount(), 2 * objects);
        std::_Exit(4);
    }
    timed("undo paste", cmd::kUndo, objects);
    window->Command(cmd::kSelectAll);
    timed("delete", cmd::kDelete, objects);
    if (window->ObjectCount() != 0) {
        std::fprintf(stderr, "scale bench: the delete left %ld objects\n", window->ObjectCount());
        std::_Exit(4);
    }
    timed("undo delete", cmd::kUndo, objects);
    timed("redo delete", cmd::kRedo, objects);
    timed("undo again", cmd::kUndo, objects);
    if (window->ObjectCount() != objects) {
        std::fprintf(stderr, "scale bench: undo and redo left %ld objects of %ld\n", window->ObjectCount(), objects);
        std::_Exit(4);
    }

    start();
    if (!window->doc->OnSaveDocument(file)) std::_Exit(5);
    done("save", objects);

    {
        DispatchRef<DDocument> document = DDocument::ForDocument(window->doc.get());
        start();
        document->Invoke("RunTo", InvokeKind::Method, {Variant::FromI4(1)});
        window->Idle();
        done("run one frame", objects);
        const long frames = document->Invoke("NumFrames", InvokeKind::PropertyGet).GetI4();
        if (frames != 2) {
            std::fprintf(stderr, "scale bench: %ld frames after RunTo(1)\n", frames);
            std::_Exit(4);
        }
    }

    start();
    window->Close();
    window.reset();
    done("close", objects);

    start();
    {
        auto doc = std::make_unique<C3DDoc>();
        if (!doc->OnOpenDocument(file)) std::_Exit(5);
        window = std::make_unique<Window>(std::move(doc));
    }
    done("open", objects);
    if (window->ObjectCount() != objects) std::_Exit(4);
    start();
    window->Close();
    window.reset();
    done("close opened", objects);

    window = std::make_unique<Window>(NewDocument());
    auto* importer = dynamic_cast<TImportMgr*>(window->World().FindObjectByTag(TImportMgr::kImportManagerTag));
    if (!importer) std::_Exit(4);
    start();
    importer->Import(cmd::kImport, file);
    window->Idle();
    done("import", objects);
    if (window->ObjectCount() != objects) {
        std::fprintf(stderr, "scale bench: the import brought %ld objects of %ld\n", window->ObjectCount(), objects);
        std::_Exit(4);
    }
    start();
    window->Close();
    window.reset();
    done("close imported", objects);
}

// The script of a user building a document in the program.
constexpr const char* kBuildScript = R"(import os, sys, time
def resident():
    with open('/proc/self/statm') as f:
        return int(f.read().split()[1]) * os.sysconf('SC_PAGE_SIZE')
n = int(sys.argv[2])
out = sys.argv[3]
def report(name, seconds, objects):
    print('%s|%.6f|%.6f|%d' % (name, seconds, seconds, objects), flush=True)
doc = Application.Documents.Open(sys.argv[1])
before = resident()
t = time.process_time()
bodies = doc.Bodies
for i in range(n):
    bodies.Add("Sphere")
report('script: add bodies', time.process_time() - t, n)
grown = resident() - before
print('memory|%d|%d|%d' % (grown, grown, n), flush=True)
t = time.process_time()
counted = len(doc.Bodies)
report('script: len(doc.Bodies)', time.process_time() - t, n)
if counted != n:
    sys.exit(4)
removed = min(1000, n // 10)
t = time.process_time()
for i in range(removed):
    bodies.Remove(bodies.Count)
report('script: remove from the end', time.process_time() - t, removed)
t = time.process_time()
doc.SaveAs(out)
report('script: save', time.process_time() - t, n - removed)
t = time.process_time()
doc.Close()
report('script: close', time.process_time() - t, n - removed)
)";

void RunScript(int fd, long n, const std::string& folder, const std::string& empty) {
    const std::string script = folder + "/build.py", out = folder + "/script-" + std::to_string(n) + ".pd3";
    std::ofstream(script) << kBuildScript;
    if (::dup2(fd, STDOUT_FILENO) < 0) std::_Exit(3);
    const std::string home = folder + "/config";
    std::filesystem::create_directories(home);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    const std::string count = std::to_string(n);
    ::execl(program.c_str(), program.c_str(), "--automation", script.c_str(), empty.c_str(), count.c_str(),
            out.c_str(), static_cast<char*>(nullptr));
    std::_Exit(6);
}

struct Figure {
    double cpu = 0, wall = 0;
    long objects = 0;
};
// kind -> step -> size -> figure; steps in the order they first came.
struct Results {
    std::map<std::string, std::vector<std::string>> order;
    std::map<std::string, std::map<std::string, std::map<long, Figure>>> figures;
    std::map<std::string, std::map<long, std::string>> failures;
    std::map<long, double> processSeconds;
};

// Runs one child and collects what it reports; a step that takes longer
// than the budget ends the child.
void Collect(Results& results, const std::string& kind, long n, const std::string& folder,
             const std::string& empty) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return;
    std::fflush(nullptr);
    const double began = WallSeconds();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        if (kind == "script") RunScript(pipeFds[1], n, folder, empty);
        StderrMessageSink messages;
        ScopedUserMessageSink sink(messages);
        const EngineApi engine = LinkedEngineApi();
        ScopedEngineApi engineScope(&engine);
        ui::MemoryClipboard clipboard;
        ui::SetClipboard(&clipboard);
        RunDocument(pipeFds[1], kind, n, folder);
        std::_Exit(0);
    }
    ::close(pipeFds[1]);
    std::string pending;
    std::vector<std::string>& order = results.order[kind];
    bool overBudget = false;
    for (;;) {
        pollfd p{pipeFds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, budgetSeconds * 1000);
        if (ready == 0) {
            overBudget = true;
            ::kill(child, SIGKILL);
            break;
        }
        char buffer[4096];
        const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
        if (got <= 0) break;
        pending.append(buffer, size_t(got));
        size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            std::istringstream in(line);
            std::string name, cpu, wall, objects;
            if (!std::getline(in, name, '|') || !std::getline(in, cpu, '|') || !std::getline(in, wall, '|') ||
                !std::getline(in, objects))
                continue;
            Figure f{std::stod(cpu), std::stod(wall), std::stol(objects)};
            if (std::find(order.begin(), order.end(), name) == order.end()) order.push_back(name);
            results.figures[kind][name][n] = f;
            if (name == "memory")
                std::fprintf(stderr, "  %s %ld: resident size grown %.1f MB (%.2f kB a body)\n", kind.c_str(), n,
                             f.cpu / 1e6, f.objects ? f.cpu / 1e3 / double(f.objects) : 0.0);
            else
                std::fprintf(stderr, "  %s %ld: %s %.3f s (%.2f us an object)\n", kind.c_str(), n, name.c_str(),
                             f.cpu, f.objects ? 1e6 * f.cpu / double(f.objects) : 0.0);
        }
    }
    ::close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    const double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    if (kind == "script") results.processSeconds[n] = cpu;
    std::fprintf(stderr, "  %s %ld: process %.1f s CPU, %.1f s wall\n", kind.c_str(), n, cpu, WallSeconds() - began);
    if (overBudget)
        results.failures[kind][n] = "a step ran past the budget of " + std::to_string(budgetSeconds) + " s";
    else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        results.failures[kind][n] = "the run failed (status " + std::to_string(status) + ")";
}

std::string Micro(double seconds, long objects) {
    char text[32];
    const double us = 1e6 * seconds / double(objects ? objects : 1);
    if (us >= 100)
        std::snprintf(text, sizeof text, "%.0f", us);
    else if (us >= 10)
        std::snprintf(text, sizeof text, "%.1f", us);
    else
        std::snprintf(text, sizeof text, "%.2f", us);
    return text;
}

void PrintTable(const Results& results, const std::vector<std::string>& kindList) {
    std::printf("CPU time per object, in microseconds; ratio = largest size / smallest size.\n\n");
    std::printf("| document | step |");
    for (long n : sizes) std::printf(" %ld |", n);
    std::printf(" ratio |\n|---|---|");
    for (size_t i = 0; i < sizes.size(); ++i) std::printf("---|");
    std::printf("---|\n");
    for (const std::string& kind : kindList) {
        auto order = results.order.find(kind);
        auto figures = results.figures.find(kind);
        if (order == results.order.end() || figures == results.figures.end()) continue;
        for (const std::string& step : order->second) {
            if (step == "memory") continue;
            const auto& bySize = figures->second.at(step);
            std::printf("| %s | %s |", kind.c_str(), step.c_str());
            for (long n : sizes) {
                auto f = bySize.find(n);
                std::printf(" %s |", f == bySize.end() ? "—" : Micro(f->second.cpu, f->second.objects).c_str());
            }
            auto first = bySize.find(sizes.front()), last = bySize.find(sizes.back());
            if (first != bySize.end() && last != bySize.end() && first->second.cpu > 0 && first->second.objects &&
                last->second.objects) {
                const double ratio = (last->second.cpu / double(last->second.objects)) /
                                     (first->second.cpu / double(first->second.objects));
                std::printf(" %.2f |\n", ratio);
            } else {
                std::printf(" — |\n");
            }
        }
    }
    for (const auto& [kind, bySize] : results.failures)
        for (const auto& [n, why] : bySize) std::printf("\n%s, %ld: %s.", kind.c_str(), n, why.c_str());
    auto script = results.figures.find("script");
    if (script != results.figures.end()) {
        std::printf("\n\nThe script in the program, whole process (start, build, save, close), CPU seconds:");
        for (const auto& [n, seconds] : results.processSeconds) std::printf(" %ld: %.1f;", n, seconds);
        auto memory = script->second.find("memory");
        if (memory != script->second.end()) {
            std::printf("\nResident size the bodies added, per body:");
            for (const auto& [n, f] : memory->second)
                std::printf(" %ld: %.2f kB;", n, f.cpu / double(f.objects ? f.objects : 1) / 1000.0);
        }
    }
    std::printf("\n");
}

bool ParseSizes(const std::string& text) {
    std::vector<long> parsed;
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        char* end = nullptr;
        const long n = std::strtol(item.c_str(), &end, 10);
        if (item.empty() || *end || n < 10) return false;
        parsed.push_back(n);
    }
    if (parsed.empty()) return false;
    sizes = parsed;
    return true;
}

}  // namespace scale_bench_cpp

int main(int argc, char** argv) {
    using namespace scale_bench_cpp;
    std::string sizeText;
    BenchOptions options("scale bench");
    options.AddText("--sizes", &sizeText, "sizes separated by commas, each at least 10");
    options.AddCount("--budget", &budgetSeconds, 1);
    options.AddText("--program", &program, "the program (build/app/pendula3d)");
    options.AddText("--kinds", &kinds, "some of spheres,chain,script");
    if (!options.Parse(argc, argv, false)) return BenchOptions::kBadCommandLine;
    if (!sizeText.empty() && !ParseSizes(sizeText)) {
        std::fprintf(stderr, "scale bench: --sizes expects sizes separated by commas, each at least 10\n");
        return BenchOptions::kBadCommandLine;
    }
    std::vector<std::string> kindList;
    {
        std::istringstream in(kinds);
        std::string kind;
        while (std::getline(in, kind, ','))
            if (kind == "spheres" || kind == "chain" || kind == "script") kindList.push_back(kind);
    }
    const int core = PinToOneCore();
    if (core < 0) {
        std::fprintf(stderr, "scale bench: cannot pin the process to one core\n");
        return 1;
    }
    std::fprintf(stderr, "scale bench: pinned to core %d\n", core);
    WireClasses();

    BenchFolder folder("pd3-scale-bench");
    const std::string base = folder.File("");
    const std::string empty = folder.File("empty.pd3");
    {
        StderrMessageSink messages;
        ScopedUserMessageSink sink(messages);
        const EngineApi engine = LinkedEngineApi();
        ScopedEngineApi engineScope(&engine);
        if (!NewDocument()->OnSaveDocument(empty)) return 5;
    }
    Results results;
    for (const std::string& kind : kindList)
        for (long n : sizes) Collect(results, kind, n, base.substr(0, base.size() - 1), empty);
    PrintTable(results, kindList);
    return 0;
}
