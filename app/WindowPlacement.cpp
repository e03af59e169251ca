/*
 * Converts a window placement to and from a line of ten comma-separated numbers, stores that line
 * in the settings, and fits a window to a screen area. Reading goes through Parse, which checks
 * the whole text before it assigns a field, so a bad value never leaves a half-filled placement.
 * FitClientRect stands apart and works on rectangles alone.
 */
#include "app/WindowPlacement.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/SettingsStore.h"

std::string WindowPlacement::Format() const {
    // The longest text is two 10-digit numbers, eight of 11 characters, nine commas and the
    // terminator: 118 bytes.
    char text[160];
    std::snprintf(text, sizeof text, "%u,%u,%d,%d,%d,%d,%d,%d,%d,%d", flags, showCommand, minX, minY, maxX, maxY, left,
                  top, right, bottom);
    return text;
}

bool WindowPlacement::Parse(const std::string& text) {
    std::vector<long long> values;
    std::size_t pos = 0;
    // The test is <= so that a trailing comma yields one more, empty field, which is refused; an
    // empty text fails the same way.
    while (pos <= text.size()) {
        std::size_t comma = text.find(',', pos);
        std::string field = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        // Surrounding blanks are allowed; anything else in a field is not.
        std::size_t first = field.find_first_not_of(' ');
        std::size_t last = field.find_last_not_of(' ');
        if (first == std::string::npos) return false;
        field = field.substr(first, last - first + 1);
        const char* begin = field.c_str();
        char* end = nullptr;
        // strtoll sets errno on overflow but does not clear it on success, so an older ERANGE
        // would refuse a good number.
        errno = 0;
        long long value = std::strtoll(begin, &end, 10);
        // This range covers both int and unsigned; the checks after the loop narrow it by
        // position, so 4294967295 passes as flags but not as a coordinate.
        if (end == begin || *end != '\0' || errno == ERANGE || value < INT_MIN || value > UINT_MAX) return false;
        values.push_back(value);
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    if (values.size() != 10) return false;
    // The first two are unsigned.
    if (values[0] < 0 || values[1] < 0) return false;
    for (std::size_t i = 2; i < 10; ++i) {
        if (values[i] > INT_MAX) return false;
    }
    flags = static_cast<unsigned>(values[0]);
    showCommand = static_cast<unsigned>(values[1]);
    minX = static_cast<int>(values[2]);
    minY = static_cast<int>(values[3]);
    maxX = static_cast<int>(values[4]);
    maxY = static_cast<int>(values[5]);
    left = static_cast<int>(values[6]);
    top = static_cast<int>(values[7]);
    right = static_cast<int>(values[8]);
    bottom = static_cast<int>(values[9]);
    return true;
}

bool WriteWindowPlacement(ui::SettingsStore& store, const std::string& section, const std::string& key,
                          const WindowPlacement& placement) {
    return store.SetText(section, key, placement.Format());
}

bool ReadWindowPlacement(const ui::SettingsStore& store, const std::string& section, const std::string& key,
                         WindowPlacement& placement) {
    std::string text = store.GetText(section, key);
    if (text.empty()) return false;
    WindowPlacement read;
    if (!read.Parse(text)) return false;
    placement = read;
    return true;
}

QRect FitClientRect(const QRect& client, const QMargins& frame, const QRect& area) {
    if (area.isEmpty()) return client;
    // The size is compared with the frame included. With margins of 10, a client 1100 wide at x
    // 100 is framed to 1120 at 90; in an area 1000 wide from 0 it ends as 980 at 10.
    QRect framed = client.marginsAdded(frame);
    // Only what is larger than the area changes: a window the user left
    // across an edge stays where it was.
    if (framed.width() > area.width()) {
        framed.setWidth(area.width());
        framed.moveLeft(area.left());
    }
    if (framed.height() > area.height()) {
        framed.setHeight(area.height());
        framed.moveTop(area.top());
    }
    QRect fitted = framed.marginsRemoved(frame);
    // The frame alone may not leave room for a client area.
    fitted.setSize(fitted.size().expandedTo(QSize(1, 1)));
    return fitted;
}
