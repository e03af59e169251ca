#pragma once
// What a meter needs of the window that shows it: a graph or read-out of its
// columns that follows added and removed columns, extends its plot with each
// recorded frame, marks the frame on screen and lives in a frame window of
// the meter's document. The meter makes its view through the installed
// factory; without one (tests, a program without meter windows) the meter
// has no view and every call into it is skipped.

#include <memory>

class TMeter;
class TWorldObject;

class MeterViewLink {
public:
    virtual ~MeterViewLink() = default;

    // A column was appended; `count` is the meter's new column count.
    virtual void OnColumnAdded(long count) = 0;
    // Columns index .. index + count - 1 are gone.
    virtual void OnColumnsRemoved(long index, long count) = 0;
    // The meter recorded one value per column for the frame.
    virtual void OnFrameStored(long frame, const double* values, long count) = 0;
    // Every recorded value is gone.
    virtual void OnHistoryCleared() = 0;
    // The frame on screen changed.
    virtual void OnFrameRestored(long frame) = 0;
    // A column's label changed through the meter's properties.
    virtual void OnColumnLabelChanged() {}
    // The meter joined a world: the view makes its frame window for the
    // world's document.
    virtual void CreateFrame(TWorldObject* world) = 0;
    // Shows or hides the meter's window.
    virtual void ShowWindow(bool show) = 0;
    // The window exists and is shown.
    virtual bool IsWindowVisible() const = 0;
};

class MeterViewFactory {
public:
    virtual ~MeterViewFactory() = default;
    // A view for the meter, or null. The meter owns it and deletes it before
    // its own document items go (a view that is also an item of the meter
    // unlinks itself then).
    virtual std::unique_ptr<MeterViewLink> CreateView(TMeter& meter) = 0;
};

// Installs the factory (null removes it); it must outlive its use.
void SetMeterViewFactory(MeterViewFactory* factory);
MeterViewFactory* GetMeterViewFactory();
