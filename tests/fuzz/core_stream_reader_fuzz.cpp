// Fuzz target of the binary object-stream readers: any input must end in a
// result or a clear exception, never a crash, a hang or a leak, and a failed
// read must leave the world it was read into as it was.
//
// Built three ways:
// - as a libFuzzer target (clang, -fsanitize=fuzzer);
// - with PD3_FUZZ_SEEDS: a program that writes small valid streams into the
//   folder given as its argument, the seed corpus;
// - with PD3_FUZZ_STANDALONE: a self-driven mutation loop for compilers
//   without libFuzzer (argument: seconds to run, default 10).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/CVException.h"
#include "core/FileLayer.h"
#include "core/TMemoryStream.h"
#include "core/TObjectStreamReader.h"
#include "core/TObjectStreamWriter.h"
#include "fuzz_driver.h"
#include "support/hex_bytes.h"
#include "support/stream_test_objects.h"

using namespace stream_test;

namespace {

// A world with a manager and one object, as a document has.
TestWorld* MakeWorld() {
    auto* world = new TestWorld;
    world->SetId(1);
    auto* manager = new TestManager;
    manager->SetId(20);
    world->AddChild(manager);
    auto* object = new ValueObject;
    object->SetId(5);
    world->AddChild(object);
    object->SetSubject(world);
    return world;
}

void ReadOnce(const uint8_t* data, size_t size, bool table, bool merge) {
    TestWorld* world = MakeWorld();
    fuzz_driver::ReadInto(world, data, size, "a failed read changed the world's children", [&](TMemoryStream& stream) {
        std::unique_ptr<TObjectStreamReader> reader =
            table ? std::make_unique<TObjectTableReader>(&stream, world)
                  : std::make_unique<TObjectStreamReader>(&stream, world);
        reader->SetMergeFlag(merge);
        reader->ReadAll();
        reader->FinishLoading();
    });
}

// Only the seed writer and the mutation loop start from these.
[[maybe_unused]] std::vector<Bytes> SeedStreams() {
    RegisterStreamTestClasses();
    std::vector<Bytes> seeds;
    for (long format : {kNumberFormatIE64, kNumberFormatIE32}) {
        Owned<ValueObject> a = MakeValueObject(5);
        Owned<ValueObject> b = MakeValueObject(6);
        Owned<ValueObject> h = MakeValueObject(9);
        a->SetName("Arm");
        a->text = "abc";
        a->block.SetSize(3);
        a->link = b.get();
        h->formula.SetFormula("[5]+[6]");
        b->formula.SetValue(2.5);
        TObjectStreamWriter writer(nullptr, kPurposeDocument);
        writer.SetNumberFormat(format);
        writer.WriteHeader();
        writer.WriteObject(a.get());
        writer.WriteObject(b.get());
        writer.WriteObject(h.get());
        writer.WriteDeleteRecord(b.get());
        writer.WriteEndOfObjects();
        seeds.push_back(BytesOf(*writer.GetBuffer()));
    }
    {
        TestWorld* world = MakeWorld();
        TObjectStreamWriter writer(nullptr, kPurposeDocument);
        writer.WriteHeader();
        writer.WriteRecord(world->GetChildren()[2], kLinkRecord, 0);
        writer.WriteRecord(world->GetChildren()[2], 667, 0);
        writer.WriteEndOfObjects();
        seeds.push_back(BytesOf(*writer.GetBuffer()));
        world->Destroy();
    }
    return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = (RegisterStreamTestClasses(), true);
    (void)registered;
    ReadOnce(data, size, /*table=*/true, /*merge=*/false);
    ReadOnce(data, size, /*table=*/false, /*merge=*/true);
    return 0;
}

#if defined(PD3_FUZZ_SEEDS)
int main(int argc, char** argv) { return fuzz_driver::WriteSeeds(argc, argv, "seed-", &SeedStreams); }
#elif defined(PD3_FUZZ_STANDALONE)
int main(int argc, char** argv) { return fuzz_driver::RunMutations(argc, argv, SeedStreams(), &fuzz_driver::MutateBytes); }
#endif
