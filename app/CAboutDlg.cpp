#include "app/CAboutDlg.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <memory>
#include <string>

#include "app/ProgramDirectories.h"
#include "core/StringTable.h"
#include "core/UserMessages.h"
#include "platform/Guard.h"
#include "platform/ShellLauncher.h"

namespace {

// Follows the desktop's handler while it opens the contact page, and tells
// the user with the page's path when it could not: where no browser is
// installed the handler fails only after looking for one for seconds. The
// watch sleeps until the handler's answer arrives or it gives up.
class ContactPageWatch : public QObject {
public:
    ContactPageWatch(std::unique_ptr<ui::ShellOpening> opening, std::string path)
        : QObject(QCoreApplication::instance()), opening_(std::move(opening)), path_(std::move(path)) {
        const int ready = opening_->ReadyDescriptor();
        if (ready < 0) {
            Finish(opening_->Poll());
            return;
        }
        answer_ = std::make_unique<QSocketNotifier>(static_cast<qintptr>(ready), QSocketNotifier::Read);
        connect(answer_.get(), &QSocketNotifier::activated, this, [this] { ui::CallGuarded([this] { Look(); }); });
        giveUp_.setSingleShot(true);
        connect(&giveUp_, &QTimer::timeout, this,
                [this] { ui::CallGuarded([this] { Finish(ui::ShellOpening::State::Pending); }); });
        giveUp_.start(kGiveUpMs);
    }

private:
    // A handler still busy after this long has started a program that shows
    // the page (and waits for it): that is success enough.
    static constexpr int kGiveUpMs = 60000;

    void Look() {
        // Poll closes the descriptor once it has the answer: the notifier
        // lets go of it first.
        answer_->setEnabled(false);
        const ui::ShellOpening::State state = opening_->Poll();
        if (state == ui::ShellOpening::State::Pending) {
            answer_->setEnabled(true);
            return;
        }
        Finish(state);
    }

    void Finish(ui::ShellOpening::State state) {
        if (done_) return;
        done_ = true;
        giveUp_.stop();
        if (answer_) answer_->setEnabled(false);
        deleteLater();
        if (state == ui::ShellOpening::State::Failed)
            ShowUserMessage(FormatStringResource(kCannotOpenContactPage, {path_}));
    }

    std::unique_ptr<ui::ShellOpening> opening_;
    // Goes before the opening, which closes the descriptor it watches.
    std::unique_ptr<QSocketNotifier> answer_;
    std::string path_;
    QTimer giveUp_;
    bool done_ = false;
};

}  // namespace

void OpenContactPage() {
    const std::string path = ProgramDirectory() + "Contact.html";
    // The watch belongs to the application object and goes with it.
    if (QCoreApplication::instance()) new ContactPageWatch(ui::ShellOpenFollowed(path), path);
    else ui::ShellOpen(path);
}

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
