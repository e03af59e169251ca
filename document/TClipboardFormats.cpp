/*
 * Maps four-character tags to registered clipboard format ids and moves blocks of bytes under
 * them. A tag has to be registered first: until then IsAvailable is false, copying puts nothing on
 * the clipboard and pasting returns null. A missing clipboard or a failed transfer makes copying
 * and pasting throw.
 */
#include "document/TClipboardFormats.h"

#include <exception>

#include "core/CVException.h"
#include "platform/Clipboard.h"

std::string TClipboardFormats::FormatName(FourCC tag) {
    return "Corvane file format: '" + tag.ToString() + "'";
}

void TClipboardFormats::RegisterFormat(FourCC tag) {
    // Keeps one entry per tag, so registering again is harmless.
    if (FindFormat(tag)) return;
    uint32_t id = 0;
    try {
        id = ui::Clipboard::RegisterFormat(FormatName(tag));
    } catch (const std::exception&) {
        // Callers see one kind of exception whatever the platform threw, and no entry is added for
        // the tag.
        ThrowCVException(clipboard_codes::kClipboardUnavailable);
    }
    formats_.emplace_back(tag, id);
}

std::optional<uint32_t> TClipboardFormats::FindFormat(FourCC tag) const {
    for (const auto& [entryTag, id] : formats_)
        if (entryTag == tag) return id;
    return std::nullopt;
}

bool TClipboardFormats::IsAvailable(FourCC tag) const {
    const std::optional<uint32_t> format = FindFormat(tag);
    ui::Clipboard* clipboard = ui::GetClipboard();
    return format && clipboard && clipboard->HasFormat(*format);
}

void TClipboardFormats::CopyToClipboard(FourCC tag, const MemoryBlock& buffer) {
    const std::vector<uint8_t> bytes(buffer.Data(), buffer.Data() + buffer.GetSize());
    ui::Clipboard* clipboard = ui::GetClipboard();
    // Checked before the tag is looked up, so a missing clipboard throws even for an unregistered
    // tag.
    if (!clipboard) ThrowCVException(clipboard_codes::kClipboardUnavailable);
    const std::optional<uint32_t> format = FindFormat(tag);
    if (format && !clipboard->Put(*format, bytes)) ThrowCVException(clipboard_codes::kClipboardUnavailable);
}

MemoryHandle TClipboardFormats::PasteFromClipboard(FourCC tag) {
    ui::Clipboard* clipboard = ui::GetClipboard();
    if (!clipboard) ThrowCVException(clipboard_codes::kClipboardUnavailable);
    const std::optional<uint32_t> format = FindFormat(tag);
    if (!format) return nullptr;
    std::optional<std::vector<uint8_t>> bytes;
    // A false result is a failure and throws; success with no bytes means there is nothing in this
    // format, and the caller gets null.
    if (!clipboard->Get(*format, bytes)) ThrowCVException(clipboard_codes::kClipboardUnavailable);
    if (!bytes) return nullptr;
    MemoryHandle block = NewMemoryHandle(static_cast<long>(bytes->size()));
    ThrowIfNull(block);
    CopyMemoryBytes(bytes->data(), block->Data(), static_cast<long>(bytes->size()));
    return block;
}
