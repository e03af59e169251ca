// Writes the example documents, or checks that the committed ones are what
// it writes now.
//
//   pd3_make_examples <folder>          writes every example into the folder
//   pd3_make_examples --check <folder>  exits 1 when an example there differs

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/EngineApi.h"
#include "core/linked/LinkedEngine.h"
#include "document/DocumentClasses.h"
#include "examples/generator/Examples.h"
#include "render/RenderClasses.h"

namespace {

// A file that cannot be opened gives the same empty result as an empty one, so callers must treat
// empty as a failure.
std::vector<char> FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Stops at the first example that cannot be saved; those written before it stay in the folder.
int Write(const std::filesystem::path& folder) {
    for (const examples::Example& example : examples::AllExamples()) {
        if (!examples::WriteExample(example, (folder / example.fileName).string())) return 1;
        std::printf("wrote %s\n", example.fileName.c_str());
    }
    return 0;
}

int Check(const std::filesystem::path& folder) {
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path() / "pd3-examples-XXXXXX").string();
    // mkdtemp replaces the X's in place, so the pattern must be a writable string; afterwards it
    // holds the real folder name.
    if (!::mkdtemp(pattern.data())) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const std::filesystem::path scratch(pattern);
    int stale = 0;
    for (const examples::Example& example : examples::AllExamples()) {
        const std::filesystem::path fresh = scratch / example.fileName;
        // A failed write counts as stale, but the loop goes on so that one run reports on every
        // example.
        if (!examples::WriteExample(example, fresh.string())) {
            ++stale;
            continue;
        }
        const std::vector<char> committed = FileBytes(folder / example.fileName);
        // Without the empty test, a missing committed file would match a fresh one that could not
        // be read either.
        if (committed.empty() || committed != FileBytes(fresh)) {
            std::fprintf(stderr, "%s differs from what the generator writes now\n", example.fileName.c_str());
            ++stale;
        }
    }
    // The error_code overload does not throw for a file system error, so a failed clean-up leaves
    // the exit code to the comparison.
    std::filesystem::remove_all(scratch, error);
    if (stale)
        std::fprintf(stderr, "run pd3_make_examples with the examples folder to write them again\n");
    return stale ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool check = argc == 3 && std::string(argv[1]) == "--check";
    // A lone argument starting with a dash is refused, so "--check" without a folder gives the
    // usage text and exit code 2, not a folder of that name.
    if (!(argc == 2 && argv[1][0] != '-') && !check) {
        std::fprintf(stderr, "usage: %s [--check] <examples folder>\n", argv[0]);
        return 2;
    }
    RegisterDocumentClasses();
    // A new document's window and camera are stored with it.
    RegisterRenderClasses();
    // Declared before the scope object that takes its address, so it is destroyed after it.
    const EngineApi api = LinkedEngineApi();
    ScopedEngineApi engine(&api);
    return check ? Check(argv[2]) : Write(argv[1]);
}
