/*
 * Exchanges the radio group with option_ and keeps a separate, process-wide remembered option,
 * which neither the constructor nor the exchange reads or writes; only the static accessors do.
 */
#include "document/dialogs/CJoinOptionsDlg.h"

#include <atomic>

namespace join_options_dlg_cpp {
std::atomic<int>& RememberedOption() {
    static std::atomic<int> option{CJoinOptionsDlg::kAssemble};
    return option;
}
}  // namespace join_options_dlg_cpp

CJoinOptionsDlg::CJoinOptionsDlg() : ui::Dialog(kTemplateId) {}

int CJoinOptionsDlg::GetRememberedOption() { return join_options_dlg_cpp::RememberedOption().load(); }

void CJoinOptionsDlg::SetRememberedOption(int option) { join_options_dlg_cpp::RememberedOption().store(option); }

void CJoinOptionsDlg::DoDataExchange(ui::DataExchange& dx) {
    ui::Dialog::DoDataExchange(dx);
    ui::ExchangeRadio(dx, kAssembleButton, option_);
}
