#pragma once
// A main window that takes the Properties command as the program's frame
// does: the frame routes it to the active document's properties window, this
// one to the window of the world it was given. `Base` is the main window it
// stands in for (MainWindow, or a test's recording one). `onCommand` runs
// first, for a test that notes what held when the command arrived.

#include <functional>

#include "document/MainWindow.h"
#include "document/dialogs/PropertiesWindowServices.h"
#include "platform/CommandTarget.h"
#include "resources/CommandIds.h"

class TWorld;

template <class Base = MainWindow>
class PropertiesCommandWindow : public Base, public ui::CommandTarget {
public:
    explicit PropertiesCommandWindow(TWorld& world) : world_(world) {}
    static const ui::CommandTable& ClassCommandTable() {
        static const ui::CommandTable table(&ui::CommandTarget::ClassCommandTable(),
                                            {ui::Command(cmd::kProperties, &PropertiesCommandWindow::OnProperties)});
        return table;
    }
    const ui::CommandTable& GetCommandTable() const override { return ClassCommandTable(); }

    // How many Properties commands arrived.
    int routed = 0;
    std::function<void()> onCommand;

private:
    void OnProperties() {
        ++routed;
        if (onCommand) onCommand();
        if (PropertiesWindowServices* properties = FindPropertiesWindow(&world_)) properties->ShowWindow();
    }
    TWorld& world_;
};
