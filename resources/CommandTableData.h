#pragma once
// The accelerator and toolbar-picture tables, compiled from the command table
// (commands/commands.txt) at build time, in the table's order. The commands'
// named constants are in the generated "resources/CommandIds.h". Read the
// keys through app/AcceleratorTable.h, the pictures through app/AppImages.h.

#include <cstddef>
#include <cstdint>

namespace pd3res {

struct CommandKeyData {
    uint32_t command;
    const char* key;  // "X", "F7", "Shift+X"
};

struct CommandPictureData {
    uint32_t command;
    const char* file;   // under ":/icons/", without ".svg"
    const char* tip;    // the button's tip when the command has no prompt string
    const char* theme;  // the icon theme's name for it, or null
};

// The 3D window's keys (accelerator table 133).
extern const CommandKeyData kViewKeys[];
extern const std::size_t kViewKeyCount;
// The main frame's keys (accelerator table 128).
extern const CommandKeyData kFrameKeys[];
extern const std::size_t kFrameKeyCount;

extern const CommandPictureData kCommandPictures[];
extern const std::size_t kCommandPictureCount;

}  // namespace pd3res
