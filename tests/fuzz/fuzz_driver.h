#pragma once
// What the fuzz targets of the object-stream readers share: the failure
// report, one read checked for a clean outcome, the seed writer
// (PD3_FUZZ_SEEDS) and the self-driven mutation loop (PD3_FUZZ_STANDALONE).
// Each target defines LLVMFuzzerTestOneInput, its seeds and how one edit
// changes an input.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/CVException.h"
#include "core/FileLayer.h"
#include "core/MemoryBlock.h"
#include "core/TMemoryStream.h"
#include "support/stream_test_objects.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fuzz_driver {

using Input = std::vector<unsigned char>;

[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::abort();
}

// Hands `read` a stream over the input, to read it into the world. A read
// may fail only with the program's own error or at the end of the data, and
// a failed one must leave the world's children as they were (else
// `changedWorld` is the failure). The world is destroyed after, and no value
// object may outlive it.
template <class Read>
void ReadInto(stream_test::TestWorld* world, const uint8_t* data, size_t size, const char* changedWorld, Read read) {
    const long children = world->GetChildCount();
    MemoryBlock block(static_cast<long>(size));
    if (size) std::memcpy(block.Data(), data, size);
    TMemoryStream stream(block);
    bool failed = false;
    try {
        read(stream);
    } catch (const CVException&) {
        failed = true;
    } catch (const FileException& e) {
        if (e.GetCause() != FileException::endOfFile) Fail("file error other than the end of data");
        failed = true;
    }
    if (failed && world->GetChildCount() != children) Fail(changedWorld);
    world->Destroy();
    if (stream_test::ValueObject::live != 0) Fail("value objects outlived the world");
}

// Writes each seed into the folder given as the first argument, named
// `prefix` and its number.
inline int WriteSeeds(int argc, char** argv, const char* prefix, std::vector<Input> (*seeds)()) {
    if (argc < 2) return 2;
    int n = 0;
    for (const Input& seed : seeds()) {
        const std::string path = std::string(argv[1]) + "/" + prefix + std::to_string(n++);
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(seed.data(), 1, seed.size(), f);
            std::fclose(f);
        }
    }
    return 0;
}

// One edit of the input at the position.
using Mutation = void (*)(Input& input, size_t at, std::mt19937& random);

// The edits that find most in binary streams: a byte, a bit, a truncation, an
// inserted byte, or a byte set to all ones or zeros (lengths and ids).
inline void MutateBytes(Input& input, size_t at, std::mt19937& random) {
    switch (random() % 5) {
        case 0: input[at] = static_cast<unsigned char>(random()); break;
        case 1: input[at] ^= static_cast<unsigned char>(1u << (random() % 8)); break;
        case 2: input.resize(at); break;
        case 3: input.insert(input.begin() + static_cast<long>(at), static_cast<unsigned char>(random())); break;
        default: input[at] = (random() & 1) ? 0xFF : 0x00; break;
    }
}

// Feeds edited seeds (one to eight edits each) to the target for the seconds
// given as the first argument (default 10). The generator's seed is fixed, so
// a failure comes back on the next run.
inline int RunMutations(int argc, char** argv, const std::vector<Input>& seeds, Mutation mutate) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    std::mt19937 random(12345);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long runs = 0;
    while (std::chrono::steady_clock::now() < end) {
        Input input = seeds[random() % seeds.size()];
        const int edits = 1 + static_cast<int>(random() % 8);
        for (int e = 0; e < edits && !input.empty(); ++e) mutate(input, random() % input.size(), random);
        LLVMFuzzerTestOneInput(input.data(), input.size());
        ++runs;
    }
    std::printf("fuzz: %ld inputs, no failure\n", runs);
    return 0;
}

}  // namespace fuzz_driver
