// Fuzz target of the STL import: any bytes must either load as a mesh whose
// faces name existing points, or be refused with the STL error, leaving the
// body empty; never a crash, a hang or an unbounded allocation.
//
// Built three ways, like the stream readers' targets:
// - as a libFuzzer target (clang, -fsanitize=fuzzer);
// - with PD3_FUZZ_SEEDS: writes small valid STL files into the folder given
//   as its argument, the seed corpus;
// - with PD3_FUZZ_STANDALONE: a self-driven mutation loop (argument: seconds
//   to run, default 10).

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/CVException.h"
#include "core/FileLayer.h"
#include "fuzz_driver.h"
#include "model/PrimitiveBodyClasses.h"
#include "model/StlReader.h"
#include "model/TMeshBody.h"
#include "model/TTriangleMesh.h"

namespace {

using Input = fuzz_driver::Input;

// One file the imports read, replaced for every input. It lives in memory
// (a memfd, opened by its /proc path): rewriting a file on disk for every
// input stalled for seconds in open() while builds loaded the disk, which
// the session's per-input timeout counted against the reader.
int ScratchDescriptor() {
    static const int fd = [] {
        const int made = memfd_create("pd3-stl-fuzz", 0);
        if (made < 0) fuzz_driver::Fail("no scratch file");
        return made;
    }();
    return fd;
}

const std::string& ScratchFile() {
    static const std::string path = "/proc/self/fd/" + std::to_string(ScratchDescriptor());
    return path;
}

void WriteScratchFile(const uint8_t* data, size_t size) {
    const int fd = ScratchDescriptor();
    if (ftruncate(fd, 0) != 0) fuzz_driver::Fail("cannot write the scratch file");
    size_t written = 0;
    while (written < size) {
        const ssize_t n = pwrite(fd, data + written, size - written, static_cast<off_t>(written));
        if (n <= 0) fuzz_driver::Fail("cannot write the scratch file");
        written += static_cast<size_t>(n);
    }
}

void CheckMesh(const TTriangleMesh& mesh, uint32_t facets) {
    if (mesh.GetFaceCount() != static_cast<int>(facets)) fuzz_driver::Fail("a facet went missing");
    for (int32_t c : mesh.GetCorners())
        if (c < 0 || c >= mesh.GetPointCount()) fuzz_driver::Fail("a corner names no point");
}

// True when the bytes read as STL.
bool ReadFromMemory(const uint8_t* data, size_t size) {
    try {
        StlReader reader(data, size);
        StlFacet facet;
        uint32_t n = 0;
        while (reader.Next(facet)) {
            ++n;
            for (const auto& v : facet.vertex)
                for (float x : v)
                    if (!std::isfinite(x)) fuzz_driver::Fail("a number that is not finite passed");
        }
        if (n != reader.GetFacetCount()) fuzz_driver::Fail("fewer facets than counted");
        return true;
    } catch (const CVException& e) {
        if (e.GetCode() != StlReader::kNotReadable) fuzz_driver::Fail("a refusal other than the STL error");
        return false;
    }
}

void ImportFile(const uint8_t* data, size_t size, bool stitch) {
    WriteScratchFile(data, size);
    auto* body = new TMeshBody();
    try {
        body->ReadStlFile(ScratchFile(), false, stitch);
        uint32_t count = 0;
        std::memcpy(&count, data + 80, 4);  // read only after a success: the header was there
        CheckMesh(body->GetMesh(), count);
        body->GetVolume();
    } catch (const CVException& e) {
        if (e.GetCode() != StlReader::kNotReadable) fuzz_driver::Fail("a refusal other than the STL error");
        if (body->GetMesh().GetFaceCount() != 0 || body->GetMesh().GetPointCount() != 0)
            fuzz_driver::Fail("a refused file left a mesh");
    } catch (const FileException&) {
        fuzz_driver::Fail("the scratch file could not be read");
    }
    body->Destroy();
}

void PutFloat(Input& out, float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(u >> (8 * i)));
}

// A binary STL of the triangles (three corners each, normal along z).
Input Stl(const char* header, const std::vector<std::vector<float>>& triangles) {
    Input out(header, header + std::strlen(header));
    out.resize(80, 0);
    const auto n = static_cast<uint32_t>(triangles.size());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(n >> (8 * i)));
    for (const auto& t : triangles) {
        for (float v : {0.0f, 0.0f, 1.0f}) PutFloat(out, v);
        for (float v : t) PutFloat(out, v);
        out.push_back(0);
        out.push_back(0);
    }
    return out;
}

// Only the seed writer and the mutation loop start from these.
[[maybe_unused]] std::vector<Input> Seeds() {
    const std::vector<float> a = {0, 0, 0, 1, 0, 0, 0, 1, 0}, b = {1, 0, 0, 0, 0, 0, 1, -1, 0};
    // A tetrahedron: closed, so it has a volume; and a copy of one face apart.
    const std::vector<std::vector<float>> tetra = {
        {0, 0, 0, 0, 1, 0, 1, 0, 0}, {0, 0, 0, 1, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 1, 0, 1, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}};
    std::vector<std::vector<float>> split = tetra;
    split[3] = {1, 0, 0, 1e-7f, 1, 0, 0, 0, 1};
    return {Stl("binary", {a}), Stl("solid part", {a, b}), Stl("tetra", tetra), Stl("split", split)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = (RegisterPrimitiveBodyClasses(), true);
    (void)registered;
    // The import goes through a file: every input that reads, and some that
    // do not (a refusal must leave the body empty), since files are slow.
    static unsigned refused = 0;
    if (ReadFromMemory(data, size) || refused++ % 16 == 0) ImportFile(data, size, size % 2 == 0);
    return 0;
}

#if defined(PD3_FUZZ_SEEDS)
int main(int argc, char** argv) { return fuzz_driver::WriteSeeds(argc, argv, "stl-", &Seeds); }
#elif defined(PD3_FUZZ_STANDALONE)
namespace {

void Mutate(Input& input, size_t at, std::mt19937& random) {
    switch (random() % 6) {
        case 0: input[at] = static_cast<unsigned char>(random()); break;               // a byte
        case 1: input[at] ^= static_cast<unsigned char>(1u << (random() % 8)); break;  // a bit
        case 2: input.resize(at); break;                                               // truncation
        case 3: input.insert(input.begin() + static_cast<long>(at), static_cast<unsigned char>(random())); break;
        case 4: {  // a whole float: NaN, infinity, zero or a large value
            const float values[] = {std::nanf(""), INFINITY, 0.0f, -0.0f, 1e30f, 1.0f};
            Input bytes;
            PutFloat(bytes, values[random() % 6]);
            for (size_t i = 0; i < 4 && at + i < input.size(); ++i) input[at + i] = bytes[i];
            break;
        }
        default: input[at] = (random() & 1) ? 0xFF : 0x00; break;  // counts and attribute words
    }
}

}  // namespace

int main(int argc, char** argv) { return fuzz_driver::RunMutations(argc, argv, Seeds(), &Mutate); }
#endif
