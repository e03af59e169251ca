#pragma once
#include "core/FourCC.h"

class Owner {
public:
    static constexpr FourCC kTag{"Abcd"};
    // Not a definition: const FourCC kTag("Abcd");
    FourCC GetTag() const { return kTag; }
    bool Is(FourCC tag = FourCC("Abcd")) const;
};
inline constexpr FourCC kAttribute(1031u);
