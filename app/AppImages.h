#pragma once
// The pictures of the toolbar buttons and of the run-control bar, drawn by
// the program itself (16 by 15 pixels).

#include <QIcon>

#include <cstdint>

// The button picture of a command; a lettered tile for commands without a
// drawn one.
QIcon CommandIcon(uint32_t commandId);

// A button's tip when the command has no prompt string: the bar's own name
// for it.
QString CommandTip(uint32_t commandId);

// The run-control bar's strip (bitmap 181): six 16-pixel images, Reset, Run
// Backwards, Step Backwards, Stop, Step, Run, on light grey (192, 192, 192),
// the mask colour.
QPixmap RunControlStrip();
