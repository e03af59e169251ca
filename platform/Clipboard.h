#pragma once
// The clipboard: blocks of bytes under named formats. Putting data in one
// format keeps the data of every other format already there, so copying
// objects does not throw away text another program put there. Formats are
// registered by name; the same name gives the same id for the whole process.
// The program uses the Qt clipboard (platform/qt/QtClipboard.h); tests use
// an in-process one that can be made unavailable. User-interface thread.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ui {

// Plain text, present without registering ("text/plain" in Qt).
inline constexpr uint32_t kTextFormat = 1;

class Clipboard {
public:
    virtual ~Clipboard() = default;

    // Registered format ids start at 0xC000.
    static uint32_t RegisterFormat(const std::string& name);
    // The format's name, empty for an unknown id.
    static std::string FormatName(uint32_t format);

    // False when the clipboard cannot be used now (nothing changed).
    virtual bool Put(uint32_t format, const std::vector<uint8_t>& bytes) = 0;
    // False when the clipboard cannot be used now. Otherwise `bytes` holds
    // the data, or nothing when the clipboard has none in the format.
    virtual bool Get(uint32_t format, std::optional<std::vector<uint8_t>>& bytes) = 0;
    // False also when the clipboard cannot be used.
    virtual bool HasFormat(uint32_t format) = 0;
};

// A clipboard inside the process.
class MemoryClipboard : public Clipboard {
public:
    bool Put(uint32_t format, const std::vector<uint8_t>& bytes) override;
    bool Get(uint32_t format, std::optional<std::vector<uint8_t>>& bytes) override;
    bool HasFormat(uint32_t format) override;

    // Another program takes the clipboard over: everything on it is replaced.
    void Replace(std::map<uint32_t, std::vector<uint8_t>> contents) { contents_ = std::move(contents); }
    // While unavailable (another program holds it open) every use fails.
    void SetAvailable(bool available) { available_ = available; }

private:
    std::map<uint32_t, std::vector<uint8_t>> contents_;
    bool available_ = true;
};

// The clipboard in use; null when none was installed.
Clipboard* GetClipboard();
Clipboard* SetClipboard(Clipboard* clipboard);

}  // namespace ui
