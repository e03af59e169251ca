/*
 * Pairs a compile-time tag constant with methods taking tags or text.
 */
#pragma once
#include <string>

#include "core/FourCC.h"

class Owner {
public:
    static constexpr FourCC kNotice{"Ntce"};
    void Announce(FourCC tag);
    void Log(const std::string& text);
};
