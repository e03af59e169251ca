#pragma once
// The program's clipboard formats: each 4-character tag names a private
// format "Corvane file format: 'TAG'", registered with the clipboard once.
// Copied objects travel as memory blocks in such a format; putting them on
// the clipboard keeps whatever other formats it holds. One object serves the
// whole program (the selection sets keep it, see TSelectMgr).

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/FourCC.h"
#include "core/MemoryBlock.h"

namespace clipboard_codes {
// The clipboard cannot be used now (another program holds it, none
// installed) or the format cannot be registered.
inline constexpr int32_t kClipboardUnavailable = -25000;
}  // namespace clipboard_codes

// The tag of the object stream's binary form on the clipboard.
inline constexpr FourCC kObjectFormatTag("CV3D");

class TClipboardFormats {
public:
    TClipboardFormats() = default;
    TClipboardFormats(const TClipboardFormats&) = delete;
    TClipboardFormats& operator=(const TClipboardFormats&) = delete;

    // "Corvane file format: 'TAG'".
    static std::string FormatName(FourCC tag);

    // Registers the tag's format once; a failure throws
    // CVException(kClipboardUnavailable) and adds nothing.
    void RegisterFormat(FourCC tag);
    // The format registered for the tag, if any.
    std::optional<uint32_t> FindFormat(FourCC tag) const;
    // The tag has a format and the clipboard holds data in it.
    bool IsAvailable(FourCC tag) const;
    // Puts the block's bytes on the clipboard in the tag's format (nothing
    // for a tag without one); data in other formats stay. Throws
    // kClipboardUnavailable when the clipboard cannot be used.
    void CopyToClipboard(FourCC tag, const MemoryBlock& buffer);
    // A copy of the clipboard's data in the tag's format; null when it holds
    // none or the tag has no format. Throws kClipboardUnavailable when the
    // clipboard cannot be used.
    MemoryHandle PasteFromClipboard(FourCC tag);

    long GetFormatCount() const { return static_cast<long>(formats_.size()); }

private:
    std::vector<std::pair<FourCC, uint32_t>> formats_;
};
