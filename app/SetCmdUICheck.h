#pragma once
// The three-state check mark of menu items: 0 clear, 1 checked, 2 mixed
// (some of the selected objects have the setting, some not), which shows a
// short dash in place of the check mark.

#include <cstdint>
#include <vector>

#include "platform/CommandTarget.h"

class QIcon;

void SetCmdUICheck(ui::CmdUI& state, int check);

// A monochrome picture, rows top down, each `stride` bytes, the leftmost
// pixel in the high bit of its byte; a set bit is white.
struct MonoBitmap {
    int width = 0;
    int height = 0;
    int stride = 0;
    std::vector<uint8_t> bits;
    bool IsBlack(int x, int y) const { return (bits[size_t(y * stride + x / 8)] & (0x80 >> (x % 8))) == 0; }
};

// The mixed-state mark for a check mark of the given size (each side at
// most 32): white, with a black dash in its middle.
MonoBitmap MakeMixedStateBitmap(int width, int height);

// The mark as the menus show it, made on first use and kept; the binder
// shows it for state 2 once InstallMixedStateMark has run.
const QIcon& MixedStateIcon();
void InstallMixedStateMark();
