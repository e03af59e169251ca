#pragma once
// The version record of a module: the program itself or its physics engine
// ("PDENG3D.DLL"). The build generates both records (version, build number,
// flags, strings); tests put their own in place.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace version_flags {
inline constexpr uint32_t kDebug = 0x01;
inline constexpr uint32_t kPreRelease = 0x02;
inline constexpr uint32_t kPatched = 0x04;
inline constexpr uint32_t kPrivateBuild = 0x08;
inline constexpr uint32_t kSpecialBuild = 0x20;
}  // namespace version_flags

struct VersionRecord {
    // Major, minor, patch, build.
    std::array<uint16_t, 4> fileVersion{};
    std::array<uint16_t, 4> productVersion{};
    uint32_t fileFlags = 0;
    // "CompanyName", "FileVersion", "LegalCopyright", "SpecialBuild", ...
    std::map<std::string, std::string> strings;

    bool Has(uint32_t flag) const { return (fileFlags & flag) != 0; }
};

// The module name of the engine library.
inline constexpr const char* kEngineModuleName = "PDENG3D.DLL";

class VersionInfo {
public:
    // The program's record.
    VersionInfo();
    // The record of a module of the process by name; none for an unknown
    // module.
    explicit VersionInfo(const std::string& moduleName);

    // The fixed part (version and flags); null when the module has no record.
    const VersionRecord* GetFixedFileInfo() const { return record_ ? &*record_ : nullptr; }
    // The value of a string of the record, empty when absent.
    std::string GetString(const std::string& key) const;

private:
    std::optional<VersionRecord> record_;
};

// Replaces the records for a scope: the program's and the engine's (nothing
// stands for a module without a record).
class ScopedVersionRecords {
public:
    ScopedVersionRecords(std::optional<VersionRecord> program, std::optional<VersionRecord> engine);
    ~ScopedVersionRecords();
    ScopedVersionRecords(const ScopedVersionRecords&) = delete;
    ScopedVersionRecords& operator=(const ScopedVersionRecords&) = delete;
};

namespace version_build {
// The records this build generated.
VersionRecord ProgramRecord();
VersionRecord EngineRecord();
}  // namespace version_build
