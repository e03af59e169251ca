#pragma once
// The headless dialog backend for tests: each modal dialog runs the script
// given for its template id, which reads and sets controls through the model
// (as a user would, with UserClick, UserSetText, UserCheckItem to tick a
// line of a check list by its index, ...) and ends the dialog.
// A modal dialog without a script, or whose script leaves it open, is a
// failure of the test: it is reported through the failure callback and
// answered with Cancel, so nothing ever waits for a user.
//
// Modeless dialogs are created (InitDialog runs) and live until destroyed;
// tests drive them through their models directly.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/Dialog.h"

namespace ui {

class DialogDriver : public DialogBackend {
public:
    using Script = std::function<void(Dialog& dialog)>;
    using FailureSink = std::function<void(const std::string& why)>;

    // Installs itself as the backend until destroyed. Failures go to the
    // sink (a test framework's failure); without one they are only kept.
    explicit DialogDriver(FailureSink onFailure = nullptr);
    ~DialogDriver() override;
    DialogDriver(const DialogDriver&) = delete;
    DialogDriver& operator=(const DialogDriver&) = delete;

    // The script for the next modal run of a template; scripts of one
    // template run in the order given, each once.
    void AddScript(uint32_t templateId, Script script);

    int RunModal(Dialog& dialog) override;
    void CreateModeless(Dialog& dialog) override;
    void DestroyModeless(Dialog& dialog) override;
    void ShowModeless(Dialog& dialog, bool visible) override;

    // Template ids of the modal runs, in order.
    std::vector<uint32_t> runs;
    std::vector<std::string> failures;
    // Visible modeless dialogs.
    std::vector<Dialog*> modeless;

private:
    void Failed(const std::string& why);

    std::map<uint32_t, std::vector<Script>> scripts_;
    FailureSink onFailure_;
    DialogBackend* previous_;
};

}  // namespace ui
