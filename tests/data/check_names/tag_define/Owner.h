/*
 * Holds a class's tag as a compile-time constant needing no instance.
 */
#pragma once
#include "core/FourCC.h"

class Owner {
public:
    static constexpr FourCC kTag{"Abcd"};
};
