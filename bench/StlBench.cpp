// Times the STL import of large meshes (Google Benchmark): a closed sphere of
// 1,000,000 triangles written as binary STL into a temporary folder, read
// into a mesh body (welding by exact coordinates), and its mass properties
// computed; and a sphere whose two halves meet at a seam drawn apart by 1e-7,
// read with stitching, which must close it. Each timed run checks its result
// against the sphere's analytic volume.
//   pd3_stl_bench [Google Benchmark flags]
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/PrimitiveBodyClasses.h"
#include "model/TMeshBody.h"
#include "model/TTriangleMesh.h"

namespace {

constexpr double kPi = std::numbers::pi;

struct Point {
    float x, y, z;
};

// A UV sphere of unit radius: `stacks` rings from pole to pole, `slices`
// points around each; 2 slices (stacks - 1) triangles turning counter-
// clockwise seen from outside. With `seam`, the triangles of the upper half
// take the equator's points raised by that much.
class SphereFile {
public:
    SphereFile(const std::string& path, int slices, int stacks, float seam) {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) throw std::runtime_error("cannot write " + path);
        std::vector<unsigned char> header(80, 0);
        std::memcpy(header.data(), "bench sphere", 12);
        std::fwrite(header.data(), 1, header.size(), f);
        const uint32_t count = static_cast<uint32_t>(2 * slices * (stacks - 1));
        Put32(f, count);
        auto at = [&](int i, int j, bool upper) {
            if (i == 0) return Point{0, 0, 1};
            if (i == stacks) return Point{0, 0, -1};
            const double theta = kPi * i / stacks, phi = 2 * kPi * (j % slices) / slices;
            Point p{static_cast<float>(std::sin(theta) * std::cos(phi)), static_cast<float>(std::sin(theta) * std::sin(phi)),
                    static_cast<float>(std::cos(theta))};
            if (upper && 2 * i == stacks) p.z += seam;
            return p;
        };
        for (int i = 0; i < stacks; ++i) {
            const bool upper = 2 * i < stacks;
            for (int j = 0; j < slices; ++j) {
                const Point a = at(i, j, upper), b = at(i + 1, j, upper), c = at(i + 1, j + 1, upper),
                            d = at(i, j + 1, upper);
                if (i != stacks - 1) Facet(f, a, b, c);
                if (i != 0) Facet(f, a, c, d);
            }
        }
        std::fclose(f);
    }

private:
    static void Put32(FILE* f, uint32_t v) {
        unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                              static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
        std::fwrite(b, 1, 4, f);
    }
    static void PutFloat(FILE* f, float v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        Put32(f, u);
    }
    static void Facet(FILE* f, const Point& a, const Point& b, const Point& c) {
        const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z, vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
        double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
        for (double n : {nx / length, ny / length, nz / length}) PutFloat(f, static_cast<float>(n));
        for (const Point* p : {&a, &b, &c})
            for (float v : {p->x, p->y, p->z}) PutFloat(f, v);
        const unsigned char attribute[2] = {0, 0};
        std::fwrite(attribute, 1, 2, f);
    }
};

// The files, written once into a folder of their own and removed at exit.
struct Files {
    std::string folder, sphere, seam;
    Files() {
        std::string pattern = (std::filesystem::temp_directory_path() / "pd3-stl-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
        folder = pattern;
        sphere = folder + "/sphere.stl";
        seam = folder + "/seam.stl";
        SphereFile(sphere, 1000, 501, 0.0f);  // 1,000,000 triangles
        SphereFile(seam, 1000, 500, 1e-7f);   // 998,000 triangles, the equator apart
    }
    ~Files() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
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
