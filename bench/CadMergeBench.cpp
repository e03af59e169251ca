// Times CAD merges of a large model (Google Benchmark): a chain of 2,000 mesh
// cubes joined by 2,000 revolutes (4,000 coords), written as a model file
// into a temporary folder. FirstMerge times merging it into a new document;
// SecondMerge merges it once into a new document, and each timed run merges
// the same file again, as a user does after every
// export: the whole file is read, every part, coord and mate is matched by
// its key and updated, and nothing is added. The process is pinned to one
// core. Each run checks that the document still holds exactly the model's
// objects, each linked once.
//   pd3_cad_merge_bench [--parts=N] [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchOptions.h"
#include "OneCore.h"
#include "SphereStl.h"
#include "app/ProgramWiring.h"
#include "core/CoordinateFrame.h"
#include "core/EngineApi.h"
#include "core/TFormulaField.h"
#include "core/TObjectStreamWriter.h"
#include "core/linked/LinkedEngine.h"
#include "document/C3DDoc.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TMeshBody.h"
#include "model/TTriangleMesh.h"
#include "model/TWorld.h"

namespace {

// The model's size; --parts changes it.
int modelParts = 2000;
constexpr long kRevolute = 2002;

CoordinateFrame At(double x, double y, double z) {
    const double origin[3] = {x, y, z};
    return CoordinateFrame(origin);
}

// A cube of 0.1 m centred on its origin.
void MakeCube(TMeshBody* body) {
    const double h = 0.05;
    std::vector<Vector3> points;
    for (int i = 0; i < 8; ++i) points.emplace_back(i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h);
    std::vector<int32_t> corners = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                                    2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
    std::vector<int32_t> ends;
    for (int32_t e = 3; e <= 36; e += 3) ends.push_back(e);
    body->GetMesh().Build(std::move(ends), std::move(corners), std::move(points), false, nullptr);
    body->RefreshAfterMeshChange();
}

// Part i sits at x = i + 0.5 and turns about the joint at x = i with the
// part before it (the ground for the first).
void WriteChain(const std::string& path) {
    TWorld world;
    TMeshBody* previous = nullptr;
    for (int i = 0; i < modelParts; ++i) {
        auto* part = new TMeshBody();
        world.AddChild(part);
        part->SetName("Part" + std::to_string(i));
        MakeCube(part);
        part->SetWorldFrame(At(i + 0.5, 0, 0));
        auto* before = new TCoord();
        world.AddChild(before);
        before->SetBody(previous, false);
        before->SetWorldFrame(At(i, 0, 0));
        auto* after = new TCoord();
        world.AddChild(after);
        after->SetBody(part, false);
        after->SetWorldFrame(At(i, 0, 0));
        auto* joint = new TConstraint(kRevolute);
        world.AddChild(joint);
        joint->AddAttachment(before);
        joint->AddAttachment(after);
        previous = part;
    }
    for (int pass = 0; pass < 2; ++pass) {
        TObjectStreamWriter writer(nullptr, kPurposeDocument);
        world.WriteObjects(writer);
        if (pass == 0) continue;  // bodies work out their mass at the first writing
        const MemoryBlock* block = writer.GetBuffer();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(block->Data()), static_cast<std::streamsize>(block->GetSize()));
    }
}

struct Files {
    BenchFolder folder{"pd3-cad-merge-bench"};
    std::string chain = folder.File("chain.pd3");
    Files() { WriteChain(chain); }
};

const Files& TheFiles() {
    static const Files files;
    return files;
}

long CountOf(TWorld& world, const char* kind) {
    long count = 0;
    world.ForEachOfKind(FourCC(kind), [&count](TWorldObject*) { ++count; });
    return count;
}

void SecondMerge(benchmark::State& state) {
    const std::string& path = TheFiles().chain;
    auto doc = std::make_unique<C3DDoc>();
    doc->LoadTemplate(215);
    try {
        doc->Merge(path);
    } catch (const std::exception& e) {
        state.SkipWithError(("the first merge failed: " + std::string(e.what())).c_str());
        return;
    }
    TWorld& world = doc->GetWorld();
    for (auto _ : state) {
        try {
            doc->Merge(path);
        } catch (const std::exception& e) {
            state.SkipWithError(("the merge failed: " + std::string(e.what())).c_str());
            break;
        }
        state.PauseTiming();
        const long parts = CountOf(world, "PMsh");
        const long coords = CountOf(world, "Poit");
        const long joints = CountOf(world, "Cnst");
        const long links = CountOf(world, "CADl");
        state.counters["parts"] = static_cast<double>(parts);
        state.counters["links"] = static_cast<double>(links);
        if (parts != modelParts || coords != 2 * modelParts || joints != modelParts || links != 4 * modelParts)
            state.SkipWithError("the merge added or lost objects");
        state.ResumeTiming();
    }
}

// The first merge of the model into a new document: every part, coord and
// mate moves in under a new number with a link of its own.
void FirstMerge(benchmark::State& state) {
    const std::string& path = TheFiles().chain;
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<C3DDoc>();
        doc->LoadTemplate(215);
        state.ResumeTiming();
        try {
            doc->Merge(path);
        } catch (const std::exception& e) {
            state.SkipWithError(("the merge failed: " + std::string(e.what())).c_str());
            break;
        }
        state.PauseTiming();
        TWorld& world = doc->GetWorld();
        if (CountOf(world, "PMsh") != modelParts || CountOf(world, "CADl") != 4 * modelParts)
            state.SkipWithError("the merge added or lost objects");
        doc.reset();
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(FirstMerge)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(SecondMerge)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    BenchOptions options("CAD merge bench");
    options.AddCount("--parts", &modelParts, 1);
    if (!options.Parse(argc, argv)) return BenchOptions::kBadCommandLine;
    const int core = PinToOneCore();
    if (core < 0) {
        std::fprintf(stderr, "CAD merge bench: cannot pin the process to one core\n");
        return 1;
    }
    std::fprintf(stderr, "CAD merge bench: pinned to core %d\n", core);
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
