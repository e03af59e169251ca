// Times the STL import of large meshes (Google Benchmark): a closed sphere of
// 1,000,000 triangles written as binary STL into a temporary folder, read
// into a mesh body (welding by exact coordinates), and its mass properties
// computed; and a sphere whose two halves meet at a seam drawn apart by 1e-7,
// read with stitching, which must close it. Each timed run checks its result
// against the sphere's analytic volume.
//   pd3_stl_bench [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "SphereStl.h"
#include "model/PrimitiveBodyClasses.h"
#include "model/TMeshBody.h"
#include "model/TTriangleMesh.h"

namespace {

constexpr double kPi = std::numbers::pi;

// The files, written once into a folder of their own and removed at exit.
struct Files {
    BenchFolder folder{"pd3-stl-bench"};
    std::string sphere = folder.File("sphere.stl");
    std::string seam = folder.File("seam.stl");
    Files() {
        WriteSphereStl(sphere, 1000, 501, 0.0f);  // 1,000,000 triangles
        WriteSphereStl(seam, 1000, 500, 1e-7f);   // 998,000 triangles, the equator apart
    }
};

const Files& TheFiles() {
    static const Files files;
    return files;
}

// The faceted sphere's volume is a little below 4/3 pi.
void CheckVolume(benchmark::State& state, TMeshBody& body) {
    const double volume = body.GetVolume();
    state.counters["volume_error"] = std::fabs(volume - 4.0 / 3.0 * kPi) / (4.0 / 3.0 * kPi);
    if (!(std::fabs(volume - 4.0 / 3.0 * kPi) < 1e-3 * 4.0)) state.SkipWithError("the volume is not the sphere's");
}

size_t BoundaryEdges(TTriangleMesh& mesh) {
    std::vector<MeshEdgeRecord> records;
    mesh.BuildEdgeRecords(records);
    size_t open = 0;
    for (size_t i = 0; i < records.size();) {
        if (i + 1 < records.size() && IsSameEdge(records[i], records[i + 1])) {
            i += 2;
        } else {
            ++open;
            ++i;
        }
    }
    return open;
}

void ReadSphere(benchmark::State& state) {
    const Files& files = TheFiles();
    for (auto _ : state) {
        auto* body = new TMeshBody();
        body->ReadStlFile(files.sphere, false, false);
        state.PauseTiming();
        state.counters["triangles"] = body->GetMesh().GetFaceCount();
        state.counters["points"] = body->GetMesh().GetPointCount();
        CheckVolume(state, *body);
        body->Destroy();
        state.ResumeTiming();
    }
}

void MassProperties(benchmark::State& state) {
    auto* body = new TMeshBody();
    body->ReadStlFile(TheFiles().sphere, false, false);
    for (auto _ : state) {
        body->RefreshAfterMeshChange();
        body->UpdateMassProperties();
        benchmark::DoNotOptimize(body->GetMomentsOfInertia()[TInertiaTensor::kXX].GetValue());
    }
    CheckVolume(state, *body);
    body->Destroy();
}

void ReadAndStitchSeam(benchmark::State& state) {
    const Files& files = TheFiles();
    for (auto _ : state) {
        auto* body = new TMeshBody();
        body->ReadStlFile(files.seam, false, true);
        state.PauseTiming();
        state.counters["points"] = body->GetMesh().GetPointCount();
        const size_t open = BoundaryEdges(body->GetMesh());
        state.counters["open_edges"] = static_cast<double>(open);
        if (open != 0) state.SkipWithError("the seam stayed open");
        CheckVolume(state, *body);
        body->Destroy();
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(ReadSphere)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(MassProperties)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ReadAndStitchSeam)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    RegisterPrimitiveBodyClasses();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TheFiles();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
