// Times File > Import of a large binary STL file (Google Benchmark): a closed
// UV sphere of 1,000,000 triangles written into a temporary folder, imported
// into a new document (its template's managers and one camera) through the
// import manager, as the command does it: read, weld, stitch, convert from
// the document's length unit, commit, publish the world's size and show all
// of it in every camera. The process is pinned to one core. Each timed run
// checks the body it made: 500,002 points, every one shared by its
// neighbours.
//   pd3_import_bench [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "OneCore.h"
#include "SphereStl.h"
#include "app/ProgramWiring.h"
#include "app/import/TImportMgr.h"
#include "core/CVException.h"
#include "core/EngineApi.h"
#include "core/linked/LinkedEngine.h"
#include "document/C3DDoc.h"
#include "model/TMeshBody.h"
#include "model/TTriangleMesh.h"
#include "model/TWorld.h"
#include "resources/CommandIds.h"

namespace {

constexpr long kSpherePoints = 500002;

struct Files {
    BenchFolder folder{"pd3-import-bench"};
    std::string sphere = folder.File("sphere.stl");
    Files() { WriteSphereStl(sphere, 1000, 501, 0.0f); }  // 1,000,000 triangles
};

const Files& TheFiles() {
    static const Files files;
    return files;
}

// The document of one run: the managers of a new document and its camera.
std::unique_ptr<C3DDoc> NewDocument() {
    auto doc = std::make_unique<C3DDoc>();
    doc->LoadTemplate(215);
    return doc;
}

TMeshBody* ImportedBody(C3DDoc& doc) {
    TMeshBody* found = nullptr;
    doc.GetWorld().ForEachOfKind(FourCC("PMsh"), [&found](TWorldObject* object) {
        if (!found) found = dynamic_cast<TMeshBody*>(object);
    });
    return found;
}

void ImportSphere(benchmark::State& state) {
    const std::string& path = TheFiles().sphere;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<C3DDoc> doc = NewDocument();
        auto* manager = dynamic_cast<TImportMgr*>(doc->GetWorld().FindObjectByTag(FourCC("iprt")));
        if (!manager) {
            state.SkipWithError("the document has no import manager");
            break;
        }
        state.ResumeTiming();
        try {
            manager->Import(cmd::kImport, path);
        } catch (const CVException& e) {
            state.SkipWithError(("the import failed: " + std::string(e.what())).c_str());
            break;
        }
        state.PauseTiming();
        TMeshBody* body = ImportedBody(*doc);
        const long points = body ? body->GetMesh().GetPointCount() : 0;
        state.counters["points"] = static_cast<double>(points);
        state.counters["triangles"] = body ? static_cast<double>(body->GetMesh().GetFaceCount()) : 0.0;
        if (points != kSpherePoints) state.SkipWithError("the sphere's points were not all welded");
        doc.reset();
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(ImportSphere)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    const int core = PinToOneCore();
    if (core < 0) {
        std::fprintf(stderr, "import bench: cannot pin the process to one core\n");
        return 1;
    }
    std::fprintf(stderr, "import bench: pinned to core %d\n", core);
    WireClasses();
    const EngineApi engine = LinkedEngineApi();
    ScopedEngineApi engineScope(&engine);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TheFiles();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
