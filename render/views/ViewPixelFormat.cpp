/*
 * Holds one process-wide record of the display: the settings store, the renderer's texts, the
 * workaround flag and the depth check, all reached through State(). Detection fills in the texts
 * and may switch the workaround on; the stored setting can then override the flag, so it has to be
 * applied after detection. The configuration dialog edits a copy of these values and writes the
 * flag back on confirmation. The surface format is worked out afresh from the settings at each
 * call.
 */
#include "render/views/ViewPixelFormat.h"

#include <GL/gl.h>

#include <cstdlib>

#include "core/StringTable.h"
#include "core/UserMessages.h"
#include "platform/SettingsStore.h"
#include "render/views/RenderStrings.h"
#include "render/views/TVersionNumber.h"

namespace {

// Process-wide, touched on the user-interface thread only.
struct DisplayState {
    ui::SettingsStore* settings = nullptr;
    // Detection and the stored setting leave 0 or 1 here; SetWorkaroundFlags keeps whatever value
    // it is given.
    int workaround = 0;
    bool detected = false;
    RendererTexts texts;
    std::string driverVersion;
    bool depthMessageShown = false;
    bool depthChecked = false;
    DisplayConfigurationDialog dialog;
};

DisplayState& State() {
    static DisplayState state;
    return state;
}

const char* const kEnvironment = ui::SettingsStore::kEnvironment;

void ShowString(uint32_t id, MessageIcon icon) {
    UserMessage message;
    message.text = LoadStringResource(id).value_or(std::string());
    message.icon = icon;
    ShowUserMessage(message);
}

std::string GLText(GLenum name) {
    const GLubyte* text = glGetString(name);
    // glGetString returns null when it fails, for instance without a current context, and a
    // std::string must not be built from null.
    return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

}  // namespace

bool ChooseViewPixelFormat(int /*flags*/, ViewPixelFormat& format) {
    format = ViewPixelFormat();
    if (ui::SettingsStore* settings = State().settings) {
        if (settings->Has(kEnvironment, ui::SettingsStore::kSoftwareGl) &&
            settings->GetText(kEnvironment, ui::SettingsStore::kSoftwareGl) == "1")
            format.softwareRenderer = true;
        if (settings->Has(kEnvironment, ui::SettingsStore::kZBuffer)) {
            const std::string bits = settings->GetText(kEnvironment, ui::SettingsStore::kZBuffer);
            // Read as atoi would; a negative count asks for no depth buffer.
            const int depth = std::atoi(bits.c_str());
            // "16" gives 16, while "-8" or text without a leading number gives 0. With no stored
            // entry the default of ViewPixelFormat stays.
            format.depthBits = depth > 0 ? depth : 0;
        }
    }
    return true;
}

void SetViewSettingsStore(ui::SettingsStore* store) { State().settings = store; }

ui::SettingsStore* GetViewSettingsStore() { return State().settings; }

std::string DriverVersionText(const std::string& versionText) {
    const size_t blank = versionText.find(' ');
    if (blank == std::string::npos) return versionText;
    std::string rest = versionText.substr(blank + 1);
    const size_t next = rest.find(' ');
    // "1.1 2.0.9 beta" has left "2.0.9 beta" in rest, cut here to "2.0.9". Two blanks in a row put
    // the next blank at 0 and give an empty result.
    if (next != std::string::npos) rest.erase(next);
    return rest;
}

void DetectRenderer(const RendererTexts& texts) {
    DisplayState& state = State();
    state.texts = texts;
    state.driverVersion = DriverVersionText(texts.version);
    TVersionNumber driver;
    driver.Parse(state.driverVersion);
    if (texts.vendor == "ELSA") {
        // A version that is not valid after parsing gives no warning, here and for 3Dlabs.
        if (driver.IsValid() && driver.IsOlderThan(2, 0, 10, -1)) ShowString(strings::kElsaDriverTooOld, MessageIcon::None);
    } else if (texts.vendor == "3Dlabs") {
        if (driver.IsValid() && driver.IsOlderThan(1, 1, 20, -1))
            ShowString(strings::k3DlabsDriverTooOld, MessageIcon::Information);
    } else if (texts.vendor == "Dynamic Pictures Inc.") {
        state.workaround = 1;
    }
    state.detected = true;
}

void DetectRendererOnce() {
    // The first call needs a current context: empty texts would be remembered as a finished
    // detection too.
    if (State().detected) return;
    DetectRenderer(RendererTexts{GLText(GL_VENDOR), GLText(GL_RENDERER), GLText(GL_VERSION)});
}

bool IsRendererDetected() { return State().detected; }

const RendererTexts& GetRendererTexts() { return State().texts; }

void ApplyWorkaroundSetting() {
    DisplayState& state = State();
    if (!state.settings) return;
    // The default of -1 stands for an absent setting and leaves the flag alone. A stored 0
    // switches off what detection switched on, and a stored 5 becomes 1.
    const int64_t value = state.settings->GetInt(kEnvironment, ui::SettingsStore::kOpenGlWorkaround, -1);
    if (value >= 0) state.workaround = value != 0 ? 1 : 0;
}

int GetWorkaroundFlags() { return State().workaround; }

void SetWorkaroundFlags(int value) {
    DisplayState& state = State();
    state.workaround = value;
    if (state.settings) state.settings->SetInt(kEnvironment, ui::SettingsStore::kOpenGlWorkaround, value);
}

void SetDisplayConfigurationDialog(DisplayConfigurationDialog dialog) { State().dialog = std::move(dialog); }

void ShowDisplayConfiguration() {
    DisplayState& state = State();
    if (!state.dialog) return;
    DisplayConfiguration config;
    config.optimizedTracking = state.workaround == 0;
    config.vendor = state.texts.vendor;
    config.renderer = state.texts.renderer;
    config.version = state.texts.version;
    if (state.dialog(config)) SetWorkaroundFlags(config.optimizedTracking ? 0 : 1);
}

void CheckScreenDepth(int bitsPerPixel) {
    DisplayState& state = State();
    // The first call settles the matter at any depth: after a first call with 24, a later one with
    // 8 stays silent.
    if (bitsPerPixel == 8 && !state.depthMessageShown && !state.depthChecked) {
        ShowString(strings::kScreenDepthChanged, MessageIcon::Information);
        state.depthMessageShown = true;
    }
    state.depthChecked = true;
}

void ResetDisplayStateForTesting() {
    DisplayState& state = State();
    // The installed store and dialog are saved first because the assignment below replaces the
    // whole record.
    ui::SettingsStore* settings = state.settings;
    DisplayConfigurationDialog dialog = state.dialog;
    state = DisplayState();
    state.settings = settings;
    state.dialog = std::move(dialog);
}
