// Fuzz target of the document readers over the program's own classes: any
// bytes are read into a real world holding a document's managers, the way
// opening a document, restoring an undo snapshot and pasting read them, so
// that the record reading of every registered class meets damaged input.
// Any input must end in a result or a clear exception, never a crash, a hang
// or a leak, and a failed read must leave the world's children as they were.
//
// The classes are those the program registers at start-up (app/main.cpp):
// core, model, document, render and interaction. Registration and the
// managers' template are done once; each input then gets a fresh world made
// from the managers in binary form, so that nothing one input did to the
// managers is seen by the next (a crash found is a crash reproduced).
//
// Built two ways:
// - as a libFuzzer target (clang, -fsanitize=fuzzer);
// - with PD3_FUZZ_SEEDS: a program that writes the seed corpus into the
//   folder given as its argument: the document templates in both forms, the
//   example documents, and small mechanisms built from the program's classes
//   (every body kind, every constraint kind, inputs and meters, and a run of
//   frames in the document's history).
// With PD3_FUZZ_STANDALONE it is a self-driven mutation loop instead
// (argument: seconds to run).

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/CVException.h"
#include "core/EngineApi.h"
#include "core/FileLayer.h"
#include "core/MemoryBlock.h"
#include "core/TMemoryStream.h"
#include "core/TObjectStreamReader.h"
#include "core/TObjectStreamTextReader.h"
#include "core/TObjectStreamWriter.h"
#include "core/TTemplateLoader.h"
#include "core/linked/LinkedEngine.h"
#include "document/DocumentClasses.h"
#include "fuzz_driver.h"
#include "interaction/InteractionClasses.h"
#include "model/TWorld.h"
#include "render/RenderClasses.h"
#include "scripted_engine.h"

namespace {

using fuzz_driver::Fail;
using fuzz_driver::Input;

using ReaderPtr = std::unique_ptr<TObjectStreamReader, DestroyReader>;

void RegisterClasses() {
    // Render registers document and model below it; interaction its own.
    RegisterRenderClasses();
    RegisterInteractionClasses();
}

Input WorldBytes(TWorld& world) {
    MemoryBlock block;
    TMemoryStream stream(block);
    TObjectStreamWriter writer(&stream, kPurposeDocument);
    world.WriteObjects(writer);
    const long length = stream.GetLength();
    return Input(block.Data(), block.Data() + length);
}

// Reads a whole binary stream into the world, as a document reads its file.
void ReadStream(TWorld& world, const Input& bytes) {
    MemoryBlock block(static_cast<long>(bytes.size()));
    if (!bytes.empty()) std::memcpy(block.Data(), bytes.data(), bytes.size());
    TMemoryStream stream(block);
    ReaderPtr reader(new TObjectTableReader(&stream, &world));
    reader->ReadAll();
    reader->FinishLoading();
}

// The managers every document's world holds, parsed from their template once.
const Input& ManagerBytes() {
    static const Input bytes = [] {
        TWorld world;
        TTemplateLoader(&world, kManagersTemplate).Load(nullptr);
        return WorldBytes(world);
    }();
    return bytes;
}

std::unique_ptr<TWorld> WorldWithManagers() {
    auto world = std::make_unique<TWorld>();
    ReadStream(*world, ManagerBytes());
    return world;
}

enum class ReadAs { Document, Snapshot };

// Reads the input into the world: as a document opens a file (the table
// reader, or the text reader for the text form), or as an undo snapshot or a
// paste is read back (the plain reader, in merge mode). False when the read
// failed, which must leave the world's children as they were.
bool ReadInput(TWorld& world, const uint8_t* data, size_t size, ReadAs how) {
    const long children = world.GetChildCount();
    MemoryBlock block(static_cast<long>(size));
    if (size) std::memcpy(block.Data(), data, size);
    TMemoryStream stream(block);
    try {
        ReaderPtr reader;
        if (how == ReadAs::Snapshot) {
            reader.reset(new TObjectStreamReader(&stream, &world));
            reader->SetMergeFlag(true);
        } else if (size >= 4 && std::memcmp(data, "FZZX", 4) == 0) {
            reader.reset(new TObjectStreamTextReader(&stream, &world));
        } else {
            reader.reset(new TObjectTableReader(&stream, &world));
        }
        reader->ReadAll();
        reader->FinishLoading();
        return true;
    } catch (const CVException&) {
    } catch (const FileException& e) {
        if (e.GetCause() != FileException::endOfFile) Fail("file error other than the end of data");
    }
    if (world.GetChildCount() != children) Fail("a failed read changed the world's children");
    return false;
}

// Once per process: the classes, the managers' bytes, and the engine table
// the frame history among the managers asks for (the stand-in engine: nothing
// read here is run).
bool Prepare() {
    RegisterClasses();
    EngineApi::SetCurrent(&scripted::ScriptedEngineApi());
    ManagerBytes();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = Prepare();
    (void)ready;
    // A failed read leaves the world as it was, so the same world serves the
    // second reader.
    std::unique_ptr<TWorld> world = WorldWithManagers();
    if (!ReadInput(*world, data, size, ReadAs::Document)) ReadInput(*world, data, size, ReadAs::Snapshot);
    return 0;
}

#if defined(PD3_FUZZ_SEEDS) || defined(PD3_FUZZ_STANDALONE)
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/CoordinateFrame.h"
#include "core/FourCC.h"
#include "core/TFormulaField.h"
#include "core/Vector3.h"
#include "document/C3DDoc.h"
#include "document/meters/TMeter.h"
#include "document/run/KHistory.h"
#include "document/run/TEngineSettings.h"
#include "examples/generator/ExampleParts.h"
#include "model/ConstraintTypeTable.h"
#include "model/TBoxBody.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TCylinderBody.h"
#include "model/TInput.h"
#include "model/TMeshBody.h"
#include "model/TPolygonBody.h"
#include "model/TSphereBody.h"
#include "resources/templates/DocumentTemplateData.h"
#include "support/mesh_test_objects.h"

namespace {

template <class Body>
Body* AddBody(TWorld& world, const Vector3& at) {
    auto* body = new Body();
    world.AddChild(body);
    const double origin[3] = {at.x, at.y, at.z};
    body->SetWorldFrame(CoordinateFrame(origin));
    return body;
}

// One body of every kind, each on a coord, and an input.
Input EveryBodyKind() {
    std::unique_ptr<TWorld> world = WorldWithManagers();
    AddBody<TBoxBody>(*world, {0, 0, 0});
    AddBody<TSphereBody>(*world, {1, 0, 0})->SetRadius(0.2);
    AddBody<TCylinderBody>(*world, {2, 0, 0})->SetRadiusAndHeight(0.1, 0.5);
    // A polygon drawn as the user sketches one: four corners clicked, the
    // rubber band after the last one dropped, then a depth.
    auto* polygon = AddBody<TPolygonBody>(*world, {3, 0, 0});
    const double at[3] = {3, 0, 0};
    const CoordinateFrame sketch(at);
    const double anchor[3] = {0, 0, 0};
    for (const auto& corner : {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 0)}) {
        const double pointer[3] = {corner.x, corner.y, corner.z};
        polygon->AddOutlinePoint(sketch, anchor, pointer);
    }
    polygon->RemoveOutlinePoints(1);
    const double depth[3] = {0, 0, 0.5};
    polygon->DragDepth(sketch, anchor, depth);
    polygon->FinishOutline();
    // A mesh read from an STL file, as the import does.
    auto* mesh = AddBody<TMeshBody>(*world, {4, 0, 0});
    mesh_test::TempFolder folder;
    mesh->ReadStlFile(folder.Write("cube.stl", mesh_test::BinaryStl(mesh_test::Box({0, 0, 0}, {1, 1, 1}))), false,
                      true);
    for (TWorldObject* body : {static_cast<TWorldObject*>(polygon), static_cast<TWorldObject*>(mesh)})
        examples::AddCoord(*world, dynamic_cast<TBodyBase*>(body), {0, 0, 0});
    auto* input = new TInput();
    world->AddChild(input);
    input->SetMinimum(-1);
    input->SetMaximum(2);
    input->SetValue(0.5);
    return WorldBytes(*world);
}

// A pendulum whose run of a few frames (and a meter over it) is kept in the
// document: the frame history's records.
Input RecordedRun() {
    static const EngineApi real = LinkedEngineApi();
    ScopedEngineApi scope(&real);
    C3DDoc document;
    TWorld& world = document.GetWorld();
    TBoxBody* bar = examples::AddBar(world, "Bar", Vector3(0, 0, 0), Vector3(1, 0, -1), 0.05, 1.0);
    examples::AddConstraint(world, "Pivot", 2002, examples::AddCoord(world, nullptr, Vector3(0, 0, 0)),
                            examples::AddCoord(world, bar, Vector3(0, 0, 0)));
    auto* meter = new TMeter();
    meter->SetId(world.NewObjectId());
    world.AddChild(meter);
    TFormulaField time;
    time.SetFormula("time");
    meter->SetColumnFormula(0, time);
    if (auto* history = dynamic_cast<KHistory*>(world.FindObjectByTag(FourCC("Hist")))) history->RunTo(5, false);
    MemoryBlock block;
    TMemoryStream stream(block);
    document.Serialize(stream, C3DDoc::ArchiveDirection::Store);
    return Input(block.Data(), block.Data() + stream.GetLength());
}

std::vector<Input> Seeds() {
    Prepare();
    std::vector<Input> seeds;
    // The templates as they are (the text form) and read into a world with
    // the managers and written in binary form.
    for (std::size_t i = 0; i < pd3res::kDocumentTemplateCount; ++i) {
        const pd3res::DocumentTemplateEntry& entry = pd3res::kDocumentTemplates[i];
        seeds.emplace_back(entry.data, entry.data + entry.size);
    }
    seeds.push_back(ManagerBytes());
    for (long id : {kNewDocumentTemplate, kNewWindowTemplate}) {
        std::unique_ptr<TWorld> world = WorldWithManagers();
        TTemplateLoader(world.get(), id).Load(nullptr);
        seeds.push_back(WorldBytes(*world));
    }
    for (const auto& entry : std::filesystem::directory_iterator(PD3_FUZZ_EXAMPLES_DIR)) {
        if (entry.path().extension() != ".pd3") continue;
        std::ifstream file(entry.path(), std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    // A bar on each kind of constraint.
    namespace codes = constraint_codes;
    for (long typeCode : {codes::kRigid, 2002L, codes::kSpherical, codes::kMotorY, codes::kActuatorX,
                          codes::kSpringDamper, codes::kRope, codes::kRod, codes::kSeparator, codes::kBushing,
                          codes::kForce, codes::kLinearActuator, codes::kRotSpringDamperZ, codes::kTorque}) {
        std::unique_ptr<TWorld> world = WorldWithManagers();
        TBoxBody* bar = examples::AddBar(*world, "Bar", Vector3(0, 0, 0), Vector3(1, 0, 0), 0.1, 0.1);
        TCoord* end = examples::AddCoord(*world, bar, Vector3(0, 0, 0));
        TCoord* ground = examples::AddCoord(*world, nullptr, Vector3(0, 0, 0));
        examples::AddConstraint(*world, "Joint", typeCode, end, ground);
        seeds.push_back(WorldBytes(*world));
    }
    seeds.push_back(EveryBodyKind());
    seeds.push_back(RecordedRun());
    return seeds;
}

}  // namespace
#endif

#if defined(PD3_FUZZ_SEEDS)
int main(int argc, char** argv) { return fuzz_driver::WriteSeeds(argc, argv, "world-seed-", &Seeds); }
#elif defined(PD3_FUZZ_STANDALONE)
int main(int argc, char** argv) { return fuzz_driver::RunMutations(argc, argv, Seeds(), &fuzz_driver::MutateBytes); }
#endif
