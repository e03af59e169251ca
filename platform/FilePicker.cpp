/*
 * Turns requests for a file or a colour into answers from whichever picker is installed, and
 * treats a missing picker as a cancel. A file request passes through Pick, which calls the
 * picker's own Choose and then completes the extension. The scripted pickers log the request first
 * and then take queued answers in order. The installed pointers are shared by the whole program
 * and are not owned here, so a picker must outlive its installation.
 */
#include "platform/FilePicker.h"

#include "platform/Dialog.h"

namespace ui {
namespace {

FilePicker* g_filePicker = nullptr;
ColorPicker* g_colorPicker = nullptr;

// Keeps empty parts, including the one after a closing separator: "a|b||" gives "a", "b", "" and
// "".
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (true) {
        auto end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

}  // namespace

std::vector<FileFilter> ParseFileFilter(const std::string& filter) {
    std::vector<FileFilter> filters;
    std::vector<std::string> parts = Split(filter, '|');
    // Steps by name and pattern pairs; a last name without patterns is dropped.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty()) break;
        FileFilter entry{parts[i], {}};
        for (std::string& pattern : Split(parts[i + 1], ';')) {
            if (!pattern.empty()) entry.patterns.push_back(pattern);
        }
        filters.push_back(std::move(entry));
    }
    return filters;
}

std::string AddDefaultExtension(const std::string& path, const std::string& extension) {
    std::string ext = (!extension.empty() && extension[0] == '.') ? extension.substr(1) : extension;
    if (ext.empty() || path.empty()) return path;
    auto slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    auto dot = name.find_last_of('.');
    // A dot that starts the name marks no extension: ".cfg" becomes ".cfg.txt", while "a.b" stays
    // as it is. Dots in directory names were cut off above.
    if (dot != std::string::npos && dot > 0) return path;
    return path + "." + ext;
}

std::optional<std::string> FilePicker::Pick(const FileRequest& request) {
    std::optional<std::string> path = Choose(request);
    if (!path || path->empty()) return std::nullopt;
    return AddDefaultExtension(*path, request.defaultExtension);
}

void ScriptedFilePicker::Answer(std::optional<std::string> path) {
    scripts_.push_back([path](const FileRequest&) { return path; });
}

void ScriptedFilePicker::Answer(Script script) { scripts_.push_back(std::move(script)); }

std::optional<std::string> ScriptedFilePicker::Choose(const FileRequest& request) {
    requests.push_back(request);
    if (request.panel) request.panel->InitDialog();
    while (!scripts_.empty()) {
        // Taken off the queue before it runs, so a script may itself queue further answers.
        Script script = std::move(scripts_.front());
        scripts_.pop_front();
        std::optional<std::string> path = script(request);
        if (!path) return std::nullopt;
        // A failed exchange goes round to the next answer; running out of answers cancels.
        if (!request.panel || request.panel->UpdateData(true)) return path;
    }
    return std::nullopt;
}

FilePicker* GetFilePicker() { return g_filePicker; }

FilePicker* SetFilePicker(FilePicker* picker) {
    FilePicker* previous = g_filePicker;
    g_filePicker = picker;
    return previous;
}

std::optional<std::string> PickFile(const FileRequest& request) {
    return g_filePicker ? g_filePicker->Pick(request) : std::nullopt;
}

std::optional<uint32_t> ScriptedColorPicker::Pick(const ColorRequest& request) {
    requests.push_back(request);
    if (answers_.empty()) return std::nullopt;
    std::optional<uint32_t> answer = answers_.front();
    answers_.pop_front();
    return answer;
}

ColorPicker* GetColorPicker() { return g_colorPicker; }

ColorPicker* SetColorPicker(ColorPicker* picker) {
    ColorPicker* previous = g_colorPicker;
    g_colorPicker = picker;
    return previous;
}

std::optional<uint32_t> PickColor(const ColorRequest& request) {
    return g_colorPicker ? g_colorPicker->Pick(request) : std::nullopt;
}

}  // namespace ui
