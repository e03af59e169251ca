// Build-time compiler of dialog templates into a C++ source.
//
//   pd3_dialog_resource_compiler <out.cpp> <dialogs.txt> [<more.txt> ...]
//
// Each file holds one or more templates, one statement a line; '#' starts a
// comment line. A template:
//
//   dialog 2100 "Exporting..."
//   size 210 61
//   font "MS Sans Serif" 8
//   style modal                 (modal: captioned window, child: panel, strip: no caption)
//   control pushbutton 1 "Stop" 153 40 50 14 default
//   control progress 1345 "" 7 7 196 11
//   end
//
// Control kinds: pushbutton, checkbox, radiobutton, edit, static, groupbox,
// dropdown, progress, slider, listbox, listcontrol, checklistbox (a list box
// with a check box on each line). Flags: disabled, hidden, default, readonly,
// multiline, group, threestate, vscroll, wantreturn; manual (a radio button or
// three-state box that its dialog moves, not the click), single and noheader
// (list controls), noselect (list boxes whose lines are never chosen). Rectangles are x, y,
// width, height in dialog units. Texts are in double quotes with the escapes
// \" \\ \n \t. Any mistake (unknown word, missing field, a number out of
// range, a template id used twice, a control id used twice in a template, a
// flag on a kind it does not fit) fails the build with the file and line.
// Only the ids of the unit labels ("UNITS" statics, which the field before
// each fills in) may be given to several statics of a template.

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "resources/DialogTemplateData.h"
#include "resources/tools/ResourceText.h"

namespace {

using resource_text::CppLiteral;
using resource_text::Fail;
using resource_text::Word;

struct Control {
    int32_t id;
    uint8_t kind;
    std::string text;
    int16_t x, y, width, height;
    uint32_t flags;
};

struct Dialog {
    uint32_t id = 0;
    std::string caption;
    int16_t width = -1, height = -1;
    std::string fontName;
    int16_t fontSize = -1;
    uint8_t style = 0;
    std::vector<Control> controls;
    std::string where;
};

long Number(const Word& word, long min, long max, const std::string& where, const char* what) {
    const std::string& text = word.text;
    if (word.quoted || text.empty() || text.find_first_not_of("-0123456789") != std::string::npos ||
        text.find('-', 1) != std::string::npos || text == "-")
        Fail(where, std::string(what) + " must be a whole number, not \"" + text + "\"");
    long value = std::strtol(text.c_str(), nullptr, 10);
    if (text.size() > 7 || value < min || value > max)
        Fail(where, std::string(what) + " must lie in " + std::to_string(min) + ".." + std::to_string(max));
    return value;
}

const std::string& Text(const Word& word, const std::string& where, const char* what) {
    if (!word.quoted) Fail(where, std::string(what) + " must be a quoted text");
    return word.text;
}

uint8_t KindOf(const std::string& word, const std::string& where) {
    static const std::map<std::string, uint8_t> kinds = {
        {"pushbutton", pd3res::kPushButton}, {"checkbox", pd3res::kCheckBox}, {"radiobutton", pd3res::kRadioButton},
        {"edit", pd3res::kEdit},             {"static", pd3res::kStaticText}, {"groupbox", pd3res::kGroupBox},
        {"dropdown", pd3res::kDropDownList}, {"progress", pd3res::kProgressBar}, {"slider", pd3res::kSlider},
        {"listbox", pd3res::kListBox},       {"listcontrol", pd3res::kListControl},
        {"checklistbox", pd3res::kCheckListBox}};
    auto found = kinds.find(word);
    if (found == kinds.end()) Fail(where, "unknown control kind \"" + word + "\"");
    return found->second;
}

// The ids of unit labels: statics that show the unit of the field before
// them, as many as a template has fields.
bool IsUnitLabelId(int32_t id) {
    switch (id) {
        case 1016: case 1065: case 1079: case 1299: case 1302:
            return true;
        default:
            return false;
    }
}

// Flags that mean something for one kind only.
void CheckFlagsFit(uint8_t kind, uint32_t flags, const std::string& where) {
    if ((flags & pd3res::kFlagManual) &&
        !(kind == pd3res::kRadioButton || (kind == pd3res::kCheckBox && (flags & pd3res::kFlagThreeState))))
        Fail(where, "\"manual\" fits radio buttons and three-state check boxes only");
    if ((flags & (pd3res::kFlagSingleSelection | pd3res::kFlagNoHeader)) && kind != pd3res::kListControl)
        Fail(where, "\"single\" and \"noheader\" fit list controls only");
    if ((flags & pd3res::kFlagNoSelection) && kind != pd3res::kListBox && kind != pd3res::kCheckListBox)
        Fail(where, "\"noselect\" fits list boxes only");
    if ((flags & pd3res::kFlagIcon) && kind != pd3res::kStaticText) Fail(where, "\"icon\" fits static controls only");
}

uint32_t FlagOf(const std::string& word, const std::string& where) {
    static const std::map<std::string, uint32_t> flags = {
        {"disabled", pd3res::kFlagDisabled},   {"hidden", pd3res::kFlagHidden},
        {"default", pd3res::kFlagDefaultButton}, {"readonly", pd3res::kFlagReadOnly},
        {"multiline", pd3res::kFlagMultiLine}, {"group", pd3res::kFlagGroupStart},
        {"threestate", pd3res::kFlagThreeState}, {"vscroll", pd3res::kFlagVerticalScroll},
        {"wantreturn", pd3res::kFlagWantReturn}, {"manual", pd3res::kFlagManual},
        {"single", pd3res::kFlagSingleSelection}, {"noheader", pd3res::kFlagNoHeader},
        {"noselect", pd3res::kFlagNoSelection}, {"icon", pd3res::kFlagIcon}};
    auto found = flags.find(word);
    if (found == flags.end()) Fail(where, "unknown control flag \"" + word + "\"");
    return found->second;
}

void ReadFile(const char* path, std::vector<Dialog>& dialogs) {
    Dialog* open = nullptr;
    std::set<int32_t> controlIds;
    std::set<int32_t> unitLabelIds;
    resource_text::ForEachStatement(path, "\"\\nt", [&](const std::string& where, const std::vector<Word>& words) {
        const std::string& keyword = words[0].text;
        auto expect = [&](std::size_t count) {
            if (words.size() != count)
                Fail(where, "\"" + keyword + "\" takes " + std::to_string(count - 1) + " values");
        };
        if (keyword == "dialog") {
            if (open) Fail(where, "\"dialog\" inside a dialog: the one before has no \"end\"");
            expect(3);
            dialogs.emplace_back();
            open = &dialogs.back();
            open->id = static_cast<uint32_t>(Number(words[1], 1, 65535, where, "the template id"));
            open->caption = Text(words[2], where, "the caption");
            open->where = where;
            controlIds.clear();
            unitLabelIds.clear();
            return;
        }
        if (!open) Fail(where, "\"" + keyword + "\" outside a dialog");
        if (keyword == "size") {
            expect(3);
            open->width = static_cast<int16_t>(Number(words[1], 1, 32767, where, "the width"));
            open->height = static_cast<int16_t>(Number(words[2], 1, 32767, where, "the height"));
        } else if (keyword == "font") {
            expect(3);
            open->fontName = Text(words[1], where, "the font name");
            open->fontSize = static_cast<int16_t>(Number(words[2], 1, 144, where, "the font size"));
        } else if (keyword == "style") {
            expect(2);
            const std::string& style = words[1].text;
            if (style == "modal") open->style = pd3res::kStyleModal;
            else if (style == "child") open->style = pd3res::kStyleChild;
            else if (style == "strip") open->style = pd3res::kStyleStrip;
            else Fail(where, "unknown style \"" + style + "\"");
        } else if (keyword == "control") {
            if (words.size() < 8) Fail(where, "\"control\" takes a kind, an id, a text, x, y, width and height");
            Control control;
            control.kind = KindOf(words[1].text, where);
            control.id = static_cast<int32_t>(Number(words[2], -1, 65535, where, "the control id"));
            control.text = Text(words[3], where, "the control text");
            control.x = static_cast<int16_t>(Number(words[4], -32768, 32767, where, "x"));
            control.y = static_cast<int16_t>(Number(words[5], -32768, 32767, where, "y"));
            control.width = static_cast<int16_t>(Number(words[6], 0, 32767, where, "the width"));
            control.height = static_cast<int16_t>(Number(words[7], 0, 32767, where, "the height"));
            control.flags = 0;
            for (std::size_t i = 8; i < words.size(); ++i) control.flags |= FlagOf(words[i].text, where);
            CheckFlagsFit(control.kind, control.flags, where);
            // A unit label's id may come again on unit labels only.
            const bool unitLabel = control.kind == pd3res::kStaticText && IsUnitLabelId(control.id);
            if (control.id != -1 &&
                (controlIds.count(control.id) || (!unitLabel && unitLabelIds.count(control.id))))
                Fail(where, "control id " + std::to_string(control.id) + " appears twice in the template");
            (unitLabel ? unitLabelIds : controlIds).insert(control.id);
            open->controls.push_back(control);
        } else if (keyword == "end") {
            expect(1);
            if (open->width < 0) Fail(where, "the template has no \"size\"");
            if (open->fontSize < 0) Fail(where, "the template has no \"font\"");
            if (open->style == 0) Fail(where, "the template has no \"style\"");
            open = nullptr;
        } else {
            Fail(where, "unknown statement \"" + keyword + "\"");
        }
    });
    if (open) Fail(open->where, "the template has no \"end\"");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: pd3_dialog_resource_compiler <out.cpp> [<dialogs.txt> ...]\n";
        return 2;
    }
    std::vector<Dialog> dialogs;
    for (int i = 2; i < argc; ++i) ReadFile(argv[i], dialogs);
    std::map<uint32_t, const Dialog*> byId;
    for (const Dialog& dialog : dialogs) {
        if (!byId.emplace(dialog.id, &dialog).second)
            Fail(dialog.where, "template id " + std::to_string(dialog.id) + " is used twice");
    }

    std::ostringstream out;
    out << "// Generated from the dialog templates at build time. Do not edit.\n"
        << "#include \"resources/DialogTemplateData.h\"\n\n"
        << "namespace pd3res {\n\nnamespace {\n";
    for (const auto& [id, dialog] : byId) {
        out << "const DialogControlData kControls" << id << "[] = {\n";
        for (const Control& c : dialog->controls) {
            out << "    {" << c.id << ", " << int(c.kind) << ", " << CppLiteral(c.text) << ", " << c.x << ", " << c.y
                << ", " << c.width << ", " << c.height << ", " << c.flags << "u},\n";
        }
        if (dialog->controls.empty()) out << "    {0, 0, nullptr, 0, 0, 0, 0, 0u},\n";
        out << "};\n";
    }
    out << "}  // namespace\n\nconst DialogTemplateData kDialogTemplates[] = {\n";
    for (const auto& [id, dialog] : byId) {
        out << "    {" << id << "u, " << CppLiteral(dialog->caption) << ", " << dialog->width << ", " << dialog->height
            << ", " << CppLiteral(dialog->fontName) << ", " << dialog->fontSize << ", " << int(dialog->style)
            << ", kControls" << id << ", " << dialog->controls.size() << "u},\n";
    }
    if (byId.empty()) out << "    {0u, nullptr, 0, 0, nullptr, 0, 0, nullptr, 0u},\n";
    out << "};\n\nconst std::size_t kDialogTemplateCount = " << byId.size() << ";\n\n}  // namespace pd3res\n";

    return resource_text::WriteSource(argv[1], out.str());
}
