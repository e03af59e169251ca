/*
 * Plays scripts in place of a user: a modal run initialises the dialog, takes the oldest script
 * queued for its template id and returns the result the script left in the model. Failures are
 * kept as text and also go to the sink if there is one, and a dialog left open answers Cancel.
 */
#include "platform/DialogDriver.h"

#include <algorithm>

#include "platform/Guard.h"

namespace ui {

DialogDriver::DialogDriver(FailureSink onFailure)
    : onFailure_(std::move(onFailure)), previous_(SetDialogBackend(this)) {}

DialogDriver::~DialogDriver() {
    // A backend installed after this one stays in place.
    if (GetDialogBackend() == this) SetDialogBackend(previous_);
}

void DialogDriver::AddScript(uint32_t templateId, Script script) {
    scripts_[templateId].push_back(std::move(script));
}

void DialogDriver::Failed(const std::string& why) {
    failures.push_back(why);
    if (onFailure_) onFailure_(why);
}

int DialogDriver::RunModal(Dialog& dialog) {
    const uint32_t id = dialog.GetTemplate().id;
    runs.push_back(id);
    dialog.InitDialog();
    auto found = scripts_.find(id);
    if (found == scripts_.end() || found->second.empty()) {
        Failed("modal dialog " + std::to_string(id) + " (\"" + dialog.GetModel().GetCaption() +
               "\") ran without a script");
        return kIdCancel;
    }
    // Taken off the queue before it runs, so a script that opens the same template again gets the
    // next entry and not itself.
    DialogDriver::Script script = std::move(found->second.front());
    found->second.erase(found->second.begin());
    // A script that throws has failed; what it threw is reported as the
    // program would report it.
    if (!CallGuarded([&] { script(dialog); })) Failed("the script of dialog " + std::to_string(id) + " threw");
    // A script that threw after ending the dialog still gives its result.
    if (!dialog.GetModel().HasEnded()) {
        Failed("the script of dialog " + std::to_string(id) + " left it open");
        return kIdCancel;
    }
    return dialog.GetModel().GetResult();
}

void DialogDriver::CreateModeless(Dialog& dialog) {
    dialog.InitDialog();
    modeless.push_back(&dialog);
}

void DialogDriver::DestroyModeless(Dialog& dialog) {
    modeless.erase(std::remove(modeless.begin(), modeless.end(), &dialog), modeless.end());
}

void DialogDriver::ShowModeless(Dialog& dialog, bool visible) {
    auto found = std::find(modeless.begin(), modeless.end(), &dialog);
    if (visible && found == modeless.end()) modeless.push_back(&dialog);
    if (!visible && found != modeless.end()) modeless.erase(found);
}

}  // namespace ui
