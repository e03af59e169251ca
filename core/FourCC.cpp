/*
 * Unpacks a tag into a four-character string, keeping any zero bytes.
 */
#include "core/FourCC.h"

std::string FourCC::ToString() const {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = Byte(i);
    return s;
}
