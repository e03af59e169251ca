/*
 * Ties a set of check boxes to the main window's bars through one table of box id to bar. Opening
 * the dialog reads the visibility of each bar into shown_, and a click flips that entry first,
 * then passes the new state to the bar and to the box.
 */
#include "app/CToolbarsDialog.h"

#include <QToolBar>

#include "app/CMainFrame.h"

namespace {

// Check box -> bar. The Fly bar's box has no control in the template; the
// MDE bar has none at all.
const std::map<int, CMainFrame::Bar>& Boxes() {
    static const std::map<int, CMainFrame::Bar> boxes = {
        {1251, CMainFrame::Standard}, {1252, CMainFrame::Sketch},     {1253, CMainFrame::Edit},
        {1254, CMainFrame::Run},      {1430, CMainFrame::View},       {1431, CMainFrame::SolidWorks},
        {1257, CMainFrame::SolidEdge}, {1348, CMainFrame::AutoCAD},   {1373, CMainFrame::Fly},
    };
    return boxes;
}

}  // namespace

CToolbarsDialog::CToolbarsDialog(CMainFrame& frame) : Dialog(kTemplateId), frame_(frame) {}

const ui::CommandTable& CToolbarsDialog::ClassCommandTable() {
    // The range also takes in ids between the boxes, such as 1300; OnCheck finds no entry for
    // those and returns.
    static const ui::CommandTable table(&ui::Dialog::ClassCommandTable(), {
        ui::NotifyRange(ui::notify::kClicked, 1251, 1431, &CToolbarsDialog::OnCheck),
    });
    return table;
}

void CToolbarsDialog::OnInitDialog() {
    Dialog::OnInitDialog();
    for (const auto& [id, bar] : Boxes()) {
        QToolBar* toolBar = frame_.GetToolBar(bar);
        // isVisibleTo leaves the frame's own state out, so a hidden main window does not clear the
        // boxes.
        bool shown = toolBar && toolBar->isVisibleTo(&frame_);
        shown_[id] = shown;
        if (GetModel().Find(id)) GetControl(id).SetCheck(shown ? 1 : 0);
    }
}

void CToolbarsDialog::OnCheck(uint32_t id) {
    auto box = Boxes().find(static_cast<int>(id));
    if (box == Boxes().end()) return;
    bool& shown = shown_[box->first];
    shown = !shown;
    if (QToolBar* toolBar = frame_.GetToolBar(box->second)) toolBar->setVisible(shown);
    if (GetModel().Find(box->first)) GetControl(box->first).SetCheck(shown ? 1 : 0);
}
