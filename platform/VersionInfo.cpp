/*
 * Chooses the record that a VersionInfo keeps from its construction on: the build's own, or the
 * one a ScopedVersionRecords has put in place.
 */
#include "platform/VersionInfo.h"

#include <memory>

namespace {

struct Overrides {
    std::optional<VersionRecord> program;
    std::optional<VersionRecord> engine;
};
std::unique_ptr<Overrides> g_overrides;

// An empty name selects the program; the engine's name must match exactly, case included. While
// overrides exist, an empty one means no record and does not fall back to the build's.
std::optional<VersionRecord> RecordOf(const std::string& module) {
    const bool program = module.empty();
    const bool engine = module == kEngineModuleName;
    if (!program && !engine) return std::nullopt;
    if (g_overrides) return program ? g_overrides->program : g_overrides->engine;
    return program ? version_build::ProgramRecord() : version_build::EngineRecord();
}

}  // namespace

VersionInfo::VersionInfo() : record_(RecordOf("")) {}

// RecordOf would take an empty name for the program, so it is turned away here and gives no
// record.
VersionInfo::VersionInfo(const std::string& moduleName) : record_(moduleName.empty() ? std::nullopt : RecordOf(moduleName)) {}

std::string VersionInfo::GetString(const std::string& key) const {
    if (!record_) return {};
    auto it = record_->strings.find(key);
    return it == record_->strings.end() ? std::string() : it->second;
}

ScopedVersionRecords::ScopedVersionRecords(std::optional<VersionRecord> program, std::optional<VersionRecord> engine) {
    g_overrides = std::make_unique<Overrides>(Overrides{std::move(program), std::move(engine)});
}

ScopedVersionRecords::~ScopedVersionRecords() { g_overrides.reset(); }
