#pragma once
// The progress window of a dynamic assembly: modeless, the one window that
// takes input while the assembly runs. Stop (the OK button) asks the
// assembly to end with the poses it reached; Cancel (also Escape and the
// close box) asks it to end and take everything back. The assembly fills
// the bar and the error lines itself.

#include <cstdint>

#include "platform/Dialog.h"

// What the window asks of the running assembly.
class AssemblyRequests {
public:
    virtual ~AssemblyRequests() = default;
    virtual void RequestStop() = 0;
    virtual void RequestCancel() = 0;
};

class CAssemblingDlg : public ui::Dialog {
public:
    static constexpr uint32_t kTemplateId = 217;
    static constexpr int kProgressBar = 1171;
    // The largest position error: its value, its constraint's label, its
    // unit; the largest angle error likewise.
    static constexpr int kPositionValue = 1230;
    static constexpr int kPositionLabel = 1231;
    static constexpr int kPositionUnit = 1234;
    static constexpr int kAngleLabel = 1232;
    static constexpr int kAngleValue = 1233;
    static constexpr int kAngleUnit = 1235;

    explicit CAssemblingDlg(AssemblyRequests* assembly);
    AssemblyRequests* GetAssembly() const { return assembly_; }

protected:
    void OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    AssemblyRequests* assembly_;
};
