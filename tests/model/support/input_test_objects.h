#pragma once
// Stand-ins for what inputs and gravity need of the document and the shell:
// a frame history of class "Hist" that records what it is asked, slider
// windows that remember their state, and command-handler factories that
// count what they build.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/ClassRegistry.h"
#include "core/CommandSource.h"
#include "core/TGroup.h"
#include "model/RunServices.h"
#include "model/TInputMgr.h"

namespace input_test {

// Registers the model's classes, the stand-ins of the model tests and the
// gravity and input classes (idempotent).
void RegisterInputTestClasses();

// A frame history that logs its calls in order ("stop", "params", "erase")
// and keeps a copy of each table it is given, read when it is handed over
// and again when the run is stopped, as a running engine would.
class FakeHistory : public TGroup, public RunHistoryServices {
public:
    FakeHistory() : TGroup(true, false) {}
    const ClassTagEntry& GetClassEntry() const override { return ClassEntryFor(FourCC("Hist")); }

    long GetCurrentFrame() override { return currentFrame; }
    void EraseHistory() override;
    void StopRun() override;
    void SetRunParameters(const void* table) override;
    bool SetEraseLock(bool locked) override { return std::exchange(eraseLock, locked); }
    void Reset() override { events.push_back("reset"); }

    // The entries of the block last handed over, the closing one included;
    // empty for none.
    std::vector<InputTableEntry> CurrentEntries() const;
    long Count(const std::string& event) const;

    long currentFrame = -1;
    const void* parameters = nullptr;
    bool eraseLock = false;
    std::vector<std::string> events;
};

// A slider window that remembers whether it is shown and enabled.
class FakeSlider : public InputSliderWindow {
public:
    void ShowSlider(bool show) override { shown = show; }
    void EnableControls(bool enable) override {
        enabled = enable;
        ++enableCalls;
    }
    bool IsShown() const override { return shown; }

    bool shown = false;
    bool enabled = true;
    long enableCalls = 0;
};

class FakeSliderFactory : public InputSliderFactory {
public:
    std::unique_ptr<InputSliderWindow> CreateSlider(TInput& input) override;
    long made = 0;
};

// Makes empty handlers and remembers for whom and in which world.
class CountingHandlerFactory : public FeatureHandlerFactory {
public:
    std::unique_ptr<CommandSource> CreateHandler(TWorldObject& owner, TWorldObject* world) override;
    std::vector<TWorldObject*> owners;
    std::vector<TWorldObject*> worlds;
};

// The entries of a table of `size` entries, for comparing.
std::vector<InputTableEntry> Entries(const InputTableEntry* table, long size);

}  // namespace input_test
