#pragma once
// Small dialogs of the application shell: the document file picker and the
// Display Configuration dialog.

#include <optional>
#include <string>

#include "platform/Dialog.h"
#include "platform/FilePicker.h"

// Asks for an existing document file to open (".pd3" by default). The
// caller's value is kept for the caller; a panel beside the picker must
// accept its fields before a name is taken.
class CDocFileDialog {
public:
    static constexpr uint32_t kFilterString = 1871;

    explicit CDocFileDialog(long callerValue = 0, ui::Dialog* panel = nullptr);

    // The chosen path; nothing when the user cancelled.
    std::optional<std::string> DoModal();

    ui::FileRequest& GetRequest() { return request_; }
    long GetCallerValue() const { return callerValue_; }

private:
    ui::FileRequest request_;
    long callerValue_;
};

// The OpenGL driver's texts and whether mouse tracking may take the driver's
// fast path.
class CDisplayConfigDlg : public ui::Dialog {
public:
    static constexpr uint32_t kTemplateId = 1330;
    static constexpr int kOptimizedTracking = 1434;
    static constexpr int kVendor = 1438;
    static constexpr int kRenderer = 1440;
    static constexpr int kVersion = 1245;

    CDisplayConfigDlg();

    int m_bOptimizedTracking = 1;
    std::string m_strRenderer;
    std::string m_strVersion;
    std::string m_strVendor;

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
};

// Makes the views' Display Configuration command run CDisplayConfigDlg.
void InstallDisplayConfigurationDialog();
