#pragma once
// Asking the user for a file to open or save, and for a colour. The program
// goes through the installed picker: the Qt dialogs in the program, a
// ScriptedFilePicker / ScriptedColorPicker in tests. User-interface thread.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class Dialog;  // a panel shown beside the picker (platform/Dialog.h)

// One entry of a filter list: the name shown and its patterns.
struct FileFilter {
    std::string name;                   // "Text Files (*.txt)"
    std::vector<std::string> patterns;  // {"*.txt"}
    bool operator==(const FileFilter&) const = default;
};

// Parses "Text Files (*.txt)|*.txt|All Files (*.*)|*.*||": name and patterns
// alternate, patterns are separated by ';', and an empty name ends the list.
std::vector<FileFilter> ParseFileFilter(const std::string& filter);

// The name with ".ext" added when its last part has no extension. A leading
// dot of the extension is ignored; an empty extension adds nothing.
std::string AddDefaultExtension(const std::string& path, const std::string& extension);

struct FileRequest {
    enum class Mode { Open, Save };
    Mode mode = Mode::Open;
    std::string title;             // empty: the toolkit's own
    std::string filter;            // in the form ParseFileFilter reads
    std::string defaultExtension;  // "txt" or ".pd3"
    std::string initialName;       // a name or a path
    bool promptOverwrite = false;  // save: ask before replacing a file
    bool fileMustExist = false;    // open
    // Windows pickers offer an "open read-only" box; ours never shows one,
    // the flag is kept so that requests say what they asked for.
    bool hideReadOnly = false;
    // Extra controls shown beside the picker (a child template): loaded when
    // the picker opens; its data exchange runs before the picker accepts a
    // name and keeps it open when it fails.
    Dialog* panel = nullptr;
};

class FilePicker {
public:
    virtual ~FilePicker() = default;
    // The chosen path, with the default extension added; nothing when the
    // user cancelled.
    std::optional<std::string> Pick(const FileRequest& request);

protected:
    // The path as chosen, before the default extension.
    virtual std::optional<std::string> Choose(const FileRequest& request) = 0;
};

// Answers requests from a script and keeps every request it was given. With
// no script left, it cancels. With a panel, a name is accepted only when the
// panel's data exchange succeeds; otherwise the picker stays open and the
// next scripted answer is the user's next try.
class ScriptedFilePicker : public FilePicker {
public:
    using Script = std::function<std::optional<std::string>(const FileRequest&)>;
    // Queues one answer: a fixed path, nothing (cancel), or a function.
    void Answer(std::optional<std::string> path);
    void Answer(Script script);

    std::vector<FileRequest> requests;

protected:
    std::optional<std::string> Choose(const FileRequest& request) override;

private:
    std::deque<Script> scripts_;
};

// The installed picker (null restores none: every request is cancelled).
FilePicker* GetFilePicker();
FilePicker* SetFilePicker(FilePicker* picker);
// Through the installed picker; nothing without one.
std::optional<std::string> PickFile(const FileRequest& request);

// --- Colours, as 0x00BBGGRR words ---

struct ColorRequest {
    uint32_t initial = 0;
    std::array<uint32_t, 16> custom{};
};

class ColorPicker {
public:
    virtual ~ColorPicker() = default;
    virtual std::optional<uint32_t> Pick(const ColorRequest& request) = 0;
};

class ScriptedColorPicker : public ColorPicker {
public:
    void Answer(std::optional<uint32_t> color) { answers_.push_back(color); }
    std::optional<uint32_t> Pick(const ColorRequest& request) override;

    std::vector<ColorRequest> requests;

private:
    std::deque<std::optional<uint32_t>> answers_;
};

ColorPicker* GetColorPicker();
ColorPicker* SetColorPicker(ColorPicker* picker);
std::optional<uint32_t> PickColor(const ColorRequest& request);

}  // namespace ui
