/*
 * Wraps two modal dialogs. CDocFileDialog fills a file request on construction and hands it to the
 * picker in DoModal, so changes made through GetRequest in between take effect. The display dialog
 * is reached through a callback that copies the configuration in, runs the dialog and copies the
 * result back.
 */
#include "app/SmallDialogs.h"

#include "core/StringTable.h"
#include "render/views/ViewPixelFormat.h"

CDocFileDialog::CDocFileDialog(long callerValue, ui::Dialog* panel) : callerValue_(callerValue) {
    request_.mode = ui::FileRequest::Mode::Open;
    request_.defaultExtension = ".pd3";
    request_.filter = LoadStringResource(kFilterString).value_or("");
    request_.fileMustExist = true;
    request_.hideReadOnly = true;
    request_.panel = panel;
}

std::optional<std::string> CDocFileDialog::DoModal() { return ui::PickFile(request_); }

CDisplayConfigDlg::CDisplayConfigDlg() : ui::Dialog(kTemplateId) {}

void CDisplayConfigDlg::DoDataExchange(ui::DataExchange& dx) {
    ui::ExchangeCheck(dx, kOptimizedTracking, m_bOptimizedTracking);
    ui::ExchangeText(dx, kVendor, m_strVendor);
    ui::ExchangeText(dx, kRenderer, m_strRenderer);
    ui::ExchangeText(dx, kVersion, m_strVersion);
}

void InstallDisplayConfigurationDialog() {
    SetDisplayConfigurationDialog([](DisplayConfiguration& config) {
        CDisplayConfigDlg dialog;
        dialog.m_bOptimizedTracking = config.optimizedTracking ? 1 : 0;
        dialog.m_strVendor = config.vendor;
        dialog.m_strRenderer = config.renderer;
        dialog.m_strVersion = config.version;
        // Leaving without OK returns before config is touched. After OK just the tracking flag is
        // copied back; edits to the three texts are dropped.
        if (dialog.DoModal() != ui::kIdOk) return false;
        config.optimizedTracking = dialog.m_bOptimizedTracking != 0;
        return true;
    });
}
