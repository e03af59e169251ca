#include "document/dialogs/CAssemblingDlg.h"

CAssemblingDlg::CAssemblingDlg(AssemblyRequests* assembly) : ui::Dialog(kTemplateId), assembly_(assembly) {}

void CAssemblingDlg::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    GetControl(kProgressBar).SetRange(0, 100);
    GetControl(kProgressBar).SetPosition(0);
}

// The window stays up: the assembly takes it down when its loop ends.
void CAssemblingDlg::OnOK() {
    if (assembly_) assembly_->RequestStop();
}

void CAssemblingDlg::OnCancel() {
    if (assembly_) assembly_->RequestCancel();
}
