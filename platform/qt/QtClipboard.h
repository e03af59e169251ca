#pragma once
// The system clipboard through QClipboard. A format's data is stored under
// its registered name as the MIME type (plain text under "text/plain").

#include "platform/Clipboard.h"


namespace ui {

class QtClipboard : public Clipboard {
public:
    bool Put(uint32_t format, const std::vector<uint8_t>& bytes) override;
    bool Get(uint32_t format, std::optional<std::vector<uint8_t>>& bytes) override;
    bool HasFormat(uint32_t format) override;
};

}  // namespace ui
