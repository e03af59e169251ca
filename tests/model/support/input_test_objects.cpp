#include "support/input_test_objects.h"

#include <algorithm>

#include "model/InputClasses.h"
#include "support/model_test_objects.h"

namespace input_test {

void RegisterInputTestClasses() {
    model_test::RegisterModelTestClasses();
    RegisterInputClasses();
}

namespace {
// Reads a block up to and including its closing entry.
std::vector<InputTableEntry> ReadBlock(const void* block) {
    std::vector<InputTableEntry> out;
    if (!block) return out;
    const auto* entry = static_cast<const InputTableEntry*>(block);
    do {
        // Copied before the id is tested, so the closing entry is kept: ids 7, 0 give two entries.
        // A table without a zero id would be read past its end.
        out.push_back(*entry);
    } while ((entry++)->id != 0);
    return out;
}
}  // namespace

void FakeHistory::EraseHistory() {
    events.push_back("erase");
    currentFrame = -1;
}

void FakeHistory::StopRun() {
    // A run in progress may still look at the block it was given.
    (void)ReadBlock(parameters);
    events.push_back("stop");
}

void FakeHistory::SetRunParameters(const void* table) {
    (void)ReadBlock(table);
    // Keeps the pointer, not a copy, so the table must outlive its use here until another one, or
    // null, replaces it.
    parameters = table;
    events.push_back("params");
}

std::vector<InputTableEntry> FakeHistory::CurrentEntries() const { return ReadBlock(parameters); }

long FakeHistory::Count(const std::string& event) const {
    return static_cast<long>(std::count(events.begin(), events.end(), event));
}

std::unique_ptr<InputSliderWindow> FakeSliderFactory::CreateSlider(TInput& /*input*/) {
    ++made;
    return std::make_unique<FakeSlider>();
}

std::unique_ptr<CommandSource> CountingHandlerFactory::CreateHandler(TWorldObject& owner, TWorldObject* world) {
    owners.push_back(&owner);
    worlds.push_back(world);
    return std::make_unique<CommandSource>();
}

std::vector<InputTableEntry> Entries(const InputTableEntry* table, long size) {
    return table ? std::vector<InputTableEntry>(table, table + size) : std::vector<InputTableEntry>();
}

}  // namespace input_test
