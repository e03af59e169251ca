/*
 * Creates the runtime folder at most once per process and registers its removal; MadeFolder holds
 * the path and also marks that the work is done.
 */
#include "private_runtime_dir.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <stdlib.h>

namespace {

// Never destroyed: the exit handler reads it after static objects are gone.
std::string& MadeFolder() {
    static std::string* folder = new std::string;
    return *folder;
}

void RemoveMadeFolder() {
    std::error_code ignored;
    if (!MadeFolder().empty()) std::filesystem::remove_all(MadeFolder(), ignored);
}

}  // namespace

void EnsurePrivateRuntimeDir() {
    const char* named = std::getenv("XDG_RUNTIME_DIR");
    // A variable set to an empty string counts as unset.
    if ((named && *named) || !MadeFolder().empty()) return;
    std::string pattern = (std::filesystem::temp_directory_path() / "pd3-runtime-XXXXXX").string();
    // On failure nothing is recorded or set, so a later call tries again.
    if (!mkdtemp(pattern.data())) return;
    setenv("XDG_RUNTIME_DIR", pattern.c_str(), 1);
    MadeFolder() = pattern;
    std::atexit(&RemoveMadeFolder);
}
