#include "app/CAboutDlg.h"

#include <string>

#include "app/ProgramDirectories.h"
#include "core/StringTable.h"
#include "platform/ShellLauncher.h"

void OpenContactPage() { ui::ShellOpen(ProgramDirectory() + "Contact.html"); }

namespace {

// Fills the control's own text with the four parts of a version.
void FillVersion(ui::Control* control, const VersionRecord* record) {
    if (!control || !record) return;
    const auto& v = record->fileVersion;
    control->SetText(SubstitutePlaceholders(control->GetText(), {std::to_string(v[0]), std::to_string(v[1]),
                                                                 std::to_string(v[2]), std::to_string(v[3])}));
}

}  // namespace

CAboutDlg::CAboutDlg() : ui::Dialog(kTemplateId) {}

const ui::CommandTable& CAboutDlg::ClassCommandTable() {
    static const ui::CommandTable table(&ui::Dialog::ClassCommandTable(), {
        ui::Notify(ui::notify::kClicked, kContact, &CAboutDlg::OnContact),
    });
    return table;
}

void CAboutDlg::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    ui::DialogModel& model = GetModel();
    const VersionRecord* program = program_.GetFixedFileInfo();

    if (ui::Control* copyright = model.Find(kCopyright)) copyright->SetText(program_.GetString("LegalCopyright"));
    FillVersion(model.Find(kVersion), program);
    FillVersion(model.Find(kEngineVersion), engine_.GetFixedFileInfo());

    ui::Control* build = model.Find(kBuild);
    if (build && program) {
        const std::string special =
            program->Has(version_flags::kSpecialBuild) ? program_.GetString("SpecialBuild") : std::string();
        std::string extra =
            program->Has(version_flags::kPrivateBuild) ? program_.GetString("PrivateBuild") : std::string();
        if (program->Has(version_flags::kPatched)) extra += " Patched";
        if (program->Has(version_flags::kDebug)) extra += " (Debug)";
        build->SetText(SubstitutePlaceholders(build->GetText(),
                                              {std::to_string(program->fileVersion[3]), special, extra}));
    }

    if (ui::Control* warning = model.Find(kPreRelease))
        if (program && program->Has(version_flags::kPreRelease)) warning->Show(true);
}
