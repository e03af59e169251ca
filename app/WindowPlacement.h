#pragma once
// The main window's placement as the settings keep it: "%u,%u,%d,%d,%d,%d,
// %d,%d,%d,%d", the flags, the show command, the minimized position, the
// maximized position and the normal rectangle (left, top, right, bottom).

#include <QMargins>
#include <QRect>

#include <string>

namespace ui {
class SettingsStore;
}

struct WindowPlacement {
    static constexpr unsigned kRestoreToMaximized = 0x0002;
    static constexpr unsigned kShowNormal = 1;
    static constexpr unsigned kShowMinimized = 2;
    static constexpr unsigned kShowMaximized = 3;
    static constexpr unsigned kHide = 0;

    unsigned flags = 0;
    unsigned showCommand = kShowNormal;
    int minX = -1, minY = -1;
    int maxX = -1, maxY = -1;
    int left = 0, top = 0, right = 0, bottom = 0;

    std::string Format() const;
    // True only when the text holds exactly ten numbers.
    bool Parse(const std::string& text);
};

// The value under `section`/`key` of the user's settings.
bool WriteWindowPlacement(ui::SettingsStore& store, const std::string& section, const std::string& key,
                          const WindowPlacement& placement);
// False (and `placement` untouched) unless all ten numbers were read.
bool ReadWindowPlacement(const ui::SettingsStore& store, const std::string& section, const std::string& key,
                         WindowPlacement& placement);

// The client rectangle `client`, framed by `frame`, made to fit inside
// `area`: in each direction in which the frame is larger than the area it
// shrinks to the area and lines up with it; otherwise it stays.
QRect FitClientRect(const QRect& client, const QMargins& frame, const QRect& area);
