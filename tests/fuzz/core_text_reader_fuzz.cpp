// Fuzz target of the text form of the object stream and of the loader that
// chooses between the forms: any input must end in a result or a clear
// exception, never a crash, a hang or a leak, and a failed load must leave the
// world it was read into as it was.
//
// Built three ways, as the binary readers' target:
// - as a libFuzzer target (clang, -fsanitize=fuzzer);
// - with PD3_FUZZ_SEEDS: a program that writes the document templates and
//   small text streams into the folder given as its argument;
// - with PD3_FUZZ_STANDALONE: a self-driven mutation loop (argument: seconds
//   to run, default 10).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/CVException.h"
#include "core/FileLayer.h"
#include "core/MemoryBlock.h"
#include "core/TMemoryStream.h"
#include "core/TTemplateLoader.h"
#include "recording_objects.h"
#include "support/hex_bytes.h"
#include "support/stream_test_objects.h"

using namespace stream_test;

namespace {

void Fail(const char* what) {
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::abort();
}

class StreamLoader : public TObjectLoader {
public:
    using TObjectLoader::TObjectLoader;
    void Load(TEditAction*) override {}
};

// A world with a manager of a template class and one object, as a document
// has after its managers were loaded.
TestWorld* MakeWorld() {
    auto* world = new TestWorld;
    world->SetId(1);
    auto* manager = new recording::RecordingObject(FourCC("Anno"));
    manager->SetId(10019);
    world->AddChild(manager);
    auto* object = new ValueObject;
    object->SetId(5);
    world->AddChild(object);
    object->SetSubject(world);
    return world;
}

void LoadOnce(const uint8_t* data, size_t size, bool merge) {
    TestWorld* world = MakeWorld();
    const long children = world->GetChildCount();
    MemoryBlock block(static_cast<long>(size));
    if (size) std::memcpy(block.Data(), data, size);
    TMemoryStream stream(block);
    bool failed = false;
    try {
        StreamLoader(world, merge).LoadStream(&stream, nullptr);
    } catch (const CVException&) {
        failed = true;
    } catch (const FileException& e) {
        if (e.GetCause() != FileException::endOfFile) Fail("file error other than the end of data");
        failed = true;
    }
    if (failed && world->GetChildCount() != children) Fail("a failed load changed the world's children");
    world->Destroy();
    if (ValueObject::live != 0) Fail("value objects outlived the world");
}

const char* const kHeader = "FZZX\n\"*3D*\" \"2\" \"IE80\" \"Wind\" \"\" \"\" \"\" \"\"\n";

std::vector<Bytes> SeedStreams() {
    std::vector<Bytes> seeds;
    RegisterDocumentTemplates();
    for (long id : {kManagersTemplate, kNewDocumentTemplate, kNewWindowTemplate}) {
        MemoryHandle block = LoadResourceBlock(kTemplateResourceType, static_cast<short>(id));
        if (!block) Fail("a document template is missing");
        seeds.emplace_back(block->Data(), block->Data() + block->GetSize());
    }
    const std::string values = std::string(kHeader) + R"(
{ 7 "tSOb" "    "
    { 10001 0 2 1 "Arm" }
    { 1 0 1 -42 } { 2 0 1 2.5e-3 } { 3 0 1 "a\"b" } { 4 0 1 "[8]*2" }
    { 5 0 3 1, 2, 3 } { 6 0 1 4 >a;"b } { 7 0 2 1 2 } { 8 0 1 "Body" }
    { 10 0 3 65535 0 32768 } { 9 0 1 8 } { 667 0 0 }
    { 4 0 7 "`a#" 0 0 2 0 1 0 }
    -1
}
{ 8 "tSOb" "    " { 4 0 1 0.75 } { 666 0 0 } -1 }
{ 9 "zzzz" "    " { 1 0 3 "-1" -1 {x} } { 2 1 11 ab"c} -1 ;d } -1 }
/* comment */ { 10019 "Anno" "    " { 200212 0 0 } -1 } // end
-1
)";
    seeds.emplace_back(values.begin(), values.end());
    return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = (RegisterStreamTestClasses(), true);
    (void)registered;
    recording::RecordingFactories factories;
    LoadOnce(data, size, /*merge=*/false);
    LoadOnce(data, size, /*merge=*/true);
    return 0;
}

#if defined(PD3_FUZZ_SEEDS)
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    RegisterStreamTestClasses();
    int n = 0;
    for (const Bytes& seed : SeedStreams()) {
        std::string path = std::string(argv[1]) + "/text-seed-" + std::to_string(n++);
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(seed.data(), 1, seed.size(), f);
            std::fclose(f);
        }
    }
    return 0;
}
#elif defined(PD3_FUZZ_STANDALONE)
#include <chrono>
#include <random>

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    RegisterStreamTestClasses();
    const std::vector<Bytes> seeds = SeedStreams();
    // Characters that matter to the tokenizer, and numbers that matter to counts.
    const std::string special = "\"\\/*,;{} \n\t>-0123456789";
    std::mt19937 random(12345);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long runs = 0;
    while (std::chrono::steady_clock::now() < end) {
        Bytes input = seeds[random() % seeds.size()];
        const int edits = 1 + static_cast<int>(random() % 8);
        for (int e = 0; e < edits && !input.empty(); ++e) {
            const size_t at = random() % input.size();
            const auto c = static_cast<unsigned char>(special[random() % special.size()]);
            switch (random() % 5) {
                case 0: input[at] = c; break;                                               // a tokenizer character
                case 1: input[at] = static_cast<unsigned char>(random()); break;            // any byte
                case 2: input.resize(at); break;                                            // truncation
                case 3: input.insert(input.begin() + static_cast<long>(at), c); break;      // an insertion
                default: input.erase(input.begin() + static_cast<long>(at)); break;         // a deletion
            }
        }
        LLVMFuzzerTestOneInput(input.data(), input.size());
        ++runs;
    }
    std::printf("fuzz: %ld inputs, no failure\n", runs);
    return 0;
}
#endif
