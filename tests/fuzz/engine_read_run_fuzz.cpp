// Fuzz target: any bytes as a world description, then a few frames.
// Built with libFuzzer under clang; with PD3_FUZZ_STANDALONE it is its own driver
// (seeded random mutations for a bounded time) where libFuzzer is not available,
// and with PD3_FUZZ_SEEDS it writes a seed corpus.
#include <cstdint>
#include <cstring>
#include <vector>

#include "pdeng3d.h"

namespace {

// Shared by both callbacks handed to run_world and reset once per input, so the limit covers all
// three frames together, not each one.
int g_calls = 0;

// Bounds the work of one input: a description may ask for any number of steps.
void Budget(pd_long* stop, double*, double*, double*) {
    // Calls 1 to 400 pass; call 401 and each later one for the same input set the stop flag.
    if (++g_calls > 400) *stop = 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    void* world = new_world();
    if (!world) return 0;
    // The input is const but read_world takes a writable pointer, so it gets its own copy.
    std::vector<char> copy(data, data + size);
    // Zero means the description was read. Frames run only then, while the world is freed on
    // either path.
    if (read_world(world, copy.data(), pd_long(copy.size())) == 0) {
        std::vector<uint8_t> buffer(48 + 2 * 16384, 0);
        int32_t three = 3, ring = 1;
        std::memcpy(&buffer[4], &three, 4);
        std::memcpy(&buffer[32], &ring, 4);
        g_calls = 0;
        for (int f = 0; f < 3; ++f) {
            // The error record starts zeroed for each frame, but the buffer carries over from one
            // frame to the next.
            pd_terrors errors{};
            run_world(world, nullptr, buffer.data(), pd_long(buffer.size()), Budget, Budget, &errors);
        }
    }
    free_world(world);
    return 0;
}

#if defined(PD3_FUZZ_SEEDS) || defined(PD3_FUZZ_STANDALONE)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "support/StreamWriter.h"

static std::vector<std::vector<uint8_t>> Seeds() {
    using namespace enginetest;
    std::vector<std::vector<uint8_t>> out;
    for (const char* format : {"IE64", "IE32"}) {
        WorldWriter w("Pd3D", format);
        Settings s;
        s.variable = 1;
        s.g = 9.8;
        w.AddSettings(s);
        BodySpec b;
        b.hasVelocity = true;
        b.velocity[5] = 3.0;
        w.AddBody(b);
        w.AddCoord(10, 1);
        // The numbers tie the parts together: 10 is the coord added above, and the meter's
        // constraint[20] refers to this load's 20.
        w.AddLoad(20, 10, 10, {{0, "sin(time)*input[3]"}, {5, "body[1].w.z"}});
        w.AddMeter(30, {"time", "frame()>=2", "constraint[20].force.x"});
        out.push_back(w.Finish());
    }
    return out;
}
#endif

#if defined(PD3_FUZZ_SEEDS)
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    int n = 0;
    for (const auto& seed : Seeds()) {
        std::string path = std::string(argv[1]) + "/seed" + std::to_string(n++);
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return 1;
        std::fwrite(seed.data(), 1, seed.size(), f);
        std::fclose(f);
    }
    return 0;
}
#elif defined(PD3_FUZZ_STANDALONE)
int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
    // The fixed seed repeats the same sequence of inputs on every run; only how far it gets
    // depends on the time.
    std::mt19937 rng(12345);
    auto seeds = Seeds();
    auto start = std::chrono::steady_clock::now();
    long runs = 0;
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
        std::vector<uint8_t> d = seeds[size_t(rng() % seeds.size())];
        int edits = 1 + int(rng() % 8);
        // A truncation at position 0 empties the input, so the loop must stop there: the next
        // position would be taken modulo zero.
        for (int e = 0; e < edits && !d.empty(); ++e) {
            size_t at = rng() % d.size();
            switch (rng() % 4) {
            case 0: d[at] = uint8_t(rng()); break;
            case 1: d[at] ^= uint8_t(1u << (rng() % 8)); break;
            case 2: d.resize(at); break;
            // Inserts before an existing byte, so an edit never appends at the end.
            default: d.insert(d.begin() + long(at), uint8_t(rng())); break;
            }
        }
        LLVMFuzzerTestOneInput(d.data(), d.size());
        ++runs;
    }
    std::printf("fuzz: %ld inputs, no crash\n", runs);
    return 0;
}
#endif
