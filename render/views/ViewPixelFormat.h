#pragma once
// The views' contact with the display: the surface format each 3D window
// asks for, the renderer found at the first context, the driver rules that
// warn about old drivers, the "OpenGL Workaround" setting that the Display
// Configuration dialog edits, and the screen-depth check at activation.
//
// The GL surfaces here are always RGBA: there is no colour-index mode and no
// palette, so palette mode stays off.
//
// Settings are read from the store the application installs (section
// "Environment"); without one every setting reads as absent.

#include <functional>
#include <string>

namespace ui {
class SettingsStore;
}

// The surface a view window asks for.
struct ViewPixelFormat {
    int redBits = 8;
    int greenBits = 8;
    int blueBits = 8;
    int alphaBits = 0;
    int depthBits = 24;
    int stencilBits = 0;
    bool doubleBuffer = true;
    // Mesa's software renderer instead of the hardware driver.
    bool softwareRenderer = false;
};

// The view format: 8/8/8 colour, no alpha, 24 depth bits, double buffered;
// "SoftwareGL" = "1" asks for software rendering, "ZBuffer" gives the depth
// bits. No flags are defined yet; pass 0.
bool ChooseViewPixelFormat(int flags, ViewPixelFormat& format);

// The settings store the views read and write; null removes it. Not owned.
void SetViewSettingsStore(ui::SettingsStore* store);
ui::SettingsStore* GetViewSettingsStore();

// The GL strings of the renderer.
struct RendererTexts {
    std::string vendor;
    std::string renderer;
    std::string version;
};

// The second blank-separated word of a GL_VERSION text, or the whole text
// when it has no blank.
std::string DriverVersionText(const std::string& versionText);

// Runs the driver rules for a renderer: remembers its texts, warns about old
// ELSA and 3Dlabs drivers, switches the workaround on for "Dynamic Pictures
// Inc." and marks the renderer as detected. The view runs it once per
// process, at its first context.
void DetectRenderer(const RendererTexts& texts);
// Reads the GL strings of the current context and runs DetectRenderer, the
// first time only.
void DetectRendererOnce();
bool IsRendererDetected();
// The texts of the detected renderer (empty before detection).
const RendererTexts& GetRendererTexts();
// A stored "OpenGL Workaround" of 0 or more overrides the detected flag. Runs
// at every context creation.
void ApplyWorkaroundSetting();

int GetWorkaroundFlags();
// Stores the flag and writes it to the settings as an integer.
void SetWorkaroundFlags(int value);

// What the Display Configuration dialog shows and edits.
struct DisplayConfiguration {
    bool optimizedTracking = true;
    std::string vendor;
    std::string renderer;
    std::string version;
};
// Runs the dialog modally; true when the user confirmed it.
using DisplayConfigurationDialog = std::function<bool(DisplayConfiguration&)>;
// The application installs its dialog; empty removes it.
void SetDisplayConfigurationDialog(DisplayConfigurationDialog dialog);
// The dialog with "Optimized mouse tracking" ticked unless the workaround is
// on and the renderer's texts; confirming stores the workaround as the
// inverse of the box.
void ShowDisplayConfiguration();

// The check at every activation of a view: on an 8-bit screen the views
// cannot draw correctly, which is said once per process, at the first
// activation.
void CheckScreenDepth(int bitsPerPixel);

// Forgets the detection, the flags and the depth check (tests only).
void ResetDisplayStateForTesting();
