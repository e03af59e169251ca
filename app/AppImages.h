#pragma once
// The pictures of the toolbar buttons, the run-control bar and the program
// itself: SVG drawings compiled into the program (":/icons/"), on a 24-pixel
// grid so that they stay sharp at the bars' 16 pixels and on dense screens.

#include <QIcon>
#include <QString>

#include <cstdint>

// The button picture of a command. The standard file and edit commands take
// the desktop's icon theme where it has a picture for them, so the program
// looks native there; otherwise, and for every other command, our own. A
// command without a picture gets a null icon.
QIcon CommandIcon(uint32_t commandId);

// Our own picture of a command, whatever the theme (empty when there is none).
QIcon OwnCommandIcon(uint32_t commandId);

// The freedesktop icon name a command takes from the theme; empty for the
// commands the themes have no picture for.
QString CommandThemeName(uint32_t commandId);

// A button's tip when the command has no prompt string: the bar's own name
// for it.
QString CommandTip(uint32_t commandId);

// The program's icon (main window, desktop entry, document type).
QIcon ProgramIcon();
