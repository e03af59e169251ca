#pragma once
// Dialog templates: a window's controls with their ids, kinds, texts and
// places in dialog units, as compiled from resources/dialogs/*.txt (or made
// in code by tests).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ui {

enum class ControlKind : uint8_t {
    PushButton = 1,
    CheckBox,
    RadioButton,
    Edit,
    StaticText,
    GroupBox,
    DropDownList,
    ProgressBar,
    Slider,
    ListBox,      // a list of texts, one chosen
    ListControl,  // rows of texts with images in columns (report view)
    CheckListBox,  // a list of texts, each line with a check box; no line is chosen
};

enum ControlFlag : uint32_t {
    kControlDisabled = 1u << 0,
    kControlHidden = 1u << 1,
    kControlDefaultButton = 1u << 2,
    kControlReadOnly = 1u << 3,
    kControlMultiLine = 1u << 4,
    kControlGroupStart = 1u << 5,  // starts a group (radio buttons up to the next start)
    kControlThreeState = 1u << 6,
    kControlVerticalScroll = 1u << 7,
    kControlWantReturn = 1u << 8,  // Enter starts a new line in a multi-line edit
    // A radio button or three-state box that a click does not move: its
    // owner sets its state (a radio button checked, a three-state box to its
    // next state).
    kControlManual = 1u << 9,
    kControlSingleSelection = 1u << 10,  // a list control with at most one selected row
    kControlNoHeader = 1u << 11,         // a list control without column headers
    kControlNoSelection = 1u << 12,      // a list box whose lines are shown, never chosen
    kControlIcon = 1u << 13,             // a static control showing the icon its text names
};

// The style of a button-like control, numbered as the classic button styles
// (the low byte of a button's window style). Controls that are no buttons
// have none.
enum class ButtonStyle : uint8_t {
    Push = 0,
    DefaultPush = 1,
    CheckBox = 2,  // does not move itself
    AutoCheckBox = 3,
    Radio = 4,  // does not move itself
    ThreeState = 5,  // does not move itself
    AutoThreeState = 6,
    GroupBox = 7,
    AutoRadio = 9,
    None = 0xFF,
};

enum class DialogStyle : uint8_t {
    Modal = 1,  // a window with a caption (also used modeless)
    Child,      // a panel inside another window (beside a file picker, a bar)
    Strip,      // a window without a caption
};

// A rectangle in dialog units.
struct DialogRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const DialogRect&) const = default;
};

// The ids of the buttons that end a dialog.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
// Controls nobody addresses (labels, frames).
inline constexpr int kIdNone = -1;

struct ControlTemplate {
    int id = kIdNone;
    ControlKind kind = ControlKind::StaticText;
    std::string text;
    DialogRect rect;
    uint32_t flags = 0;
    bool Has(ControlFlag flag) const { return (flags & flag) != 0; }
    ButtonStyle GetButtonStyle() const;
};

struct DialogTemplate {
    uint32_t id = 0;
    std::string caption;  // may hold "%1"
    int width = 0, height = 0;  // dialog units
    std::string fontName = "MS Sans Serif";
    int fontSize = 8;
    DialogStyle style = DialogStyle::Modal;
    std::vector<ControlTemplate> controls;  // in template order
};

// A template compiled into the program; nothing for an unknown id.
std::optional<DialogTemplate> FindDialogTemplate(uint32_t id);

// Templates whose Parts give them no number have ids from 2100 up.
inline constexpr uint32_t kExportingTemplate = 2100;  // "Exporting..."

}  // namespace ui
