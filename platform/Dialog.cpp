/*
 * Moves values between a dialog's controls and program variables, and runs modal and modeless
 * dialogs through an installed backend. UpdateData makes a DataExchange and hands it to
 * DoDataExchange, whose overrides call the Exchange functions; a refused entry throws out of the
 * whole pass, and UpdateData turns that into false. For modeless dialogs `created_` decides
 * whether the backend is called. A dialog bar instead takes its controls' state from the command
 * route.
 */
#include "platform/Dialog.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "core/StringTable.h"
#include "core/UserMessages.h"
#include "platform/PlatformStrings.h"

namespace ui {
namespace {

DialogBackend* g_backend = nullptr;

std::string Trimmed(const std::string& text) {
    auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return std::string();
    auto end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// from_chars takes a minus sign but no plus, so a leading plus is skipped by hand. The whole text
// must be used up: for "12a" it stores 12 and stops at the a, so the answer is false although
// `value` has changed. Callers therefore parse into a local.
bool ParseLong(const std::string& text, long& value) {
    std::string t = Trimmed(text);
    const char* begin = t.data();
    const char* end = t.data() + t.size();
    if (begin != end && *begin == '+') ++begin;
    if (begin == end) return false;
    auto [ptr, error] = std::from_chars(begin, end, value);
    return error == std::errc() && ptr == end;
}

// The decimal mark is a point whatever the locale, so "1,5" is refused. from_chars also reads
// "inf" and "nan", which the finite test turns away.
bool ParseReal(const std::string& text, double& value) {
    std::string t = Trimmed(text);
    const char* begin = t.data();
    const char* end = t.data() + t.size();
    if (begin != end && *begin == '+') ++begin;
    if (begin == end) return false;
    auto [ptr, error] = std::from_chars(begin, end, value);
    return error == std::errc() && ptr == end && std::isfinite(value);
}

// Gives the shortest text that reads back as the same double, so loading and saving an untouched
// field does not change its value.
std::string RealText(double value) {
    char buffer[64];
    auto [ptr, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, ptr) : std::to_string(value);
}

}  // namespace

DialogBackend* GetDialogBackend() { return g_backend; }

DialogBackend* SetDialogBackend(DialogBackend* backend) {
    DialogBackend* previous = g_backend;
    g_backend = backend;
    return previous;
}

// --- Data exchange

DataExchange::DataExchange(Dialog& dialog, bool saving) : model_(dialog.GetModel()), saving_(saving) {}

Control& DataExchange::Get(int id) const { return model_.Get(id); }

// Does not return: the throw skips the remaining fields, and callers rely on that when they store
// `parsed` after the test.
void DataExchange::Fail(int id, const std::string& message) {
    ShowUserMessage(message, MessageIcon::Warning);
    model_.SetFocus(id);
    throw DataExchangeFailed();
}

void ExchangeText(DataExchange& dx, int id, std::string& value) {
    if (dx.IsSaving()) value = dx.Get(id).GetText();
    else dx.Get(id).SetText(value);
}

void ExchangeInt(DataExchange& dx, int id, long& value) {
    if (!dx.IsSaving()) {
        dx.Get(id).SetText(std::to_string(value));
        return;
    }
    long parsed;
    if (!ParseLong(dx.Get(id).GetText(), parsed)) dx.Fail(id, FormatStringResource(strings::kEnterWholeNumber));
    value = parsed;
}

void ExchangeInt(DataExchange& dx, int id, long& value, long min, long max) {
    if (!dx.IsSaving()) {
        dx.Get(id).SetText(std::to_string(value));
        return;
    }
    long parsed;
    // The parse comes first, since `parsed` may be unset when it fails. Both bounds are allowed:
    // with 1 and 10, 10 passes and 11 is refused.
    if (!ParseLong(dx.Get(id).GetText(), parsed) || parsed < min || parsed > max)
        dx.Fail(id, FormatStringResource(strings::kEnterWholeNumberInRange, {std::to_string(min), std::to_string(max)}));
    value = parsed;
}

void ExchangeReal(DataExchange& dx, int id, double& value) {
    if (!dx.IsSaving()) {
        dx.Get(id).SetText(RealText(value));
        return;
    }
    double parsed;
    if (!ParseReal(dx.Get(id).GetText(), parsed)) dx.Fail(id, FormatStringResource(strings::kEnterNumber));
    value = parsed;
}

void ExchangeReal(DataExchange& dx, int id, double& value, double min, double max) {
    if (!dx.IsSaving()) {
        dx.Get(id).SetText(RealText(value));
        return;
    }
    double parsed;
    // NaN would slip past both comparisons; ParseReal has already refused it.
    if (!ParseReal(dx.Get(id).GetText(), parsed) || parsed < min || parsed > max)
        dx.Fail(id, FormatStringResource(strings::kEnterNumberInRange, {RealText(min), RealText(max)}));
    value = parsed;
}

void ExchangeCheck(DataExchange& dx, int id, int& state) {
    if (dx.IsSaving()) state = dx.Get(id).GetCheck();
    else dx.Get(id).SetCheck(state);
}

// `index` is the position within the group, not a control id. Saving takes the first checked
// button, or -1 when none is; loading 1 into a group of three sets 0, 1, 0, and loading -1 clears
// them all.
void ExchangeRadio(DataExchange& dx, int firstId, int& index) {
    std::vector<Control*> group = dx.GetModel().RadioGroup(firstId);
    if (dx.IsSaving()) {
        index = -1;
        for (std::size_t i = 0; i < group.size(); ++i) {
            if (group[i]->GetCheck() != 0) {
                index = static_cast<int>(i);
                break;
            }
        }
    } else {
        for (std::size_t i = 0; i < group.size(); ++i) group[i]->SetCheck(static_cast<int>(i) == index ? 1 : 0);
    }
}

void ExchangeListIndex(DataExchange& dx, int id, int& index) {
    if (dx.IsSaving()) index = dx.Get(id).GetSelection();
    else dx.Get(id).SetSelection(index);
}

// --- Dialog

namespace {
DialogTemplate TemplateOrThrow(uint32_t id) {
    std::optional<DialogTemplate> templ = FindDialogTemplate(id);
    if (!templ) throw std::invalid_argument("no dialog template " + std::to_string(id));
    return *templ;
}
}  // namespace

Dialog::Dialog(uint32_t templateId) : Dialog(TemplateOrThrow(templateId)) {}

Dialog::Dialog(DialogTemplate templ) : model_(std::move(templ)) { model_.SetHandler(this); }

Dialog::~Dialog() {
    if (created_ && g_backend) g_backend->DestroyModeless(*this);
    model_.SetView(nullptr);
}

const CommandTable& Dialog::ClassCommandTable() {
    static const CommandTable table(&CommandTarget::ClassCommandTable(),
                                    {
                                        Command(kIdOk, &Dialog::OnOkCommand),
                                        Command(kIdCancel, &Dialog::OnCancelCommand),
                                    });
    return table;
}

int Dialog::DoModal() {
    if (!g_backend) {
        std::fprintf(stderr, "pendula3d: no dialog backend for template %u\n", GetTemplate().id);
        return kIdCancel;
    }
    model_.Restart();
    runningModal_ = true;
    // Clears the flag on return and also when RunModal throws.
    struct Ending {
        bool& running;
        ~Ending() { running = false; }
    } ending{runningModal_};
    return g_backend->RunModal(*this);
}

void Dialog::Create() {
    if (created_) return;
    model_.Restart();
    // Set before the backend runs, so a nested Create returns at once and ShowWindow already
    // reaches the backend.
    created_ = true;
    if (g_backend) g_backend->CreateModeless(*this);
    else InitDialog();
}

void Dialog::Create(uint32_t templateId) {
    if (created_) return;
    Create(TemplateOrThrow(templateId));
}

void Dialog::Create(DialogTemplate templ) {
    // Must precede Reset, which would otherwise change the model of a dialog that is already
    // created.
    if (created_) return;
    model_.Reset(std::move(templ));
    Create();
}

void Dialog::ShowWindow(bool visible) {
    if (created_ && g_backend) g_backend->ShowModeless(*this, visible);
}

void Dialog::Destroy() {
    if (!created_) return;
    // Cleared first, so a nested Destroy does nothing and the destructor does not call the backend
    // again.
    created_ = false;
    if (g_backend) g_backend->DestroyModeless(*this);
}

void Dialog::InitDialog() { OnInitDialog(); }

// Saving is not all or nothing: variables exchanged before the refused field keep their new
// values. Exceptions other than DataExchangeFailed pass through.
bool Dialog::UpdateData(bool save) {
    DataExchange dx(*this, save);
    try {
        DoDataExchange(dx);
        return true;
    } catch (const DataExchangeFailed&) {
        return false;
    }
}

void Dialog::OnInitDialog() { UpdateData(false); }

void Dialog::OnOK() {
    if (UpdateData(true)) EndDialog(kIdOk);
}

void Dialog::OnCancel() { EndDialog(kIdCancel); }

void Dialog::DoDataExchange(DataExchange&) {}

// --- DialogBar

void DialogBar::UpdateControls() {
    if (!route_) return;
    for (const auto& control : GetModel().GetControls()) {
        if (control->GetId() == kIdNone || control->GetKind() == ControlKind::StaticText ||
            control->GetKind() == ControlKind::GroupBox)
            continue;
        CmdUI state(static_cast<uint32_t>(control->GetId()), control.get());
        // A control whose id has neither an update entry nor a command entry on the route comes
        // out disabled.
        UpdateCommandState(*route_, state, true);
        if (state.enabled) control->Enable(*state.enabled);
        if (state.check) control->SetCheck(*state.check);
        // Comes after the check, so `radio` wins when a handler sets both.
        if (state.radio) control->SetCheck(*state.radio ? 1 : 0);
        if (state.text) control->SetText(*state.text);
    }
}

// The bar's own table is tried first. Only command codes go on to the route, so updates and
// notifications end here; the probe flag goes along, so asking whether the route has a handler
// does not run the command.
bool DialogBar::OnCmdMsg(uint32_t id, int code, CmdUI* state, bool probe) {
    if (Dialog::OnCmdMsg(id, code, state, probe)) return true;
    // A bar's buttons are commands of the frame it belongs to.
    if (code == kCommandCode && route_ && static_cast<int>(id) != kIdOk && static_cast<int>(id) != kIdCancel)
        return route_->OnCmdMsg(id, code, state, probe);
    return false;
}

}  // namespace ui
