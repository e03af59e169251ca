#pragma once
#include "core/FourCC.h"

// The axes, defined once here...
inline constexpr FourCC kAxes[3] = {"AxsX", FourCC("AxsY"), FourCC{"AxsZ"}};
