/*
 * Keeps two directory strings for the whole process, empty until InitAppDirectories or
 * SetAppDirectories fills them; the getters return references to them, so a later call changes
 * what they show.
 */
#include "app/ProgramDirectories.h"

#include <filesystem>
#include <system_error>

namespace {

std::string g_startDirectory;
std::string g_programDirectory;

}  // namespace

std::string DirectoryOfProgram(const std::string& programFile) {
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(programFile, error);
    if (error) return {};
    std::string directory = real.parent_path().string();
    // "/usr/bin/app" gives "/usr/bin/"; a file in the root gives "/" with no second slash.
    if (directory.empty() || directory.back() != '/') directory += '/';
    return directory;
}

void InitAppDirectories() {
    std::error_code error;
    std::string start = std::filesystem::current_path(error).string();
    if (error) start.clear();
    // On Linux this link leads to the running program's file.
    SetAppDirectories(start, DirectoryOfProgram("/proc/self/exe"));
}

void SetAppDirectories(const std::string& startDirectory, const std::string& programDirectory) {
    g_startDirectory = startDirectory;
    g_programDirectory = programDirectory;
}

const std::string& StartDirectory() { return g_startDirectory; }
const std::string& ProgramDirectory() { return g_programDirectory; }
