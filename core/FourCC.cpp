#include "core/FourCC.h"

FourCC::FourCC(const char* text) : value_(0) {
    if (!text) {
        value_ = kNullValue;
        return;
    }
    for (int i = 0; i < 4 && text[i] != '\0'; ++i)
        value_ |= static_cast<uint32_t>(static_cast<unsigned char>(text[i])) << (8 * i);
}

std::string FourCC::ToString() const {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = Byte(i);
    return s;
}

const FourCC kNullTag("....");
const FourCC kNullTagNumeric(FourCC::kNullValue);
