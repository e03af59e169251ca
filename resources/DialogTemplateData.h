#pragma once
// Dialog templates compiled from dialogs/*.txt at build time. Read them
// through platform/DialogTemplate.h rather than directly. The codes below are
// shared by the compiler and the program.

#include <cstddef>
#include <cstdint>

namespace pd3res {

enum DialogControlKind : uint8_t {
    kPushButton = 1,
    kCheckBox = 2,
    kRadioButton = 3,
    kEdit = 4,
    kStaticText = 5,
    kGroupBox = 6,
    kDropDownList = 7,
    kProgressBar = 8,
    kSlider = 9,
    kListBox = 10,
    kListControl = 11,
    kCheckListBox = 12,
};

enum DialogControlFlag : uint32_t {
    kFlagDisabled = 1u << 0,
    kFlagHidden = 1u << 1,
    kFlagDefaultButton = 1u << 2,
    kFlagReadOnly = 1u << 3,
    kFlagMultiLine = 1u << 4,
    kFlagGroupStart = 1u << 5,
    kFlagThreeState = 1u << 6,
    kFlagVerticalScroll = 1u << 7,
    kFlagWantReturn = 1u << 8,
    kFlagManual = 1u << 9,
    kFlagSingleSelection = 1u << 10,
    kFlagNoHeader = 1u << 11,
    kFlagNoSelection = 1u << 12,
    kFlagIcon = 1u << 13,
};

enum DialogStyleCode : uint8_t {
    kStyleModal = 1,  // a window with a caption
    kStyleChild = 2,  // a panel inside another window
    kStyleStrip = 3,  // a window without a caption
};

struct DialogControlData {
    int32_t id;  // -1 for controls nobody addresses
    uint8_t kind;
    const char* text;  // UTF-8
    int16_t x, y, width, height;  // dialog units
    uint32_t flags;
};

struct DialogTemplateData {
    uint32_t id;
    const char* caption;
    int16_t width, height;
    const char* fontName;
    int16_t fontSize;
    uint8_t style;
    const DialogControlData* controls;
    uint32_t controlCount;
};

extern const DialogTemplateData kDialogTemplates[];
extern const std::size_t kDialogTemplateCount;

}  // namespace pd3res
