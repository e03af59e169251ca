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
#include "fuzz_driver.h"
#include "support/hex_bytes.h"
#include "support/stream_test_objects.h"

using namespace stream_test;

namespace {

using fuzz_driver::Fail;

class StreamLoader : public TObjectLoader {
public:
    using TObjectLoader::TObjectLoader;
    void Load(EditRecorder*) override {}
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
    fuzz_driver::ReadInto(world, data, size, "a failed load changed the world's children",
                          [&](TMemoryStream& stream) { StreamLoader(world, merge).LoadStream(&stream, nullptr); });
}

const char* const kHeader = "FZZX\n\"*3D*\" \"2\" \"IE80\" \"Wind\" \"\" \"\" \"\" \"\"\n";

// Only the seed writer and the mutation loop start from these.
[[maybe_unused]] std::vector<Bytes> SeedStreams() {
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
    RegisterStreamTestClasses();
    return fuzz_driver::WriteSeeds(argc, argv, "text-seed-", &SeedStreams);
}
#elif defined(PD3_FUZZ_STANDALONE)
namespace {

// Characters that matter to the tokenizer, and numbers that matter to counts.
const std::string kSpecial = "\"\\/*,;{} \n\t>-0123456789";

void Mutate(Bytes& input, size_t at, std::mt19937& random) {
    const auto c = static_cast<unsigned char>(kSpecial[random() % kSpecial.size()]);
    switch (random() % 5) {
        case 0: input[at] = c; break;                                               // a tokenizer character
        case 1: input[at] = static_cast<unsigned char>(random()); break;            // any byte
        case 2: input.resize(at); break;                                            // truncation
        case 3: input.insert(input.begin() + static_cast<long>(at), c); break;      // an insertion
        default: input.erase(input.begin() + static_cast<long>(at)); break;         // a deletion
    }
}

}  // namespace

int main(int argc, char** argv) {
    RegisterStreamTestClasses();
    return fuzz_driver::RunMutations(argc, argv, SeedStreams(), &Mutate);
}
#endif
