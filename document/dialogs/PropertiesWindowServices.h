#pragma once
// What the lists, the views and the shell's windows need of the properties
// window: the document's properties-window item (PropertiesWindowItem, the
// world's "Flot" object) implements this; a world without one (tests,
// no-window mode) simply has no pages to refresh.

#include "core/FourCC.h"

class TWorld;

class PropertiesWindowServices {
public:
    // The properties-window item's class tag, by which a world finds it.
    static constexpr FourCC kPropertiesWindowTag{"Flot"};

    virtual ~PropertiesWindowServices() = default;
    // Refreshes the pages for the current selection.
    virtual void UpdatePages() = 0;
    // When the selection is not empty, updates the pages and shows and
    // activates the window.
    virtual void ShowWindow() = 0;
    // Whether the document's selection holds any object.
    virtual bool HasSelection() = 0;
};

// The world's properties-window item, or null.
PropertiesWindowServices* FindPropertiesWindow(TWorld* world);

// Opens the properties window as Edit > Properties does: the Properties
// command goes through the main window to the active document's handler,
// which shows the window when something is selected. A double click in a
// view or a list opens it this way, so that every way in runs the same
// handler. False when no main window takes commands (tests, no-window mode)
// or none handled it.
bool RoutePropertiesCommand();
