#pragma once
// The Toolbars dialog: one check box per toolbar of the main window; a click
// shows or hides its bar at once.

#include <map>

#include "platform/Dialog.h"

class CMainFrame;

class CToolbarsDialog : public ui::Dialog {
public:
    static constexpr uint32_t kTemplateId = 223;

    explicit CToolbarsDialog(CMainFrame& frame);

    static const ui::CommandTable& ClassCommandTable();
    const ui::CommandTable& GetCommandTable() const override { return ClassCommandTable(); }

protected:
    void OnInitDialog() override;

private:
    void OnCheck(uint32_t id);

    CMainFrame& frame_;
    std::map<int, bool> shown_;  // by check box
};
