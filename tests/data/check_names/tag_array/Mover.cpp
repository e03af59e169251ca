#include <array>

#include "Axes.h"

namespace {
// ...and their first two again.
constexpr std::array<FourCC, 2> kPlaneAxes{FourCC("AxsX"), FourCC("AxsY")};
}  // namespace
